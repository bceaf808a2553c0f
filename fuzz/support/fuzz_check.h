// The one way a fuzz target reports a broken promise of the code under test: an abort, which
// the fuzzing engine and the replay test both take as a finding.
#pragma once

#include <cstdlib>

namespace hvfuzz {

inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace hvfuzz
