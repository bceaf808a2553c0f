/*
 * Backs the value-entry page with a state object that holds one selected index per combo box and
 * is kept apart from the window, so it can be driven without one. On each activation the state
 * records the page it came from and puts every combo back on its middle item. Combo selection
 * changes feed Select. Back and Next ask the state first, and Next runs the step's update with the
 * chosen indexes. Layout and WithCombos derive the page's controls and the step's item counts from
 * one ValueEntryTable, so the two agree.
 */
#include "value_entry_page.h"

#include <string>

#include "example_dialog.h"
#include "lang.h"
#include "platform/ui/app.h"
#include "platform/ui/sheet.h"

namespace maintenance {

void ValueEntryPageState::OnSetActive(int previousPage) {
    // Kept so that OnWizardBack can tell a Re-adjust from the result page apart from the ordinary
    // entry from the page before.
    cameFrom_ = previousPage;
    selection_.clear();
    for (const int n : step_.itemCounts) {
        // Integer half picks the middle item: 9 items give index 4 and 5 items give index 2.
        selection_.push_back(n / 2);
    }
}

void ValueEntryPageState::Select(std::size_t combo, int index) {
    // An unknown combo, or an index outside its item count (including a negative one), leaves the
    // selection as it was.
    if (combo < selection_.size() && index >= 0 && index < step_.itemCounts[combo]) {
        selection_[combo] = index;
    }
}

int ValueEntryPageState::OnWizardBack() const {
    // A return of 0 means no target; CValueEntryPage::OnWizardBack then falls back to
    // content().back.
    return cameFrom_ == step_.resultPage ? step_.resultPage : 0;
}

int ValueEntryPageState::OnWizardNext(const PageContext& context) const {
    const int code = step_.update ? step_.update(context.printer, selection_) : 0;
    // A failed update shows the printer's message and returns -1, so the page stays and the
    // operator can choose again.
    if (code != 0) {
        context.frame.ShowPrinterError(code);
        return -1;
    }
    if (step_.doneMessage != 0) {
        ShowLangMessage(step_.doneMessage, context.frame.activePage());
    }
    return 0;
}

}  // namespace maintenance

namespace maintenance {
namespace {

namespace rs = hv::resources;

const rs::DialogTemplate& Layout(const ValueEntryTable& t) {
    std::vector<KindRow> rows;
    for (const ValueCombo& c : t.combos) {
        // A hidden combo hides its label as well, so both rows carry the same style bit.
        const std::uint32_t hidden = c.hidden ? rs::style::kHidden : 0u;
        rows.push_back({c.label.control, rs::ControlKind::Static, 10, 90, 20, hidden});
        rows.push_back({c.combo, rs::ControlKind::ComboDropList, 105, 50, 20,
                        hidden | rs::style::kTabStop, true});
    }
    std::vector<KindRow> bottom;
    // The example button is laid out only when the table has an example, which matches the guard
    // in the constructor's click handler.
    if (t.example != nullptr) {
        bottom.push_back(
            {kExampleButton, rs::ControlKind::PushButton, 0, 110, 14, rs::style::kTabStop});
    }
    return LayoutKindPage(t.content, rows, bottom);
}

ValueEntryStep WithCombos(const ValueEntryTable& t) {
    ValueEntryStep step = t.step;
    step.itemCounts.clear();
    for (const ValueCombo& c : t.combos) {
        // Counts come from the combos' own item lists, so Select's bounds always match what the
        // boxes hold.
        step.itemCounts.push_back(static_cast<int>(c.items.size()));
    }
    step.resultPage = t.content.returnTo;
    return step;
}

}  // namespace

std::vector<std::u16string> NumberItems(int first, int last) {
    std::vector<std::u16string> items;
    // The direction follows the order of the ends: (2, -2) gives "2", "1", "0", "-1", "-2". Both
    // ends are always included, and first == last gives one item.
    const int step = first <= last ? 1 : -1;
    for (int n = first;; n += step) {
        items.push_back(hv::ui::FromUtf8(std::to_string(n)));
        if (n == last) {
            break;
        }
    }
    return items;
}

CValueEntryPage::CValueEntryPage(const PageContext& context, const ValueEntryTable& table)
    : CKindPage(context, table.content, Layout(table)), table_(table), state_(WithCombos(table)) {
    for (std::size_t i = 0; i < table_.combos.size(); ++i) {
        On(hv::ui::Msg::SelChange, table_.combos[i].combo, [this, i](const hv::ui::Message&) {
            // Forwards the box's current index; Select ignores a negative one.
            state_.Select(i, Item(table_.combos[i].combo)->curSel());
        });
    }
    OnClicked(kExampleButton, [this] {
        if (table_.example != nullptr) {
            ShowExample(*table_.example, Context());
        }
    });
}

bool CValueEntryPage::OnInitDialog() {
    CKindPage::OnInitDialog();
    for (const ValueCombo& c : table_.combos) {
        ShowPageText(*this, Context(), c.label, variant());
        if (hv::ui::Control* combo = Item(c.combo)) {
            // The box is emptied first so that each initialisation adds the items only once.
            combo->ResetContent();
            for (const auto& item : c.items) {
                combo->AddString(item);
            }
        }
        ShowItem(c.combo, !c.hidden);
        ShowItem(c.label.control, !c.hidden);
    }
    SetText(kExampleButton, kExampleText);
    return true;
}

bool CValueEntryPage::OnSetActive() {
    Activate();
    // The state is reset before the boxes are set, so every visit shows the middle items again,
    // even after a Re-adjust.
    state_.OnSetActive(cameFrom());
    for (const ValueCombo& c : table_.combos) {
        ShowPageText(*this, Context(), c.label, variant());
    }
    const auto selection = state_.selection();
    for (std::size_t i = 0; i < table_.combos.size() && i < selection.size(); ++i) {
        if (hv::ui::Control* combo = Item(table_.combos[i].combo)) {
            combo->SetCurSel(selection[i]);
        }
    }
    AskButtons(hv::ui::wizard::kBack | hv::ui::wizard::kNext);
    return true;
}

int CValueEntryPage::OnWizardBack() {
    const int target = state_.OnWizardBack();
    return Leave(target != 0 ? target : content().back, content().markOnBack);
}

int CValueEntryPage::OnWizardNext() {
    if (state_.OnWizardNext(Context()) != 0) {
        return hv::ui::kStay;
    }
    return CKindPage::OnWizardNext();
}

}  // namespace maintenance
