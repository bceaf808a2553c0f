#include "wizard_frame.h"

#include "lang.h"
#include "platform/ui/control.h"
#include "printer_data.h"

namespace maintenance {

WizardFrame::WizardFrame(std::u16string_view caption) : PropertySheet(caption, Mode::Wizard) {
    On(hv::ui::Msg::Timer, static_cast<int>(kDeferredButtonsTimer), [this](const hv::ui::Message&) {
        KillTimer(kDeferredButtonsTimer);
        SetWizardButtons(pendingButtons_);
    });
}

void WizardFrame::ShowPrinterError(int code) {
    if (const std::uint32_t id = PrinterErrorMessageId(code); id != 0) {
        ShowLangMessageWithCode(id, code);
    }
}

void WizardFrame::SetWizardButtonsDeferred(unsigned buttons) {
    using namespace hv::ui::wizard;
    // Set at once rather than posted: a posted set could arrive after the timer's and undo it.
    SetWizardButtons((buttons & (kFinish | kDisabledFinish)) != 0 ? kDisabledFinish : 0u);
    // One pending set: a later request replaces it and starts the wait again.
    pendingButtons_ = buttons;
    KillTimer(kDeferredButtonsTimer);
    SetTimer(kDeferredButtonsTimer, kDeferredButtonsDelay);
}

void WizardFrame::JumpToPage(int dialogId) {
    const int index = IndexOfTemplate(dialogId & 0xFFFF);
    if (index >= 0) {
        SetActivePage(index);
    }
}

void WizardFrame::SetCancelButtonText(std::uint32_t stringId) {
    SetLangText(Item(hv::ui::kIdCancel), stringId);
}

}  // namespace maintenance
