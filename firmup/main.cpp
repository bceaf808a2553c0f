// HVQ9FirmwareUpdate: the firmware wizard as a program with real windows.
#include <csignal>

#include "firmup_sheet.h"
#include "platform/ui/wx_host.h"
#include "wizard/wizard_program.h"

namespace {

constexpr char kUsage[] =
    "Usage: HVQ9FirmwareUpdate [-demo]\n"
    "Updates the firmware of an HVQ-9 printer from a ZFU package.\n"
    "  -demo      run without a printer (demonstration mode)\n"
    "  -h, --help show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
    // A log write past the file-size limit then fails as a write, as in every other program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const auto stop =
            wizard::CheckWizardArguments("HVQ9FirmwareUpdate", kUsage, "4.0.0", argc, argv)) {
        return *stop;
    }
    firmup::CHVFirmUpApp app;
    return hv::ui::RunWithWindows(app, argc, argv, &firmup::FirmUpAssets());
}
