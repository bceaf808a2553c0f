// hvq9-demo [--small] [--force] [OUTPUT_DIR]: the main job end to end on built-in defaults, as a
// user does it. In a fresh root folder OUTPUT_DIR/root it installs the driver from the build's (or
// the install's) driver package, adds a spooler printer on a standard TCP/IP port of a fake
// printer over loopback, prints the built-in sample picture with hvq9-print, checks what the
// printer received and writes the printer's status as the library returns it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/common/driver_reads.h"
#include "driver/common/private_devmode.h"
#include "driver/common/resolution.h"
#include "hvbidi.h"
#include "platform/bytes.h"
#include "platform/cli.h"
#include "platform/driver_package.h"
#include "platform/folders.h"
#include "platform/model_file.h"
#include "platform/spooler.h"
#include "platform/unidrv/stored_devmode.h"
#include "testing/fake_printer.h"
#include "testing/loopback.h"
#include "testing/printdata_check.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kDriver = "Orvanta HVQ-9";
constexpr const char* kPrinter = "HVQ-9 Demo";
constexpr const char* kDocument = "garment";

// The sample garment artwork (sample.png, drawn by make_sample.py), built in; and the quick
// job's picture, the badge small in a strip (sample_small.png, make_sample.py --small).
constexpr unsigned char kSample[] = {
#include "sample_png.inc"
};
constexpr unsigned char kSmallSample[] = {
#include "sample_small_png.inc"
};

// The platen printed on: "7 x 8" of the model file, at 1200 x 1200 dpi; --small prints on it at
// the model's lowest resolution, 1200 x 600.
constexpr std::int32_t kForm = 5;
constexpr std::int32_t kResolution = 1;
constexpr std::int32_t kSmallResolution = 3;

// What a step gives back: ok, or the code of the failure and what failed.
struct Outcome {
    bool ok = true;
    long code = 0;
    std::string detail;
};
Outcome Done(std::string detail = {}) {
    return {true, 0, std::move(detail)};
}
Outcome Failed(long code, std::string detail) {
    return {false, code, std::move(detail)};
}

bool WriteBytes(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The driver from the driver package, as the installer's printer-installation entry puts it in:
// every file checked against the manifest, then the driver added with its files.
Outcome InstallDriver() {
    const fs::path package = hv::folders::FindBesideProgram(HVQ9_DRIVER_PACKAGE);
    if (package.empty()) {
        return Failed(
            2, "no driver package beside the program (" + std::string(HVQ9_DRIVER_PACKAGE) + ")");
    }
    namespace pkg = hv::spooler::package;
    const hv::spooler::Status r = pkg::InstallDriverPackage(
        hv::spooler::System(), {kDriver, (package / pkg::kManifestName).string(), "x64"}, package,
        drvcommon::DriverReadFiles);
    if (!r) {
        return Failed(r.error(),
                      "installing from " + package.string() + ": " + hv::spooler::ErrorText(r));
    }
    const fs::path model = hv::folders::DriverDir() / hv::unidrv::ModelFileName(kDriver);
    return Done(hv::folders::DriverDir().string() + " from " + package.string() + " with \"" +
                model.filename().string() + "\"");
}

// The printer's settings as the settings dialog leaves them by default: colour with a white
// under-base, on the demo's platen, at 1200 x 1200 or for --small 1200 x 600.
Bytes DemoDevMode(bool small) {
    hv::unidrv::PublicDevMode pub;
    pub.formIndex = kForm;
    pub.resolutionOption = small ? kSmallResolution : kResolution;
    auto d = drvcommon::OemPrivateDevMode::Defaults();
    d.SetI32(drvcommon::dm::kFormIndex, pub.formIndex);
    drvcommon::WriteResolutionCode(d, pub.resolutionOption);
    const auto bytes = d.bytes();
    return hv::unidrv::EncodeDevMode(pub, {bytes.data(), bytes.size()});
}

// Runs hvq9-print as a user would; its exit status, and what it said on either output.
Outcome RunPrint(const fs::path& picture, const fs::path& logFile) {
    const fs::path print = hv::folders::FindBesideProgram(HVQ9_PRINT);
    if (print.empty()) {
        return Failed(2, "no hvq9-print beside the program (" + std::string(HVQ9_PRINT) + ")");
    }
    std::vector<std::string> args = {print.string(), "--printer", kPrinter,
                                     "--document",   kDocument,   picture.string()};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its standard output (the line saying what was printed) and its errors, in one log.
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, print.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return Failed(spawned, "cannot run " + print.string() + ": " + std::strerror(spawned));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code != 0) {
        std::ifstream in(logFile);
        std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        while (!said.empty() && said.back() == '\n') {
            said.pop_back();
        }
        return Failed(code, "hvq9-print: " + said);
    }
    return Done();
}

