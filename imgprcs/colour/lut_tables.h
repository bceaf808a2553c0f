// Precomputed tables of the tetrahedral interpolation shared by the LUT and its tests.
#pragma once

#include <array>
#include <cstdint>

#include "imgprcs/colour/lut.h"

namespace imgprcs::colour::detail {

// A weight-table entry reduced to its four weighted corners, with the corners as node-index
// offsets and the divisor as a multiplier: q = (n * magic) >> 48 equals n / divisor for every
// n below 2^28, which a sum of 4080-valued nodes times weights summing to 43690 stays under.
struct FastWeights {
    std::array<std::uint16_t, 4> weight;
    std::array<std::uint16_t, 4> offset;
    std::uint64_t magic;
};

struct InterpTables {
    std::array<TetraWeights, kLutNodes> weights;
    std::array<FastWeights, kLutNodes> fast;
    // Per axis and input value: node-index contribution and fraction contribution.
    std::array<std::array<std::uint16_t, 256>, 3> base;
    std::array<std::array<std::uint16_t, 256>, 3> frac;
};

const InterpTables& Tables();

inline std::uint32_t DivideByMagic(std::uint64_t n, std::uint64_t magic) {
    return static_cast<std::uint32_t>((n * magic) >> 48);
}

}  // namespace imgprcs::colour::detail
