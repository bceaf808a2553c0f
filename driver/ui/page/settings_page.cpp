// Template 101 of the UI plug-in and the settings page's dialog procedure over its model.
#include "settings_page/settings_page.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "adui/advanced_record.h"
#include "hv/ui/app.h"
#include "hv/ui/host.h"
#include "hvcommon/setup.h"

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

constexpr std::uint32_t kTab = st::kTabStop;
constexpr std::uint32_t kModelBit = 8;

// Left column: platen, height, ink, white-ink version, mode and resolution, the two check boxes,
// the help text and the buttons. Right column: the white or colour ink sliders (drawn on the
// same place; the ink decides which show), the estimates and the two intervals. Empty statics
// (1037, 1052, 1055, 1058, 1075, 1079) only give hover regions their extent.
constexpr rs::ControlTemplate kControls[] = {
    {1005, K::Static, 7, 10, 62, 8, 0, u"Platen Size :"},
    {1006, K::ComboDropList, 72, 7, 106, 120, kTab, nullptr},
    {1008, K::Static, 7, 33, 62, 8, 0, u"Platen Height :"},
    {1009, K::ComboDropList, 72, 30, 106, 120, kTab, nullptr},
    {1010, K::Static, 7, 56, 62, 8, 0, u"Select Ink :"},
    {1069, K::ComboDropList, 72, 53, 106, 80, kTab, nullptr},
    {1106, K::Static, 7, 79, 62, 8, 0, u"White Ink Ver. :"},
    {1107, K::ComboDropList, 72, 76, 40, 60, kTab, nullptr},
    {1070, K::Static, 7, 101, 62, 8, 0, u"Mode :"},
    {1071, K::RadioButton, 72, 100, 50, 10, st::kGroup | kTab, u"Normal"},
    {1072, K::RadioButton, 124, 100, 56, 10, 0, u"Eco-Mode"},
    {1007, K::Static, 7, 117, 62, 8, 0, u"Resolution :"},
    {1096, K::RadioButton, 72, 116, 108, 10, st::kGroup | kTab, u"1200dpi x 1200dpi"},
    {1097, K::RadioButton, 72, 128, 108, 10, 0, u"1200dpi x 1200dpi HQ"},
    {1098, K::RadioButton, 72, 140, 108, 10, 0, u"1200dpi x 900dpi"},
    {1099, K::RadioButton, 72, 152, 108, 10, 0, u"1200dpi x 600dpi"},
    {1060, K::CheckBox, 7, 168, 176, 10, kTab,
     u"Use background black color (for black T-shirts only)"},
    {1063, K::CheckBox, 7, 181, 176, 10, kTab, u"Color Multiple Pass Printing"},
    {1064, K::Static, 7, 195, 176, 28, st::kBorder, nullptr},
    {1065, K::Static, 120, 228, 60, 16, st::kHidden, nullptr},
    {1067, K::PushButton, 7, 228, 54, 14, kTab, u"Advanced"},
    {1066, K::PushButton, 65, 228, 54, 14, kTab, u"Default"},

    {1037, K::Static, 190, 17, 114, 36, 0, nullptr},
    {1052, K::Static, 190, 55, 114, 36, 0, nullptr},
    {1055, K::Static, 190, 94, 114, 10, 0, nullptr},
    {1058, K::Static, 190, 106, 114, 10, 0, nullptr},
    {1075, K::Static, 198, 131, 106, 32, 0, nullptr},
    {1079, K::Static, 198, 179, 106, 32, 0, nullptr},
    {1014, K::Static, 190, 7, 114, 8, 0, u"White Ink Settings :"},
    {1015, K::Static, 190, 18, 90, 8, 0, u"Highlight :"},
    {1035, K::Slider, 190, 27, 96, 14, kTab, nullptr},
    {1036, K::Slider, 190, 27, 96, 14, kTab, nullptr},
    {1038, K::Static, 290, 30, 14, 8, 0, u"5"},
    // Highlight ticks 1, 3, ... 13 and ink-volume ticks 1 to 10 under the slider.
    {1026, K::Static, 189, 42, 10, 8, st::kCenter, u"1"},
    {1027, K::Static, 203, 42, 10, 8, st::kCenter, u"3"},
    {1028, K::Static, 217, 42, 10, 8, st::kCenter, u"5"},
    {1029, K::Static, 232, 42, 10, 8, st::kCenter, u"7"},
    {1030, K::Static, 246, 42, 10, 8, st::kCenter, u"9"},
    {1031, K::Static, 260, 42, 10, 8, st::kCenter, u"11"},
    {1032, K::Static, 275, 42, 10, 8, st::kCenter, u"13"},
    {1016, K::Static, 189, 42, 10, 8, st::kCenter, u"1"},
    {1017, K::Static, 198, 42, 10, 8, st::kCenter, u"2"},
    {1018, K::Static, 208, 42, 10, 8, st::kCenter, u"3"},
    {1019, K::Static, 217, 42, 10, 8, st::kCenter, u"4"},
    {1020, K::Static, 227, 42, 10, 8, st::kCenter, u"5"},
    {1021, K::Static, 236, 42, 10, 8, st::kCenter, u"6"},
    {1022, K::Static, 246, 42, 10, 8, st::kCenter, u"7"},
    {1023, K::Static, 255, 42, 10, 8, st::kCenter, u"8"},
    {1024, K::Static, 265, 42, 10, 8, st::kCenter, u"9"},
    {1025, K::Static, 275, 42, 10, 8, st::kCenter, u"10"},
    {1039, K::Static, 190, 56, 90, 8, 0, u"Mask :"},
    {1040, K::Static, 190, 56, 90, 8, 0, u"Double Printing :"},
    {1050, K::Slider, 190, 65, 96, 14, kTab, nullptr},
    {1051, K::Slider, 190, 65, 96, 14, kTab, nullptr},
    {1053, K::Static, 290, 68, 14, 8, 0, u"3"},
    {1041, K::Static, 189, 80, 10, 8, st::kCenter, u"1"},
    {1042, K::Static, 211, 80, 10, 8, st::kCenter, u"2"},
    {1043, K::Static, 232, 80, 10, 8, st::kCenter, u"3"},
    {1044, K::Static, 254, 80, 10, 8, st::kCenter, u"4"},
    {1045, K::Static, 275, 80, 10, 8, st::kCenter, u"5"},
    {1046, K::Static, 189, 80, 10, 8, st::kCenter, u"0"},
    {1047, K::Static, 218, 80, 10, 8, st::kCenter, u"1"},
    {1048, K::Static, 246, 80, 10, 8, st::kCenter, u"2"},
    {1049, K::Static, 275, 80, 10, 8, st::kCenter, u"3"},
    {1054, K::Static, 190, 95, 60, 8, 0, u"Print Time :"},
    {1056, K::Static, 252, 95, 52, 8, 0, nullptr},
    {1057, K::Static, 190, 107, 60, 8, 0, u"Whiteness :"},
    {1059, K::Static, 252, 107, 52, 8, 0, nullptr},
    {1061, K::CheckBox, 190, 120, 114, 10, kTab, u"2 Layer White"},
    {1068, K::Static, 198, 132, 80, 8, 0, u"Interval (sec.) :"},
    {1062, K::Slider, 198, 140, 88, 14, kTab, nullptr},
    {1076, K::Static, 290, 143, 14, 8, 0, u"20"},
    {1089, K::Static, 197, 155, 10, 8, st::kCenter, u"0"},
    {1090, K::Static, 210, 155, 10, 8, st::kCenter, u"10"},
    {1091, K::Static, 224, 155, 10, 8, st::kCenter, u"20"},
    {1092, K::Static, 237, 155, 10, 8, st::kCenter, u"30"},
    {1093, K::Static, 250, 155, 10, 8, st::kCenter, u"40"},
    {1094, K::Static, 264, 155, 10, 8, st::kCenter, u"50"},
    {1095, K::Static, 277, 155, 10, 8, st::kCenter, u"60"},
    {1077, K::CheckBox, 190, 168, 114, 10, kTab, u"White/Color Pause"},
    {1074, K::Static, 198, 180, 80, 8, 0, u"Interval (sec.) :"},
    {1078, K::Slider, 198, 188, 88, 14, kTab, nullptr},
    {1080, K::Static, 290, 191, 14, 8, 0, u"20"},
    {1081, K::Static, 197, 203, 10, 8, st::kCenter, u"0"},
    {1082, K::Static, 210, 203, 10, 8, st::kCenter, u"10"},
    {1084, K::Static, 224, 203, 10, 8, st::kCenter, u"20"},
    {1085, K::Static, 237, 203, 10, 8, st::kCenter, u"30"},
    {1086, K::Static, 250, 203, 10, 8, st::kCenter, u"40"},
    {1087, K::Static, 264, 203, 10, 8, st::kCenter, u"50"},
    {1088, K::Static, 277, 203, 10, 8, st::kCenter, u"60"},
};

