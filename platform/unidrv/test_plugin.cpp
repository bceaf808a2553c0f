// A render plug-in for the host's tests: it records every call it receives and writes known bytes
// through the core's spool write, so the host is tested without the product's plug-in.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/unidrv/render_interface.h"
#include "test_plugin.h"

namespace {

using namespace hv::com;
using namespace hv::unidrv;

// Counts the live Plugin and Control objects; DllCanUnloadNow allows unloading only when this
// count is zero.
ModuleCount gObjects;
std::mutex gMutex;
// Call log shared by every Plugin. It is guarded by gMutex, which both Log and Control take.
std::vector<std::string> gCalls;

// Runs once during static initialisation. "fail-band=" may appear anywhere in the text. The digits
// after its 10 characters are parsed with atoi, so a missing number gives band 0.
TestPluginOptions FromEnvironment() {
    TestPluginOptions o;
    const char* env = std::getenv("HVQ9_TEST_PLUGIN");
    const std::string_view text = env ? env : "";
    if (text.find("no-write-printer") != std::string_view::npos)
        o.writePrinter = false;
    if (const auto at = text.find("fail-band="); at != std::string_view::npos)
        o.failBand = std::atoi(env + at + 10);
    return o;
}
// Each Plugin copies these options when it is constructed, so later changes reach only plug-ins
// created afterwards.
TestPluginOptions gOptions = FromEnvironment();

void Log(std::string call) {
    std::lock_guard lock(gMutex);
    gCalls.push_back(std::move(call));
}

// Keeps ASCII code units and turns every other unit into '?'. A null pointer gives an empty
// string.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// The per-device record: the core's functions to forward to, and the band count.
struct Pdev {
    // Copy of the core's enable data taken in EnablePDEV; Core looks up the forwarding targets in
    // it.
    DrvEnableData core;
    // Counts the ImageProcessing calls for this device. The value before each increment is the
    // band index compared with failBand.
    int bands = 0;
};

DriverHelper* gHelper = nullptr;  // one job at a time in these tests

// Drops the bytes when no helper has been published, and ignores the written count.
void Write(DevObj* devobj, const void* data, std::size_t size) {
    std::uint32_t written = 0;
    if (gHelper)
        gHelper->DrvWriteSpoolBuf(devobj, data, static_cast<std::uint32_t>(size), &written);
}
void WriteLine(DevObj* devobj, const std::string& line) {
    Write(devobj, line.data(), line.size());
    Write(devobj, "\n", 1);
}

// Finds the core's entry for `index` in the table copied at EnablePDEV and casts it to F.
// EnablePDEV must already have set pdevOEM.
template <class F>
F Core(DevObj* devobj, std::uint32_t index) {
    auto* pdev = static_cast<Pdev*>(devobj->pdevOEM);
    return FromDdi<F>(FindDdi(pdev->core, index));
}

// The DOC line is written before forwarding, so it comes before anything the core writes for the
// document.
Bool HookStartDoc(Surface* s, const char16_t* name, std::uint32_t job) {
    Log("DrvStartDoc " + Narrow(name));
    WriteLine(s->devobj, "DOC " + Narrow(name));
    return Core<PfnDrvStartDoc>(s->devobj, kDrvStartDoc)(s, name, job);
}
Bool HookStartPage(Surface* s) {
    Log("DrvStartPage");
    return Core<PfnDrvStartPage>(s->devobj, kDrvStartPage)(s);
}
Bool HookStartBanding(Surface* s, Point* origin) {
    Log("DrvStartBanding");
    return Core<PfnDrvStartBanding>(s->devobj, kDrvStartBanding)(s, origin);
}
Bool HookNextBand(Surface* s, Point* origin) {
    // -1 stands for a null origin in the log.
    Log("DrvNextBand " + std::to_string(origin ? origin->y : -1));
    return Core<PfnDrvNextBand>(s->devobj, kDrvNextBand)(s, origin);
}
Bool HookSendPage(Surface* s) {
    Log("DrvSendPage");
    return Core<PfnDrvSendPage>(s->devobj, kDrvSendPage)(s);
}
Bool HookEndDoc(Surface* s, std::uint32_t flags) {
    Log("DrvEndDoc");
    return Core<PfnDrvEndDoc>(s->devobj, kDrvEndDoc)(s, flags);
}

// The six DDI calls the plug-in hooks. EnableDriver hands this static table to the core, and each
// hook logs and then forwards to the core's own entry.
const DrvFnEntry kHooks[] = {
    {kDrvStartDoc, ToDdi(&HookStartDoc)},         {kDrvStartPage, ToDdi(&HookStartPage)},
    {kDrvStartBanding, ToDdi(&HookStartBanding)}, {kDrvNextBand, ToDdi(&HookNextBand)},
    {kDrvSendPage, ToDdi(&HookSendPage)},         {kDrvEndDoc, ToDdi(&HookEndDoc)},
};

// Zeroes the 64-byte private record and writes four 32-bit words in host byte order: size,
// signature, 1, and the value 7 at offset 12.
void Defaults(std::uint8_t* out) {
    std::memset(out, 0, kTestPluginDevModeSize);
    const std::uint32_t fields[] = {kTestPluginDevModeSize, kTestPluginSignature, 1, 7};
    std::memcpy(out, fields, sizeof fields);
}

class Plugin final : public Unknown<RenderPluginDefaults, kIID_RenderPlugin> {
  public:
    Plugin() : options_(gOptions) { gObjects.Increment(); }

