/*
 * Helpers shared by the maintenance pages: each page is built from its dialog template and the
 * PageContext it is given, and the helpers put language strings into controls by id and then style
 * them with fonts held by the frame in that context. Button requests and printer errors also go
 * through that frame, so a page never touches the sheet itself. The style steps run only when the
 * control exists.
 */
#include "page.h"

#include "lang.h"
#include "platform/ui/control.h"

namespace maintenance {

CYuktPage::CYuktPage(const PageContext& context,
                     const hv::resources::DialogTemplate& dialogTemplate)
    : PropertyPage(&dialogTemplate), context_(context) {}

// Returns whatever SetLangText reports for the string id; a missing control goes to SetLangText as
// a null pointer.
int CYuktPage::SetText(int controlId, std::uint32_t stringId) {
    return SetLangText(Item(controlId), stringId);
}

int CYuktPage::SetTextPair(int controlId, std::uint32_t first, std::uint32_t second) {
    return SetControlTextPair(Item(controlId), first, second);
}

// The text is set first and the bold font applied after, so a failed string load still leaves the
// heading bold.
void CYuktPage::SetStepHeading(int controlId, std::uint32_t stringId) {
    SetText(controlId, stringId);
    if (hv::ui::Control* c = Item(controlId)) {
        context_.frame.SetControlBoldFont(*c);
    }
}

// Large bold red text; the colour is set on the control itself, after the frame's font.
void CYuktPage::SetWarning(int controlId, std::uint32_t stringId) {
    SetText(controlId, stringId);
    if (hv::ui::Control* c = Item(controlId)) {
        context_.frame.SetControlLargeBoldFont(*c);
        c->SetTextColor(hv::ui::Rgb(255, 0, 0));
    }
}

void CYuktPage::SetDescription(int controlId, std::uint32_t stringId) {
    SetText(controlId, stringId);
    if (hv::ui::Control* c = Item(controlId)) {
        context_.frame.SetControlSmallFont(*c);
    }
}

// The request is deferred by the frame: the buttons are disabled at once and the requested set
// appears after a short wait, with a later request replacing an earlier one.
void CYuktPage::AskButtons(unsigned buttons) {
    context_.frame.SetWizardButtonsDeferred(buttons);
}

// Zero means success and passes through as 0; any other code is shown with its message and turned
// into kStay, so the wizard stays on the page.
int CYuktPage::StayOnError(int code) {
    if (code == 0) {
        return 0;
    }
    context_.frame.ShowPrinterError(code);
    return hv::ui::kStay;
}

// Shows the closing message with this page as its owner, then returns kStartPage for the page's
// handler to hand back, which sends the wizard to the start page.
int CYuktPage::FinishProcedure(std::uint32_t messageId) {
    ShowLangMessage(messageId, this);
    return kStartPage;
}

}  // namespace maintenance
