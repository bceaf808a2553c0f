// Documents of the printer status, the firmware versions in three model layouts and the
// identifiers, written from the records the command layer decodes.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "commands/status_commands.h"

namespace HvBidi {

// A packed version as major.minor.build in lowercase hex, 2, 2 and 4 digits: 01.02.0034.
std::string FirmwareVersionText(std::uint32_t packed);

// The result codes are not part of the documents.
nlohmann::json PrinterStatusToJson(const PrinterStatus& status);
nlohmann::json FirmwareVersionToJson(const FirmwareVersion& version);
nlohmann::json FirmwareVersionHvq9ToJson(const FirmwareVersionHvq9& version);
nlohmann::json FirmwareVersionHvq500ToJson(const FirmwareVersionHvq500& version);
nlohmann::json IdentifiersToJson(const Identifiers& ids);

}  // namespace HvBidi
