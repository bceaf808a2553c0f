// Noise-threshold error diffusion: the dot rules of both engines as tables, scan directions,
// seed order, packing at odd widths and repeatability.
#include <gtest/gtest.h>

#include <vector>

#include "imgprcs/halftone/noise_diffusion.h"
#include "tables/tables.h"
#include "test_patterns.h"

namespace imgprcs {
namespace {

using halftone_test::Line;
using halftone_test::Unpack;

TEST(NoiseDiffusion, WeightedDotRules) {
    struct Case {
        std::int32_t v, left, up;
        std::uint8_t noise;
        std::int32_t error;
        bool dot, stepped;
    } cases[] = {
        // Blank: the term (U + 7L) >> 3, then -0x950000 or, below -0x30000, +0x40000.
        {0, 0, 0, 2, -0x950000, false, false},
        {0, -0x30000, -0x30000, 2, -0x30000 - 0x950000, false, false},
        {0, -0x30001, -0x30001, 2, -0x30001 + 0x40000, false, false},
        // Solid: always a dot, the noise index stays.
        {65280, 0, 0, 222, 0, true, false},
        {65280, 0x100, 0x300, 222, 0x200, true, false},
        // Above 512: even weights; threshold (v / 320 + noise) << 16, here (20 + noise) << 16.
        {6400, 0, 0, 10, 6400 * 256, false, true},
        {6400, 0, 0, 2, 6400 * 256 - 0xFF0000, true, true},
        {6400, 0x100000, 0, 10, 6400 * 256 + 0x80000 - 0xFF0000, true, true},
        // 33..512: (U + 3L) >> 2; 1..32: (U + 7L) >> 3.
        {100, 0x40000, 0x40000, 2, 100 * 256 + 0x40000 - 0xFF0000, true, true},
        {20, 0x8000, 0, 0, 20 * 256 + 0x7000 - 0xFF0000, true, true},
        {20, 0, 0x8000, 1, 20 * 256 + 0x1000, false, true},
    };
    for (const Case& c : cases) {
        const NoiseDot d = WeightedNoiseDot(c.v, c.left, c.up, c.noise);
        EXPECT_EQ(d.error, c.error) << c.v << " " << c.left << " " << c.up;
        EXPECT_EQ(d.dot, c.dot) << c.v;
        EXPECT_EQ(d.stepped, c.stepped) << c.v;
    }
    // The threshold is inclusive.
    const std::int32_t v = 3200;  // v / 320 = 10
    EXPECT_TRUE(WeightedNoiseDot(v, 2 * ((12 << 16) - v * 256), 0, 2).dot);
    EXPECT_FALSE(WeightedNoiseDot(v, 2 * ((12 << 16) - v * 256) - 2, 0, 2).dot);
}

TEST(NoiseDiffusion, EvenDotRules) {
    struct Case {
        std::int32_t v, left, up;
        std::uint8_t noise;
        std::int16_t seed;
        std::int32_t error;
        bool dot, stepped;
    } cases[] = {
        {0, 0x10000, 0x10000, 2, -7, -7 * 65536, false, true},
        {65280, 0, 0, 200, 0, 0, true, false},
        {1000, 0, 0, 3, 0, 1000 * 256, true, true},  // 256000 >= 3 << 16 = 196608
        {1000, 0, 0, 4, 0, 1000 * 256 - 0xFF0000 + 0xFF0000, false, true},
        {1000, 0x20000, 0, 4, 0, 1000 * 256 + 0x10000, true, true},
    };
    for (const Case& c : cases) {
        const NoiseDot d = EvenNoiseDot(c.v, c.left, c.up, c.noise, c.seed);
        const std::int32_t expected = c.dot && c.v != 65280 ? c.error - 0xFF0000 : c.error;
        EXPECT_EQ(d.error, expected) << c.v << " noise " << int{c.noise};
        EXPECT_EQ(d.dot, c.dot) << c.v << " noise " << int{c.noise};
        EXPECT_EQ(d.stepped, c.stepped) << c.v;
    }
}

TEST(NoiseDiffusion, ScanDirectionsAndSeedOrder) {
    // Type 1 at v = 0 stores the seed table in order along the scan, so the written row shows
    // the direction: colour left to right on line 1, white right to left; line 2 the reverse.
    const int n = 10;
    auto e = NoiseDiffusion::Create(NoiseKind::kEven, n, 5, false);
    ASSERT_TRUE(e);
    Line line(n, 0, 2);
    for (int lineNo = 0; lineNo < 2; ++lineNo) {
        e->HalfALine(line.rows);
        e->WhiteLine(line.rows);
        for (int plane : {0, 4}) {
            const auto& c = e->channel(plane);
            const bool leftToRight = (plane == 0) == (lineNo == 0);
            for (int k = 0; k < n; ++k) {
                const int x = leftToRight ? k : n - 1 - k;
                // The written row is now the previous row.
                EXPECT_EQ(c.error[static_cast<std::size_t>(c.previousRow + 2 * x)],
                          halftone_tables::kErrorSeeds[lineNo * n + k] * 65536)
                    << "plane " << plane << " line " << lineNo << " x " << x;
            }
            EXPECT_EQ(line.out[plane][0], 0);
        }
    }
}

TEST(NoiseDiffusion, PacksExactlyTheLinesDots) {
    for (NoiseKind kind : {NoiseKind::kEven, NoiseKind::kWeighted}) {
        for (int width : {1, 7, 8, 12, 13}) {
            for (bool doubled : {false, true}) {
                const int dots = doubled ? 2 * width : width;
                const int bytes = (dots + 7) / 8;
                auto e = NoiseDiffusion::Create(kind, width, 4, doubled);
                ASSERT_TRUE(e);
                for (int lineNo = 0; lineNo < 2; ++lineNo) {  // both directions
                    Line line(width, 65280, bytes);
                    e->HalfALine(line.rows);
                    const auto d = Unpack(line.out[0].data(), bytes * 8, 1);
                    for (int c = 0; c < bytes * 8; ++c) {
                        EXPECT_EQ(d[static_cast<std::size_t>(c)], c < dots ? 1 : 0)
                            << width << " doubled " << doubled << " line " << lineNo;
                    }
                    EXPECT_EQ(line.out[0][static_cast<std::size_t>(bytes)], 0xAA);
                }
            }
        }
    }
}

TEST(NoiseDiffusion, SolidLineKeepsErrorsAndZeroLinePrintsNothing) {
    auto e = NoiseDiffusion::Create(NoiseKind::kWeighted, 16, 4, false);
    Line zero(16, 0, 2);
    e->HalfALine(zero.rows);
    EXPECT_EQ(zero.out[0][0], 0);
    EXPECT_EQ(zero.out[0][1], 0);
    Line solid(16, 65280, 2);
    std::vector<std::int32_t> before = e->channel(0).error;
    e->HalfALine(solid.rows);
    EXPECT_EQ(solid.out[0][0], 0xFF);
    EXPECT_EQ(solid.out[0][1], 0xFF);
    // Line 2 runs right to left: its first dot (column 15) stores the mean of the right margin
    // and the error above, minus the dot.
    const auto& c = e->channel(0);
    const std::size_t written = static_cast<std::size_t>(c.previousRow);
    const std::size_t above = static_cast<std::size_t>(c.currentRow);
    EXPECT_EQ(c.error[written + 30], (before[written + 32] + before[above + 30]) >> 1);
}

TEST(NoiseDiffusion, EnginesRepeatAndGroupsKeepTheirOwnGenerators) {
    const auto photo = halftone_test::Photo(200, 40, 3);
    auto run = [&](bool halves) {
        auto e = NoiseDiffusion::Create(NoiseKind::kWeighted, 200, 5, false);
        std::vector<std::uint8_t> all;
        for (const auto& row : photo) {
            Line line(200, 0, 25);
            for (int p = 0; p < 5; ++p) {
                line.in[p] = row;
                line.rows.in[p] = line.in[p].data();
            }
            if (halves) {
                e->HalfALine(line.rows);
                e->HalfBLine(line.rows);
            } else {
                e->ColourLine(line.rows);
            }
            e->WhiteLine(line.rows);
            for (int p = 0; p < 5; ++p) {
                all.insert(all.end(), line.out[p].begin(), line.out[p].begin() + 25);
            }
        }
        return all;
    };
    EXPECT_EQ(run(true), run(true));
    EXPECT_EQ(run(false), run(false));
    EXPECT_NE(run(true), run(false));  // the colour line draws all four from one generator
}

TEST(NoiseDiffusion, RefusesBadSizes) {
    EXPECT_FALSE(NoiseDiffusion::Create(NoiseKind::kEven, 0, 4, false));
    EXPECT_FALSE(NoiseDiffusion::Create(NoiseKind::kEven, kMaxHalftoneLineWidth + 1, 4, false));
    EXPECT_FALSE(NoiseDiffusion::Create(NoiseKind::kEven, 10, 6, false));
}

TEST(NoiseDiffusion, ResetReseedsButKeepsTheGenerators) {
    auto e = NoiseDiffusion::Create(NoiseKind::kEven, 8, 4, false);
    Line line(8, 0, 1);
    e->HalfALine(line.rows);
    e->Reset();
    const auto& c = e->channel(0);
    EXPECT_EQ(c.currentRow, 4);
    EXPECT_EQ(c.direction, 1);
    EXPECT_EQ(c.seedCursor, 0);
    EXPECT_EQ(c.error[4], halftone_tables::kErrorSeeds[4] * 65536);
}

}  // namespace
}  // namespace imgprcs
