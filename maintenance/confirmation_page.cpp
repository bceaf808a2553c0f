/*
 * Implements the confirmation page kind. A checkbox decides whether Next is offered, and the
 * button logic lives in ConfirmationPageState, apart from the dialog. Only an arrival from the
 * start page clears the box and posts Back alone. A return by Back from a later page leaves both
 * the box and the buttons as they were.
 */
#include "confirmation_page.h"

#include "platform/ui/sheet.h"

namespace maintenance {

namespace wiz = hv::ui::wizard;

std::optional<unsigned> ConfirmationPageState::OnSetActive(int previousPage) {
    // Any other previous page returns nullopt, so the caller neither clears the box nor posts
    // buttons.
    if (previousPage != kStartPage) {
        return std::nullopt;
    }
    ticked_ = false;
    return wiz::kBack;
}

unsigned ConfirmationPageState::OnToggle(bool ticked) {
    ticked_ = ticked;
    return ticked ? wiz::kBack | wiz::kNext : wiz::kBack;
}

}  // namespace maintenance

namespace maintenance {
namespace {

namespace rs = hv::resources;

const rs::DialogTemplate& Layout(const ConfirmationTable& t) {
    return LayoutKindPage(t.content, {{kConfirmCheck, rs::ControlKind::CheckBox, 0, 0, 24,
                                       rs::style::kTabStop | rs::style::kMultiline}});
}

PageContent WithStartPageBack(PageContent content) {
    // The first page of a procedure: Back always returns to the start page.
    if (content.back == 0) {
        content.back = kStartPage;
    }
    return content;
}

}  // namespace

CConfirmationPage::CConfirmationPage(const PageContext& context, const ConfirmationTable& table)
    : CKindPage(context, WithStartPageBack(table.content), Layout(table)), table_(table) {
    OnClicked(kConfirmCheck, [this] {
        // Posted at once: the operator's tick must show on Next without a wait.
        Sheet().SetWizardButtons(state_.OnToggle(IsChecked(kConfirmCheck) != 0));
    });
}

bool CConfirmationPage::OnInitDialog() {
    CKindPage::OnInitDialog();
    SetText(kConfirmCheck, table_.checkText);
    return true;
}

bool CConfirmationPage::OnSetActive() {
    Activate();
    // Activate runs first. Only an arrival from the start page resets the check and asks for Back
    // alone.
    if (const auto buttons = state_.OnSetActive(cameFrom())) {
        CheckButton(kConfirmCheck, 0);
        AskButtons(*buttons);
    }
    return true;
}

}  // namespace maintenance
