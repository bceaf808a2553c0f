// The module's two entry points.
#include "driver/uni/uni_render.h"

extern "C" hv::com::HRESULT DllGetClassObject(const hv::com::Guid* clsid, const hv::com::Guid* iid,
                                              void** out) {
    // Both exports only forward to hvuni, so the class lookup and the unload decision live there.
    return hvuni::GetClassObject(clsid, iid, out);
}

extern "C" hv::com::HRESULT DllCanUnloadNow() {
    return hvuni::CanUnloadNow();
}
