// Plain row views that the halftone engines work on: one 16-bit input row and one packed output
// row per plane, so the engines need no line records and can be driven from any caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imgprcs {

inline constexpr int kHalftonePlanes = 5;

struct HalftoneRows {
    // Input rows by plane (K, Y, C, M, white); null for a plane that is absent.
    const std::uint16_t* in[kHalftonePlanes] = {};
    // Output rows by plane; null for a plane that is absent.
    std::uint8_t* out[kHalftonePlanes] = {};
    // Pixels of every input row.
    std::int32_t pixels = 0;
    // Bytes of every output row; no engine writes past them.
    std::int32_t outBytes = 0;
};

// Pixels whose dots fit in `outBytes` at `bitsPerPixel` output bits per input pixel.
inline std::int32_t FittingPixels(std::int32_t pixels, std::int32_t outBytes, int bitsPerPixel) {
    if (pixels <= 0 || outBytes <= 0) {
        return 0;
    }
    const std::int64_t fit = static_cast<std::int64_t>(outBytes) * 8 / bitsPerPixel;
    return pixels < fit ? pixels : static_cast<std::int32_t>(fit);
}

}  // namespace imgprcs
