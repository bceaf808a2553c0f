// A small server for the loader's tests: one class with one interface, counted like a plug-in.
#include "test_server.h"
#include "platform/com/com.h"

namespace {

using namespace hv::com;

// Counts live Counters, live factories and held locks; DllCanUnloadNow answers S_OK only at zero.
ModuleCount gObjects;

class Counter final : public Unknown<ICounter, kIID_Counter> {
  public:
    Counter() { gObjects.Increment(); }
    // Each object starts at 0, so its first call returns 1.
    int Next() override { return ++value_; }

  private:
    ~Counter() override { gObjects.Decrement(); }
    int value_ = 0;
};

}  // namespace

extern "C" HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    // A null id and any other class both give CLASS_E_CLASSNOTAVAILABLE.
    if (clsid == nullptr || iid == nullptr || *clsid != kCLSID_Counter)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) ClassFactory<Counter, gObjects>();
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(*iid, out);
    // The factory starts at one reference; releasing it leaves only the caller's, or deletes it
    // when the query failed.
    factory->Release();
    return hr;
}

extern "C" HRESULT DllCanUnloadNow() {
    return gObjects.zero() ? S_OK : S_FALSE;
}
