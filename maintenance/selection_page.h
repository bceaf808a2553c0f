// The selection page kind: one radio per head (or background) with a "Done" / "Not Done" label
// from the wizard state; Next stores the choice.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "page_kind.h"

namespace maintenance {

struct PageContext;

struct SelectionStep {
    int choices = 0;
    // Done flag of a choice (heads); none for a background choice, which has no labels.
    std::function<bool(const WizardState&, int)> done{};
    // The procedure's preselection rule, told the page the operator came from; -1 keeps the
    // choice shown. Then where the choice goes in the wizard state.
    std::function<int(const WizardState&, int cameFrom)> preselect{};
    std::function<void(WizardState&, int)> store{};
};

inline constexpr unsigned kDoneText = 239;
inline constexpr unsigned kNotDoneText = 240;

class SelectionPageState {
  public:
    explicit SelectionPageState(SelectionStep step) : step_(std::move(step)) {}
    // Buttons Back and Next; the labels read again, the preselection applied.
    unsigned OnSetActive(const WizardState& state, int previousPage);
    void Choose(int choice);
    int OnWizardNext(WizardState& state) const;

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

// One radio of the page and its "Done" / "Not Done" label (0: none).
struct SelectionChoice {
    std::uint16_t radio = 0;
    std::uint32_t text = 0;
    std::uint16_t label = 0;
    bool hidden = false;  // the special heads are never offered
};

// step.choices is taken from the choices. Like every kind page, the page forgets the wizard
// state's previous page once it has read it; clearsPrevious says so where a procedure asks.
struct SelectionTable {
    PageContent content{};
    std::vector<SelectionChoice> choices{};
    SelectionStep step{};
    bool clearsPrevious = false;
};

class CSelectionPage : public CKindPage {
  public:
    CSelectionPage(const PageContext& context, const SelectionTable& table);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    const SelectionPageState& state() const { return state_; }

  private:
    void ShowChoice();
    SelectionTable table_;
    SelectionPageState state_;
};

}  // namespace maintenance
