// The driver's resolution codes (private DEVMODE 716, the settings page's radio buttons, the
// print-quality selection of the model file): one row per code with all that it means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "HVQ9ImgPrcs.h"

namespace drvcommon {

class OemPrivateDevMode;

// The engine settings' resolution pair (ImgProcessSettings offsets 0 and 4).
struct ResolutionPair {
    std::int32_t horizontalClass = HVQ9_HORIZONTAL_600;
    std::int32_t verticalCode = HVQ9_VERTICAL_600;
    bool operator==(const ResolutionPair&) const = default;
};

struct ResolutionRow {
    std::int32_t code = 0;
    std::uint32_t bandGridCommand = 0;  // the core's band-grid command id; 0: none
    std::int32_t xDpi = 0;
    std::int32_t yDpi = 0;
    // The pair the command callback sets at the band-grid command. The first band rebuilds the
    // engine records from the DEVMODE, so this pair never reaches the engine: `engine` does.
    ResolutionPair command;
    ResolutionPair engine;  // what the engine is opened with
    std::int32_t qualityVariant = 1;
    std::int32_t radio = 0;  // the settings page's radio button; 0: the page offers none
    // The highest highlight the page allows at this code, without and with two-layer white.
    std::int32_t highlightLimit = 13;
    std::int32_t highlightLimitTwoLayer = 13;
};

inline constexpr std::int32_t kResolutionHq = 4;  // 1200 x 1200 HQ: the sheet's "otherwise"

// The settings page's resolution radios (template 101).
inline constexpr std::int32_t kRadio1200 = 1096;
inline constexpr std::int32_t kRadio1200Hq = 1097;
inline constexpr std::int32_t kRadio900 = 1098;
inline constexpr std::int32_t kRadio600 = 1099;

inline constexpr ResolutionPair kPair1200{HVQ9_HORIZONTAL_1200, HVQ9_VERTICAL_1200};
inline constexpr ResolutionPair kPair900{HVQ9_HORIZONTAL_1200, HVQ9_VERTICAL_900};
inline constexpr ResolutionPair kPair600Down{HVQ9_HORIZONTAL_1200, HVQ9_VERTICAL_600};

// Codes 0 to 5. Code 0 and code 5 are never offered by the page; the core sends no band-grid
// command for 0, and the command callback knows no pair for 5 (the engine records do).
inline constexpr ResolutionRow kResolutions[] = {
    {0, 0, 600, 600, {}, {}, 1, 0, 13, 13},
    {1, 100, 1200, 1200, kPair1200, kPair1200, 1, kRadio1200, 9, 13},
    {2, 105, 1200, 900, kPair900, kPair900, 1, kRadio900, 3, 3},
    {3, 108, 1200, 600, kPair600Down, kPair600Down, 1, kRadio600, 1, 1},
    {kResolutionHq, 110, 1200, 1200, kPair1200, kPair1200, 0, kRadio1200Hq, 5, 5},
    {5, 111, 1200, 1200, {}, kPair1200, 2, 0, 13, 13},
};
inline constexpr std::int32_t kDefaultResolutionCode = 1;

// The row of a code; a code outside the table takes the default code's row.
const ResolutionRow& ResolutionOf(std::int32_t code);
// The command callback's pair for a code: (0, 0) for a code outside the table.
ResolutionPair CommandPairOf(std::int32_t code);
// Whether `id` is one of the band-grid commands of the table.
bool IsBandGridCommand(std::uint32_t id);
// What the code is when no resolution radio is checked: the image-settings record takes the
// default code, the sheet (leaving the page, storing it) takes HQ.
enum class NoRadio : std::uint8_t { kDefaultCode, kHq };
// The code of a checked radio (0 or another id: none checked).
std::int32_t ResolutionCodeOfRadio(std::int32_t radio, NoRadio none);
// The radio that shows a code: none for code 0, the default code's for a code without one.
std::int32_t RadioOfResolutionCode(std::int32_t code);

// The resolution code in the stored DEVMODE. Both of its records keep it: the private DEVMODE at
// 716 (the engine records, the page and the transfer maker read it) and the core's print-quality
// selection of the public part (the band-grid command). The plug-in writes 716 here alone and
// hands the code to the core's print-quality item at Apply, from ReadResolutionCode, so the two
// agree; every reader of 716 goes through ReadResolutionCode.
void WriteResolutionCode(OemPrivateDevMode& d, std::int32_t code);
// The code at 716; one the table does not know (a damaged stored DEVMODE) reads as the default.
std::int32_t ReadResolutionCode(const OemPrivateDevMode& d);
// The code at 716 of a private DEVMODE as the core hands it over: nothing when the part is too
// short to hold it or the table does not know the code.
std::optional<std::int32_t> StoredResolutionCode(std::span<const std::uint8_t> privateDevMode);

// The model file's "resolution" statements, one per row with a band-grid command.
std::string ModelResolutionLines();

}  // namespace drvcommon
