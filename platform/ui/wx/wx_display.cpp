// Whether an X display can be opened, asked apart from the toolkit. Compiled on its own: the X
// headers' macros (None, Status, Bool) must not meet the toolkit's.
#include <X11/Xlib.h>

#include <cstdlib>

#include "wx_gtk.h"

namespace hv::ui {
namespace {

Display* g_probe = nullptr;

}  // namespace

bool OpenToolkitDisplay() {
    // The toolkit itself is started by wxWidgets later, which must come first to it; an X
    // display is tried on its own. A Wayland session is left to the toolkit.
    const char* x = std::getenv("DISPLAY");
    if (x == nullptr || *x == '\0') {
        return std::getenv("WAYLAND_DISPLAY") != nullptr;
    }
    if (g_probe == nullptr) {
        g_probe = XOpenDisplay(nullptr);
    }
    return g_probe != nullptr;
}

void CloseDisplayProbe() {
    if (g_probe != nullptr) {
        XCloseDisplay(g_probe);
        g_probe = nullptr;
    }
}

}  // namespace hv::ui
