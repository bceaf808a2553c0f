// The driver's platens, one row each, in the order of the platen list and the model's forms:
// the row's position is its form index (platen id 200 + position) and, for the first six, the
// settings page's combo position. The built-in table of the engine records, the platen list
// "HVQ9.znpi" and the model file's forms are all made from these rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace drvcommon {

struct PlatenRow {
    std::string_view name;   // at most 31 characters
    std::int32_t width = 0;  // 1/600 inch
    std::int32_t height = 0;
    std::int32_t xOffset = 0;
    std::int32_t yOffset = 0;
    std::uint8_t builtIn = 0;  // its index in the built-in table (the record's platen index)
};

inline constexpr PlatenRow kPlatens[] = {
    {"24x24", 14400, 14400, -3000, -1169, 5}, {"18x22", 10800, 13200, -1200, -694, 6},
    {"16x18", 9600, 10800, -600, -600, 1},    {"14x16", 8400, 9600, 0, 0, 2},
    {"10x12", 6000, 7200, 1200, 1200, 3},     {"7 x 8", 4200, 4800, 2100, 1800, 4},
    {"16x21", 9600, 12600, -600, -591, 0},    {"24x34", 14400, 20400, -3000, -1169, 7},
};
inline constexpr std::size_t kPlatenCount = std::size(kPlatens);
// The settings page maps its first six combo positions to built-in platens.
inline constexpr std::size_t kPagePlatens = 6;
inline constexpr std::int32_t kDefaultFormIndex = 3;  // "14x16"
inline constexpr std::int32_t kPlatenIdBase = 200;    // platen id = form index + 200

// The record's platen index of a combo position: 0 for a position past the page's six.
constexpr std::uint8_t PlatenIndexOfPosition(std::int32_t position) {
    return position >= 0 && static_cast<std::size_t>(position) < kPagePlatens
               ? kPlatens[static_cast<std::size_t>(position)].builtIn
               : std::uint8_t{0};
}

}  // namespace drvcommon
