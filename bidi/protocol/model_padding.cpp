#include "protocol/padding_rule.h"

namespace HvBidi {

// The shared library pads each packet for the model of the printer it goes to.
bool PadsEveryPacketAlike() {
    return false;
}

}  // namespace HvBidi
