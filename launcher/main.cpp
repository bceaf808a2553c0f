// HVQ9Quick: opens a saved HVQ-9 print job in the job-file viewer.
#include "hv/cli.h"
#include "hv/ui/wx_host.h"
#include "launcher.h"

int main(int argc, char** argv) {
    hv::cli::Parser args("HVQ9Quick",
                         "Opens a saved HVQ-9 print job (.znx9, .znxm, .znxmr, .znx2) in the "
                         "job-file viewer, or asks for one.");
    args.OptionalPositional("FILE", "the job file to open");
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    hvlauncher::CHVQuickApp app(hvlauncher::DefaultLibraryPaths());
    return hv::ui::RunWithWindows(app, argc, argv, nullptr);
}
