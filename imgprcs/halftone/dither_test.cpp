// Screen dither and direct levels: dot rules, tile offsets, packing of partial bytes.
#include <gtest/gtest.h>

#include <vector>

#include "imgprcs/halftone/screen_dither.h"
#include "patterns_testing.h"

namespace imgprcs {
namespace {

using halftone_test::Unpack;

// Dithers `pixels` copies of one value on one plane and returns the whole buffer, whose four bytes
// past `outBytes` start as 0xAA so any write beyond the row shows.
std::vector<std::uint8_t> Dither(int plane, std::uint16_t value, int pixels, bool doubled,
                                 std::int64_t line, int outBytes = 64) {
    const ScreenDither d = MakeScreenDither(doubled);
    std::vector<std::uint16_t> in(static_cast<std::size_t>(pixels), value);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(outBytes) + 4, 0xAA);
    DitherPlane(d, plane, in.data(), pixels, out.data(), outBytes, line);
    return out;
}

TEST(ScreenDither, DotRules) {
    const ScreenDither d = MakeScreenDither(false);
    for (int plane = 0; plane < kHalftonePlanes; ++plane) {
        SCOPED_TRACE(plane);
        const DitherMatrix& m = d.planes[plane];
        for (int line = 0; line < 2 * m.rows; ++line) {
            // Two tile widths of pixels and two tile heights of lines make both the column wrap
            // and the per-pass shift show up.
            const int pixels = m.perRow * 2;
            const auto solid = Unpack(Dither(plane, 65280, pixels, false, line).data(), pixels, 1);
            const auto none = Unpack(Dither(plane, 0, pixels, false, line).data(), pixels, 1);
            // 0x7F00 has 127 in its high byte, so the expected dot is set exactly where the tile
            // entry is below 127.
            const auto half = Unpack(Dither(plane, 0x7F00, pixels, false, line).data(), pixels, 1);
            const std::uint8_t* row = m.entries + (line % m.rows) * m.perRow;
            const int start = ((line / m.rows) * (m.perRow - m.shift)) % m.perRow;
            for (int x = 0; x < pixels; ++x) {
                // Full value dots every pixel and zero none, whatever the entries.
                EXPECT_EQ(solid[static_cast<std::size_t>(x)], 1);
                EXPECT_EQ(none[static_cast<std::size_t>(x)], 0);
                EXPECT_EQ(half[static_cast<std::size_t>(x)],
                          row[(start + x) % m.perRow] < 127 ? 1 : 0);
            }
        }
    }
}

TEST(ScreenDither, TileStartEntries) {
    // A dot appears exactly where the entry is below the value, so a value one above a matrix
    // entry locates that entry. K starts at 0, 12, 0 on lines 0, 12, 24; C at 0, 52, 36 on
    // lines 0, 4, 8.
    const ScreenDither d = MakeScreenDither(false);
    struct Case {
        int plane;
        std::int64_t line;
        int start;
    } cases[] = {{0, 0, 0}, {0, 12, 12}, {0, 24, 0}, {2, 0, 0}, {2, 4, 52}, {2, 8, 36}};
    for (const Case& c : cases) {
        const DitherMatrix& m = d.planes[c.plane];
        const std::uint8_t e0 = m.entries[(c.line % m.rows) * m.perRow + c.start];
        // One pixel with e0 + 1 in its high byte gives a dot; e0 itself gives none, so the
        // comparison is strict and the first pixel reads the start entry.
        const auto dots = Unpack(
            Dither(c.plane, static_cast<std::uint16_t>((e0 + 1) << 8), 1, false, c.line).data(), 1,
            1);
        EXPECT_EQ(dots[0], 1) << c.plane << " line " << c.line;
        const auto none = Unpack(
            Dither(c.plane, static_cast<std::uint16_t>(e0 << 8), 1, false, c.line).data(), 1, 1);
        EXPECT_EQ(none[0], 0) << c.plane << " line " << c.line;
    }
}

TEST(ScreenDither, PartialBytesAndDoubling) {
    auto plain = Dither(1, 65280, 13, false, 0);
    EXPECT_EQ(plain[0], 0xFF);
    EXPECT_EQ(plain[1], 0xF8);  // five dots in the high bits
    EXPECT_EQ(plain[2], 0xAA);  // untouched
    // Each pixel gives two dots: 26 bits fill three bytes and the two high bits of the fourth, so
    // 0xC0.
    auto doubled = Dither(1, 65280, 13, true, 0);
    EXPECT_EQ(doubled[0], 0xFF);
    EXPECT_EQ(doubled[1], 0xFF);
    EXPECT_EQ(doubled[2], 0xFF);
    EXPECT_EQ(doubled[3], 0xC0);  // 26 dots
    EXPECT_EQ(doubled[4], 0xAA);
    // The row length bounds the write even when the line is longer.
    auto clipped = Dither(1, 65280, 40, false, 0, 2);
    EXPECT_EQ(clipped[1], 0xFF);
    EXPECT_EQ(clipped[2], 0xAA);
}

TEST(ScreenDither, DoubledDotsUseConsecutiveEntries) {
    const ScreenDither d = MakeScreenDither(true);
    const DitherMatrix& m = d.planes[0];
    std::vector<std::uint16_t> in(static_cast<std::size_t>(m.perRow), 0x7F00);
    // perRow pixels doubled give 2 * perRow one-bit dots, perRow / 4 bytes, plus one spare byte.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(m.perRow) / 4 + 1);
    DitherPlane(d, 0, in.data(), m.perRow, out.data(), static_cast<std::int32_t>(out.size()), 0);
    const auto dots = Unpack(out.data(), 2 * m.perRow, 1);
    for (int k = 0; k < 2 * m.perRow; ++k) {
        // Dot k reads entry k mod perRow, so pixel i uses entries 2i and 2i + 1, and the second
        // half of the line wraps to the start of the row.
        EXPECT_EQ(dots[static_cast<std::size_t>(k)], m.entries[k % m.perRow] < 127 ? 1 : 0) << k;
    }
}

TEST(DirectLevels, LevelsAndPacking) {
    struct Case {
        std::uint16_t value;
        int level;
    } cases[] = {{0x0000, 0}, {0x3FFF, 0}, {0x4000, 1}, {0x8000, 2}, {0xC000, 3}, {0xFF00, 3}};
    for (const Case& c : cases) {
        std::uint8_t out[2] = {0, 0xAA};
        PackLevels(&c.value, 1, out, 1, false);
        EXPECT_EQ(out[0], c.level << 6) << c.value;
        PackLevels(&c.value, 1, out, 1, true);
        // Doubled, the level is written twice in a nibble: level 3 times 5 is 15, 1111; the second
        // byte stays untouched.
        EXPECT_EQ(out[0], (c.level * 5) << 4) << c.value;
        EXPECT_EQ(out[1], 0xAA);
    }
    // 13 pixels: four bytes, the last with one level in its two high bits.
    std::vector<std::uint16_t> in(13, 0x8000);
    std::vector<std::uint8_t> out(6, 0x55);
    PackLevels(in.data(), 13, out.data(), 6, false);
    // Level 2 packs as 10 per pixel, so four pixels make 0xAA; byte 4 keeps 0x55, so nothing past
    // 26 bits is written.
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[3], 0x80);
    EXPECT_EQ(out[4], 0x55);
    // Doubled level 2 is the nibble 1010.
    PackLevels(in.data(), 3, out.data(), 6, true);
    EXPECT_EQ(out[0], 0xAA);
    // Three doubled pixels take 12 bits: pixels 0 and 1 fill byte 0 and pixel 2 the high nibble of
    // byte 1.
    EXPECT_EQ(out[1], 0xA0);
}

}  // namespace
}  // namespace imgprcs
