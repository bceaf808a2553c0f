// The value-entry page kind: combo boxes of the procedure's numbers, each back on its middle
// item at every activation; Next hands the chosen indexes to the procedure's update wrapper.
#pragma once

#include <functional>
#include <span>
#include <vector>

namespace maintenance {

class CYuktSheet;

struct ValueEntryStep {
    std::vector<int> itemCounts;  // per combo box
    int resultPage = 0;           // the result page whose Re-adjust leads here
    // The procedure's update: the selected indexes in; 0 or a printer code.
    std::function<int(CYuktSheet&, std::span<const int>)> update;
};

class ValueEntryPageState {
  public:
    explicit ValueEntryPageState(ValueEntryStep step) : step_(std::move(step)) {}
    void OnSetActive(int previousPage);
    void Select(std::size_t combo, int index);
    // To the result page after Re-adjust, else 0 (the page before).
    int OnWizardBack() const;
    // 0 to go on, -1 to stay after the printer message.
    int OnWizardNext(CYuktSheet& sheet) const;
    std::span<const int> selection() const { return selection_; }

  private:
    ValueEntryStep step_;
    std::vector<int> selection_;
    int cameFrom_ = -1;
};

}  // namespace maintenance
