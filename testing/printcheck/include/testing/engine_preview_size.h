// The preview picture's size for a platen as the engine's own table gives it, for the checker's
// preview rule; for programs and tests that link the engine's band library.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "imgprcs/band/preview.h"

namespace hvtest::printdata {

inline std::optional<std::pair<std::uint32_t, std::uint32_t>> EnginePreviewSize(
    std::uint16_t platenWidth, std::uint16_t platenHeight) {
    const auto g = imgprcs::band::PreviewGeometryOf(platenWidth, platenHeight);
    if (!g) {
        return std::nullopt;
    }
    return std::pair{static_cast<std::uint32_t>(g->pictureWidth),
                     static_cast<std::uint32_t>(g->pictureHeight)};
}

}  // namespace hvtest::printdata
