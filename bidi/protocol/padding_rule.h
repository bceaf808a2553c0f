// Which padding rule a build of the library applies: each build links one definition.
#pragma once

namespace HvBidi {

// False in libhvbidiprv.so (each packet padded for its printer's model), true in the desktop
// tools' library (every packet takes kToolPadding).
bool PadsEveryPacketAlike();

}  // namespace HvBidi
