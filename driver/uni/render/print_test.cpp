// The render plug-in end to end with the real engine: hvq9-print prints the sample garment
// picture through a spooler printer on the fake printer's raw port, and what the printer received
// is read back by the print-data checker.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <mutex>

#include "driver/common/private_devmode.h"
#include "platform/folders.h"
#include "platform/spooler.h"
#include "platform/unidrv/stored_devmode.h"
#include "testing/fake_printer.h"
#include "testing/loopback.h"
#include "testing/printdata_check.h"
#include "testing/render_driver.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace dm = drvcommon::dm;
namespace adv = drvcommon::adv;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kDriver = "Orvanta HVQ-9";
constexpr const char* kPrinter = "HVQ-9";
// A 1 x 1.25 inch platen keeps a page quick under the sanitizers.
constexpr const char* kModel =
    "render-plugin HVQ9Uni.so\nband-height 128\n"
    "resolution 1 100 1200 1200\nresolution 2 105 1200 900\nresolution 3 108 1200 600\n"
    "form 0 600 750 small\n";

class RawPort : public hvtest::PortHandler {
  public:
    void Serve(hvtest::PeerConnection& connection) override {
        Bytes got;
        std::vector<std::uint8_t> buffer(64 * 1024);
        while (const std::size_t n = connection.ReadSome(buffer.data(), buffer.size()))
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(got));
    }
    std::vector<Bytes> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(jobs_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<Bytes> jobs_;
};

struct Settings {
    const char* what;
    std::int32_t colourOrBlack = 0, white = 0;
    bool film = false;
    std::int32_t resolution = 1;
    std::int32_t transferMode = 0;
};

class PrintThroughDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(hvtest::InstallRenderDriver(hv::folders::DriverDir(), kDriver, HVQ9_UNI_PLUGIN,
                                                &why, kModel))
            << why;
        auto& api = hv::spooler::System();
        ASSERT_TRUE(api.AddDriver({kDriver}));
        int error = 0;
        hv::UniqueFd fd =
            hvtest::ListenTcp(printer_.address(), hv::spooler::kDefaultRawPortNumber, error, 4);
        ASSERT_TRUE(fd) << std::strerror(error);
        listener_ = std::make_unique<hvtest::Listener>(std::move(fd), raw_);
        const hv::spooler::PortInfo tcp = hvtest::TcpPort(printer_.address());
        ASSERT_TRUE(api.AddPort(tcp));
        hv::spooler::PrinterInfo p;
        p.name = kPrinter;
        p.port = tcp.name;
        p.driver = kDriver;
        ASSERT_TRUE(api.AddPrinter(p));
    }

    // Stores the settings as the printer's DEVMODE, as the settings dialog would.
    void Store(const Settings& s) {
        auto d = drvcommon::OemPrivateDevMode::Defaults();
        d.SetI32(dm::kColourOrBlackOnly, s.colourOrBlack);
        d.SetI32(dm::kWhiteOnly, s.white);
        d.SetI32(dm::kResolution, s.resolution);
        d.SetI32(dm::kTransferMode, s.transferMode);
        d.SetText(dm::kTransferPath, transferFile_.string());
        if (s.film) {
            // The advanced block as the film settings write it.
            hvtest::WriteAdvancedWhiteBlock(d, 5, 1, true, "HVQ9N_HR_WCMYK_DTF.znc",
                                            "HVQ9N_HR_WCMYK_DTF_W0.znl");
        }
        hv::unidrv::PublicDevMode pub;
        pub.resolutionOption = s.resolution;
        const auto bytes = d.bytes();
        hv::spooler::PrinterChanges changes;
        changes.devmode = hv::unidrv::EncodeDevMode(pub, {bytes.data(), bytes.size()});
        auto h = hv::spooler::System().OpenPrinter(kPrinter, hv::spooler::Access::Administer);
        ASSERT_TRUE(h);
        ASSERT_TRUE(hv::spooler::System().SetPrinter(h.value(), changes));
    }

    // hvq9-print's exit status; its standard error into `err`; `file_limit`: the file size limit
    // it runs under, 0 for none.
    int Print(std::int32_t bandHeight, std::string* err = nullptr, rlim_t file_limit = 0) {
        std::vector<std::string> args = {
            HVQ9_PRINT, "--printer", kPrinter, "--band-height", std::to_string(bandHeight),
            HVQ9_SAMPLE};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path errFile = root_.path() / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        int code = -1;
        if (file_limit == 0) {
            if (posix_spawn(&pid, HVQ9_PRINT, &actions, nullptr, argv.data(), environ) != 0)
                pid = -1;
        } else {
            // The limit only in the child, with the signal at its default as a shell leaves it:
            // the program has to ignore it itself.
            pid = ::fork();
            if (pid == 0) {
                const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(fd, 2);
                ::signal(SIGXFSZ, SIG_DFL);
                const rlimit limit{file_limit, file_limit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                ::execve(HVQ9_PRINT, argv.data(), environ);
                ::_exit(127);
            }
        }
        if (pid > 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (err)
            *err = hvtest::ReadFile(errFile);
        return code;
    }

    // The one job the printer received, checked.
    Bytes Received(const char* what) {
        auto jobs = raw_.Take();
        EXPECT_EQ(jobs.size(), 1u) << what;
        if (jobs.size() != 1)
            return {};
        const auto report = hvtest::printdata::CheckPrintData(jobs[0]);
        EXPECT_TRUE(report.ok) << what << ": " << report.Describe();
        return jobs[0];
    }

    static std::size_t TempFilesLeft() {
        std::size_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(hv::folders::ProgramDataDir() / "Orvanta", ec))
            n += e.path().filename().string().rfind("OVZ", 0) == 0;
        return n;
    }

    hvtest::TempRoot root_;
    hvtest::FakePrinter printer_;
    RawPort raw_;
    std::unique_ptr<hvtest::Listener> listener_;
    fs::path transferFile_ = root_.path() / "mask.znt";
};