// The PNG inside the preview record, from its signature through its IEND chunk; empty if none.
Bytes FindPreview(const Bytes& stream) {
    static const std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto start = std::search(stream.begin(), stream.end(), kSig, kSig + 8);
    if (start == stream.end()) {
        return {};
    }
    std::size_t at = static_cast<std::size_t>(start - stream.begin()) + 8;
    while (at + 12 <= stream.size()) {
        const std::uint32_t length = hv::bytes::LoadBE32(&stream[at]);
        const bool end = std::memcmp(&stream[at + 4], "IEND", 4) == 0;
        if (length > stream.size() - at - 12) {
            break;
        }
        at += 12 + length;
        if (end) {
            return Bytes(start, stream.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    return {};
}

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

Outcome AddSpoolerPrinter(const std::string& host, bool small) {
    auto& api = hv::spooler::System();
    const std::string port = "IP_" + host;
    hv::spooler::PortInfo p;
    p.name = port;
    p.monitor = "TCPMON.DLL";
    p.description = "Standard TCP/IP Port";
    p.tcp = hv::spooler::TcpPortConfig{host, hv::spooler::kDefaultRawPortNumber,
                                       hv::spooler::PortProtocol::Raw};
    if (auto s = api.AddPort(p); !s) {
        return Failed(s.error(), "AddPort: " + hv::spooler::ErrorText(s));
    }
    hv::spooler::PrinterInfo info;
    info.name = kPrinter;
    info.port = port;
    info.driver = kDriver;
    info.devmode = DemoDevMode(small);
    if (auto s = api.AddPrinter(info); !s) {
        return Failed(s.error(), "AddPrinter: " + hv::spooler::ErrorText(s));
    }
    return Done("\"" + std::string(kPrinter) + "\" on " + port + " (" + host + ":" +
                std::to_string(hv::spooler::kDefaultRawPortNumber) + ")");
}

// The sample through hvq9-print, the driver and the spooler; what the printer received.
Outcome PrintSample(const fs::path& outDir, bool small, const hvtest::RawPortHandler& raw,
                    Bytes& stream) {
    const fs::path picture = outDir / "sample.png";
    const Bytes sample = small ? Bytes(std::begin(kSmallSample), std::end(kSmallSample))
                               : Bytes(std::begin(kSample), std::end(kSample));
    if (!WriteBytes(picture, sample)) {
        return Failed(errno, "cannot write " + picture.string());
    }
    if (Outcome o = RunPrint(picture, outDir / "print.log"); !o.ok) {
        return o;
    }
    // The spooler delivers before hvq9-print ends; a job still listed was not delivered.
    auto& api = hv::spooler::System();
    if (auto printer = api.OpenPrinter(kPrinter, hv::spooler::Access::Use); printer) {
        if (auto jobs = api.EnumJobs(printer.value()); jobs && !jobs->empty()) {
            return Failed(1, "the job is still queued: " + jobs->front().error);
        }
    }
    const auto jobs = raw.jobs();
    if (jobs.size() != 1) {
        return Failed(static_cast<long>(jobs.size()), "the printer did not get exactly one job");
    }
    stream = jobs[0];
    if (!WriteBytes(outDir / "page.prn", stream)) {
        return Failed(errno, "cannot write page.prn");
    }
    return Done("hvq9-print --printer \"" + std::string(kPrinter) + "\" " + picture.string() +
                ": the printer received all " + std::to_string(stream.size()) + " bytes, kept as " +
                (outDir / "page.prn").string());
}

Outcome SavePreview(const fs::path& outDir, const Bytes& stream) {
    const Bytes preview = FindPreview(stream);
    if (preview.empty()) {
        return Failed(1, "the print data holds no preview");
    }
    if (!WriteBytes(outDir / "preview.png", preview)) {
        return Failed(errno, "cannot write preview.png");
    }
    return Done("the engine's preview, " + std::to_string(preview.size()) + " bytes, in " +
                (outDir / "preview.png").string());
}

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
    if (text == nullptr || error.code != 0) {
        return Failed(error.code, std::string("hvbidi_fetch_printer_status") +
                                      (error.detail ? std::string(": ") + error.detail : ""));
    }
    // Written indented for a reader; the library's own text is one line.
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    const std::string pretty = parsed.is_discarded() ? json : parsed.dump(2) + "\n";
    if (!WriteBytes(file, Bytes(pretty.begin(), pretty.end()))) {
        return Failed(errno, "cannot write " + file.string());
    }
    return Done(std::to_string(pretty.size()) + " bytes of JSON to " + file.string());
}

// The demo's outputs carry this file; a folder without it holds someone else's files.
constexpr const char* kMarker = ".hvq9-demo";

// The name scripts/demo gives this program when it runs it.
constexpr const char* kScript = "scripts/demo";

// Whether OUTPUT_DIR may be used: missing, empty, or made by an earlier run.
bool OursOrEmpty(const fs::path& dir) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) {
        return true;
    }
    if (!fs::is_directory(dir, ec)) {
        return false;
    }
    return fs::is_empty(dir, ec) || fs::is_regular_file(dir / kMarker, ec);
}

}  // namespace

