// The improve, chroma and tone rewrites of the LUT and the colour models they use.
#include <gtest/gtest.h>

#include <random>

#include "colour_files_testing.h"
#include "imgprcs/colour/colour_codes.h"
#include "imgprcs/colour/lut_adjust.h"
#include "platform/folders.h"
#include "testing/temp_root.h"

namespace imgprcs::colour {
namespace {

// Fixture for the LUT rewrite tests. SetUp writes the basic set of colour files into the driver
// folder before each test, which runs after the member root_ has been constructed, and Lut builds
// a fresh LUT from smooth nodes.
class Adjust : public ::testing::Test {
  protected:
    void SetUp() override { colourtest::WriteBasicSet(hv::folders::DriverDir()); }
    // outputs is the number of values per node, 4 or 5 in these tests; offFive is passed straight
    // to FromNodes.
    static std::unique_ptr<ColorLut> Lut(int outputs, bool offFive = false) {
        return ColorLut::FromNodes(colourtest::SmoothNodes(outputs), outputs, offFive);
    }
    hvtest::TempRoot root_;
};

// Improve and tone refuse level 0 as well as -1, 41 and a huge value, so their accepted range
// starts at 1; chroma is checked only at -1 and 41 here.
TEST_F(Adjust, LevelsOutsideTheirRangesAreRefused) {
    auto lut = Lut(4);
    for (const int level : {0, -1, 41, 1 << 30}) {
        EXPECT_EQ(ApplyImprove(lut.get(), "HVQ9N.znia", level), kErrImproveMissing) << level;
        EXPECT_EQ(ApplyTone(lut.get(), level), kErrToneLevel) << level;
    }
    for (const int level : {-1, 41}) {
        EXPECT_EQ(ApplyChroma(lut.get(), level), kErrChromaLevel) << level;
    }
    // With a null LUT, improve reports its own missing-LUT code, while chroma and tone report
    // their level codes even for the valid level 5. An improve file that does not exist gives the
    // open error.
    EXPECT_EQ(ApplyImprove(nullptr, "HVQ9N.znia", 5), kErrLutMissingRewrite);
    EXPECT_EQ(ApplyChroma(nullptr, 5), kErrChromaLevel);
    EXPECT_EQ(ApplyTone(nullptr, 5), kErrToneLevel);
    EXPECT_EQ(ApplyImprove(lut.get(), "none.znia", 5), kErrImproveOpen);
}

TEST_F(Adjust, IdentityImproveCurveLeavesEveryNode) {
    // All five improve curves are set to a power curve except curve 1, the identity, which level
    // 10 selects on its own (see BlendsByTens).
    std::array<std::array<std::uint16_t, 256>, 5> curves{};
    curves.fill(colourtest::PowerCurve(2.0, 1020));
    curves[1] = colourtest::Identity10();
    colourtest::Write(hv::folders::DriverDir() / "id.znia", colourtest::ImproveFile(curves));
    auto lut = Lut(4);
    const std::vector<std::uint16_t> before(lut->nodes().begin(), lut->nodes().end());
    ASSERT_EQ(ApplyImprove(lut.get(), "id.znia", 10), 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), lut->nodes().begin()));
    ASSERT_TRUE(lut->improveCurve().has_value());
    EXPECT_EQ(*lut->improveCurve(), colourtest::Identity10());
    // Level 5 lies halfway to the level-0 curve: the nodes move.
    ASSERT_EQ(ApplyImprove(lut.get(), "id.znia", 5), 0);
    EXPECT_FALSE(std::equal(before.begin(), before.end(), lut->nodes().begin()));
    // A five-output LUT keeps no curve.
    auto lut5 = Lut(5);
    ASSERT_EQ(ApplyImprove(lut5.get(), "id.znia", 10), 0);
    EXPECT_FALSE(lut5->improveCurve().has_value());
}