constexpr rs::DialogTemplate kDialogs[] = {
    {kPageDialogId, 310, 248, rs::dialog_style::kChild, u"Main Setting", 8, kControls},
};

// Fixed texts by control.
constexpr std::pair<int, std::uint32_t> kTexts[] = {
    {1005, 303}, {1008, 223}, {1010, 307}, {1106, 370}, {1070, 326}, {1071, 327},
    {1072, 328}, {1007, 304}, {1096, 218}, {1097, 222}, {1098, 220}, {1099, 221},
    {1039, 315}, {1040, 322}, {1054, 316}, {1057, 318}, {1061, 202}, {1068, 204},
    {1077, 203}, {1074, 205}, {1060, 320}, {1063, 323}, {1067, 325}, {1066, 324},
};

constexpr int kPositionText = 1065;
constexpr int kHelpText = 1064;

std::mutex gFormMutex;
std::optional<std::int32_t> gFormSelection;

std::u16string Decimal(int v) {
    return hv::ui::FromUtf8(std::to_string(v));
}

// A text in the sheet language; English where that language has none yet.
std::u16string Text(const PageState& s, std::uint32_t id) {
    auto t = rs::FindString(PageStrings(), id, s.lang);
    if (!t) {
        t = rs::FindString(PageStrings(), id, hvcommon::kLangEnglish);
    }
    return t ? std::u16string(*t) : std::u16string();
}

