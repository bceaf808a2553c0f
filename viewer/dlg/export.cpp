// The library's one export.
#include "hvviewer/viewer_request.h"
#include "viewer_app.h"

extern "C" std::intptr_t HVQ9Quick(ViewerRequest* request) {
    return hvviewer::TheApp().RunViewer(request);
}
