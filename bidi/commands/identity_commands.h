// What a printer is: the model its spooler driver names and the model its own device id names,
// and the document that shows both.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "protocol/model.h"

namespace HvBidi {

struct DeviceInfo {
    PrinterModel driver_model = PrinterModel::kUnknown;
    PrinterModel device_model = PrinterModel::kUnknown;
};

// {"device": model name, "driver": model name}, "unknown" for code 0.
nlohmann::json DeviceInfoToJson(const DeviceInfo& info);

}  // namespace HvBidi
