// hvq9-demo [--small] [--force] [OUTPUT_DIR]: the main job end to end on built-in defaults. In a
// fresh root folder OUTPUT_DIR/root it writes the driver folder, renders the built-in page with a
// white under-base through the engine's exports, checks the stream, prints it through a spooler
// printer on a fake printer over loopback and writes the printer's status as the library returns
// it.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "HVQ9ImgPrcs.h"
#include "band/page_runner.h"
#include "driverdata/driver_data.h"
#include "hv/bytes.h"
#include "hv/cli.h"
#include "hv/folders.h"
#include "hv/spooler.h"
#include "hvbidi.h"
#include "hvtest/fake_printer.h"
#include "hvtest/loopback.h"
#include "hvtest/printdata_check.h"
#include "test_page.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Both AddDriver and the printer's driver field use this name, so the printer is registered
// against the driver added just before it.
constexpr const char* kDriver = "Orvanta HVQ-9";
// PrintJob and FetchStatus both find the printer by this one name: the spooler for the job, the
// status library for the status request.
constexpr const char* kPrinter = "HVQ-9 Demo";
// 4 x 5 inches at 600 dpi; --small keeps the test quick under the sanitizers.
constexpr int kWidth = 2400, kHeight = 3000;
// The --small page. At 3 bytes per pixel its source image is 480 * 600 * 3 = 864000 bytes, against
// 21.6 million for the full page.
constexpr int kSmallWidth = 480, kSmallHeight = 600;
// Rows per ZNImgProcess call. 3000 rows make 46 bands of 64 and a last band of 56, and 600 rows
// make 9 bands of 64 and one of 24.
constexpr int kBandRows = 64;

// What a step gives back: ok, or the code of the failure and what failed.
struct Outcome {
    bool ok = true;
    // What the code holds depends on the step: a library or spooler error, errno, the checker's
    // byte offset, or a byte or job count.
    long code = 0;
    std::string detail;
};
// A success whose detail, when not empty, is printed after "ok".
Outcome Done(std::string detail = {}) {
    return {true, 0, std::move(detail)};
}
Outcome Failed(long code, std::string detail) {
    return {false, code, std::move(detail)};
}

// The file is truncated first, and an empty Bytes leaves an empty file. A failed open or short
// write leaves the stream failed, so the result is false.
bool WriteBytes(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Colour with a white under-base, as the engine's end-to-end test sets a page up.
void MakeJob(ImgJobParams& job, ImgProcessSettings& s) {
    // Resetting both structs leaves every field not set below at zero.
    job = {};
    s = {};
    job.inkMode = 2;
    job.compressMode = 1;
    job.rleThreshold = 99;
    job.copies = 1;
    job.whitePrinting = 1;
    // Only the 4 name bytes are copied. The reset above has zeroed the rest of the array, so zeros
    // follow the name; the same holds for jobName's 9 bytes below.
    std::memcpy(job.platenName, "demo", 4);
    job.platenValues[0] = 4200;
    job.platenValues[1] = 4800;
    std::memcpy(job.jobName, "hvq9-demo", 9);
    s.verticalCode = 3;
    s.outputArrangement = 2;
    s.applyAutoSetting = 1;
    s.inkLimitPercent = 180;
    s.inkLimitDivisor = 1.0f;
    s.printMode.whiteInk = 1;
    s.printMode.whiteMode = 2;
    s.printMode.outlineRadius1 = 2;
    s.printMode.outlineRadius2 = 2;
    s.printMode.highlightLevel = 6;
    s.printMode.whiteness = 400;
    s.printMode.whiteVariant = 4;
    s.printMode.modeValue48 = 1;
    s.printMode.whiteReduction = 1;
}

// Opens an engine handle whose output callback writes into out, feeds the page band by band, ends
// the page and closes. On a failure after the open the handle is closed before returning, and
// stream is left untouched.
Outcome Render(int width, int height, Bytes& stream) {
    ImgJobParams job;
    ImgProcessSettings s;
    MakeJob(job, s);
    const Bytes page = demo::TestPage(width, height);
    bandtest::Streams out;
    // Starts nonzero, so if the open never writes err it still counts as a failure.
    std::int32_t err = 1;
    ImgProcessParam* h =
        OpenZNImgProcessParam(job, &s, width, &out, &bandtest::Streams::Write, &err);
    if (h == nullptr || h == ZN_INVALID_HANDLE || err != 0) {
        return Failed(err, "OpenZNImgProcessParam");
    }
    // The test page is packed 3 bytes per pixel. With width 480 a row is 1440 bytes, so the band
    // at y = 64 starts at byte 92160.
    const auto rowBytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; y += kBandRows) {
        // The last band takes only the rows left: height - y.
        const auto header = bandtest::Header(width, std::min(kBandRows, height - y));
        const std::int32_t r =
            ZNImgProcess(h, page.data() + static_cast<std::size_t>(y) * rowBytes, &header, y, 0, 0);
        if (r != 0) {
            CloseZNImgProcessParam(h);
            return Failed(r, "ZNImgProcess at line " + std::to_string(y));
        }
    }
    if (const std::int32_t r = ZNEndPage(h, 0); r != 0) {
        CloseZNImgProcessParam(h);
        return Failed(r, "ZNEndPage");
    }
    // A close that reports an error fails the step even though the page itself ended.
    if (const std::int32_t r = CloseZNImgProcessParam(h); r != 0) {
        return Failed(r, "CloseZNImgProcessParam");
    }
    // Only the first of the callback's streams is kept as the print stream.
    stream = std::move(out.s[0]);
    return Done(std::to_string(width) + " x " + std::to_string(height) + " px, " +
                std::to_string(stream.size()) + " bytes");
}

