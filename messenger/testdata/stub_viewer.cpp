// A stand-in for the viewer library: answers with HVQ9_STUB_VIEWER_RESULT and appends each
// request it was given ("mode flag path") to the file HVQ9_STUB_VIEWER_LOG.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hvviewer/viewer_request.h"

extern "C" __attribute__((visibility("default"))) std::intptr_t HVQ9Quick(ViewerRequest* request) {
    if (const char* log = std::getenv("HVQ9_STUB_VIEWER_LOG")) {
        if (std::FILE* f = std::fopen(log, "a")) {
            std::string path;
            for (std::size_t i = 0; i < hvviewer::kRequestPathUnits && request->path[i] != 0; ++i) {
                path.push_back(request->path[i] < 0x80 ? static_cast<char>(request->path[i]) : '?');
            }
            std::fprintf(f, "%d %d %s\n", request->mode, request->flag, path.c_str());
            std::fclose(f);
        }
    }
    const char* result = std::getenv("HVQ9_STUB_VIEWER_RESULT");
    return result != nullptr ? std::atoi(result) : hvviewer::kViewerClosed;
}
