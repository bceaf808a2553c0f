// The AVX2 kernels, compiled for AVX2 function by function and chosen at run time, so the
// library still runs on processors without it.
#include "wide_vectors.h"

#include <atomic>
#include <cstring>

#include "lut_tables.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define HVQ9_WIDE_VECTORS 1
#include <immintrin.h>
#endif

namespace imgprcs::colour::detail {

#if defined(HVQ9_WIDE_VECTORS)

namespace {

bool Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

std::atomic<bool>& Enabled() {
    static std::atomic<bool> on{Supported()};
    return on;
}

#define HVQ9_AVX2 __attribute__((target("avx2"), always_inline)) inline

HVQ9_AVX2 __m256i Bytes16(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer does not see gathers: the same words are read once more by plain loads.
HVQ9_AVX2 void CheckReach(const std::uint16_t* table, __m256i index) {
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    for (const std::int32_t i : at) {
        std::uint32_t word;
        std::memcpy(&word, table + i, sizeof word);
        asm volatile("" : : "r"(word));
    }
}
#endif

// Sixteen 16-bit entries of a table of 16-bit values at 16-bit indices: two gathers of 32-bit
// words, of which the low halves are the entries (the table is readable one entry past any
// index). The lanes are split and packed within each 128-bit half, which keeps their order.
HVQ9_AVX2 __m256i Gather16(const std::uint16_t* table, __m256i lo, __m256i hi) {
#if defined(__SANITIZE_ADDRESS__)
    CheckReach(table, lo);
    CheckReach(table, hi);
#endif
    const auto* base = reinterpret_cast<const int*>(table);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    return _mm256_packus_epi32(_mm256_and_si256(_mm256_i32gather_epi32(base, lo, 2), low16),
                               _mm256_and_si256(_mm256_i32gather_epi32(base, hi, 2), low16));
}

HVQ9_AVX2 __m256i Select(__m256i mask, __m256i yes, __m256i no) {
    return _mm256_blendv_epi8(no, yes, mask);
}

// Truncated quotients of 32-bit lanes in single precision.
HVQ9_AVX2 __m256i Quotient(__m256i a, __m256i d) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), _mm256_cvtepi32_ps(d)));
}

// a x w / 100 truncated, at most 65280, of 32-bit lanes below 2^24 (exact in single precision).
HVQ9_AVX2 __m256i Percent(__m256i aw) {
    return _mm256_cvttps_epi32(_mm256_min_ps(
        _mm256_div_ps(_mm256_cvtepi32_ps(aw), _mm256_set1_ps(100.0f)), _mm256_set1_ps(65280.0f)));
}

// Two 128-bit loads as the halves of one register.
HVQ9_AVX2 __m256i Both(const void* a, const void* b) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(a))),
        _mm_loadu_si128(static_cast<const __m128i*>(b)), 1);
}

template <int K>
HVQ9_AVX2 void Corner(const std::uint16_t* ca, const std::uint16_t* cb, const FastWeights& ea,
                      const FastWeights& eb, __m256i pairs, __m256i& lo, __m256i& hi) {
    constexpr std::size_t kStride = NodeStride(5);
    const __m256i v =
        Both(ca + std::size_t{ea.offset[K]} * kStride, cb + std::size_t{eb.offset[K]} * kStride);
    const __m256i w = _mm256_shuffle_epi32(pairs, K * 0x55);
    lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(v, v), w));
    hi = _mm256_add_epi32(hi, _mm256_madd_epi16(v, w));
}

}  // namespace

bool WideVectors() {
    return Enabled().load(std::memory_order_relaxed);
}

void SetWideVectors(bool on) {
    Enabled().store(on && Supported(), std::memory_order_relaxed);
}

