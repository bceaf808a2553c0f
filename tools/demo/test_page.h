// The demo's built-in page: colour bars, a grey ramp, a colour gradient and a few shapes on a
// white background (white is no ink, so the under-base follows the artwork).
#pragma once

#include <cstdint>
#include <vector>

namespace demo {

// Rows top to bottom, 3 bytes per pixel (red, green, blue).
std::vector<std::uint8_t> TestPage(int width, int height);

}  // namespace demo
