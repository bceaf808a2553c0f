// Table reads into the lanes of a 128-bit register.
#pragma once

#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imgprcs::colour::detail {

#if defined(__SSE2__)
// Eight 16-bit entries, lane k from table[index(k)] with k as a std::integral_constant. The
// values go straight into lanes: a vector load of values stored one by one would wait for the
// stores.
template <class Entry, class Index>
__attribute__((always_inline)) inline __m128i Lookup8(const Entry* table, Index index) {
    __m128i v = _mm_setzero_si128();
    [&]<int... K>(std::integer_sequence<int, K...>) {
        ((v = _mm_insert_epi16(v, table[index(std::integral_constant<int, K>{})], K)), ...);
    }
    (std::make_integer_sequence<int, 8>{});
    return v;
}
#endif

}  // namespace imgprcs::colour::detail