TEST_F(PrintThroughDriver, EveryMainConfigurationPrintsWellFormedData) {
    struct Case {
        Settings settings;
        std::uint8_t inkFlags;  // of the page header
    };
    const Case cases[] = {
        {{"colour only", 1, 0}, 0x10},
        {{"white under colour", 0, 0}, 0x14},
        {{"white only", 0, 1}, 0x04},
        {{"film", 0, 0, true}, 0x14},
    };
    for (const Case& c : cases) {
        Store(c.settings);
        std::string err;
        ASSERT_EQ(Print(128, &err), 0) << c.settings.what << ": " << err;
        const Bytes job = Received(c.settings.what);
        const auto report = hvtest::printdata::CheckPrintData(job);
        ASSERT_EQ(report.pages.size(), 1u) << c.settings.what;
        EXPECT_EQ(report.pages[0].inkFlags, c.inkFlags) << c.settings.what;
        std::uint32_t rows = 0;
        for (const auto& ch : report.pages[0].channels)
            rows += ch.rows;
        EXPECT_GT(rows, 0u) << c.settings.what << ": the picture left no raster rows";
        EXPECT_EQ(TempFilesLeft(), 0u) << c.settings.what;
    }
}

// The page's graphics: from the first channel's graphics to the preview (the header carries the
// time and the machine's free memory).
Bytes Graphics(const Bytes& job) {
    static const std::uint8_t kGraphics[] = {'#', '#', 0x00, 0x50};
    static const std::uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
    const auto from =
        std::search(job.begin(), job.end(), std::begin(kGraphics), std::end(kGraphics));
    const auto to = std::search(from, job.end(), std::begin(kPng), std::end(kPng));
    return Bytes(from, to);
}

TEST_F(PrintThroughDriver, BandHeightDoesNotChangeTheGraphics) {
    // The sample's transparent background gives blank bands above and below the artwork at
    // every height, and white rows inside the bands that carry it.
    for (const std::int32_t resolution : {1, 2}) {
        Store({"", 0, 0, false, resolution});
        Bytes first;
        for (const std::int32_t height : {1, 7, 128}) {
            std::string err;
            ASSERT_EQ(Print(height, &err), 0) << err;
            const Bytes job = Graphics(Received("band height"));
            ASSERT_FALSE(job.empty());
            if (first.empty())
                first = job;
            else
                EXPECT_TRUE(job == first)
                    << "resolution " << resolution << ", bands of " << height
                    << " lines: " << job.size() << " bytes, not " << first.size();
        }
    }
}

