// HVQ9Ui.so's two entry points: the class factory of the OEM UI class and the unload check.
#include "oem_ui/oem_ui.h"

namespace {

using namespace hv::com;

}  // namespace

extern "C" HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (clsid == nullptr || iid == nullptr)
        return E_INVALIDARG;
    if (*clsid != hv::unidrv::CLSID_OEMUI)
        return CLASS_E_CLASSNOTAVAILABLE;
    return hvq9ui::ServeOemUI(*iid, out);
}

extern "C" HRESULT DllCanUnloadNow() {
    return hvq9ui::Objects().zero() ? S_OK : S_FALSE;
}
