// The record the settings page hands to the advanced dialog's export, and the export itself.
#pragma once

#include <array>
#include <cstdint>

#include "driver/common/advanced_files.h"
#include "driver/common/setting_rows.h"

namespace adui {

// 22 signed values: [0] to [4] inputs from the page, [5] to [21] what the dialog edits.
using AdvancedDialogRecord = std::array<std::int32_t, 22>;

// The indices of the record: the page's five inputs, then each setting's and each kept value's
// index as its row gives it.
namespace rec {
inline constexpr int kWhiteUsed = 0;
inline constexpr int kColourUsed = 1;
inline constexpr int kBlackOnly = 2;
inline constexpr int kNoBlackBackground = 3;
inline constexpr int kHighResolution = 4;
constexpr int IndexOf(drvcommon::AdvancedSetting s) {
    return drvcommon::Row(s).control;
}
constexpr int IndexOf(drvcommon::AdvancedKept s) {
    return drvcommon::Row(s).index;
}
inline constexpr int kTransparentOn = IndexOf(drvcommon::AdvancedSetting::kTransparentOn);
inline constexpr int kPosition = IndexOf(drvcommon::AdvancedKept::kPosition);
inline constexpr int kTransparentColour = IndexOf(drvcommon::AdvancedSetting::kTransparentColour);
inline constexpr int kCustomSelected = IndexOf(drvcommon::AdvancedKept::kCustomSelected);
inline constexpr int kCustomDefined = IndexOf(drvcommon::AdvancedKept::kCustomDefined);
inline constexpr int kCustomColour = IndexOf(drvcommon::AdvancedKept::kCustomColour);
inline constexpr int kTolerancePlusOne = IndexOf(drvcommon::AdvancedSetting::kTolerance);
inline constexpr int kChokeWidth = IndexOf(drvcommon::AdvancedSetting::kChokeWidth);
inline constexpr int kMinWhiteness = IndexOf(drvcommon::AdvancedSetting::kMinWhiteness);
inline constexpr int kSaturation = IndexOf(drvcommon::AdvancedSetting::kSaturation);
inline constexpr int kUniDirectional = IndexOf(drvcommon::AdvancedSetting::kUniDirectional);
}  // namespace rec

// Every row's index lies in the record, past the inputs.
static_assert([] {
    for (const auto& row : drvcommon::kAdvancedSettingRows) {
        if (row.control <= rec::kHighResolution ||
            row.control >= static_cast<int>(std::tuple_size_v<AdvancedDialogRecord>))
            return false;
    }
    for (const auto& row : drvcommon::kAdvancedKeptRows) {
        if (row.index <= rec::kHighResolution ||
            row.index >= static_cast<int>(std::tuple_size_v<AdvancedDialogRecord>))
            return false;
    }
    return true;
}());

inline constexpr const char* kAdvancedLibrary = drvcommon::kAdvancedLibrary;
inline constexpr const char* kAdvancedExport = "AdvancedDlg";

}  // namespace adui

// Shows the dialog modally in the language `lang`; the record changes only on OK.
extern "C" using AdvancedDlgFn = void(std::int32_t * record, std::uint16_t lang);
