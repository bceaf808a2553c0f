// The render plug-in's component: class factory, IOemUni with its operations, the DDI hooks
// (each forwards to the core's own function) and the buffered spool output.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "driver/common/private_devmode.h"
#include "driver/common/resolution.h"
#include "driver/uni/uni_render.h"

namespace hvuni {

// The core's band header and the engine's are one layout: the engine gets the core's fields.
static_assert(sizeof(hv::unidrv::BitmapInfoHeader) == sizeof(BandInfoHeader));
// Besides the total size, the width, height, image size and last field must sit at the same
// offsets in both headers, so a reordering in either one stops the build instead of handing the
// engine values from the wrong fields.
static_assert(offsetof(hv::unidrv::BitmapInfoHeader, biWidth) == offsetof(BandInfoHeader, biWidth));
static_assert(offsetof(hv::unidrv::BitmapInfoHeader, biHeight) ==
              offsetof(BandInfoHeader, biHeight));
static_assert(offsetof(hv::unidrv::BitmapInfoHeader, biSizeImage) ==
              offsetof(BandInfoHeader, biSizeImage));
static_assert(offsetof(hv::unidrv::BitmapInfoHeader, biClrImportant) ==
              offsetof(BandInfoHeader, biClrImportant));

// Aggregate initialisation fills BandInfoHeader's members in their declared order, so this list
// must follow that order one to one; the checks above hold the two layouts together.
BandInfoHeader EngineHeader(const hv::unidrv::BitmapInfoHeader& h) {
    return {h.biSize,          h.biWidth,       h.biHeight,      h.biPlanes,
            h.biBitCount,      h.biCompression, h.biSizeImage,   h.biXPelsPerMeter,
            h.biYPelsPerMeter, h.biClrUsed,     h.biClrImportant};
}

namespace {

using namespace hv::com;
using namespace hv::unidrv;
namespace dm = drvcommon::dm;

// IOemUni's constructor adds one and its destructor takes one away; CanUnloadNow answers S_OK only
// while the count is zero, and ServeClass is given this counter for the factories and server
// locks.
ModuleCount gModule;  // live plug-in objects, factories and server locks

// Gives back the record that EnablePDEV handed out through pdevOEM. A null device object gives
// null, so every caller checks the result before using it.
OemPdev* PdevOf(DevObj* devobj) {
    return devobj ? static_cast<OemPdev*>(devobj->pdevOEM) : nullptr;
}

// Hook slots, in the order of the DDI list.
enum Slot : std::size_t {
// Each entry of the DDI list becomes kSlot<name>, numbered by its position in the list. The DDI
// index itself is kept apart in kSlotIndex, so slot numbers stay dense even where indices have
// gaps.
#define HVQ9_SLOT(index, name, result, params) kSlot##name,
    HVQ9_DDI_FUNCTIONS(HVQ9_SLOT)
#undef HVQ9_SLOT
        kSlotCount
};
// The hook table and each record's core table are sized by kHookCount, so the list may not hold
// more or fewer entries than that.
static_assert(kSlotCount == kHookCount);

// kSlotIndex[s] is the DDI index of slot s. It is built from the same list as Slot, so the two
// orders cannot drift apart.
constexpr std::uint32_t kSlotIndex[] = {
#define HVQ9_INDEX(index, name, result, params) index,
    HVQ9_DDI_FUNCTIONS(HVQ9_INDEX)
#undef HVQ9_INDEX
};

// Only the first argument is looked at. A Surface* or DevObj* is turned into the device object;
// any other first type gives null, and Forward then answers with a default result.
template <class First, class... Rest>
DevObj* DeviceOf(First first, Rest...) {
    // if constexpr keeps DevObjOf from being instantiated for first parameters it cannot take.
    if constexpr (std::is_same_v<First, Surface*> || std::is_same_v<First, DevObj*>)
        return DevObjOf(first);
    else
        return nullptr;  // only the brush call, which is answered without the core
}

// The hook of one slot: finds the device's record and calls the core's function kept there.
template <std::size_t S, class F>
struct Forward;
// Specialising on the function pointer type deduces the result and parameter types, so one
// template serves every slot with the slot's exact signature.
template <std::size_t S, class R, class... A>
struct Forward<S, R (*)(A...)> {
    static R Call(A... args) {
        // The hook finds its own per-device record through the device in its first argument, so
        // the hooks themselves carry no state.
        OemPdev* pdev = PdevOf(DeviceOf(args...));
        // With no record, or with no core function at this index, the call returns a
        // value-initialised R: zero, false or null.
        if (pdev == nullptr || pdev->core[S] == nullptr)
            return R{};
        // EnablePDEV filled core[S] by looking up kSlotIndex[S] in the core's table, so this is
        // the core's function at the same DDI index. It is cast back to the slot's exact type and
        // given the caller's arguments unchanged.
        return FromDdi<R (*)(A...)>(pdev->core[S])(args...);
    }
};

// Answers true without reaching the core. Hooks puts it into the brush slot in place of the
// forwarding hook, whose device lookup would find nothing from a Brush* first argument.
Bool RealizeBrush(Brush*, Surface*, Surface*, Surface*, Xlate*, std::uint32_t) {
    return kTrue;  // brushes are the core's business; the bands carry the result
}

// UTF-16 to UTF-8, cut to `limit` bytes without splitting a character.
std::string Narrow(const char16_t* text, std::size_t limit) {
    // Characters are appended whole or not at all, so the result is always valid UTF-8 no longer
    // than limit bytes.
    std::string out;
    for (; *text; ++text) {
        char32_t c = *text;
        // A high surrogate followed by a low one becomes one code point. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. At the terminator text[1] is 0, which
        // fails the low-surrogate test, so nothing is read past the end.
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[1]) - 0xDC00);
            ++text;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        char buf[4];
        std::size_t n = 0;
        // The encoding takes 1, 2, 3 or 4 bytes for code points below 0x80, 0x800 and 0x10000, and
        // above.
        if (c < 0x80) {
            buf[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            buf[n++] = static_cast<char>(0xC0 | (c >> 6));
            buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            buf[n++] = static_cast<char>(0xE0 | (c >> 12));
            buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            buf[n++] = static_cast<char>(0xF0 | (c >> 18));
            buf[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        // The first character that does not fit ends the loop, even if a shorter one later would
        // fit. With a limit of 128, "a" followed by 70 two-byte characters keeps 1 + 63 × 2 = 127
        // bytes, because the 64th would need 129.
        if (out.size() + n > limit)
            break;
        out.append(buf, n);
    }
    return out;
}

// The name is kept in the record first and the core's own start-document function still runs. A
// null name or a missing record leaves the kept name as it was.
Bool StartDoc(Surface* surface, const char16_t* name, std::uint32_t job) {
    if (OemPdev* pdev = PdevOf(DevObjOf(surface)); pdev && name)
        pdev->documentName = Narrow(name, kDocumentNameBytes);
    // The call goes through the same forwarding path as the generated hook, so the core sees the
    // original arguments and its result is passed back.
    return Forward<kSlotDrvStartDoc, PfnDrvStartDoc>::Call(surface, name, job);
}

// Expands to one table entry per slot, with S going through 0 to kHookCount - 1.
template <std::size_t... S>
constexpr std::array<DrvFnEntry, kHookCount> MakeHooks(std::index_sequence<S...>) {
    using Pfns = std::tuple<
#define HVQ9_PFN(index, name, result, params) Pfn##name,
        HVQ9_DDI_FUNCTIONS(HVQ9_PFN)
#undef HVQ9_PFN
            void>;
    // The tuple of Pfn types ends in void only to take up the list's trailing comma. Each entry
    // pairs the slot's DDI index with the forwarding hook typed for that slot.
    return {DrvFnEntry{kSlotIndex[S], ToDdi(&Forward<S, std::tuple_element_t<S, Pfns>>::Call)}...};
}

// The table is built once, on the first call, as a function-local static, and it lives for the
// rest of the program. EnableDriver hands its data() pointer to the core, so the storage must not
// move.
const std::array<DrvFnEntry, kHookCount>& Hooks() {
    static const std::array<DrvFnEntry, kHookCount> hooks = [] {
        auto h = MakeHooks(std::make_index_sequence<kHookCount>());
        // Two slots take special hooks in place of the generated ones: the brush is answered here,
        // and the start-document hook also keeps the name.
        h[kSlotDrvRealizeBrush].function = ToDdi(&RealizeBrush);
        h[kSlotDrvStartDoc].function = ToDdi(&StartDoc);
        return h;
    }();
    return hooks;
}

// GetImplementedMethod matches these names exactly and case-sensitively. Methods the class has but
// which are not listed, such as PublishDriverInterface, are answered S_FALSE.
constexpr std::string_view kImplemented[] = {
    "CommandCallback", "Compression",     "DisableDriver",      "DisablePDEV",
    "DriverDMS",       "DevMode",         "DownloadFontHeader", "DownloadCharGlyph",
    "EnableDriver",    "EnablePDEV",      "FilterGraphics",     "GetInfo",
    "HalftonePattern", "ImageProcessing", "MemoryUsage",        "OutputCharStr",
    "ResetPDEV",       "SendFontCmd",     "TextOutAsBitmap",    "TTDownloadMethod",
    "TTYGetInfo",      "WritePrinter",
};

constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kPluginSignature = 0x4D534654;  // 'MSFT'
// Each thread has its own copy. GetInfo's failure paths set it; the publisher query fails without
// setting it.
thread_local std::uint32_t tLastError = 0;

// One object serves every device it is handed. Its spool buffer and count of waiting bytes are
// shared by all WritePrinter calls on it. The destructor is private, so Release alone ends the
// object.
class IOemUni final : public Unknown<RenderPluginDefaults, kIID_RenderPlugin> {
  public:
    IOemUni() { gModule.Increment(); }

    HRESULT GetInfo(std::uint32_t mode, void* buffer, std::uint32_t size,
                    std::uint32_t* needed) override {
        // A null needed pointer fails before anything else, so nothing is written and no size is
        // reported.
        if (needed == nullptr) {
            tLastError = kErrorInvalidParameter;
            return E_FAIL;
        }
        // The publisher query reports a size of 8 but always fails and never writes the buffer.
        if (mode == kGetInfoPublisher) {
            *needed = 8;
            return E_FAIL;
        }
        // An unknown mode fails with needed left as it was.
        if (mode != kGetInfoSignature && mode != kGetInfoVersion) {
            tLastError = kErrorInvalidParameter;
            return E_FAIL;
        }
        *needed = 4;
        // needed is already 4 here, so a caller whose buffer is too small learns the size to retry
        // with.
        if (buffer == nullptr || size < 4) {
            tLastError = kErrorInsufficientBuffer;
            return E_FAIL;
        }
        // memcpy copies the four bytes without assuming the caller's buffer is aligned for a
        // uint32_t.
        const std::uint32_t value = mode == kGetInfoSignature ? kPluginSignature : 1;
        std::memcpy(buffer, &value, 4);
        return S_OK;
    }
    HRESULT DevMode(std::uint32_t mode, DevModeParams* p) override {
        // A null parameter block is passed straight to the shared handler, which decides what that
        // means for the mode.
        if (p == nullptr)
            return drvcommon::hrOEMDevMode(mode, nullptr);
        // The spans are set only for the buffers that are present, so the shared handler sees
        // empty spans for missing ones.
        drvcommon::OemDevModeParam param;
        if (p->privateIn)
            param.oemIn = {static_cast<const std::uint8_t*>(p->privateIn), p->privateInSize};
        if (p->privateOut)
            param.oemOut = {static_cast<std::uint8_t*>(p->privateOut), p->privateOutSize};
        const HRESULT hr = drvcommon::hrOEMDevMode(mode, &param);
        // A size query only reports the size the shared handler gave in bufferSize.
        if (mode == kDevModeSize)
            p->privateOutSize = param.bufferSize;
        // The printer's port decides whether the page goes to the file port's writer.
        if (Succeeded(hr) && mode != kDevModeSize && p->printer &&
            param.oemOut.size() >= drvcommon::kDevModeSize) {
            // The flag is written into the first kDevModeSize bytes after the shared handler has
            // built or merged the record, so it overrides any stored value. It is 1 only when the
            // port name matches kFilePortName exactly, including letter case. It is skipped on
            // failure, on a size query, without a printer, or when the output is too short to hold
            // the record.
            auto out = param.oemOut.first<drvcommon::kDevModeSize>();
            drvcommon::StoreI32(
                out, dm::kFilePort,
                std::string_view(p->printer->PortName()) == drvcommon::kFilePortName);
        }
        return hr;
    }
    // The core gets the version, the number of hooks and the static hook table; the other
    // arguments are not used.
    HRESULT EnableDriver(std::uint32_t, std::uint32_t, DrvEnableData* out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = {kDdiEngineVersion, kHookCount, Hooks().data()};
        return S_OK;
    }
    // Releasing the helper lets a later PublishDriverInterface take one again.
    HRESULT DisableDriver() override {
        ReleaseHelper();
        return S_OK;
    }
    HRESULT EnablePDEV(DevObj*, const char16_t*, std::uint32_t, Surface**, GdiInfo*,
                       DevInfo* devInfo, const DrvEnableData* core, void** pdevOEM) override {
        // pdevOEM is cleared first, so on any failure the core is left holding null and not a
        // stale pointer.
        if (pdevOEM == nullptr)
            return E_POINTER;
        *pdevOEM = nullptr;
        auto* pdev = new (std::nothrow) OemPdev;
        if (pdev == nullptr)
            return E_FAIL;
        // The job's system error, which SystemError reports, starts again from clear for each new
        // device context.
        ClearJobSystemError();
        // The capability bit is added to what the core has already set, and no other bits are
        // changed.
        if (devInfo)
            devInfo->graphicsCaps |= kGraphicsCapsPlugInBands;
        // Each slot takes the core's function for the same DDI index. Without a core table every
        // slot stays null, and the hooks then return default results.
        for (std::size_t s = 0; s < kHookCount; ++s)
            pdev->core[s] = core ? FindDdi(*core, kSlotIndex[s]) : nullptr;
        *pdevOEM = pdev;
        return S_OK;
    }
    HRESULT DisablePDEV(DevObj* devobj) override {
        if (OemPdev* pdev = PdevOf(devobj)) {
            // A device context that ends without its page end lets go of the engine and files.
            EndPageEngine(*pdev, false);
            delete pdev;
            // The pointer is cleared after the delete, so a second DisablePDEV on the same device
            // finds no record and does nothing.
            devobj->pdevOEM = nullptr;
        }
        return S_OK;
    }
    HRESULT ResetPDEV(DevObj* oldDevobj, DevObj* newDevobj) override {
        OemPdev* from = PdevOf(oldDevobj);
        OemPdev* to = PdevOf(newDevobj);
        // A missing record on either side, or the same record on both, leaves everything as it is.
        if (from == nullptr || to == nullptr || from == to)
            return S_OK;
        // Whatever page the new record had open is ended before its contents are overwritten.
        EndPageEngine(*to, false);
        *to = std::move(*from);
        // The moved streams write for the new device context now.
        if (to->streams)
            to->streams->devobj = newDevobj;
        // These fields are cleared by hand after the move, so the old record's DisablePDEV finds
        // no engine, transfer or stream state to end; the new record alone now owns them.
        from->engine = nullptr;
        from->transfer = nullptr;
        from->streamState = StreamState::kNone;
        return S_OK;
    }
    HRESULT PublishDriverInterface(IUnknown* helper) override {
        // The first helper is kept; later calls succeed without replacing it.
        if (helper_ != nullptr)
            return S_OK;
        if (helper == nullptr)
            return E_FAIL;
        void* out = nullptr;
        // QueryInterface adds a reference to the helper; ReleaseHelper gives it back on
        // DisableDriver or on destruction.
        if (Failed(helper->QueryInterface(kIID_DriverHelper, &out)) || out == nullptr)
            return E_FAIL;
        helper_ = static_cast<DriverHelper*>(out);
        return S_OK;
    }
    HRESULT GetImplementedMethod(const char* name) override {
        if (name == nullptr)
            return S_FALSE;
        const std::string_view n(name);
        return std::find(std::begin(kImplemented), std::end(kImplemented), n) !=
                       std::end(kImplemented)
                   ? S_OK
                   : S_FALSE;
    }
    // The result is set to 0 and the call answers S_OK for every command, known or not.
    HRESULT CommandCallback(DevObj* devobj, std::uint32_t id, std::uint32_t, const std::int32_t*,
                            std::int32_t* result) override {
        if (result)
            *result = 0;
        OemPdev* pdev = PdevOf(devobj);
        switch (id) {
            case kCommandJobEnd:
                // The job end sends whatever is still waiting in the spool buffer.
                Flush(devobj);
                break;
            case kCommandPageEnd:
                // The page end needs both the helper and a record; without either it is ignored.
                if (helper_ && pdev)
                    EndPageEngine(*pdev);
                break;
            default:
                if (drvcommon::IsBandGridCommand(id)) {
                    // A non-null record implies a non-null devobj, because PdevOf returns null for
                    // null, so dereferencing devobj here is sound.
                    if (pdev)
                        SetResolution(*devobj, *pdev);
                } else if (id >= kCommandPlatenBase && pdev) {
                    // Any other command at or above the platen base is kept as the platen id,
                    // unchanged.
                    pdev->platenId = static_cast<std::int32_t>(id);
                }
                break;
        }
        return S_OK;
    }
    HRESULT ImageProcessing(DevObj* devobj, const std::uint8_t* rows,
                            const hv::unidrv::BitmapInfoHeader* header, const std::uint8_t*,
                            std::int32_t, const BandParams* band, std::int32_t* consumed) override {
        // The core's header is converted to the engine's layout; a missing header stays missing.
        if (header == nullptr)
            return ProcessBand(devobj, rows, nullptr, band, consumed, helper_);
        const BandInfoHeader engine = EngineHeader(*header);
        return ProcessBand(devobj, rows, &engine, band, consumed, helper_);
    }
    std::uint32_t SystemError() override { return JobSystemError(); }
    // Bytes go to the spool through the helper unchanged. The answer is S_FALSE without a helper,
    // when the write fails, or when fewer bytes than given were taken.
    HRESULT FilterGraphics(DevObj* devobj, const std::uint8_t* data, std::uint32_t size) override {
        std::uint32_t written = 0;
        if (helper_ == nullptr || Failed(helper_->DrvWriteSpoolBuf(devobj, data, size, &written)))
            return S_FALSE;
        return written == size ? S_OK : S_FALSE;
    }
    HRESULT WritePrinter(DevObj* devobj, const void* buffer, std::uint32_t size,
                         std::uint32_t* written) override {
        if (written)
            *written = 0;
        // An empty or null write reports 0 bytes written and still succeeds.
        if (buffer == nullptr || size == 0)
            return S_OK;
        const auto* data = static_cast<const std::uint8_t*>(buffer);
        std::uint32_t sent = 0;  // of this call's bytes
        // A buffer is sent each time the remaining bytes can fill its free space, so filling it
        // exactly also sends it. With a buffer of 2048 bytes and 100 waiting, a write of 1948
        // sends at once.
        while (size - sent >= kWriteBufferSize - waiting_) {
            const std::uint32_t before = waiting_;
            // take tops the buffer up to full, taking the bytes that were already waiting into
            // account.
            const std::uint32_t take = static_cast<std::uint32_t>(kWriteBufferSize) - before;
            std::memcpy(buffer_ + before, data + sent, take);
            // The buffer is marked empty before the write, so after a failure its bytes are
            // dropped and none are sent again.
            waiting_ = 0;
            std::uint32_t took = 0;
            const bool ok = devobj && devobj->printer &&
                            devobj->printer->WritePrinter(buffer_, kWriteBufferSize, &took);
            if (!ok || took != kWriteBufferSize) {
                // What is lost stays lost: resending could put bytes twice into the job.
                if (written)
                    *written = sent + (took > before ? std::min(took - before, take) : 0);
                return E_FAIL;
            }
            sent += take;
        }
        // The loop ends only when the rest is smaller than the free space, so this copy always
        // fits.
        std::memcpy(buffer_ + waiting_, data + sent, size - sent);
        waiting_ += size - sent;
        // A successful call reports every byte, including those that are only buffered.
        if (written)
            *written = size;
        return S_OK;
    }

  private:
    // ReleaseHelper is called here too, for objects ended without DisableDriver.
    ~IOemUni() override {
        ReleaseHelper();
        gModule.Decrement();
    }
    void ReleaseHelper() {
        if (helper_) {
            helper_->Release();
            helper_ = nullptr;
        }
    }
    // The partial buffer is sent once and the printer's answer is not checked. waiting_ is cleared
    // either way, so a second job end sends nothing.
    void Flush(DevObj* devobj) {
        if (waiting_ == 0)
            return;
        std::uint32_t took = 0;
        if (devobj && devobj->printer)
            devobj->printer->WritePrinter(buffer_, waiting_, &took);
        waiting_ = 0;
    }
    // Without a private DEVMODE the span stays empty. A missing or unreadable stored code counts
    // as 0.
    static void SetResolution(const DevObj& devobj, OemPdev& pdev) {
        std::span<const std::uint8_t> part;
        if (devobj.privateDevMode)
            part = {static_cast<const std::uint8_t*>(devobj.privateDevMode),
                    devobj.privateDevModeSize};
        // Only until the first band: the engine records are rebuilt there from the DEVMODE. A
        // code the table does not know has no command pair, as code 0 has none.
        const drvcommon::ResolutionPair pair =
            drvcommon::CommandPairOf(drvcommon::StoredResolutionCode(part).value_or(0));
        pdev.records.settings.horizontalClass = pair.horizontalClass;
        pdev.records.settings.verticalCode = pair.verticalCode;
    }

    // helper_ holds the reference PublishDriverInterface obtained; waiting_ counts the bytes at
    // the front of buffer_ that are not yet sent.
    DriverHelper* helper_ = nullptr;
    std::uint32_t waiting_ = 0;
    std::uint8_t buffer_[kWriteBufferSize] = {};
};

}  // namespace

HRESULT GetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    // The shared request checks run first; only after them is the class compared and the factory
    // served.
    if (const HRESULT hr = hv::com::CheckClassRequest(clsid, iid, out); hr != S_OK)
        return hr;
    if (*clsid != kCLSID_OemRenderPlugin)
        return CLASS_E_CLASSNOTAVAILABLE;
    // The factory is tied to gModule, so factories and server locks also keep the module loaded.
    return ServeClass<IOemUni, gModule>(*iid, out);
}

HRESULT CanUnloadNow() {
    // S_OK only while no plug-in object, factory or server lock is alive.
    return gModule.zero() ? S_OK : S_FALSE;
}

}  // namespace hvuni
