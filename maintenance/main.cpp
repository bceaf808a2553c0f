// HVQ9Maintenance: the maintenance wizard as a program with real windows.
#include <cstdio>
#include <cstring>
#include <string>

#include "app.h"
#include "hv/ui/wx_host.h"
#include "pages.h"

namespace {

constexpr char kUsage[] =
    "Usage: HVQ9Maintenance [-demo]\n"
    "Walks through the HVQ-9's adjustment and service procedures.\n"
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
            std::puts("HVQ9Maintenance 4.0.0");
            return 0;
        }
        // The tool looks for "-demo" anywhere in its arguments.
        if (maintenance::LowerAscii(argv[i]).find("-demo") == std::string::npos) {
            std::fprintf(stderr, "HVQ9Maintenance: unknown argument '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    maintenance::CYuktToolApp app;
    return hv::ui::RunWithWindows(app, argc, argv, &maintenance::MaintenanceAssets());
}
