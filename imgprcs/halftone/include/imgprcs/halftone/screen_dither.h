// Screen dither (halftone type 0) and direct two-bit levels (type 4): the two halftone types
// without error state.
#pragma once

#include <cstdint>

#include "imgprcs/halftone/rows.h"

namespace imgprcs {

// One plane's clustered-dot threshold matrix; each vertical tile starts (entries - shift)
// entries further along the row.
struct DitherMatrix {
    const std::uint8_t* entries = nullptr;
    std::int32_t rows = 0;
    std::int32_t perRow = 0;
    std::int32_t shift = 0;
};

struct ScreenDither {
    DitherMatrix planes[kHalftonePlanes];
    bool doubled = false;
};

// The dither with the built-in matrices; `doubled` makes two dots of each pixel.
ScreenDither MakeScreenDither(bool doubled);

// Dithers one plane of line `line`: one dot per pixel (two when doubled), packed most
// significant first, a partial last byte padded with zeros. Writes at most `outBytes` bytes.
void DitherPlane(const ScreenDither& dither, int plane, const std::uint16_t* in,
                 std::int32_t pixels, std::uint8_t* out, std::int32_t outBytes, std::int64_t line);

// Packs one plane as levels value >> 14, four per byte, or doubled (each level twice) two per
// byte, first pixel in the high bits. Writes at most `outBytes` bytes.
void PackLevels(const std::uint16_t* in, std::int32_t pixels, std::uint8_t* out,
                std::int32_t outBytes, bool doubled);

}  // namespace imgprcs
