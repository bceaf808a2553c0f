// HVQ9Maintenance: the maintenance wizard as a program with real windows.
#include <csignal>

#include "app.h"
#include "assets.h"
#include "platform/ui/wx_host.h"

namespace {

constexpr char kUsage[] =
    "Usage: HVQ9Maintenance [-demo]\n"
    "Walks through the HVQ-9's adjustment and service procedures.\n"
    "  -demo      run without a printer (demonstration mode)\n"
    "  -h, --help show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
    // A log write past the file-size limit then fails as a write, as in every other program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const auto stop =
            wizard::CheckWizardArguments("HVQ9Maintenance", kUsage, "4.0.0", argc, argv)) {
        return *stop;
    }
    maintenance::CYuktToolApp app;
    return hv::ui::RunWithWindows(app, argc, argv, &maintenance::MaintenanceAssets());
}
