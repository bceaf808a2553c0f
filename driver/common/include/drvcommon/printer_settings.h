// The printer settings' vocabulary (the rows are drvcommon/setting_rows.h): the settings of the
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
