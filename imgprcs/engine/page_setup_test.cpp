/*
 * These tests check the expanded white pass table and the channels that ConfigureChannels derives
 * from job and settings fields. They also check how the mask ceiling is chosen and range-checked,
 * the line widths and writer counts, and how the ink estimate scales and saturates. Each case
 * starts from value-initialised records, so every field it does not set is zero. Channel lists are
 * compared as text built by Describe.
 */
#include "imgprcs/page_setup.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "imgprcs/engine_codes.h"

namespace {

using imgprcs::ChannelConfig;
using imgprcs::ChannelDescriptor;
using imgprcs::ConfigureChannels;

// The table must hold 192 entries. Within any set of exact keys, an earlier entry must have a
// smaller capacity, which is what lets FindWhitePass return the smallest capacity that fits.
TEST(WhitePassTable, HoldsEveryEntryWithRisingCapacities) {
    const auto table = imgprcs::WhitePassTable();
    ASSERT_EQ(table.size(), 192u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        for (std::size_t j = i + 1; j < table.size(); ++j) {
            const auto& a = table[i];
            const auto& b = table[j];
            if (a.whiteOn == b.whiteOn && a.verticalCode == b.verticalCode &&
                a.multiLayer == b.multiLayer && a.separatePass == b.separatePass &&
                a.whiteVariant == b.whiteVariant) {
                EXPECT_LT(a.capacity, b.capacity) << i << " " << j;
            }
        }
    }
}

// Channel as a compact text: 'C' colour or 'W' white, the codes, repeats and drop factor.
std::string Describe(const ChannelDescriptor& d) {
    // A channel reads like "W4+5x1" for white codes 4 and 5 with one repeat, or "C4x1d2" for
    // colour with drop factor 2. The expected strings show a default colour-only channel as "Cx1",
    // with no code.
    std::string s = d.carriesColour != 0 ? "C" : "W";
    if (d.whiteCodeA >= 0) {
        s += std::to_string(d.whiteCodeA);
    }
    if (d.whiteCodeCount == 2) {
        // FromGroup clears B when it equals A, so a repeated code is printed from A as "4+4".
        s += "+" + std::to_string(d.whiteCodeB >= 0 ? d.whiteCodeB : d.whiteCodeA);
    }
    s += "x" + std::to_string(d.repeats);
    if (d.dropFactorIndex != 0) {
        s += "d" + std::to_string(d.dropFactorIndex);
    }
    return s;
}

// The first eight fields are inputs and the rest are expected results. A nonzero result expects
// kErrNoWhitePass, and the fields after it go unused.
struct SetupCase {
    const char* what;
    std::int32_t inkMode;
    std::int32_t whitePrinting;
    std::int32_t verticalCode;
    std::int32_t twoLayer;
    std::int32_t pause;
    std::int32_t variant;
    std::int32_t whiteness;
    std::int32_t result;
    const char* channels;  // space-separated Describe() of each channel
    std::int32_t capacity;
    std::int32_t whiteLayers;
    std::int32_t totalLayers;
};

TEST(PageSetup, ChannelsAndWhitePassesFollowTheSettings) {
    // "equal capacity" proves the comparison is ≥. "just above" skips to the next capacity with a
    // larger drop factor. "two-layer white only" takes whiteness 700 to capacity 800 with groups
    // G(4) and G(4, kNoWhiteCode, 3), giving 4 layers.
    const SetupCase cases[] = {
        {"colour only", 0, 1, 0, 0, 0, 0, 400, 0, "Cx1", 9999, 0, 1},
        {"black only at 1200", 3, 1, 3, 0, 0, 2, 400, 0, "Cx1", 9999, 0, 1},
        {"white off at 900", 2, 0, 4, 0, 0, 4, 0, 0, "Cx1", 9999, 0, 1},
        {"one layer", 2, 1, 0, 0, 0, 0, 200, 0, "C4x1", 200, 1, 1},
        {"two codes", 2, 1, 0, 0, 0, 0, 400, 0, "C4+5x1", 400, 2, 1},
        {"same code twice", 2, 1, 0, 0, 0, 3, 201, 0, "C4+4x1", 400, 2, 1},
        {"three layers", 2, 1, 0, 0, 0, 0, 600, 0, "W4x1 C5+6x1", 600, 3, 2},
        {"pause: white then colour", 2, 1, 0, 0, 1, 0, 600, 0, "W4+5x1 W6x1 Cx1", 600, 3, 3},
        {"white only", 1, 1, 0, 0, 0, 1, 600, 0, "W4+4x1 W5x1", 600, 3, 2},
        {"two-layer white", 2, 1, 0, 1, 0, 2, 800, 0, "W4x1 C4x3", 800, 4, 4},
        {"two-layer white only", 1, 1, 0, 1, 0, 2, 700, 0, "W4x1 W4x3", 800, 4, 4},
        {"900 lines three groups", 2, 1, 4, 1, 0, 0, 900, 0, "W4x1 W4x1 C4x1", 900, 3, 3},
        {"900 lines with pause", 2, 1, 4, 1, 1, 0, 900, 0, "W4x1 W4x1 W4x1 Cx1", 900, 3, 4},
        {"equal capacity", 2, 1, 3, 0, 0, 3, 450, 0, "C4x1d1", 450, 1, 1},
        {"just above", 2, 1, 3, 0, 0, 3, 451, 0, "C4x1d2", 500, 1, 1},
        {"largest drop", 2, 1, 3, 0, 0, 4, 501, 0, "C4x1d4", 600, 1, 1},
        {"above every capacity", 2, 1, 0, 0, 0, 0, 801, imgprcs::kErrNoWhitePass, "", 0, 0, 0},
        {"unknown vertical code", 2, 1, 1, 0, 0, 0, 200, imgprcs::kErrNoWhitePass, "", 0, 0, 0},
        {"variant out of range", 2, 1, 0, 0, 0, 5, 200, imgprcs::kErrNoWhitePass, "", 0, 0, 0},
        {"negative whiteness", 2, 1, 0, 0, 0, 0, -1, imgprcs::kErrNoWhitePass, "", 0, 0, 0},
    };
    for (const SetupCase& c : cases) {
        ImgJobParams job{};
        job.inkMode = c.inkMode;
        job.whitePrinting = c.whitePrinting;
        ImgProcessSettings s{};
        s.verticalCode = c.verticalCode;
        s.twoLayerWhite = c.twoLayer;
        s.whiteColourPause = c.pause;
        s.printMode.whiteVariant = c.variant;
        s.printMode.whiteness = c.whiteness;
        s.printMode.maskCeilingIndex = 6;  // ceiling 400
        ChannelConfig config;
        // ASSERT stops the loop at the first wrong code, since the later checks would read an
        // unfilled config.
        ASSERT_EQ(ConfigureChannels(job, s, config), c.result) << c.what;
        if (c.result != 0) {
            // channelCapacity stays zero because ConfigureChannels returns before writing anything
            // into printMode.
            EXPECT_EQ(s.printMode.channelCapacity, 0) << c.what;  // settings untouched
            continue;
        }
        std::string got;
        for (const auto& d : config.channels) {
            got += (got.empty() ? "" : " ") + Describe(d);
        }
        EXPECT_EQ(got, c.channels) << c.what;
        EXPECT_EQ(s.printMode.channelCapacity, c.capacity) << c.what;
        EXPECT_EQ(s.printMode.whiteLayers, c.whiteLayers) << c.what;
        EXPECT_EQ(config.totalLayers, c.totalLayers) << c.what;
        // This holds because maskFloor scales min(ceiling, whiteness) while whiteAmountScaled
        // scales whiteness itself.
        EXPECT_LE(s.printMode.maskFloor, s.printMode.whiteAmountScaled) << c.what;
        // The expectation is recomputed in 64 bits, the same way ConfigureChannels computes it.
        EXPECT_EQ(s.printMode.whiteAmountScaled,
                  static_cast<std::int32_t>(std::int64_t{c.whiteness} * 65280 / c.capacity))
            << c.what;
    }
}

// Whiteness 400 selects the capacity-400 entry at vertical code 0, so maskFloor is ceiling × 65280
// / 400. The expected values show long list ceilings of 100 at index 0 and 400 at index 6, and
// short list ceilings of 50 and 150. Index 3 on the short list, 7 on the long list and −1 on
// either fail with −26, leaving maskFloor at 0.
TEST(PageSetup, MaskCeilingComesFromTheListInUseAndIsRangeChecked) {
    struct Case {
        std::int32_t shortList;
        std::int32_t index;
        std::int32_t result;
        std::int32_t maskFloor;  // whiteness 400 at capacity 400
    };
    const Case cases[] = {
        {0, 0, 0, 100 * 65280 / 400},
        {0, 6, 0, 65280},
        {1, 0, 0, 50 * 65280 / 400},
        {1, 2, 0, 150 * 65280 / 400},
        {1, 3, -26, 0},
        {0, 7, -26, 0},
        {0, -1, -26, 0},
    };
    for (const Case& c : cases) {
        ImgJobParams job{};
        job.inkMode = 2;
        job.whitePrinting = 1;
        ImgProcessSettings s{};
        s.printMode.whiteness = 400;
        s.printMode.shortMaskList = c.shortList;
        s.printMode.maskCeilingIndex = c.index;
        ChannelConfig config;
        EXPECT_EQ(ConfigureChannels(job, s, config), c.result) << c.index;
        EXPECT_EQ(s.printMode.maskFloor, c.maskFloor) << c.index;
    }
}

// (9 + 7) / 8 = 2 bytes. Type 5 doubles that to 4, type 3 with class 3 doubles it twice to 8, and
// type 6 with class 3 doubles it once to 4. Widths of 0 and above the maximum give nullopt.
TEST(PageSetup, LineWidthsAndWriterCounts) {
    EXPECT_EQ(imgprcs::HalftoneLineWidth(1, 0, 0), 1);
    EXPECT_EQ(imgprcs::HalftoneLineWidth(9, 0, 0), 2);
    EXPECT_EQ(imgprcs::HalftoneLineWidth(9, 5, 0), 4);
    EXPECT_EQ(imgprcs::HalftoneLineWidth(9, 3, 3), 8);
    EXPECT_EQ(imgprcs::HalftoneLineWidth(9, 6, 3), 4);
    EXPECT_FALSE(imgprcs::HalftoneLineWidth(0, 0, 0));
    EXPECT_FALSE(imgprcs::HalftoneLineWidth(imgprcs::kMaxPageWidth + 1, 0, 0));
    EXPECT_EQ(imgprcs::RasterLineWidth(100, 1, 3), 200);
    EXPECT_EQ(imgprcs::RasterLineWidth(100, 1, 0), 100);
    EXPECT_EQ(imgprcs::RasterLineWidth(100, 0, 3), 100);
    EXPECT_EQ(imgprcs::WriterCount(4, 1), 5);
    EXPECT_EQ(imgprcs::WriterCount(4, 2), 4);
}

// whiteReduction is 1 here, but dividing zero by 0.95 still gives exactly zero.
TEST(InkEstimate, BlankPageIsAllZero) {
    imgprcs::ChannelDots dots;
    const auto est = imgprcs::EstimateInk({&dots, 1}, 0, 1);
    for (auto v : est.counts) {
        EXPECT_EQ(v, 0);
    }
    for (auto v : est.volumes) {
        EXPECT_EQ(v, 0.0f);
    }
}

// Slot 0 gets 2 × 1000 with no drop scaling. Volume 0 uses medium 4000, large 2000 and small 8000.
// With class 3 and white reduction, volume 4 takes slot 12 (1800) as its only large dots and is
// divided by 0.95.
TEST(InkEstimate, RepeatsDropFactorsAndCoefficients) {
    imgprcs::ChannelDots colour;
    colour.counts[0] = 1000;  // K large
    colour.counts[1] = 2000;  // K medium
    colour.counts[2] = 4000;  // K small
    colour.counts[12] = 800;  // first white large: drop factor does not touch colour slots
    colour.repeats = 2;
    colour.dropFactorIndex = 1;
    const auto est = imgprcs::EstimateInk({&colour, 1}, 0, 0);
    EXPECT_EQ(est.counts[0], 2000);
    EXPECT_EQ(est.counts[12], 1800);  // 2 x 800 x 1.125
    EXPECT_FLOAT_EQ(est.volumes[0], 2e-5f * 4000 + 3.8e-5f * 2000 + 9.92e-6f * 8000);
    const auto hi = imgprcs::EstimateInk({&colour, 1}, 3, 1);
    EXPECT_FLOAT_EQ(hi.volumes[0], 8e-6f * 4000 + 1.6e-5f * 2000 + 3.2e-6f * 8000);
    EXPECT_FLOAT_EQ(hi.volumes[4], (2e-5f * 1800) / 0.95f);
}

// Each channel contributes 3 × (2³² − 2) per slot, which slot 23 scales by 12/8. Three channels
// far exceed INT32_MAX, so every count saturates while the 64-bit sums stay exact.
TEST(InkEstimate, LargePageSumsIn64BitsAndSaturatesTheRecord) {
    // Three channels of nearly 2^32 dots each, printed three times: far beyond 32 bits.
    imgprcs::ChannelDots c;
    c.counts.fill(std::numeric_limits<std::uint32_t>::max() - 1);
    c.repeats = 3;
    c.dropFactorIndex = 4;
    const imgprcs::ChannelDots channels[] = {c, c, c};
    const auto est = imgprcs::EstimateInk(channels, 0, 0);
    const std::uint64_t each = 3ull * (std::numeric_limits<std::uint32_t>::max() - 1);
    EXPECT_EQ(est.sums[0], 3 * each);
    EXPECT_EQ(est.sums[23], 3 * (each * 12 / 8));
    for (auto v : est.counts) {
        EXPECT_EQ(v, std::numeric_limits<std::int32_t>::max());
    }
    EXPECT_GT(est.volumes[0], 1e5f);  // computed from the full sums, not a wrapped value
}

}  // namespace
