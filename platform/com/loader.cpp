/*
 * Implements the text forms of results and ids, and the Module that wraps one loaded server. Load
 * opens the shared object with dlopen and resolves both entry points. GetClassObject asks
 * DllGetClassObject for IClassFactory and adopts the reference it returns. CreateInstance makes a
 * fresh factory for each call and releases it on return. The destructor asks DllCanUnloadNow
 * before it closes the handle.
 */
#include "platform/com/loader.h"

#include <dlfcn.h>

#include <cstdio>

namespace hv::com {

std::string HresultText(HRESULT hr) {
    char text[16];
    // The cast to unsigned prints failures as eight hex digits; "0x", eight digits and the NUL fit
    // in 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string ToString(const Guid& g) {
    // The 38 characters of the registry form and the NUL fit in 40.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                  g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                  g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

std::unique_ptr<Module> Module::Load(const std::filesystem::path& file, std::string* why) {
    // Returns nullptr, which converts to the empty unique_ptr; `why` may be null, and then the
    // reason is dropped.
    const auto fail = [&](std::string text) {
        if (why)
            *why = std::move(text);
        return nullptr;
    };
    // A relative path would be searched for along the library path: never load by search.
    if (!file.is_absolute())
        return fail(file.string() + ": not an absolute path");
    // Local binding keeps two plug-ins' symbols apart; now-binding reports a missing symbol here
    // and not in the middle of a job.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* e = ::dlerror();
        // dlerror may have no text; the path then names the failure.
        return fail(e ? e : file.string() + ": cannot be loaded");
    }
    auto* get = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
    auto* can = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
    // Both entry points must resolve; the handle is closed first, and the message names
    // DllGetClassObject when both are missing.
    if (get == nullptr || can == nullptr) {
        ::dlclose(handle);
        return fail(file.string() + ": " +
                    (get == nullptr ? "DllGetClassObject" : "DllCanUnloadNow") +
                    " is not exported");
    }
    return std::unique_ptr<Module>(new Module(handle, file, get, can));
}

Module::~Module() {
    // While objects or locks remain, the handle is never closed by this Module.
    if (can_unload_() == S_OK)
        ::dlclose(handle_);
}

HRESULT Module::GetClassObject(const Guid& clsid, ComPtr<IClassFactory>& factory) const {
    void* out = nullptr;
    const HRESULT hr = get_(&clsid, &IID_IClassFactory, &out);
    if (Failed(hr))
        return hr;
    // A server that reports success without an object is treated as E_POINTER.
    if (out == nullptr)
        return E_POINTER;
    // DllGetClassObject's reference already belongs to the caller, so it is adopted, not added to.
    factory = ComPtr<IClassFactory>::Adopt(static_cast<IClassFactory*>(out));
    return S_OK;
}

HRESULT Module::CreateInstance(const Guid& clsid, const Guid& iid, void** out) const {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IClassFactory> factory;
    if (const HRESULT hr = GetClassObject(clsid, factory); Failed(hr))
        return hr;
    const HRESULT hr = factory->CreateInstance(nullptr, iid, out);
    if (Failed(hr))
        *out = nullptr;
    // Success with a null *out is turned into E_POINTER.
    return Succeeded(hr) && *out == nullptr ? E_POINTER : hr;
}

HRESULT Module::CanUnloadNow() const {
    return can_unload_();
}

}  // namespace hv::com
