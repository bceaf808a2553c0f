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

#include "hv/cli.h"
#include "hv/folders.h"
#include "hv/spooler.h"
#include "hv/unidrv/render_host.h"
#include "picture.h"

namespace {

using namespace hv::unidrv;

// The values the help text lists in kExitCodes; ExitFor maps the host's errors onto them.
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
    "plug-in; 5 a picture could not be read (the others are printed); 6 the plug-in failed; "
    "7 the job could not be spooled or delivered";

// Each host error has its own status; a value outside the listed ones falls through to the plug-in
// status 6.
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

// Parses the arguments, settles the root folder and opens the printer's render driver once, then
// prints each picture as its own job. A picture that does not read is reported and skipped, while
// a failed job ends the run at once.
int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9-print",
                         std::string("Prints each PNG picture as one job of one page through the "
                                     "printer's driver: fitted inside the platen, centred, "
                                     "transparent parts white; ") +
                             kExitCodes + ".");
    args.Option("printer", "NAME", "spooler printer to print on")
        .Required()
        .Option("copies", "N", "copies of each page (default: the printer's settings)")
        .Range(1, 999)
        .Option("document", "NAME", "document name of the jobs (default: the picture's file name)")
        .Option("band-height", "N", "lines per band (default: the driver's)")
        .Range(1, kMaxBandHeight)
        .Option("root", "DIR", "root folder of the spooler and driver folder (default: $HVQ9_ROOT)")
        .Rest("IMAGE", "the PNG pictures, one page each", true);
    // A value from Parse means the run ends here with that status, as after help or a bad
    // argument.
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }

    // Never the user's own data folder unless they name it.
    if (const std::string given = args.Value("root"); !given.empty()) {
        // A relative --root is made absolute before it goes into the environment; if that fails,
        // the given text is used as it is.
        std::error_code ec;
        const std::filesystem::path root = std::filesystem::absolute(given, ec);
        setenv("HVQ9_ROOT", (ec ? std::filesystem::path(given) : root).c_str(), 1);
    } else if (const char* r = std::getenv("HVQ9_ROOT"); r == nullptr || *r == '\0') {
        // Without --root, an unset or empty HVQ9_ROOT is a usage failure.
        return args.Fail("no root folder: set HVQ9_ROOT or give --root DIR");
    }
    struct {
        std::string printer;
        std::optional<std::int32_t> copies;
        std::string document;
        // A reference into the parser's list, valid while args lives, which is the whole of main.
        const std::vector<std::string>& images;
    } o{args.Value("printer"), std::nullopt, args.Value("document"), args.Args()};
    // Left empty when not given, so the job keeps the printer's stored copies; Range has already
    // held the value to 1 to 999.
    if (args.Has("copies")) {
        o.copies = static_cast<std::int32_t>(args.Number("copies"));
    }

    HostOptions hostOptions;
    // A band height of 0 makes the host take the model's own band height.
    hostOptions.bandHeight = static_cast<std::int32_t>(args.Number("band-height"));
    HostStatus status;
    auto driver = RenderDriver::Open(hv::spooler::System(), o.printer, hostOptions, &status);
    if (!driver) {
        std::fprintf(stderr, "hvq9-print: %s\n", status.message.c_str());
        return ExitFor(status.error);
    }

    // Progress is shown only when stderr is a terminal, so redirected output gets no
    // carriage-return lines.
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
            // Only 0 or 5 is ever held here, because a failed job returns at once.
            if (result == kExitOk)
                result = kExitPicture;
            continue;
        }
        // Fits the picture inside the platen of the driver's geometry, centred.
        print::PicturePage page(picture, driver->geometry());
        JobRequest request;
        request.document =
            o.document.empty() ? std::filesystem::path(image).filename().string() : o.document;
        request.copies = o.copies;
        if (progress) {
            // Captures i and pages by reference, and PrintPage calls it only within this
            // iteration. With 3 of 12 bands done it prints 25 %; the product is 64-bit.
            request.progress = [&](std::int32_t bands, std::int32_t total) {
                std::fprintf(stderr, "\rpage %d of %d: %3d %%", i + 1, pages,
                             static_cast<int>(100LL * bands / total));
                std::fflush(stderr);
            };
        }
        status = driver->PrintPage(page, request);
        // Ends the progress line even after a failure, so the error message starts on a line of
        // its own.
        if (progress)
            std::fputc('\n', stderr);
        if (!status.ok()) {
            std::fprintf(stderr, "hvq9-print: %s: %s\n", image.c_str(), status.message.c_str());
            // The later pictures are not tried, and the host's error decides the status, replacing
            // an earlier status 5.
            return ExitFor(status.error);
        }
    }
    // 0 when every picture printed, else 5.
    return result;
}
