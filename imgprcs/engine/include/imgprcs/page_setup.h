// Page set-up: how many print channels a page has and what each carries (from the white pass
// table), the white amounts derived at open, the line widths, and the ink estimate at page end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imgprcs/records.h"

namespace imgprcs {

inline constexpr std::int32_t kMaxChannels = 4;
// Streams the caller's callback accepts: 0 (spool) to 3.
inline constexpr std::int32_t kMaxStreams = 4;
inline constexpr std::int32_t kNoWhiteCode = -1;

// One print channel of a page.
struct ChannelDescriptor {
    std::int32_t carriesColour = 0;          // 1: prints K, Y, C, M
    std::int32_t whiteCodeA = kNoWhiteCode;  // 4, 5 or 6
    std::int32_t whiteCodeB = kNoWhiteCode;  // -1 also when both codes are the same
    std::int32_t whiteCodeCount = 0;         // 0: one code or none; 2: two (equal or not)
    std::int32_t repeats = 1;                // 1 to 3
    std::int32_t dropFactorIndex = 0;        // 0 to 4
};

// One entry of the white pass table: 20 int32 values.
struct WhitePassGroup {
    std::int32_t whiteCodeA;
    std::int32_t whiteCodeB;
    std::int32_t repeats;
    std::int32_t dropFactorIndex;
};
struct WhitePassEntry {
    std::int32_t whiteOn;
    std::int32_t verticalCode;
    std::int32_t multiLayer;
    std::int32_t separatePass;
    std::int32_t capacity;
    std::int32_t whiteVariant;
    std::int32_t whiteLayers;
    std::int32_t groupCount;
    std::array<WhitePassGroup, 3> groups;
};
static_assert(sizeof(WhitePassEntry) == 20 * sizeof(std::int32_t));

// The constant table, in search order (192 entries).
std::span<const WhitePassEntry> WhitePassTable();

// Mask ceiling lists and drop factors of the ink estimate.
inline constexpr std::array<std::int32_t, 7> kLongMaskCeilings{100, 150, 200, 250, 300, 350, 400};
inline constexpr std::array<std::int32_t, 3> kShortMaskCeilings{50, 100, 150};
inline constexpr std::array<float, 5> kDropFactors{1.0f, 1.125f, 1.25f, 1.375f, 1.5f};

// The keys of the white pass search as the job and settings give them.
struct WhitePassKeys {
    std::int32_t whiteOn;
    std::int32_t multiLayer;
    std::int32_t separatePass;
};
WhitePassKeys WhitePassKeysOf(const ImgJobParams& job, const ImgProcessSettings& settings);

// The first entry with the keys, the variant and capacity >= whiteness; nothing when none.
const WhitePassEntry* FindWhitePass(const WhitePassKeys& keys, std::int32_t verticalCode,
                                    std::int32_t whiteVariant, std::int32_t whiteness);

struct ChannelConfig {
    std::vector<ChannelDescriptor> channels;  // 1 to 4
    std::int32_t totalLayers = 0;             // sum of repeats, plus 1 for an extra colour channel
};

// Runs the channel configuration on the settings copy: stores whiteAmountScaled, maskFloor,
// whiteLayers and channelCapacity into settings.printMode and returns the channels. -26 when no
// entry matches, the whiteness is negative or maskCeilingIndex lies outside its list; the
// settings are then unchanged.
std::int32_t ConfigureChannels(const ImgJobParams& job, ImgProcessSettings& settings,
                               ChannelConfig& out);

// Bytes per halftoned row: (width + 7) / 8, doubled for halftone types 3 to 5, doubled again at
// 1200 dpi across. Nothing for a width outside 1..kMaxPageWidth.
inline constexpr std::int32_t kMaxPageWidth = 65536;
std::optional<std::int32_t> HalftoneLineWidth(std::int32_t pageWidth, std::int32_t halftoneType,
                                              std::int32_t horizontalClass);
// Pixels per plane line: twice the page width for a raw raster at 1200 dpi across.
std::optional<std::int32_t> RasterLineWidth(std::int32_t pageWidth, std::int32_t rasterMode,
                                            std::int32_t horizontalClass);

// Writers of a page: one per channel, plus the header writer with outputArrangement 1.
std::int32_t WriterCount(std::int32_t channelCount, std::int32_t outputArrangement);

// Dot counts of one channel output (eight ink slots of three counts: large, medium, small) with
// the channel's repeats and drop factor.
struct ChannelDots {
    std::array<std::uint32_t, 24> counts{};
    std::int32_t repeats = 1;
    std::int32_t dropFactorIndex = 0;
};

struct InkEstimate {
    std::array<std::uint64_t, 24> sums{};   // exact 64-bit sums
    std::array<std::int32_t, 24> counts{};  // the record's fields: sums saturated to int32
    std::array<float, 8> volumes{};         // per ink slot
};

// The ink estimate of a page. Repeats and drop factor indexes outside their ranges count as 1
// and 0 (they come from the table, so this only guards a caller's mistake).
InkEstimate EstimateInk(std::span<const ChannelDots> channels, std::int32_t horizontalClass,
                        std::int32_t whiteReduction);

}  // namespace imgprcs
