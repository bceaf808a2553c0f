// Exports of the control channel (network printers only): the realtime and live status records,
// each as its document and, with the suffix _raw, as the reply payload, and the ink records. The
// printer's result code in a control payload is not examined.
#include <nlohmann/json.hpp>

#include "api/frame.h"
#include "commands/control_channel.h"

namespace {

using HvBidi::InkCartridgeStatusToJson;
using HvBidi::InkVersionsToJson;
using HvBidi::NetworkControl;
using HvBidi::Printer;
using HvBidi::api::CopyBytes;
using HvBidi::api::TextExport;
using HvBidi::api::WithPrinter;

// The value every raw export returns when WithPrinter does not produce a payload: a zero size and
// a null pointer, which the tests see as a null result.
constexpr hvbidi_bytes kNoBytes{0, nullptr};

// The payload whatever its length and first byte.
template <class Fetch>
hvbidi_bytes BytesExport(hvbidi_printer_tag* printer, hvbidi_error_tag* error, Fetch fetch) {
    // The fetch runs inside this call, so capturing it by reference cannot outlive it.
    return WithPrinter(printer, error, kNoBytes, [&](Printer& p) {
        // A NetworkControl is built on the opened printer for each call. For a spooler printer on
        // USB, the tests get 1002 with nothing sent over the network or to the device.
        NetworkControl control(p);
        // The fetched payload goes to CopyBytes without any look at its length or first byte. The
        // tests get back empty, one-byte and 100-byte payloads, and a payload whose first byte is
        // 5, unchanged.
        return CopyBytes(fetch(control));
    });
}

}  // namespace

// Each use defines two extern "C" exports. name runs JsonMethod through TextExport, and name_raw
// runs RawMethod through BytesExport. Each call builds its own NetworkControl, so the document and
// the raw payload are separate requests, with different request codes for the HVQ-9 and HVQ-9 LX
// pair.
#define HVBIDICTRL_STATUS_EXPORTS(name, JsonMethod, RawMethod)                               \
    const char* name(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {                 \
        return TextExport<NetworkControl>(printer, error,                                    \
                                          [](NetworkControl& c) { return c.JsonMethod(); }); \
    }                                                                                        \
    hvbidi_bytes name##_raw(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {          \
        return BytesExport(printer, error, [](NetworkControl& c) { return c.RawMethod(); }); \
    }

extern "C" {

// For example, the tests expect request 7 with reply 263 from both the document and the raw export
// of the realtime status.
HVBIDICTRL_STATUS_EXPORTS(hvbidictrl_fetch_realtime_status, FetchRealtimeStatusJson,
                          FetchRealtimeStatus)
HVBIDICTRL_STATUS_EXPORTS(hvbidictrl_fetch_realtime_status_ex, FetchRealtimeStatusExJson,
                          FetchRealtimeStatusEx)
// Both HVQ-9 documents come from the extended request in the HVQ-9 layout; only the raw
// requests differ.
HVBIDICTRL_STATUS_EXPORTS(hvbidictrl_fetch_realtime_status_hvq9, FetchRealtimeStatusHvq9Json,
                          FetchRealtimeStatusHvq9)
HVBIDICTRL_STATUS_EXPORTS(hvbidictrl_fetch_realtime_status_hvq9lx, FetchRealtimeStatusHvq9Json,
                          FetchRealtimeStatusHvq9lx)
HVBIDICTRL_STATUS_EXPORTS(hvbidictrl_fetch_realtime_status_hvq9lx_enhance_ex,
                          FetchRealtimeStatusHvq9lxEnhanceExJson,
                          FetchRealtimeStatusHvq9lxEnhanceEx)
HVBIDICTRL_STATUS_EXPORTS(hvbidictrl_fetch_realtime_status_hvq500, FetchRealtimeStatusHvq500Json,
                          FetchRealtimeStatusHvq500)
HVBIDICTRL_STATUS_EXPORTS(hvbidictrl_fetch_realtime_status_hvq500_ex,
                          FetchRealtimeStatusHvq500ExJson, FetchRealtimeStatusHvq500Ex)
HVBIDICTRL_STATUS_EXPORTS(hvbidictrl_fetch_live_status, FetchLiveStatusJson, FetchLiveStatus)
HVBIDICTRL_STATUS_EXPORTS(hvbidictrl_fetch_live_status_hvq9, FetchLiveStatusHvq9Json,
                          FetchLiveStatusHvq9)
HVBIDICTRL_STATUS_EXPORTS(hvbidictrl_fetch_live_status_hvq9lx, FetchLiveStatusHvq9lxJson,
                          FetchLiveStatusHvq9lx)
HVBIDICTRL_STATUS_EXPORTS(hvbidictrl_fetch_live_status_hvq9lx_enhance,
                          FetchLiveStatusHvq9lxEnhanceJson, FetchLiveStatusHvq9lxEnhance)
HVBIDICTRL_STATUS_EXPORTS(hvbidictrl_fetch_live_status_hvq500, FetchLiveStatusHvq500Json,
                          FetchLiveStatusHvq500)

const char* hvbidictrl_fetch_ink_versions(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    // In the tests, the payload {result, 0xAA, 0xBB, 0xCC, 7, 9} gives "[7,9]" whether the result
    // byte is 0 or 3. A reply one byte shorter fails with an invalid reply.
    return TextExport<NetworkControl>(printer, error, [](NetworkControl& c) {
        // dump() with no indent argument produces compact JSON text, which is what the tests
        // compare against.
        return InkVersionsToJson(c.FetchInkVersions()).dump();
    });
}

hvbidi_bytes hvbidictrl_fetch_ink_versions_raw(hvbidi_printer_tag* printer,
                                               hvbidi_error_tag* error) {
    // Only the data member of the fetched record is handed out, not the whole payload. The same
    // six-byte reply yields just {7, 9}, and a five-byte reply fails here as well.
    return BytesExport(printer, error, [](NetworkControl& c) { return c.FetchInkVersions().data; });
}

// The ink cartridge record has a document export only; there is no _raw counterpart.
const char* hvbidictrl_fetch_ink_cartridge_status(hvbidi_printer_tag* printer,
                                                  hvbidi_error_tag* error) {
    return TextExport<NetworkControl>(printer, error, [](NetworkControl& c) {
        // The tests produce a document for result fields 0, 4 and 0xFFFFFFFF alike, but refuse a
        // payload one byte short of kInkCartridgeStatusSize.
        return InkCartridgeStatusToJson(c.FetchInkCartridgeStatus()).dump();
    });
}

}  // extern "C"

#undef HVBIDICTRL_STATUS_EXPORTS
