// The maintenance tool's pictures: placement drawings (the platen seen from above with the sheet
// or shirt on it), the printer's panel with its Print button, and examples of judged prints,
// drawn as plain line drawings and written as 24-bit BMP files.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace maintenancebitmaps {

struct Picture {
    std::uint16_t id;
    std::string_view what;
    int width;
    int height;
};

// Every picture, by id.
std::span<const Picture> Pictures();

// The picture's BMP file; empty for an id that is not one of ours.
std::vector<std::uint8_t> Draw(std::uint16_t id);

}  // namespace maintenancebitmaps
