#include "maintenance_sheet.h"

#include "app.h"
#include "pages.h"
#include "platform/ui/control.h"

namespace maintenance {
namespace {

constexpr std::uint16_t kSheetIcon = 166;
constexpr std::uint32_t kAboutItem = 213;

}  // namespace

CYuktSheet::CYuktSheet(CYuktToolApp& app, std::u16string_view caption)
    : PropertySheet(caption, Mode::Wizard), app_(app) {
    SetIcon(kSheetIcon);
    for (const PageEntry& entry : PageTable()) {
        // Every page has its maker (a test holds the table to it); none is left out silently.
        if (auto page = MakePage(entry, *this)) {
            pages_.push_back(std::move(page));
            AddPage(*pages_.back());
        }
    }
    On(hv::ui::Msg::Timer, static_cast<int>(kDeferredButtonsTimer), [this](const hv::ui::Message&) {
        KillTimer(kDeferredButtonsTimer);
        SetWizardButtons(pendingButtons_);
    });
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

void CYuktSheet::ShowPrinterError(int code) {
    if (const std::uint32_t id = PrinterErrorMessageId(code); id != 0) {
        ShowLangMessageWithCode(id, code);
    }
}

void CYuktSheet::SetWizardButtonsDeferred(unsigned buttons) {
    using namespace hv::ui::wizard;
    // Set at once rather than posted: a posted set could arrive after the timer's and undo it.
    SetWizardButtons((buttons & (kFinish | kDisabledFinish)) != 0 ? kDisabledFinish : 0u);
    // One pending set: a later request replaces it and starts the wait again.
    pendingButtons_ = buttons;
    KillTimer(kDeferredButtonsTimer);
    SetTimer(kDeferredButtonsTimer, kDeferredButtonsDelay);
}

void CYuktSheet::JumpToPage(int dialogId) {
    const int index = IndexOfTemplate(dialogId & 0xFFFF);
    if (index >= 0) {
        SetActivePage(index);
    }
}

void CYuktSheet::SetCancelButtonText(std::uint32_t stringId) {
    SetLangText(Item(hv::ui::kIdCancel), stringId);
}

}  // namespace maintenance