drvcommon::OemPrivateDevMode& DevMode(PageState& s) {
    return *s.params->devmode;
}

int Pos(const Dialog& page, int id) {
    const auto* c = page.Item(id);
    return c != nullptr ? c->pos() : 0;
}

int Sel(const Dialog& page, int id) {
    const auto* c = page.Item(id);
    return c != nullptr ? c->curSel() : -1;
}

void SetPos(Dialog& page, int id, int min, int max, int pos) {
    if (auto* c = page.Item(id)) {
        c->SetRange(min, max);
        c->SetPos(pos);
    }
}

void SetSel(Dialog& page, int id, int index) {
    if (auto* c = page.Item(id)) {
        c->SetCurSel(index);
    }
}

// The controls' values into the model.
void Pull(Dialog& page, SettingsPageModel& m) {
    m.platenPosition = Sel(page, 1006);
    m.height = std::max(0, Sel(page, 1009));
    m.ink = std::max(0, Sel(page, 1069));
    m.inkVersion = std::max(0, Sel(page, 1107));
    m.eco = page.IsChecked(1072) == 1;
    m.resolutionRadio = page.CheckedRadioButton(kRes1200, kRes600);
    m.highlight = Pos(page, 1035);
    m.inkVolume = Pos(page, 1036);
    m.maskLevel = Pos(page, 1050);
    m.doublePrinting = Pos(page, 1051);
    m.twoLayer = page.IsChecked(1061) == 1;
    m.twoLayerInterval = Pos(page, 1062);
    m.pause = page.IsChecked(1077) == 1;
    m.pauseInterval = Pos(page, 1078);
    m.blackBackground = page.IsChecked(1060) == 1;
    m.multiPass = page.IsChecked(1063) == 1;
}

void UpdateEstimates(Dialog& page, PageState& s) {
    const auto r = s.model.Record(DevMode(s));
    const std::int32_t t = PrintTimeEstimate(r, hvcommon::ReadSetupMode(kModelBit));
    page.SetItemText(1056, Text(s, 317) + hv::ui::FromUtf8(FormatPrintTime(t)));
    page.SetItemText(1059, FormatPercent(Text(s, 319), drvcommon::WhitenessPercent(r)));
}

