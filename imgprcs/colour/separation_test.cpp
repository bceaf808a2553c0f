// Separation of rows into ink planes: the fixed and black-only rules, white under light
// colours and none under black, key-colour knock-out, mask, ink limit and raw raster rows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "colour_files_testing.h"
#include "colour_stage_testing.h"
#include "imgprcs/colour/colour_codes.h"
#include "imgprcs/colour/lut_adjust.h"
#include "platform/folders.h"
#include "testing/temp_root.h"
#include "white_scale.h"

namespace imgprcs::colour {
namespace {

using colourtest::BasicConfig;
using colourtest::MakeStage;

// SetUp writes the basic fixture set and two identity calibration files into the driver folder
// before each test, so that every stage a test builds reads the same files. Each test also holds
// its own root_.
class Separation : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto dir = hv::folders::DriverDir();
        colourtest::WriteBasicSet(dir);
        // Identity curves: entry n of the expanded table is n.
        std::array<std::uint16_t, 256> id{};
        for (std::size_t i = 0; i < 256; ++i) {
            // With 16 * i, entry 255 is 4080. That is the value the tests expect for a solid ink
            // under "id6.znc" and "id10.znc".
            id[i] = static_cast<std::uint16_t>(16 * i);
        }
        // "id6.znc" holds four curves as version 6 and "id10.znc" holds nine as version 10; all of
        // them are the same identity curve.
        colourtest::Write(dir / "id6.znc", colourtest::CalibrationFile(6, {id, id, id, id}));
        colourtest::Write(dir / "id10.znc",
                          colourtest::CalibrationFile(10, {id, id, id, id, id, id, id, id, id}));
    }

    // Wraps a one-row LineSet. planes is 5 for configurations with white and 4 without, and it
    // must match the stage or SeparateLine returns kErrLineCopyMismatch. at() reads the 16-bit
    // value of one plane at column x.
    struct Line {
        explicit Line(int width, int planes = 5) : set(LineSet::Create(1, width, planes, true)) {}
        LineOrderingData* operator->() { return &(*set)[0]; }
        LineOrderingData* get() { return &(*set)[0]; }
        std::uint16_t at(int plane, int x) {
            return (*set)[0].planes16[static_cast<std::size_t>(plane)][x];
        }
        std::unique_ptr<LineSet> set;
    };

    // Separates one row on thread 0.
    static void Run(colourtest::Stage& s, const std::vector<std::uint8_t>& rgb, Line& line,
                    const std::uint8_t* mask = nullptr, int solid = 0) {
        // Three bytes per RGB pixel, so a 9-byte row is 3 pixels.
        const int n = static_cast<int>(rgb.size() / 3);
        // SetRow on slot 0 comes before SeparateLine on thread 0. A failed ASSERT here returns
        // only from Run, not from the calling test.
        ASSERT_EQ(SetRow(s.separator.get(), rgb.data(), 0), 0);
        // The arguments after line are the start column in the line (0 here) and the solid flag,
        // then the separator and the thread slot.
        ASSERT_EQ(SeparateLine(s.converter.get(), rgb.data(), mask, n, line.get(), 0, solid,
                               s.separator.get(), 0),
                  0);
    }

    hvtest::TempRoot root_;
};

