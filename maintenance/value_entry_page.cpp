#include "value_entry_page.h"

#include "sheet.h"

namespace maintenance {

void ValueEntryPageState::OnSetActive(int previousPage) {
    cameFrom_ = previousPage;
    selection_.clear();
    for (const int n : step_.itemCounts) {
        selection_.push_back(n / 2);
    }
}

void ValueEntryPageState::Select(std::size_t combo, int index) {
    if (combo < selection_.size() && index >= 0 && index < step_.itemCounts[combo]) {
        selection_[combo] = index;
    }
}

int ValueEntryPageState::OnWizardBack() const {
    return cameFrom_ == step_.resultPage ? step_.resultPage : 0;
}

int ValueEntryPageState::OnWizardNext(CYuktSheet& sheet) const {
    const int code = step_.update ? step_.update(sheet, selection_) : 0;
    if (code != 0) {
        sheet.ShowPrinterError(code);
        return -1;
    }
    return 0;
}

}  // namespace maintenance
