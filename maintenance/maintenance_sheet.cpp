#include "maintenance_sheet.h"

#include <string>

#include "assets.h"
#include "lang.h"
#include "pages.h"
#include "platform/ui/control.h"
#include "platform/ui/host.h"

namespace maintenance {
namespace {

constexpr std::uint16_t kSheetIcon = 166;
constexpr std::uint32_t kAboutItem = 213;

}  // namespace

CYuktSheet::CYuktSheet(DemoMode& demo, std::u16string_view caption)
    : WizardFrame(caption), printer_(state_, demo), context_{*this, state_, printer_, demo} {
    SetIcon(kSheetIcon);
    for (const PageEntry& entry : PageTable()) {
        // Every page has its maker (a test holds the table to it); none is left out silently.
        if (auto page = MakePage(entry, context_)) {
            pages_.push_back(std::move(page));
            AddPage(*pages_.back());
        }
    }
}

CYuktSheet::~CYuktSheet() = default;

bool CYuktSheet::OnInitDialog() {
    std::u16string text;
    LoadLangString(kAboutItem, text);
    SetAbout(text, [this] { ShowAbout(); });
    return true;
}

void CYuktSheet::ShowAbout() {
    CAboutDlg about;
    about.SetOwner(this);
    about.DoModal();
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
