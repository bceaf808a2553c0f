// The printer settings' vocabulary (the rows are driver/common/setting_rows.h): the settings of the
// page and of the advanced dialog, how the DEVMODE holds a value and how a value out of range is
// read, the page control kinds, and the DEVMODE form of a value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace drvcommon {

// Each list below names its settings once, in the order of their rows: the enum, the count
// and the names the rows are checked against (driver/common/setting_rows.h) all come from it.
// X(enumerator, name): the name is the setting's one name, from the row to the image-settings
// record and the job viewer.
#define HVQ9_PAGE_SETTINGS(X)                \
    X(kWhiteInkVersion, "whiteInkVersion")   \
    X(kEco, "eco")                           \
    X(kHighlight, "highlight")               \
    X(kMaskLevel, "maskLevel")               \
    X(kInkVolume, "inkVolume")               \
    X(kDoublePrinting, "doublePrinting")     \
    X(kTwoLayerWhite, "twoLayerWhite")       \
    X(kTwoLayerInterval, "twoLayerInterval") \
    X(kPause, "pause")                       \
    X(kPauseInterval, "pauseInterval")       \
    X(kBlackBackground, "blackBackground")   \
    X(kMultiPass, "multiPass")
// The settings of the advanced dialog.
#define HVQ9_ADVANCED_SETTINGS(X)              \
    X(kTransparentOn, "transparentOn")         \
    X(kTransparentColour, "transparentColour") \
    X(kTolerance, "tolerance")                 \
    X(kChokeWidth, "chokeWidth")               \
    X(kMinWhiteness, "minWhiteness")           \
    X(kSaturation, "saturation")               \
    X(kBrightness, "brightness")               \
    X(kContrast, "contrast")                   \
    X(kBalanceC, "balanceC")                   \
    X(kBalanceM, "balanceM")                   \
    X(kBalanceY, "balanceY")                   \
    X(kBalanceK, "balanceK")                   \
    X(kUniDirectional, "uniDirectional")
// The settings the page shows as a position in a list (a combo's entry, the checked radio of a
// group) and the DEVMODE and the image-settings record keep in forms of their own.
#define HVQ9_POSITION_SETTINGS(X) \
    X(kPlaten, "platen")          \
    X(kHeight, "height")          \
    X(kInk, "ink")                \
    X(kResolution, "resolution")
// What the advanced dialog keeps for itself in its record.
#define HVQ9_ADVANCED_KEPT(X)            \
    X(kPosition, "position")             \
    X(kCustomSelected, "customSelected") \
    X(kCustomDefined, "customDefined")   \
    X(kCustomColour, "customColour")

#define HVQ9_SETTING_ENUMERATOR(e, name) e,
#define HVQ9_SETTING_NAME(e, name) name,
enum class PageSetting : std::size_t { HVQ9_PAGE_SETTINGS(HVQ9_SETTING_ENUMERATOR) };
inline constexpr std::string_view kPageSettingNames[] = {HVQ9_PAGE_SETTINGS(HVQ9_SETTING_NAME)};
inline constexpr std::size_t kPageSettingCount = std::size(kPageSettingNames);

enum class AdvancedSetting : std::size_t { HVQ9_ADVANCED_SETTINGS(HVQ9_SETTING_ENUMERATOR) };
inline constexpr std::string_view kAdvancedSettingNames[] = {
    HVQ9_ADVANCED_SETTINGS(HVQ9_SETTING_NAME)};
inline constexpr std::size_t kAdvancedSettingCount = std::size(kAdvancedSettingNames);

enum class PositionSetting : std::size_t { HVQ9_POSITION_SETTINGS(HVQ9_SETTING_ENUMERATOR) };
inline constexpr std::string_view kPositionSettingNames[] = {
    HVQ9_POSITION_SETTINGS(HVQ9_SETTING_NAME)};
inline constexpr std::size_t kPositionSettingCount = std::size(kPositionSettingNames);

enum class AdvancedKept : std::size_t { HVQ9_ADVANCED_KEPT(HVQ9_SETTING_ENUMERATOR) };
inline constexpr std::string_view kAdvancedKeptNames[] = {HVQ9_ADVANCED_KEPT(HVQ9_SETTING_NAME)};
inline constexpr std::size_t kAdvancedKeptCount = std::size(kAdvancedKeptNames);
#undef HVQ9_SETTING_ENUMERATOR
#undef HVQ9_SETTING_NAME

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
