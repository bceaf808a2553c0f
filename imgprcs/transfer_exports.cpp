// The transfer-file exports: a maker on an engine handle, fed the page's bands, writing through
// the handle's callback on stream 0.
#include <memory>
#include <new>

#include "HVQ9ImgPrcs.h"
#include "imgprcs/engine.h"

#if defined(HVQ9_HAVE_BAND)
#include "imgprcs/band/engine_stages.h"
#include "imgprcs/band/transfer.h"
#endif

// Opaque handle given to C callers. It owns the maker; in a build without the band core it is
// empty.
struct ImgTransFileParam {
#if defined(HVQ9_HAVE_BAND)
    std::unique_ptr<imgprcs::band::TransferFileMaker> maker;
#endif
};

namespace {

// Both null and the sentinel ZN_INVALID_TRANS_HANDLE are refused, so a failed open's result can be
// passed to the other calls.
bool IsInvalid(const ImgTransFileParam* h) {
    return h == nullptr || h == ZN_INVALID_TRANS_HANDLE;
}

}  // namespace

extern "C" {

ImgTransFileParam* OpenZNMakeTransFileParam(ImgProcessParam* handle, int32_t width, int32_t value1,
                                            int32_t value2, int32_t* error) {
    int32_t scratch = 0;
    // err aliases the caller's slot, or a local one when error is null, so every path can write it
    // without a check.
    int32_t& err = error != nullptr ? *error : scratch;
#if defined(HVQ9_HAVE_BAND)
    namespace band = imgprcs::band;
    // A nothrow new means an allocation failure is reported as kErrMakeNoMemory instead of
    // throwing across the C boundary. The unique_ptr frees the handle on every early return.
    std::unique_ptr<ImgTransFileParam> t(new (std::nothrow) ImgTransFileParam);
    if (!t) {
        err = band::kErrMakeNoMemory;
        return ZN_INVALID_TRANS_HANDLE;
    }
    void* context = nullptr;
    WriteCallback callback = nullptr;
    // The maker writes through the engine handle's output callback; without one there is nothing
    // to write to.
    if (!band::CallbackOf(imgprcs::OutputOf(handle), context, callback)) {
        err = band::kErrMakeNoWriter;
        return ZN_INVALID_TRANS_HANDLE;
    }
    try {
        // Create may set err itself when it fails. An exception is mapped to kErrMakeNoMemory.
        // Either way a null maker leads to the sentinel, and err is cleared only on success.
        t->maker = band::TransferFileMaker::Create(context, callback, width, value1, value2, err);
    } catch (...) {
        err = band::kErrMakeNoMemory;
    }
    if (!t->maker) {
        return ZN_INVALID_TRANS_HANDLE;
    }
    err = 0;
    return t.release();
#else
    (void)handle, (void)width, (void)value1, (void)value2;
    err = -871;
    return ZN_INVALID_TRANS_HANDLE;
#endif
}

int32_t ZNMakeTransFile(ImgTransFileParam* handle, const uint8_t* rgbRows,
                        const BandInfoHeader* header, int32_t firstLine) {
#if defined(HVQ9_HAVE_BAND)
    namespace band = imgprcs::band;
    if (IsInvalid(handle) || !handle->maker) {
        return band::kErrMakeHandle;
    }
    // Each band must be exactly as wide as the maker was opened with. Its height must lie between
    // 0 and kMaxBandHeight. Both checks report kErrMakeWidth.
    if (header == nullptr || header->biWidth != handle->maker->width()) {
        return band::kErrMakeWidth;
    }
    if (header->biHeight < 0 || header->biHeight > imgprcs::kMaxBandHeight) {
        return band::kErrMakeWidth;
    }
    try {
        return handle->maker->AddBand(rgbRows, header->biWidth, header->biHeight, firstLine);
    } catch (...) {
        return band::kErrMakeNoMemory;
    }
#else
    (void)handle, (void)rgbRows, (void)header, (void)firstLine;
    return -876;
#endif
}

int32_t CloseZNMakeTransFileParam(ImgTransFileParam* handle) {
    if (IsInvalid(handle)) {
        return -874;
    }
    // Deleting the handle also destroys the maker it owns.
    delete handle;
    return 0;
}

}  // extern "C"
