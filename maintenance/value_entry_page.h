// The value-entry page kind: combo boxes of the procedure's numbers, each back on its middle
// item at every activation; Next hands the chosen indexes to the procedure's update wrapper.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "page_kind.h"

namespace maintenance {

struct PageContext;

struct ValueEntryStep {
    std::vector<int> itemCounts{};  // per combo box
    int resultPage = 0;             // the result page whose Re-adjust leads here
    // The procedure's update: the selected indexes in; 0 or a printer code.
    std::function<int(PrinterOperations&, std::span<const int>)> update{};
    // A message the update's success is told with (0: none).
    std::uint32_t doneMessage = 0;
};

class ValueEntryPageState {
  public:
    explicit ValueEntryPageState(ValueEntryStep step) : step_(std::move(step)) {}
    void OnSetActive(int previousPage);
    void Select(std::size_t combo, int index);
    // To the result page after Re-adjust, else 0 (the page before).
    int OnWizardBack() const;
    // 0 to go on, -1 to stay after the printer message.
    int OnWizardNext(const PageContext& context) const;
    std::span<const int> selection() const { return selection_; }

  private:
    ValueEntryStep step_;
    std::vector<int> selection_;
    int cameFrom_ = -1;
};

// One combo box of numbers with its label beside it; a hidden combo hides its label too.
struct ValueCombo {
    std::uint16_t combo = 0;
    PageText label{};
    std::vector<std::u16string> items{};  // top to bottom; the middle one is selected
    bool hidden = false;
};

struct ExampleTable;

// step.itemCounts comes from the combos and step.resultPage from content.returnTo. Texts above
// the combos in content.texts, the Next hint 241 in content.below.
struct ValueEntryTable {
    PageContent content{};
    std::vector<ValueCombo> combos{};
    ValueEntryStep step{};
    const ExampleTable* example = nullptr;  // button 1019
};

class CValueEntryPage : public CKindPage {
  public:
    CValueEntryPage(const PageContext& context, const ValueEntryTable& table);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;
    const ValueEntryPageState& state() const { return state_; }

  private:
    ValueEntryTable table_;
    ValueEntryPageState state_;
};

// Items "first" to "last" in steps of one, written with "%d".
std::vector<std::u16string> NumberItems(int first, int last);

}  // namespace maintenance
