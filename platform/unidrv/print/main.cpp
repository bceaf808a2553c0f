// hvq9-print: prints pictures through a spooler printer's driver, as an application would: each
// PNG becomes one job of one page, fitted on the platen, rendered in bands by the render host.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "hv/folders.h"
#include "hv/spooler.h"
#include "hv/unidrv/render_host.h"
#include "picture.h"

namespace {

using namespace hv::unidrv;

constexpr const char* kUsage =
    "usage: hvq9-print --printer NAME [OPTIONS] IMAGE...\n"
    "Prints each PNG picture as one job of one page through the printer's driver: fitted inside\n"
    "the platen, centred, transparent parts white.\n"
    "\n"
    "  --printer NAME      spooler printer to print on (required)\n"
    "  --copies N          copies of each page, 1 to 999 (default: the printer's settings)\n"
    "  --document NAME     document name of the jobs (default: the picture's file name)\n"
    "  --band-height N     lines per band, 1 to 4096 (default: the driver's)\n"
    "  --root DIR          root folder of the spooler and driver folder (default: $HVQ9_ROOT)\n"
    "  -h, --help          show this help\n"
    "      --version       show the version\n"
    "\n"
    "Exit status: 0 printed; 2 bad arguments; 3 unknown printer; 4 the driver has no render\n"
    "plug-in; 5 a picture could not be read (the others are printed); 6 the plug-in failed;\n"
    "7 the job could not be spooled or delivered.\n";

enum Exit {
    kExitOk = 0,
    kExitUsage = 2,
    kExitPrinter = 3,
    kExitDriver = 4,
    kExitPicture = 5,
    kExitPlugin = 6,
    kExitSpooler = 7,
};

struct Options {
    std::string printer;
    std::optional<std::int32_t> copies;
    std::string document;
    std::int32_t bandHeight = 0;
    std::string root;
    std::vector<std::string> images;
};

int Usage(const std::string& problem) {
    std::fprintf(stderr, "hvq9-print: %s\n%s", problem.c_str(),
                 "Try 'hvq9-print --help' for more information.\n");
    return kExitUsage;
}

bool Number(std::string_view text, std::int32_t lo, std::int32_t hi, std::int32_t& out) {
    if (text.empty() || text.size() > 9)
        return false;
    std::int32_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// 0 to go on, else the exit code (help and version exit 0 through `done`).
int Parse(int argc, char** argv, Options& o, bool& done) {
    bool positional = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (positional || arg == "-" || arg.empty() || arg[0] != '-') {
            o.images.push_back(arg);
            continue;
        }
        if (arg == "--") {
            positional = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            done = true;
            return kExitOk;
        }
        if (arg == "--version") {
            std::printf("hvq9-print %s\n", HVQ9_VERSION);
            done = true;
            return kExitOk;
        }
        std::string value;
        bool inlineValue = false;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            inlineValue = true;
        }
        const bool known = arg == "--printer" || arg == "--copies" || arg == "--document" ||
                           arg == "--band-height" || arg == "--root";
        if (!known)
            return Usage("unknown option '" + arg + "'");
        if (!inlineValue) {
            if (i + 1 >= argc)
                return Usage("option '" + arg + "' needs a value");
            value = argv[++i];
        }
        std::int32_t n = 0;
        if (arg == "--printer") {
            o.printer = value;
        } else if (arg == "--document") {
            o.document = value;
        } else if (arg == "--root") {
            o.root = value;
        } else if (arg == "--copies") {
            if (!Number(value, 1, 999, n))
                return Usage("invalid value '" + value + "' for --copies (1 to 999)");
            o.copies = n;
        } else {
            if (!Number(value, 1, kMaxBandHeight, n))
                return Usage("invalid value '" + value + "' for --band-height (1 to 4096)");
            o.bandHeight = n;
        }
    }
    if (o.printer.empty())
        return Usage("no printer given (--printer NAME)");
    if (o.images.empty())
        return Usage("no picture given");
    return kExitOk;
}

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

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bool done = false;
    if (const int code = Parse(argc, argv, o, done); code != 0 || done)
        return code;

    // Never the user's own data folder unless they name it.
    if (!o.root.empty()) {
        std::error_code ec;
        const std::filesystem::path root = std::filesystem::absolute(o.root, ec);
        setenv("HVQ9_ROOT", (ec ? std::filesystem::path(o.root) : root).c_str(), 1);
    } else if (const char* r = std::getenv("HVQ9_ROOT"); r == nullptr || *r == '\0') {
        return Usage("no root folder: set HVQ9_ROOT or give --root DIR");
    }

    HostOptions hostOptions;
    hostOptions.bandHeight = o.bandHeight;
    HostStatus status;
    auto driver = RenderDriver::Open(hv::spooler::System(), o.printer, hostOptions, &status);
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
        if (!print::ReadPng(image, picture, &why)) {
            std::fprintf(stderr, "hvq9-print: %s: %s\n", image.c_str(), why.c_str());
            if (result == kExitOk)
                result = kExitPicture;
            continue;
        }
        print::PicturePage page(picture, driver->geometry());
        JobRequest request;
        request.document =
            o.document.empty() ? std::filesystem::path(image).filename().string() : o.document;
        request.copies = o.copies;
        if (progress) {
            request.progress = [&](std::int32_t bands, std::int32_t total) {
                std::fprintf(stderr, "\rpage %d of %d: %3d %%", i + 1, pages,
                             static_cast<int>(100LL * bands / total));
                std::fflush(stderr);
            };
        }
        status = driver->PrintPage(page, request);
        if (progress)
            std::fputc('\n', stderr);
        if (!status.ok()) {
            std::fprintf(stderr, "hvq9-print: %s: %s\n", image.c_str(), status.message.c_str());
            return ExitFor(status.error);
        }
    }
    return result;
}
