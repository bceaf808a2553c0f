/*
 * Builds PNG test fixtures in two ways: as raw bytes, where Chunk frames a type and its data with
 * a big-endian length and a zlib CRC so damaged files can be put together by hand, and as whole
 * files written through libpng from a PngImage. WritePng hands libpng the image's header fields,
 * its palette and its transparency values. It then pads or cuts the pixel bytes to the row size
 * libpng computes, and writes every row at once.
 */
#include "png_fixture.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace pngtest {
namespace {

// Most significant byte first, as PNG stores every 32-bit number; each cast to char keeps only the
// low 8 bits of its shift.
std::string BigEndian(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

}  // namespace

std::string Chunk(std::string_view type, std::string_view data) {
    const std::string typed = std::string(type) + std::string(data);
    // The CRC covers the type and the data but not the length, so it is taken over their
    // concatenation.
    const auto crc =
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    return BigEndian(static_cast<std::uint32_t>(data.size())) + typed +
           BigEndian(static_cast<std::uint32_t>(crc));
}

std::string HeaderData(std::uint32_t width, std::uint32_t height) {
    // Width and height take 8 bytes and the fixed tail takes 5, which makes the 13 bytes an IHDR
    // chunk holds.
    return BigEndian(width) + BigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
}

void WritePng(const std::filesystem::path& file, const PngImage& s) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + file.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; the write struct and the file are released
    // before the throw.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("libpng refused the fixture");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Only whole RGB triples become palette entries; one or two bytes left over at the end are
    // dropped.
    for (std::size_t i = 0; i + 2 < s.palette.size(); i += 3)
        palette.push_back({s.palette[i], s.palette[i + 1], s.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!s.trns.empty())
        png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
    png_write_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(s.height);
    // A copy, resized so that short or empty pixel data is padded with zeros and long data is cut,
    // leaving exactly height rows of rowBytes each.
    std::vector<std::uint8_t> pixels = s.pixels;
    pixels.resize(rowBytes * s.height);
    for (std::uint32_t y = 0; y < s.height; ++y)
        rows[y] = pixels.data() + rowBytes * y;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

}  // namespace pngtest