// With solid set, each plane is either full or empty. The 1% ink limit would cut every solid ink
// if it were applied, so the full values show it is not.
TEST_F(Separation, FixedRule) {
    ColourConfig c4 = BasicConfig(false);
    c4.calibrationPath = "id6.znc";
    c4.inkLimitPercent = 1;  // would cut every solid ink if it were applied
    auto s4 = MakeStage(c4, 3);
    Line l4(3, 4);
    Run(s4, {100, 100, 100, 200, 200, 200, 0, 255, 255}, l4, nullptr, 1);
    // Rows are pixels and columns are plane indices 0 to 3. Grey 100 gives plane 0 at 4080
    // (id[255]), grey 200 gives nothing, and (0, 255, 255) gives plane 2 at 4080.
    const int expect[3][4] = {{4080, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 4080, 0}};
    for (int x = 0; x < 3; ++x) {
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(l4.at(p, x), expect[x][p]) << x << "/" << p;
        }
    }
    // On five planes with no white layers, grey 100 still gets full K and no white, while grey 200
    // gets no K but some white.
    ColourConfig c5 = BasicConfig(true);
    c5.calibrationPath = "id10.znc";
    c5.whiteLayers = 0;
    auto s5 = MakeStage(c5, 2);
    Line l5(2);
    Run(s5, {100, 100, 100, 200, 200, 200}, l5, nullptr, 1);
    EXPECT_EQ(l5.at(kPlaneK, 0), 4080);
    EXPECT_EQ(l5.at(kPlaneWhite, 0), 0);
    EXPECT_EQ(l5.at(kPlaneK, 1), 0);
    EXPECT_GT(l5.at(kPlaneWhite, 1), 0);
}

// inkMode 3 puts everything on K, taken from the weighted grey (6G + 3R + B) / 10. For pixel (10,
// 20, 30): (120 + 30 + 30) / 10 = 18, so K = (255 - 18) * 16 = 3792.
TEST_F(Separation, BlackOnlyRule) {
    ColourConfig c = BasicConfig(false);
    c.calibrationPath = "id6.znc";
    c.inkMode = 3;
    auto s = MakeStage(c, 3);
    Line line(3, 4);
    Run(s, {0, 0, 0, 255, 255, 255, 10, 20, 30}, line);
    EXPECT_EQ(line.at(kPlaneK, 0), 4080);
    EXPECT_EQ(line.at(kPlaneK, 1), 0);
    EXPECT_EQ(line.at(kPlaneK, 2), (255 - (6 * 20 + 3 * 10 + 30) / 10) * 16);
    for (const int p : {kPlaneY, kPlaneC, kPlaneM}) {
        // Only pixels 0 and 2 are summed; the sum being zero means no Y, C or M ink at all.
        EXPECT_EQ(line.at(p, 0) + line.at(p, 2), 0);
    }
    // With a tone curve kept, channels other than 255 go through it.
    c.toneLevel = 40;
    auto toned = MakeStage(c, 1);
    Line l2(1, 4);
    Run(toned, {128, 128, 128}, l2);
    // The tone curve entry is divided by 4 before the weighting. The weights add up to 10, so (10
    // * v) / 10 is v itself.
    const int v = ToneCurve(40)[128] / 4;
    EXPECT_EQ(l2.at(kPlaneK, 0), (255 - (10 * v) / 10) * 16);
}

TEST_F(Separation, BlackOnlyOnFivePlanesTakesGrey254ItsKey) {
    // Grey 254 is white alone, then black only gives it K from the grey like any other colour.
    ColourConfig c = BasicConfig(true);
    c.calibrationPath = "id10.znc";
    c.inkMode = 3;
    c.whiteLayers = 0;
    // Pixels 0, 3, ..., 39 are grey 254, which makes 14 of them; the others are the grey x, so 254
    // is mixed with its neighbours.
    constexpr int kCount = 41;
    std::vector<std::uint8_t> rgb;
    for (int x = 0; x < kCount; ++x) {
        const std::uint8_t v = x % 3 == 0 ? 254 : static_cast<std::uint8_t>(x);
        rgb.insert(rgb.end(), {v, v, v});
    }
    auto s = MakeStage(c, kCount);
    Line line(kCount);
    Run(s, rgb, line);
    for (int x = 0; x < kCount; x += 3) {
        // (255 - 254) * 16 = 16, the black-only K of grey 254. White stays above zero even with
        // whiteLayers at 0.
        EXPECT_EQ(line.at(kPlaneK, x), 16) << x;
        EXPECT_GT(line.at(kPlaneWhite, x), 0) << x;
    }
}

