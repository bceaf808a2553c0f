// hvq9msg: the resident messenger of the HVQ-9 driver, run in the user's session.
#include <cstdio>

#include "messenger.h"
#include "platform/cli.h"
#include "platform/ui/app.h"
#include "platform/ui/wx_host.h"

namespace {

class CHVMsgApp : public hv::ui::App {
  public:
    // The whole messenger runs inside this call: RunMessageLoop returns 1 after the terminal
    // event, 0 when another messenger already holds the presence lock, and -1 when its named
    // objects cannot be opened, the only case that sets exit code 1.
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
    hv::cli::Parser args("hvq9msg",
                         "Shows the HVQ-9 printer driver's messages in this session until it is "
                         "told to end; it serves the root folder in HVQ9_ROOT.");
    // Parse gives an exit code when the program must stop at once, as for help, version or a bad
    // argument.
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    CHVMsgApp app;
    return hv::ui::RunWithWindows(app, argc, argv, &hvmsg::MessengerAssets());
}
