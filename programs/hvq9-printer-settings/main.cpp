// hvq9-printer-settings: a printer's printing preferences (or its properties) as the printers
// folder opens them. OK stores the DEVMODE as the printer's settings; Cancel stores nothing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/cli.h"
#include "platform/spooler.h"
#include "platform/ui/app.h"
#include "platform/ui/wx_host.h"
#include "platform/unidrv/sheet_host.h"

namespace {

using hv::unidrv::SheetError;

// Each exit code below is also spelled out in kExitCodes for the help text, so a change to one
// needs the same change to the other.
constexpr int kExitOk = 0;
constexpr int kExitPrinter = 3;
constexpr int kExitNoPlugin = 4;
constexpr int kExitFailed = 5;
constexpr const char* kExitCodes =
    "exit 0 when done (OK or Cancel), 3 for an unknown printer, 4 for a driver without a UI "
    "plug-in, 5 when the plug-in or the spooler fails";

// kNone gives 0, an unknown printer 3 and a driver without a UI plug-in 4; every other SheetError,
// such as a plug-in or spooler failure, falls to 5.
int ExitFor(SheetError e) {
    switch (e) {
        case SheetError::kNone:
            return kExitOk;
        case SheetError::kUnknownPrinter:
            return kExitPrinter;
        case SheetError::kNoUiPlugin:
            return kExitNoPlugin;
        default:
            return kExitFailed;
    }
}

class SettingsApp : public hv::ui::App {
  public:
    explicit SettingsApp(hv::unidrv::SheetHost& host) : host_(host) {}
    bool InitInstance() override {
        // The code is set to 0 before the sheet runs, so every path that does not report a failed
        // store ends with 0.
        SetExitCode(kExitOk);
        // Store runs only when Run returns true; otherwise nothing is stored and the exit code
        // stays 0, as for Cancel.
        if (host_.Run()) {
            if (auto s = host_.Store(); !s.ok()) {
                std::fprintf(stderr, "hvq9-printer-settings: %s\n", s.message.c_str());
                SetExitCode(ExitFor(s.error));
            }
        }
        return false;
    }

  private:
    hv::unidrv::SheetHost& host_;
};

}  // namespace

int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9-printer-settings",
                         std::string("Opens a printer's printing preferences, or with "
                                     "--printer-properties its properties; OK stores the settings "
                                     "that hvq9-print then uses; ") +
                             kExitCodes + ".");
    args.Positional("PRINTER", "spooler printer whose settings to edit")
        .Flag("printer-properties", "open the printer properties instead")
        .Option("root", "DIR",
                "root folder of the spooler and driver folder (default: $HVQ9_ROOT, else "
                "$XDG_DATA_HOME/hvq9 or ~/.local/share/hvq9)");
    // A value from Parse means the program stops at once with it as the exit code.
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    // An empty --root leaves HVQ9_ROOT unchanged. A relative folder is made absolute, and the
    // given text is used as it stands if that fails; setenv overwrites any existing value.
    if (const std::string given = args.Value("root"); !given.empty()) {
        std::error_code ec;
        const std::filesystem::path root = std::filesystem::absolute(given, ec);
        setenv("HVQ9_ROOT", (ec ? std::filesystem::path(given) : root).c_str(), 1);
    }
    // Device opens the printer properties; Document opens the printing preferences.
    const auto kind = args.Has("printer-properties") ? hv::unidrv::SheetKind::Device
                                                     : hv::unidrv::SheetKind::Document;
    // The printer and its plug-in are checked before any window opens.
    hv::unidrv::SheetStatus status;
    auto host =
        hv::unidrv::SheetHost::Open(hv::spooler::System(), args.Arg("PRINTER"), kind, &status);
    // A null host means the printer or plug-in check failed, and status.error then picks exit 3, 4
    // or 5.
    if (!host) {
        std::fprintf(stderr, "hvq9-printer-settings: %s\n", status.message.c_str());
        return ExitFor(status.error);
    }
    // The app holds a reference to host, which lives in main's scope and so outlives it.
    SettingsApp app(*host);
    return hv::ui::RunWithWindows(app, argc, argv, nullptr);
}