TEST_F(Separation, WhiteUnderLightColoursNoneUnderBlack) {
    auto s = MakeStage(BasicConfig(true), 6);
    Line line(6);
    // Six pixels: two light colours, black, paper white, grey 254 and dark grey 40.
    Run(s, {230, 220, 210, 180, 200, 240, 0, 0, 0, 255, 255, 255, 254, 254, 254, 40, 40, 40}, line);
    EXPECT_GT(line.at(kPlaneWhite, 0), 30000);
    EXPECT_GT(line.at(kPlaneWhite, 1), 30000);
    EXPECT_EQ(line.at(kPlaneWhite, 2), 0);  // black
    EXPECT_EQ(line.at(kPlaneWhite, 3), 0);  // paper white
    EXPECT_GT(line.at(kPlaneWhite, 4), 0);
    EXPECT_EQ(line.at(kPlaneK, 4), 0);
    EXPECT_LT(line.at(kPlaneWhite, 5), line.at(kPlaneWhite, 0));
    // Solid black nears the basic calibration's top of 65280.
    EXPECT_GT(line.at(kPlaneK, 2), 60000);
    // White mode 1 keeps no white under paper white either.
    ColourConfig c1 = BasicConfig(true);
    // BasicConfig(true) uses whiteMode 2, which still lays white under grey 254. Mode 1 is checked
    // here only against paper white and a light colour.
    c1.whiteMode = 1;
    auto s1 = MakeStage(c1, 2);
    Line l1(2);
    Run(s1, {255, 255, 255, 230, 220, 210}, l1);
    EXPECT_EQ(l1.at(kPlaneWhite, 0), 0);
    EXPECT_GT(l1.at(kPlaneWhite, 1), 0);
}

TEST_F(Separation, KeyColourKnockOut) {
    ColourConfig c = BasicConfig(true);
    c.keyColourOn = 1;
    c.keyColour = {200, 30, 30};
    c.keyTolerance = 20;
    auto keyed = MakeStage(c, 4);
    auto plain = MakeStage(BasicConfig(true), 4);
    // The four pixels are the key itself, one off by (5, 3, -2), one off by 45 in blue only, and a
    // colour far from the key. The plain stage gives the reference planes for each.
    const std::vector<std::uint8_t> row = {200, 30, 30, 205, 33, 28, 200, 30, 75, 20, 200, 30};
    Line a(4), b(4);
    Run(keyed, row, a);
    Run(plain, row, b);
    for (int p = 0; p < 5; ++p) {
        // All five planes, white included, are zero at the exact key colour.
        EXPECT_EQ(a.at(p, 0), 0) << "key colour itself, plane " << p;
    }
    // Inside the tolerance: reduced but not gone.
    EXPECT_LT(a.at(kPlaneM, 1), b.at(kPlaneM, 1));
    EXPECT_GT(a.at(kPlaneM, 1), 0);
    // Outside the colour tolerance (45) but inside the white one (60): only white is reduced.
    EXPECT_EQ(a.at(kPlaneM, 2), b.at(kPlaneM, 2));
    EXPECT_LT(a.at(kPlaneWhite, 2), b.at(kPlaneWhite, 2));
    // Far away: unchanged.
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(a.at(p, 3), b.at(p, 3)) << p;
    }
    // Tolerance 0 knocks nothing out.
    c.keyTolerance = 0;
    auto zero = MakeStage(c, 4);
    Line z(4);
    Run(zero, row, z);
    for (int x = 0; x < 4; ++x) {
        for (int p = 0; p < 5; ++p) {
            EXPECT_EQ(z.at(p, x), b.at(p, x)) << x << "/" << p;
        }
    }
    // A tolerance that would overflow the squared thresholds is refused.
    c.keyTolerance = 100000;
    std::unique_ptr<InkSeparator> sep;
    // Creation fails on the configuration alone, before any row is separated.
    EXPECT_EQ(InkSeparator::Create(c, 4, 0, false, sep), kErrSeparatorNoMemory);
}