// Improve curve i is flat at 100 i, so blending at level L yields 10 L: level 25 lies halfway
// between curves 2 and 3 and gives 250, and level 13 gives 130.
TEST_F(Adjust, BlendsByTens) {
    ImproveCurves ic{};
    for (std::size_t i = 0; i < 5; ++i) {
        ic[i].fill(static_cast<std::uint16_t>(100 * i));
    }
    EXPECT_EQ(BlendImprove(ic, 0)[7], 0);
    EXPECT_EQ(BlendImprove(ic, 25)[7], 250);
    EXPECT_EQ(BlendImprove(ic, 40)[7], 400);
    EXPECT_EQ(BlendImprove(ic, 13)[7], 130);
    // Chroma curve i is flat at 100 (i + 1), so curve 0 belongs to level 10 and level 0 is the
    // identity; level 5 gives (140 + 500) / 10 = 64 at entry 7.
    ChromaCurves cc{};
    for (std::size_t i = 0; i < 4; ++i) {
        cc[i].fill(static_cast<std::uint16_t>(100 * (i + 1)));
    }
    EXPECT_EQ(BlendChroma(cc, 0)[7], 28);  // the identity 4 i
    EXPECT_EQ(BlendChroma(cc, 5)[7], (5 * 28 + 5 * 100) / 10);
    EXPECT_EQ(BlendChroma(cc, 15)[7], 150);
    EXPECT_EQ(BlendChroma(cc, 40)[7], 400);
}

// Every chroma curve is the identity, so any level should leave colours where they were, up to
// rounding in the colour models.
TEST_F(Adjust, ChromaKeepsGreyNodesAndTheIdentityCurveKeepsColours) {
    ChromaCurves cc{};
    cc.fill(colourtest::Identity10());
    colourtest::Write(hv::folders::DriverDir() / "HVQ9.zncp", colourtest::ChromaFile(cc));
    auto lut = Lut(4);
    const std::vector<std::uint16_t> before(lut->nodes().begin(), lut->nodes().end());
    ASSERT_EQ(ApplyChroma(lut.get(), 20), 0);
    for (int i = 0; i < 17; ++i) {
        for (int j = 0; j < 17; ++j) {
            for (int k = 0; k < 17; ++k) {
                const auto n = lut->node(NodeIndex(i, j, k));
                // Nodes are stored one after another, each holding outputs values, so node n
                // starts at n times the output count: 4 here and 5 for lut2 below.
                const std::size_t at = static_cast<std::size_t>(NodeIndex(i, j, k) * 4);
                for (std::size_t o = 0; o < 4; ++o) {
                    if (i == j && j == k) {
                        ASSERT_EQ(n[o], before[at + o]) << i;
                    } else {
                        // Two colour-model round trips: a few 8-bit steps at most.
                        ASSERT_NEAR(n[o], before[at + o], 200) << i << "," << j << "," << k;
                    }
                }
            }
        }
    }
    // A saturating curve changes chromatic nodes but not grey ones.
    colourtest::WriteBasicSet(hv::folders::DriverDir());
    // WriteBasicSet writes its chroma file over the identity one, so lut2 sees the basic set's
    // curves.
    auto lut2 = Lut(5, true);
    const std::vector<std::uint16_t> before2(lut2->nodes().begin(), lut2->nodes().end());
    ASSERT_EQ(ApplyChroma(lut2.get(), 30), 0);
    // The mid grey node (8, 8, 8) must be unchanged while at least one other node has moved.
    EXPECT_TRUE(std::equal(lut2->node(NodeIndex(8, 8, 8)).begin(),
                           lut2->node(NodeIndex(8, 8, 8)).end(),
                           before2.begin() + NodeIndex(8, 8, 8) * 5));
    EXPECT_FALSE(std::equal(before2.begin(), before2.end(), lut2->nodes().begin()));
}

