// The white amount scale: as the double it is given in, and as an exact 32-bit fraction where
// one gives the same whole numbers.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imgprcs::colour::detail {

// v x scale truncated, at most 65535.
inline std::uint32_t ScaledByDouble(double scale, std::uint32_t v) {
    const double x = static_cast<double>(v) * scale;  // never negative
    return x >= 65535.0 ? 65535u : static_cast<std::uint32_t>(x);
}

// A fraction m / 2^32 (m below 2^32) that scales every 16-bit value to the same whole number as
// ScaledByDouble does; 0 if there is none (a scale of 1 or more has none).
std::uint64_t ExactFraction(double scale);

#if defined(__SSE2__)
// floor(v x m / 2^32) of eight 16-bit v, m = high 2^16 + low: the high product plus the carry
// out of the sum of the middle parts (the low product's low half never reaches the result).
inline __m128i ScaleByFraction(__m128i v, __m128i high, __m128i low) {
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i middle = _mm_mullo_epi16(v, high);
    const __m128i sum = _mm_add_epi16(middle, _mm_mulhi_epu16(v, low));
    const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(middle, flip), _mm_xor_si128(sum, flip));
    return _mm_sub_epi16(_mm_mulhi_epu16(v, high), carry);
}
#endif

}  // namespace imgprcs::colour::detail
