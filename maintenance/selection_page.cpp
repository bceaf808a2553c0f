#include "selection_page.h"

#include "hv/ui/sheet.h"
#include "sheet.h"

namespace maintenance {

unsigned SelectionPageState::OnSetActive(const CYuktSheet& sheet, int previousPage) {
    cameFrom_ = previousPage;
    labels_.clear();
    if (step_.done) {
        for (int i = 0; i < step_.choices; ++i) {
            labels_.push_back(step_.done(sheet, i) ? kDoneText : kNotDoneText);
        }
    }
    if (step_.preselect) {
        Choose(step_.preselect(sheet));
    }
    return hv::ui::wizard::kBack | hv::ui::wizard::kNext;
}

void SelectionPageState::Choose(int choice) {
    if (choice >= 0 && choice < step_.choices) {
        choice_ = choice;
    }
}

int SelectionPageState::OnWizardNext(CYuktSheet& sheet) const {
    if (step_.store) {
        step_.store(sheet, choice_);
    }
    return 0;
}

}  // namespace maintenance
