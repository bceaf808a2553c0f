// The settings values the colour stage works from, taken once from the engine's copies of the
// job and settings records so that the stage does not depend on their layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "imgprcs/records.h"

namespace imgprcs::colour {

struct ColourConfig {
    // Job.
    std::int32_t inkMode = 0;   // 3 = black ink only
    std::int32_t filmMode = 0;  // nonzero = film (DTF)

    // Resolution.
    std::int32_t horizontalClass = 0;  // 3 = 1200 dpi across

    // Print mode.
    std::int32_t whiteInk = 0;
    std::int32_t whiteMode = 0;        // 1, 2 or 3 (3 already turned into 1 for white-only pages)
    std::int32_t whiteBlendLevel = 0;  // 0 to 40
    std::int32_t highlightLevel = 1;   // 1 to 13
    std::int32_t whiteAmountScaled = 0;
    std::int32_t maskFloor = 0;
    std::int32_t whiteLayers = 0;
    std::int32_t whiteness = 0;
    std::int32_t channelCapacity = 0;
    std::int32_t whiteReduction = 0;
    std::int32_t ecoMode = 0;

    // Key colour knock-out.
    std::int32_t keyColourOn = 0;
    std::array<std::uint8_t, 3> keyColour{};  // red, green, blue
    std::int32_t keyTolerance = 0;

    // LUT adjustments (0 = off).
    std::int32_t chromaLevel = 0;
    std::int32_t toneLevel = 0;
    std::int32_t improveLevel = 0;

    // Colour balance -5 to +5 for C, M, Y, K.
    std::array<std::int32_t, 4> balance{};

    // Files; a bare name is taken from the driver folder, a path only inside it.
    std::string calibrationPath;
    std::string lutPath;
    std::string improvePath;

    // Ink limit.
    std::int32_t inkLimitPercent = 0;
    float inkLimitDivisor = 1.0f;

    std::int32_t colourOff = 0;
    std::int32_t rasterCalibrate = 0;
    std::int32_t solidSeparation = 0;
};

// Copies the values from the records; an unterminated path field becomes an empty path, which
// no reader accepts.
ColourConfig MakeColourConfig(const ImgProcessSettings& settings, const ImgJobParams& job);

}  // namespace imgprcs::colour