// The model into the controls: values, the show and enable rules, captions and estimates.
void Push(Dialog& page, PageState& s) {
    const SettingsPageModel& m = s.model;
    SetSel(page, 1006, m.platenPosition);
    SetSel(page, 1009, m.height);
    SetSel(page, 1069, m.ink);
    SetSel(page, 1107, m.inkVersion);
    page.CheckRadioButton(1071, 1072, m.eco ? 1072 : 1071);
    for (int id = kRes1200; id <= kRes600; ++id) {
        page.CheckButton(id, id == m.resolutionRadio ? 1 : 0);
    }
    page.CheckButton(1060, m.blackBackground ? 1 : 0);
    page.CheckButton(1063, m.multiPass ? 1 : 0);
    page.CheckButton(1061, m.twoLayer ? 1 : 0);
    page.CheckButton(1077, m.pause ? 1 : 0);
    SetPos(page, 1051, 0, 3, m.doublePrinting);
    SetPos(page, 1062, 0, 60, m.twoLayerInterval);
    SetPos(page, 1078, 0, 60, m.pauseInterval);
    SetPos(page, 1050, 1, 5, m.maskLevel);
    SetPos(page, 1035, 1, 13, m.highlight);
    SetPos(page, 1036, 1, 10, m.inkVolume);
    page.SetItemText(1038, Decimal(m.WhiteUsed() ? m.highlight : m.inkVolume));
    page.SetItemText(1053, Decimal(m.WhiteUsed() ? m.maskLevel : m.doublePrinting));
    page.SetItemText(1076, Decimal(m.twoLayerInterval));
    page.SetItemText(1080, Decimal(m.pauseInterval));
    for (const auto& c : page.controls()) {
        if (c->id() == kPositionText) {
            continue;
        }
        const ControlState state = m.State(c->id());
        c->Show(state.shown);
        c->Enable(state.enabled);
    }
    page.SetItemText(1014, Text(s, m.GroupCaptionString()));
    page.SetItemText(1015, Text(s, m.SliderCaptionString()));
    UpdateEstimates(page, s);
}

void FillCombos(Dialog& page, PageState& s) {
    if (auto* c = page.Item(1009)) {
        c->ResetContent();
        c->AddString(Text(s, 224));
        const std::u16string letters = Text(s, 225);
        for (std::size_t i = 0; i < letters.size() && c->count() < kHeightEntries; ++i) {
            c->AddString(letters.substr(i, 1));
        }
    }
    if (auto* c = page.Item(1069)) {
        c->ResetContent();
        for (std::uint32_t id : {308u, 309u, 310u, 329u}) {
            c->AddString(Text(s, id));
        }
    }
    if (auto* c = page.Item(1107)) {
        c->ResetContent();
        c->AddString(u"0");
        c->AddString(u"1");
    }
}

void InitSettingsPage(Dialog& page, PageState& s) {
    auto& devmode = DevMode(s);
    s.lang = static_cast<std::uint16_t>(devmode.U32(drvcommon::dm::kUiLanguage));
    for (const auto& [id, string] : kTexts) {
        page.SetItemText(id, Text(s, string));
    }
    FillCombos(page, s);
    drvcommon::PlatenList list;
    std::vector<std::int32_t> ids;
    if (auto* combo = page.Item(1006)) {
        combo->ResetContent();
        if (drvcommon::ReadPlatenList(list) == 0) {
            for (const auto& e : list.entries) {
                combo->AddString(hv::ui::FromUtf8(e.Name()));
            }
            ids = list.ids;
        }
    }
    s.model.Init(devmode, CoreFormSelection().value_or(0), std::move(ids));
    Push(page, s);
}

void ComputeHoverRects(Dialog& page, PageState& s) {
    for (const HoverGroup& g : kHoverGroups) {
        Rect r{};
        for (int id : g.controls) {
            if (const auto* c = page.Item(id); id != 0 && c != nullptr) {
                r = r.Union(c->rect());
            }
        }
        s.hoverRects[static_cast<std::size_t>(g.region)] = r;
    }
}

void OnMouseMove(Dialog& page, PageState& s, hv::ui::Point p) {
    int region = kHoverNone;
    for (int i = 0; i < kHoverRegionCount; ++i) {
        if (s.hoverRects[static_cast<std::size_t>(i)].Contains(p)) {
            region = i;
            break;
        }
    }
    const int help = region == kHoverNone ? kHoverNone : s.model.HelpRegion(region);
    if (help != s.hover) {
        s.hover = help;
        page.SetItemText(kHelpText,
                         help == kHoverNone
                             ? std::u16string()
                             : Text(s, kHoverStringBase + static_cast<std::uint32_t>(help)));
    }
    char at[40];
    std::snprintf(at, sizeof at, "X = %d\nY = %d", p.x, p.y);
    page.SetItemText(kPositionText, hv::ui::FromUtf8(at));
}

