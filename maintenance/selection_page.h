// The selection page kind: one radio per head (or background) with a "Done" / "Not Done" label
// from the wizard state; Next stores the choice.
#pragma once

#include <functional>
#include <vector>

namespace maintenance {

class CYuktSheet;

struct SelectionStep {
    int choices = 0;
    // Done flag of a choice (heads); none for a background choice, which has no labels.
    std::function<bool(const CYuktSheet&, int)> done;
    // The procedure's preselection rule and where the choice goes in the wizard state.
    std::function<int(const CYuktSheet&)> preselect;
    std::function<void(CYuktSheet&, int)> store;
};

inline constexpr unsigned kDoneText = 239;
inline constexpr unsigned kNotDoneText = 240;

class SelectionPageState {
  public:
    explicit SelectionPageState(SelectionStep step) : step_(std::move(step)) {}
    // Buttons Back and Next; the labels read again, the preselection applied.
    unsigned OnSetActive(const CYuktSheet& sheet, int previousPage);
    void Choose(int choice);
    int OnWizardNext(CYuktSheet& sheet) const;

    int choice() const { return choice_; }
    int cameFrom() const { return cameFrom_; }
    // String ids of the status labels, one per choice (empty without labels).
    const std::vector<unsigned>& labels() const { return labels_; }

  private:
    SelectionStep step_;
    int choice_ = 0;
    int cameFrom_ = -1;
    std::vector<unsigned> labels_;
};

}  // namespace maintenance
