// IOemUI: the plug-in object the core creates through the class factory.
#include "driver/ui/oem_ui.h"

#include <cstring>

#include "driver/common/private_devmode.h"

namespace hvq9ui {

namespace un = hv::unidrv;
using hv::com::E_FAIL;
using hv::com::E_NOINTERFACE;
using hv::com::E_NOTIMPL;
using hv::com::E_POINTER;
using hv::com::Guid;
using hv::com::S_OK;

namespace {

hv::com::ModuleCount gObjects;

// Reference-counted plug-in object. It passes the sheet operations to the free functions of the
// same name, together with the helper it keeps from PublishDriverInterface, and answers E_NOTIMPL
// to the other optional methods.
class OemUI final : public un::IPrintOemUI {
  public:
    // Paired with the private destructor, so the module count covers every object from
    // construction until its last Release.
    OemUI() { gObjects.Increment(); }

    // Only IUnknown and IPrintOemUI are answered, both with this same object. The AddRef comes
    // before the pointer is handed out, so the caller owns a reference. Any other iid clears *out.
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (out == nullptr)
            return E_POINTER;
        if (iid == hv::com::IID_IUnknown || iid == un::IID_IPrintOemUI) {
            AddRef();
            *out = static_cast<un::IPrintOemUI*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return refs_.Increment(); }
    // The remaining count is kept in a local because after delete this the member can no longer be
    // read. On the last release the helper's reference, taken in PublishDriverInterface, is
    // dropped before the object goes.
    std::uint32_t Release() override {
        const std::uint32_t left = refs_.Decrement();
        if (left == 0) {
            if (helper_ != nullptr)
                helper_->Release();
            delete this;
        }
        return left;
    }

    HRESULT GetInfo(std::uint32_t mode, void* buffer, std::uint32_t size,
                    std::uint32_t* needed) override {
        // These checks run before *needed is written, so a bad mode or a null pointer leaves the
        // caller's value untouched.
        if (needed == nullptr ||
            (mode != kInfoGetSignature && mode != kInfoGetVersion && mode != kInfoGetMemory))
            return Fail(un::kErrorInvalidParameter);
        *needed = 4;
        // needed is set to 4 before the buffer check so a short buffer still reports the size. For
        // example, mode 4 with size 2 fails here with needed 4, and only with size 4 does it reach
        // the not-supported answer with needed 0.
        if (buffer == nullptr || size < 4)
            return Fail(un::kErrorInsufficientBuffer);
        if (mode == kInfoGetMemory) {
            *needed = 0;
            return Fail(un::kErrorNotSupported);
        }
        const std::uint32_t v = mode == kInfoGetSignature ? kInfoSignature : kInfoVersion;
        // memcpy rather than a typed store because the caller's buffer is an untyped pointer.
        std::memcpy(buffer, &v, sizeof v);
        return S_OK;
    }
    HRESULT DevMode(std::uint32_t mode, un::UiDevModeParams* params) override {
        // With no parameter block the call is still forwarded with null. Any result other than
        // S_OK becomes E_FAIL, with the DEVMODE module's error as the last error.
        if (params == nullptr)
            return drvcommon::hrOEMDevMode(mode, nullptr) == S_OK ? S_OK : Lost();
        drvcommon::OemDevModeParam p;
        p.spooler = params->spooler;
        p.printer = params->printer;
        p.oemIn = params->oemIn;
        p.oemOut = params->oemOut;
        const HRESULT hr = drvcommon::hrOEMDevMode(mode, &p);
        // The needed size is copied back whether or not the call succeeded.
        params->neededSize = p.bufferSize;
        return hr == S_OK ? S_OK : Lost();
    }
    HRESULT PublishDriverInterface(hv::com::IUnknown* iface) override {
        // Only the first helper is kept; later calls succeed without querying again.
        if (helper_ != nullptr)
            return S_OK;
        if (iface == nullptr)
            return E_FAIL;
        void* out = nullptr;
        if (hv::com::Failed(iface->QueryInterface(un::IID_IPrintOemDriverUI, &out)) || !out)
            return E_FAIL;
        helper_ = static_cast<un::IPrintOemDriverUI*>(out);
        return S_OK;
    }
    HRESULT CommonUIProp(std::uint32_t mode, un::OemCuiParam* block) override {
        return hvq9ui::CommonUIProp(mode, block, helper_);
    }
    HRESULT DocumentPropertySheets(un::PropSheetInfo* info, std::intptr_t param) override {
        return hvq9ui::DocumentPropertySheets(info, param, helper_);
    }
    HRESULT DevicePropertySheets(un::PropSheetInfo* info, std::intptr_t param) override {
        return hvq9ui::DevicePropertySheets(info, param);
    }
    HRESULT DevQueryPrintEx() override { return E_NOTIMPL; }
    HRESULT DeviceCapabilities() override { return E_NOTIMPL; }
    HRESULT UpgradePrinter() override { return E_NOTIMPL; }
    HRESULT PrinterEvent() override { return E_NOTIMPL; }
    HRESULT DriverEvent() override { return E_NOTIMPL; }
    HRESULT QueryColorProfile() override { return E_NOTIMPL; }
    HRESULT FontInstallerDlgProc() override { return E_NOTIMPL; }
    HRESULT UpdateExternalFonts() override { return E_NOTIMPL; }
    std::uint32_t LastError() override { return hvq9ui::LastError(); }

  private:
    ~OemUI() { gObjects.Decrement(); }
    // Records the error for LastError and returns E_FAIL, so callers report failures as a pair.
    static HRESULT Fail(std::uint32_t error) {
        SetLastError(error);
        return E_FAIL;
    }
    static HRESULT Lost() { return Fail(drvcommon::DevModeLastError()); }

    hv::com::RefCount refs_;
    un::IPrintOemDriverUI* helper_ = nullptr;
};

}  // namespace

// Nothrow allocation, so lack of memory gives null instead of an exception crossing the C entry.
un::IPrintOemUI* NewOemUI() {
    return new (std::nothrow) OemUI();
}

hv::com::ModuleCount& Objects() {
    return gObjects;
}

// The class factory's answer for this class, tied to gObjects so that unload checks count what it
// serves.
HRESULT ServeOemUI(const Guid& iid, void** out) {
    return hv::com::ServeClass<OemUI, gObjects>(iid, out);
}

}  // namespace hvq9ui
