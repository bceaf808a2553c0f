// hvq9-print: prints pictures through a spooler printer's driver, as an application would: each
// PNG becomes one job of one page, fitted on the platen, rendered in bands by the render host.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "picture.h"
#include "platform/cli.h"
#include "platform/folders.h"
#include "platform/quoted.h"
#include "platform/read_only_file.h"
#include "platform/spooler.h"
#include "platform/unidrv/render_host.h"
#include "platform/utf8.h"

namespace {

namespace fs = std::filesystem;
using namespace hv::unidrv;
using hv::Quoted;

enum Exit {
    kExitOk = 0,
    kExitUsage = 2,
    kExitPrinter = 3,
    kExitDriver = 4,
    kExitPicture = 5,
    kExitPlugin = 6,
    kExitSpooler = 7,
};

// The exit codes after the usage errors, said in the help text.
constexpr const char* kExitCodes =
    "exit status: 0 printed; 2 bad arguments; 3 unknown printer; 4 the driver has no render "
    "plug-in or lacks one of its files; 5 a picture could not be read (the others are printed); "
    "6 the plug-in failed; 7 the job could not be spooled or delivered";

int ExitFor(HostError e) {
    switch (e) {
        case HostError::kNone:
            return kExitOk;
        case HostError::kUnknownPrinter:
            return kExitPrinter;
        case HostError::kNoRenderPlugin:
            return kExitDriver;
        case HostError::kPlugin:
            return kExitPlugin;
        case HostError::kSpooler:
            return kExitSpooler;
    }
    return kExitPlugin;
}

// The job's document name: printable characters only (a control character or a byte of no UTF-8
// character becomes '?'), as the spooler's lists and the printer's panel show it.
std::string DocumentName(std::string_view name) {
    std::string s = hv::Utf8Repair(name);
    std::replace_if(
        s.begin(), s.end(),
        [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u < 0x20 || u == 0x7f;
        },
        '?');
    return s;
}

// Why a path cannot be a picture file before it is opened: a folder, a device, a pipe or a
// socket; nothing for a regular file or one that is not there (the reader says so).
std::optional<std::string> NotAPictureFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return std::nullopt;
    const char* kind = hv::FileKind(st.st_mode);
    return kind ? std::string("is ") + kind + ", not a picture file" : "is not a regular file";
}

// Whether a picture (composited over white) leaves any ink on the garment: pure white and
// transparent parts print nothing.
bool CarriesInk(const print::Picture& picture) {
    return std::any_of(picture.rgb.begin(), picture.rgb.end(),
                       [](std::uint8_t v) { return v != 0xFF; });
}

// Where the printer's jobs go, for the line that reports a printed page.
struct Destination {
    std::string port;
    std::optional<std::string> file;  // a file port's output file
    std::optional<std::string> host;  // a TCP/IP port's printer, "address:port"
    std::string driver;
    std::vector<std::string> driverFiles;  // as the installed driver lists them
};

Destination FindDestination(hv::spooler::Api& api, const std::string& printer) {
    Destination d;
    auto handle = api.OpenPrinter(printer, hv::spooler::Access::Use);
    if (!handle)
        return d;
    auto info = api.GetPrinter(handle.value());
    if (!info)
        return d;
    d.port = info->port;
    d.driver = info->driver;
    if (auto ports = api.EnumPorts(); ports) {
        for (const auto& p : ports.value()) {
            if (p.name != d.port)
                continue;
            // A relative file name lies in the spooler's folder: the line names the file itself.
            if (p.file) {
                const fs::path file(*p.file);
                d.file = (file.is_absolute() ? file : hv::folders::SpoolerDir() / file)
                             .lexically_normal()
                             .string();
            }
            if (p.tcp)
                d.host = p.tcp->host + ":" + std::to_string(p.tcp->port_number);
        }
    }
    if (auto drivers = api.EnumDrivers(); drivers) {
        for (const auto& drv : drivers.value()) {
            if (drv.name == d.driver)
                d.driverFiles = drv.files;
        }
    }
    return d;
}

// Before any job: the files the driver was installed with and those its model file names are in
// the driver folder. The first missing one, else nothing. A printer or model file that cannot be
// read is left to the render host, which says why.
std::optional<std::string> MissingDriverFile(const Destination& d) {
    const fs::path folder = hv::folders::DriverDir();
    std::vector<std::string> files = d.driverFiles;
    if (const std::string model = ModelFileName(d.driver); !model.empty()) {
        std::string why;
        if (const auto m = ReadModelFile(folder / model, &why)) {
            for (const std::string* plugin : {&m->renderPlugin, &m->uiPlugin}) {
                if (!plugin->empty())
                    files.push_back(*plugin);
            }
        }
    }
    for (const std::string& f : files) {
        std::error_code ec;
        if (!fs::is_regular_file(folder / f, ec))
            return f;
    }
    return std::nullopt;
}