TEST_F(Separation, InkLimitHonoured) {
    // The limit is checked with both divisors: 1 and 3.
    for (const float divisor : {1.0f, 3.0f}) {
        ColourConfig c = BasicConfig(true);
        c.inkLimitPercent = 60;
        c.inkLimitDivisor = divisor;
        auto s = MakeStage(c, 2000);
        // The fixed seed keeps the row the same on every run. Channels from 0 to 120 keep the
        // colours dark, so many pixels press on the limit.
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> v(0, 120);
        std::vector<std::uint8_t> row(6000);
        for (auto& b : row) {
            b = static_cast<std::uint8_t>(v(rng));
        }
        Line line(2000);
        Run(s, row, line);
        // 60 * 65280 / 100 = 39168 in plane units. Only K, Y, C and M count toward it; white is
        // left out.
        const int limit = 60 * 65280 / 100;
        int limited = 0;
        for (int x = 0; x < 2000; ++x) {
            const int k = line.at(kPlaneK, x);
            const int sum = k + line.at(kPlaneY, x) + line.at(kPlaneC, x) + line.at(kPlaneM, x);
            // Both forms hold the sum; the weighted one lets black take up what is left.
            ASSERT_LE(sum, limit) << x;
            // Pixels within 3 of the limit count as limited, which allows for rounding in the
            // limiting.
            limited += sum >= limit - 3;
        }
        EXPECT_GT(limited, 100);  // dark colours do reach the limit
    }
}

TEST_F(Separation, MaskValues) {
    auto s = MakeStage(BasicConfig(true), 3);
    const std::vector<std::uint8_t> row = {90, 60, 30, 90, 60, 30, 90, 60, 30};
    // Mask 0 clears every plane, 255 leaves the pixel as if unmasked, and 128 scales it.
    const std::uint8_t mask[3] = {0, 255, 128};
    Line masked(3), plain(3);
    Run(s, row, masked, mask);
    // The same stage is reused. Run calls SetRow again first, so the second row starts afresh.
    Run(s, row, plain);
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(masked.at(p, 0), 0) << p;
        EXPECT_EQ(masked.at(p, 1), plain.at(p, 1)) << p;
    }
    // The ink limit follows the mask, so compare a pixel below the limit.
    EXPECT_EQ(masked.at(kPlaneWhite, 2),
              AlphaCurve()[128] * std::uint32_t{plain.at(kPlaneWhite, 2)} / 65535);
}

TEST_F(Separation, FixedCurves) {
    const auto& f = FalloffTable();
    // The anchors pin exact entries of the falloff table; entries 218 to 255 all hold 254.
    const std::pair<int, int> anchors[] = {{0, 0},     {1, 3},    {5, 15},    {6, 17},
                                           {10, 29},   {64, 151}, {128, 225}, {192, 251},
                                           {218, 254}, {255, 254}};
    for (const auto& [i, v] : anchors) {
        EXPECT_EQ(f[static_cast<std::size_t>(i)], v) << i;
    }
    const auto& a = AlphaCurve();
    // The alpha curve is 0 up to mask 5, jumps to 100 at 6, and reaches 65535 only at 255.
    const std::pair<int, int> alpha[] = {{0, 0},       {5, 0},       {6, 100},     {64, 1948},
                                         {128, 10942}, {192, 31770}, {254, 64947}, {255, 65535}};
    for (const auto& [m, v] : alpha) {
        EXPECT_EQ(a[static_cast<std::size_t>(m)], v) << m;
    }
    // Starts at 1 because each entry is compared with the one before. Entry 0 is pinned by the
    // anchors.
    for (std::size_t i = 1; i < 256; ++i) {
        const double t = 1.0 - static_cast<double>(i) / 255.0;
        // The falloff table stays within 4 of 255 * (1 - t^3). For i = 128, t = 127 / 255 ≈ 0.498,
        // giving about 223.5 against the anchor 225.
        EXPECT_NEAR(f[i], 255.0 * (1.0 - t * t * t), 4.0) << i;
        EXPECT_GE(f[i], f[i - 1]);
        EXPECT_GE(a[i], a[i - 1]);
    }
}

