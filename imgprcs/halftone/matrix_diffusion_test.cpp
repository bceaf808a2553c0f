// Matrix-modulated error diffusion: value mapping, the built-in solid case, blank pixels,
// line parity and counters, packing at odd widths in both directions.
#include <gtest/gtest.h>

#include <vector>

#include "imgprcs/halftone/matrix_diffusion.h"
#include "test_patterns.h"

namespace imgprcs {
namespace {

using halftone_test::Line;
using halftone_test::Unpack;

TEST(MatrixDiffusion, ValueMapping) {
    struct Case {
        std::uint16_t x;
        std::int16_t v;
    } cases[] = {{0, 0},       {31, 0},       {32, 1},      {10880, 171},
                 {32640, 512}, {65280, 1023}, {65535, 1023}};
    for (const Case& c : cases) {
        EXPECT_EQ(MatrixValue(c.x), c.v) << c.x;
    }
}

TEST(MatrixDiffusion, SolidPixelsPrintAndStoreZeroWithTheBuiltInSet) {
    auto e = MatrixDiffusion::Create(BuiltInParams(), false, 20);
    ASSERT_TRUE(e);
    Line line(20, 65280, 3);
    e->HalfALine(line.rows, 2);
    EXPECT_EQ(line.out[0][0], 0xFF);
    EXPECT_EQ(line.out[0][1], 0xFF);
    EXPECT_EQ(line.out[0][2], 0xF0);
    const auto& r = e->record(0);
    for (int c = 0; c < 20; ++c) {
        EXPECT_EQ(r.error[static_cast<std::size_t>(6 + 3 * c)], 0) << c;  // row 0 written first
    }
}

TEST(MatrixDiffusion, BlankPixelsNeverPrint) {
    for (int levels : {2, 4}) {
        auto e = MatrixDiffusion::Create(BuiltInParams(), false, 64);
        for (int lineNo = 0; lineNo < 8; ++lineNo) {
            Line line(64, 0, 16);
            e->ColourWhiteLine(line.rows, levels);
            for (int p = 0; p < 5; ++p) {
                for (int b = 0; b < 64 * (levels == 2 ? 1 : 2) / 8; ++b) {
                    EXPECT_EQ(line.out[p][static_cast<std::size_t>(b)], 0);
                }
            }
        }
    }
}

TEST(MatrixDiffusion, LineParityRowRotationAndCounters) {
    auto e = MatrixDiffusion::Create(BuiltInParams(), false, 300);
    Line line(300, 30000, 38);
    const int states[] = {1, 2, 0, 1};
    for (int lineNo = 0; lineNo < 4; ++lineNo) {
        e->HalfALine(line.rows, 2);
        EXPECT_EQ(e->record(0).lineCount, lineNo + 1);
        EXPECT_EQ(e->record(0).rowState, states[lineNo]);
        EXPECT_EQ(e->record(0).row, lineNo + 1);
        // 300 dots forward advance the column counter by 44, backward take it back.
        EXPECT_EQ(e->record(0).column, lineNo % 2 == 0 ? 44 : 0);
        // The half-B group has its own counters.
        EXPECT_EQ(e->record(2).lineCount, 0);
    }
    e->Reset();
    EXPECT_EQ(e->record(0).lineCount, 0);
    EXPECT_EQ(e->record(0).rowState, 0);
    EXPECT_EQ(e->record(0).row, 4);  // counters keep running
}

TEST(MatrixDiffusion, PacksExactlyTheLinesDotsInBothDirections) {
    for (int levels : {2, 4}) {
        for (bool doubled : {false, true}) {
            const int dots = doubled ? 26 : 13;
            const int bits = levels == 2 ? 1 : 2;
            const int bytes = (dots * bits + 7) / 8;
            auto e = MatrixDiffusion::Create(BuiltInParams(), doubled, 13);
            for (int lineNo = 0; lineNo < 2; ++lineNo) {
                Line line(13, 65280, bytes);
                e->HalfALine(line.rows, levels);
                const auto d = Unpack(line.out[0].data(), bytes * 8 / bits, bits);
                for (int c = 0; c < bytes * 8 / bits; ++c) {
                    EXPECT_EQ(d[static_cast<std::size_t>(c)], c < dots ? (1 << bits) - 1 : 0)
                        << "levels " << levels << " doubled " << doubled << " line " << lineNo;
                }
                EXPECT_EQ(line.out[0][static_cast<std::size_t>(bytes)], 0xAA);
            }
        }
    }
    // 13 pixels: 2 bytes at two levels, 4 at four.
    EXPECT_EQ((13 + 7) / 8, 2);
    EXPECT_EQ((13 * 2 + 7) / 8, 4);
}

TEST(MatrixDiffusion, ShortRowsAreNeverOverrun) {
    auto e = MatrixDiffusion::Create(BuiltInParams(), false, 100);
    Line line(100, 65280, 3);  // room for 24 dots only
    e->HalfALine(line.rows, 2);
    EXPECT_EQ(line.out[0][3], 0xAA);
    Line wide(500, 65280, 80);  // wider than the engine
    e->HalfALine(wide.rows, 2);
    EXPECT_EQ(wide.out[0][12], 0xF0);  // 100 dots: the engine's width
    EXPECT_EQ(wide.out[0][13], 0xAA);
}

TEST(MatrixDiffusion, RefusesShiftsAndWidthsOutOfRange) {
    MatrixParams p = BuiltInParams();
    p.g3 = 16;
    EXPECT_FALSE(MatrixDiffusion::Create(p, false, 10));
    EXPECT_FALSE(MatrixDiffusion::Create(BuiltInParams(), false, 0));
    EXPECT_TRUE(MatrixDiffusion::Create(BuiltInParams(), false, 1));
}

}  // namespace
}  // namespace imgprcs
