// Calibration curves: gamma smoothing, expansion to 4081 entries, white blend, normalisation
// and the two forms of the ink limit.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "colour_files_testing.h"
#include "imgprcs/colour/calibration.h"
#include "platform/folders.h"
#include "testing/temp_root.h"

namespace imgprcs::colour {
namespace {

// Entry i is offset + step i, stored in 16 bits; the ramps used here stay within that range.
Curve256 Ramp(int step, int offset = 0) {
    Curve256 c{};
    for (std::size_t i = 0; i < c.size(); ++i) {
        c[i] = static_cast<std::uint16_t>(offset + step * static_cast<int>(i));
    }
    return c;
}

// For Ramp(256), entry 1 is (1 × 256 + 15 × 0) / 16 = 16, and entry 1605 is 25600 plus 5 steps of
// 16. With floor 1000, the zero at entry 0 is raised, while entry 4080 (65280) is already above
// the floor.
TEST(Curves, ExpansionInterpolatesSixteenStepsPerPoint) {
    const Curve256 c = Ramp(256);
    CurveTable t{};
    ExpandCurve(c, t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 16);
    EXPECT_EQ(t[16 * 100 + 5], 256 * 100 + 5 * 16);
    EXPECT_EQ(t[4079], (15 * c[255] + 1 * c[254]) / 16);
    EXPECT_EQ(t[4080], c[255]);
    ExpandCurve(c, t, 1000);
    EXPECT_EQ(t[0], 1000);
    EXPECT_EQ(t[4080], c[255]);
}

// Gamma 1 must leave the block as it is; gamma 2 keeps both ends and makes each inner point the
// mean of its neighbours' remapped values.
TEST(Curves, GammaOneLeavesTheBlockAndOtherGammasSmooth) {
    Curve256 c = Ramp(200, 5);
    Curve256 same = c;
    ApplyGamma(same, 1.0);
    EXPECT_EQ(same, c);
    Curve256 g = c;
    ApplyGamma(g, 2.0);
    EXPECT_EQ(g[0], c[0]);
    EXPECT_EQ(g[255], c[255]);
    // T[k] = c[trunc(255 sqrt(k / 255))]; then the neighbours' mean.
    const auto t = [&](int k) {
        return c[static_cast<std::size_t>(255.0 * std::pow(k / 255.0, 0.5))];
    };
    EXPECT_EQ(g[100], (t(99) + t(101)) / 2);
    EXPECT_GT(g[100], c[100]);  // gamma above 1 lightens
    for (std::size_t k = 1; k < 256; ++k) {
        EXPECT_GE(g[k], g[k - 1]);
    }
}

// Curve i is Ramp(10 i + 10), so entry 1 of a blend equals its step. Level 5 lies halfway between
// 10 and 20 and gives 15, while levels 41, 500 and -3 fall back to the base step 10.
TEST(Curves, WhiteBlendLevels) {
    std::array<Curve256, 5> w{};
    for (std::size_t i = 0; i < 5; ++i) {
        w[i] = Ramp(10 * static_cast<int>(i) + 10);
    }
    struct Level {
        int level;
        int step;  // expected curve is Ramp(step) at index 1
    };
    const Level levels[] = {{0, 10},   {10, 20}, {20, 30}, {30, 40}, {40, 50}, {41, 10},
                            {500, 10}, {5, 15},  {15, 25}, {35, 45}, {-3, 10}};
    for (const Level& l : levels) {
        EXPECT_EQ(BlendWhite(w, l.level)[1], l.step) << l.level;
    }
    EXPECT_EQ(BlendWhite(w, 10), w[1]);
    EXPECT_EQ(BlendWhite(w, 40), w[4]);
}

// With entry n set to 10 n, entry 4064 holds 40640, so entry 2032 (20320) scales to 32640. The
// 60000 at entry 100 would scale to 96377, so it saturates at 65535.
TEST(Curves, NormalisationScalesToEntry4064AndSaturates) {
    CurveTable t{};
    for (std::size_t n = 0; n < t.size(); ++n) {
        t[n] = static_cast<std::uint16_t>(n * 10);
    }
    t[100] = 60000;  // above entry 4064 (40640): would pass 16 bits after scaling
    NormaliseTable(t);
    EXPECT_EQ(t[4064], 65280);
    EXPECT_EQ(t[4079], 65280);
    EXPECT_EQ(t[4080], 40800);  // unchanged
    EXPECT_EQ(t[2032], 20320u * 65280u / 40640u);
    EXPECT_EQ(t[100], 65535);
    // This table is all zero except entry 10; with a zero at entry 4064 everything must stay
    // unchanged, even the entries past 4064.
    CurveTable zero{};
    zero[4064] = 0;
    zero[10] = 5;
    NormaliseTable(zero);
    EXPECT_EQ(zero[10], 5);
    EXPECT_EQ(zero[4070], 0);
}

// Builds a white-ink calibration file (version 10) with ramps 1 to 4 for C, M, Y and K and ramps
// 100 to 140 for the five white curves. Entry 16 of each CMYK table is point 1 of its ramp.
TEST(Curves, LoadBuildsTablesInPlaneOrder) {
    hvtest::TempRoot root;
    const auto dir = hv::folders::DriverDir();
    const Curve256 cC = Ramp(1), cM = Ramp(2), cY = Ramp(3), cK = Ramp(4);
    std::vector<std::array<std::uint16_t, 256>> blocks = {
        cC, cM, cY, cK, Ramp(100), Ramp(110), Ramp(120), Ramp(130), Ramp(140)};
    colourtest::Write(dir / "w.znc", colourtest::CalibrationFile(10, blocks));
    colourtest::Write(dir / "HVQ9.zncb", colourtest::GammaText());
    CalibrationInput in;
    in.calibrationPath = "w.znc";
    in.whiteInk = 1;
    in.whiteBlendLevel = 20;
    in.whiteMode = 2;
    in.maskFloor = 30000;
    std::unique_ptr<CalibrationCurves> cv;
    ASSERT_EQ(CalibrationCurves::Load(in, cv), 0);
    EXPECT_EQ(cv->table(kTableK)[16], 4);
    EXPECT_EQ(cv->table(kTableY)[16], 3);
    EXPECT_EQ(cv->table(kTableC)[16], 1);
    EXPECT_EQ(cv->table(kTableM)[16], 2);
    // White: level 20 curve, floored (table 4 only), then both normalised.
    const std::uint32_t a = 120 * 254;  // entry 4064 of the level-20 curve
    // White2 at entry 1600 is point 100 of Ramp(120) scaled by 65280 / a. White1 at entry 16 shows
    // the floor 30000 scaled the same way, because point 1 (120) lies below the floor.
    EXPECT_EQ(cv->table(kTableWhite2)[1600], 120u * 100u * 65280u / a);
    EXPECT_EQ(cv->table(kTableWhite1)[16], 30000u * 65280u / a);
    // Point 252 (30240) is above the floor, so it is only scaled.
    EXPECT_EQ(cv->table(kTableWhite1)[16 * 252], 120u * 252u * 65280u / a);
    // Solid separation: no floor.
    in.solidSeparation = 1;
    ASSERT_EQ(CalibrationCurves::Load(in, cv), 0);
    EXPECT_EQ(cv->table(kTableWhite1)[16], 120u * 65280u / a);
    // Gamma of the balance line: K is read from the second number.
    std::string gamma;
    for (int n = 0; n < 11; ++n) {
        gamma += n == 7 ? "+2,1.0,2.0\n" : "0,1.0,1.0\n";
    }
    colourtest::Write(dir / "HVQ9.zncb", gamma);
    in.balance = {0, 0, 0, 2};
    ASSERT_EQ(CalibrationCurves::Load(in, cv), 0);
    EXPECT_EQ(cv->table(kTableC)[16 * 100], 100);
    EXPECT_GT(cv->table(kTableK)[16 * 100], 400);
}

TEST(InkLimitRule, PlainAndWeightedForms) {
    InkLimit plain;
    ASSERT_EQ(InkLimit::Create(180, 1.0f, plain), 0);
    // 180 percent of 65280.
    EXPECT_EQ(plain.limit(), 117504);
    std::uint16_t k = 40000, y = 30000, c = 30000, m = 30000;
    // The sum 130000 is over 117504, so black stays and y, c and m share the rest. Each is scaled
    // by 77504 / 90000, about 0.861, giving about 25834.
    plain.ApplyPixel(k, y, c, m);
    EXPECT_EQ(k, 40000);
    EXPECT_NEAR(y, 25834, 1);
    EXPECT_EQ(y, c);
    EXPECT_LE(k + y + c + m, 117504);
    // Black alone above the limit.
    k = 65280, y = c = m = 1000;
    InkLimit low;
    ASSERT_EQ(InkLimit::Create(50, 1.0f, low), 0);
    // Black alone (65280) exceeds the 50 percent limit of 32640, so black is cut to the limit and
    // the colours are cleared.
    low.ApplyPixel(k, y, c, m);
    EXPECT_EQ(k, 32640);
    EXPECT_EQ(y + c + m, 0);
    // Under the limit nothing changes.
    k = 1000, y = 2000, c = 3000, m = 4000;
    plain.ApplyPixel(k, y, c, m);
    EXPECT_EQ(k + y + c + m, 10000);

    // 400 %: the plain form still limits sums above 261120, the weighted form nothing.
    InkLimit full;
    ASSERT_EQ(InkLimit::Create(400, 1.0f, full), 0);
    EXPECT_TRUE(full.active());
    InkLimit fullWeighted;
    ASSERT_EQ(InkLimit::Create(400, 2.0f, fullWeighted), 0);
    EXPECT_FALSE(fullWeighted.active());

    // Weighted: black counts 1 / divisor toward the limit and takes up what is left.
    InkLimit w;
    ASSERT_EQ(InkLimit::Create(100, 2.0f, w), 0);
    k = 40000, y = 30000, c = 30000, m = 0;
    // Black counts half, 20000, toward the limit; y and c scale by f, and black fills the rest up
    // to 65280.
    w.ApplyPixel(k, y, c, m);
    const float f = (65280.0f - 20000.0f) / (100000.0f - 20000.0f);
    EXPECT_EQ(y, static_cast<std::uint16_t>(30000.0f * f));
    EXPECT_EQ(k, 65280 - y - c - m);
}

}  // namespace
}  // namespace imgprcs::colour
