// Precomputed tables of the tetrahedral interpolation shared by the LUT and its tests.
#pragma once

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imgprcs/colour/lut.h"

namespace imgprcs::colour::detail {

// A weight-table entry reduced to its four weighted corners, with the corners as node-index
// offsets and the divisor as a multiplier: q = (n * magic) >> 44 equals n / divisor for every
// n below 2^28, which a sum of 4080-valued nodes times weights summing to 43690 stays under.
struct FastWeights {
    std::array<std::uint16_t, 4> weight;
    std::array<std::uint16_t, 4> offset;
    std::uint32_t magic;
};

inline constexpr int kMagicShift = 44;

constexpr std::uint32_t MagicFor(std::uint32_t divisor) {
    return static_cast<std::uint32_t>(((std::uint64_t{1} << kMagicShift) + divisor - 1) / divisor);
}

struct InterpTables {
    std::array<TetraWeights, kLutNodes> weights;
    std::array<FastWeights, kLutNodes> fast;
    // Per axis and input value: the node-index contribution in the low 16 bits and the
    // weight-entry contribution in the high 16 bits; the sums of three never carry.
    std::array<std::array<std::uint32_t, 256>, 3> axis;
};

const InterpTables& Tables();

inline std::uint32_t DivideByMagic(std::uint64_t n, std::uint32_t magic) {
    return static_cast<std::uint32_t>((n * magic) >> kMagicShift);
}

// Node stride of the interpolation's node array: four outputs in 8 bytes, five in 16.
constexpr int NodeStride(int outputs) {
    return outputs == 4 ? 4 : 8;
}

// Interpolates one pixel from a node array of NodeStride(N) values per node.
template <int N>
inline void InterpolatePacked(const InterpTables& t, const std::uint16_t* nodes, std::uint8_t r,
                              std::uint8_t g, std::uint8_t b, std::uint16_t* out) {
    constexpr std::size_t kStride = NodeStride(N);
    const std::uint32_t at = t.axis[0][r] + t.axis[1][g] + t.axis[2][b];
    const FastWeights& e = t.fast[at >> 16];
    const std::uint16_t* cell = nodes + static_cast<std::size_t>(at & 0xFFFFu) * kStride;
#if defined(__SSE2__)
    // Four 16 x 16-bit products per corner at once, summed in 32-bit lanes.
    __m128i lo = _mm_setzero_si128();
    __m128i hi = _mm_setzero_si128();
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const std::uint16_t* n = cell + std::size_t{e.offset[i]} * kStride;
        const __m128i w = _mm_set1_epi16(static_cast<short>(e.weight[i]));
        const __m128i v = N == 4 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(n))
                                 : _mm_loadu_si128(reinterpret_cast<const __m128i*>(n));
        const __m128i pl = _mm_mullo_epi16(v, w);
        const __m128i ph = _mm_mulhi_epu16(v, w);
        lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(pl, ph));
        if constexpr (N == 5) {
            hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(pl, ph));
        }
    }
    const __m128i m = _mm_set1_epi32(static_cast<int>(e.magic));
    const auto divide = [&m](__m128i acc) {
        const __m128i even = _mm_srli_epi64(_mm_mul_epu32(acc, m), kMagicShift);
        const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(acc, 32), m), kMagicShift);
        return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    };
    const __m128i q = divide(lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(q, q));
    if constexpr (N == 5) {
        out[4] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(divide(hi)));
    }
#else
    std::uint32_t acc[N] = {};
    for (int i = 0; i < 4; ++i) {
        const std::uint16_t* n = cell + std::size_t{e.offset[i]} * kStride;
        for (int o = 0; o < N; ++o) {
            acc[o] += std::uint32_t{e.weight[i]} * n[o];
        }
    }
    for (int o = 0; o < N; ++o) {
        out[o] = static_cast<std::uint16_t>(DivideByMagic(acc[o], e.magic));
    }
#endif
}

}  // namespace imgprcs::colour::detail