TEST_F(Separation, RawRasterRows) {
    ColourConfig c = BasicConfig(false);
    auto s = MakeStage(c, 4);
    Line line(4, 4);
    const std::uint8_t row[] = {0, 255, 128, 255, 255, 255, 255, 0};  // C, M, Y, K per pixel
    // Two pixels are written from column 1. Without calibration each byte b becomes (255 - b) *
    // 256, so C byte 0 gives 65280 and Y byte 128 gives 127 * 256 = 32512.
    ASSERT_EQ(ConvertRasterRow(s.separator.get(), row, 2, line.get(), 1), 0);
    EXPECT_EQ(line.at(kPlaneC, 1), 255 * 256);
    EXPECT_EQ(line.at(kPlaneM, 1), 0);
    EXPECT_EQ(line.at(kPlaneY, 1), 127 * 256);
    // The second pixel's K byte is 0, which gives 255 * 256 at column 2.
    EXPECT_EQ(line.at(kPlaneK, 2), 255 * 256);
    // Columns 0 and 3 lie outside the two written pixels and hold no C.
    EXPECT_EQ(line.at(kPlaneC, 0) + line.at(kPlaneC, 3), 0);
    c.rasterCalibrate = 1;
    c.calibrationPath = "id6.znc";
    auto cal = MakeStage(c, 4);
    ASSERT_EQ(ConvertRasterRow(cal.separator.get(), row, 2, line.get(), 0), 0);
    // With rasterCalibrate, C byte 0 goes through id6 to id[255] = 4080 instead of 65280.
    EXPECT_EQ(line.at(kPlaneC, 0), 255 * 16);
    // A null row blanks the line and zeroes its planes.
    ASSERT_EQ(ConvertRasterRow(cal.separator.get(), nullptr, 2, line.get(), 0), 0);
    EXPECT_TRUE(line->Blank());
    EXPECT_EQ(line.at(kPlaneC, 0), 0);
    ASSERT_EQ(ConvertRasterRow(cal.separator.get(), row, 2, line.get(), 0), 0);
    // A following non-null row makes the line non-blank again.
    EXPECT_FALSE(line->Blank());
    EXPECT_EQ(ConvertRasterRow(nullptr, row, 2, line.get(), 0), kErrRasterNoSeparator);
}