// The PNG inside the preview record, from its signature through its IEND chunk; empty if none.
Bytes FindPreview(const Bytes& stream) {
    // The fixed 8-byte PNG signature. Its first match in the stream is taken as the preview's
    // start.
    static const std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto start = std::search(stream.begin(), stream.end(), kSig, kSig + 8);
    if (start == stream.end()) {
        return {};
    }
    // The first chunk begins right after the signature.
    std::size_t at = static_cast<std::size_t>(start - stream.begin()) + 8;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes besides
    // the data are needed to read one.
    while (at + 12 <= stream.size()) {
        const std::uint32_t length = hv::bytes::LoadBE32(&stream[at]);
        const bool end = std::memcmp(&stream[at + 4], "IEND", 4) == 0;
        // Comparing against the bytes left avoids overflowing at + 12 + length. A chunk that runs
        // past the stream ends the search, and the result is empty.
        if (length > stream.size() - at - 12) {
            break;
        }
        // IEND has length 0, so it advances at by just 12 and the copy ends after its CRC.
        at += 12 + length;
        if (end) {
            return Bytes(start, stream.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    return {};
}

// Runs the print-data checker. On failure the code is the offset where it stopped; on success the
// detail sums each page's rows and lines.
Outcome Check(const Bytes& stream) {
    const auto r = hvtest::printdata::CheckPrintData(stream);
    if (!r.ok) {
        return Failed(static_cast<long>(r.offset), "checker: " + r.Describe());
    }
    const auto plural = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text = "every record of " + plural(r.pages.size(), "page", "pages") + " (" +
                       std::to_string(stream.size()) + " bytes) is well formed";
    for (const auto& p : r.pages) {
        std::size_t rows = 0;
        std::size_t lines = 0;
        for (const auto& c : p.channels) {
            rows += c.rows;
            lines = std::max<std::size_t>(lines, c.lastLine + 1u);
        }
        text += "; " + std::to_string(p.width) + " pixels wide, " +
                plural(p.channels.size(), "print channel", "print channels") + ", " +
                plural(rows, "raster row", "raster rows") + " on " +
                plural(lines, "line", "lines") + ", every row decoded to its full width, a " +
                std::to_string(p.previewBytes) + "-byte preview";
    }
    return Done(text);
}

// The printer's raw print port: every connection's bytes, kept whole.
class RawPort : public hvtest::PortHandler {
  public:
    // Reads until ReadSome returns 0, so each connection becomes one entry holding all its bytes.
    // The lock covers only the append, since got is local.
    void Serve(hvtest::PeerConnection& connection) override {
        Bytes got;
        std::vector<std::uint8_t> buffer(64 * 1024);
        while (const std::size_t n = connection.ReadSome(buffer.data(), buffer.size())) {
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        }
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(got));
    }
    // Returns a copy under the lock, so a caller may read while a connection is still being
    // served.
    std::vector<Bytes> jobs() const {
        std::lock_guard lock(mutex_);
        return jobs_;
    }

  private:
    // mutable so the const jobs() can lock it.
    mutable std::mutex mutex_;
    std::vector<Bytes> jobs_;
};

// The printer's answer to the status request: a healthy machine, nothing to report.
hvtest::Reply StatusReply() {
    hvtest::Reply reply;
    reply.records = {hvtest::RecordBuilder(0)
                         .Result(0)
                         .U8(1)  // machine type
                         .Zeros(11)
                         .BE32(0)
                         .BE32(0)
                         .BE32(0)
                         .BE32(0)};
    return reply;
}

// Adds the driver, then a raw TCP port, then the printer. The printer names both by their strings,
// so they are added first.
Outcome AddSpoolerPrinter(const std::string& host) {
    auto& api = hv::spooler::System();
    const std::string port = "IP_" + host;
    if (auto s = api.AddDriver({kDriver}); !s) {
        return Failed(s.error(), "AddDriver: " + hv::spooler::ErrorText(s.error()));
    }
    hv::spooler::PortInfo p;
    p.name = port;
    p.monitor = "TCPMON.DLL";
    p.description = "Standard TCP/IP Port";
    // The same port number main binds the fake printer's raw listener to, so the spooler delivers
    // there.
    p.tcp = hv::spooler::TcpPortConfig{host, hv::spooler::kDefaultRawPortNumber,
                                       hv::spooler::PortProtocol::Raw};
    if (auto s = api.AddPort(p); !s) {
        return Failed(s.error(), "AddPort: " + hv::spooler::ErrorText(s.error()));
    }
    hv::spooler::PrinterInfo info;
    info.name = kPrinter;
    info.port = port;
    info.driver = kDriver;
    if (auto s = api.AddPrinter(info); !s) {
        return Failed(s.error(), "AddPrinter: " + hv::spooler::ErrorText(s.error()));
    }
    return Done("\"" + std::string(kPrinter) + "\" on " + port + " (" + host + ":" +
                std::to_string(hv::spooler::kDefaultRawPortNumber) + ")");
}

// Runs the spooler's document sequence in order (open, start doc, start page, write, end page, end
// doc), then checks the queue and what the fake printer got.
Outcome PrintJob(const Bytes& stream, const RawPort& raw) {
    auto& api = hv::spooler::System();
    const auto fail = [](const char* what, std::uint32_t e) {
        return Failed(e, std::string(what) + ": " + hv::spooler::ErrorText(e));
    };
    auto printer = api.OpenPrinter(kPrinter, hv::spooler::Access::Use);
    if (!printer) {
        return fail("OpenPrinter", printer.error());
    }
    const auto job = api.StartDocPrinter(printer.value(), {"page.prn", "RAW"});
    if (!job) {
        return fail("StartDocPrinter", job.error());
    }
    if (auto s = api.StartPagePrinter(printer.value()); !s) {
        return fail("StartPagePrinter", s.error());
    }
    const auto written = api.WritePrinter(printer.value(), stream);
    if (!written) {
        return fail("WritePrinter", written.error());
    }
    // A partial write is a failure; the code is the count actually taken.
    if (written.value() != stream.size()) {
        return Failed(static_cast<long>(written.value()), "WritePrinter took only part");
    }
    if (auto s = api.EndPagePrinter(printer.value()); !s) {
        return fail("EndPagePrinter", s.error());
    }
    if (auto s = api.EndDocPrinter(printer.value()); !s) {
        return fail("EndDocPrinter", s.error());
    }
    // A failed delivery leaves the job in the queue, marked with the reason.
    if (auto left = api.GetJob(printer.value(), *job); left) {
        // The queued job's status becomes the failure code.
        return Failed(left->status, "delivery: " + left->error);
    }
    const auto jobs = raw.jobs();
    // Zero connections or more than one both fail; the code is the count.
    if (jobs.size() != 1) {
        return Failed(static_cast<long>(jobs.size()), "the printer did not get exactly one job");
    }
    // Compared byte for byte with the stream written to page.prn.
    if (jobs[0] != stream) {
        return Failed(static_cast<long>(jobs[0].size()),
                      "the printer received other bytes than page.prn");
    }
    return Done("job " + std::to_string(*job) + ": the printer received all " +
                std::to_string(jobs[0].size()) + " bytes unchanged");
}

// Opens the printer through the status library by its spooler name. It copies the status text
// before freeing it, and closes the printer before judging the result, so the printer is closed on
// both paths.
Outcome FetchStatus(const fs::path& file) {
    hvbidi_error_tag error{};
    hvbidi_printer_tag* printer = hvbidiprv_open_printer(kPrinter, &error);
    if (printer == nullptr) {
        return Failed(error.code, std::string("hvbidiprv_open_printer") +
                                      (error.detail ? std::string(": ") + error.detail : ""));
    }
    error = {};
    const char* text = hvbidi_fetch_printer_status(printer, &error);
    const std::string json = text != nullptr ? text : "";
    if (text != nullptr) {
        hvbidiprv_free_string(text);
    }
    hvbidiprv_close_printer(printer);
    // A returned text still fails if the library set an error code.
    if (text == nullptr || error.code != 0) {
        return Failed(error.code, std::string("hvbidi_fetch_printer_status") +
                                      (error.detail ? std::string(": ") + error.detail : ""));
    }
    // Written indented for a reader; the library's own text is one line.
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    // Two-space indent, with a final newline.
    const std::string pretty = parsed.is_discarded() ? json : parsed.dump(2) + "\n";
    if (!WriteBytes(file, Bytes(pretty.begin(), pretty.end()))) {
        return Failed(errno, "cannot write " + file.string());
    }
    return Done(std::to_string(pretty.size()) + " bytes of JSON to " + file.string());
}

// The demo's outputs carry this file; a folder without it holds someone else's files.
constexpr const char* kMarker = ".hvq9-demo";

// Whether OUTPUT_DIR may be used: missing, empty, or made by an earlier run.
bool OursOrEmpty(const fs::path& dir) {
    // Errors land in ec and are not thrown; each check reads only the boolean result.
    std::error_code ec;
    if (!fs::exists(dir, ec)) {
        return true;
    }
    if (!fs::is_directory(dir, ec)) {
        return false;
    }
    // An empty folder, or one holding the marker the root step writes, may be reused.
    return fs::is_empty(dir, ec) || fs::is_regular_file(dir / kMarker, ec);
}

}  // namespace

// Runs the steps in order, printing one line for each, and stops with exit code 1 at the first
// that fails.
int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9-demo",
                         "Prints the built-in page through the engine, the spooler and a fake "
                         "printer on a loopback address.");
    args.Flag("small", "a 480 x 600 page in place of 2400 x 3000 (quick)")
        .Flag("force", "use OUTPUT_DIR even when it holds files the demo did not make")
        .OptionalPositional("OUTPUT_DIR", "where the outputs go (default demo-out)");
    // A value from Parse means the program should end now, with that code.
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    const bool small = args.Has("small");
    // An OUTPUT_DIR given as empty is refused rather than falling back to the default.
    if (!args.Args().empty() && args.Arg("OUTPUT_DIR").empty()) {
        return args.Fail("OUTPUT_DIR '': must name a folder");
    }
    fs::path outDir = args.Args().empty() ? fs::path("demo-out") : fs::path(args.Arg("OUTPUT_DIR"));
    // --force skips the ownership check.
    if (!args.Has("force") && !OursOrEmpty(outDir)) {
        return args.Fail("OUTPUT_DIR '" + outDir.string() +
                         "' holds files the demo did not make; give --force to use it anyway");
    }
    std::error_code ec;
    // Made absolute so HVQ9_ROOT holds a full path.
    outDir = fs::absolute(outDir, ec);
    const fs::path root = outDir / "root";
    // Every folder the libraries use lies under the root: set it before anything looks.
    setenv("HVQ9_ROOT", root.c_str(), 1);

    // State the step lambdas share by reference: render fills stream, and the fake printer step
    // creates printer and rawListener, which the later steps need.
    Bytes stream;
    std::unique_ptr<hvtest::FakePrinter> printer;
    RawPort raw;
    std::unique_ptr<hvtest::Listener> rawListener;

    const struct Step {
        const char* name;
        std::function<Outcome()> run;
    } steps[] = {
        {"root folder",
         [&] {
             // Every run starts from an empty root, so nothing an earlier run made there remains.
             fs::remove_all(root, ec);
             if (ec || !fs::create_directories(root, ec)) {
                 return Failed(ec.value(), "cannot make " + root.string() + ": " + ec.message());
             }
             // The marker goes in OUTPUT_DIR, not the root, so OursOrEmpty accepts the folder on
             // the next run.
             if (!WriteBytes(outDir / kMarker, Bytes{})) {
                 return Failed(errno, "cannot write " + (outDir / kMarker).string());
             }
             return Done(root.string());
         }},
        {"driver folder",
         [&] {
             std::string why;
             // DriverDir lies under HVQ9_ROOT, set above.
             if (!driverdata::WriteDriverFolder(hv::folders::DriverDir(), &why)) {
                 return Failed(1, why);
             }
             return Done(hv::folders::DriverDir().string());
         }},
        {"render",
         [&] {
             Outcome o = small ? Render(kSmallWidth, kSmallHeight, stream)
                               : Render(kWidth, kHeight, stream);
             if (!o.ok) {
                 return o;
             }
             if (!WriteBytes(outDir / "page.prn", stream)) {
                 return Failed(errno, "cannot write page.prn");
             }
             o.detail += " to " + (outDir / "page.prn").string();
             // A stream without a preview is noted in the detail but does not fail the step.
             const Bytes preview = FindPreview(stream);
             if (preview.empty()) {
                 o.detail += " (no preview in the stream)";
             } else if (!WriteBytes(outDir / "preview.png", preview)) {
                 return Failed(errno, "cannot write preview.png");
             } else {
                 o.detail += ", preview.png " + std::to_string(preview.size()) + " bytes";
             }
             return o;
         }},
        {"check", [&] { return Check(stream); }},
        {"fake printer",
         [&] {
             // A constructor that throws becomes failure code 1.
             try {
                 printer = std::make_unique<hvtest::FakePrinter>();
             } catch (const std::exception& e) {
                 return Failed(1, e.what());
             }
             // The reply to request 27, which the status step's fetch reaches.
             printer->On(27, StatusReply());
             // A negative result carries the error number, so -fd is handed to strerror.
             const int fd =
                 hvtest::BindTcp(printer->address(), hv::spooler::kDefaultRawPortNumber, true);
             if (fd < 0) {
                 return Failed(-fd, "raw port: " + std::string(std::strerror(-fd)));
             }
             if (::listen(fd, 4) != 0) {
                 const int e = errno;
                 ::close(fd);
                 return Failed(e, "raw port: " + std::string(std::strerror(e)));
             }
             // The listener takes the socket and the RawPort, whose Serve keeps each connection's
             // bytes.
             rawListener = std::make_unique<hvtest::Listener>(fd, raw);
             return Done("listening on " + printer->address() + " (ports 48000, 48001, 9100)");
         }},
        {"spooler printer", [&] { return AddSpoolerPrinter(printer->address()); }},
        {"print", [&] { return PrintJob(stream, raw); }},
        {"status", [&] { return FetchStatus(outDir / "status.json"); }},
    };

    const int count = static_cast<int>(std::size(steps));
    for (int i = 0; i < count; ++i) {
        const Outcome o = steps[i].run();
        if (!o.ok) {
            // With 8 steps, a failing print step shows "[7/8] print: FAILED with code ...".
            // Flushing keeps the lines in order when output is piped.
            std::printf("[%d/%d] %s: FAILED with code %ld: %s\n", i + 1, count, steps[i].name,
                        o.code, o.detail.c_str());
            std::fflush(stdout);
            // Later steps never run: after a failed render, neither check nor print happens.
            return 1;
        }
        std::printf("[%d/%d] %s: ok%s%s\n", i + 1, count, steps[i].name,
                    o.detail.empty() ? "" : ": ", o.detail.c_str());
        std::fflush(stdout);
    }
    std::printf("demo: every step succeeded; outputs in %s\n", outDir.c_str());
    return 0;
}
