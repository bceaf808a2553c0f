// Writes small PNG files of any colour type and depth for the picture tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pngtest {

struct PngImage {
    std::uint32_t width = 1, height = 1;
    int colourType = 2;  // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<std::uint8_t> pixels;   // packed rows as the format stores them
    std::vector<std::uint8_t> palette;  // RGB triples
    std::vector<std::uint8_t> trns;     // palette alpha values
};

void WritePng(const std::filesystem::path& file, const PngImage& image);

// The eight bytes every PNG file starts with.
inline constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};

// One chunk as a file holds it: length, type, data and CRC.
std::string Chunk(std::string_view type, std::string_view data);
// The data of a header chunk (8-bit RGB, not interlaced).
std::string HeaderData(std::uint32_t width, std::uint32_t height);

// An RGBA picture of w x h from a function of (x, y) -> {r, g, b, a}.
template <class F>
PngImage Rgba(std::uint32_t w, std::uint32_t h, F colour) {
    PngImage s{w, h, 6, 8, false, {}, {}, {}};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (const std::uint8_t v : colour(x, y))
                s.pixels.push_back(v);
    return s;
}

}  // namespace pngtest
