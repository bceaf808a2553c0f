// HVQ9Ui.so's two entry points: the class factory of the OEM UI class and the unload check.
#include <new>

#include "oem_ui/oem_ui.h"

namespace {

using namespace hv::com;

class OemCF final : public Unknown<IClassFactory, IID_IClassFactory> {
  public:
    OemCF() { hvq9ui::Objects().Increment(); }
    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        hv::unidrv::IPrintOemUI* ui = hvq9ui::NewOemUI();
        if (ui == nullptr)
            return E_OUTOFMEMORY;
        const HRESULT hr = ui->QueryInterface(iid, out);
        ui->Release();
        return hr;
    }
    HRESULT LockServer(bool lock) override {
        lock ? hvq9ui::Objects().Increment() : hvq9ui::Objects().Decrement();
        return S_OK;
    }

  private:
    ~OemCF() override { hvq9ui::Objects().Decrement(); }
};

}  // namespace

extern "C" HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (clsid == nullptr || iid == nullptr)
        return E_INVALIDARG;
    if (*clsid != hv::unidrv::CLSID_OEMUI)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) OemCF();
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(*iid, out);
    factory->Release();
    return hr;
}

extern "C" HRESULT DllCanUnloadNow() {
    return hvq9ui::Objects().zero() ? S_OK : S_FALSE;
}
