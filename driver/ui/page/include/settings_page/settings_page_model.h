// The settings page's rules without windows: what it loads from and stores into the private
// DEVMODE, which controls show and are enabled, the highlight limit, the two estimates, the
// hover help and the defaults.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/adui/advanced_record.h"
#include "driver/common/engine_records.h"
#include "driver/common/image_settings.h"
#include "driver/common/private_devmode.h"
#include "driver/common/setting_rows.h"
#include "driver/common/tick_labels.h"
#include "settings_page/settings_page_controls.h"

namespace settings_page {

using enum drvcommon::PageSetting;
using enum drvcommon::PositionSetting;

// Ink combo positions.
enum Ink : int { kColourWhite = 0, kWhiteOnly = 1, kColourOnly = 2, kBlackOnly = 3 };

inline constexpr int kHeightEntries = drvcommon::Row(kHeight).entries;

// The sliders' tick labels: the ids the template gives them and a label every `step` of the
// setting's range.
constexpr drvcommon::TickLabels TicksOf(drvcommon::PageSetting s, int firstId, int step,
                                        int skip = 0) {
    const drvcommon::SettingRow& r = drvcommon::Row(s);
    return {r.control, firstId, r.low, r.high, step, skip};
}
inline constexpr drvcommon::TickLabels kHighlightTicks =
    TicksOf(kHighlight, ctl::kHighlightTickFirst, 2);
inline constexpr drvcommon::TickLabels kTickLabels[] = {
    kHighlightTicks,
    TicksOf(kInkVolume, ctl::kInkVolumeTickFirst, 1),
    TicksOf(kMaskLevel, ctl::kMaskTickFirst, 1),
    TicksOf(kDoublePrinting, ctl::kDoublePrintingTickFirst, 1),
    TicksOf(kTwoLayerInterval, ctl::kTwoLayerTickFirst, 10),
    TicksOf(kPauseInterval, ctl::kPauseTick0, 10, ctl::kPauseTick10 + 1),
};
// The ranges and steps give the labels the ids of the template.
static_assert(kTickLabels[0].LastId() == ctl::kHighlightTickLast &&
              kTickLabels[1].LastId() == ctl::kInkVolumeTickLast &&
              kTickLabels[2].LastId() == ctl::kMaskTickLast &&
              kTickLabels[3].LastId() == ctl::kDoublePrintingTickLast &&
              kTickLabels[4].LastId() == ctl::kTwoLayerTickLast &&
              kTickLabels[5].IdOf(2) == ctl::kPauseTick20 &&
              kTickLabels[5].LastId() == ctl::kPauseTickLast);

// What a control shows: visible and enabled.
struct ControlState {
    bool shown = true;
    bool enabled = true;
};

class SettingsPageModel {
  public:
    // The page's values as its controls hold them: one position per position setting (the
    // platen -1 when nothing is selected, the resolution radio 0 when none is checked).
    drvcommon::Positions positions{{-1, 0, kColourWhite, kRes1200}};
    int& operator[](drvcommon::PositionSetting s) { return positions[s]; }
    int operator[](drvcommon::PositionSetting s) const { return positions[s]; }
    // One value per page setting (a check box or radio 0 or 1), at its default.
    drvcommon::PageValues values = drvcommon::DefaultPageValues();
    int& operator[](drvcommon::PageSetting s) { return values[s]; }
    int operator[](drvcommon::PageSetting s) const { return values[s]; }
    // What the controls remember between changes.
    int rememberedHighlight = drvcommon::Row(kHighlight).def;
    bool rememberedHq = false;
    bool rememberedMultiPass = false;
    adui::AdvancedDialogRecord advanced{};
    bool editsDefaults = false;

    // Platen ids of the combo's entries, in list order.
    std::vector<std::int32_t> platenIds;

    // Fills the page from the DEVMODE: the form index (the core's form item selection) goes to
    // 720 first, then the platen whose id is that index + 200 is selected.
    void Init(drvcommon::OemPrivateDevMode& devmode, std::int32_t formIndex,
              std::vector<std::int32_t> platens);
    // Writes the page into the DEVMODE (the computed whiteness and print-time factor included).
    void Store(drvcommon::OemPrivateDevMode& devmode) const;
    // Writes one position setting's fields for `position` (the sheet's form index and
    // resolution code as the page is left).
    void StorePosition(drvcommon::OemPrivateDevMode& devmode, drvcommon::PositionSetting s,
                       int position) const;
    // Defaults; the advanced block of the DEVMODE is cleared, uni-directional printing kept.
    void Reset(drvcommon::OemPrivateDevMode& devmode);

