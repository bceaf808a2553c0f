// Matrix-modulated error diffusion: value mapping, the built-in solid case, blank pixels,
// line parity and counters, packing at odd widths in both directions, the vector pass against
// the scalar one.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "imgprcs/halftone/matrix_diffusion.h"
#include "patterns_testing.h"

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

// Input of line `line`, plane `plane`: blank pixels (values under 32 map to 0) across every plane
// first, then some blank among inked ones, then inked only, with runs at the extremes.
std::uint16_t LaneInput(int line, int plane, int x) {
    const std::uint32_t h = (static_cast<std::uint32_t>(x) * 2654435761u) ^
                            (static_cast<std::uint32_t>(line * 5 + plane + 1) * 40503u * 65537u);
    const std::uint32_t mixed = (h >> 7) % 65536u;
    if (x < 24) {
        return static_cast<std::uint16_t>(h % 32u);
    }
    if (x < 56 && (x + plane + line) % 5 == 0) {
        return 0;
    }
    if (x >= 100 && x < 112) {
        return (x + plane) % 2 == 0 ? 65535 : 32;
    }
    return static_cast<std::uint16_t>(32u + mixed % (65536u - 32u));
}

// Thresholds reach 1020 at most; these g make every matrix row reach it.
constexpr int kHighest = 1020;

MatrixParams LaneParams(const std::array<int, 8>& set) {
    return halftone_test::MatrixParamsOf(
        [&](int r) {
            std::array<int, 8> row = set;
            row[4] -= 3 * r;  // amounts differ by lane
            return row;
        },
        300, 80, 3, 5);
}

// Every line of a four- or five-record group, in the lanes where they take it, gives the dots
// and the errors of its planes run one by one in the scalar pass.
TEST(MatrixDiffusion, LanesMatchTheScalarPass) {
    // Where the lanes take the group: P2 and P3 count at four levels only.
    enum Taken { kRefused, kTaken, kTwoLevels };
    struct Case {
        const char* name;
        std::array<int, 8> p;
        Taken lanes;
    } cases[] = {
        {"built-in", {0, 0, 0, 1023, 1023, 1023, 0, 388}, kTaken},
        {"ordered", {682, 341, 20, 1023, 682, 341, 30, 388}, kTaken},
        {"negative", {250, 250, -120, 900, 470, -35, -20, 388}, kTaken},
        {"wrapping amounts", {400, 200, 0, 20000, -15000, 9000, 100, 32000}, kTaken},
        {"far below", {-30000, -31000, -32768, 500, 300, 100, -32768, 200}, kTaken},
        {"P1 at the reach", {4095 - kHighest, 100, 50, 1023, 682, 341, 30, 388}, kTaken},
        {"P1 past the reach", {4096 - kHighest, 100, 50, 1023, 682, 341, 30, 388}, kRefused},
        {"P7 at the reach", {682, 341, 20, 1023, 682, 341, 4095 - kHighest, 388}, kTaken},
        {"P7 past the reach", {682, 341, 20, 1023, 682, 341, 4096 - kHighest, 388}, kRefused},
        {"P2 above P1", {300, 500, 20, 1023, 682, 341, 30, 388}, kTwoLevels},
        {"release above weak", {682, 341, 20, 1023, 682, 341, 30, -388}, kRefused},
    };
    // Groups: colour at two and four levels, colour with white, colour then white at its own
    // level count.
    struct Group {
        int records, levels, whiteLevels;
    } groups[] = {{4, 2, 0}, {4, 4, 0}, {5, 4, 0}, {5, 4, 2}};
    constexpr int kLaneWidth = 150;  // not a whole number of blocks, doubled or not
    constexpr int kPlaneOfRecord[kMatrixRecords] = {0, 2, 3, 1, 4};
    for (const Case& c : cases) {
        const MatrixParams params = LaneParams(c.p);
        for (const Group& g : groups) {
            for (bool doubled : {false, true}) {
                const std::string what =
                    std::string(c.name) + " records " + std::to_string(g.records) + " levels " +
                    std::to_string(g.levels) + "/" + std::to_string(g.whiteLevels) + " doubled " +
                    std::to_string(doubled);
                auto lanes = MatrixDiffusion::Create(params, doubled, kLaneWidth);
                auto scalar = MatrixDiffusion::Create(params, doubled, kLaneWidth);
                ASSERT_TRUE(lanes && scalar);
                const int bytes = (doubled ? 2 : 1) * kLaneWidth * 2 / 8 + 1;
                constexpr int kLaneLines = 6;  // both directions in each row rotation
                for (int lineNo = 0; lineNo < kLaneLines; ++lineNo) {
                    Line a(kLaneWidth, 0, bytes), b(kLaneWidth, 0, bytes);
                    for (int p = 0; p < 5; ++p) {
                        for (int x = 0; x < kLaneWidth; ++x) {
                            a.in[p][static_cast<std::size_t>(x)] = LaneInput(lineNo, p, x);
                        }
                        b.in[p] = a.in[p];
                    }
                    if (g.records == 4) {
                        lanes->ColourLine(a.rows, g.levels);
                    } else if (g.whiteLevels == 0) {
                        lanes->ColourWhiteLine(a.rows, g.levels);
                    } else {
                        lanes->ColourThenWhiteLine(a.rows, g.levels, g.whiteLevels);
                    }
                    for (int p = 0; p < g.records; ++p) {
                        const int levels = p == 4 && g.whiteLevels != 0 ? g.whiteLevels : g.levels;
                        scalar->PlaneLine(b.rows, p, levels);
                    }
                    for (int p = 0; p < 5; ++p) {
                        ASSERT_EQ(a.out[p], b.out[p])
                            << what << " line " << lineNo << " plane " << p;
                    }
                    for (int r = 0; r < kMatrixRecords; ++r) {
                        ASSERT_EQ(lanes->record(r).error, scalar->record(r).error)
                            << what << " line " << lineNo << " record " << r << " plane "
                            << kPlaneOfRecord[r];
                    }
                }
                const bool taken = c.lanes == kTaken || (c.lanes == kTwoLevels && g.levels == 2);
                EXPECT_EQ(lanes->laneLines(), taken ? kLaneLines : 0) << what;
                EXPECT_EQ(scalar->laneLines(), 0) << what;
            }
        }
    }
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
