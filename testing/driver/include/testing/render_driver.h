// A driver folder with the render plug-in installed: the generated colour and setting files, the
// plug-in module, and the model file of the driver that names it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "driver/common/engine_records.h"
#include "driver/common/private_devmode.h"

namespace hvtest {

inline constexpr std::string_view kPluginFile = "HVQ9Uni.so";

// Writes the driver folder's files, copies `plugin` in as "HVQ9Uni.so" and writes
// "<driverName>.model" (`modelText`, or the default model naming the plug-in). False with the
// reason on failure.
bool InstallRenderDriver(const std::filesystem::path& folder, std::string_view driverName,
                         const std::filesystem::path& plugin, std::string* why,
                         std::string_view modelText = {});

// Adds a platen to the driver folder's platen list (after the others), so that the form whose
// platen id it is prints on its own platen. False with the reason when the list does not read,
// already has the id, or cannot be written.
bool AddPlatenEntry(const std::filesystem::path& folder, std::int32_t id,
                    const drvcommon::PlatenEntry& platen, std::string* why);

// Puts the advanced block in force with white under colour: the halftone type, the row
// compression and the driver folder's tables of those names; `film` marks a film page.
void WriteAdvancedWhiteBlock(drvcommon::OemPrivateDevMode& devmode, std::int32_t halftoneType,
                             std::int32_t compressMode, bool film, std::string_view calibration,
                             std::string_view lut);

}  // namespace hvtest
