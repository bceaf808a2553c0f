// The control ids of template 101, the settings page, by what each control is. The ids are the
// template's: the sheet, the hover groups and the show and enable rules refer to them. A control
// that shows a setting has the id its row gives (driver/common/setting_rows.h).
#pragma once

#include "driver/common/image_settings.h"
#include "driver/common/setting_rows.h"

namespace settings_page {
namespace ctl {

using drvcommon::PageSetting;
using drvcommon::PositionSetting;
using drvcommon::Row;

// Left column.
inline constexpr int kPlatenLabel = 1005;
inline constexpr int kPlatenCombo = Row(PositionSetting::kPlaten).control;
inline constexpr int kResolutionLabel = 1007;
inline constexpr int kHeightLabel = 1008;
inline constexpr int kHeightCombo = Row(PositionSetting::kHeight).control;
inline constexpr int kInkLabel = 1010;
inline constexpr int kInkCombo = Row(PositionSetting::kInk).control;
inline constexpr int kInkVersionLabel = 1106;
inline constexpr int kInkVersionCombo = Row(PageSetting::kWhiteInkVersion).control;
inline constexpr int kModeLabel = 1070;
inline constexpr int kModeNormalRadio = 1071;
inline constexpr int kModeEcoRadio = Row(PageSetting::kEco).control;
// Resolution radios: the ids the page selections record carries.
inline constexpr int kRes1200 = drvcommon::kRadio1200;
inline constexpr int kRes1200Hq = drvcommon::kRadio1200Hq;
inline constexpr int kRes900 = drvcommon::kRadio900;
inline constexpr int kRes600 = drvcommon::kRadio600;
inline constexpr int kBlackBackgroundCheck = Row(PageSetting::kBlackBackground).control;
inline constexpr int kMultiPassCheck = Row(PageSetting::kMultiPass).control;
inline constexpr int kHelpText = 1064;
inline constexpr int kPositionText = 1065;  // hidden: the mouse position
inline constexpr int kDefaultButton = 1066;
inline constexpr int kAdvancedButton = 1067;

// Right column: the ink group's captions, then its sliders, each with its value and its tick
// labels. The white and the colour-only sliders lie on the same place; the ink decides which
// show.
inline constexpr int kInkGroupCaption = 1014;
inline constexpr int kSliderCaption = 1015;  // "Highlight :" or the colour inks' caption
inline constexpr int kHighlightSlider = Row(PageSetting::kHighlight).control;
inline constexpr int kInkVolumeSlider = Row(PageSetting::kInkVolume).control;
inline constexpr int kHighlightValue = 1038;  // the highlight or the ink volume
inline constexpr int kInkVolumeTickFirst = 1016;
inline constexpr int kInkVolumeTickLast = 1025;
inline constexpr int kHighlightTickFirst = 1026;  // "1", then 3, 5, ... 13
inline constexpr int kHighlightTickLast = 1032;
inline constexpr int kMaskLabel = 1039;
inline constexpr int kDoublePrintingLabel = 1040;
inline constexpr int kMaskTickFirst = 1041;
inline constexpr int kMaskTickLast = 1045;
inline constexpr int kDoublePrintingTickFirst = 1046;
inline constexpr int kDoublePrintingTickLast = 1049;
inline constexpr int kMaskSlider = Row(PageSetting::kMaskLevel).control;
inline constexpr int kDoublePrintingSlider = Row(PageSetting::kDoublePrinting).control;
inline constexpr int kMaskValue = 1053;  // the mask level or the double printing
inline constexpr int kPrintTimeLabel = 1054;
inline constexpr int kPrintTimeValue = 1056;
inline constexpr int kWhitenessLabel = 1057;
inline constexpr int kWhitenessValue = 1059;
inline constexpr int kTwoLayerCheck = Row(PageSetting::kTwoLayerWhite).control;
inline constexpr int kTwoLayerIntervalSlider = Row(PageSetting::kTwoLayerInterval).control;
inline constexpr int kTwoLayerIntervalLabel = 1068;
inline constexpr int kTwoLayerIntervalValue = 1076;
inline constexpr int kTwoLayerTickFirst = 1089;
inline constexpr int kTwoLayerTickLast = 1095;
inline constexpr int kPauseIntervalLabel = 1074;
inline constexpr int kPauseCheck = Row(PageSetting::kPause).control;
inline constexpr int kPauseIntervalSlider = Row(PageSetting::kPauseInterval).control;
inline constexpr int kPauseIntervalValue = 1080;
// The pause interval's tick labels "0" and "10", then "20" to "60" (1083 is not used).
inline constexpr int kPauseTick0 = 1081;
inline constexpr int kPauseTick10 = 1082;
inline constexpr int kPauseTick20 = 1084;
inline constexpr int kPauseTickLast = 1088;

// Empty statics that only give hover regions their extent.
inline constexpr int kHighlightArea = 1037;
inline constexpr int kMaskArea = 1052;
inline constexpr int kPrintTimeArea = 1055;
inline constexpr int kWhitenessArea = 1058;
inline constexpr int kTwoLayerIntervalArea = 1075;
inline constexpr int kPauseIntervalArea = 1079;

}  // namespace ctl

// The resolution radios also name the page model's resolution values.
using ctl::kRes1200;
using ctl::kRes1200Hq;
using ctl::kRes600;
using ctl::kRes900;

}  // namespace settings_page
