// In-process component servers: result codes, class and interface ids, the two base interfaces,
// reference counting and a class factory that plug-ins and their hosts share.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace hv::com {

// Results: 0 or more is success (S_FALSE is a "no" that is not an error), negative a failure.
using HRESULT = std::int32_t;

constexpr HRESULT MakeFailure(std::uint32_t code) {
    return static_cast<HRESULT>(code);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeFailure(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeFailure(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeFailure(0x80004003u);
inline constexpr HRESULT E_FAIL = MakeFailure(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeFailure(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeFailure(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeFailure(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeFailure(0x80040111u);

constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}
// "0x80004005" for messages.
std::string HresultText(HRESULT hr);

// A 128-bit class or interface id, compared by value.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
    friend constexpr auto operator<=>(const Guid&, const Guid&) = default;
};

namespace detail {
constexpr unsigned HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    throw "not a hexadecimal digit";  // a compile-time error in constant evaluation
}
constexpr std::uint32_t Hex(const char* s, int digits) {
    std::uint32_t v = 0;
    for (int i = 0; i < digits; ++i)
        v = v << 4 | HexDigit(s[i]);
    return v;
}
}  // namespace detail

// From the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (39 characters with the NUL).
consteval Guid MakeGuid(const char (&s)[39]) {
    if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
        throw "malformed class id";
    Guid g;
    g.data1 = detail::Hex(s + 1, 8);
    g.data2 = static_cast<std::uint16_t>(detail::Hex(s + 10, 4));
    g.data3 = static_cast<std::uint16_t>(detail::Hex(s + 15, 4));
    g.data4[0] = static_cast<std::uint8_t>(detail::Hex(s + 20, 2));
    g.data4[1] = static_cast<std::uint8_t>(detail::Hex(s + 22, 2));
    for (int i = 0; i < 6; ++i)
        g.data4[2 + i] = static_cast<std::uint8_t>(detail::Hex(s + 25 + 2 * i, 2));
    return g;
}

// The registry form, upper case with braces.
std::string ToString(const Guid& guid);

inline constexpr Guid IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");

// The base of every interface: asks for another interface of the same object and counts the
// references held; the object deletes itself when the last one is released.
class IUnknown {
  public:
    // On success *out holds one new reference; on failure it is null.
    virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

  protected:
    ~IUnknown() = default;
};

// Makes the objects of one class. `outer` is for aggregation, which our servers refuse.
class IClassFactory : public IUnknown {
  public:
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
    // Keeps the server loaded (true) or lets it go again (false).
    virtual HRESULT LockServer(bool lock) = 0;

  protected:
    ~IClassFactory() = default;
};

// A thread-safe reference count that starts at one (the creator's reference).
class RefCount {
  public:
    std::uint32_t Increment() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The count after the decrement; the caller deletes the object at 0.
    std::uint32_t Decrement() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    std::uint32_t value() const { return count_.load(std::memory_order_acquire); }

  private:
    std::atomic<std::uint32_t> count_{1};
};

// A module's live-object and lock counters, for DllCanUnloadNow.
class ModuleCount {
  public:
    void Increment() { count_.fetch_add(1, std::memory_order_relaxed); }
    void Decrement() { count_.fetch_sub(1, std::memory_order_acq_rel); }
    bool zero() const { return count_.load(std::memory_order_acquire) == 0; }

  private:
    std::atomic<std::int64_t> count_{0};
};

// Owns one reference to an interface.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    // Takes over a reference the caller already holds.
    static ComPtr Adopt(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_)
            p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() {
        if (T* p = std::exchange(p_, nullptr))
            p->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For an out parameter: releases what is held and hands out the slot.
    void** out() {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }

  private:
    T* p_ = nullptr;
};

// Answers QueryInterface for an object that offers `self` under `iid` and IUnknown.
template <class Self, class Base>
HRESULT QueryFor(Self* self, const Guid& asked, const Guid& offered, void** out) {
    if (out == nullptr)
        return E_POINTER;
    if (asked == offered || asked == IID_IUnknown) {
        *out = static_cast<Base*>(self);
        self->AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// IUnknown for a class that offers one interface `Interface` (ids kIid and IUnknown): the count
// starts at one and the object deletes itself at zero.
template <class Interface, const Guid& kIid>
class Unknown : public Interface {
  public:
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        return QueryFor<Unknown, Interface>(this, iid, kIid, out);
    }
    std::uint32_t AddRef() override { return refs_.Increment(); }
    std::uint32_t Release() override {
        const std::uint32_t left = refs_.Decrement();
        if (left == 0)
            delete this;
        return left;
    }

  protected:
    virtual ~Unknown() = default;

  private:
    RefCount refs_;
};

// A class factory for the objects of T (made with `new T()`, reference count one), counted in the
// module's counter `objects` while it lives; aggregation is refused.
template <class T, ModuleCount& objects>
class ClassFactory final : public Unknown<IClassFactory, IID_IClassFactory> {
  public:
    ClassFactory() { objects.Increment(); }
    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        T* object = new (std::nothrow) T();
        if (object == nullptr)
            return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    HRESULT LockServer(bool lock) override {
        lock ? objects.Increment() : objects.Decrement();
        return S_OK;
    }

  private:
    ~ClassFactory() override { objects.Decrement(); }
};

// What a module's DllGetClassObject answers before it looks at the class: E_POINTER with no place
// for the answer (which is cleared otherwise), E_INVALIDARG with no class or interface named,
// S_OK when the request may go on.
inline HRESULT CheckClassRequest(const Guid* clsid, const Guid* iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (clsid == nullptr || iid == nullptr)
        return E_INVALIDARG;
    return S_OK;
}

// DllGetClassObject's answer for class T: a new factory asked for `iid`.
template <class T, ModuleCount& objects>
HRESULT ServeClass(const Guid& iid, void** out) {
    auto* factory = new (std::nothrow) ClassFactory<T, objects>();
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

// The two functions every plug-in module exports (C linkage, names as written).
using DllGetClassObjectFn = HRESULT (*)(const Guid* clsid, const Guid* iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();

}  // namespace hv::com
