// Loads an in-process server by absolute path and makes its objects: the module's two entry
// points, its class factory, and unloading only when the module says it may go.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/com/com.h"

namespace hv::com {

class Module {
  public:
    // Loads the shared object at an absolute path and resolves DllGetClassObject and
    // DllCanUnloadNow. Null with the reason in `why` when the path is relative, the file does
    // not load, or either entry point is missing.
    static std::unique_ptr<Module> Load(const std::filesystem::path& file, std::string* why);

    // Unloads the module when DllCanUnloadNow allows it; otherwise it stays mapped, since objects
    // that still live run its code.
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The class's factory (one new reference).
    HRESULT GetClassObject(const Guid& clsid, ComPtr<IClassFactory>& factory) const;
    // A new object of the class, asked for `iid`, without aggregation; *out holds the reference.
    HRESULT CreateInstance(const Guid& clsid, const Guid& iid, void** out) const;
    // S_OK when no object of the module lives and no lock is held.
    HRESULT CanUnloadNow() const;

    const std::filesystem::path& path() const { return path_; }

  private:
    Module(void* handle, std::filesystem::path path, DllGetClassObjectFn get,
           DllCanUnloadNowFn can_unload)
        : handle_(handle), path_(std::move(path)), get_(get), can_unload_(can_unload) {}

    void* handle_;
    std::filesystem::path path_;
    DllGetClassObjectFn get_;
    DllCanUnloadNowFn can_unload_;
};

// Typed form of Module::CreateInstance.
template <class T>
HRESULT CreateInstance(const Module& module, const Guid& clsid, const Guid& iid, ComPtr<T>& out) {
    return module.CreateInstance(clsid, iid, out.out());
}

}  // namespace hv::com
