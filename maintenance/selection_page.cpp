/*
 * SelectionPageState holds a selection page's choice, and a SelectionStep's optional functions
 * give it done flags, a preselection and a place to store the choice. CSelectionPage lays out one
 * radio per table choice, each with an optional status label. A click calls Choose with that
 * choice's index. On activation the state records the page the operator came from, rebuilds the
 * label ids and applies the preselection. The page then writes the labels and checks the chosen
 * radio, and Next stores the choice before the kind page navigates.
 */
#include "selection_page.h"

#include "platform/ui/sheet.h"

namespace maintenance {

unsigned SelectionPageState::OnSetActive(const WizardState& state, int previousPage) {
    cameFrom_ = previousPage;
    labels_.clear();
    // Labels are built only when a done function exists; otherwise the list stays empty and the
    // page leaves the label texts as they are.
    if (step_.done) {
        for (int i = 0; i < step_.choices; ++i) {
            labels_.push_back(step_.done(state, i) ? kDoneText : kNotDoneText);
        }
    }
    if (step_.preselect) {
        Choose(step_.preselect(state, previousPage));
    }
    return hv::ui::wizard::kBack | hv::ui::wizard::kNext;
}

void SelectionPageState::Choose(int choice) {
    // Out-of-range values are ignored, so a preselection of -1 keeps the earlier choice.
    if (choice >= 0 && choice < step_.choices) {
        choice_ = choice;
    }
}

int SelectionPageState::OnWizardNext(WizardState& state) const {
    if (step_.store) {
        step_.store(state, choice_);
    }
    return 0;
}

}  // namespace maintenance

namespace maintenance {
namespace {

namespace rs = hv::resources;

const rs::DialogTemplate& Layout(const SelectionTable& t) {
    std::vector<KindRow> rows;
    bool first = true;
    for (const SelectionChoice& c : t.choices) {
        const std::uint32_t hidden = c.hidden ? rs::style::kHidden : 0u;
        // A choice without a label beside it has the column's width for its text.
        const std::int16_t width = c.label != 0 ? 110 : 290;
        rows.push_back({c.radio, rs::ControlKind::RadioButton, 10, width, 10,
                        hidden | rs::style::kTabStop | (first ? rs::style::kGroup : 0u)});
        if (c.label != 0) {
            rows.push_back({c.label, rs::ControlKind::Static, 125, 60, 10, hidden, true});
        }
        first = false;
    }
    return LayoutKindPage(t.content, rows);
}

SelectionStep WithChoices(const SelectionTable& t) {
    SelectionStep step = t.step;
    // The count always comes from the table's choices, whatever step.choices held.
    step.choices = static_cast<int>(t.choices.size());
    return step;
}

}  // namespace

CSelectionPage::CSelectionPage(const PageContext& context, const SelectionTable& table)
    : CKindPage(context, table.content, Layout(table)), table_(table), state_(WithChoices(table)) {
    for (std::size_t i = 0; i < table_.choices.size(); ++i) {
        OnClicked(table_.choices[i].radio, [this, i] { state_.Choose(static_cast<int>(i)); });
    }
}

bool CSelectionPage::OnInitDialog() {
    CKindPage::OnInitDialog();
    for (const SelectionChoice& c : table_.choices) {
        SetText(c.radio, c.text);
        ShowItem(c.radio, !c.hidden);
        ShowItem(c.label, !c.hidden);
    }
    return true;
}

bool CSelectionPage::OnSetActive() {
    Activate();
    AskButtons(state_.OnSetActive(State(), cameFrom()));
    const auto& labels = state_.labels();
    // Both sizes bound the loop, because labels is empty when there is no done function.
    for (std::size_t i = 0; i < labels.size() && i < table_.choices.size(); ++i) {
        SetText(table_.choices[i].label, labels[i]);
    }
    ShowChoice();
    return true;
}

void CSelectionPage::ShowChoice() {
    const auto choice = static_cast<std::size_t>(state_.choice());
    for (std::size_t i = 0; i < table_.choices.size(); ++i) {
        CheckButton(table_.choices[i].radio, i == choice ? 1 : 0);
    }
}

int CSelectionPage::OnWizardNext() {
    state_.OnWizardNext(State());
    return CKindPage::OnWizardNext();
}

}  // namespace maintenance
