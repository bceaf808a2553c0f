/*
 * Turns a Windows error number into an Error with a null detail. Any number without its own case
 * falls to the switch's default.
 */
#include "error/error.h"

namespace HvBidi {

Error Error::FromWin32(std::uint32_t win32_error) {
    switch (win32_error) {
        case 5:
            return AccessDenied();
        case 1801:
            return PrinterNotFound();
        default:
            return SystemError();
    }
}

}  // namespace HvBidi
