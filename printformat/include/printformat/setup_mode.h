// The bits of a model's "SetupMode" value (hvcommon::ReadSetupMode): here, below the engine and
// the desktop helpers, because the print data's header carries the value and the engine's
// writer, which links no desktop helper, tests a bit of it.
#pragma once

#include <cstdint>

namespace znp {

// The minimum whiteness may reach 0 (advanced dialog).
inline constexpr std::uint32_t kSetupModeWhitenessZero = 2;
// The longer HQ print time, and the print data's other white-mode value.
inline constexpr std::uint32_t kSetupModeLongHq = 4;

}  // namespace znp