void ReportPrinted(const std::string& image, const std::string& printer, const RenderDriver& driver,
                   const JobReport& report, const Destination& d) {
    std::string line = "printed " + Quoted(image) + " on " + Quoted(printer) + " (platen " +
                       Quoted(driver.geometry().form.name) + "): " + std::to_string(report.bytes) +
                       " bytes to port " + Quoted(d.port);
    if (d.file)
        line += ", file " + *d.file;
    if (d.host)
        line += ", printer " + *d.host;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A job the spooler keeps after a failed delivery: how to see and remove it.
void ReportKeptJob(hv::spooler::Api& api, const std::string& printer, std::uint32_t id) {
    auto handle = api.OpenPrinter(printer, hv::spooler::Access::Use);
    if (!handle || id == 0 || !api.GetJob(handle.value(), id))
        return;
    const std::string shown = Quoted(printer);
    std::fprintf(stderr,
                 "hvq9-print: job %u stays queued with its error (hvq9-spooler jobs %s); send it "
                 "again once the printer is mended with: hvq9-spooler restart-job %s %u; remove "
                 "it with: hvq9-spooler delete-job %s %u\n",
                 id, shown.c_str(), shown.c_str(), id, shown.c_str(), id);
}

}  // namespace

int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9-print",
                         std::string("Prints each PNG picture as one job of one page through the "
                                     "printer's driver: fitted inside the platen, centred, "
                                     "transparent parts white; one line per printed picture on "
                                     "standard output; ") +
                             kExitCodes + ".");
    args.Option("printer", "NAME", "spooler printer to print on")
        .Required()
        .Option("copies", "N", "copies of each page (default: the printer's settings)")
        .Range(1, 999)
        .Option("document", "NAME", "document name of the jobs (default: the picture's file name)")
        .Option("band-height", "N", "lines per band (default: the driver's)")
        .Range(1, kMaxBandHeight)
        .Option("root", "DIR",
                "root folder of the spooler and driver folder (default: $HVQ9_ROOT, else "
                "$XDG_DATA_HOME/hvq9 or ~/.local/share/hvq9)")
        .Rest("IMAGE", "the PNG pictures, one page each", true);
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }

    if (const std::string given = args.Value("root"); !given.empty()) {
        std::error_code ec;
        const fs::path root = fs::absolute(given, ec);
        setenv("HVQ9_ROOT", (ec ? fs::path(given) : root).c_str(), 1);
    }
    struct {
        std::string printer;
        std::optional<std::int32_t> copies;
        std::string document;
        const std::vector<std::string>& images;
    } o{args.Value("printer"), std::nullopt, args.Value("document"), args.Args()};
    if (args.Has("copies")) {
        o.copies = static_cast<std::int32_t>(args.Number("copies"));
    }

    auto& api = hv::spooler::System();
    const Destination destination = FindDestination(api, o.printer);
    if (const auto missing = MissingDriverFile(destination)) {
        std::fprintf(stderr,
                     "hvq9-print: the driver %s of printer %s lacks its file %s in %s; install "
                     "the driver package again (DrvInst9 in its folder)\n",
                     Quoted(destination.driver).c_str(), Quoted(o.printer).c_str(),
                     Quoted(*missing).c_str(), hv::folders::DriverDir().c_str());
        return kExitDriver;
    }

    HostOptions hostOptions;
    hostOptions.bandHeight = static_cast<std::int32_t>(args.Number("band-height"));
    HostStatus status;
    auto driver = RenderDriver::Open(api, o.printer, hostOptions, &status);
    if (!driver) {
        std::fprintf(stderr, "hvq9-print: %s\n", status.message.c_str());
        return ExitFor(status.error);
    }

    const bool progress = ::isatty(STDERR_FILENO) == 1;
    const int pages = static_cast<int>(o.images.size());
    int result = kExitOk;
    for (int i = 0; i < pages; ++i) {
        const std::string& image = o.images[static_cast<std::size_t>(i)];
        print::Picture picture;
        std::string why;
        // The whole picture is read before the job starts: a bad file sends nothing.
        const auto notFile = NotAPictureFile(image);
        if (notFile || !print::ReadPng(image, picture, &why)) {
            if (notFile)
                why = *notFile;
            std::fprintf(stderr, "hvq9-print: %s: %s\n", Quoted(image).c_str(), why.c_str());
            if (result == kExitOk)
                result = kExitPicture;
            continue;
        }
        if (!CarriesInk(picture)) {
            std::fprintf(stderr,
                         "hvq9-print: warning: %s carries no ink: pure white and transparent "
                         "parts get no ink, so the page prints empty\n",
                         Quoted(image).c_str());
        }
        print::PicturePage page(picture, driver->geometry());
        JobRequest request;
        request.document =
            DocumentName(o.document.empty() ? fs::path(image).filename().string() : o.document);
        request.copies = o.copies;
        if (progress) {
            request.progress = [&](std::int32_t bands, std::int32_t total) {
                std::fprintf(stderr, "\rpage %d of %d: %3d %%", i + 1, pages,
                             static_cast<int>(100LL * bands / total));
                std::fflush(stderr);
            };
        }
        JobReport report;
        status = driver->PrintPage(page, request, &report);
        if (progress)
            std::fputc('\n', stderr);
        if (!status.ok()) {
            std::fprintf(stderr, "hvq9-print: %s: %s\n", Quoted(image).c_str(),
                         status.message.c_str());
            if (status.error == HostError::kSpooler)
                ReportKeptJob(api, o.printer, report.jobId);
            return ExitFor(status.error);
        }
        ReportPrinted(image, o.printer, *driver, report, destination);
    }
    return result;
}