int main(int argc, char** argv) {
    // scripts/demo starts this program under its own name, so a hint names what the user typed.
    const bool viaScript = argc > 0 && argv[0] != nullptr && std::string_view(argv[0]) == kScript;
    hv::cli::Parser args(viaScript ? kScript : "hvq9-demo",
                         "Prints the built-in sample picture with hvq9-print through the driver, "
                         "the spooler and a fake printer on a loopback address.");
    args.Flag("small", "a quick job: the sample small on the 7 x 8 platen at 1200 x 600 dpi")
        .Flag("force", "use OUTPUT_DIR even when it holds files the demo did not make")
        .OptionalPositional("OUTPUT_DIR", "where the outputs go (default demo-out)");
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    const bool small = args.Has("small");
    if (!args.Args().empty() && args.Arg("OUTPUT_DIR").empty()) {
        return args.Fail("OUTPUT_DIR '': must name a folder");
    }
    fs::path outDir = args.Args().empty() ? fs::path("demo-out") : fs::path(args.Arg("OUTPUT_DIR"));
    if (!args.Has("force") && !OursOrEmpty(outDir)) {
        return args.Fail("OUTPUT_DIR '" + outDir.string() +
                         "' holds files the demo did not make; give --force to use it anyway");
    }
    std::error_code ec;
    outDir = fs::absolute(outDir, ec);
    const fs::path root = outDir / "root";
    // Every folder the libraries use lies under the root: set it before anything looks.
    setenv("HVQ9_ROOT", root.c_str(), 1);

    Bytes stream;
    std::unique_ptr<hvtest::FakePrinter> printer;
    hvtest::RawPortHandler raw;
    std::unique_ptr<hvtest::Listener> rawListener;

    const struct Step {
        const char* name;
        std::function<Outcome()> run;
    } steps[] = {
        {"root folder",
         [&] {
             fs::remove_all(root, ec);
             if (ec) {
                 return Failed(ec.value(), "cannot remove " + root.string() + ": " + ec.message());
             }
             // A root and its folders are the user's alone, as every program makes them.
             if (!hv::folders::EnsureDir(root)) {
                 const int error = errno;
                 return Failed(error, "cannot make " + root.string() + ": " + std::strerror(error));
             }
             if (!WriteBytes(outDir / kMarker, Bytes{})) {
                 return Failed(errno, "cannot write " + (outDir / kMarker).string());
             }
             return Done(root.string());
         }},
        {"driver folder", [&] { return InstallDriver(); }},
        {"fake printer",
         [&] {
             try {
                 printer = std::make_unique<hvtest::FakePrinter>();
             } catch (const std::exception& e) {
                 return Failed(1, e.what());
             }
             hvtest::LoadPrinterState(printer->script());
             int error = 0;
             hv::UniqueFd fd = hvtest::ListenTcp(printer->address(),
                                                 hv::spooler::kDefaultRawPortNumber, error, 4);
             if (!fd) {
                 return Failed(error, "raw port: " + std::string(std::strerror(error)));
             }
             rawListener = std::make_unique<hvtest::Listener>(std::move(fd), raw);
             return Done("listening on " + printer->address() + " (ports 48000, 48001, 9100)");
         }},
        {"spooler printer", [&] { return AddSpoolerPrinter(printer->address(), small); }},
        {"print", [&] { return PrintSample(outDir, small, raw, stream); }},
        {"check", [&] { return Check(stream); }},
        {"preview", [&] { return SavePreview(outDir, stream); }},
        {"status", [&] { return FetchStatus(outDir / "status.json"); }},
    };

    const int count = static_cast<int>(std::size(steps));
    for (int i = 0; i < count; ++i) {
        // Said before it runs: printing the full-size job takes a while.
        std::printf("[%d/%d] %s ...\n", i + 1, count, steps[i].name);
        std::fflush(stdout);
        const Outcome o = steps[i].run();
        if (!o.ok) {
            std::printf("[%d/%d] %s: FAILED with code %ld: %s\n", i + 1, count, steps[i].name,
                        o.code, o.detail.c_str());
            std::fflush(stdout);
            return 1;
        }
        std::printf("[%d/%d] %s: ok%s%s\n", i + 1, count, steps[i].name,
                    o.detail.empty() ? "" : ": ", o.detail.c_str());
        std::fflush(stdout);
    }
    std::printf("demo: every step succeeded; outputs in %s\n", outDir.c_str());
    return 0;
}
