// A plug-in for the shared-state test: it runs a dialog through whatever host the loading
// program has made current.
#include "platform/ui/dialog.h"

extern "C" __attribute__((visibility("default"))) int hvq9_ui_fixture_run() {
    hv::ui::Dialog d;
    d.AddControl(hv::ui::kIdOk, hv::ui::ControlKind::PushButton, {0, 0, 50, 14});
    return d.DoModal();
}
