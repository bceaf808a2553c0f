// The code of the library error an operation raises, for tables of expected codes.
#pragma once

#include <cstdint>

#include "error/error.h"

namespace hvtest::bidi {

// The code of the HvBidi::Error that f raises; 0 when f returns.
template <class F>
std::int32_t CodeOf(F&& f) {
    try {
        f();
        return 0;
    } catch (const HvBidi::Error& e) {
        return e.code();
    }
}

}  // namespace hvtest::bidi
