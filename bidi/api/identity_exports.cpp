// The printer identity exports: the device id, the connection kind, the models the driver and
// the device name, and whether maintenance mode is accepted now.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "api/frame.h"
#include "commands/bidi.h"
#include "hvbidi.h"

namespace {

using HvBidi::Bidi;
using HvBidi::Printer;
using HvBidi::api::CheckResult;
using HvBidi::api::WithPrinter;
namespace communications = HvBidi::communications;

}  // namespace

extern "C" {

const char* hvbidi_get_ieee1284_device_id(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return WithPrinter(printer, error, static_cast<const char*>(nullptr), [](Printer& p) {
        const std::string id = p.CreateConnector()->GetDeviceId();
        // The text ends at its first NUL, as a C caller reads it.
        return HvBidi::api::CopyText(std::string_view(id.c_str()));
    });
}

int32_t hvbidi_get_connection_interface(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return WithPrinter(printer, error, std::int32_t{0}, [&](Printer& p) -> std::int32_t {
        switch (p.CreateConnector()->ProtocolKind()) {
            case communications::kProtocolUsb:
                return 1;
            case communications::kProtocolNetwork:
                return 2;
            default:
                HvBidi::api::SetError(error, HvBidi::Error::kNotSupported, "Unknown interface");
                return 0;
        }
    });
}

const char* hvbidi_get_device_info(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return WithPrinter(printer, error, static_cast<const char*>(nullptr), [](Printer& p) {
        return HvBidi::api::CopyDocument(HvBidi::DeviceInfoToJson(Bidi(p).GetDeviceInfo()));
    });
}

bool hvbidi_is_maintenance_mode_acceptable(hvbidi_printer_tag* printer, hvbidi_error_tag* error) {
    return WithPrinter(printer, error, false, [](Printer& p) {
        CheckResult(Bidi(p).IsMaintenanceModeAcceptable());
        return true;
    });
}

}  // extern "C"
