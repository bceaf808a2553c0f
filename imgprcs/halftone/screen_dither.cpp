// Screen dither and direct levels.
#include "imgprcs/halftone/screen_dither.h"

#include "tables/tables.h"

namespace imgprcs {

// Each plane's matrix is given as entries, rows, entries per row and shift, matching the table
// sizes; doubled gives two dots per pixel.
ScreenDither MakeScreenDither(bool doubled) {
    namespace t = halftone_tables;
    ScreenDither d;
    d.planes[0] = {t::kScreenK, 12, 24, 12};
    d.planes[1] = {t::kScreenY, 16, 16, 0};
    d.planes[2] = {t::kScreenC, 4, 68, 16};
    d.planes[3] = {t::kScreenM, 4, 68, 52};
    d.planes[4] = {t::kScreenWhite, 12, 24, 12};
    d.doubled = doubled;
    return d;
}

void DitherPlane(const ScreenDither& dither, int plane, const std::uint16_t* in,
                 std::int32_t pixels, std::uint8_t* out, std::int32_t outBytes, std::int64_t line) {
    // A bad plane, a null buffer or an empty matrix leaves out unchanged.
    if (plane < 0 || plane >= kHalftonePlanes || in == nullptr || out == nullptr) {
        return;
    }
    const DitherMatrix& m = dither.planes[plane];
    if (m.entries == nullptr || m.rows <= 0 || m.perRow <= 0) {
        return;
    }
    const int dotsPerPixel = dither.doubled ? 2 : 1;
    const std::int32_t n = FittingPixels(pixels, outBytes, dotsPerPixel);
    if (line < 0) {
        line = 0;
    }
    // Row and start entry once per line; the pixel loop has no division.
    const std::uint8_t* row = m.entries + (line % m.rows) * m.perRow;
    std::int32_t e = static_cast<std::int32_t>(((line / m.rows) * (m.perRow - m.shift)) % m.perRow);
    const std::int32_t end = m.perRow;

    unsigned acc = 0;
    int bits = 0;
    std::int32_t o = 0;
    for (std::int32_t x = 0; x < n; ++x) {
        // The top 8 bits are compared; a dot is set where the entry is below v, so v = 0 sets
        // none.
        const unsigned v = static_cast<unsigned>(in[x] >> 8);
        for (int k = 0; k < dotsPerPixel; ++k) {
            acc = (acc << 1) | (row[e] < v ? 1u : 0u);
            if (++e == end) {
                e = 0;
            }
            if (++bits == 8) {
                out[o++] = static_cast<std::uint8_t>(acc);
                acc = 0;
                bits = 0;
            }
        }
    }
    // A last part byte is left-aligned with zero low bits.
    if (bits != 0) {
        out[o] = static_cast<std::uint8_t>(acc << (8 - bits));
    }
}

void PackLevels(const std::uint16_t* in, std::int32_t pixels, std::uint8_t* out,
                std::int32_t outBytes, bool doubled) {
    if (in == nullptr || out == nullptr) {
        return;
    }
    const std::int32_t n = FittingPixels(pixels, outBytes, doubled ? 4 : 2);
    unsigned acc = 0;
    int bits = 0;
    std::int32_t o = 0;
    for (std::int32_t x = 0; x < n; ++x) {
        // The top two bits give the level 0 to 3.
        const unsigned level = static_cast<unsigned>(in[x] >> 14);
        if (doubled) {
            // level * 5 repeats the 2-bit level in both halves of the nibble, e.g. 2 gives 1010
            // and 3 gives 1111, so both doubled dots match.
            acc = (acc << 4) | (level * 5u);
            bits += 4;
        } else {
            acc = (acc << 2) | level;
            bits += 2;
        }
        if (bits == 8) {
            out[o++] = static_cast<std::uint8_t>(acc);
            acc = 0;
            bits = 0;
        }
    }
    if (bits != 0) {
        out[o] = static_cast<std::uint8_t>(acc << (8 - bits));
    }
}

}  // namespace imgprcs
