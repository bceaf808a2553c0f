// hvq9msg: the resident messenger of the HVQ-9 driver, run in the user's session.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "hv/ui/app.h"
#include "hv/ui/wx_host.h"
#include "messenger.h"

#ifndef HVQ9_VERSION
#define HVQ9_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: hvq9msg [-h | --help] [--version]\n"
    "Shows the HVQ-9 printer driver's messages in this session until it is told to end.\n"
    "It serves the root folder in HVQ9_ROOT (default: the user's data folder).\n";

class CHVMsgApp : public hv::ui::App {
  public:
    bool InitInstance() override {
        hvmsg::MessengerOptions options;
        options.viewerPaths = hvmsg::DefaultViewerPaths();
        if (hvmsg::RunMessageLoop(options) < 0) {
            std::fputs("hvq9msg: the messenger's named objects cannot be opened\n", stderr);
            SetExitCode(1);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("hvq9msg %s\n", HVQ9_VERSION);
            return 0;
        }
        std::fprintf(stderr, "hvq9msg: unknown argument '%s'\n%s", argv[i], kUsage);
        return 2;
    }
    CHVMsgApp app;
    return hv::ui::RunWithWindows(app, argc, argv, &hvmsg::MessengerAssets());
}
