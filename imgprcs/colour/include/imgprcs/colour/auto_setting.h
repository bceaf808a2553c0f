// The AutoSetting step: the colour tables of a page chosen from its resolution, white settings
// and film mode, and the total ink limit taken from the driver folder's AutoSetting file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "imgprcs/records.h"

namespace imgprcs::colour {

// The 160 bytes of an AutoSetting file that are read.
inline constexpr std::size_t kAutoSettingBytes = 160;

struct AutoSettingFile {
    std::int32_t inkLimitBase = 0;
    std::int32_t fixedInkLimit = 0;
    float fixedDivisor = 0;
    std::array<float, 10> divisors{};  // by inkVolumeComplement 0 to 9
};

// The file names the step asks for (in the driver folder).
std::string_view AutoSettingFileName(std::int32_t horizontalClass, std::int32_t whiteInk,
                                     std::int32_t whiteMode);
std::string_view CalibrationTableName(std::int32_t horizontalClass, std::int32_t verticalCode,
                                      std::int32_t whiteInk, std::int32_t whiteMode,
                                      std::int32_t colourOff, std::int32_t filmMode);
std::string_view LutName(std::int32_t horizontalClass, std::int32_t whiteInk,
                         std::int32_t whiteMode, std::int32_t whiteInkVersion,
                         std::int32_t colourOff, std::int32_t filmMode);
inline constexpr std::string_view kImproveTableName = "HVQ9N.znia";

// Decodes the first 160 bytes of an AutoSetting file: 0 or -521.
std::int32_t ParseAutoSetting(std::span<const std::uint8_t> bytes, AutoSettingFile& out);

// Applies the step to the engine's settings copy when applyAutoSetting is set (else nothing
// changes): 0, -521 or -522. The table paths are written before the file is read.
std::int32_t ApplyAutoSetting(ImgProcessSettings& settings, const ImgJobParams& job);

}  // namespace imgprcs::colour
