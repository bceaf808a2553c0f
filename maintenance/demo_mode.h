// Demonstration mode: the tool runs without a printer. The start turns it on from the program's
// name or arguments, the start page on the operator's keys; nothing turns it off during a run.
#pragma once

#include <cstdint>

namespace maintenance {

class DemoMode {
  public:
    bool IsOn() const { return on_ != 0; }
    void Enable() { on_ = 1; }

  private:
    std::int32_t on_ = 0;
};

}  // namespace maintenance