TEST_F(Separation, MissingPiecesAndBadLines) {
    auto s = MakeStage(BasicConfig(true), 4);
    const std::vector<std::uint8_t> row(12, 100);
    // narrow is one pixel short of the 4-pixel row, and four has 4 planes where this configuration
    // needs 5.
    Line line(4), narrow(3), four(4, 4);
    EXPECT_EQ(SeparateLine(nullptr, row.data(), nullptr, 4, line.get(), 0, 0, s.separator.get(), 0),
              kErrConverterMissing);
    EXPECT_EQ(SeparateLine(s.converter.get(), row.data(), nullptr, 4, line.get(), 0, 0, nullptr, 0),
              kErrSeparatorMissing);
    EXPECT_EQ(SeparateLine(s.converter.get(), row.data(), nullptr, 4, narrow.get(), 0, 0,
                           s.separator.get(), 0),
              kErrLineCopyMismatch);
    EXPECT_EQ(SeparateLine(s.converter.get(), row.data(), nullptr, 4, four.get(), 0, 0,
                           s.separator.get(), 0),
              kErrLineCopyMismatch);
    // Start column 3 plus 2 pixels ends past the 4-wide line.
    EXPECT_EQ(SeparateLine(s.converter.get(), row.data(), nullptr, 2, line.get(), 3, 0,
                           s.separator.get(), 0),
              kErrLineCopyMismatch);
    EXPECT_EQ(SetRow(nullptr, row.data(), 0), kErrRowNoSeparator);
    // One slot past the last is refused.
    EXPECT_EQ(SetRow(s.separator.get(), row.data(), kColourThreads), kErrRowNoMaker);
    EXPECT_EQ(SetRow(s.separator.get(), row.data(), -1), kErrRowNoMaker);
    // An out-of-range thread in SeparateLine gives its own code, kErrWhiteNoMaker.
    EXPECT_EQ(SeparateLine(s.converter.get(), row.data(), nullptr, 4, line.get(), 0, 0,
                           s.separator.get(), kColourThreads + 2),
              kErrWhiteNoMaker);
    // A part of a line: the rest is cleared.
    for (int p = 0; p < 5; ++p) {
        // The 9s mark every column, so any column the call leaves alone would still show 9.
        std::fill_n(line->planes16[static_cast<std::size_t>(p)], 4, std::uint16_t{9});
    }
    // Slot 1 is set and the same slot is passed to SeparateLine. Setting a row and separating it
    // use one slot.
    ASSERT_EQ(SetRow(s.separator.get(), row.data(), 1), 0);
    ASSERT_EQ(SeparateLine(s.converter.get(), row.data(), nullptr, 2, line.get(), 1, 0,
                           s.separator.get(), 1),
              0);
    EXPECT_EQ(line.at(kPlaneK, 0), 0);
    EXPECT_EQ(line.at(kPlaneK, 3), 0);
    // Columns 1 and 2 come from the same colour (100, 100, 100), so their K is equal; columns 0
    // and 3 were cleared.
    EXPECT_EQ(line.at(kPlaneK, 1), line.at(kPlaneK, 2));
    std::unique_ptr<ColorConverter> none;
    // Releasing an empty pointer gives an error code for both kinds of object. Releasing a held
    // separator gives 0.
    EXPECT_EQ(ReleaseConverter(none), kErrConverterRelease);
    std::unique_ptr<InkSeparator> noSep;
    EXPECT_EQ(ReleaseSeparator(noSep), kErrSeparatorRelease);
    EXPECT_EQ(ReleaseSeparator(s.separator), 0);
}

TEST_F(Separation, RunsGiveWhatEachPixelGivesAlone) {
    // This runs over every mix of the white and owns flags, with key-colour knock-out on so that
    // it takes part too.
    for (const bool white : {false, true}) {
        for (const bool owns : {false, true}) {
            ColourConfig c = BasicConfig(white);
            c.keyColourOn = 1;
            c.keyColour = {100, 100, 20};
            c.keyTolerance = 30;
            const int n = 400;
            auto s = MakeStage(c, n, owns);
            auto single = MakeStage(c, 1, owns);  // rows given to it are one pixel long
            // A different fixed seed for each owns value gives two repeatable rows.
            std::mt19937 rng(owns ? 8 : 9);
            std::uniform_int_distribution<int> v(0, 255), len(1, 9);
            std::vector<std::uint8_t> row, mask;
            while (static_cast<int>(mask.size()) < n) {
                // About 60 / 256 of runs get mask 255; the rest draw a second random value as the
                // mask.
                const auto r = static_cast<std::uint8_t>(v(rng)),
                           g = static_cast<std::uint8_t>(v(rng)),
                           b = static_cast<std::uint8_t>(v(rng)),
                           m = static_cast<std::uint8_t>(v(rng) < 60 ? 255 : v(rng));
                // Each run repeats one colour for 1 to 9 pixels, cut short at n. k counts down,
                // and positions where k is a multiple of 4 get half the mask, so one run can hold
                // two mask values.
                for (int k = len(rng); k > 0 && static_cast<int>(mask.size()) < n; --k) {
                    row.insert(row.end(), {r, g, b});
                    mask.push_back(k % 4 == 0 ? static_cast<std::uint8_t>(m / 2) : m);
                }
            }
            const int planes = white ? 5 : 4;
            Line whole(n, planes);
            // Separating the whole row at once must equal separating each pixel alone on the
            // 1-wide stage. Each pixel gets its own mask byte.
            Run(s, row, whole, mask.data());
            for (int x = 0; x < n; ++x) {
                Line one(1, planes);
                const std::vector<std::uint8_t> px(row.begin() + 3 * x, row.begin() + 3 * x + 3);
                Run(single, px, one, &mask[static_cast<std::size_t>(x)]);
                for (int p = 0; p < planes; ++p) {
                    ASSERT_EQ(whole.at(p, x), one.at(p, 0))
                        << white << owns << " x " << x << " plane " << p;
                }
            }
        }
    }
}

