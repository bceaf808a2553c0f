// The advanced settings dialog's rules without windows: the transparent-colour list, the
// slider values, the minimum-whiteness range, which controls are enabled and what OK writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "driver/adui/advanced_record.h"
#include "driver/common/advanced_files.h"
#include "driver/common/tick_labels.h"

namespace adui {

using ColorRef = std::uint32_t;  // 0x00BBGGRR

inline constexpr std::string_view kColourListFile = drvcommon::kColourListFile;
inline constexpr std::size_t kMaxColourEntries = 256;
inline constexpr std::size_t kMaxColourLine = 99;

struct TransparentColour {
    ColorRef colour = 0;
    std::array<char, 32> text{};  // "name (r,g,b)", terminated, at most 31 bytes

    std::string_view Text() const;
};

// The list's text: a positive count line, then "r,g,b,name" lines. Nothing when the count is
// missing, 0 or less; at most 256 entries and no more than the lines present; each line is read
// up to 99 bytes and a line that does not hold three numbers and a name is skipped.
std::optional<std::vector<TransparentColour>> ParseColourList(std::string_view text);
// Reads the list file of `folder`; nothing when it is missing, unreadable or bad.
std::optional<std::vector<TransparentColour>> ReadColourList(const std::filesystem::path& folder);

// The controls of the advanced dialog's template. A slider's value static is two ids after it.
namespace ctl {
inline constexpr int kWhiteGroup = 1001;
inline constexpr int kTransparentCheck = 1002;
inline constexpr int kColourCombo = 1003;
inline constexpr int kCustomButton = 1004;
inline constexpr int kToleranceLabel = 1005;
inline constexpr int kToleranceTick0 = 1006;  // 1006 + n for the ticks 0, 10, ... 50
inline constexpr int kToleranceSlider = 1012;
inline constexpr int kToleranceArea = 1013;
inline constexpr int kToleranceValue = 1014;
inline constexpr int kMinWhitenessTick0 = 1015;  // 1015 + v for v = 0 to 6
inline constexpr int kMinWhitenessLabel = 1022;
inline constexpr int kMinWhitenessSlider = 1023;
inline constexpr int kMinWhitenessArea = 1024;
inline constexpr int kMinWhitenessValue = 1025;
inline constexpr int kChokeLabel = 1026;
inline constexpr int kChokeTick0 = 1027;  // 1027 + n for n = 0 to 10
inline constexpr int kChokeSlider = 1038;
inline constexpr int kChokeArea = 1039;
inline constexpr int kChokeValue = 1040;
inline constexpr int kProcessingGroup = 1042;
inline constexpr int kSaturationLabel = 1048;
inline constexpr int kSaturationSlider = 1049;
inline constexpr int kSaturationArea = 1050;
inline constexpr int kSaturationValue = 1051;
inline constexpr int kBrightnessLabel = 1052;
inline constexpr int kBrightnessSlider = 1053;
inline constexpr int kBrightnessArea = 1054;
inline constexpr int kBrightnessValue = 1055;
inline constexpr int kContrastLabel = 1056;
inline constexpr int kContrastSlider = 1057;
inline constexpr int kContrastArea = 1058;
inline constexpr int kContrastValue = 1059;
inline constexpr int kBalanceGroup = 1060;
inline constexpr int kCyanLabel = 1072;
inline constexpr int kCyanSlider = 1073;
inline constexpr int kCyanArea = 1074;
inline constexpr int kCyanValue = 1075;
inline constexpr int kMagentaLabel = 1076;
inline constexpr int kMagentaSlider = 1077;
inline constexpr int kMagentaArea = 1078;
inline constexpr int kMagentaValue = 1079;
inline constexpr int kYellowLabel = 1080;
inline constexpr int kYellowSlider = 1081;
inline constexpr int kYellowArea = 1082;
inline constexpr int kYellowValue = 1083;
inline constexpr int kBlackLabel = 1084;
inline constexpr int kBlackSlider = 1085;
inline constexpr int kBlackArea = 1086;
inline constexpr int kBlackValue = 1087;
inline constexpr int kUniDirectional = 1088;
inline constexpr int kHelpText = 1089;
inline constexpr int kPositionText = 1090;
inline constexpr int kOk = 1091;
inline constexpr int kCancel = 1092;
inline constexpr int kNormal = 1093;
inline constexpr int kSpecial = 1094;
}  // namespace ctl

using drvcommon::AdvancedSetting;

// The dialog's control of each advanced setting, in the order of the rows. The transparent
// colour is what OK makes of the colour combo's entry.
inline constexpr std::array<int, drvcommon::kAdvancedSettingCount> kSettingControls = {
    ctl::kTransparentCheck,   ctl::kColourCombo,      ctl::kToleranceSlider,  ctl::kChokeSlider,
    ctl::kMinWhitenessSlider, ctl::kSaturationSlider, ctl::kBrightnessSlider, ctl::kContrastSlider,
    ctl::kCyanSlider,         ctl::kMagentaSlider,    ctl::kYellowSlider,     ctl::kBlackSlider,
    ctl::kUniDirectional};
constexpr int ControlOf(AdvancedSetting s) {
    return kSettingControls[static_cast<std::size_t>(s)];
}
// The setting a control shows, if any.
constexpr std::optional<AdvancedSetting> SettingOf(int controlId) {
    for (std::size_t i = 0; i < kSettingControls.size(); ++i) {
        if (kSettingControls[i] == controlId)
            return static_cast<AdvancedSetting>(i);
    }
    return std::nullopt;
}

// The minimum whiteness's tick labels, one per value of its row's range; the mode's range decides
// which show and where.
inline constexpr drvcommon::TickLabels kMinWhitenessTicks = {
    ControlOf(AdvancedSetting::kMinWhiteness), ctl::kMinWhitenessTick0,
    drvcommon::Row(AdvancedSetting::kMinWhiteness).low,
    drvcommon::Row(AdvancedSetting::kMinWhiteness).high, 1};

struct Range {
    int low = 0;
    int high = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

// Where tick label `value` of a range goes: evenly between the template's lefts of the first and
// the last label.
int TickLeft(int value, Range range, int firstLeft, int lastLeft);

class AdvancedDialogModel {
  public:
    // `setupMode` is the installation's "SetupMode" (bit 1 lets the minimum whiteness reach 0).
    AdvancedDialogModel(const AdvancedDialogRecord& record, std::uint32_t setupMode);

