// White amounts by lightness and hue: the row interval, the hue sectors and their wrap, and
// the tabulated amounts against the rule.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "imgprcs/colour/calibration.h"
#include "imgprcs/colour/white_amount.h"
#include "wide_vectors.h"

namespace imgprcs::colour {
namespace {

WhiteRows Rows(std::initializer_list<std::array<int, 14>> rows) {
    WhiteRows w;
    for (const auto& r : rows) {
        for (std::size_t i = 0; i < 14; ++i) {
            w.row[w.count][i] = r[i];
        }
        w.row[w.count][14] = r[2];
        ++w.count;
    }
    return w;
}

std::unique_ptr<WhiteAmountTable> Table(const WhiteRows& rows) {
    std::unique_ptr<WhiteAmountTable> t;
    EXPECT_EQ(WhiteAmountTable::FromRows(rows, t), 0);
    return t;
}

TEST(WhiteAmount, FileNames) {
    struct Name {
        int level, hc, eco;
        const char* file;
    };
    const Name names[] = {
        {1, 0, 0, "HVQ9.znw5"},
        {5, 0, 1, "HVQ9.znw5"},
        {6, 0, 0, "HVQ9.znw6"},
        {8, 2, 1, "HVQ9.znw8"},
        {13, 0, 0, "HVQ9.znw9"},
        {3, 3, 0, "HVQ9_HR.znw5"},
        {7, 3, 0, "HVQ9_HR.znw7"},
        {12, 3, 0, "HVQ9_HR.znw9"},
        {1, 3, 1, "HVQ9_HR_ECO.znw1"},
        {4, 3, 1, "HVQ9_HR_ECO.znw4"},
        {9, 3, 1, "HVQ9_HR_ECO.znw9"},
        {13, 3, 1, "HVQ9_HR_ECO.znw9"},
        {0, 0, 0, ""},
        {14, 3, 1, ""},
        {-1, 3, 0, ""},
    };
    for (const Name& n : names) {
        EXPECT_EQ(WhiteAmountFileName(n.level, n.hc, n.eco), n.file) << n.level << n.hc << n.eco;
    }
}

TEST(WhiteAmount, NeutralAndChromaticInterpolation) {
    // Hue columns 2..13 hold 10, 20, ..., 120 in row 0 and twice that (low byte) in row 1.
    std::array<int, 14> r0{}, r1{};
    r0[0] = 0, r0[1] = 40, r1[0] = 200, r1[1] = 80;
    for (int i = 2; i < 14; ++i) {
        r0[static_cast<std::size_t>(i)] = 10 * (i - 1);
        r1[static_cast<std::size_t>(i)] = (20 * (i - 1)) & 255;
    }
    const auto t = Table(Rows({r0, r1}));
    // Grey 100: halfway between the rows' neutral values.
    EXPECT_EQ(t->Compute(100, 100, 100), 60u);
    // Pure red (hue 45, S 255, L 127): the first hue column only.
    const int e = 127, f = 200;
    EXPECT_EQ(t->Compute(255, 0, 0),
              static_cast<std::uint32_t>(((e * 20 + (f - e) * 10) / f) & 255));
    // Above the last threshold the last row is used, not an extrapolation.
    EXPECT_EQ(t->Compute(230, 230, 230), 80u);
    EXPECT_EQ(t->Compute(255, 255, 255), 80u);
    // A single row serves every lightness.
    const auto one = Table(Rows({r1}));
    for (const int v : {0, 100, 200, 255}) {
        EXPECT_EQ(one->Compute(v, v, v), 80u) << v;
    }
    EXPECT_EQ(one->Compute(0, 0, 255), static_cast<std::uint32_t>(r1[2 + 8]));
}

TEST(WhiteAmount, HueJustBelow405WrapsToTheFirstSector) {
    // (255, 0, 1): red maximum, green minimum, 405 + 60 * (0 - 1) / 255 = 405.
    std::array<int, 14> row{};
    row[0] = 0;
    for (std::size_t i = 2; i < 14; ++i) {
        row[i] = 100 + static_cast<int>(i);
    }
    const auto t = Table(Rows({row}));
    EXPECT_EQ(t->Compute(255, 0, 1), t->Compute(255, 0, 0));
    // Just past the wrap (hue 375 sector) the last column blends toward the copy of column 2.
    const std::uint32_t magenta = t->Compute(255, 0, 200);
    EXPECT_GE(magenta, static_cast<std::uint32_t>(std::min(row[13], row[2]) * 200 / 255));
}

TEST(WhiteAmount, TabulatedAmountIsTheRuleForEveryColour) {
    // Rows with rising and falling hue columns, a neutral column past 127 and thresholds of
    // uneven spacing, so that every truncation of the rule shows.
    const WhiteRows tables[] = {
        Rows({{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130},
              {128, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170},
              {250, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200, 210}}),
        Rows({{3, 255, 7, 250, 1, 199, 33, 254, 0, 128, 77, 3, 255, 91},
              {41, 0, 255, 9, 240, 17, 200, 2, 160, 64, 255, 131, 5, 222},
              {42, 131, 100, 255, 0, 255, 0, 99, 213, 8, 150, 255, 61, 1},
              {239, 200, 13, 97, 181, 44, 255, 250, 19, 230, 2, 87, 140, 255}}),
        Rows({std::array<int, 14>{}}),
    };
    for (std::size_t n = 0; n < std::size(tables); ++n) {
        const auto t = Table(tables[n]);
        // The batch form takes the blue axis as one row; a length of 253 leaves a tail that
        // is not a whole group.
        std::array<std::uint8_t, 256> rs{}, gs{}, bs{};
        std::array<std::uint32_t, 256> want{};
        std::array<std::uint16_t, 256> batch{};
        for (int b = 0; b < 256; ++b) {
            bs[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
        }
        for (int r = 0; r < 256; ++r) {
            for (int g = 0; g < 256; ++g) {
                rs.fill(static_cast<std::uint8_t>(r));
                gs.fill(static_cast<std::uint8_t>(g));
                for (int b = 0; b < 256; ++b) {
                    want[static_cast<std::size_t>(b)] = t->Compute(r, g, b);
                    if (t->Amount(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                  static_cast<std::uint8_t>(b)) !=
                        want[static_cast<std::size_t>(b)]) {
                        FAIL() << "table " << n << " colour " << r << "," << g << "," << b;
                    }
                }
                const int count = (r + g) % 2 == 0 ? 256 : 253;
                // With the wide kernels (where the processor has them) and without; the rule
                // and the single-colour form do not depend on them.
                for (const bool wide : {true, false}) {
                    detail::SetWideVectors(wide);
                    batch.fill(0xFFFF);
                    t->Amounts(rs.data(), gs.data(), bs.data(), count, batch.data());
                    for (int b = 0; b < 256; ++b) {
                        const std::uint32_t batched = batch[static_cast<std::size_t>(b)];
                        if (b < count ? batched != want[static_cast<std::size_t>(b)]
                                      : batched != 0xFFFF) {
                            detail::SetWideVectors(true);
                            FAIL() << "table " << n << " wide " << wide << " colour " << r << ","
                                   << g << "," << b;
                        }
                    }
                }
            }
        }
    }
    detail::SetWideVectors(true);
}

// The white kernel's gather reads 32 bits at entry 4080: a calibration table alone, in an
// allocation of its own size, holds the padding it needs (the sanitizer checks the reach).
TEST(WhiteAmount, WideWhiteStepsStayInsideACalibrationTable) {
    if (!detail::WideVectors()) {
        GTEST_SKIP() << "no AVX2";
    }
    auto table = std::make_unique<CurveTable>();
    for (std::size_t i = 0; i < kTableEntries; ++i) {
        (*table)[i] = static_cast<std::uint16_t>(3 * i + 1);
    }
    struct Case {
        bool full;
        std::uint16_t first;
        std::uint16_t entry;
    };
    const Case cases[] = {{false, 0, 0},        {false, 4079, 4079}, {false, 4080, 4080},
                          {false, 65535, 4080}, {true, 7, 4080},     {true, 0, 4080}};
    for (const Case& c : cases) {
        const detail::WhiteStepsWide steps{table->data(), c.full, false, false, nullptr,
                                           0x80000000u,   65535,  0,     false};
        std::array<std::uint16_t, 16> first{}, out{};
        first.fill(c.first);
        const std::array<std::uint8_t, 16> black{};
        ASSERT_EQ(detail::WhitePlaneWide(steps, first.data(), black.data(), black.data(),
                                         black.data(), 16, out.data()),
                  16);
        for (std::uint16_t v : out) {
            EXPECT_EQ(v, (*table)[c.entry] / 2) << c.full << " " << c.first;
        }
    }
}

}  // namespace
}  // namespace imgprcs::colour
