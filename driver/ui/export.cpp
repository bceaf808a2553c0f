// HVQ9Ui.so's two entry points: the class factory of the OEM UI class and the unload check.
#include "driver/ui/oem_ui.h"

using namespace hv::com;

extern "C" HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (const HRESULT hr = CheckClassRequest(clsid, iid, out); hr != S_OK)
        return hr;
    if (*clsid != hv::unidrv::CLSID_OEMUI)
        return CLASS_E_CLASSNOTAVAILABLE;
    return hvq9ui::ServeOemUI(*iid, out);
}

extern "C" HRESULT DllCanUnloadNow() {
    return hvq9ui::Objects().zero() ? S_OK : S_FALSE;
}
