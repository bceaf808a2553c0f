// The result page kind, the last step of an adjustment: Yes lets the operator finish, No offers
// Re-adjust, which goes back to the value entry and makes its Back return here.
#pragma once

#include <cstdint>
#include <functional>

#include "page_kind.h"

namespace maintenance {

class ResultPageState {
  public:
    // Activation: both answers cleared, Re-adjust and the Next hint hidden; the buttons to set.
    unsigned OnSetActive();
    unsigned OnYes();
    unsigned OnNo();

    bool yes() const { return yes_; }
    bool no() const { return no_; }
    bool reAdjustShown() const { return reAdjust_; }
    bool hintShown() const { return hint_; }

  private:
    bool yes_ = false;
    bool no_ = false;
    bool reAdjust_ = false;
    bool hint_ = false;
};

struct ExampleTable;

// Texts: heading 324 and the question in content.texts with the Next hint (hintControl); the
// bold restart note (328 or 422) in content.below, above the two buttons.
struct ResultTable {
    PageContent content{};
    std::uint16_t hintControl = 0;
    std::uint32_t returnText = 331;  // button 1020: 331 or 423
    int valueEntryPage = 0;          // Re-adjust
    int returnPage = 0;              // Return to step
    // The procedure's Next: a page id, 0 or -1 (mark done, FinishProcedure, ...).
    std::function<int(CYuktPage& page)> next{};
    const ExampleTable* example = nullptr;  // button 1019
};

class CResultPage : public CKindPage {
  public:
    CResultPage(const PageContext& context, const ResultTable& table);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    const ResultPageState& state() const { return state_; }

  private:
    void ShowAnswer(unsigned buttons);
    ResultTable table_;
    ResultPageState state_;
};

}  // namespace maintenance