TEST_F(Separation, SettingsOutOfRange) {
    ColourConfig c = BasicConfig(true);
    // Only the white tables HVQ9.znw5 to HVQ9.znw9 are written; with level 14 the separator gives
    // kErrWhiteTableOpen.
    c.highlightLevel = 14;
    std::unique_ptr<InkSeparator> sep;
    EXPECT_EQ(InkSeparator::Create(c, 4, 0, false, sep), kErrWhiteTableOpen);
    // Each case starts from a configuration with one bad setting. The earlier bad field is reset
    // to 0 before the next one is set.
    c = BasicConfig(true);
    c.improveLevel = 41;
    std::unique_ptr<ColorConverter> conv;
    EXPECT_EQ(ColorConverter::Create(c, conv), kErrImproveMissing);
    c.improveLevel = 0;
    c.chromaLevel = -2;
    EXPECT_EQ(ColorConverter::Create(c, conv), kErrChromaLevel);
    c.chromaLevel = 0;
    c.toneLevel = 99;
    EXPECT_EQ(ColorConverter::Create(c, conv), kErrToneLevel);
    c = BasicConfig(false);
    // A fourth balance entry of 7 on the four-plane set gives kErrCalibrationData.
    c.balance = {0, 0, 0, 7};
    EXPECT_EQ(InkSeparator::Create(c, 4, 0, false, sep), kErrCalibrationData);
}

}  // namespace
}  // namespace imgprcs::colour

namespace imgprcs::colour {
namespace {

TEST(WhiteScaleFraction, ScalesEverySixteenBitValueAsTheDouble) {
    struct Case {
        double scale;
        bool fraction;  // whether an exact fraction is expected
    };
    const Case cases[] = {{0.95, true}, {0.75, true},     {1.0 / 3.0, true},    {0.5 * 0.95, true},
                          {1e-9, true}, {0.999999, true}, {1.0, false},         {1.25, false},
                          {0.0, false}, {-0.5, false},    {std::nan(""), false}};
    for (const Case& c : cases) {
        // ExactFraction returns 0 when it has no exact fraction: for 1.0 and above, for 0 and
        // below, and for NaN. A scale in (0, 1) gives a nonzero multiplier below 2^32.
        const std::uint64_t m = detail::ExactFraction(c.scale);
        EXPECT_EQ(m != 0, c.fraction) << c.scale;
        if (m == 0) {
            continue;
        }
        ASSERT_LT(m, std::uint64_t{1} << 32);
#if defined(__SSE2__)
        // The multiplier is split into 16-bit halves, each placed in all eight lanes, as
        // ScaleByFraction takes them.
        const __m128i high = _mm_set1_epi16(static_cast<short>(m >> 16));
        const __m128i low = _mm_set1_epi16(static_cast<short>(m & 0xFFFFu));
        // Eight inputs per step cover all 65536 values in 8192 steps. Each must match
        // ScaledByDouble exactly.
        for (std::uint32_t v = 0; v < 65536; v += 8) {
            // alignas(16) is required by the aligned _mm_load_si128 and _mm_store_si128.
            alignas(16) std::uint16_t in[8], out[8];
            for (std::uint32_t k = 0; k < 8; ++k) {
                in[k] = static_cast<std::uint16_t>(v + k);
            }
            _mm_store_si128(reinterpret_cast<__m128i*>(out),
                            detail::ScaleByFraction(
                                _mm_load_si128(reinterpret_cast<const __m128i*>(in)), high, low));
            for (std::uint32_t k = 0; k < 8; ++k) {
                ASSERT_EQ(out[k], detail::ScaledByDouble(c.scale, v + k))
                    << c.scale << " " << v + k;
            }
        }
#endif
    }
}

}  // namespace
}  // namespace imgprcs::colour
