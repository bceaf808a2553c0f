// White pass table, channel configuration, line widths and the ink estimate.
#include "imgprcs/page_setup.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "imgprcs/engine_codes.h"

namespace imgprcs {

namespace {

// One row of the table in compact form: every combination of its vertical codes, separate-pass
// values and variants is one entry, in that nesting order.
struct CompactRow {
    std::int32_t whiteOn;
    std::initializer_list<std::int32_t> verticalCodes;
    std::int32_t multiLayer;
    std::initializer_list<std::int32_t> separatePasses;
    // This is the largest whiteness the entry accepts, because FindWhitePass takes the first entry
    // whose capacity is at least the requested whiteness.
    std::int32_t capacity;
    std::initializer_list<std::int32_t> variants;
    std::int32_t whiteLayers;
    // The groups are copied into the front of each entry's groups array, and groupCount records
    // how many of them are meaningful.
    std::initializer_list<WhitePassGroup> groups;
};

// Builds a group from codes a and b, n repeats and drop factor index d. With the defaults it
// becomes one code, one repeat and no drop factor, so G(4) is a single-code group and G(4, 5) is a
// two-code group.
constexpr WhitePassGroup G(std::int32_t a, std::int32_t b = kNoWhiteCode, std::int32_t n = 1,
                           std::int32_t d = 0) {
    return {a, b, n, d};
}

// The rows are expanded once into a function-local static, which C++ initialises only once even
// with concurrent callers. FindWhitePass returns pointers into this vector, so they stay valid for
// the rest of the program.
const std::vector<WhitePassEntry>& BuildTable() {
    static const std::vector<WhitePassEntry> table = [] {
        const std::initializer_list<std::int32_t> all{0, 1, 2, 3, 4};
        const std::initializer_list<std::int32_t> v01{0, 1};
        const std::initializer_list<std::int32_t> v24{2, 3, 4};
        const std::initializer_list<std::int32_t> s01{0, 1};
        // Order matters. Among rows sharing every exact key, capacities rise (200, 400, 600, 800
        // for vertical code 0), so the first match is the smallest capacity that fits. The final
        // row, with whiteOn 0, covers vertical codes 0, 4 and 3 with no white group.
        const CompactRow rows[] = {
            {1, {0}, 0, s01, 200, all, 1, {G(4)}},
            {1, {0}, 0, s01, 400, v01, 2, {G(4, 5)}},
            {1, {0}, 0, s01, 400, v24, 2, {G(4, 4)}},
            {1, {0}, 0, {0}, 600, {0}, 3, {G(4), G(5, 6)}},
            {1, {0}, 0, {0}, 600, {1}, 3, {G(4), G(5, 5)}},
            {1, {0}, 0, {0}, 600, v24, 3, {G(4), G(4, 4)}},
            {1, {0}, 0, {1}, 600, {0}, 3, {G(4, 5), G(6)}},
            {1, {0}, 0, {1}, 600, {1}, 3, {G(4, 4), G(5)}},
            {1, {0}, 0, {1}, 600, v24, 3, {G(4, 4), G(4)}},
            {1, {0}, 0, s01, 800, v01, 4, {G(4, 5), G(4, 5)}},
            {1, {0}, 0, s01, 800, v24, 4, {G(4, 4), G(4, 4)}},
            {1, {0}, 1, s01, 400, all, 2, {G(4), G(4)}},
            {1, {0}, 1, s01, 600, all, 3, {G(4), G(4, kNoWhiteCode, 2)}},
            {1, {0}, 1, s01, 800, all, 4, {G(4), G(4, kNoWhiteCode, 3)}},
            {1, {4}, 0, s01, 300, all, 1, {G(4)}},
            {1, {4}, 0, s01, 600, v01, 2, {G(4, 5)}},
            {1, {4}, 0, s01, 600, v24, 2, {G(4, 4)}},
            {1, {4}, 0, s01, 900, all, 3, {G(4), G(4, 4)}},
            {1, {4}, 1, s01, 600, all, 2, {G(4), G(4)}},
            {1, {4}, 1, s01, 900, all, 3, {G(4), G(4), G(4)}},
            {1, {3}, 0, s01, 400, all, 1, {G(4)}},
            {1, {3}, 0, s01, 450, {3}, 1, {G(4, kNoWhiteCode, 1, 1)}},
            {1, {3}, 0, s01, 500, {3, 4}, 1, {G(4, kNoWhiteCode, 1, 2)}},
            {1, {3}, 0, s01, 550, {3}, 1, {G(4, kNoWhiteCode, 1, 3)}},
            {1, {3}, 0, s01, 600, {3, 4}, 1, {G(4, kNoWhiteCode, 1, 4)}},
            {1, {3}, 0, s01, 800, v01, 2, {G(4, 5)}},
            {1, {3}, 0, s01, 800, v24, 2, {G(4, 4)}},
            {1, {3}, 1, s01, 800, all, 2, {G(4), G(4)}},
            {0, {0, 4, 3}, 0, s01, 9999, all, 0, {G(kNoWhiteCode)}},
        };
        // Entries come out nested as vertical code, then separate pass, then variant. For example,
        // the first row yields 1 × 2 × 5 = 10 entries.
        std::vector<WhitePassEntry> out;
        for (const CompactRow& r : rows) {
            for (std::int32_t vc : r.verticalCodes) {
                for (std::int32_t sep : r.separatePasses) {
                    for (std::int32_t variant : r.variants) {
                        WhitePassEntry e{};
                        e.whiteOn = r.whiteOn;
                        e.verticalCode = vc;
                        e.multiLayer = r.multiLayer;
                        e.separatePass = sep;
                        e.capacity = r.capacity;
                        e.whiteVariant = variant;
                        e.whiteLayers = r.whiteLayers;
                        e.groupCount = static_cast<std::int32_t>(r.groups.size());
                        std::copy(r.groups.begin(), r.groups.end(), e.groups.begin());
                        out.push_back(e);
                    }
                }
            }
        }
        return out;
    }();
    return table;
}

// whiteCodeCount is 2 only when both codes are set. whiteCodeB is kept only when it differs from
// A, so G(4, 4) gives a count of 2 with B cleared, meaning code 4 used twice, while G(4) gives a
// count of 0.
ChannelDescriptor FromGroup(const WhitePassGroup& g, std::int32_t carriesColour) {
    ChannelDescriptor d;
    d.carriesColour = carriesColour;
    d.whiteCodeA = g.whiteCodeA;
    const bool two = g.whiteCodeA != kNoWhiteCode && g.whiteCodeB != kNoWhiteCode;
    d.whiteCodeB = two && g.whiteCodeB != g.whiteCodeA ? g.whiteCodeB : kNoWhiteCode;
    d.whiteCodeCount = two ? 2 : 0;
    d.repeats = g.repeats;
    d.dropFactorIndex = g.dropFactorIndex;
    return d;
}

}  // namespace

std::span<const WhitePassEntry> WhitePassTable() {
    return BuildTable();
}

WhitePassKeys WhitePassKeysOf(const ImgJobParams& job, const ImgProcessSettings& settings) {
    WhitePassKeys k{};
    // White is on only when white printing is requested and the ink mode is neither 0 nor 3.
    k.whiteOn = (job.whitePrinting != 0 && job.inkMode != 0 && job.inkMode != 3) ? 1 : 0;
    const bool whiteModes = job.inkMode == 1 || job.inkMode == 2;
    // A multi-layer pass needs the two-layer setting, ink mode 1 or 2, and white already on.
    k.multiLayer = (settings.twoLayerWhite != 0 && whiteModes && k.whiteOn != 0) ? 1 : 0;
    // A separate white pass follows from the pause setting, or from ink mode 1 alone, but never
    // while white is off.
    k.separatePass =
        (k.whiteOn != 0 && (settings.whiteColourPause != 0 || job.inkMode == 1)) ? 1 : 0;
    return k;
}

// This is a linear scan that matches whiteOn, vertical code, multi-layer, separate pass and
// variant exactly, and requires capacity ≥ whiteness. Example: vertical code 3, variant 3,
// whiteness 451 skips the 400 and 450 rows and returns the 500 row with drop factor 2. It returns
// null when nothing fits, such as whiteness 801 at vertical code 0 without multi-layer.
const WhitePassEntry* FindWhitePass(const WhitePassKeys& keys, std::int32_t verticalCode,
                                    std::int32_t whiteVariant, std::int32_t whiteness) {
    for (const WhitePassEntry& e : BuildTable()) {
        if (e.whiteOn == keys.whiteOn && e.verticalCode == verticalCode &&
            e.multiLayer == keys.multiLayer && e.separatePass == keys.separatePass &&
            e.capacity >= whiteness && e.whiteVariant == whiteVariant) {
            return &e;
        }
    }
    return nullptr;
}

// Every check runs before the first write, so on kErrNoWhitePass neither settings.printMode nor
// out is changed. On success, printMode receives the scaled amounts and out is replaced.
std::int32_t ConfigureChannels(const ImgJobParams& job, ImgProcessSettings& settings,
                               ChannelConfig& out) {
    PrintModeRecord& pm = settings.printMode;
    const WhitePassKeys keys = WhitePassKeysOf(job, settings);
    // The ceiling index and the whiteness come from the caller: check them before they index
    // a list or scale an amount.
    const bool shortList = pm.shortMaskList != 0;
    // The ceiling index is checked against the list that shortMaskList selects, and the two lists
    // differ in length.
    const std::size_t listSize = shortList ? kShortMaskCeilings.size() : kLongMaskCeilings.size();
    if (pm.maskCeilingIndex < 0 || static_cast<std::size_t>(pm.maskCeilingIndex) >= listSize ||
        pm.whiteness < 0) {
        return kErrNoWhitePass;
    }
    const std::int32_t maskCeiling =
        shortList ? kShortMaskCeilings[static_cast<std::size_t>(pm.maskCeilingIndex)]
                  : kLongMaskCeilings[static_cast<std::size_t>(pm.maskCeilingIndex)];
    const WhitePassEntry* e =
        FindWhitePass(keys, settings.verticalCode, pm.whiteVariant, pm.whiteness);
    if (e == nullptr) {
        return kErrNoWhitePass;
    }

    // A whiteness equal to the entry's capacity maps to 65280. Example: whiteness 200 at capacity
    // 400 gives 32640, and a ceiling of 100 at capacity 400 gives a maskFloor of 16320. The 64-bit
    // product keeps large whiteness values from overflowing, and capacity is never zero because
    // every row's capacity is at least 200.
    const std::int64_t scale = 65280;
    // Taking min with the ceiling keeps maskFloor at or below whiteAmountScaled.
    pm.maskFloor =
        static_cast<std::int32_t>(std::min(maskCeiling, pm.whiteness) * scale / e->capacity);
    pm.whiteAmountScaled = static_cast<std::int32_t>(pm.whiteness * scale / e->capacity);
    pm.whiteLayers = e->whiteLayers;
    pm.channelCapacity = e->capacity;

    ChannelConfig config;
    const std::size_t n = static_cast<std::size_t>(e->groupCount);
    // Colour rides on the last white group unless there is a separate pass or the ink mode is 1.
    // For instance, the 600-capacity entry gives "W4, C5+6". With no white at all, the single
    // kNoWhiteCode group becomes the one colour channel.
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t colour = 0;
        if (keys.separatePass == 0 && i + 1 == n && job.inkMode != 1) {
            colour = 1;
        }
        config.channels.push_back(FromGroup(e->groups[i], colour));
        // totalLayers counts every repeat, so G(4, kNoWhiteCode, 3) adds 3.
        config.totalLayers += e->groups[i].repeats;
    }
    // With a separate pass, colour gets its own channel after all white channels and adds one
    // layer, except in ink mode 1, which prints no colour channel.
    if (keys.separatePass != 0 && job.inkMode != 1) {
        ChannelDescriptor colourOnly;
        colourOnly.carriesColour = 1;
        config.channels.push_back(colourOnly);
        config.totalLayers += 1;
    }
    out = std::move(config);
    return kOk;
}

