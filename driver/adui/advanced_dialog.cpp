// Template 101 of HVQ9AdUi and CAdvancedDlg, the binding of the advanced model to it.
#include "driver/adui/advanced_dialog.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/setup.h"
#include "platform/ui/app.h"
#include "platform/ui/draw.h"
#include "platform/ui/prompts.h"

// Declares the module's string resources, which AdUiStrings hands out.
HV_DECLARE_MODULE_RESOURCES(HVQ9AdUiStrings);

namespace adui {

namespace {

namespace rs = hv::resources;
namespace st = hv::resources::style;
using hv::ui::Point;
using hv::ui::Rect;
using K = rs::ControlKind;

// Plain tab stop for focusable controls; only the three white-ink sliders use kTicks, so only they
// get automatic tick marks, while the colour sliders use kTab alone.
constexpr std::uint32_t kTab = st::kTabStop;
constexpr std::uint32_t kTicks = st::kAutoTicks | st::kTabStop;

// Left: the white-ink options; right: colour processing, colour balance, uni-directional printing
// and the help text; OK and Cancel at the bottom right. The empty "Area" statics only give the
// hover regions their extent. The tick labels follow their sliders.
constexpr rs::ControlTemplate kFixedControls[] = {
    {ctl::kWhiteGroup, K::GroupBox, 7, 5, 156, 200, 0, u"White Ink Settings"},
    {ctl::kToleranceArea, K::Static, 12, 66, 146, 36, 0, nullptr},
    {ctl::kChokeArea, K::Static, 12, 108, 146, 36, 0, nullptr},
    {ctl::kMinWhitenessArea, K::Static, 12, 150, 146, 50, 0, nullptr},
    {ctl::kTransparentCheck, K::CheckBox, 14, 18, 90, 10, kTab, u"Transparent Color :"},
    {ctl::kColourCombo, K::ComboDropList, 14, 31, 142, 90, st::kOwnerDraw | kTab, nullptr},
    {ctl::kCustomButton, K::PushButton, 92, 48, 64, 14, kTab, u"Custom..."},
    {ctl::kToleranceLabel, K::Static, 14, 68, 80, 8, 0, u"Tolerance :"},
    {ctl::kToleranceSlider, K::Slider, 14, 77, 120, 14, kTicks, nullptr},
    {ctl::kToleranceValue, K::Static, 136, 80, 20, 8, 0, u"0"},
    {ctl::kChokeLabel, K::Static, 14, 110, 80, 8, 0, u"Choke Width :"},
    {ctl::kChokeSlider, K::Slider, 14, 119, 120, 14, kTicks, nullptr},
    {ctl::kChokeValue, K::Static, 136, 122, 20, 8, 0, u"0"},
    {ctl::kMinWhitenessLabel, K::Static, 14, 152, 90, 8, 0, u"Minimum Whiteness :"},
    {ctl::kNormal, K::RadioButton, 14, 162, 55, 10, st::kGroup | kTab, u"Normal"},
    {ctl::kSpecial, K::RadioButton, 72, 162, 55, 10, 0, u"Special"},
    {ctl::kMinWhitenessSlider, K::Slider, 14, 174, 120, 14, kTicks, nullptr},
    {ctl::kMinWhitenessValue, K::Static, 136, 177, 20, 8, 0, u"0"},

    {ctl::kProcessingGroup, K::GroupBox, 170, 5, 153, 68, 0, u"Color Processing"},
    {ctl::kSaturationArea, K::Static, 176, 17, 142, 16, 0, nullptr},
    {ctl::kBrightnessArea, K::Static, 176, 34, 142, 16, 0, nullptr},
    {ctl::kContrastArea, K::Static, 176, 51, 142, 16, 0, nullptr},
    {ctl::kSaturationLabel, K::Static, 177, 21, 52, 8, 0, u"Saturation :"},
    {ctl::kSaturationSlider, K::Slider, 230, 18, 70, 14, kTab, nullptr},
    {ctl::kSaturationValue, K::Static, 302, 21, 15, 8, 0, u"0"},
    {ctl::kBrightnessLabel, K::Static, 177, 38, 52, 8, 0, u"Brightness :"},
    {ctl::kBrightnessSlider, K::Slider, 230, 35, 70, 14, kTab, nullptr},
    {ctl::kBrightnessValue, K::Static, 302, 38, 15, 8, 0, u"0"},
    {ctl::kContrastLabel, K::Static, 177, 55, 52, 8, 0, u"Contrast :"},
    {ctl::kContrastSlider, K::Slider, 230, 52, 70, 14, kTab, nullptr},
    {ctl::kContrastValue, K::Static, 302, 55, 15, 8, 0, u"0"},

    {ctl::kBalanceGroup, K::GroupBox, 170, 77, 153, 85, 0, u"Color Balance"},
    {ctl::kCyanArea, K::Static, 176, 89, 142, 16, 0, nullptr},
    {ctl::kMagentaArea, K::Static, 176, 106, 142, 16, 0, nullptr},
    {ctl::kYellowArea, K::Static, 176, 123, 142, 16, 0, nullptr},
    {ctl::kBlackArea, K::Static, 176, 140, 142, 16, 0, nullptr},
    {ctl::kCyanLabel, K::Static, 177, 93, 52, 8, 0, u"Cyan :"},
    {ctl::kCyanSlider, K::Slider, 230, 90, 70, 14, kTab, nullptr},
    {ctl::kCyanValue, K::Static, 302, 93, 15, 8, 0, u"0"},
    {ctl::kMagentaLabel, K::Static, 177, 110, 52, 8, 0, u"Magenta :"},
    {ctl::kMagentaSlider, K::Slider, 230, 107, 70, 14, kTab, nullptr},
    {ctl::kMagentaValue, K::Static, 302, 110, 15, 8, 0, u"0"},
    {ctl::kYellowLabel, K::Static, 177, 127, 52, 8, 0, u"Yellow :"},
    {ctl::kYellowSlider, K::Slider, 230, 124, 70, 14, kTab, nullptr},
    {ctl::kYellowValue, K::Static, 302, 127, 15, 8, 0, u"0"},
    {ctl::kBlackLabel, K::Static, 177, 144, 52, 8, 0, u"Black :"},
    {ctl::kBlackSlider, K::Slider, 230, 141, 70, 14, kTab, nullptr},
    {ctl::kBlackValue, K::Static, 302, 144, 15, 8, 0, u"0"},

    {ctl::kUniDirectional, K::CheckBox, 172, 167, 150, 10, kTab, u"Uni-Directional Printing"},
    {ctl::kHelpText, K::Static, 170, 180, 153, 30, st::kBorder, nullptr},
    {ctl::kPositionText, K::Static, 7, 212, 60, 16, st::kHidden, nullptr},
    {ctl::kOk, K::PushButton, 215, 216, 52, 14, st::kDefault | kTab, u"OK"},
    {ctl::kCancel, K::PushButton, 271, 216, 52, 14, kTab, u"Cancel"},
};

// Tick labels of the tolerance, every 10, and of the choke width, every value; the minimum
// whiteness's are placed for its row's whole range and the mode's range decides which show and
// where.
constexpr drvcommon::TickLabels TicksOf(AdvancedSetting s, int firstId, int step) {
    // TicksOf lays out one label id per step from the row's low to its high, numbered from
    // firstId, for the slider that ControlOf gives the setting.
    const drvcommon::SettingRow& r = drvcommon::Row(s);
    return {ControlOf(s), firstId, r.low, r.high, step};
}
constexpr drvcommon::TickLabels kTickLabels[] = {
    TicksOf(AdvancedSetting::kTolerance, ctl::kToleranceTick0, 10),
    TicksOf(AdvancedSetting::kChokeWidth, ctl::kChokeTick0, 1),
    kMinWhitenessTicks,
};
// Pins the label counts at six tolerance, eleven choke width and seven minimum whiteness ids, so a
// change to a row's range or step that needs a different number of label ids fails to compile.
static_assert(kTickLabels[0].LastId() == ctl::kToleranceTick0 + 5 &&
              kTickLabels[1].LastId() == ctl::kChokeTick0 + 10 &&
              kTickLabels[2].LastId() == ctl::kMinWhitenessTick0 + 6);

// Appends the generated tick label statics to the fixed controls at compile time; TickLabelCount
// sizes the result so every label fits.
constexpr auto kControls =
    drvcommon::WithTickLabels<drvcommon::TickLabelCount(kTickLabels)>(kFixedControls, kTickLabels);

// Each setting's control is of its row's kind.
static_assert([] {
    // kSettingControls and kAdvancedSettingRows are indexed in parallel: setting i's control id
    // sits at kSettingControls[i] and its kind at row i.
    for (std::size_t i = 0; i < kSettingControls.size(); ++i) {
        const auto kind = drvcommon::kAdvancedSettingRows[i].kind;
        // A slider row needs a Slider, a check row a CheckBox, and any other row a ComboDropList.
        const auto want = kind == drvcommon::SettingControl::kSlider  ? K::Slider
                          : kind == drvcommon::SettingControl::kCheck ? K::CheckBox
                                                                      : K::ComboDropList;
        bool found = false;
        for (const auto& c : kControls) {
            found = found || (c.id == kSettingControls[i] && c.kind == want);
        }
        // One setting without a matching control makes the lambda false, and the build then fails
        // on the static_assert.
        if (!found)
            return false;
    }
    return true;
}());

// The one dialog this module registers under kAdvancedDialogId, built from kControls with its
// generated tick labels.
constexpr rs::DialogTemplate kDialogs[] = {
    {kAdvancedDialogId, 330, 236, rs::dialog_style::kCaption | rs::dialog_style::kSysMenu,
     u"Orvanta HVQ-9 Advanced menu", 8, kControls},
};

// Texts by control, from the module's string tables.
constexpr std::pair<int, std::uint32_t> kTexts[] = {
    {ctl::kWhiteGroup, 103},
    {ctl::kTransparentCheck, 104},
    {ctl::kCustomButton, 105},
    {ctl::kToleranceLabel, 106},
    {ctl::kChokeLabel, 107},
    {ctl::kMinWhitenessLabel, 108},
    {ctl::kNormal, 109},
    {ctl::kSpecial, 110},
    {ctl::kProcessingGroup, 112},
    {ctl::kSaturationLabel, 113},
    {ctl::kBrightnessLabel, 114},
    {ctl::kContrastLabel, 115},
    {ctl::kBalanceGroup, 117},
    {ctl::kCyanLabel, 118},
    {ctl::kMagentaLabel, 119},
    {ctl::kYellowLabel, 120},
    {ctl::kBlackLabel, 121},
    {ctl::kUniDirectional, 116},
    {ctl::kOk, 122},
    {ctl::kCancel, 123},
};

// The slider of a setting's row, if the control is one.
const drvcommon::SettingRow* SliderRow(int id) {
    // Maps a control id back to its setting and keeps only slider rows. Checks, the combo and
    // scroll messages from other controls therefore get nullptr, and ShowValue ignores them.
    const auto s = SettingOf(id);
    if (!s || drvcommon::Row(*s).kind != drvcommon::SettingControl::kSlider) {
        return nullptr;
    }
    return &drvcommon::Row(*s);
}

// Adapts a control to the TextWindow interface so hvcommon::SetLangText can write its text; it
// holds a reference, so SetTexts keeps it as a local that dies before the control.
class ControlText : public hvcommon::TextWindow {
  public:
    explicit ControlText(hv::ui::Control& c) : c_(c) {}
    void SetWindowText(std::u16string_view text) override { c_.SetText(text); }