    HRESULT GetInfo(std::uint32_t, void*, std::uint32_t, std::uint32_t*) override {
        return E_NOTIMPL;
    }
    // kDevModeSize only reports the needed size. The other modes need an output buffer of at least
    // 64 bytes, and unknown modes are refused.
    HRESULT DevMode(std::uint32_t mode, DevModeParams* p) override {
        if (p == nullptr)
            return E_INVALIDARG;
        if (mode == kDevModeSize) {
            Log("DevMode size");
            p->privateOutSize = kTestPluginDevModeSize;
            return S_OK;
        }
        if (p->privateOut == nullptr || p->privateOutSize < kTestPluginDevModeSize)
            return E_INVALIDARG;
        auto* out = static_cast<std::uint8_t*>(p->privateOut);
        if (mode == kDevModeDefault) {
            Log("DevMode default");
            Defaults(out);
            return S_OK;
        }
        if (mode != kDevModeMerge && mode != kDevModeConvert)
            return E_INVALIDARG;
        Log(std::string(mode == kDevModeMerge ? "DevMode merge in=" : "DevMode convert in=") +
            std::to_string(p->privateInSize));
        Defaults(out);
        const auto* in = static_cast<const std::uint8_t*>(p->privateIn);
        std::uint32_t head[2] = {};
        // At least 12 input bytes are required even though only the first 8 are read. A shorter
        // input or a different signature leaves the defaults in place.
        if (in && p->privateInSize >= 12)
            std::memcpy(head, in, sizeof head);
        if (head[1] == kTestPluginSignature) {
            // A record of the same kind keeps its own bytes, no more than it has.
            const std::uint32_t n =
                std::min({head[0], p->privateInSize, std::uint32_t{kTestPluginDevModeSize}});
            std::memcpy(out, in, n);
            const std::uint32_t fields[] = {kTestPluginDevModeSize, kTestPluginSignature, 1};
            std::memcpy(out, fields, sizeof fields);
        }
        return S_OK;
    }
    HRESULT EnableDriver(std::uint32_t, std::uint32_t, DrvEnableData* out) override {
        Log("EnableDriver");
        *out = {kDdiEngineVersion, static_cast<std::uint32_t>(std::size(kHooks)), kHooks};
        return S_OK;
    }
    HRESULT DisableDriver() override {
        Log("DisableDriver");
        ReleaseHelper();
        return S_OK;
    }
    HRESULT EnablePDEV(DevObj*, const char16_t* printer, std::uint32_t, Surface**, GdiInfo* gdi,
                       DevInfo* devInfo, const DrvEnableData* core, void** pdevOEM) override {
        Log("EnablePDEV " + Narrow(printer) + " " + std::to_string(gdi->pageWidth) + "x" +
            std::to_string(gdi->pageHeight));
        devInfo->graphicsCaps |= kGraphicsCapsPlugInBands;
        *pdevOEM = new Pdev{*core};
        return S_OK;
    }
    HRESULT DisablePDEV(DevObj* devobj) override {
        Log("DisablePDEV");
        delete static_cast<Pdev*>(devobj->pdevOEM);
        devobj->pdevOEM = nullptr;
        return S_OK;
    }
    HRESULT ResetPDEV(DevObj*, DevObj*) override { return S_OK; }
    HRESULT PublishDriverInterface(IUnknown* helper) override {
        Log("PublishDriverInterface");
        // Only the first helper is kept; later calls succeed without querying.
        if (helper_)
            return S_OK;
        void* out = nullptr;
        // The reference returned here is the one ReleaseHelper gives back.
        if (Failed(helper->QueryInterface(kIID_DriverHelper, &out)))
            return E_FAIL;
        helper_ = static_cast<DriverHelper*>(out);
        // Published globally so the free Write function can reach the helper.
        gHelper = helper_;
        return S_OK;
    }
    HRESULT GetImplementedMethod(const char* name) override {
        const std::string_view n = name ? name : "";
        Log("GetImplementedMethod " + std::string(n));
        if (n == "WritePrinter")
            return options_.writePrinter ? S_OK : S_FALSE;
        return n == "ImageProcessing" || n == "CommandCallback" || n == "DevMode" ? S_OK : S_FALSE;
    }
    HRESULT CommandCallback(DevObj* devobj, std::uint32_t id, std::uint32_t, const std::int32_t*,
                            std::int32_t* result) override {
        Log("CommandCallback " + std::to_string(id));
        WriteLine(devobj, "CMD " + std::to_string(id));
        if (id == kCommandJobStart) {
            std::uint32_t value = 0;
            // Reads the value word at offset 12 only when the private record holds at least 16
            // bytes; otherwise the line reports 0.
            if (devobj->privateDevMode && devobj->privateDevModeSize >= 16)
                std::memcpy(&value, static_cast<const std::uint8_t*>(devobj->privateDevMode) + 12,
                            4);
            WriteLine(devobj, "DEVMODE " + std::to_string(value));
            std::uint8_t buffer[256] = {};
            std::uint32_t needed = 0, copies = 0;
            // copies stays 0 when the helper call fails; otherwise the first 4 bytes of the buffer
            // are taken as the count.
            if (Succeeded(helper_->DrvGetStandardVariable(devobj, kStandardVariableCopies, buffer,
                                                          sizeof buffer, &needed)))
                std::memcpy(&copies, buffer, 4);
            WriteLine(devobj, "COPIES " + std::to_string(copies));
        }
        *result = 0;
        return S_OK;
    }
    HRESULT ImageProcessing(DevObj* devobj, const std::uint8_t* rows,
                            const BitmapInfoHeader* header, const std::uint8_t*, std::int32_t,
                            const BandParams* band, std::int32_t* consumed) override {
        auto* pdev = static_cast<Pdev*>(devobj->pdevOEM);
        const int index = pdev->bands++;
        const std::string line =
            "BAND " + std::to_string(band->yOffset) + " " + std::to_string(header->biHeight) + " " +
            std::to_string(header->biWidth) + (band->blankBand ? " blank" : " rows");
        // substr(5) drops the leading "BAND ".
        Log("ImageProcessing " + line.substr(5) + (rows ? "" : " null"));
        // The failing band writes nothing and reports no rows consumed.
        if (index == options_.failBand) {
            *consumed = 0;
            return E_FAIL;
        }
        WriteLine(devobj, line);
        if (rows) {
            // Width times 3 times height bytes, 3 per pixel with no row padding, which is what
            // ParseTestPluginOutput reads after a rows line.
            Write(devobj, rows,
                  static_cast<std::size_t>(header->biWidth) * 3 *
                      static_cast<std::size_t>(header->biHeight));
        }
        *consumed = 1;
        return S_OK;
    }
    HRESULT WritePrinter(DevObj* devobj, const void* buffer, std::uint32_t size,
                         std::uint32_t* written) override {
        Log("WritePrinter " + std::to_string(size));
        // Forwards to the printer object and maps its bool result to S_OK or E_FAIL.
        return devobj->printer->WritePrinter(buffer, size, written) ? S_OK : E_FAIL;
    }