std::optional<std::int32_t> HalftoneLineWidth(std::int32_t pageWidth, std::int32_t halftoneType,
                                              std::int32_t horizontalClass) {
    if (pageWidth < 1 || pageWidth > kMaxPageWidth) {
        return std::nullopt;
    }
    // Pixels are rounded up to whole bytes, so 9 pixels give 2. Halftone types 3–5 double this,
    // and horizontal class 3 doubles it again, so type 3 at class 3 gives 8.
    std::int32_t w = (pageWidth + 7) / 8;
    if (halftoneType == 3 || halftoneType == 4 || halftoneType == 5) {
        w *= 2;
    }
    if (horizontalClass == 3) {
        w *= 2;
    }
    return w;
}

std::optional<std::int32_t> RasterLineWidth(std::int32_t pageWidth, std::int32_t rasterMode,
                                            std::int32_t horizontalClass) {
    if (pageWidth < 1 || pageWidth > kMaxPageWidth) {
        return std::nullopt;
    }
    // The width doubles only when the raster mode is nonzero and the horizontal class is 3.
    return rasterMode != 0 && horizontalClass == 3 ? pageWidth * 2 : pageWidth;
}

std::int32_t WriterCount(std::int32_t channelCount, std::int32_t outputArrangement) {
    // Output arrangement 1 needs one writer more than there are channels.
    return channelCount + (outputArrangement == 1 ? 1 : 0);
}

