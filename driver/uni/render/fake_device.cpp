/*
 * Fakes stand in for the core's helper, the printer and the imaging engine so the band pipeline
 * can run inside a test process. The helper and the printer record each write's size and bytes,
 * and each can be told to fail. The engine functions are free functions gathered in one table, and
 * all of them reach the test's FakeEngine through the static current pointer. They count calls,
 * record bands and run the test's onBand and onEnd hooks with the writer callback captured at
 * open. Device wires one DevObj to these pieces and to its own pdev and DEVMODE, and ends any page
 * still open when it is destroyed.
 */
#include "fake_device.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/folders.h"

namespace unitest {

using namespace hv::com;

// Sizes are recorded before the failure check, so the failing write is counted too and `index`
// counts every write made so far. With failWrite 1, a 3-byte data write is kept and the padding
// write after it fails. A failed write adds nothing to the spool and reports 0 bytes written.
HRESULT FakeHelper::DrvWriteSpoolBuf(hv::unidrv::DevObj*, const void* buffer, std::uint32_t size,
                                     std::uint32_t* written) {
    *written = 0;
    const int index = static_cast<int>(writes.size());
    writes.push_back(size);
    if (index == failWrite)
        return E_FAIL;
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    spool.insert(spool.end(), p, p + size);
    *written = size;
    return S_OK;
}

// Only the copies variable answers, and only while `copies` holds a value; otherwise E_INVALIDARG.
// `needed` is set to 4 before the size check, so a short buffer still learns the size it needs.
HRESULT FakeHelper::DrvGetStandardVariable(hv::unidrv::DevObj*, std::uint32_t variable,
                                           void* buffer, std::uint32_t size,
                                           std::uint32_t* needed) {
    if (variable != hv::unidrv::kStandardVariableCopies || !copies)
        return E_INVALIDARG;
    *needed = 4;
    if (size < 4)
        return E_FAIL;
    // The int32 is copied raw, in host byte order, which the pipeline reads back with memcpy.
    std::memcpy(buffer, &*copies, 4);
    return S_OK;
}

// With takeOnly set, every write is short: it reports min(takeOnly, size) bytes taken, returns
// false and keeps none of the bytes.
bool FakePrinter::WritePrinter(const void* data, std::uint32_t size, std::uint32_t* written) {
    writes.push_back(size);
    if (takeOnly) {
        *written = std::min(*takeOnly, size);
        return false;
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    *written = size;
    return true;
}

// The engine table holds plain function pointers with no context, so they reach the fake through
// this pointer; it must be set before any table call and cleared when the fake goes away (the
// fixture does both).
FakeEngine* FakeEngine::current = nullptr;

namespace {

// These pointer values are never dereferenced; they are only compared, so the fake can tell its
// own handles from others.
ImgProcessParam* const kHandle = reinterpret_cast<ImgProcessParam*>(std::intptr_t{0x1000});
ImgTransFileParam* const kTransfer = reinterpret_cast<ImgTransFileParam*>(std::intptr_t{0x2000});
// Saved at open so the onBand and onEnd hooks can write through the plug-in's callback with its
// context.
WriteCallback gCallback = nullptr;
void* gContext = nullptr;

ImgProcessParam* Open(ImgJobParams job, const ImgProcessSettings* settings, std::int32_t width,
                      void* context, WriteCallback callback, std::int32_t* error) {
    FakeEngine& e = *FakeEngine::current;
    ++e.opens;
    e.job = job;
    // A null settings pointer keeps the previous settings.
    if (settings)
        e.settings = *settings;
    e.width = width;
    gCallback = callback;
    gContext = context;
    *error = e.openError;
    // On failure, `error` still carries openError and the handle is the -1 pointer, which the
    // pipeline's Usable rejects, so that engine is never ended or closed.
    return e.openError < 0 ? reinterpret_cast<ImgProcessParam*>(std::intptr_t{-1}) : kHandle;
}
std::int32_t ProcessBand(ImgProcessParam* h, const std::uint8_t* rows, const BandInfoHeader* header,
                         std::int32_t top, std::int32_t, std::int32_t) {
    FakeEngine& e = *FakeEngine::current;
    // A handle this fake did not give out gets -21 before anything is recorded.
    if (h != kHandle)
        return -21;
    // Bands are recorded before the hook runs, so a band whose hook fails is still counted.
    e.bands.push_back({rows != nullptr, top, header->biHeight});
    // A negative hook result is returned in place of bandResult; a non-negative one is ignored.
    if (e.onBand)
        if (const std::int32_t r = e.onBand(gCallback, gContext); r < 0)
            return r;
    return e.bandResult;
}
std::int32_t End(ImgProcessParam* h, std::int32_t) {
    FakeEngine& e = *FakeEngine::current;
    // Counted before the handle check, so ends counts every call, even with a foreign handle.
    ++e.ends;
    if (h != kHandle)
        return -21;
    return e.onEnd ? e.onEnd(gCallback, gContext) : 0;
}
std::int32_t Close(ImgProcessParam* h) {
    ++FakeEngine::current->closes;
    return h == kHandle ? 0 : -21;
}
ImgTransFileParam* OpenTransfer(ImgProcessParam*, std::int32_t, std::int32_t, std::int32_t,
                                std::int32_t* error) {
    FakeEngine& e = *FakeEngine::current;
    ++e.transferOpens;
    *error = e.transferError;
    // A failing maker yields a null handle, which the pipeline treats as no maker and never
    // closes.
    return e.transferError < 0 ? nullptr : kTransfer;
}
std::int32_t MakeTransfer(ImgTransFileParam*, const std::uint8_t* rows,
                          const BandInfoHeader* header, std::int32_t top) {
    // Maker bands go into the same list as engine bands, so tests count bands whichever path took
    // them.
    FakeEngine::current->bands.push_back({rows != nullptr, top, header->biHeight});
    return 0;
}
std::int32_t CloseTransfer(ImgTransFileParam*) {
    ++FakeEngine::current->transferCloses;
    return 0;
}
void Report(std::int32_t code) {
    FakeEngine::current->reported.push_back(code);
}

}  // namespace

// Aggregate order must match the EngineFunctions fields: open, process, endPage, close,
// openTransfer, makeTransfer, closeTransfer, report.
const hvuni::EngineFunctions FakeEngine::kFunctions = {
    &Open, &ProcessBand, &End, &Close, &OpenTransfer, &MakeTransfer, &CloseTransfer, &Report,
};

Device::Device() : helper(new FakeHelper) {
    devobj.pdevOEM = &pdev;
    devobj.printer = &printer;
    devobj.publicDevMode = &publicDevMode;
    // The private DEVMODE is taken from the device's own byte store rather than a separate buffer,
    // which the tests rely on when they change the devmode after construction.
    devobj.privateDevMode = devmode.bytes().data();
    devobj.privateDevModeSize = static_cast<std::uint32_t>(devmode.bytes().size());
}

Device::~Device() {
    // Ends without spooling, closing an engine and removing temp files a test left open; it does
    // nothing when the page was already ended.
    hvuni::EndPageEngine(pdev, false);
    // The helper's destructor is private, so it is released rather than deleted.
    helper->Release();
}

std::vector<std::string> TempFilesLeft() {
    std::vector<std::string> left;
    // The error_code overload turns a missing folder into an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(
             hv::folders::ProgramDataDir() / hvuni::kTempFolder, ec))
        left.push_back(e.path().filename().string());
    return left;
}

}  // namespace unitest
