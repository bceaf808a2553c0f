#include "commands/identity_commands.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands/bidi.h"
#include "error/error.h"

namespace HvBidi {
namespace {

// The failures that say the printer cannot be reached at all; any other failure to read the
// device id only leaves the device model unknown.
bool IsUnreachable(std::int32_t code) {
    switch (code) {
        case Error::kPrinterNotFound:
        case Error::kNotConnected:
        case Error::kTimeout:
        case Error::kPortBusy:
        case Error::kCommunicationError:
            return true;
        default:
            return false;
    }
}

PrinterModel DeviceModel(communications::Connector& connector) {
    try {
        return ModelCodeFromName(connector.ModelName());
    } catch (const Error& e) {
        if (IsUnreachable(e.code())) {
            throw;
        }
        return PrinterModel::kUnknown;
    }
}

}  // namespace

nlohmann::json DeviceInfoToJson(const DeviceInfo& info) {
    return nlohmann::json{{"device", info.device_model}, {"driver", info.driver_model}};
}

DeviceInfo Bidi::GetDeviceInfo() const {
    const std::optional<std::string>& name = printer().Name();
    const std::unique_ptr<communications::Connector> connector = printer().CreateConnector();
    if (!name) {
        return {};
    }
    DeviceInfo info;
    info.driver_model = ModelCodeFromName(InternalModelNameOfPrinter(connector->Name()));
    info.device_model = DeviceModel(*connector);
    return info;
}

}  // namespace HvBidi