// A library of the driver folder by its absolute path; null when it is not there.
void* OpenDriverLibrary(const char* name) {
    char folder[hvcommon::kMaxPath];
    if (!hvcommon::GetDriverDirectoryA(folder)) {
        return nullptr;
    }
    const std::string path = std::string(folder) + name;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void OpenAdvancedDialog(Dialog& page, PageState& s) {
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
        devmode.SetU32(drvcommon::dm::kAdvancedSize,
                       static_cast<std::uint32_t>(drvcommon::kAdvancedBlockSize));
        const auto r = s.model.Record(devmode);
        const auto& a = s.model.advanced;
        const std::int32_t info[8] = {r.inkMode,
                                      s.model.ResolutionCode(),
                                      s.model.blackBackground ? 1 : 0,
                                      a[5],
                                      a[7],
                                      a[11],
                                      a[12],
                                      drvcommon::WhitenessPercent(r)};
        const auto bytes = drvcommon::EncodeImageSettings(r);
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
    if (!data || data->size() != sizeof(PageParamBlock*)) {
        return nullptr;
    }
    PageParamBlock* block = nullptr;
    std::memcpy(&block, data->data(), sizeof block);
    if (block == nullptr || block->size != sizeof(PageParamBlock) || block->devmode == nullptr) {
        return nullptr;
    }
    return block;
}

bool OnInit(Dialog& page) {
    PageParamBlock* params = QueryParams(page);
    if (params == nullptr) {
        return true;
    }
    auto state = std::make_unique<PageState>();
    state->params = params;
    ComputeHoverRects(page, *state);
    page.SetUserData(reinterpret_cast<std::intptr_t>(state.get()));
    InitSettingsPage(page, *state.release());
    page.ForwardChildMouseMoves(true);
    return true;
}

// False for a command that is not the page's.
bool OnClicked(Dialog& page, PageState& s, int id) {
    const bool checked = page.IsChecked(id) == 1;
    SettingsPageModel& m = s.model;
    switch (id) {
        case 1060:
            m.ClickBlackBackground(checked);
            break;
        case 1061:
            m.ClickTwoLayer(checked);
            break;
        case 1063:
            m.ClickMultiPass(checked);
            break;
        case 1077:
            m.Refresh();
            break;
        case kRes1200:
        case kRes1200Hq:
        case kRes900:
        case kRes600:
            m.ClickResolution(id);
            break;
        case 1067:
            OpenAdvancedDialog(page, s);
            return true;
        case 1066:
            // The toolkit may not tell the two Shift keys apart.
            if ((hv::ui::IsKeyDown(hv::ui::vk::kLeftShift) ||
                 hv::ui::IsKeyDown(hv::ui::vk::kShift)) &&
                hv::ui::IsKeyDown(hv::ui::vk::kControl)) {
                OpenDebugDialog(s);
                return true;
            }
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
    static const rs::ModuleAssets assets{"HVQ9Ui", kDialogs, {}};
    return assets;
}

const rs::ModuleResources& PageStrings() {
    return HVQ9UiStrings();
}

PageState* StateOf(const Dialog& page) {
    return reinterpret_cast<PageState*>(page.userData());
}

bool SettingsPageProc(Dialog& page, const Message& m) {
    if (m.msg == Msg::InitDialog) {
        return OnInit(page);
    }
    PageState* s = StateOf(page);
    if (s == nullptr) {
        return false;
    }
    switch (m.msg) {
        case Msg::Destroy:
            page.SetUserData(0);
            delete s;
            return true;
        case Msg::HScroll:
            Pull(page, s->model);
            if (m.id == 1035) {
                s->model.MoveHighlight(s->model.highlight);
            }
            Push(page, *s);
            return true;
        case Msg::Clicked:
            Pull(page, s->model);
            return OnClicked(page, *s, m.id);
        case Msg::SelChange:
            Pull(page, s->model);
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
        return 0;
    }
    Pull(page, s->model);
    s->model.Store(DevMode(*s));
    return kStoreResult;
}

SettingsPage::SettingsPage() : PropertyPage(PageAssets(), kPageDialogId) {}

SettingsPage::~SettingsPage() {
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
    return SettingsPageProc(*this, m) || PropertyPage::Dispatch(m);
}

}  // namespace settings_page
