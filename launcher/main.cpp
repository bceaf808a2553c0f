// HVQ9Quick: opens a saved HVQ-9 print job in the job-file viewer.
#include <cstdio>

#include "launcher.h"
#include "platform/cli.h"
#include "platform/ui/wx_host.h"

int main(int argc, char** argv) {
    hv::cli::Parser args("HVQ9Quick",
                         "Opens a saved HVQ-9 print job (.znx9, .znxm, .znxmr, .znx2) in the "
                         "job-file viewer, or asks for one.");
    args.Flag("viewer-library",
              "print the viewer library it would load and exit (1 when none loads)")
        .OptionalPositional("FILE", "the job file to open");
    // When Parse yields a value, parsing has settled the exit code itself, and main returns it
    // unchanged.
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    if (args.Has("viewer-library")) {
        // The flag probes the same default list the application would use; each candidate is
        // loaded only long enough to check for the entry.
        const auto library = hvlauncher::LoadableViewerLibrary(hvlauncher::DefaultLibraryPaths());
        if (library.empty()) {
            std::fprintf(stderr, "HVQ9Quick: no viewer library loads\n");
            return 1;
        }
        std::printf("%s\n", library.c_str());
        return 0;
    }
    hvlauncher::CHVQuickApp app(hvlauncher::DefaultLibraryPaths());
    // The FILE argument is not read here. argc and argv go on to the application object, where the
    // viewer reads the command line.
    return hv::ui::RunWithWindows(app, argc, argv, nullptr);
}
