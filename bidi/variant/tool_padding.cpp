#include "protocol/padding_rule.h"

namespace HvBidi {

// The desktop tools pad every packet alike.
bool PadsEveryPacketAlike() {
    return true;
}

}  // namespace HvBidi
