// HVQ9FirmwareUpdate: the firmware wizard as a program with real windows.
#include <cstdio>
#include <cstring>
#include <string>

#include "app.h"
#include "hv/ui/wx_host.h"
#include "sheet.h"

namespace {

constexpr char kUsage[] =
    "Usage: HVQ9FirmwareUpdate [-demo]\n"
    "Updates the firmware of an HVQ-9 printer from a ZFU package.\n"
    "  -demo      run without a printer (demonstration mode)\n"
    "  -h, --help show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("HVQ9FirmwareUpdate 4.0.0");
            return 0;
        }
        // The updater looks for "-demo" anywhere in its arguments.
        if (maintenance::LowerAscii(argv[i]).find("-demo") == std::string::npos) {
            std::fprintf(stderr, "HVQ9FirmwareUpdate: unknown argument '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    firmup::CHVFirmUpApp app;
    return hv::ui::RunWithWindows(app, argc, argv, &firmup::FirmUpAssets());
}
