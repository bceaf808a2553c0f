// The library's one export.
#include "viewer/viewer_request.h"
#include "viewer_app.h"

extern "C" std::intptr_t HVQ9Quick(ViewerRequest* request) {
    return viewer::dlg::TheApp().RunViewer(request);
}