    // The colour list as loaded (nothing: no list).
    void SetColourList(std::optional<std::vector<TransparentColour>> list);
    const std::optional<std::vector<TransparentColour>>& colourList() const { return list_; }
    // Entries of the combo: the custom one first when defined, then the list's.
    int ComboCount() const;
    // The colour of combo entry `position`, nothing for a position outside the combo.
    std::optional<ColorRef> EntryColour(int entry) const;
    bool IsCustomEntry(int entry) const { return customDefined_ && entry == 0; }

    // One value per advanced setting as the dialog shows it (the tolerance 0 to 50, a check
    // box 0 or 1), named by AdvancedSetting; the combo's entry and the minimum-whiteness mode.
    std::array<int, drvcommon::kAdvancedSettingCount> values{};
    int& operator[](AdvancedSetting s) { return values[static_cast<std::size_t>(s)]; }
    int operator[](AdvancedSetting s) const { return values[static_cast<std::size_t>(s)]; }
    int position = 0;
    bool special = false;

    ColorRef customColour() const { return custom_; }
    bool customDefined() const { return customDefined_; }

    // Minimum-whiteness range of the current mode.
    Range WhitenessRange() const;
    // Normal or Special clicked: the new range, and the value moves to 1 within it.
    void SetSpecial(bool on);
    // The colour dialog's answer: the custom entry is added when new and selected.
    void ChooseCustom(ColorRef colour);
    // Whether a control is enabled under the input flags and the transparent check.
    bool Enabled(int controlId) const;

    // OK: the record with [5] to [21] from the dialog; [0] to [4] as they were.
    AdvancedDialogRecord Written(const AdvancedDialogRecord& before) const;

  private:
    std::array<bool, 5> in_{};
    std::uint32_t setupMode_ = 0;
    ColorRef custom_ = 0;
    bool customDefined_ = false;
    std::optional<std::vector<TransparentColour>> list_;
};

// Hover regions of the dialog: the bounding box of each group of controls, in region order.
struct HoverGroup {
    int region;
    std::array<int, 4> controls;  // 0 ends the group
};
inline constexpr HoverGroup kHoverGroups[] = {
    {1, {ctl::kTransparentCheck, ctl::kColourCombo}},
    {2, {ctl::kCustomButton}},
    {3,
     {ctl::kToleranceLabel, ctl::kToleranceTick0 + 5, ctl::kToleranceSlider, ctl::kToleranceArea}},
    {4, {ctl::kChokeLabel, ctl::kChokeTick0 + 10, ctl::kChokeArea}},
    {12, {ctl::kSaturationLabel, ctl::kSaturationArea}},
    {13, {ctl::kContrastLabel, ctl::kContrastArea}},
    {15, {ctl::kCyanLabel, ctl::kCyanArea}},
    {16, {ctl::kMagentaLabel, ctl::kMagentaArea}},
    {17, {ctl::kYellowLabel, ctl::kYellowArea}},
    {18, {ctl::kUniDirectional}},
    {19, {ctl::kBrightnessLabel, ctl::kBrightnessArea}},
    {20, {ctl::kMinWhitenessTick0 + 4, ctl::kMinWhitenessLabel, ctl::kMinWhitenessArea}},
    {21, {ctl::kBlackLabel, ctl::kBlackArea}},
};
inline constexpr int kHoverNone = -1;
inline constexpr std::uint32_t kHoverStringBase = 124;

}  // namespace adui
