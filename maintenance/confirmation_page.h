// The confirmation page kind, the first page of an adjustment: the operator ticks that the
// procedures it depends on are done before Next is offered.
#pragma once

#include <optional>

namespace maintenance {

class ConfirmationPageState {
  public:
    // Reached from the start page: Back alone and the box cleared. Reached with Back from the
    // page after it: nothing changes (nothing to set).
    std::optional<unsigned> OnSetActive(int previousPage);
    // A click on the box: the buttons to post at once.
    unsigned OnToggle(bool ticked);
    bool ticked() const { return ticked_; }

  private:
    bool ticked_ = false;
};

}  // namespace maintenance
