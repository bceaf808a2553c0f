// A small server for the loader's tests: one class with one interface, counted like a plug-in.
#include "test_server.h"
#include "hv/com/com.h"

namespace {

using namespace hv::com;

ModuleCount gObjects;

class Counter final : public ICounter {
  public:
    Counter() { gObjects.Increment(); }
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        return QueryFor<Counter, ICounter>(this, iid, kIID_Counter, out);
    }
    std::uint32_t AddRef() override { return refs_.Increment(); }
    std::uint32_t Release() override {
        const std::uint32_t left = refs_.Decrement();
        if (left == 0)
            delete this;
        return left;
    }
    int Next() override { return ++value_; }

  private:
    ~Counter() { gObjects.Decrement(); }
    RefCount refs_;
    int value_ = 0;
};

}  // namespace

extern "C" HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (clsid == nullptr || iid == nullptr || *clsid != kCLSID_Counter)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) ClassFactory<Counter, gObjects>();
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(*iid, out);
    factory->Release();
    return hr;
}

extern "C" HRESULT DllCanUnloadNow() {
    return gObjects.zero() ? S_OK : S_FALSE;
}