  private:
    // Logs, releases the helper if it is still held, then lowers the module count.
    ~Plugin() override {
        Log("Destroyed");
        ReleaseHelper();
        gObjects.Decrement();
    }
    // gHelper is cleared only while it still points to this plug-in's helper, so a helper that
    // another plug-in published stays in place.
    void ReleaseHelper() {
        if (helper_) {
            if (gHelper == helper_)
                gHelper = nullptr;
            helper_->Release();
            helper_ = nullptr;
        }
    }
    TestPluginOptions options_;
    DriverHelper* helper_ = nullptr;
};

class Control final : public Unknown<TestPluginControl, kIID_TestPluginControl> {
  public:
    Control() { gObjects.Increment(); }
    std::vector<std::string> Calls() override {
        std::lock_guard lock(gMutex);
        return gCalls;
    }
    void Clear() override {
        std::lock_guard lock(gMutex);
        gCalls.clear();
    }
    // Plug-ins that already exist keep their own copy of the options.
    void SetOptions(const TestPluginOptions& options) override { gOptions = options; }

  private:
    ~Control() override { gObjects.Decrement(); }
};

}  // namespace

// A non-S_OK result from CheckClassRequest is returned as is. Each known class id is then served
// with its own type, counted in gObjects.
extern "C" HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (const HRESULT hr = hv::com::CheckClassRequest(clsid, iid, out); hr != S_OK)
        return hr;
    if (*clsid == kCLSID_OemRenderPlugin)
        return ServeClass<Plugin, gObjects>(*iid, out);
    if (*clsid == kCLSID_TestPluginControl)
        return ServeClass<Control, gObjects>(*iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT DllCanUnloadNow() {
    // S_OK only while gObjects is zero.
    return gObjects.zero() ? S_OK : S_FALSE;
}
