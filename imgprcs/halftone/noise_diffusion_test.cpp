// Noise-threshold error diffusion: the dot rules of both engines as tables, scan directions,
// seed order, packing at odd widths and repeatability.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "imgprcs/halftone/noise_diffusion.h"
#include "noise_lanes.h"
#include "patterns_testing.h"
#include "tables/tables.h"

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

// Plane-at-a-time diffusion of the colour line (planes 0-3 from one generator) and white (its
// own), straight from the dot rules: what ColourLine and WhiteLine must reproduce.
struct ReferenceEngine {
    NoiseKind kind;
    int dots;
    bool doubled;
    std::vector<NoiseDiffusion::Channel> channels;
    std::uint32_t colour = 1;
    std::uint32_t white = 1;

    ReferenceEngine(NoiseKind k, int width, int count, bool twice)
        : kind(k), dots(twice ? 2 * width : width), doubled(twice) {
        channels.resize(static_cast<std::size_t>(count));
        for (auto& c : channels) {
            c.error.resize(static_cast<std::size_t>(2 * dots + 16));
            for (std::size_t j = 0; j < c.error.size(); ++j) {
                c.error[j] = halftone_tables::kErrorSeeds[j & 255] * 65536;
            }
        }
    }

    void Plane(const HalftoneRows& rows, int plane, std::uint32_t& generator) {
        auto& c = channels[static_cast<std::size_t>(plane)];
        unsigned noise = NextRandom(generator) >> 3;
        const bool l2r = plane == 4 ? c.direction == 0 : c.direction == 1;
        c.direction ^= 1;
        std::int32_t* row = c.error.data() + c.currentRow;
        const std::int32_t* above = c.error.data() + c.previousRow;
        std::int32_t left = l2r ? row[-2] : row[2 * dots];
        std::fill(rows.out[plane], rows.out[plane] + (dots + 7) / 8, std::uint8_t{0});
        for (int i = 0; i < dots; ++i) {
            const int x = l2r ? i : dots - 1 - i;
            const std::int32_t v =
                std::min<std::int32_t>(rows.in[plane][doubled ? x / 2 : x], 65280);
            const NoiseDot d =
                kind == NoiseKind::kWeighted
                    ? WeightedNoiseDot(v, left, above[2 * x], halftone_tables::kNoise[noise])
                    : EvenNoiseDot(v, left, above[2 * x], halftone_tables::kNoise[noise],
                                   halftone_tables::kErrorSeeds[c.seedCursor]);
            if (kind == NoiseKind::kEven && v == 0) {
                c.seedCursor = (c.seedCursor + 1) & 255;
            }
            noise = (noise + (d.stepped ? 1u : 0u)) & 4095u;
            row[2 * x] = left = d.error;
            if (d.dot) {
                rows.out[plane][x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        std::swap(c.currentRow, c.previousRow);
    }
};

enum class Calls { kHalves, kHalvesTogether, kColourThenWhite };
// Levels piled on the branch edges, or inked levels with an edge now and then (whole words of
// inked pixels take their own path side by side).
enum class Levels { kEdges, kMostlyInked };

struct GroupCase {
    NoiseKind kind;
    int width;
    bool doubled;
    int count;
    Calls calls;
    Levels levels;
};

// Six lines of one case through the group calls, against one plane at a time.
void CheckGroupCalls(const GroupCase& c, std::mt19937& random) {
    static constexpr std::uint16_t kEdges[] = {0, 1, 32, 33, 512, 513, 65279, 65280, 65535};
    auto fill = [&](std::vector<std::uint16_t>& in) {
        for (auto& v : in) {
            const auto pick = random() % (c.levels == Levels::kEdges ? 16 : 256);
            v = pick < 9 ? kEdges[pick]
                         : static_cast<std::uint16_t>(
                               c.levels == Levels::kEdges ? random() : 1 + random() % 65279);
        }
    };
    const int dots = c.doubled ? 2 * c.width : c.width;
    const int bytes = (dots + 7) / 8;
    auto group = NoiseDiffusion::Create(c.kind, c.width, c.count, c.doubled);
    auto planes = NoiseDiffusion::Create(c.kind, c.width, c.count, c.doubled);
    ReferenceEngine reference(c.kind, c.width, c.count, c.doubled);
    ASSERT_TRUE(group && planes);
    for (int lineNo = 0; lineNo < 6; ++lineNo) {
        SCOPED_TRACE(::testing::Message()
                     << "kind " << static_cast<int>(c.kind) << " width " << c.width << " doubled "
                     << c.doubled << " channels " << c.count << " calls "
                     << static_cast<int>(c.calls) << " levels " << static_cast<int>(c.levels)
                     << " line " << lineNo);
        Line a(c.width, 0, bytes);
        for (auto& in : a.in) {
            fill(in);
        }
        Line b = a;
        for (int p = 0; p < 5; ++p) {
            b.rows.in[p] = b.in[p].data();
            b.rows.out[p] = b.out[p].data();
        }
        if (c.calls != Calls::kColourThenWhite) {
            // Side by side, every third line apart: the errors move between the two layouts.
            if (c.calls == Calls::kHalves || lineNo % 3 == 2) {
                group->HalfALine(a.rows);
                group->HalfBLine(a.rows);
            } else {
                group->HalvesLine(a.rows);
            }
            group->WhiteLine(a.rows);
            for (int p = 0; p < c.count; ++p) {
                planes->PlaneLine(b.rows, p);
            }
        } else {
            group->ColourLine(a.rows);
            group->WhiteLine(a.rows);
            for (int p = 0; p < c.count; ++p) {
                reference.Plane(b.rows, p, p == 4 ? reference.white : reference.colour);
            }
        }
        for (int p = 0; p < c.count; ++p) {
            ASSERT_EQ(a.out[p], b.out[p]) << "plane " << p;
        }
        // Lines 0 and 3 leave the errors side by side for the next line.
        if (c.calls == Calls::kHalvesTogether && lineNo % 3 == 0) {
            continue;
        }
        for (int p = 0; p < c.count; ++p) {
            const auto& want = c.calls != Calls::kColourThenWhite
                                   ? planes->channel(p)
                                   : reference.channels[static_cast<std::size_t>(p)];
            const auto& got = group->channel(p);
            ASSERT_EQ(got.error, want.error) << "plane " << p;
            ASSERT_EQ(got.seedCursor, want.seedCursor) << "plane " << p;
            ASSERT_EQ(got.direction, want.direction) << "plane " << p;
        }
    }
}

// Hostile lines through every group call, against one plane at a time: widths around a byte
// and a word of 32 dots, both kinds, doubled or not, with and without white, the colour
// planes side by side where the processor allows it and one by one.
TEST(NoiseDiffusion, GroupCallsMatchPlaneAtATime) {
    std::mt19937 random(7);
    const bool lanesHere = noise_lanes::Available();
    for (bool lanes : {true, false}) {
        noise_lanes::SetEnabled(lanes);
        for (NoiseKind kind : {NoiseKind::kEven, NoiseKind::kWeighted}) {
            for (int width : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 1000, 2053}) {
                for (bool doubled : {false, true}) {
                    for (int count : {4, 5}) {
                        for (Calls calls :
                             {Calls::kHalves, Calls::kHalvesTogether, Calls::kColourThenWhite}) {
                            for (Levels levels : {Levels::kEdges, Levels::kMostlyInked}) {
                                CheckGroupCalls({kind, width, doubled, count, calls, levels},
                                                random);
                                if (::testing::Test::HasFatalFailure()) {
                                    noise_lanes::SetEnabled(lanesHere);
                                    return;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    noise_lanes::SetEnabled(lanesHere);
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
