#include "pages.h"

#include <array>
#include <string>
#include <vector>

#include "adjustment_pages.h"
#include "app.h"
#include "circulation_pages.h"
#include "clock_page.h"
#include "head_replacement.h"
#include "humidify_pages.h"
#include "ip_pages.h"
#include "log_pages.h"
#include "main_page.h"
#include "maintenance_sheet.h"
#include "platform/ui/host.h"

HV_DECLARE_BINARY_RESOURCES(MaintenanceBinaries);

namespace maintenance {
namespace {

namespace rs = hv::resources;

constexpr std::array<PageEntry, 50> kPages{{
    {"CMainPage", 101},
    {"CColor1Page", 159},
    {"CColor2Page", 160},
    {"CColor3Page", 161},
    {"CColor4Page", 162},
    {"CColor5Page", 163},
    {"CColor6Page", 164},
    {"CFire0Page", 103},
    {"CFire1Page", 104},
    {"CFire2Page", 105},
    {"CFire3Page", 106},
    {"CFire4Page", 107},
    {"CFire5Page", 108},
    {"CFire6Page", 109},
    {"CPos1Page", 112},
    {"CPos2Page", 113},
    {"CPos3Page", 114},
    {"CPos4Page", 115},
    {"CPos5Page", 116},
    {"CPos6Page", 117},
    {"CIp1Page", 140},
    {"CIp2Page", 141},
    {"CIp3Page", 142},
    {"CIp4Page", 143},
    {"CLog1Page", 120},
    {"CLog2Page", 121},
    {"CVRating1Page", 122},
    {"CVRating2Page", 123},
    {"CImpact1Page", 124},
    {"CImpact2Page", 125},
    {"CImpact3Page", 126},
    {"CImpact4Page", 127},
    {"CImpact5Page", 130},
    {"CImpact6Page", 135},
    {"CImpact7Page", 136},
    {"CImpact8Page", 132},
    {"CImpactPreCheckPage", 131},
    {"CLocalTimeSetting1Page", 144},
    {"CCirculationSchedule1Page", 145},
    {"CCirculationSchedule2Page", 146},
    {"CHumid1Page", 147},
    {"CHumid2Page", 148},
    {"CHumid3Page", 149},
    {"CSame0Page", 156},
    {"CSame1Page", 150},
    {"CSame2Page", 151},
    {"CSame3Page", 152},
    {"CSame4Page", 153},
    {"CSame5Page", 154},
    {"CSame6Page", 155},
}};

constexpr rs::ControlTemplate kAboutControls[] = {
    {kAboutPicture, rs::ControlKind::Picture, 7, 7, 21, 20, 0, nullptr, 166},
    {kAboutVersion, rs::ControlKind::Static, 40, 10, 160, 8, 0, u"HVQ-9 Maintenance"},
    {kAboutThirdLine, rs::ControlKind::Static, 40, 24, 160, 8, 0, u""},
    {hv::ui::kIdOk, rs::ControlKind::PushButton, 156, 40, 50, 14, rs::style::kDefault, u"OK"},
};

const std::vector<rs::DialogTemplate>& Templates() {
    static const std::vector<rs::DialogTemplate> templates = [] {
        std::vector<rs::DialogTemplate> t;
        t.push_back({100, 213, 61, rs::dialog_style::kCaption | rs::dialog_style::kSysMenu,
                     u"About", 8, kAboutControls});
        return t;
    }();
    return templates;
}

}  // namespace

std::span<const PageEntry> PageTable() {
    return kPages;
}

const rs::ModuleAssets& MaintenanceAssets() {
    static const rs::ModuleAssets assets{"HVQ9Maintenance", Templates(), MaintenanceBinaries()};
    return assets;
}

std::unique_ptr<hv::ui::PropertyPage> MakePage(const PageEntry& entry, CYuktSheet& sheet) {
    // One maker per procedure; each adds its line here.
    static constexpr PageMaker kMakers[] = {
        MakeStartPage, MakeAdjustmentPage, MakeHeadReplacementPage, MakeLogPage,
        MakeIpPage,    MakeClockPage,      MakeCirculationPage,     MakeHumidifyPage,
    };
    for (const PageMaker make : kMakers) {
        if (auto page = make(entry.dialogId, sheet)) {
            return page;
        }
    }
    return nullptr;
}

CYuktPage::CYuktPage(CYuktSheet& sheet, const rs::DialogTemplate& dialogTemplate)
    : PropertyPage(&dialogTemplate), sheet_(sheet) {}

PrinterOperations& CYuktPage::Printer() const {
    return sheet_.Printer();
}

WizardState& CYuktPage::State() const {
    return sheet_.State();
}

int CYuktPage::SetText(int controlId, std::uint32_t stringId) {
    return SetLangText(Item(controlId), stringId);
}

int CYuktPage::SetTextPair(int controlId, std::uint32_t first, std::uint32_t second) {
    return SetControlTextPair(Item(controlId), first, second);
}

void CYuktPage::SetStepHeading(int controlId, std::uint32_t stringId) {
    SetText(controlId, stringId);
    if (hv::ui::Control* c = Item(controlId)) {
        sheet_.SetControlBoldFont(*c);
    }
}

void CYuktPage::SetWarning(int controlId, std::uint32_t stringId) {
    SetText(controlId, stringId);
    if (hv::ui::Control* c = Item(controlId)) {
        sheet_.SetControlLargeBoldFont(*c);
        c->SetTextColor(hv::ui::Rgb(255, 0, 0));
    }
}

void CYuktPage::SetDescription(int controlId, std::uint32_t stringId) {
    SetText(controlId, stringId);
    if (hv::ui::Control* c = Item(controlId)) {
        sheet_.SetControlSmallFont(*c);
    }
}

void CYuktPage::AskButtons(unsigned buttons) {
    sheet_.SetWizardButtonsDeferred(buttons);
}

int CYuktPage::StayOnError(int code) {
    if (code == 0) {
        return 0;
    }
    sheet_.ShowPrinterError(code);
    return hv::ui::kStay;
}

int CYuktPage::FinishProcedure(std::uint32_t messageId) {
    ShowLangMessage(messageId, this);
    return kStartPage;
}

CAboutDlg::CAboutDlg() : Dialog(MaintenanceAssets(), 100) {}

bool CAboutDlg::OnInitDialog() {
    std::u16string text;
    if (LoadLangString(258, text) == 0) {
        SetWindowText(text);
    }
    SetLangText(Item(kAboutVersion), 262);
    SetLangText(Item(kAboutThirdLine), 263);
    // The picture keeps its corner and grows with the screen's pixels per inch.
    if (hv::ui::Control* picture = Item(kAboutPicture)) {
        const hv::ui::Rect r = picture->rect();
        const double scale = hv::ui::CurrentHost().DpiScale();
        picture->Move({r.left, r.top, r.left + static_cast<int>(r.Width() * scale),
                       r.top + static_cast<int>(r.Height() * scale)});
    }
    return true;
}

}  // namespace maintenance
