// The weight table and the tetrahedral interpolation, against references that take the long
// way: the eight-corner weight sum of the table and a floating-point tetrahedral evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "colour_files_testing.h"
#include "imgprcs/colour/lut.h"
#include "lut_tables.h"
#include "platform/folders.h"
#include "testing/temp_root.h"

namespace imgprcs::colour {
namespace {

// Nodes of random values, so that no smoothness hides an indexing mistake.
std::unique_ptr<ColorLut> RandomLut(int outputs, std::uint32_t seed) {
    // A fixed seed draws the same nodes on every run, and values stop at 4080, the node maximum
    // behind the header's bound that weighted sums stay below 2^28.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> v(0, 4080);
    // Holds kLutNodes groups of `outputs` values, the flat array that FromNodes takes along with
    // the output count.
    std::vector<std::uint16_t> nodes(static_cast<std::size_t>(kLutNodes * outputs));
    for (auto& n : nodes) {
        n = static_cast<std::uint16_t>(v(rng));
    }
    return ColorLut::FromNodes(nodes, outputs);
}

struct AxisPos {
    int node;
    int frac;
};
AxisPos Axis(int v) {
    // Values below 255 split as v / 16 and v % 16, so 200 gives node 12 at fraction 8. The plain
    // rule would put 255 at node 15, fraction 15; it is moved to fraction 16 of cell 15 so that it
    // lands exactly on the last node, 16.
    return v == 255 ? AxisPos{15, 16} : AxisPos{v / 16, v % 16};
}

// Sum over all eight corners of the stored weights, divided by the entry's divisor.
std::vector<std::uint32_t> TableReference(const ColorLut& lut, int r, int g, int b) {
    // The fractions pick the weight entry and the nodes pick the cell. An entry's zero corners add
    // nothing, so summing all eight corners equals summing its tetrahedron.
    const AxisPos ar = Axis(r), ag = Axis(g), ab = Axis(b);
    const TetraWeights& w = WeightsAt(ar.frac, ag.frac, ab.frac);
    // Offsets are (red, green, blue), in the corner order the weight table stores.
    static constexpr int kCorners[8][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1},
                                           {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}};
    std::vector<std::uint32_t> out(static_cast<std::size_t>(lut.outputs()), 0);
    for (int c = 0; c < 8; ++c) {
        const auto n = lut.node(NodeIndex(ar.node + kCorners[c][0], ag.node + kCorners[c][1],
                                          ab.node + kCorners[c][2]));
        for (std::size_t o = 0; o < out.size(); ++o) {
            // With nodes up to 4080 and weights summing to at most 43690, the 32-bit sum stays
            // below 2^28.
            out[o] += std::uint32_t{w.corner[static_cast<std::size_t>(c)]} * n[o];
        }
    }
    for (auto& o : out) {
        // Truncating division, which the fast path's multiply-and-shift must reproduce bit for
        // bit.
        o /= w.divisor;
    }
    return out;
}

// Exact tetrahedral interpolation in floating point.
std::vector<double> ExactReference(const ColorLut& lut, int r, int g, int b) {
    // Walks from the cell's lower node, stepping one axis at a time in order of falling fraction;
    // each node on the path is weighted by the gap between consecutive fractions over 16. For
    // fractions (12, 8, 4) that is 4/16 at each of 000, 100, 110 and 111.
    const AxisPos a[3] = {Axis(r), Axis(g), Axis(b)};
    int order[3] = {0, 1, 2};
    // std::sort is not stable, but axes with equal fractions leave a zero gap between them, so
    // their order never changes the sum.
    std::sort(order, order + 3, [&](int x, int y) { return a[x].frac > a[y].frac; });
    int pos[3] = {a[0].node, a[1].node, a[2].node};
    std::vector<double> out(static_cast<std::size_t>(lut.outputs()), 0.0);
    const auto add = [&](double w) {
        const auto n = lut.node(NodeIndex(pos[0], pos[1], pos[2]));
        for (std::size_t o = 0; o < out.size(); ++o) {
            out[o] += w * n[o];
        }
    };
    // Starting at 16 gives the first node the weight (16 - largest fraction) / 16.
    double prev = 16;
    for (int k = 0; k < 3; ++k) {
        const double f = a[order[k]].frac;
        add((prev - f) / 16.0);
        pos[order[k]] += 1;
        prev = f;
    }
    // After three steps pos is the opposite corner, which takes the smallest fraction; the four
    // weights add up to 16/16.
    add(prev / 16.0);
    return out;
}

TEST(WeightTable, ExamplesAndInvariants) {
    struct Example {
        int fr, fg, fb;
        std::array<std::uint16_t, 8> corner;
        std::uint16_t divisor;
    };
    // Corner order 000, 010, 001, 011, 100, 110, 101, 111.
    const Example examples[] = {
        {0, 0, 0, {43690, 0, 0, 0, 0, 0, 0, 0}, 43690},
        {12, 8, 4, {10922, 0, 0, 0, 10922, 10922, 0, 10922}, 43688},
        {7, 5, 3, {24576, 0, 0, 0, 5461, 5461, 0, 8192}, 43690},
        {16, 16, 16, {0, 0, 0, 0, 0, 0, 0, 43690}, 43690},
    };
    // The expected weights equal (43690 x gap + 7) / 16 for each gap in sixteenths. For (7, 5, 3)
    // the gaps 9, 2, 2, 3 give 24576, 5461, 5461 and 8192; for (12, 8, 4) four gaps of 4 give
    // 10922 each, summing to that entry's divisor of 43688.
    for (const Example& e : examples) {
        const TetraWeights& w = WeightsAt(e.fr, e.fg, e.fb);
        EXPECT_EQ(w.corner, e.corner) << e.fr << e.fg << e.fb;
        EXPECT_EQ(w.divisor, e.divisor);
    }
    for (int fr = 0; fr <= 16; ++fr) {
        for (int fg = 0; fg <= 16; ++fg) {
            for (int fb = 0; fb <= 16; ++fb) {
                const TetraWeights& w = WeightsAt(fr, fg, fb);
                std::uint32_t sum = 0;
                int nonzero = 0;
                for (const auto c : w.corner) {
                    sum += c;
                    nonzero += c != 0;
                }
                // Because the weights sum to the divisor, a cell of equal nodes interpolates back
                // to that very value.
                ASSERT_EQ(sum, w.divisor);
                ASSERT_GE(w.divisor, 43687);
                ASSERT_LE(w.divisor, 43690);
                ASSERT_LE(nonzero, 4);
                // The weight of corner 111 is f3 scaled: within one of the exact value.
                const double exact = 43690.0 * std::min({fr, fg, fb}) / 16.0;
                ASSERT_LT(std::abs(w.corner[7] - exact), 1.0);
            }
        }
    }
}

// Each divisor the table can hold is tried against the multiplier that MagicFor derives for it.
TEST(WeightTable, MagicDivisionIsExactOverTheReachableRange) {
    const auto& t = detail::Tables();
    for (std::uint32_t d = 43687; d <= 43690; ++d) {
        const std::uint32_t magic = detail::MagicFor(d);
        // Near the largest weighted sum, 4080 x 43690 = 178255200, and near the header's bound
        // 2^28, every n across the last three quotients is checked.
        for (const std::uint64_t top : {std::uint64_t{4080} * 43690, std::uint64_t{1} << 28}) {
            for (std::uint64_t n = top - 3 * d; n <= top; ++n) {
                ASSERT_EQ(detail::DivideByMagic(n, magic), n / d) << n << "/" << d;
            }
        }
        // For each quotient from 0 to 4080, both ends of its interval are checked, where a
        // rounded-up multiplier would first fall on the wrong side.
        for (std::uint64_t q = 0; q < 4081; ++q) {
            for (const std::uint64_t n : {q * d, q * d + d - 1}) {
                ASSERT_EQ(detail::DivideByMagic(n, magic), n / d);
            }
        }
    }
    // weight() adds the two stored halves back together, so this checks that they restore the full
    // 43690.
    EXPECT_EQ(t.fast[0].weight(0), 43690u);
}

class Interpolation : public ::testing::TestWithParam<int> {};

// At every lattice point the node values must come back unchanged, for both four and five outputs.
TEST_P(Interpolation, EveryNodeExactly) {
    const auto lut = RandomLut(GetParam(), 11);
    std::uint16_t out[5];
    for (int i = 0; i < 17; ++i) {
        for (int j = 0; j < 17; ++j) {
            for (int k = 0; k < 17; ++k) {
                const auto in = [](int x) {
                    // Lattice coordinate x maps to input 16 x, except 16, which has no byte of its
                    // own and uses 255.
                    return static_cast<std::uint8_t>(x < 16 ? 16 * x : 255);
                };
                lut->Interpolate(in(i), in(j), in(k), out);
                const auto n = lut->node(NodeIndex(i, j, k));
                for (int o = 0; o < GetParam(); ++o) {
                    ASSERT_EQ(out[o], n[static_cast<std::size_t>(o)]) << i << "," << j << "," << k;
                }
            }
        }
    }
}

// The fast path must equal the eight-corner table sum exactly and stay within 1.5 of the
// floating-point value, the gap left by rounded weights and truncation.
TEST_P(Interpolation, RandomColoursMatchBothReferences) {
    const auto lut = RandomLut(GetParam(), 12);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> c(0, 255);
    std::uint16_t out[5];
    for (int n = 0; n < 20000; ++n) {
        // Mix in the edges of the cells, where the 255 rule and the far node matter.
        const auto pick = [&] {
            // One draw in 16 picks a value at or beside a cell edge from the list; the others draw
            // a fresh uniform value.
            const int e = c(rng);
            return e < 16 ? std::array<int, 16>{0,   1,   15,  16,  239, 240, 241, 254,
                                                255, 255, 128, 127, 17,  31,  32,  250}
                                [static_cast<std::size_t>(e)]
                          : c(rng);
        };
        const int r = pick(), g = pick(), b = pick();
        lut->Interpolate(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                         static_cast<std::uint8_t>(b), out);
        const auto table = TableReference(*lut, r, g, b);
        const auto exact = ExactReference(*lut, r, g, b);
        for (std::size_t o = 0; o < table.size(); ++o) {
            ASSERT_EQ(out[o], table[o]) << r << "," << g << "," << b;
            ASSERT_NEAR(out[o], exact[o], 1.5) << r << "," << g << "," << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, Interpolation, ::testing::Values(4, 5));

TEST(Interpolation, EdgesOfTheLastCell) {
    const auto lut = RandomLut(4, 3);
    std::uint16_t out[4];
    const auto node = [&](int i, int j, int k) { return lut->node(NodeIndex(i, j, k)); };
    lut->Interpolate(255, 255, 255, out);
    EXPECT_TRUE(std::equal(out, out + 4, node(16, 16, 16).begin()));
    lut->Interpolate(0, 0, 0, out);
    EXPECT_TRUE(std::equal(out, out + 4, node(0, 0, 0).begin()));
    // 240 = 15 x 16 is fraction 0 of cell 15, so the result is node 15 itself.
    lut->Interpolate(240, 240, 240, out);
    EXPECT_TRUE(std::equal(out, out + 4, node(15, 15, 15).begin()));
    // 254 lies at fraction 14 of the last cell, on the grey diagonal between its two nodes.
    lut->Interpolate(254, 254, 254, out);
    for (std::size_t o = 0; o < 4; ++o) {
        const std::uint32_t lo = node(15, 15, 15)[o], hi = node(16, 16, 16)[o];
        // Fraction 14 on all three axes leaves gaps of 2 and 14, whose weights are 5461 and 38229,
        // summing to 43690. The expected value is their weighted mean, truncated.
        const std::uint32_t w0 = (43690 * 2 + 7) / 16, w1 = (43690 * 14 + 7) / 16;
        EXPECT_EQ(out[o], (w0 * lo + w1 * hi) / (w0 + w1));
    }
}

// Six pixels: a colour, its repeat, two (254, 254, 254) pixels, the first colour again, and 255
// white. Each plane is padded with 7 so that unwritten cells show.
TEST(ConvertLine, CacheAndPureWhiteRules) {
    const auto lut5 = RandomLut(5, 4);
    const std::vector<std::uint8_t> row = {10,  20,  30,  10, 20, 30, 254, 254, 254,
                                           254, 254, 254, 10, 20, 30, 255, 255, 255};
    const int n = static_cast<int>(row.size() / 3);
    std::vector<std::vector<std::uint16_t>> planes(5, std::vector<std::uint16_t>(n + 2, 7));
    std::uint16_t* p[5];
    for (int i = 0; i < 5; ++i) {
        p[i] = planes[static_cast<std::size_t>(i)].data();
    }
    // The last argument is the first plane index written, so pixel x lands at x + 2.
    lut5->ConvertLine(row.data(), p, n, 2);
    std::uint16_t v[5];
    for (int x = 0; x < n; ++x) {
        const std::uint8_t* px = &row[static_cast<std::size_t>(3 * x)];
        if (px[0] == 254) {
            for (int o = 0; o < 4; ++o) {
                EXPECT_EQ(p[o][x + 2], 0);
            }
            EXPECT_EQ(p[4][x + 2], 4080);
            continue;
        }
        // The other pixels, repeats and the returning colour included, must match a direct
        // interpolation of the same colour.
        lut5->Interpolate(px[0], px[1], px[2], v);
        for (int o = 0; o < 5; ++o) {
            EXPECT_EQ(p[o][x + 2], v[o]) << x;
        }
    }
    EXPECT_EQ(p[0][0], 7);  // before the start pixel: untouched
    // The four-output form interpolates (254, 254, 254) like any colour.
    const auto lut4 = RandomLut(4, 4);
    // row + 6 is the first (254, 254, 254) pixel, converted as a single pixel written at index 0.
    lut4->ConvertLine(row.data() + 6, p, 1, 0);
    lut4->Interpolate(254, 254, 254, v);
    EXPECT_EQ(p[0][0], v[0]);
}

TEST(Lut, FileRoundTripKeepsNodeOrder) {
    hvtest::TempRoot root;
    std::vector<std::uint16_t> nodes(static_cast<std::size_t>(kLutNodes * 4));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Values cycle through 0 to 4080, the range the reader accepts, while neighbouring nodes
        // stay distinct.
        nodes[i] = static_cast<std::uint16_t>(i % 4081);
    }
    // The file goes into the driver folder, where Open looks. Kind 2 is what the four-output form
    // opens with white ink off.
    colourtest::Write(hv::folders::DriverDir() / "x.znl", colourtest::LutFile(nodes, 2));
    std::unique_ptr<ColorLut> lut;
    ASSERT_EQ(ColorLut::Open("x.znl", 0, 0, lut), 0);
    // Red is the slowest axis: node (1, 0, 0) is the 289th.
    EXPECT_EQ(lut->node(NodeIndex(1, 0, 0))[0], nodes[289 * 4]);
    std::uint16_t out[4];
    // Red input 16 is fraction 0 of cell 1, so the result is node (1, 0, 0), which lies 17 x 17 =
    // 289 nodes in; its third output is compared.
    lut->Interpolate(16, 0, 0, out);
    EXPECT_EQ(out[2], nodes[289 * 4 + 2]);
}

}  // namespace
}  // namespace imgprcs::colour