__attribute__((target("avx2"))) int AmountsWide(const std::uint16_t* parts, const std::uint8_t* r,
                                                const std::uint8_t* g, const std::uint8_t* b, int n,
                                                std::uint16_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(-1);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i vr = Bytes16(r + i), vg = Bytes16(g + i), vb = Bytes16(b + i);
        const __m256i mx = _mm256_max_epi16(vr, _mm256_max_epi16(vg, vb));
        const __m256i mn = _mm256_min_epi16(vr, _mm256_min_epi16(vg, vb));
        const __m256i s = _mm256_sub_epi16(mx, mn);
        const __m256i redMax = _mm256_cmpeq_epi16(vr, mx);
        const __m256i greenMax = _mm256_andnot_si256(redMax, _mm256_cmpeq_epi16(vg, mx));
        const __m256i blueMax = _mm256_andnot_si256(_mm256_or_si256(redMax, greenMax), ones);
        const __m256i num =
            _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_sub_epi16(vg, vb), redMax),
                                            _mm256_and_si256(_mm256_sub_epi16(vb, vr), greenMax)),
                            _mm256_and_si256(_mm256_sub_epi16(vr, vg), blueMax));
        const __m256i sign = _mm256_srai_epi16(num, 15);
        const __m256i base = _mm256_or_si256(
            _mm256_or_si256(
                _mm256_and_si256(_mm256_and_si256(redMax, sign), _mm256_set1_epi16(360)),
                _mm256_and_si256(greenMax, _mm256_set1_epi16(120))),
            _mm256_and_si256(blueMax, _mm256_set1_epi16(240)));
        // 60 x |num| / s in single precision, exact as in the 128-bit form.
        const __m256i den = _mm256_max_epi16(s, _mm256_set1_epi16(1));
        const __m256i num60 = _mm256_mullo_epi16(_mm256_abs_epi16(num), _mm256_set1_epi16(60));
        const __m256i q = _mm256_packs_epi32(
            Quotient(_mm256_unpacklo_epi16(num60, zero), _mm256_unpacklo_epi16(den, zero)),
            Quotient(_mm256_unpackhi_epi16(num60, zero), _mm256_unpackhi_epi16(den, zero)));
        // q negated where num is.
        const __m256i hue = _mm256_add_epi16(
            base, _mm256_sign_epi16(q, _mm256_or_si256(sign, _mm256_set1_epi16(1))));
        const __m256i l = _mm256_srli_epi16(_mm256_add_epi16(mx, mn), 1);
        // l x 361 + hue in 32-bit lanes, one multiply-add of the pairs (l, hue) by (361, 1).
        const __m256i steps = _mm256_set1_epi32((1 << 16) | 361);
        const __m256i p = Gather16(parts, _mm256_madd_epi16(_mm256_unpacklo_epi16(l, hue), steps),
                                   _mm256_madd_epi16(_mm256_unpackhi_epi16(l, hue), steps));
        const __m256i chroma = _mm256_and_si256(p, _mm256_set1_epi16(0xFF));
        const __m256i neutral = _mm256_srli_epi16(p, 8);
        const __m256i sum = _mm256_add_epi16(
            _mm256_mullo_epi16(chroma, s),
            _mm256_mullo_epi16(neutral, _mm256_sub_epi16(_mm256_set1_epi16(255), s)));
        const __m256i amount = _mm256_srli_epi16(
            _mm256_mulhi_epu16(sum, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), amount);
    }
    return i;
}

__attribute__((target("avx2"))) int WhitePlaneWide(const WhiteStepsWide& st,
                                                   const std::uint16_t* first,
                                                   const std::uint8_t* r, const std::uint8_t* g,
                                                   const std::uint8_t* b, int n,
                                                   std::uint16_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lutMax = _mm256_set1_epi16(4080);
    const __m256i full = _mm256_set1_epi16(st.full ? -1 : 0);
    const __m256i makerPure = _mm256_set1_epi16(st.makerPure ? -1 : 0);
    const __m256i pureNone = _mm256_set1_epi16(st.pureNone ? -1 : 0);
    const __m256i grey = _mm256_set1_epi16(254);
    const __m256i fracHigh = _mm256_set1_epi16(static_cast<short>(st.fraction >> 16));
    const __m256i fracLow = _mm256_set1_epi16(static_cast<short>(st.fraction & 0xFFFFu));
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i cap = _mm256_set1_epi16(static_cast<short>(st.cap));
    const __m256i floor = _mm256_set1_epi16(static_cast<short>(st.floor));
    const __m256i floorOn = _mm256_set1_epi16(st.floorOn ? -1 : 0);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i vr = Bytes16(r + i), vg = Bytes16(g + i), vb = Bytes16(b + i);
        __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + i));
        if (st.table != nullptr) {
            const __m256i pure = _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_and_si256(vr, vg), vb),
                                                    _mm256_set1_epi16(255));
            __m256i src = Select(full, lutMax, _mm256_min_epu16(w, lutMax));
            src = _mm256_andnot_si256(_mm256_and_si256(makerPure, pure), src);
            w = Gather16(st.table, _mm256_unpacklo_epi16(src, zero),
                         _mm256_unpackhi_epi16(src, zero));
            w = _mm256_andnot_si256(_mm256_and_si256(pureNone, pure), w);
        }
        if (st.amount != nullptr) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(st.amount + i));
            const __m256i pl = _mm256_mullo_epi16(a, w), ph = _mm256_mulhi_epu16(a, w);
            const __m256i q = _mm256_packus_epi32(Percent(_mm256_unpacklo_epi16(pl, ph)),
                                                  Percent(_mm256_unpackhi_epi16(pl, ph)));
            const __m256i keep = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpeq_epi16(vr, grey), _mm256_cmpeq_epi16(vg, grey)),
                _mm256_cmpeq_epi16(vb, grey));
            w = Select(keep, w, q);
        }
        // floor(w x fraction / 2^32), as ScaleByFraction.
        const __m256i middle = _mm256_mullo_epi16(w, fracHigh);
        const __m256i sum = _mm256_add_epi16(middle, _mm256_mulhi_epu16(w, fracLow));
        const __m256i carry =
            _mm256_cmpgt_epi16(_mm256_xor_si256(middle, flip), _mm256_xor_si256(sum, flip));
        const __m256i x = _mm256_sub_epi16(_mm256_mulhi_epu16(w, fracHigh), carry);
        const __m256i capped = _mm256_min_epu16(x, cap);
        const __m256i under =
            _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi16(x, zero),
                                                _mm256_cmpeq_epi16(_mm256_max_epu16(x, floor), x)),
                                _mm256_and_si256(floorOn, _mm256_cmpeq_epi16(capped, x)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Select(under, floor, capped));
    }
    return i;
}