// The 24 slots are eight inks with three sizes each: large, medium, small. Each slot sums the dots
// of every channel in 64 bits, multiplied by the repeats and scaled by the drop factor. Counts
// saturate at INT32_MAX, and volumes use the full sums.
InkEstimate EstimateInk(std::span<const ChannelDots> channels, std::int32_t horizontalClass,
                        std::int32_t whiteReduction) {
    InkEstimate est;
    for (const ChannelDots& c : channels) {
        // A repeat count outside 1–3 counts as 1, and a drop factor index outside 0–4 counts as 0.
        const std::uint64_t k =
            c.repeats >= 1 && c.repeats <= 3 ? static_cast<std::uint64_t>(c.repeats) : 1;
        const std::size_t d = c.dropFactorIndex >= 0 && c.dropFactorIndex < 5
                                  ? static_cast<std::size_t>(c.dropFactorIndex)
                                  : 0;
        // The drop factors are eighths (8/8 to 12/8), so the scaled count is exact in integers.
        const std::uint64_t eighths = 8 + d;
        for (std::size_t j = 0; j < 24; ++j) {
            const std::uint64_t dots = k * c.counts[j];
            // The first twelve slots (inks 0–3) are never scaled. The others are multiplied before
            // the division, so 2 × 800 dots at index 1 gives 1600 × 9 / 8 = 1800.
            est.sums[j] += j / 3 < 4 ? dots : dots * eighths / 8;
        }
    }
    for (std::size_t j = 0; j < 24; ++j) {
        est.counts[j] = static_cast<std::int32_t>(
            std::min<std::uint64_t>(est.sums[j], std::numeric_limits<std::int32_t>::max()));
    }
    for (std::size_t i = 0; i < 8; ++i) {
        const float large = static_cast<float>(est.sums[3 * i]);
        const float medium = static_cast<float>(est.sums[3 * i + 1]);
        const float small = static_cast<float>(est.sums[3 * i + 2]);
        float v;
        // Horizontal class 3 uses smaller coefficients, with separate sets for the first and last
        // four inks.
        if (horizontalClass != 3) {
            v = 2e-5f * medium + 3.8e-5f * large + 9.92e-6f * small;
        } else if (i < 4) {
            v = 8e-6f * medium + 1.6e-5f * large + 3.2e-6f * small;
        } else {
            v = 1e-5f * medium + 2e-5f * large + 4e-6f * small;
        }
        // whiteReduction divides the volumes of inks 4–7 by 0.95, which raises them by about 5%.
        if (whiteReduction != 0 && i >= 4) {
            v /= 0.95f;
        }
        est.volumes[i] = v;
    }
    return est;
}

}  // namespace imgprcs
