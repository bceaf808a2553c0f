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
// Each weight w is kept as the 16-bit pair (w / 2, w - w / 2), both below 2^15, so that one
// signed multiply-add of the value pair (n, n) gives n x w.
// The first corner is always the cell's own node and the last its opposite one; only the
// middle two are kept, also in values of the five-output node array. The multiplier is held
// twice, so that a 16-byte read from `magic` has it in the 32-bit lanes that 64-bit multiplies
// read. An entry fills 32 bytes, found by a shift.
struct FastWeights {
    std::array<std::uint32_t, 4> pair;
    std::uint32_t magic;
    std::array<std::uint16_t, 2> middle;  // node offsets of corners 1 and 2
    std::uint32_t magicAgain;
    std::array<std::uint16_t, 2> middleFive;  // the same times NodeStride(5)

    std::uint32_t weight(int i) const {
        const std::uint32_t p = pair[static_cast<std::size_t>(i)];
        return (p & 0xFFFFu) + (p >> 16);
    }
};

static_assert(sizeof(FastWeights) == 32);

inline constexpr int kMagicShift = 44;
inline constexpr int kFarCorner = 307;  // node offset of the corner opposite the cell's own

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

// Node stride of the interpolation's node array: four outputs in 8 bytes; five in 12, as
// K, Y, C, M, white, white (white doubled so that a multiply-add of a 16-byte read at the
// node with the weight's pair gives white x weight in its third 32-bit lane; the fourth lane
// holds the next node's part and is not used). The wide kernels read 16 bytes at a node of
// either stride; the array holds kNodePadding values more, so that the read at the last node
// stays inside.
constexpr int NodeStride(int outputs) {
    return outputs == 4 ? 4 : 6;
}
inline constexpr int kNodePadding = 4;

// Interpolates one pixel from a node array of NodeStride(N) values per node: the first four
// outputs into out[0] to out[3], the fifth into *white.
template <int N>
__attribute__((always_inline)) inline void InterpolatePacked(const InterpTables& t,
                                                             const std::uint16_t* nodes,
                                                             std::uint8_t r, std::uint8_t g,
                                                             std::uint8_t b, std::uint16_t* out,
                                                             std::uint16_t* white) {
    constexpr std::size_t kStride = NodeStride(N);
    const std::uint32_t at = t.axis[0][r] + t.axis[1][g] + t.axis[2][b];
    const FastWeights& e = t.fast[at >> 16];
    const std::uint16_t* cell = nodes + static_cast<std::size_t>(at & 0xFFFFu) * kStride;
#if defined(__SSE2__)
    // Per corner: the values doubled into pairs, one multiply-add with the weight's pair, one
    // sum in 32-bit lanes.
    const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.pair.data()));
    __m128i lo = _mm_setzero_si128();
    __m128i hi = _mm_setzero_si128();
    const auto corner = [&](const std::uint16_t* n, __m128i w) {
        if constexpr (N == 4) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(n));
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(v, v), w));
        } else {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n));
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(v, v), w));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(v, w));
        }
    };
    corner(cell, _mm_shuffle_epi32(pairs, 0x00));
    corner(cell + std::size_t{e.middle[0]} * kStride, _mm_shuffle_epi32(pairs, 0x55));
    corner(cell + std::size_t{e.middle[1]} * kStride, _mm_shuffle_epi32(pairs, 0xAA));
    corner(cell + std::size_t{kFarCorner} * kStride, _mm_shuffle_epi32(pairs, 0xFF));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&e.magic));
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(lo, m), kMagicShift);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(lo, 32), m), kMagicShift);
    const __m128i q = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(q, q));
    if constexpr (N == 5) {
        *white = static_cast<std::uint16_t>(DivideByMagic(
            static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(hi, 8))), e.magic));
    }
#else
    std::uint32_t acc[N] = {};
    for (int i = 0; i < 4; ++i) {
        const std::size_t offset = i == 0 ? 0 : i == 3 ? kFarCorner : e.middle[i - 1u];
        const std::uint16_t* n = cell + offset * kStride;
        for (int o = 0; o < N; ++o) {
            acc[o] += e.weight(i) * n[o];
        }
    }
    for (int o = 0; o < 4; ++o) {
        out[o] = static_cast<std::uint16_t>(DivideByMagic(acc[o], e.magic));
    }
    if constexpr (N == 5) {
        *white = static_cast<std::uint16_t>(DivideByMagic(acc[4], e.magic));
    }
#endif
}

// The same with all N outputs in out.
template <int N>
__attribute__((always_inline)) inline void InterpolatePacked(const InterpTables& t,
                                                             const std::uint16_t* nodes,
                                                             std::uint8_t r, std::uint8_t g,
                                                             std::uint8_t b, std::uint16_t* out) {
    InterpolatePacked<N>(t, nodes, r, g, b, out, out + 4);
}

}  // namespace imgprcs::colour::detail