TEST_F(Adjust, ColourModelsRoundTrip) {
    // A fixed seed keeps the 2000 sampled colours the same on each run.
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> c(0, 255);
    for (int n = 0; n < 2000; ++n) {
        const int r = c(rng), g = c(rng), b = c(rng);
        const Lch lch = RgbToLch(r, g, b);
        // LchToRgb10 answers on the 10-bit scale, hence 4 r and a tolerance of 12, which is three
        // 8-bit steps.
        const auto back = LchToRgb10(lch.l, lch.c, lch.h);
        // a and b are clamped to +-128, so very saturated colours come back less saturated.
        if (lch.c < 100) {
            EXPECT_NEAR(back[0], 4 * r, 12) << r << "," << g << "," << b;
            EXPECT_NEAR(back[1], 4 * g, 12);
            EXPECT_NEAR(back[2], 4 * b, 12);
        }
        const Vsh v = RgbToVsh(r, g, b);
        const auto rgb = VshToRgb(v.v, v.s, v.h);
        // The value model round trips within one 8-bit step for every sampled colour.
        EXPECT_NEAR(rgb[0], r, 1) << r << "," << g << "," << b;
        EXPECT_NEAR(rgb[1], g, 1);
        EXPECT_NEAR(rgb[2], b, 1);
    }
    // Hue sectors of the value model.
    EXPECT_DOUBLE_EQ(RgbToVsh(255, 0, 0).h, 45);
    EXPECT_DOUBLE_EQ(RgbToVsh(0, 255, 0).h, 165);
    EXPECT_DOUBLE_EQ(RgbToVsh(0, 0, 255).h, 285);
    EXPECT_DOUBLE_EQ(RgbToVsh(255, 0, 255).h, 345);
}

TEST_F(Adjust, ToneGridsFollowTheAnchorCurves) {
    const std::array<int, 17> level10 = {0,   17,  34,  51,  68,  85,  102, 119, 136,
                                         153, 171, 188, 204, 219, 233, 246, 255};
    EXPECT_EQ(ToneGrid(10), level10);
    const std::array<int, 17> level40 = {0,   21,  41,  61,  82,  103, 124, 144, 163,
                                         181, 197, 211, 224, 235, 244, 251, 255};
    EXPECT_EQ(ToneGrid(40), level40);
    // Level 1 lies one tenth of the way from the level-0 value 128 toward the level-10 anchor at
    // entry 8: (135.9983 + 9 × 128) / 10 = 128.79983, which rounds half up to 129.
    EXPECT_EQ(ToneGrid(1)[8], static_cast<int>(std::trunc((1 * 135.9983 + 9 * 128) / 10 + 0.5)));
    // The expanded tone curve must never decrease from one entry to the next.
    const Curve256 t = ToneCurve(1);
    for (std::size_t c = 1; c < 256; ++c) {
        EXPECT_GE(t[c], t[c - 1]);
    }
    EXPECT_NEAR(t[255], 1018, 1);  // 255 lies at step 15 of the last cell
}

// The far corner node (16, 16, 16) must survive improve, chroma and tone applied together, for
// both output counts, and the tone rewrite must leave a tone curve on the LUT.
TEST_F(Adjust, FarNodeStaysAtWhite) {
    for (const int outputs : {4, 5}) {
        auto lut = Lut(outputs, outputs == 5);
        const std::vector<std::uint16_t> far(lut->node(NodeIndex(16, 16, 16)).begin(),
                                             lut->node(NodeIndex(16, 16, 16)).end());
        ASSERT_EQ(ApplyImprove(lut.get(), "HVQ9N.znia", 23), 0);
        ASSERT_EQ(ApplyChroma(lut.get(), 37), 0);
        ASSERT_EQ(ApplyTone(lut.get(), 31), 0);
        EXPECT_TRUE(std::equal(far.begin(), far.end(), lut->node(NodeIndex(16, 16, 16)).begin()))
            << outputs;
        EXPECT_TRUE(lut->toneCurve().has_value());
    }
}

}  // namespace
}  // namespace imgprcs::colour