TEST_F(PrintThroughDriver, TransferPageInModeOne) {
    Store({"transfer", 0, 0, false, 1, 1});
    std::string err;
    ASSERT_EQ(Print(128, &err), 0) << err;
    raw_.Take();
    std::error_code ec;
    EXPECT_GT(fs::file_size(transferFile_, ec), 0u) << ec.message();
    EXPECT_EQ(TempFilesLeft(), 0u);
}

// A page the file size limit cuts short is the spooler's failure, said as the spooler says it,
// not a fault of the render plug-in: the job's write failed, and the plug-in only saw that.
TEST_F(PrintThroughDriver, AFileSizeLimitIsNamedAsTheSpoolerNamesIt) {
    Store({"colour", 1, 0});
    std::string err;
    ASSERT_EQ(Print(128, &err), 0) << err;
    const std::size_t whole = Received("unlimited").size();
    ASSERT_GT(whole, 64u << 10);
    // Room for the spooler's and the registry's files, not for the job.
    EXPECT_EQ(Print(128, &err, 64 << 10), 7) << err;
    EXPECT_NE(err.find("the job is larger than the file size limit (223)"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("render plug-in"), std::string::npos) << err;
    EXPECT_TRUE(raw_.Take().empty());
    EXPECT_EQ(TempFilesLeft(), 0u);
}

// A page stream of the plug-in that the disk or the file size limit cuts short fails the job
// with that reason, as the spool file's write does, on the file-output port (where every channel
// goes through the page streams) as on a local port; nothing of the job is left anywhere.
TEST_F(PrintThroughDriver, APageStreamCutShortIsNamedAsTheSpoolFileIs) {
    auto& api = hv::spooler::System();
    ASSERT_TRUE(api.AddMonitor({"HVQ9FPort", "HVQ9Fportmon.so"}));
    hv::spooler::PortInfo fileOutput;
    fileOutput.name = "HVQ9FPort";
    fileOutput.monitor = "HVQ9FPort";
    fileOutput.file = "HVQ9FPort.prn";
    ASSERT_TRUE(api.AddPort(fileOutput));
    hv::spooler::PortInfo local;
    local.name = "OUT:";
    local.monitor = "Local Port";
    local.file = "local.prn";
    ASSERT_TRUE(api.AddPort(local));
    const fs::path fileOutputJob = hv::folders::SpoolerDir() / "HVQ9FPort.prn";
    for (const auto& [port, job] :
         {std::pair{fileOutput.name, fileOutputJob},
          std::pair{local.name, hv::folders::SpoolerDir() / "local.prn"}}) {
        SCOPED_TRACE(port);
        auto h = api.OpenPrinter(kPrinter, hv::spooler::Access::Administer);
        ASSERT_TRUE(h);
        hv::spooler::PrinterChanges changes;
        changes.port = port;
        ASSERT_TRUE(api.SetPrinter(h.value(), changes));
        Store({"white under colour"});  // the plug-in looks at the port when its DEVMODE is made
        std::string err;
        ASSERT_EQ(Print(128, &err), 0) << err;
        std::error_code ec;
        const auto whole = fs::file_size(job, ec);
        ASSERT_GT(whole, 256u << 10) << ec.message();
        fs::remove(job);
        for (const rlim_t limit : {rlim_t{96} << 10, static_cast<rlim_t>(whole / 2)}) {
            EXPECT_EQ(Print(128, &err, limit), 7) << limit << ": " << err;
            EXPECT_NE(err.find("the job could not be spooled: the job is larger than the file "
                               "size limit (223)"),
                      std::string::npos)
                << limit << ": " << err;
            EXPECT_EQ(err.find("render plug-in failed"), std::string::npos) << err;
            EXPECT_FALSE(fs::exists(job)) << limit;
            EXPECT_EQ(TempFilesLeft(), 0u) << limit;
            EXPECT_TRUE(api.EnumJobs(h.value()).value().empty()) << limit;
            EXPECT_TRUE(fs::is_empty(hv::folders::SpoolerDir() / "jobs", ec)) << limit;
        }
    }
}

}  // namespace
