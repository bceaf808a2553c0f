// The viewer's dialog templates and its module assets.
#include "viewer_dialogs.h"

// ViewerBinaries, named here, is called by ViewerAssets to put the module's binary resources
// beside its dialog table.
HV_DECLARE_BINARY_RESOURCES(ViewerBinaries);

namespace viewer::dlg {

namespace {

namespace rs = hv::resources;
using K = rs::ControlKind;
namespace st = rs::style;

// Rules are bordered statics 1 unit high and 220 wide from x 7, so they end at 227, flush with the
// value column.
constexpr std::uint32_t kLine = st::kBorder;
// Labels span 7..135, two units short of the values at 137.
constexpr std::int16_t kLabelX = 7;
constexpr std::int16_t kLabelW = 128;
// Values end at 137 + 90 = 227, five units left of the 1 x 1 anchor static at x 232 in the main
// table.
constexpr std::int16_t kValueX = 137;
constexpr std::int16_t kValueW = 90;

// Rows get their places at run time; the template only fixes columns and sizes.
constexpr rs::ControlTemplate kMainControls[] = {
    {ctl::kAnchor, K::Static, 232, 30, 1, 1, 0, nullptr},
    {ctl::kFirstLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kJobNameValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kDateLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kDateValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kCommentLabel, K::Static, kLabelX, 10, kLabelW, 9, st::kHidden, nullptr},
    {ctl::kComment, K::Static, kValueX, 10, kValueW, 9, st::kHidden, nullptr},
    {ctl::kHeaderRule, K::Static, kLabelX, 10, 220, 1, kLine, nullptr},
    {ctl::kPlatenLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kPlatenValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kMethodLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kMethodValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kResolutionLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kResolutionValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kPageRule, K::Static, kLabelX, 10, 220, 1, kLine, nullptr},
    {ctl::kInkLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kInkValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kInkVersionLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kInkVersionValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kHighlightLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kHighlightValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kMaskLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kMaskValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kPrintTimeLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kPrintTimeValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kWhitenessLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kWhitenessValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kInkVolumeLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kInkVolumeValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kDoublePrintingLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kDoublePrintingValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kBlackBackgroundLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kBlackBackgroundValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kSpareLabel, K::Static, kLabelX, 10, kLabelW, 9, st::kHidden, nullptr},
    {ctl::kSpareValue, K::Static, kValueX, 10, kValueW, 9, st::kHidden, nullptr},
    {ctl::kMultiplePassLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kMultiplePassValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kDetails, K::PushButton, kLabelX, 10, 70, 14, st::kTabStop, nullptr},
    {ctl::kDetailsRule, K::Static, kLabelX, 10, 220, 1, kLine, nullptr},
    {ctl::kColourInkLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kColourInkValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kWhiteInkLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kWhiteInkValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kPrintLabel, K::Static, kLabelX, 10, kLabelW, 9, 0, nullptr},
    {ctl::kPrintValue, K::Static, kValueX, 10, kValueW, 9, 0, nullptr},
    {ctl::kButtonsRow, K::Static, kLabelX, 10, 220, 1, kLine, nullptr},
    {ctl::kSend, K::PushButton, kLabelX, 10, 100, 16, st::kTabStop, nullptr},
    {ctl::kBrowse, K::PushButton, kLabelX, 10, 60, 14, st::kTabStop, nullptr},
    {ctl::kClose, K::PushButton, 72, 10, 60, 14, st::kTabStop, nullptr},
    {ctl::kFirstRadio, K::RadioButton, 480, 310, 10, 10, st::kGroup | st::kHidden, nullptr},
    {ctl::kFirstRadio + 1, K::RadioButton, 492, 310, 10, 10, st::kHidden, nullptr},
    {ctl::kFirstRadio + 2, K::RadioButton, 504, 310, 10, 10, st::kHidden, nullptr},
    {ctl::kLastRadio, K::RadioButton, 516, 310, 10, 10, st::kHidden, nullptr},
    {ctl::kHScroll, K::ScrollBar, 262, 300, 200, 10, 0, nullptr},
    {ctl::kVScroll, K::ScrollBar, 470, 30, 10, 200, st::kVertical, nullptr},
    {ctl::kRulerTop, K::Static, 240, 30, 22, 9, st::kRight, nullptr},
    {ctl::kRulerVZero, K::Static, 240, 40, 22, 9, st::kRight, nullptr},
    {ctl::kRulerBottom, K::Static, 240, 50, 22, 9, st::kRight, nullptr},
    {ctl::kRulerRight, K::Static, 250, 20, 22, 9, st::kCenter, nullptr},
    {ctl::kRulerHZero, K::Static, 260, 20, 22, 9, st::kCenter, nullptr},
    {ctl::kRulerLeft, K::Static, 270, 20, 22, 9, st::kCenter, nullptr},
    {ctl::kZoom, K::Slider, 262, 320, 200, 18, st::kAutoTicks | st::kTabStop, nullptr},
    {ctl::kZoomMin, K::Static, 238, 326, 24, 9, st::kRight, nullptr},
    {ctl::kZoomMax, K::Static, 466, 326, 26, 9, 0, nullptr},
    // The layer and background group, moved together under the preview.
    {ctl::kLayerLabel, K::Static, 262, 342, 50, 9, 0, nullptr},
    {ctl::kLayer, K::ComboDropList, 314, 340, 76, 60, st::kTabStop, nullptr},
    {ctl::kWhiteData, K::CheckBox, 396, 341, 60, 10, st::kTabStop, nullptr},
    {ctl::kBackgroundLabel, K::Static, 262, 360, 66, 9, 0, nullptr},
    {ctl::kSwatch, K::ColorSwatch, 330, 359, 14, 10, st::kBorder, nullptr},
    {ctl::kChangeColour, K::PushButton, 350, 357, 50, 14, st::kTabStop, nullptr},
};

// The picture carries kViewerIconId as an extra field. The title and text sit to its right at x
// 40. The OK button at 170..220 by 50..64 fits inside the 230 x 70 dialog.
constexpr rs::ControlTemplate kAboutControls[] = {
    {ctl::kAboutPicture, K::Picture, 10, 10, 21, 20, 0, nullptr, kViewerIconId},
    {ctl::kAboutTitle, K::Static, 40, 10, 180, 9, 0, nullptr},
    {ctl::kAboutText, K::Static, 40, 24, 180, 20, 0, nullptr},
    {hv::ui::kIdOk, K::PushButton, 170, 50, 50, 14, st::kDefault | st::kTabStop, u"OK"},
};

// The OK button has id kIdOk, the only DoModal answer Select accepts; any other answer counts as
// cancelled. The list box spans 7..193 of the dialog's 200 units.
constexpr rs::ControlTemplate kPrinterControls[] = {
    {ctl::kPrinterList, K::ListBox, 7, 7, 186, 80, st::kTabStop | st::kBorder, nullptr},
    {hv::ui::kIdOk, K::PushButton, 40, 95, 50, 14, st::kDefault | st::kTabStop, u"OK"},
    {hv::ui::kIdCancel, K::PushButton, 110, 95, 50, 14, st::kTabStop, u"Cancel"},
};

// The list view takes rows 8..258, and the kIdCancel button sits below it at 266..282 within the
// dialog's 290. Its text is not set in the template.
constexpr rs::ControlTemplate kDetailControls[] = {
    {ctl::kDetailList, K::ListView, 8, 8, 217, 250,
     st::kGridLines | st::kFullRowSelect | st::kTabStop, nullptr},
    {hv::ui::kIdCancel, K::PushButton, 8, 266, 63, 16, st::kTabStop, nullptr},
};

namespace ds = rs::dialog_style;
// Each entry gives a dialog id, its width, height, style flags and control table. Only the main
// dialog accepts dropped files and has minimize and maximize boxes. The main and detail dialogs
// are resizable, while the about and printer dialogs are not.
constexpr rs::DialogTemplate kDialogs[] = {
    {kAboutDialogId, 230, 70, ds::kCaption | ds::kSysMenu, nullptr, 8, kAboutControls},
    {kMainDialogId, 560, 330,
     ds::kCaption | ds::kSysMenu | ds::kResizable | ds::kMinimizeBox | ds::kMaximizeBox |
         ds::kAcceptFiles,
     nullptr, 8, kMainControls},
    {kPrinterDialogId, 200, 116, ds::kCaption | ds::kSysMenu, nullptr, 8, kPrinterControls},
    {kDetailDialogId, 233, 290, ds::kCaption | ds::kSysMenu | ds::kResizable, nullptr, 8,
     kDetailControls},
};

}  // namespace

// The function-local static is built on the first call, and C++ runs that initialization once even
// when first calls are concurrent. Every later call returns the same object, so the table is never
// rebuilt.
const rs::ModuleAssets& ViewerAssets() {
    // The module name string, the dialog table and the binary resources are joined into one assets
    // object.
    static const rs::ModuleAssets assets{"HVQ9QDlg", kDialogs, ViewerBinaries()};
    return assets;
}

}  // namespace viewer::dlg