  private:
    hv::ui::Control& c_;
};

// The same adapter for the dialog caption.
class DialogText : public hvcommon::TextWindow {
  public:
    explicit DialogText(hv::ui::Dialog& d) : d_(d) {}
    void SetWindowText(std::u16string_view text) override { d_.SetWindowText(text); }

  private:
    hv::ui::Dialog& d_;
};

// Text of a slider position as the value statics show it, for example -2 gives u"-2".
std::u16string Decimal(int v) {
    return hv::ui::FromUtf8(std::to_string(v));
}

}  // namespace

// Built on first call and then shared, holding the dialog templates of kDialogs.
const rs::ModuleAssets& AdUiAssets() {
    static const rs::ModuleAssets assets{"HVQ9AdUi", kDialogs, {}};
    return assets;
}

const rs::ModuleResources& AdUiStrings() {
    return HVQ9AdUiStrings();
}

// The model is built from the record and setup mode; record_ is kept so OnOK can write the model's
// values over a copy of it. The handlers registered below run only once the dialog is open.
CAdvancedDlg::CAdvancedDlg(const AdvancedDialogRecord& record, std::uint32_t setupMode,
                           std::filesystem::path listFolder)
    : Dialog(AdUiAssets(), kAdvancedDialogId),
      record_(record),
      model_(record, setupMode),
      listFolder_(std::move(listFolder)) {
    using hv::ui::Message;
    using hv::ui::Msg;
    // Transparent Color switches the combo and tolerance controls, so the check state is read into
    // the model before Enabled is asked again.
    OnClicked(ctl::kTransparentCheck, [this] {
        ReadControls();
        ApplyEnabling();
    });
    // Both radios pass true, so the slider lands on the value SetSpecial chose. For example,
    // clicking Special moves it to 1, which is what the test expects.
    OnClicked(ctl::kNormal, [this] { ApplyWhitenessRange(true); });
    OnClicked(ctl::kSpecial, [this] { ApplyWhitenessRange(true); });
    OnClicked(ctl::kCustomButton, [this] { OnCustom(); });
    OnClicked(ctl::kOk, [this] { OnOK(); });
    OnClicked(ctl::kCancel, [this] { OnCancel(); });
    // Every horizontal scroll refreshes the moved slider's value text. Scrolls from controls that
    // are not setting sliders fall through ShowValue.
    OnAny(Msg::HScroll, [this](const Message& m) {
        ShowValue(m.id);
        if (m.id == ctl::kMinWhitenessSlider) {
            ReadControls();
            ApplyEnabling();
        }
    });
    // Mouse moves over child controls arrive here too, because OnInitDialog turns on forwarding.
    OnAny(Msg::MouseMove, [this](const Message& m) { OnMouseMove(m.point); });
    // Paints the owner-drawn colour combo's entries; a message without an item is ignored.
    On(Msg::DrawItem, ctl::kColourCombo, [this](const Message& m) {
        if (m.item != nullptr) {
            DrawEntry(*m.item);
        }
    });
}

bool CAdvancedDlg::OnInitDialog() {
    // Forwarding must be on for hover help to react over child controls, not only over the bare
    // dialog.
    ForwardChildMouseMoves(true);
    SetTexts();
    // Each hover region's rectangle is the union of its controls' field rectangles, and zero ids
    // or missing controls are skipped. A drop-down combo counts only its closed field, so controls
    // under its dropped list keep their own regions.
    for (const HoverGroup& g : kHoverGroups) {
        Rect r{};
        for (int id : g.controls) {
            if (const auto* c = Item(id); id != 0 && c != nullptr) {
                r = r.Union(c->FieldRect());
            }
        }
        hoverRects_.emplace_back(g.region, r);
    }
    // The first and last minimum whiteness labels' template positions are the ends of the scale
    // TickLeft interpolates on. They must be read before ApplyWhitenessRange moves any label.
    if (const auto* first = Item(kMinWhitenessTicks.firstId)) {
        firstTickLeft_ = first->rect().left;
    }
    if (const auto* last = Item(kMinWhitenessTicks.LastId())) {
        lastTickLeft_ = last->rect().left;
    }
    // An absent or unreadable list leaves no list, and the combo then holds at most the custom
    // entry.
    model_.SetColourList(ReadColourList(listFolder_));
    FillCombo();

    // Each setting's control at its value, a slider over its row's range; the minimum whiteness
    // takes the range of its mode.
    for (std::size_t i = 0; i < drvcommon::kAdvancedSettingCount; ++i) {
        const drvcommon::SettingRow& row = drvcommon::kAdvancedSettingRows[i];
        const int id = kSettingControls[i];
        if (row.kind == drvcommon::SettingControl::kCheck) {
            CheckButton(id, model_.values[i] != 0 ? 1 : 0);
        } else if (row.kind == drvcommon::SettingControl::kSlider &&
                   id != ctl::kMinWhitenessSlider) {
            Item(id)->SetRange(row.low, row.high);
            Item(id)->SetPos(model_.values[i]);
        }
    }
    // The model has already set special when the stored minimum whiteness is above Normal's
    // highest.
    CheckRadioButton(ctl::kNormal, ctl::kSpecial, model_.special ? ctl::kSpecial : ctl::kNormal);
    // false keeps the loaded value: ApplyWhitenessRange puts back the value SetSpecial overwrote.
    ApplyWhitenessRange(false);
    // A page of 1, so page scrolls move these two sliders by single values.
    Item(ctl::kMinWhitenessSlider)->SetPage(1);
    Item(ctl::kChokeSlider)->SetPage(1);
    // Fills every value static; ids that are not sliders are ignored by ShowValue.
    for (int id : kSettingControls) {
        ShowValue(id);
    }
    // Enabling comes last, after the combo and all sliders hold their values.
    ApplyEnabling();
    return true;
}

void CAdvancedDlg::SetTexts() {
    DialogText caption(*this);
    // The caption takes string 102 and each control in kTexts its listed string, and controls the
    // dialog lacks are skipped.
    hvcommon::SetLangText(&caption, 102);
    for (const auto& [id, string] : kTexts) {
        if (auto* c = Item(id)) {
            ControlText t(*c);
            hvcommon::SetLangText(&t, string);
        }
    }
}

// The custom entry, when defined, comes first, then the list in file order. This matches the index
// shift in EntryColour: with a custom colour and three list entries, index 0 is custom and list
// entry 0 is index 1.
void CAdvancedDlg::FillCombo() {
    auto* combo = Item(ctl::kColourCombo);
    combo->ResetContent();
    if (model_.customDefined()) {
        const auto c = model_.customColour();
        char text[32];
        // 32 bytes hold the longest form, "Custom (255,255,255)", which is 20 characters.
        std::snprintf(text, sizeof text, "Custom (%d,%d,%d)", hv::ui::RedOf(c), hv::ui::GreenOf(c),
                      hv::ui::BlueOf(c));
        combo->AddString(hv::ui::FromUtf8(text));
    }
    if (const auto& list = model_.colourList()) {
        for (const auto& e : *list) {
            combo->AddString(hv::ui::FromUtf8(e.Text()));
        }
    }
    // A stored position the combo does not hold selects nothing.
    combo->SetCurSel(model_.position);
}

// Enabling is recomputed for every control from the model's rules rather than patched control by
// control.
void CAdvancedDlg::ApplyEnabling() {
    for (const auto& c : controls()) {
        c->Enable(model_.Enabled(c->id()));
    }
}

// Reads the mode from the radio, and SetSpecial then resets the value to 1 within the new range.
// moveToOne takes that value, otherwise the value held before is restored. Tick labels outside the
// range are hidden and the rest spread over the recorded ends: with range 0..2, label 1 sits
// halfway from first to last, and with 0..6, label 2 sits a third of the way.
void CAdvancedDlg::ApplyWhitenessRange(bool moveToOne) {
    model_.special = IsChecked(ctl::kSpecial) == 1;
    int& value = model_[AdvancedSetting::kMinWhiteness];
    const int kept = value;
    model_.SetSpecial(model_.special);
    const Range r = model_.WhitenessRange();
    auto* slider = Item(ctl::kMinWhitenessSlider);
    slider->SetRange(r.low, r.high);
    slider->SetPos(moveToOne ? value : kept);
    // Reads the position back so the model holds whatever the slider accepted under its new range.
    value = slider->pos();
    ShowValue(ctl::kMinWhitenessSlider);
    for (int v = kMinWhitenessTicks.low; v <= kMinWhitenessTicks.high; ++v) {
        auto* label = Item(kMinWhitenessTicks.IdOf(v - kMinWhitenessTicks.low));
        if (label == nullptr) {
            continue;
        }
        const bool in = v >= r.low && v <= r.high;
        label->Show(in);
        if (in) {
            Rect at = label->rect();
            const int left = TickLeft(v, r, firstTickLeft_, lastTickLeft_);
            label->Move(at.Offset(left - at.left, 0));
        }
    }
}

void CAdvancedDlg::ShowValue(int sliderId) {
    if (SliderRow(sliderId) == nullptr) {
        return;
    }
    // A slider's value static is the id two past it, for example slider 1012 shows in 1014 and
    // 1085 in 1087.
    SetItemText(sliderId + 2, Decimal(Item(sliderId)->pos()));
}

// Copies check states and slider positions into the model's values and the combo selection into
// position. The transparent colour itself is derived from position only when writing.
void CAdvancedDlg::ReadControls() {
    for (std::size_t i = 0; i < drvcommon::kAdvancedSettingCount; ++i) {
        const drvcommon::SettingRow& row = drvcommon::kAdvancedSettingRows[i];
        const int id = kSettingControls[i];
        if (row.kind == drvcommon::SettingControl::kCheck) {
            model_.values[i] = IsChecked(id) == 1 ? 1 : 0;
        } else if (row.kind == drvcommon::SettingControl::kSlider) {
            model_.values[i] = Item(id)->pos();
        }
    }
    model_.position = Item(ctl::kColourCombo)->curSel();
}

// Opens the colour prompt on the current custom colour. A cancelled prompt changes nothing, while
// a chosen colour becomes entry 0 and is selected after the refill.
void CAdvancedDlg::OnCustom() {
    hv::ui::ColorRequest request;
    request.owner = this;
    request.initial = model_.customColour();
    const auto chosen = hv::ui::CurrentPrompts().ChooseColor(request);
    if (!chosen) {
        return;
    }
    ReadControls();
    model_.ChooseCustom(*chosen);
    FillCombo();
}

// result_ is set only here, so closing any other way leaves result() empty.
void CAdvancedDlg::OnOK() {
    ReadControls();
    result_ = model_.Written(record_);
    EndDialog(hv::ui::kIdOk);
}

// OnInitDialog appends hover rectangles, so clearing them keeps a later open from holding
// duplicates.
void CAdvancedDlg::OnDestroy() {
    hoverRects_.clear();
}

// The first matching rectangle in kHoverGroups order wins. Help text is reloaded only when the
// region changes, and leaving every region empties it. The pointer position is written on every
// move into the hidden position static.
void CAdvancedDlg::OnMouseMove(Point p) {
    int region = kHoverNone;
    for (const auto& [r, rect] : hoverRects_) {
        if (rect.Contains(p)) {
            region = r;
            break;
        }
    }
    if (region != hover_) {
        hover_ = region;
        std::u16string text;
        if (region != kHoverNone) {
            // The help string id is the region offset from kHoverStringBase, for example region 21
            // loads kHoverStringBase + 21.
            hvcommon::LoadLangString(kHoverStringBase + static_cast<std::uint32_t>(region), text);
        }
        SetItemText(ctl::kHelpText, text);
    }
    char at[40];
    std::snprintf(at, sizeof at, "X = %d\nY = %d", p.x, p.y);
    SetItemText(ctl::kPositionText, hv::ui::FromUtf8(at));
}

// Paints the background, in highlight colour when selected, and the focus rectangle first. Only an
// entry the model has a colour for then gets a swatch and text, so index -1 or an index past the
// list draws background alone.
void CAdvancedDlg::DrawEntry(const hv::ui::DrawItem& item) {
    using namespace hv::ui;
    DC* dc = item.dc;
    if (dc == nullptr) {
        return;
    }
    const bool disabled = !Item(ctl::kColourCombo)->enabled();
    dc->FillRect(item.rect, SysColor(item.selected ? sys_color::kHighlight : sys_color::kWindow));
    if (item.focused) {
        dc->FocusRect(item.rect);
    }
    const auto colour = model_.EntryColour(item.item);
    if (item.item < 0 || !colour) {
        return;
    }
    // The swatch takes a seventh of the width, inset by 2: a 140-wide item gives a swatch from x 2
    // to 20, with its text starting at 24.
    const int swatchWidth = item.rect.Width() / 7;
    const Rect swatch{item.rect.left + 2, item.rect.top + 2, item.rect.left + swatchWidth,
                      item.rect.bottom - 2};
    // Drawn disabled the swatch shows the inactive caption text colour instead of its own.
    dc->FillRect(swatch, disabled ? SysColor(sys_color::kInactiveCaptionText) : *colour);
    dc->FrameRect(swatch, 0x5A5A5A);
    const ColorRef text = SysColor(sys_color::kWindowText);
    // A selected entry inverts the 24 colour bits of the window text colour, for example black
    // text becomes white on the highlight.
    dc->SetTextColor(item.selected ? (~text & 0xFFFFFFu) : text);
    const Rect textRect{swatch.right + 4, item.rect.top, item.rect.right, item.rect.bottom};
    dc->Text(textRect, Item(ctl::kColourCombo)->ItemText(item.item), TextAlign::Left);
}

}  // namespace adui
