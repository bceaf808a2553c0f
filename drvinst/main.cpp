// DrvInst9: installs the HVQ-9 printer driver package from the current folder in one run.
#include <wx/app.h>

#include <cstdio>
#include <string_view>

#include "app.h"
#include "hv/ui/wx_host.h"

#ifndef HVQ9_VERSION
#define HVQ9_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: DrvInst9 [LANGID] [-h | --help] [--version]\n"
    "Installs the HVQ-9 printer driver package whose HVQ-9.inf lies in the current folder:\n"
    "the file-output port monitor, the driver and the printer \"Orvanta HVQ-9 FileOutput\".\n"
    "LANGID is the decimal language of the messages (default 1033, English).\n"
    "It installs into the root folder in HVQ9_ROOT (default: the user's data folder).\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("DrvInst9 %s\n", HVQ9_VERSION);
            return 0;
        }
        // The one argument of the installer is its language; the rest of a line is ignored as
        // it always was, but an option of ours that is misspelt is named.
        if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
            std::fprintf(stderr, "DrvInst9: unknown argument '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    drvinst::InstallerServices services = drvinst::DefaultServices();
    // Paints the progress window while the installer waits.
    services.idle = [](int count) {
        if (count == 0 && wxTheApp != nullptr)
            wxTheApp->Yield(true);
    };
    drvinst::CPminstApp app(services);
    return hv::ui::RunWithWindows(app, argc, argv, &drvinst::InstallerAssets());
}