    drvcommon::PageSelections Selections() const;
    drvcommon::ImageSettingsRecord Record(const drvcommon::OemPrivateDevMode& devmode) const;

    // Resolution code of the checked radio (0 none, 1, 4, 2, 3).
    int ResolutionCode() const;
    bool WhiteUsed() const {
        return positions[kInk] == kColourWhite || positions[kInk] == kWhiteOnly;
    }
    bool ColourWhite() const { return positions[kInk] == kColourWhite; }
    bool HighResolution() const {
        return positions[kResolution] == kRes1200 || positions[kResolution] == kRes1200Hq;
    }
    // The highest highlight the checked resolution allows (13 when none is checked).
    int HighlightLimit() const;

    // Applies the HQ switch by ink and caps the highlight; run after every change.
    void Refresh();
    // What the refresh rules say of one control, and the two caption string ids.
    ControlState State(int controlId) const;
    std::uint32_t GroupCaptionString() const { return WhiteUsed() ? 311 : 312; }
    std::uint32_t SliderCaptionString() const { return WhiteUsed() ? 313 : 314; }

    // User actions.
    void MoveHighlight(int pos);
    void ClickBlackBackground(bool checked);
    void ClickTwoLayer(bool checked);
    void ClickMultiPass(bool checked);
    void ClickResolution(int radio);
    void SelectInk(int position);
    // Sets the five inputs of the advanced record from the page.
    void PrepareAdvanced();

    // The help text region for the hover region under the mouse (kHoverNone: no text): a
    // region whose controls are all hidden has none; from region 12 on the colour-only inks
    // have texts of their own, 20 further on.
    int HelpRegion(int region) const;
};

// Hundredths of the standard print time.
std::int32_t PrintTimeEstimate(const drvcommon::ImageSettingsRecord& r, std::uint32_t setupMode);
// "x " followed by the estimate: "%1.0f", "%3.1f" or "%4.2f" by how many decimals it needs.
std::string FormatPrintTime(std::int32_t hundredths);
// A table text with one "%d" and "%%", filled without a format call.
std::u16string FormatPercent(std::u16string_view pattern, std::int32_t value);

// Hover regions: the bounding box of each group of controls, by region number.
struct HoverGroup {
    int region;
    std::array<int, 3> controls;  // 0 ends the group
};
inline constexpr HoverGroup kHoverGroups[] = {
    {0, {ctl::kInkVersionLabel, ctl::kInkVersionCombo}},
    {2, {ctl::kPlatenLabel, ctl::kPlatenCombo}},
    {3, {ctl::kModeLabel, ctl::kModeEcoRadio}},
    {4, {ctl::kResolutionLabel, kRes600}},
    {5, {ctl::kInkLabel, ctl::kInkCombo}},
    {6, {ctl::kAdvancedButton}},
    {7, {ctl::kDefaultButton}},
    {9, {ctl::kHeightLabel, ctl::kHeightCombo}},
    {11, {ctl::kMultiPassCheck}},
    {12, {ctl::kInkGroupCaption}},
    {13, {ctl::kSliderCaption, ctl::kInkVolumeTickLast, ctl::kHighlightArea}},
    {14, {ctl::kMaskLabel, ctl::kMaskArea}},
    {15, {ctl::kPrintTimeLabel, ctl::kPrintTimeArea}},
    {16, {ctl::kWhitenessLabel, ctl::kWhitenessArea}},
    {17, {ctl::kTwoLayerCheck}},
    {18, {ctl::kTwoLayerIntervalLabel, ctl::kTwoLayerIntervalArea, ctl::kTwoLayerTickFirst}},
    {20, {ctl::kPauseCheck}},
    {21, {ctl::kPauseIntervalLabel, ctl::kPauseIntervalArea, ctl::kPauseTick0}},
    {22, {ctl::kBlackBackgroundCheck}},
};
inline constexpr int kHoverRegionCount = 40;
inline constexpr int kHoverNone = -1;
inline constexpr std::uint32_t kHoverStringBase = 330;

}  // namespace settings_page
