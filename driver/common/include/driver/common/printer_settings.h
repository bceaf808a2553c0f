// The printer settings' vocabulary (the rows are driver/common/setting_rows.h): the settings of the
// page and of the advanced dialog, how the DEVMODE holds a value and how a value out of range is
// read, the page control kinds, and the DEVMODE form of a value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace drvcommon {

// The settings of the page, in the order of their rows.
enum class PageSetting : std::size_t {
    kInkVersion,
    kEco,
    kHighlight,
    kMaskLevel,
    kInkVolume,
    kDoublePrinting,
    kTwoLayer,
    kTwoLayerInterval,
    kPause,
    kPauseInterval,
    kBlackBackground,
    kMultiPass,
};
inline constexpr std::size_t kPageSettingCount = 12;

// The settings of the advanced dialog, in the order of their rows.
enum class AdvancedSetting : std::size_t {
    kTransparentOn,
    kTransparentColour,
    kTolerance,
    kChokeWidth,
    kMinWhiteness,
    kSaturation,
    kBrightness,
    kContrast,
    kBalanceC,
    kBalanceM,
    kBalanceY,
    kBalanceK,
    kUniDirectional,
};
inline constexpr std::size_t kAdvancedSettingCount = 13;

// The settings the page shows as a position in a list (a combo's entry, the checked radio of a
// group) and the DEVMODE and the image-settings record keep in forms of their own, in the order
// of their rows.
enum class PositionSetting : std::size_t {
    kPlaten,
    kHeight,
    kInk,
    kResolution,
};
inline constexpr std::size_t kPositionSettingCount = 4;

// One position per position setting: a combo's entry (-1 none) or the checked radio's id (0
// none).
struct Positions {
    std::array<std::int32_t, kPositionSettingCount> values;
    constexpr std::int32_t& operator[](PositionSetting s) {
        return values[static_cast<std::size_t>(s)];
    }
    constexpr std::int32_t operator[](PositionSetting s) const {
        return values[static_cast<std::size_t>(s)];
    }
    bool operator==(const Positions&) const = default;
};

// What the advanced dialog keeps for itself in its record, in the order of their rows.
enum class AdvancedKept : std::size_t {
    kPosition,
    kCustomSelected,
    kCustomDefined,
    kCustomColour,
};

// One value per page setting as the page shows it (a check box or radio 0 or 1).
struct PageValues {
    std::array<std::int32_t, kPageSettingCount> values;
    constexpr std::int32_t& operator[](PageSetting s) {
        return values[static_cast<std::size_t>(s)];
    }
    constexpr std::int32_t operator[](PageSetting s) const {
        return values[static_cast<std::size_t>(s)];
    }
    bool operator==(const PageValues&) const = default;
};
// Every page setting at its default.
PageValues DefaultPageValues();

// How the DEVMODE holds a value v.
enum class SettingForm : std::uint8_t {
    kSame,      // v
    kTenMinus,  // 10 - v (the ink volume)
    kPlusOne,   // v + 1 (the tolerance)
};

// How a DEVMODE value outside the range is taken.
enum class SettingCheck : std::uint8_t {
    kClamp,          // the page clamps it; the record takes it as stored
    kRecordDefault,  // the page clamps it; the record takes the default outside 0 to high
    kZeroDefault,    // as kRecordDefault, and the page also reads a stored 0 as the default
};

// Page controls of a setting.
enum class SettingControl : std::uint8_t {
    kSlider,
    kCheck,
    kCombo,        // the selected position
    kSecondRadio,  // the second of a pair of radios; checked is on
    kRadioGroup,   // the id of the checked radio of a group, 0 for none
};

// The DEVMODE form of a value, and the value of a DEVMODE form (in 64 bits: a stored value at
// the end of its range must not overflow).
constexpr std::int64_t ToDevModeForm(SettingForm form, std::int64_t v) {
    return form == SettingForm::kTenMinus ? 10 - v : form == SettingForm::kPlusOne ? v + 1 : v;
}
constexpr std::int64_t FromDevModeForm(SettingForm form, std::int64_t v) {
    return form == SettingForm::kTenMinus ? 10 - v : form == SettingForm::kPlusOne ? v - 1 : v;
}

}  // namespace drvcommon
