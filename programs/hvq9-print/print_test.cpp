// hvq9-print end to end with the test plug-in: into a file port and over the fake printer's raw
// port, with the pictures fitted and composited as the plug-in's bands show them.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <thread>

#include "platform/folders.h"
#include "platform/spooler.h"
#include "png_fixture.h"
#include "test_plugin_output.h"
#include "testing/fake_printer.h"
#include "testing/loopback.h"
#include "testing/raw_peer.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"

// The test's own environment, which Print copies into each child with some variables replaced or
// dropped.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;

// The driver whose model file SetUp writes; it renders through the test plug-in.
constexpr const char* kDriver = "Test Driver";
// The size of the form line "form 0 60 40 small" in the model SetUp writes; every fitted page is
// checked against it.
constexpr std::int32_t kPlatenW = 60, kPlatenH = 40;

// The exit status and captured streams of one run; code stays -1 when the spawn fails or the child
// does not exit normally.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// The page as the test plug-in's bands carried it, with its text lines.
struct Page {
    std::vector<std::string> lines;
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // white where a band was blank

    // Row-major with three bytes per pixel: pixel (x, y) starts at (y * width + x) * 3, so (2, 1)
    // on a 60-wide page starts at byte 186. x and y must lie within the page.
    Rgb At(std::int32_t x, std::int32_t y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                              3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Rebuilds the page from the bands in order. Each band sets the width and moves the height to its
// own bottom, then copies its rows in at its top offset. With 16-line bands on a 40-line page, the
// bands at 0, 16 and 32 are 16, 16 and 8 lines high, so the height ends at 40.
Page ParsePage(const std::string& bytes) {
    const TestOutput out = ParseTestPluginOutput(bytes);
    Page page;
    page.lines = out.lines;
    for (const TestBand& b : out.bands) {
        page.width = b.width;
        page.height = b.top + b.height;
        // resize keeps the bytes already copied and fills only the added rows with 0xFF, so rows
        // that no band covers stay white.
        page.rgb.resize(
            static_cast<std::size_t>(b.width) * 3 * static_cast<std::size_t>(page.height), 0xFF);
        std::memcpy(page.rgb.data() +
                        static_cast<std::size_t>(b.top) * 3 * static_cast<std::size_t>(b.width),
                    b.rows.data(), b.rows.size());
    }
    return page;
}

// Compares whole lines, so a line that only contains the text does not count.
bool Has(const Page& p, const std::string& line) {
    return std::find(p.lines.begin(), p.lines.end(), line) != p.lines.end();
}

// Each test gets a fresh root with three spooler printers. Two use the file port FILE1:, which
// writes to out_. The third uses a raw TCP port on the fake printer's address, and what arrives
// there is read back through raw_.jobs().
class PrintProgram : public ::testing::Test {
  protected:
    // The driver folder gets the test plug-in and a model with 16-line bands and a 60 x 40 form.
    // Bare Driver gets no model file, which the failure test relies on for its exit 4.
    void SetUp() override {
        const fs::path dir = hv::folders::DriverDir();
        fs::create_directories(dir);
        fs::copy_file(HVQ9_TEST_PLUGIN, dir / "TestRender.so");
        hvtest::WriteFile(dir / (std::string(kDriver) + ".model"),
                          "render-plugin TestRender.so\nband-height 16\n"
                          "resolution 1 100 1200 1200\nform 0 60 40 small\n");
        auto& api = hv::spooler::System();
        ASSERT_TRUE(api.AddDriver({kDriver}));
        ASSERT_TRUE(api.AddDriver({"Bare Driver"}));
        hv::spooler::PortInfo file;
        file.name = "FILE1:";
        file.monitor = "Local Port";
        file.file = out_.string();
        ASSERT_TRUE(api.AddPort(file));
        ASSERT_TRUE(Add("File Printer", file.name, kDriver));
        ASSERT_TRUE(Add("Bare Printer", file.name, "Bare Driver"));

        // error is read only when ListenTcp returns no descriptor.
        int error = 0;
        hv::UniqueFd fd =
            hvtest::ListenTcp(printer_.address(), hv::spooler::kDefaultRawPortNumber, error, 4);
        ASSERT_TRUE(fd) << std::strerror(error);
        // Built only after the socket is listening, which is why it is held by pointer and not as
        // a plain member.
        listener_ = std::make_unique<hvtest::Listener>(std::move(fd), raw_);
        const hv::spooler::PortInfo tcp = hvtest::TcpPort(printer_.address());
        ASSERT_TRUE(api.AddPort(tcp));
        ASSERT_TRUE(Add("Net Printer", tcp.name, kDriver));
    }

    // Returns the spooler's status so callers can put the result in ASSERT_TRUE.
    static hv::spooler::Status Add(const std::string& name, const std::string& port,
                                   const std::string& driver) {
        hv::spooler::PrinterInfo p;
        p.name = name;
        p.port = port;
        p.driver = driver;
        return hv::spooler::System().AddPrinter(p);
    }

    // Writes the fixture beneath the test root and returns its path; a later call with the same
    // name overwrites the file.
    fs::path Picture(const char* name, const pngtest::PngImage& image) {
        const fs::path f = root_.path() / name;
        pngtest::WritePng(f, image);
        return f;
    }
    // Fully opaque, so compositing over white leaves the colour exactly as given.
    static pngtest::PngImage Solid(std::uint32_t w, std::uint32_t h, Rgb c) {
        return pngtest::Rgba(w, h, [c](auto, auto) {
            return std::array<std::uint8_t, 4>{c[0], c[1], c[2], 255};
        });
    }

    // Runs the program; with `terminal`, standard error is a pseudo-terminal.
    Outcome Print(std::vector<std::string> args, std::vector<std::string> env = {},
                  bool withRoot = true, bool terminal = false) {
        // argv[0] is the program's path, followed by the test's own arguments.
        args.insert(args.begin(), HVQ9_PRINT);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> vars;
        // Each inherited variable is kept unless env sets the same name. The name keeps its '=',
        // so HVQ9_ROOT= does not match a longer name that only begins with it. A variable without
        // '=' gives an empty name, which every entry of env matches.
        for (char** e = environ; *e; ++e) {
            const std::string_view var(*e);
            const std::string_view name = var.substr(0, var.find('=') + 1);
            const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& v) {
                return v.rfind(name, 0) == 0;
            });
            // Without withRoot, HVQ9_ROOT is dropped, so the program has to find its root some
            // other way.
            if (!replaced && (withRoot || name != "HVQ9_ROOT="))
                vars.emplace_back(*e);
        }
        // The replacements come after all the inherited variables that survive.
        vars.insert(vars.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        // Every run in a test reuses these two files, and each is truncated on open, so each
        // Outcome holds only its own run's output.
        const fs::path out = root_.path() / "stdout", err = root_.path() / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        int master = -1;
        std::string slave;
        // Standard error becomes the slave side of a pseudo-terminal, so the child sees a terminal
        // there while standard output still goes to a file.
        if (terminal) {
            master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ::grantpt(master);
            ::unlockpt(master);
            slave = ::ptsname(master);
            posix_spawn_file_actions_addopen(&actions, 2, slave.c_str(), O_RDWR | O_NOCTTY, 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        }
        pid_t pid = 0;
        Outcome r;
        // posix_spawn does no PATH search. waitpid blocks until the child ends, so Print returns
        // only after the run is over; a failed spawn leaves code at -1.
        if (posix_spawn(&pid, HVQ9_PRINT, &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // Read only once the child has ended, so the file is complete.
        r.out = hvtest::ReadFile(out);
        if (master >= 0) {
            // What the child wrote waits in the terminal; it has exited, so nothing more comes.
            ::fcntl(master, F_SETFL, O_NONBLOCK);
            char buffer[4096];
            // Non-blocking, so the loop ends at the first read that returns nothing or an error,
            // and does not wait for more.
            for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
                r.err.append(buffer, static_cast<std::size_t>(n));
            ::close(master);
        } else {
            r.err = hvtest::ReadFile(err);
        }
        return r;
    }

    // Parses whatever the file port's output holds at the moment of the call.
    Page FilePage() const { return ParsePage(hvtest::ReadFile(out_)); }

    // Declared before out_, whose initialiser uses root_.path(); declaration order decides which
    // of the two is built first.
    hvtest::TempRoot root_;
    fs::path out_ = root_.path() / "spooler" / "job.prn";  // beneath the root, only there
    // Its address is both where SetUp listens and where the Net Printer's port points.
    hvtest::FakePrinter printer_;
    hvtest::RawPortHandler raw_;
    std::unique_ptr<hvtest::Listener> listener_;
};

// Argument errors exit 2 before any job starts, so the file port never writes out_. Help and
// version exit 0 and print to standard output.
TEST_F(PrintProgram, NamesBadArgumentsAndExitsTwo) {
    const fs::path pic = Picture("p.png", Solid(2, 2, {0, 0, 0}));
    const struct {
        std::vector<std::string> args;
        bool root;
        int code;
        const char* text;  // in stdout for 0, else in stderr
    } cases[] = {
        {{"--help"}, true, 0, "Usage: hvq9-print --printer NAME"},
        {{"-h"}, true, 0, "--copies N"},
        {{"--version"}, true, 0, "hvq9-print "},
        {{"--bogus", pic}, true, 2, "unknown option '--bogus'"},
        {{"--printer", "File Printer", "--copies", "0", pic},
         true,
         2,
         "--copies '0': must be a whole number from 1 to 999"},
        {{"--printer=File Printer", "--band-height=x", pic},
         true,
         2,
         "--band-height 'x': must be a whole number from 1 to 4096"},
        {{"--printer"}, true, 2, "--printer needs a value (NAME)"},
        {{pic}, true, 2, "missing --printer NAME"},
        {{"--printer", "File Printer"}, true, 2, "missing IMAGE"},
    };
    for (const auto& c : cases) {
        const Outcome r = Print(c.args, {}, c.root);
        EXPECT_EQ(r.code, c.code) << c.text << "\n" << r.err;
        EXPECT_NE((c.code == 0 ? r.out : r.err).find(c.text), std::string::npos) << r.out << r.err;
    }
    // None of these runs may start a job, so the file port's output must not exist.
    EXPECT_FALSE(fs::exists(out_));
}

// Wide: 40 x 10 is scaled by 1.5 to fill the 60 columns, which makes it 60 x 15; the 25 spare rows
// split as 12 above and 13 below. Tall: 10 x 40 already fills the 40 rows, and the 50 spare
// columns split as 25 on each side.
TEST_F(PrintProgram, FitsWideAndTallPicturesCentredOnThePlaten) {
    const struct {
        const char* name;
        std::uint32_t w, h;
        std::int32_t x0, y0, x1, y1;  // the picture's place on the 60 x 40 platen
    } cases[] = {
        {"wide.png", 40, 10, 0, 12, 60, 27},  // 60 x 15
        {"tall.png", 10, 40, 25, 0, 35, 40},  // 10 x 40
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pic = Picture(c.name, Solid(c.w, c.h, {200, 10, 60}));
        const Outcome r = Print({"--printer", "File Printer", "--copies", "3", pic.string()});
        ASSERT_EQ(r.code, 0) << r.err;
        const Page page = FilePage();
        // The document name defaults to the picture's file name without its folder.
        EXPECT_EQ(page.lines[0], std::string("DOC ") + c.name);
        EXPECT_TRUE(Has(page, "COPIES 3"));
        // All three command lines must appear somewhere among the page's lines.
        EXPECT_TRUE(Has(page, "CMD 200") && Has(page, "CMD 21") && Has(page, "CMD 11"));
        ASSERT_EQ(page.width, kPlatenW);
        ASSERT_EQ(page.height, kPlatenH);
        // Every pixel of the platen is compared, so a placement that is off by one row or column
        // fails.
        for (std::int32_t y = 0; y < kPlatenH; ++y)
            for (std::int32_t x = 0; x < kPlatenW; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                const Rgb want = inside ? Rgb{200, 10, 60} : Rgb{255, 255, 255};
                ASSERT_EQ(page.At(x, y), want) << x << "," << y;
            }
    }
}

TEST_F(PrintProgram, TransparentPixelsAreWhite) {
    // Black on the left half, black with alpha 0 on the right: 20 x 20 becomes 40 x 40 at x 10.
    const fs::path pic = Picture("alpha.png", pngtest::Rgba(20, 20, [](auto x, auto) {
                                     return std::array<std::uint8_t, 4>{
                                         0, 0, 0, static_cast<std::uint8_t>(x < 10 ? 255 : 0)};
                                 }));
    const Outcome r = Print({"--printer", "File Printer", pic.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const Page page = FilePage();
    ASSERT_EQ(page.height, kPlatenH);
    for (std::int32_t y = 0; y < kPlatenH; ++y) {
        // Scaled by 2 and placed at x 10, the opaque half covers columns 10 to 29 and the
        // transparent half covers 30 to 49. Columns 12 and 27 are inside the first and columns 33
        // and 48 inside the second, clear of the edges.
        EXPECT_EQ(page.At(12, y), (Rgb{0, 0, 0})) << y;
        EXPECT_EQ(page.At(27, y), (Rgb{0, 0, 0})) << y;
        EXPECT_EQ(page.At(33, y), (Rgb{255, 255, 255})) << y;
        EXPECT_EQ(page.At(48, y), (Rgb{255, 255, 255})) << y;
    }
}

// A single job over the file port gives the reference bytes. The first of the two network jobs,
// with the same picture and document name, must match it exactly, and the second picture arrives
// as a job of its own.
TEST_F(PrintProgram, JobsArriveWholeAtThePrinterOnePerPicture) {
    const fs::path a = Picture("a.png", Solid(30, 20, {1, 2, 3}));
    const fs::path b = Picture("b.png", Solid(20, 30, {9, 8, 7}));
    ASSERT_EQ(Print({"--printer", "File Printer", "--document", "doc", a.string()}).code, 0);
    // Captured before the network run, which does not write to the file port.
    const std::string viaFile = hvtest::ReadFile(out_);

    const Outcome r =
        Print({"--printer", "Net Printer", "--document", "doc", a.string(), b.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto jobs = raw_.jobs();
    // Two pictures make two jobs, not one job with two pages.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(std::string(jobs[0].begin(), jobs[0].end()), viaFile);
    const Page second = ParsePage(std::string(jobs[1].begin(), jobs[1].end()));
    EXPECT_EQ(second.lines[0], "DOC doc");
    EXPECT_EQ(second.height, kPlatenH);
    // The centre pixel lies inside the picture however it is fitted, so it must carry the second
    // picture's colour.
    EXPECT_EQ(second.At(30, 20), (Rgb{9, 8, 7}));
}

// One run with standard error on a terminal must show progress lines; a run with standard error in
// a file must write nothing there at all.
TEST_F(PrintProgram, ShowsProgressPerPageOnlyOnATerminal) {
    const fs::path a = Picture("a.png", Solid(8, 8, {1, 2, 3}));
    const Outcome shown =
        Print({"--printer", "File Printer", a.string(), a.string()}, {}, true, true);
    ASSERT_EQ(shown.code, 0) << shown.err;
    // Bands of 16 lines: 40 lines make three bands per page.
    for (const char* text :
         {"page 1 of 2:  33 %", "page 1 of 2: 100 %", "page 2 of 2:  66 %", "page 2 of 2: 100 %"})
        EXPECT_NE(shown.err.find(text), std::string::npos) << shown.err;
    const Outcome quiet = Print({"--printer", "File Printer", a.string()});
    ASSERT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(PrintProgram, ReportsEachFailureWithItsExitCode) {
    const fs::path good = Picture("good.png", Solid(4, 4, {0, 0, 0}));
    // Not a PNG although its name ends in .png; the signature check refuses it.
    hvtest::WriteFile(root_.path() / "bad.png", "GIF89a not a png");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int code;
        const char* text;
        std::size_t jobs;
    } cases[] = {
        {{"--printer", "Nobody", good}, {}, 3, "printer \"Nobody\"", 0},
        {{"--printer", "Bare Printer", good}, {}, 4, "Bare Driver.model: no such file", 0},
        {{"--printer", "Net Printer", (root_.path() / "bad.png").string(), good},
         {},
         5,
         "bad.png\": not a PNG file",
         1},
        {{"--printer", "Net Printer", good},
         {"HVQ9_TEST_PLUGIN=fail-band=1"},
         6,
         "ImageProcessing at line 16",
         0},
    };
    std::size_t before = 0;
    for (const auto& c : cases) {
        const Outcome r = Print(c.args, c.env);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        // In the bad-picture case the bad file fails but the good one after it is still sent,
        // which is the one job that case expects.
        EXPECT_EQ(raw_.jobs().size(), before + c.jobs) << c.text;
        before = raw_.jobs().size();
    }
}

// A spooler state that cannot be read is the spooler's failure, not an unknown printer: exit 7
// with the spooler's reason, which names the file and what is wrong with it.
TEST_F(PrintProgram, AnUnreadableSpoolerStateExitsSevenWithTheReason) {
    const fs::path good = Picture("good.png", Solid(4, 4, {0, 0, 0}));
    // The spooler's saved printer list beneath the test root.
    const fs::path state = hv::folders::SpoolerDir() / "printers.json";
    std::string text = hvtest::ReadFile(state);
    const std::string name = "\"name\": \"Net Printer\"";
    ASSERT_NE(text.find(name), std::string::npos);
    // Gives the printer's entry a second "name" key, a duplicate that the state reader must
    // refuse.
    text.replace(text.find(name), name.size(), name + ", \"name\": \"Other\"");
    hvtest::WriteFile(state, text);
    const Outcome r = Print({"--printer", "Net Printer", good.string()});
    EXPECT_EQ(r.code, 7) << r.err;
    EXPECT_NE(r.err.find(state.string() + " has the key \"name\" twice"), std::string::npos)
        << r.err;
    // The state is refused before any job reaches the fake printer.
    EXPECT_TRUE(raw_.jobs().empty());
}

// A printer that takes the job into its buffer unread and resets the connection printed
// nothing: hvq9-print says so and exits 7, and the job stays queued with the reason.
TEST_F(PrintProgram, JobThePrinterDroppedExitsSevenAndStaysQueued) {
    // A peer that accepts the data without reading it and then resets the connection.
    hvtest::RawPeer peer({hvtest::RawPeer::Behaviour::kResetUnread});
    auto& api = hv::spooler::System();
    const hv::spooler::PortInfo tcp =
        hvtest::TcpPort("127.0.0.1", {.number = peer.port(), .name = "IP_RESET"});
    ASSERT_TRUE(api.AddPort(tcp));
    ASSERT_TRUE(Add("Reset Printer", tcp.name, kDriver));
    const Outcome r =
        Print({"--printer", "Reset Printer", Picture("p.png", Solid(4, 4, {1, 2, 3}))});
    EXPECT_EQ(r.code, 7) << r.err;
    EXPECT_NE(r.err.find("reset the connection"), std::string::npos) << r.err;
    // The failed job is still in the queue, marked with the error status.
    auto h = api.OpenPrinter("Reset Printer", hv::spooler::Access::Use);
    ASSERT_TRUE(h);
    const auto jobs = api.EnumJobs(h.value());
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs->size(), 1u);
    EXPECT_EQ(jobs.value()[0].status, hv::spooler::kJobError);
}

// A printer that holds its window shut for three stall times is waited for, and the program
// says so meanwhile; a job deleted while it is delivered ends the delivery and the program with
// exit 7.
TEST_F(PrintProgram, WaitsForAPausingPrinterAndEndsWhenTheJobIsDeleted) {
    auto& api = hv::spooler::System();
    struct Case {
        const char* printer;
        std::chrono::milliseconds hold;
        bool deleted;
    };
    // The first peer holds for 1.5 s, three stalls of 500 ms, before it reads everything. The
    // second holds for 20 s, so its delivery is still waiting when the job is deleted.
    const Case cases[] = {{"Pausing Printer", std::chrono::milliseconds(1500), false},
                          {"Deleting Printer", std::chrono::seconds(20), true}};
    for (const Case& c : cases) {
        hvtest::RawPeer peer({hvtest::RawPeer::Behaviour::kPauseThenReadAll, 4096,
                              std::chrono::milliseconds(10), 2048, c.hold});
        const hv::spooler::PortInfo tcp = hvtest::TcpPort(
            "127.0.0.1", {.number = peer.port(), .name = std::string("IP_") + c.printer});
        ASSERT_TRUE(api.AddPort(tcp));
        ASSERT_TRUE(Add(c.printer, tcp.name, kDriver));
        const fs::path pic = Picture("p.png", Solid(40, 40, {1, 2, 3}));
        // Runs on another thread so this one can watch the queue and delete the job; c and pic are
        // captured by reference and stay alive until get() returns.
        auto printing = std::async(std::launch::async, [&] {
            return Print({"--printer", c.printer, pic.string()}, {"HVQ9_DELIVERY_STALL_MS=500"});
        });
        if (c.deleted) {
            auto h = api.OpenPrinter(c.printer, hv::spooler::Access::Use);
            ASSERT_TRUE(h);
            std::vector<hv::spooler::JobInfo> jobs;
            // Polls up to 300 times at 50 ms, about 15 s in all, until the single job is reported
            // as printing.
            for (int i = 0;
                 i < 300 && (jobs.empty() || jobs[0].status != hv::spooler::kJobPrinting); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                jobs = api.EnumJobs(h.value()).value();
            }
            ASSERT_EQ(jobs.size(), 1u) << c.printer;
            EXPECT_TRUE(api.DeleteJob(h.value(), jobs[0].id));
        }
        // A 60 s limit, so a delivery that never ends fails the test instead of hanging it.
        ASSERT_EQ(printing.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const Outcome r = printing.get();
        EXPECT_NE(r.err.find("hvq9-print: waiting for the printer at 127.0.0.1:" +
                             std::to_string(peer.port()) + ": "),
                  std::string::npos)
            << c.printer << ": " << r.err;
        if (c.deleted) {
            EXPECT_EQ(r.code, 7) << r.err;
            EXPECT_NE(r.err.find("the job was deleted while it was delivered"), std::string::npos)
                << r.err;
            // A deleted job is gone, so the message must not describe it as kept in the queue.
            EXPECT_EQ(r.err.find("stays queued"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.code, 0) << r.err;
            const Page page = ParsePage(peer.received());
            EXPECT_EQ(page.width, kPlatenW) << r.err;
        }
        // Both cases must leave an empty queue, whether the job was delivered or deleted.
        auto h = api.OpenPrinter(c.printer, hv::spooler::Access::Use);
        ASSERT_TRUE(h);
        EXPECT_TRUE(api.EnumJobs(h.value()).value().empty()) << c.printer;
    }
}

// Under a file-size limit below the job's size the write fails, and the job is reported as
// failed: the program does not die of SIGXFSZ without a word.
TEST_F(PrintProgram, AWriteOverTheFileSizeLimitIsAFailedJob) {
    const fs::path pic = Picture("p.png", Solid(4, 4, {1, 2, 3}));
    // The signal at its default, as a shell leaves it: the program has to ignore it itself.
    ASSERT_NE(std::signal(SIGXFSZ, SIG_DFL), SIG_ERR);
    // The lowered limit is inherited by the spawned child. The old one is restored straight after
    // the run, so the rest of the test process is not held to 4096 bytes.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit lowered = previous;
    lowered.rlim_cur = 4096;  // more than the state files, less than the page's spool file
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const Outcome r = Print({"--printer", "File Printer", pic.string()});
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
    EXPECT_EQ(r.code, 7) << r.err;
    EXPECT_NE(r.err.find("p.png\": the job could not be spooled: the job is larger than the file "
                         "size limit (223): the spool file \""),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\" could not be written: File too large"), std::string::npos) << r.err;
    // A failed job prints no "printed" line on standard output.
    EXPECT_EQ(r.out, "");
}

TEST_F(PrintProgram, WithoutARootFolderUsesTheDefaultOne) {
    const fs::path pic = Picture("p.png", Solid(2, 2, {0, 0, 0}));
    // XDG_DATA_HOME points at a folder in the test root that nothing has written to.
    const fs::path data = root_.path() / "xdg";
    // The default root is empty: the printer is unknown there, and nothing is written here.
    const Outcome r = Print({"--printer", "File Printer", pic.string()},
                            {"XDG_DATA_HOME=" + data.string()}, false);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("printer \"File Printer\""), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out_));
    // --root names one, as HVQ9_ROOT does.
    const Outcome given = Print(
        {"--printer", "File Printer", "--root", root_.path().string(), pic.string()}, {}, false);
    EXPECT_EQ(given.code, 0) << given.err;
}

TEST_F(PrintProgram, SaysWhatWasPrintedAndWhere) {
    const fs::path a = Picture("a.png", Solid(4, 4, {10, 20, 30}));
    const Outcome r = Print({"--printer", "File Printer", a.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // The byte count in the message must equal the size of the file the port wrote.
    const std::string size = std::to_string(fs::file_size(out_));
    EXPECT_EQ(r.out, "printed \"" + a.string() + "\" on \"File Printer\" (platen \"small\"): " +
                         size + " bytes to port \"FILE1:\", file " + out_.string() + "\n");
    EXPECT_EQ(r.err, "");

    // A file port given a relative name writes under the spooler's folder: the line names the
    // file there, not the name the port was given.
    hv::spooler::PortInfo relative;
    relative.name = "FILE2:";
    relative.monitor = "Local Port";
    // The ".." is resolved, so the file lands directly in the spooler folder as relative.prn.
    relative.file = "out/../relative.prn";
    ASSERT_TRUE(hv::spooler::System().AddPort(relative));
    ASSERT_TRUE(Add("Relative Printer", relative.name, kDriver));
    const Outcome rel = Print({"--printer", "Relative Printer", a.string()});
    ASSERT_EQ(rel.code, 0) << rel.err;
    const fs::path written = hv::folders::SpoolerDir() / "relative.prn";
    EXPECT_TRUE(fs::is_regular_file(written));
    EXPECT_TRUE(rel.out.ends_with("to port \"FILE2:\", file " + written.string() + "\n"))
        << rel.out;

    // Network jobs name the printer's address and raw port instead of a file, and the two pictures
    // give two lines.
    const Outcome net = Print({"--printer", "Net Printer", a.string(), a.string()});
    ASSERT_EQ(net.code, 0) << net.err;
    EXPECT_EQ(std::count(net.out.begin(), net.out.end(), '\n'), 2) << net.out;
    EXPECT_EQ(net.out.find(", file "), std::string::npos) << net.out;
    EXPECT_NE(net.out.find("to port \"IP_" + printer_.address() + "\", printer " +
                           printer_.address() + ":9100\n"),
              std::string::npos)
        << net.out;
}

// Each bad input is followed by a good picture. The run exits 5 but still prints the good one, so
// each case adds exactly one job.
TEST_F(PrintProgram, NamesWhatIsNotAPictureAndPrintsTheRest) {
    const fs::path good = Picture("good.png", Solid(4, 4, {0, 0, 0}));
    const fs::path folder = root_.path() / "shots";
    fs::create_directories(folder);
    const fs::path pipe = root_.path() / "pipe.png";
    // A FIFO with a .png name, which must be refused without being opened for reading in a way
    // that waits for a writer.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A picture cut inside its image data.
    const std::string whole = hvtest::ReadFile(good);
    // Dropping the last 20 bytes removes the 12-byte IEND and the last 8 bytes of IDAT's data and
    // CRC, so IDAT's length claims more than the file holds.
    hvtest::WriteFile(root_.path() / "cut.png", whole.substr(0, whole.size() - 20));
    const struct {
        fs::path file;
        const char* text;
    } cases[] = {
        {folder, "shots\": is a folder, not a picture file"},
        {pipe, "pipe.png\": is a FIFO, not a picture file"},
        {"/dev/null", "\"/dev/null\": is a device, not a picture file"},
        {root_.path() / "cut.png", "cut.png\": chunk \"IDAT\" at byte 33 claims"},
    };
    for (const auto& c : cases) {
        const Outcome r = Print({"--printer", "Net Printer", c.file.string(), good.string()});
        EXPECT_EQ(r.code, 5) << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("printed \"" + good.string()), std::string::npos) << r.out;
    }
    // One job per case, each from the good picture.
    EXPECT_EQ(raw_.jobs().size(), std::size(cases));
}

// A chunk whose length claims more than the file holds is refused before any chunk is read,
// whatever its type, with exit 5 and nothing sent. The program runs with a ceiling on one
// allocation (where the sanitizer keeps one), so a reader that allocated the claim would die.
TEST_F(PrintProgram, RefusesChunksThatClaimMoreThanTheFileHolds) {
    // The signature (8 bytes) plus IHDR (8 + 13 + 4) makes 33 bytes, so the next chunk header
    // starts at byte 33, as every message says.
    const std::string header =
        std::string(pngtest::kSignature) + pngtest::Chunk("IHDR", pngtest::HeaderData(1, 1));
    const std::string whole = hvtest::ReadFile(Picture("whole.png", Solid(4, 4, {0, 0, 0})));
    // Read big-endian, these bytes are the 2147483647 the messages quote. Nothing follows the
    // type, so 0 bytes remain after the chunk header.
    const std::string claim("\x7f\xff\xff\xff", 4);
    const char* const claimed =
        " at byte 33 claims 2147483647 bytes, but the file ends 0 bytes after its header: a "
        "truncated or damaged PNG";
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"tEXt", header + claim + "tEXt", std::string("chunk \"tEXt\"") + claimed},
        {"zTXt", header + claim + "zTXt", std::string("chunk \"zTXt\"") + claimed},
        {"iTXt", header + claim + "iTXt", std::string("chunk \"iTXt\"") + claimed},
        {"sPLT", header + claim + "sPLT", std::string("chunk \"sPLT\"") + claimed},
        {"unknown", header + claim + "whAt", std::string("chunk \"whAt\"") + claimed},
        {"IDAT", header + claim + "IDAT", std::string("chunk \"IDAT\"") + claimed},
        {"not a type", header + claim + std::string("\0\x01\xfe ", 4),
         std::string("chunk 00 01 FE 20") + claimed},
        {"no IEND", whole.substr(0, whole.size() - 12),
         "the file ends before its last chunk (IEND): a truncated PNG"},
    };
    // The allocation ceiling is appended to any sanitizer options already set, with a ':' between
    // them.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string ceiling = std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                (asan && *asan ? ":" : "") + "max_allocation_size_mb=256";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = root_.path() / "claim.png";
        hvtest::WriteFile(file, c.bytes);
        const Outcome r = Print({"--printer", "Net Printer", file.string()}, {ceiling});
        EXPECT_EQ(r.code, 5) << r.err;
        // An exact match: the refusal must be the whole of standard error, on one line.
        EXPECT_EQ(r.err, "hvq9-print: \"" + file.string() + "\": " + c.text + "\n");
    }
    EXPECT_TRUE(raw_.jobs().empty());
}

TEST_F(PrintProgram, APageWithoutInkPrintsWithAWarning) {
    const fs::path white = Picture("white.png", Solid(4, 4, {255, 255, 255}));
    const fs::path clear = Picture("clear.png", pngtest::Rgba(4, 4, [](auto, auto) {
                                       return std::array<std::uint8_t, 4>{0, 0, 0, 0};
                                   }));
    // Opaque white and fully transparent black both composite to pure white, so both pages carry
    // no ink.
    for (const fs::path& pic : {white, clear}) {
        const Outcome r = Print({"--printer", "File Printer", pic.string()});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("warning: \"" + pic.string() +
                             "\" carries no ink: pure white and "
                             "transparent parts get no ink"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.out.find("printed"), std::string::npos);
    }
}

// Listed Driver names gone.dat among its files, and Sheet Driver's model names a ui plug-in that
// is not in the driver folder. Each is refused with exit 4 before any job is made, so out_ never
// appears.
TEST_F(PrintProgram, NamesAMissingDriverFileBeforeAnyJob) {
    const fs::path dir = hv::folders::DriverDir();
    auto& api = hv::spooler::System();
    const struct {
        const char* driver;
        std::vector<std::string> files;
        const char* model;
        const char* missing;
    } cases[] = {
        {"Listed Driver", {"TestRender.so", "gone.dat"}, "", "\"gone.dat\""},
        {"Sheet Driver", {}, "ui-plugin NoSheets.so\n", "\"NoSheets.so\""},
    };
    const fs::path pic = Picture("p.png", Solid(2, 2, {0, 0, 0}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        ASSERT_TRUE(api.AddDriver({c.driver, "Windows x64", c.files}));
        hvtest::WriteFile(dir / (std::string(c.driver) + ".model"),
                          std::string("render-plugin TestRender.so\n") + c.model +
                              "resolution 1 100 1200 1200\nform 0 60 40 small\n");
        const std::string printer = std::string(c.driver) + " Printer";
        ASSERT_TRUE(Add(printer, "FILE1:", c.driver));
        const Outcome r = Print({"--printer", printer, pic.string()});
        EXPECT_EQ(r.code, 4) << r.err;
        EXPECT_NE(r.err.find(std::string("lacks its file ") + c.missing), std::string::npos)
            << r.err;
    }
    EXPECT_FALSE(fs::exists(out_));
}

TEST_F(PrintProgram, AnUndeliveredJobIsNamedWithHowToRemoveIt) {
    // A port whose printer refuses connections.
    const hvtest::ReservedPort closed(hv::spooler::kDefaultRawPortNumber);
    auto& api = hv::spooler::System();
    const hv::spooler::PortInfo tcp = hvtest::TcpPort(closed.address(), {.number = closed.port()});
    ASSERT_TRUE(api.AddPort(tcp));
    ASSERT_TRUE(Add("Gone Printer", tcp.name, kDriver));
    const fs::path pic = Picture("p.png", Solid(2, 2, {0, 0, 0}));
    // The kept job shows its document name: a byte of no UTF-8 character and a control
    // character become '?', a whole character stays.
    const Outcome r =
        Print({"--printer", "Gone Printer", "--document", "caf\xe9\x01 \xc3\xa9", pic.string()});
    EXPECT_EQ(r.code, 7) << r.err;
    auto handle = api.OpenPrinter("Gone Printer", hv::spooler::Access::Use);
    ASSERT_TRUE(handle);
    const auto jobs = api.EnumJobs(handle.value());
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs->size(), 1u);
    EXPECT_EQ(jobs->front().document, "caf?? \xc3\xa9");
    const std::string id = std::to_string(jobs->front().id);
    // The message names the kept job's id and the spooler command that removes it.
    EXPECT_NE(r.err.find("job " + id + " stays queued"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("hvq9-spooler delete-job \"Gone Printer\" " + id), std::string::npos)
        << r.err;
}

// Control characters become '?' in the document name the page carries, but show as \x escapes in
// the program's own messages.
TEST_F(PrintProgram, DocumentNamesAndMessagesKeepControlCharactersOut) {
    const fs::path pic = Picture("tab\tname.png", Solid(2, 2, {0, 0, 0}));
    const Outcome r = Print({"--printer", "File Printer", pic.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(FilePage().lines[0], "DOC tab?name.png");
    EXPECT_NE(r.out.find("tab\\x09name.png\""), std::string::npos) << r.out;
    const Outcome given =
        Print({"--printer", "File Printer", "--document", "a\nb\x7f", pic.string()});
    ASSERT_EQ(given.code, 0) << given.err;
    // Both the newline and the byte 0x7f count as control characters, so each becomes '?'.
    EXPECT_EQ(FilePage().lines[0], "DOC a?b?");
}

}  // namespace
