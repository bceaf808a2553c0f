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

#include "adui/advanced_record.h"
#include "drvcommon/engine_records.h"
#include "drvcommon/image_settings.h"
#include "drvcommon/private_devmode.h"

namespace settings_page {

// Ink combo positions.
enum Ink : int { kColourWhite = 0, kWhiteOnly = 1, kColourOnly = 2, kBlackOnly = 3 };

// Resolution radios.
inline constexpr int kRes1200 = 1096;
inline constexpr int kRes1200Hq = 1097;
inline constexpr int kRes900 = 1098;
inline constexpr int kRes600 = 1099;

inline constexpr int kHeightEntries = 9;  // "Unspecified" and A to H
inline constexpr int kPlatenResetPosition = 3;

// What a control shows: visible and enabled.
struct ControlState {
    bool shown = true;
    bool enabled = true;
};

class SettingsPageModel {
  public:
    // The page's values as its controls hold them.
    int platenPosition = -1;  // -1: nothing selected
    int height = 0;
    int ink = kColourWhite;
    int inkVersion = 1;
    bool eco = false;
    int resolutionRadio = kRes1200;  // 0: none checked
    int highlight = 5;
    int inkVolume = 10;
    int maskLevel = 3;
    int doublePrinting = 1;
    bool twoLayer = false;
    int twoLayerInterval = 20;
    bool pause = false;
    int pauseInterval = 20;
    bool blackBackground = false;
    bool multiPass = false;
    // What the controls remember between changes.
    int rememberedHighlight = 5;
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
    // Defaults; the advanced block of the DEVMODE is cleared, uni-directional printing kept.
    void Reset(drvcommon::OemPrivateDevMode& devmode);

    drvcommon::PageSelections Selections() const;
    drvcommon::ImageSettingsRecord Record(const drvcommon::OemPrivateDevMode& devmode) const;

    // Resolution code of the checked radio (0 none, 1, 4, 2, 3).
    int ResolutionCode() const;
    bool WhiteUsed() const { return ink == kColourWhite || ink == kWhiteOnly; }
    bool ColourWhite() const { return ink == kColourWhite; }
    bool HighResolution() const {
        return resolutionRadio == kRes1200 || resolutionRadio == kRes1200Hq;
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
    {0, {1106, 1107}},
    {2, {1005, 1006}},
    {3, {1070, 1072}},
    {4, {1007, 1099}},
    {5, {1010, 1069}},
    {6, {1067}},
    {7, {1066}},
    {9, {1008, 1009}},
    {11, {1063}},
    {12, {1014}},
    {13, {1015, 1025, 1037}},
    {14, {1039, 1052}},
    {15, {1054, 1055}},
    {16, {1057, 1058}},
    {17, {1061}},
    {18, {1068, 1075, 1089}},
    {20, {1077}},
    {21, {1074, 1079, 1081}},
    {22, {1060}},
};
inline constexpr int kHoverRegionCount = 40;
inline constexpr int kHoverNone = -1;
inline constexpr std::uint32_t kHoverStringBase = 330;

}  // namespace settings_page
