// The record the settings page hands to the advanced dialog's export, and the export itself.
#pragma once

#include <array>
#include <cstdint>

namespace adui {

// 22 signed values: [0] to [4] inputs from the page, [5] to [21] what the dialog edits.
using AdvancedDialogRecord = std::array<std::int32_t, 22>;

namespace rec {
inline constexpr int kWhiteUsed = 0;
inline constexpr int kColourUsed = 1;
inline constexpr int kBlackOnly = 2;
inline constexpr int kNoBlackBackground = 3;
inline constexpr int kHighResolution = 4;
inline constexpr int kTransparentOn = 5;
inline constexpr int kPosition = 6;
inline constexpr int kTransparentColour = 7;
inline constexpr int kCustomSelected = 8;
inline constexpr int kCustomDefined = 9;
inline constexpr int kCustomColour = 10;
inline constexpr int kTolerancePlusOne = 11;
inline constexpr int kChokeWidth = 12;
inline constexpr int kMinWhiteness = 13;
inline constexpr int kSaturation = 14;  // then brightness, contrast, C, M, Y, K balance
inline constexpr int kUniDirectional = 21;
}  // namespace rec

// The tolerance plus one the dialog opens with when the record holds 0: the default tolerance.
inline constexpr std::int32_t kDefaultTolerancePlusOne = 31;

inline constexpr const char* kAdvancedLibrary = "HVQ9AdUi.so";
inline constexpr const char* kAdvancedExport = "AdvancedDlg";

}  // namespace adui

// Shows the dialog modally in the language `lang`; the record changes only on OK.
extern "C" using AdvancedDlgFn = void(std::int32_t * record, std::uint16_t lang);
