// Exports of the realtime and live status records over the command channel: each as its
// document and, with the suffix _raw, as the whole record.
#include "api/frame.h"
#include "commands/bidi.h"

namespace {

using HvBidi::Bidi;
using HvBidi::Printer;
using HvBidi::RawStatus;
using HvBidi::api::CheckResult;
using HvBidi::api::CopyBytes;
using HvBidi::api::TextExport;
using HvBidi::api::WithPrinter;

using RawOperation = RawStatus (Bidi::*)() const;

// The record's first byte is the printer's result; only a record that reports success is
// handed out, whole.
hvbidi_bytes RawExport(hvbidi_printer_tag* printer, hvbidi_error_tag* error,
                       RawOperation operation) {
    return WithPrinter(printer, error, hvbidi_bytes{0, nullptr}, [&](Printer& p) {
        const RawStatus raw = (Bidi(p).*operation)();
        CheckResult(raw.result);
        return CopyBytes(raw.bytes);
    });
}

}  // namespace

#define HVBIDI_STATUS_EXPORTS(name, Method)                                         \
    const char* name(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {        \
        return TextExport<Bidi>(printer, error, &Bidi::Method##Json);               \
    }                                                                               \
    hvbidi_bytes name##_raw(hvbidi_printer_tag* printer, hvbidi_error_tag* error) { \
        return RawExport(printer, error, &Bidi::Method);                            \
    }

extern "C" {

HVBIDI_STATUS_EXPORTS(hvbidi_fetch_realtime_status, FetchRealtimeStatus)
HVBIDI_STATUS_EXPORTS(hvbidi_fetch_realtime_status_ex, FetchRealtimeStatusEx)
HVBIDI_STATUS_EXPORTS(hvbidi_fetch_realtime_status_hvq9, FetchRealtimeStatusHvq9)
HVBIDI_STATUS_EXPORTS(hvbidi_fetch_realtime_status_hvq9lx, FetchRealtimeStatusHvq9lx)
HVBIDI_STATUS_EXPORTS(hvbidi_fetch_realtime_status_hvq9lx_enhance, FetchRealtimeStatusHvq9lxEnhance)
HVBIDI_STATUS_EXPORTS(hvbidi_fetch_realtime_status_hvq500, FetchRealtimeStatusHvq500)
HVBIDI_STATUS_EXPORTS(hvbidi_fetch_realtime_status_hvq500_ex, FetchRealtimeStatusHvq500Ex)
HVBIDI_STATUS_EXPORTS(hvbidi_fetch_live_status, FetchLiveStatus)
HVBIDI_STATUS_EXPORTS(hvbidi_fetch_live_status_hvq9, FetchLiveStatusHvq9)
HVBIDI_STATUS_EXPORTS(hvbidi_fetch_live_status_hvq9lx, FetchLiveStatusHvq9lx)
HVBIDI_STATUS_EXPORTS(hvbidi_fetch_live_status_hvq9lx_enhance, FetchLiveStatusHvq9lxEnhance)
HVBIDI_STATUS_EXPORTS(hvbidi_fetch_live_status_hvq500, FetchLiveStatusHvq500)

}  // extern "C"

#undef HVBIDI_STATUS_EXPORTS