// Both pixels' cells side by side, one in each 128-bit half: per corner one multiply-add of
// the doubled K, Y, C, M with the weight's pair and one of the whole node, whose third 32-bit
// lane is white x weight (the node holds white twice).
__attribute__((target("avx2"))) int InterpolateFiveWide(
    const InterpTables& t, const std::uint16_t* nodes, const std::uint8_t* rgb,
    const std::int32_t* at, int n, std::uint16_t (*first)[4], std::uint16_t* white, std::uint8_t* r,
    std::uint8_t* g, std::uint8_t* b) {
    constexpr std::size_t kStride = NodeStride(5);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const std::uint8_t* pa = rgb + 3 * static_cast<std::size_t>(at[i]);
        const std::uint8_t* pb = rgb + 3 * static_cast<std::size_t>(at[i + 1]);
        // Read once: the stores below may alias the row as far as the compiler knows.
        const std::uint8_t ra = pa[0], ga = pa[1], ba = pa[2];
        const std::uint8_t rb = pb[0], gb = pb[1], bb = pb[2];
        r[i] = ra, g[i] = ga, b[i] = ba;
        r[i + 1] = rb, g[i + 1] = gb, b[i + 1] = bb;
        const std::uint32_t ia = t.axis[0][ra] + t.axis[1][ga] + t.axis[2][ba];
        const std::uint32_t ib = t.axis[0][rb] + t.axis[1][gb] + t.axis[2][bb];
        const FastWeights& ea = t.fast[ia >> 16];
        const FastWeights& eb = t.fast[ib >> 16];
        const std::uint16_t* ca = nodes + static_cast<std::size_t>(ia & 0xFFFFu) * kStride;
        const std::uint16_t* cb = nodes + static_cast<std::size_t>(ib & 0xFFFFu) * kStride;
        const __m256i pairs = Both(ea.pair.data(), eb.pair.data());
        __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
        Corner<0>(ca, cb, ea, eb, pairs, lo, hi);
        Corner<1>(ca, cb, ea, eb, pairs, lo, hi);
        Corner<2>(ca, cb, ea, eb, pairs, lo, hi);
        Corner<3>(ca, cb, ea, eb, pairs, lo, hi);
        const __m256i m = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_set1_epi32(static_cast<int>(ea.magic))),
            _mm_set1_epi32(static_cast<int>(eb.magic)), 1);
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(lo, m), kMagicShift);
        const __m256i odd =
            _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(lo, 32), m), kMagicShift);
        const __m256i q = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
        const __m256i values = _mm256_packs_epi32(q, q);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(first[i]), _mm256_castsi256_si128(values));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(first[i + 1]),
                         _mm256_extracti128_si256(values, 1));
        const __m256i w =
            _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_si256(hi, 8), m), kMagicShift);
        white[i] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(w)));
        white[i + 1] =
            static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(w, 1)));
    }
    return i;
}

#else

bool WideVectors() {
    return false;
}

void SetWideVectors(bool) {}

int AmountsWide(const std::uint16_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                int, std::uint16_t*) {
    return 0;
}

int WhitePlaneWide(const WhiteStepsWide&, const std::uint16_t*, const std::uint8_t*,
                   const std::uint8_t*, const std::uint8_t*, int, std::uint16_t*) {
    return 0;
}

int InterpolateFiveWide(const InterpTables&, const std::uint16_t*, const std::uint8_t*,
                        const std::int32_t*, int, std::uint16_t (*)[4], std::uint16_t*,
                        std::uint8_t*, std::uint8_t*, std::uint8_t*) {
    return 0;
}

#endif

}  // namespace imgprcs::colour::detail
