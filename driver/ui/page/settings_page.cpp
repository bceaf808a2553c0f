// Template 101 of the UI plug-in and the settings page's dialog procedure over its model.
#include "settings_page/settings_page.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "common/setup.h"
#include "driver/adui/advanced_record.h"
#include "platform/folders.h"
#include "platform/ui/app.h"
#include "platform/ui/host.h"

// Builds the settings page's dialog template and runs its dialog procedure over a
// SettingsPageModel. Each user event first pulls every control's value into the model (Pull), lets
// the model apply its rules, then pushes the values, show and enable states, captions and
// estimates back to the controls (Push). Per-page state is allocated when the dialog initialises,
// kept in the dialog's user data and deleted on Destroy or in the destructor. The core's form
// selection is kept behind a mutex and read once, when the page fills itself. Storing pulls the
// controls once more and writes the model into the DEVMODE.
HV_DECLARE_MODULE_RESOURCES(HVQ9UiStrings);

namespace settings_page {

namespace {

namespace rs = hv::resources;
namespace st = hv::resources::style;
using hv::ui::Dialog;
using hv::ui::Message;
using hv::ui::Msg;
using hv::ui::Rect;
using K = rs::ControlKind;

// Tab-stop style for the focusable controls below: combos, check boxes, sliders, push buttons and
// only the first radio of each group, which also carries the group style.
constexpr std::uint32_t kTab = st::kTabStop;

// Left column: platen, height, ink, white-ink version, mode and resolution, the two check boxes,
// the help text and the buttons. Right column: the white or colour ink sliders (drawn on the
// same place; the ink decides which show), the estimates and the two intervals. The empty
// "Area" statics only give hover regions their extent. Each slider's tick labels follow it, placed
// from its setting's range.
constexpr rs::ControlTemplate kFixedControls[] = {
    {ctl::kPlatenLabel, K::Static, 7, 10, 62, 8, 0, u"Platen Size :"},
    {ctl::kPlatenCombo, K::ComboDropList, 72, 7, 106, 120, kTab, nullptr},
    {ctl::kHeightLabel, K::Static, 7, 33, 62, 8, 0, u"Platen Height :"},
    {ctl::kHeightCombo, K::ComboDropList, 72, 30, 106, 120, kTab, nullptr},
    {ctl::kInkLabel, K::Static, 7, 56, 62, 8, 0, u"Select Ink :"},
    {ctl::kInkCombo, K::ComboDropList, 72, 53, 106, 80, kTab, nullptr},
    {ctl::kInkVersionLabel, K::Static, 7, 79, 62, 8, 0, u"White Ink Ver. :"},
    {ctl::kInkVersionCombo, K::ComboDropList, 72, 76, 40, 60, kTab, nullptr},
    {ctl::kModeLabel, K::Static, 7, 101, 62, 8, 0, u"Mode :"},
    {ctl::kModeNormalRadio, K::RadioButton, 72, 100, 50, 10, st::kGroup | kTab, u"Normal"},
    {ctl::kModeEcoRadio, K::RadioButton, 124, 100, 56, 10, 0, u"Eco-Mode"},
    {ctl::kResolutionLabel, K::Static, 7, 117, 62, 8, 0, u"Resolution :"},
    {kRes1200, K::RadioButton, 72, 116, 108, 10, st::kGroup | kTab, u"1200dpi x 1200dpi"},
    {kRes1200Hq, K::RadioButton, 72, 128, 108, 10, 0, u"1200dpi x 1200dpi HQ"},
    {kRes900, K::RadioButton, 72, 140, 108, 10, 0, u"1200dpi x 900dpi"},
    {kRes600, K::RadioButton, 72, 152, 108, 10, 0, u"1200dpi x 600dpi"},
    {ctl::kBlackBackgroundCheck, K::CheckBox, 7, 168, 176, 10, kTab,
     u"Use background black color (for black T-shirts only)"},
    {ctl::kMultiPassCheck, K::CheckBox, 7, 181, 176, 10, kTab, u"Color Multiple Pass Printing"},
    {ctl::kHelpText, K::Static, 7, 195, 176, 28, st::kBorder, nullptr},
    {ctl::kPositionText, K::Static, 120, 228, 60, 16, st::kHidden, nullptr},
    {ctl::kAdvancedButton, K::PushButton, 7, 228, 54, 14, kTab, u"Advanced"},
    {ctl::kDefaultButton, K::PushButton, 65, 228, 54, 14, kTab, u"Default"},

    {ctl::kHighlightArea, K::Static, 190, 17, 114, 36, 0, nullptr},
    {ctl::kMaskArea, K::Static, 190, 55, 114, 36, 0, nullptr},
    {ctl::kPrintTimeArea, K::Static, 190, 94, 114, 10, 0, nullptr},
    {ctl::kWhitenessArea, K::Static, 190, 106, 114, 10, 0, nullptr},
    {ctl::kTwoLayerIntervalArea, K::Static, 198, 131, 106, 32, 0, nullptr},
    {ctl::kPauseIntervalArea, K::Static, 198, 179, 106, 32, 0, nullptr},
    {ctl::kInkGroupCaption, K::Static, 190, 7, 114, 8, 0, u"White Ink Settings :"},
    {ctl::kSliderCaption, K::Static, 190, 18, 90, 8, 0, u"Highlight :"},
    {ctl::kHighlightSlider, K::Slider, 190, 27, 96, 14, kTab, nullptr},
    {ctl::kInkVolumeSlider, K::Slider, 190, 27, 96, 14, kTab, nullptr},
    {ctl::kHighlightValue, K::Static, 290, 30, 14, 8, 0, u"5"},
    {ctl::kMaskLabel, K::Static, 190, 56, 90, 8, 0, u"Mask :"},
    {ctl::kDoublePrintingLabel, K::Static, 190, 56, 90, 8, 0, u"Double Printing :"},
    {ctl::kMaskSlider, K::Slider, 190, 65, 96, 14, kTab, nullptr},
    {ctl::kDoublePrintingSlider, K::Slider, 190, 65, 96, 14, kTab, nullptr},
    {ctl::kMaskValue, K::Static, 290, 68, 14, 8, 0, u"3"},
    {ctl::kPrintTimeLabel, K::Static, 190, 95, 60, 8, 0, u"Print Time :"},
    {ctl::kPrintTimeValue, K::Static, 252, 95, 52, 8, 0, nullptr},
    {ctl::kWhitenessLabel, K::Static, 190, 107, 60, 8, 0, u"Whiteness :"},
    {ctl::kWhitenessValue, K::Static, 252, 107, 52, 8, 0, nullptr},
    {ctl::kTwoLayerCheck, K::CheckBox, 190, 120, 114, 10, kTab, u"2 Layer White"},
    {ctl::kTwoLayerIntervalLabel, K::Static, 198, 132, 80, 8, 0, u"Interval (sec.) :"},
    {ctl::kTwoLayerIntervalSlider, K::Slider, 198, 140, 88, 14, kTab, nullptr},
    {ctl::kTwoLayerIntervalValue, K::Static, 290, 143, 14, 8, 0, u"20"},
    {ctl::kPauseCheck, K::CheckBox, 190, 168, 114, 10, kTab, u"White/Color Pause"},
    {ctl::kPauseIntervalLabel, K::Static, 198, 180, 80, 8, 0, u"Interval (sec.) :"},
    {ctl::kPauseIntervalSlider, K::Slider, 198, 188, 88, 14, kTab, nullptr},
    {ctl::kPauseIntervalValue, K::Static, 290, 191, 14, 8, 0, u"20"},
};

// The fixed controls followed by the tick-label statics generated from kTickLabels; the count
// comes from the same table, so the array grows or shrinks with the sliders' ranges and steps.
constexpr auto kControls =
    drvcommon::WithTickLabels<drvcommon::TickLabelCount(kTickLabels)>(kFixedControls, kTickLabels);

// The page's only dialog template, built over the combined control list and served through
// PageAssets.
constexpr rs::DialogTemplate kDialogs[] = {
    {kPageDialogId, 310, 248, rs::dialog_style::kChild, u"Main Setting", 8, kControls},
};

// Fixed texts by control.
constexpr std::pair<int, std::uint32_t> kTexts[] = {
    {ctl::kPlatenLabel, 303},
    {ctl::kHeightLabel, 223},
    {ctl::kInkLabel, 307},
    {ctl::kInkVersionLabel, 370},
    {ctl::kModeLabel, 326},
    {ctl::kModeNormalRadio, 327},
    {ctl::kModeEcoRadio, 328},
    {ctl::kResolutionLabel, 304},
    {kRes1200, 218},
    {kRes1200Hq, 222},
    {kRes900, 220},
    {kRes600, 221},
    {ctl::kMaskLabel, 315},
    {ctl::kDoublePrintingLabel, 322},
    {ctl::kPrintTimeLabel, 316},
    {ctl::kWhitenessLabel, 318},
    {ctl::kTwoLayerCheck, 202},
    {ctl::kTwoLayerIntervalLabel, 204},
    {ctl::kPauseCheck, 203},
    {ctl::kPauseIntervalLabel, 205},
    {ctl::kBlackBackgroundCheck, 320},
    {ctl::kMultiPassCheck, 323},
    {ctl::kAdvancedButton, 325},
    {ctl::kDefaultButton, 324},
};

// Guards gFormSelection, which SetCoreFormSelection writes and CoreFormSelection reads, possibly
// from different threads.
std::mutex gFormMutex;
// Empty until the core reports a selection; InitSettingsPage then falls back to form index 0.
std::optional<std::int32_t> gFormSelection;

std::u16string Decimal(int v) {
    return hv::ui::FromUtf8(std::to_string(v));
}

// A text in the sheet language; English where that language has none yet.
std::u16string Text(const PageState& s, std::uint32_t id) {
    // Looks the id up in the page's language first; when neither that language nor English has the
    // string, the result is an empty text.
    auto t = rs::FindString(PageStrings(), id, s.lang);
    if (!t) {
        t = rs::FindString(PageStrings(), id, hvcommon::kLangEnglish);
    }
    return t ? std::u16string(*t) : std::u16string();
}

// QueryParams accepts no block with a null devmode, and no PageState exists without a block, so
// this dereference has a valid target.
drvcommon::OemPrivateDevMode& DevMode(PageState& s) {
    return *s.params->devmode;
}

int Pos(const Dialog& page, int id) {
    const auto* c = page.Item(id);
    // A missing control reads as position 0.
    return c != nullptr ? c->pos() : 0;
}

int Sel(const Dialog& page, int id) {
    const auto* c = page.Item(id);
    // A missing control reads as -1, the same as a combo with no selection.
    return c != nullptr ? c->curSel() : -1;
}

void SetPos(Dialog& page, int id, int min, int max, int pos) {
    if (auto* c = page.Item(id)) {
        // The range is set before the position on every push, so each slider always spans its own
        // setting's low to high.
        c->SetRange(min, max);
        c->SetPos(pos);
    }
}

void SetSel(Dialog& page, int id, int index) {
    if (auto* c = page.Item(id)) {
        c->SetCurSel(index);
    }
}

// A page setting's control: its value, and the value shown with its range.
int ControlValue(const Dialog& page, drvcommon::SettingControl kind, int id) {
    switch (kind) {
        case drvcommon::SettingControl::kSlider:
            return Pos(page, id);
        case drvcommon::SettingControl::kCombo:
            // No selection reads as the first entry, so a page setting always has a valid index.
            return std::max(0, Sel(page, id));
        case drvcommon::SettingControl::kCheck:
        case drvcommon::SettingControl::kSecondRadio:
            // Only a check state of exactly 1 counts as set; any other state reads as 0.
            return page.IsChecked(id) == 1 ? 1 : 0;
        case drvcommon::SettingControl::kRadioGroup:
            break;  // only a position setting has a group
    }
    return 0;
}

void ShowValue(Dialog& page, drvcommon::SettingControl kind, int id, int low, int high, int v) {
    switch (kind) {
        case drvcommon::SettingControl::kSlider:
            SetPos(page, id, low, high, v);
            break;
        case drvcommon::SettingControl::kCombo:
            SetSel(page, id, v);
            break;
        case drvcommon::SettingControl::kCheck:
            page.CheckButton(id, v != 0 ? 1 : 0);
            break;
        case drvcommon::SettingControl::kSecondRadio:
            // The setting's control is the second radio of a pair whose first radio has the id one
            // lower: for control 51, value 1 checks 51 and value 0 checks 50.
            page.CheckRadioButton(id - 1, id, v != 0 ? id : id - 1);
            break;
        case drvcommon::SettingControl::kRadioGroup:
            break;
    }
}

// A position setting's control: the combo's entry (a fixed list always has one; the platen list
// may have none) or the checked radio's id.
int PositionValue(const Dialog& page, const drvcommon::PositionRow& row) {
    if (row.kind == drvcommon::SettingControl::kRadioGroup) {
        // The id of the checked radio between the first and the last of the group.
        return page.CheckedRadioButton(row.control, row.lastRadio);
    }
    const int sel = Sel(page, row.control);
    // A fixed list maps no selection to its first entry; the platen list (entries 0) keeps -1, so
    // the model can tell that no platen is selected.
    return row.entries != 0 ? std::max(0, sel) : sel;
}

void ShowPosition(Dialog& page, const drvcommon::PositionRow& row, int position) {
    if (row.kind == drvcommon::SettingControl::kRadioGroup) {
        // Only the radio whose id equals the position is checked, so position 0 clears the whole
        // group.
        for (int id = row.control; id <= row.lastRadio; ++id) {
            page.CheckButton(id, id == position ? 1 : 0);
        }
    } else {
        SetSel(page, row.control, position);
    }
}

// The controls' values into the model.
void Pull(Dialog& page, SettingsPageModel& m) {
    // Every setting is read back from its control, so the model's rules always start from exactly
    // what the controls show.
    for (std::size_t i = 0; i < drvcommon::kPositionSettingCount; ++i) {
        m.positions.values[i] = PositionValue(page, drvcommon::kPositionRows[i]);
    }
    for (std::size_t i = 0; i < drvcommon::kPageSettingCount; ++i) {
        const drvcommon::SettingRow& row = drvcommon::kPageSettingRows[i];
        m.values.values[i] = ControlValue(page, row.kind, row.control);
    }
}

void UpdateEstimates(Dialog& page, PageState& s) {
    // The record combines the model with the DEVMODE; the print time also depends on this model's
    // setup mode, and string 317 is prefixed to the "x" value that FormatPrintTime builds.
    const auto r = s.model.Record(DevMode(s));
    const std::int32_t t = PrintTimeEstimate(r, hvcommon::ReadSetupMode(hvcommon::kHvq9ModelBit));
    page.SetItemText(ctl::kPrintTimeValue, Text(s, 317) + hv::ui::FromUtf8(FormatPrintTime(t)));
    page.SetItemText(ctl::kWhitenessValue,
                     FormatPercent(Text(s, 319), drvcommon::WhitenessPercent(r)));
}

// The model into the controls: values, the show and enable rules, captions and estimates.
void Push(Dialog& page, PageState& s) {
    const SettingsPageModel& m = s.model;
    for (std::size_t i = 0; i < drvcommon::kPositionSettingCount; ++i) {
        ShowPosition(page, drvcommon::kPositionRows[i], m.positions.values[i]);
    }
    for (std::size_t i = 0; i < drvcommon::kPageSettingCount; ++i) {
        const drvcommon::SettingRow& row = drvcommon::kPageSettingRows[i];
        ShowValue(page, row.kind, row.control, row.low, row.high, m.values.values[i]);
    }
    // The white-ink and colour-ink sliders share one place on the page, so each value label shows
    // whichever setting the current ink uses.
    page.SetItemText(ctl::kHighlightValue, Decimal(m.WhiteUsed() ? m[kHighlight] : m[kInkVolume]));
    page.SetItemText(ctl::kMaskValue, Decimal(m.WhiteUsed() ? m[kMaskLevel] : m[kDoublePrinting]));
    page.SetItemText(ctl::kTwoLayerIntervalValue, Decimal(m[kTwoLayerInterval]));
    page.SetItemText(ctl::kPauseIntervalValue, Decimal(m[kPauseInterval]));
    // Applies the model's rules to every control, skipping the coordinate text so it keeps the
    // hidden style it has in the template.
    for (const auto& c : page.controls()) {
        if (c->id() == ctl::kPositionText) {
            continue;
        }
        const ControlState state = m.State(c->id());
        c->Show(state.shown);
        c->Enable(state.enabled);
    }
    // The two captions switch between the white-ink and colour-ink string ids.
    page.SetItemText(ctl::kInkGroupCaption, Text(s, m.GroupCaptionString()));
    page.SetItemText(ctl::kSliderCaption, Text(s, m.SliderCaptionString()));
    UpdateEstimates(page, s);
}

void FillCombos(Dialog& page, PageState& s) {
    // The first entry is string 224, followed by one entry per character of string 225 until the
    // combo holds kHeightEntries entries; with 5 entries and a six-letter string, only the first
    // four letters are added.
    if (auto* c = page.Item(ctl::kHeightCombo)) {
        c->ResetContent();
        c->AddString(Text(s, 224));
        const std::u16string letters = Text(s, 225);
        for (std::size_t i = 0; i < letters.size() && c->count() < kHeightEntries; ++i) {
            c->AddString(letters.substr(i, 1));
        }
    }
    if (auto* c = page.Item(ctl::kInkCombo)) {
        c->ResetContent();
        // The four strings are added in the order of the Ink positions 0 to 3, so a combo index is
        // an Ink value.
        for (std::uint32_t id : {308u, 309u, 310u, 329u}) {
            c->AddString(Text(s, id));
        }
    }
    if (auto* c = page.Item(ctl::kInkVersionCombo)) {
        c->ResetContent();
        // The version entries are literal digits, the same in every language.
        c->AddString(u"0");
        c->AddString(u"1");
    }
}

void InitSettingsPage(Dialog& page, PageState& s) {
    auto& devmode = DevMode(s);
    // The language is read before any text is set, because Text looks up strings by s.lang.
    s.lang = static_cast<std::uint16_t>(devmode.U32(drvcommon::dm::kUiLanguage));
    for (const auto& [id, string] : kTexts) {
        page.SetItemText(id, Text(s, string));
    }
    FillCombos(page, s);
    drvcommon::PlatenList list;
    std::vector<std::int32_t> ids;
    if (auto* combo = page.Item(ctl::kPlatenCombo)) {
        combo->ResetContent();
        // Platen names and ids go in only when reading the list succeeds; otherwise the combo
        // stays empty and the model gets no ids.
        if (drvcommon::ReadPlatenList(list) == 0) {
            for (const auto& e : list.entries) {
                combo->AddString(hv::ui::FromUtf8(e.Name()));
            }
            ids = list.ids;
        }
    }
    // Init runs only after every combo is filled, so the selections that Push sets find their
    // entries.
    s.model.Init(devmode, CoreFormSelection().value_or(0), std::move(ids));
    Push(page, s);
}

void ComputeHoverRects(Dialog& page, PageState& s) {
    for (const HoverGroup& g : kHoverGroups) {
        Rect r{};
        for (int id : g.controls) {
            // A 0 entry ends a group, and a missing control adds nothing to the box.
            if (const auto* c = page.Item(id); id != 0 && c != nullptr) {
                r = r.Union(c->FieldRect());
            }
        }
        // Rectangles are computed once, when the dialog initialises; regions missing from the
        // table keep an empty rectangle.
        s.hoverRects[static_cast<std::size_t>(g.region)] = r;
    }
}

void OnMouseMove(Dialog& page, PageState& s, hv::ui::Point p) {
    int region = kHoverNone;
    // Regions are tested in ascending order and the first one that contains the point wins.
    for (int i = 0; i < kHoverRegionCount; ++i) {
        if (s.hoverRects[static_cast<std::size_t>(i)].Contains(p)) {
            region = i;
            break;
        }
    }
    const int help = region == kHoverNone ? kHoverNone : s.model.HelpRegion(region);
    // The help text is set only when the region changes, not on every move.
    if (help != s.hover) {
        s.hover = help;
        page.SetItemText(ctl::kHelpText,
                         help == kHoverNone
                             ? std::u16string()
                             : Text(s, kHoverStringBase + static_cast<std::uint32_t>(help)));
    }
    // 40 bytes hold the longest text: "X = " (4), an int (11), "\nY = " (5), another int (11) and
    // the terminator (1), 32 in all.
    char at[40];
    std::snprintf(at, sizeof at, "X = %d\nY = %d", p.x, p.y);
    page.SetItemText(ctl::kPositionText, hv::ui::FromUtf8(at));
}

// A library of the driver folder by its absolute path; null when it is not there, or when
// another user could have put it there (said on standard error: the button would do nothing).
void* OpenDriverLibrary(const char* name) {
    char folder[hvcommon::kMaxPath];
    // The library path is the driver folder with the name appended to it.
    if (!hvcommon::GetDriverDirectoryA(folder)) {
        return nullptr;
    }
    const std::string path = std::string(folder) + name;
    // A library that fails the folder check is never loaded; the reason is written to standard
    // error, tagged with the program's name.
    if (const std::string problem = hv::folders::TrustProblem(path); !problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem.c_str());
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps them out of the global
    // namespace.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void OpenAdvancedDialog(Dialog& page, PageState& s) {
    // The advanced record is filled from the page before the dialog sees it; once the dialog
    // returns, the library is closed and the model is refreshed and pushed, whether or not the
    // dialog ran.
    s.model.PrepareAdvanced();
    if (void* lib = OpenDriverLibrary(adui::kAdvancedLibrary)) {
        if (auto* fn = reinterpret_cast<AdvancedDlgFn*>(dlsym(lib, adui::kAdvancedExport))) {
            fn(s.model.advanced.data(), s.lang);
        }
        dlclose(lib);
    }
    s.model.Refresh();
    Push(page, s);
}

void OpenDebugDialog(PageState& s) {
    auto& devmode = DevMode(s);
    // A shorter record has no advanced block to hand over.
    if (devmode.U32(drvcommon::dm::kSize) != drvcommon::kDevModeSize) {
        return;
    }
    void* lib = OpenDriverLibrary(kDebugLibrary);
    if (lib == nullptr) {
        return;
    }
    if (auto* fn = reinterpret_cast<DebugDialogFn*>(dlsym(lib, kDebugExport))) {
        // The advanced size field is written only when the export is found, right before the block
        // is handed over.
        devmode.SetU32(drvcommon::dm::kAdvancedSize,
                       static_cast<std::uint32_t>(drvcommon::kAdvancedBlockSize));
        const auto r = s.model.Record(devmode);
        const auto& a = s.model.advanced;
        // Eight values go to the debug dialog: the ink mode, the resolution code, black background
        // as 0 or 1, advanced entries 5, 7, 11 and 12, and the whiteness percentage.
        const std::int32_t info[8] = {r.inkMode,
                                      s.model.ResolutionCode(),
                                      s.model[kBlackBackground] ? 1 : 0,
                                      a[5],
                                      a[7],
                                      a[11],
                                      a[12],
                                      drvcommon::WhitenessPercent(r)};
        const auto bytes = drvcommon::EncodeImageSettings(r);
        // The dialog receives the DEVMODE bytes starting at the advanced size field, together with
        // the encoded image settings.
        fn(devmode.bytes().data() + drvcommon::dm::kAdvancedSize.offset, info, bytes.data());
    }
    dlclose(lib);
}

// The parameter block from the sheet's data block 1: 8 bytes of address, a block of 88 bytes.
PageParamBlock* QueryParams(Dialog& page) {
    auto* p = dynamic_cast<hv::ui::PropertyPage*>(&page);
    if (p == nullptr || p->sheet() == nullptr) {
        return nullptr;
    }
    const auto data = p->sheet()->QueryData(kParamDataBlock);
    // The data block must hold exactly one pointer; memcpy copies it out without assuming any
    // alignment.
    if (!data || data->size() != sizeof(PageParamBlock*)) {
        return nullptr;
    }
    PageParamBlock* block = nullptr;
    std::memcpy(&block, data->data(), sizeof block);
    // A block whose size field does not match this build's structure, or that has no DEVMODE, is
    // refused.
    if (block == nullptr || block->size != sizeof(PageParamBlock) || block->devmode == nullptr) {
        return nullptr;
    }
    return block;
}

bool OnInit(Dialog& page) {
    PageParamBlock* params = QueryParams(page);
    // Without parameters no state is attached, so the procedure ignores every later message and
    // storing returns 0.
    if (params == nullptr) {
        return true;
    }
    auto state = std::make_unique<PageState>();
    state->params = params;
    // Hover rectangles are taken from the template's layout before any control is hidden.
    ComputeHoverRects(page, *state);
    // The dialog's user data takes ownership here; release only hands the pointer on, and it is
    // deleted on Destroy or by the destructor.
    page.SetUserData(reinterpret_cast<std::intptr_t>(state.get()));
    InitSettingsPage(page, *state.release());
    // Mouse moves over child controls reach the page, so the help text follows the cursor over any
    // control.
    page.ForwardChildMouseMoves(true);
    return true;
}

// False for a command that is not the page's.
bool OnClicked(Dialog& page, PageState& s, int id) {
    // Read before the switch; Pull has already stored the same state in the model.
    const bool checked = page.IsChecked(id) == 1;
    SettingsPageModel& m = s.model;
    switch (id) {
        case ctl::kBlackBackgroundCheck:
            m.ClickBlackBackground(checked);
            break;
        case ctl::kTwoLayerCheck:
            m.ClickTwoLayer(checked);
            break;
        case ctl::kMultiPassCheck:
            m.ClickMultiPass(checked);
            break;
        case ctl::kPauseCheck:
            // The pause check's value is already in the model, so only the show and enable rules
            // need to be applied again.
            m.Refresh();
            break;
        case kRes1200:
        case kRes1200Hq:
        case kRes900:
        case kRes600:
            m.ClickResolution(id);
            break;
        case ctl::kAdvancedButton:
            OpenAdvancedDialog(page, s);
            // OpenAdvancedDialog does its own refresh and push.
            return true;
        case ctl::kDefaultButton:
            // The toolkit may not tell the two Shift keys apart.
            if ((hv::ui::IsKeyDown(hv::ui::vk::kLeftShift) ||
                 hv::ui::IsKeyDown(hv::ui::vk::kShift)) &&
                hv::ui::IsKeyDown(hv::ui::vk::kControl)) {
                // Shift with Control turns the Default button into the debug dialog; the page is
                // then neither reset nor pushed.
                OpenDebugDialog(s);
                return true;
            }
            // Resets the model and clears the DEVMODE's advanced block before the push shows the
            // defaults.
            m.Reset(DevMode(s));
            break;
        default:
            return false;
    }
    Push(page, s);
    return true;
}

}  // namespace

void SetCoreFormSelection(std::optional<std::int32_t> selection) {
    std::lock_guard lock(gFormMutex);
    gFormSelection = selection;
}

std::optional<std::int32_t> CoreFormSelection() {
    std::lock_guard lock(gFormMutex);
    return gFormSelection;
}

const rs::ModuleAssets& PageAssets() {
    // A function-local static, built on first use; its initialisation is thread-safe under C++11.
    static const rs::ModuleAssets assets{"HVQ9Ui", kDialogs, {}};
    return assets;
}

const rs::ModuleResources& PageStrings() {
    return HVQ9UiStrings();
}

// Null before a successful init and after Destroy.
PageState* StateOf(const Dialog& page) {
    return reinterpret_cast<PageState*>(page.userData());
}

bool SettingsPageProc(Dialog& page, const Message& m) {
    // Initialisation is handled before the state lookup, because the state does not exist until
    // OnInit creates it.
    if (m.msg == Msg::InitDialog) {
        return OnInit(page);
    }
    PageState* s = StateOf(page);
    if (s == nullptr) {
        return false;
    }
    switch (m.msg) {
        case Msg::Destroy:
            // The user data is cleared before the delete, so the destructor's later delete finds
            // null and does not free the state twice.
            page.SetUserData(0);
            delete s;
            return true;
        case Msg::HScroll:
            Pull(page, s->model);
            if (m.id == ctl::kHighlightSlider) {
                // Highlight moves go through the model's own rule, which receives the position
                // that was just pulled.
                s->model.MoveHighlight(s->model[kHighlight]);
            }
            Push(page, *s);
            return true;
        case Msg::Clicked:
            Pull(page, s->model);
            return OnClicked(page, *s, m.id);
        case Msg::SelChange:
            Pull(page, s->model);
            // A combo change (platen, height, ink, version) only needs the general refresh.
            s->model.Refresh();
            Push(page, *s);
            return true;
        case Msg::MouseMove:
            OnMouseMove(page, *s, m.point);
            return true;
        default:
            return false;
    }
}

std::uint32_t StoreSettingsPage(Dialog& page) {
    PageState* s = StateOf(page);
    if (s == nullptr) {
        // Returns 0 when the page never initialised, so nothing is written.
        return 0;
    }
    Pull(page, s->model);
    s->model.Store(DevMode(*s));
    return kStoreResult;
}

SettingsPage::SettingsPage() : PropertyPage(PageAssets(), kPageDialogId) {}

SettingsPage::~SettingsPage() {
    // Frees the state when no Destroy message came; after Destroy the user data is already null.
    delete StateOf(*this);
}

bool SettingsPage::OnInitDialog() {
    Message m;
    m.msg = Msg::InitDialog;
    SettingsPageProc(*this, m);
    return true;
}

void SettingsPage::OnDestroy() {
    Message m;
    m.msg = Msg::Destroy;
    SettingsPageProc(*this, m);
}

bool SettingsPage::Dispatch(const Message& m) {
    // The page's procedure sees each message first, and the base page gets only the messages it
    // did not handle.
    return SettingsPageProc(*this, m) || PropertyPage::Dispatch(m);
}

}  // namespace settings_page
