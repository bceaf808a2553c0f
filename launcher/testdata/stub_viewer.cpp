// A stand-in for the viewer library: records the request and the command line the
// application object holds, as "mode flag path|arguments", in HVQ9QUICK_STUB_LOG.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/app.h"
#include "viewer/viewer_request.h"

extern "C" __attribute__((visibility("default"))) std::intptr_t HVQ9Quick(ViewerRequest* request) {
    std::string line = std::to_string(request->mode) + " " + std::to_string(request->flag) + " " +
                       std::to_string(request->path[0]) + "|";
    if (const hv::ui::App* app = hv::ui::App::Current()) {
        line += hv::ui::ToUtf8(app->commandLine());
    }
    if (const char* log = std::getenv("HVQ9QUICK_STUB_LOG")) {
        if (std::FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    return viewer::kViewerClosed;
}
