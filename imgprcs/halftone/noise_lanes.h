// The weighted noise diffusion of four colour planes side by side, one plane in each lane of a
// vector: their error chains advance together, a dot column at a time. Compiled for AVX2 and
// chosen at run time; where the processor lacks it the planes run one by one.
#pragma once

#include <cstdint>

namespace imgprcs::noise_lanes {

inline constexpr int kLanes = 4;

// Whether the lanes run here: the processor has AVX2 and they are switched on.
bool Available();
// Switches the lanes off or back on (tests compare both); on only where the processor allows.
void SetEnabled(bool on);

// One line of the four planes. Entry j of plane c's error is at errors[kLanes * j + c]; the line
// writes the entries from `row` on and reads those from `above` on, column x at offset 2x.
struct FourLines {
    std::int32_t* errors = nullptr;
    std::int32_t row = 0;
    std::int32_t above = 0;
    const std::uint16_t* in[kLanes] = {};
    std::uint8_t* out[kLanes] = {};
    unsigned noise[kLanes] = {};  // each plane's noise index at its first dot
};

// `dots` dots of every plane in scan order, pixels doubled across when `doubled`; exactly the
// dots and errors of the planes diffused one at a time.
void DiffuseFour(const FourLines& l, bool leftToRight, bool doubled, std::int32_t dots);

}  // namespace imgprcs::noise_lanes
