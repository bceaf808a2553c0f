// A stand-in for the viewer library: answers with HVQ9_STUB_VIEWER_RESULT and appends each
// request it was given ("mode flag path") to the file HVQ9_STUB_VIEWER_LOG; removes the file
// itself when HVQ9_STUB_VIEWER_REMOVE is set, so that the caller's deletion fails.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "viewer/viewer_request.h"

extern "C" __attribute__((visibility("default"))) std::intptr_t HVQ9Quick(ViewerRequest* request) {
    std::string path;  // the tests' paths are ASCII
    for (std::size_t i = 0; i < viewer::kRequestPathUnits && request->path[i] != 0; ++i) {
        path.push_back(request->path[i] < 0x80 ? static_cast<char>(request->path[i]) : '?');
    }
    if (const char* log = std::getenv("HVQ9_STUB_VIEWER_LOG")) {
        if (std::FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%d %d %s\n", request->mode, request->flag, path.c_str());
            std::fclose(f);
        }
    }
    if (std::getenv("HVQ9_STUB_VIEWER_REMOVE") != nullptr) {
        ::unlink(path.c_str());
    }
    const char* result = std::getenv("HVQ9_STUB_VIEWER_RESULT");
    return result != nullptr ? std::atoi(result) : viewer::kViewerClosed;
}
