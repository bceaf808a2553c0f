/*
 * ResultPageState holds the result page's answer, and each of its handlers sets four flags and
 * returns the wizard buttons to enable. CResultPage sends Yes and No clicks to those handlers, and
 * ShowAnswer applies the flags to the Re-adjust button and the hint. Re-adjust and Return save
 * this page as the previous page before they jump, so the target's Back returns here. Next uses
 * the table's next function when there is one.
 */
#include "result_page.h"

#include "example_dialog.h"
#include "platform/ui/sheet.h"

namespace maintenance {

namespace wiz = hv::ui::wizard;

unsigned ResultPageState::OnSetActive() {
    // Every activation starts with no answer, so only Back is enabled until the operator picks
    // Yes.
    yes_ = no_ = reAdjust_ = hint_ = false;
    return wiz::kBack;
}

unsigned ResultPageState::OnYes() {
    yes_ = true;
    no_ = false;
    reAdjust_ = false;
    hint_ = true;
    // Yes is the only answer that enables Next; the hint shown with it points there.
    return wiz::kBack | wiz::kNext;
}

unsigned ResultPageState::OnNo() {
    yes_ = false;
    no_ = true;
    reAdjust_ = true;
    hint_ = false;
    // No hides the hint and shows Re-adjust, and Next stays disabled.
    return wiz::kBack;
}

}  // namespace maintenance

namespace maintenance {
namespace {

namespace rs = hv::resources;

const rs::DialogTemplate& Layout(const ResultTable& t) {
    constexpr auto kTab = rs::style::kTabStop;
    std::vector<KindRow> rows{
        {kYesRadio, rs::ControlKind::RadioButton, 10, 60, 10, kTab | rs::style::kGroup},
        {kNoRadio, rs::ControlKind::RadioButton, 80, 60, 10, kTab, true},
    };
    // The example button is laid out only when the table names an example.
    if (t.example != nullptr) {
        rows.push_back({kExampleButton, rs::ControlKind::PushButton, 150, 110, 14, kTab, true});
    }
    const std::vector<KindRow> bottom{
        {kReturnButton, rs::ControlKind::PushButton, 10, 110, 14, kTab},
        {kReAdjustButton, rs::ControlKind::PushButton, 130, 80, 14, kTab, true},
    };
    return LayoutKindPage(t.content, rows, bottom);
}

}  // namespace

CResultPage::CResultPage(const PageContext& context, const ResultTable& table)
    : CKindPage(context, table.content, Layout(table)), table_(table) {
    OnClicked(kYesRadio, [this] { ShowAnswer(state_.OnYes()); });
    OnClicked(kNoRadio, [this] { ShowAnswer(state_.OnNo()); });
    // Both lead back into the procedure; the page they reach returns here with Back.
    OnClicked(kReAdjustButton, [this] {
        State().previousPage = content().dialogId;
        Sheet().JumpToPage(table_.valueEntryPage);
    });
    OnClicked(kReturnButton, [this] {
        State().previousPage = content().dialogId;
        Sheet().JumpToPage(table_.returnPage);
    });
    OnClicked(kExampleButton, [this] {
        if (table_.example != nullptr) {
            ShowExample(*table_.example, Context());
        }
    });
}

bool CResultPage::OnInitDialog() {
    CKindPage::OnInitDialog();
    SetText(kYesRadio, 242);
    SetText(kNoRadio, 243);
    SetText(kExampleButton, kExampleText);
    SetText(kReturnButton, table_.returnText);
    SetText(kReAdjustButton, kReAdjustText);
    return true;
}

bool CResultPage::OnSetActive() {
    Activate();
    // Both radios are unchecked to match the state that OnSetActive has just cleared.
    CheckButton(kYesRadio, 0);
    CheckButton(kNoRadio, 0);
    ShowAnswer(state_.OnSetActive());
    return true;
}

void CResultPage::ShowAnswer(unsigned buttons) {
    ShowItem(kReAdjustButton, state_.reAdjustShown());
    ShowItem(table_.hintControl, state_.hintShown());
    AskButtons(buttons);
}

int CResultPage::OnWizardNext() {
    // Without a next function, the kind page's default navigation applies.
    return table_.next ? table_.next(*this) : CKindPage::OnWizardNext();
}

}  // namespace maintenance
