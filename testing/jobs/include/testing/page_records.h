// The two records a test or benchmark opens the engine with for one page: the values a plain
// page gets from the driver, and setters for what the tests vary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "HVQ9ImgPrcs.h"

namespace hvtest {

// The ink set-ups of a page. Film is white under colour, mirrored for a transfer film.
enum class InkSetup { kColour, kWhiteUnder, kWhiteOnly, kFilm };

struct PageRecords {
    ImgJobParams job{};
    ImgProcessSettings settings{};
};

// Starts from a colour page at 600 x 1200 with PackBits rows, one copy, on a 4200 x 4800
// platen named "test", the colour tables chosen by the engine; every other field is zero.
class PageBuilder {
  public:
    PageBuilder();

    PageBuilder& Inks(InkSetup inks);
    // Lengths in 1/600 inch.
    PageBuilder& Platen(std::string_view name, std::int32_t width, std::int32_t height);
    PageBuilder& JobName(std::string_view name);
    PageBuilder& Resolution(std::int32_t horizontalClass, std::int32_t verticalCode);
    // 0 none, 1 PackBits, 2 zlib.
    PageBuilder& Compression(std::int32_t mode);
    PageBuilder& Halftone(std::int32_t type);
    // Names the colour tables, which turns the engine's own choice off.
    PageBuilder& ColourTables(std::string_view calibration, std::string_view lut);
    PageBuilder& WhiteReduction(bool on);
    PageBuilder& TwoLayerWhite(bool on);

    PageRecords Build() const { return page_; }

  private:
    PageRecords page_;
};

// Text into a fixed field, cut at the field's size; the rest of the field is zeroed.
void SetField(char* field, std::size_t size, std::string_view text);
template <std::size_t N>
void SetField(char (&field)[N], std::string_view text) {
    SetField(field, N, text);
}

}  // namespace hvtest
