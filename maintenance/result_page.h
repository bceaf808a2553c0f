// The result page kind, the last step of an adjustment: Yes lets the operator finish, No offers
// Re-adjust, which goes back to the value entry and makes its Back return here.
#pragma once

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

}  // namespace maintenance
