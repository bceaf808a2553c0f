// The AVX2 kernels, compiled for AVX2 function by function and chosen at run time, so the
// library still runs on processors without it.
#include "wide_vectors.h"

#include <cstring>

#include "imgprcs/avx2_switch.h"
#include "lut_tables.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define HVQ9_WIDE_VECTORS 1
#include <immintrin.h>
#endif

namespace imgprcs::colour::detail {

#if defined(HVQ9_WIDE_VECTORS)

namespace {

Avx2Switch& Switch() {
    static Avx2Switch s;
    return s;
}

#define HVQ9_AVX2 __attribute__((target("avx2"), always_inline)) inline
#define HVQ9_AVX2_LAMBDA __attribute__((target("avx2"), always_inline))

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

// a x w / 100 truncated, at most 65280, of 32-bit lanes below 2^24: as the single-precision
// quotient gives it (exact there), by the multiplier 2^37 / 100 rounded up, exact for every
// 32-bit dividend.
HVQ9_AVX2 __m256i Percent(__m256i aw) {
    const __m256i m = _mm256_set1_epi32(0x51EB851F);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(aw, m), 37);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(aw, 32), m), 5);
    return _mm256_min_epu32(_mm256_blend_epi32(even, odd, 0xAA), _mm256_set1_epi32(65280));
}

// Two 128-bit loads as the halves of one register.
HVQ9_AVX2 __m256i Both(const void* a, const void* b) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(a))),
        _mm_loadu_si128(static_cast<const __m128i*>(b)), 1);
}

template <int K, std::size_t Stride>
HVQ9_AVX2 void Corner(const std::uint16_t* ca, const std::uint16_t* cb, const FastWeights& ea,
                      const FastWeights& eb, __m256i pairs, __m256i& lo, __m256i& hi) {
    std::size_t oa = 0, ob = 0;
    if constexpr (K == 3) {
        oa = ob = kFarCorner * Stride;
    } else if constexpr (K != 0 && Stride == 4) {
        oa = std::size_t{ea.middle[K - 1]} * Stride, ob = std::size_t{eb.middle[K - 1]} * Stride;
    } else if constexpr (K != 0) {
        oa = ea.middleFive[K - 1], ob = eb.middleFive[K - 1];
    }
    const __m256i v = Both(ca + oa, cb + ob);
    const __m256i w = _mm256_shuffle_epi32(pairs, K * 0x55);
    lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(v, v), w));
    if constexpr (Stride != 4) {
        hi = _mm256_add_epi32(hi, _mm256_madd_epi16(v, w));
    }
}

// Two pixels' cells side by side, one in each 128-bit half: per corner one multiply-add of the
// doubled K, Y, C, M with the weight's pair (and, for five outputs, one of the whole node, whose
// third 32-bit lane is white x weight, the node holding white twice). Gives K, Y, C, M of pixel
// i in the low 32-bit lanes and of pixel i + 1 in the high ones; the white sums in hi and the
// divisors' multipliers in m.
template <std::size_t Stride>
HVQ9_AVX2 __m256i Interpolate2(const InterpTables& t, const std::uint16_t* nodes,
                               const std::uint16_t* node, const std::uint16_t* entry, __m256i& m,
                               __m256i& hi) {
    const FastWeights& ea = t.fast[entry[0]];
    const FastWeights& eb = t.fast[entry[1]];
    const std::uint16_t* ca = nodes + node[0];
    const std::uint16_t* cb = nodes + node[1];
    const __m256i pairs = Both(ea.pair.data(), eb.pair.data());
    __m256i lo = _mm256_setzero_si256();
    hi = _mm256_setzero_si256();
    Corner<0, Stride>(ca, cb, ea, eb, pairs, lo, hi);
    Corner<1, Stride>(ca, cb, ea, eb, pairs, lo, hi);
    Corner<2, Stride>(ca, cb, ea, eb, pairs, lo, hi);
    Corner<3, Stride>(ca, cb, ea, eb, pairs, lo, hi);
    m = Both(&ea.magic, &eb.magic);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(lo, m), kMagicShift);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(lo, 32), m);
    // The odd quotients from bit 44 of their products to bit 32 of their lanes.
    return _mm256_blend_epi32(even, _mm256_srli_epi64(odd, kMagicShift - 32), 0xAA);
}

// The colour calibration of the values of Interpolate2, 32-bit lanes K, Y, C, M of two pixels,
// from the four curve tables at `curves` plus 0, 1, 2 and 3 times `stride` entries (each table
// readable one entry past 4080); K, Y, C, M of both pixels as eight 16-bit values.
HVQ9_AVX2 __m256i CurveWords(__m256i q, const std::uint16_t* curves, __m256i planes) {
    const __m256i at = _mm256_add_epi32(_mm256_min_epu32(q, _mm256_set1_epi32(4080)), planes);
#if defined(__SANITIZE_ADDRESS__)
    CheckReach(curves, at);
#endif
    return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(curves), at, 2),
                            _mm256_set1_epi32(0xFFFF));
}

HVQ9_AVX2 __m128i Calibrate2(__m256i q, const std::uint16_t* curves, __m256i planes) {
    const __m256i v = CurveWords(q, curves, planes);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08));
}

// The same for the values of two calls of Interpolate2, pixels i, i + 1 in a and i + 2, i + 3 in
// b: K, Y, C, M of the four pixels in order.
HVQ9_AVX2 __m256i Calibrate4(__m256i a, __m256i b, const std::uint16_t* curves, __m256i planes) {
    // The pack gives the 64-bit lanes of pixels i, i + 2, i + 1, i + 3.
    return _mm256_permute4x64_epi64(
        _mm256_packus_epi32(CurveWords(a, curves, planes), CurveWords(b, curves, planes)), 0xD8);
}

HVQ9_AVX2 __m256i PlaneSteps(std::int32_t stride) {
    return _mm256_setr_epi32(0, stride, 2 * stride, 3 * stride, 0, stride, 2 * stride, 3 * stride);
}

}  // namespace

bool WideVectors() {
    return Switch().on();
}

void SetWideVectors(bool on) {
    Switch().Set(on);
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
    // With no floor or one within the cap, any white but 0 is the scaled value clamped between
    // them: two steps for the five of the general form.
    const bool clamp = !st.floorOn || st.floor <= st.cap;
    const __m256i least = _mm256_set1_epi16(static_cast<short>(st.floorOn ? st.floor : 0));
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
        __m256i v;
        if (clamp) {
            v = _mm256_andnot_si256(_mm256_cmpeq_epi16(x, zero),
                                    _mm256_min_epu16(_mm256_max_epu16(x, least), cap));
        } else {
            const __m256i capped = _mm256_min_epu16(x, cap);
            const __m256i under = _mm256_andnot_si256(
                _mm256_or_si256(_mm256_cmpeq_epi16(x, zero),
                                _mm256_cmpeq_epi16(_mm256_max_epu16(x, floor), x)),
                _mm256_and_si256(floorOn, _mm256_cmpeq_epi16(capped, x)));
            v = Select(under, floor, capped);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
    return i;
}

namespace {

// Shuffle masks taking byte 3j + channel of 48 bytes from the 16-byte part that holds it.
struct ChannelMasks {
    alignas(16) std::int8_t m[3][3][16];  // channel, part, byte

    constexpr ChannelMasks() : m{} {
        for (int channel = 0; channel < 3; ++channel) {
            for (int j = 0; j < 16; ++j) {
                const int at = 3 * j + channel;
                for (int part = 0; part < 3; ++part) {
                    m[channel][part][j] = static_cast<std::int8_t>(at / 16 == part ? at % 16 : -1);
                }
            }
        }
    }
};
constexpr ChannelMasks kChannelMasks;

HVQ9_AVX2 __m128i Channel(const __m128i* x, int channel) {
    const auto mask = [channel](int part) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(kChannelMasks.m[channel][part]));
    };
    return _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(x[0], mask(0)), _mm_shuffle_epi8(x[1], mask(1))),
        _mm_shuffle_epi8(x[2], mask(2)));
}

// Red, green and blue of sixteen pixels in a row from 48 bytes.
HVQ9_AVX2 void Deinterleave16(const std::uint8_t* p, __m128i& r, __m128i& g, __m128i& b) {
    const __m128i x[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
    r = Channel(x, 0), g = Channel(x, 1), b = Channel(x, 2);
}

// Per channel value v the cell v / 16 and the fraction v % 16, 255 being cell 15 at 16.
HVQ9_AVX2 void Split(__m128i v8, __m256i& cell, __m256i& f) {
    const __m256i v = _mm256_cvtepu8_epi16(v8);
    cell = _mm256_srli_epi16(v, 4);
    f = _mm256_sub_epi16(_mm256_and_si256(v, _mm256_set1_epi16(15)),
                         _mm256_cmpeq_epi16(v, _mm256_set1_epi16(255)));
}

// Index r x 289 + g x 17 + b, times `stride`.
HVQ9_AVX2 __m256i Index(__m256i r, __m256i g, __m256i b, short stride) {
    return _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(r, _mm256_set1_epi16(static_cast<short>(289 * stride))),
                         _mm256_mullo_epi16(g, _mm256_set1_epi16(static_cast<short>(17 * stride)))),
        _mm256_mullo_epi16(b, _mm256_set1_epi16(stride)));
}

// Node array position of the first corner and weight entry of sixteen pixels, as the axis
// tables give them.
HVQ9_AVX2 void Cells16(__m128i r8, __m128i g8, __m128i b8, short stride, std::uint16_t* node,
                       std::uint16_t* entry) {
    __m256i cr, fr, cg, fg, cb, fb;
    Split(r8, cr, fr);
    Split(g8, cg, fg);
    Split(b8, cb, fb);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(node), Index(cr, cg, cb, stride));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(entry), Index(fr, fg, fb, 1));
}

HVQ9_AVX2 __m128i Bytes(const std::uint8_t* v) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
}

}  // namespace

namespace {

HVQ9_AVX2 __m256i Widen8(const std::uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

HVQ9_AVX2 void Narrow8(__m256i v, std::uint16_t* p) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(_mm256_permute4x64_epi64(
                                                        _mm256_packus_epi32(v, v), 0x08)));
}

// A colour plane's value scaled by f where `scaled`, 0 where K alone is over the limit.
HVQ9_AVX2 __m256i Limited(__m256i v, __m256 f, __m256i scaled, __m256i kOver) {
    const __m256i x = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(v), f));
    return _mm256_andnot_si256(kOver, Select(scaled, x, v));
}

}  // namespace

__attribute__((target("avx2"))) int LimitPlainWide(std::int32_t limit, std::uint16_t* const* kycm,
                                                   int n) {
    const __m256i lim = _mm256_set1_epi32(limit);
    std::uint16_t* const pk = kycm[0];
    std::uint16_t* const py = kycm[1];
    std::uint16_t* const pc = kycm[2];
    std::uint16_t* const pm = kycm[3];
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i k = Widen8(pk + i), y = Widen8(py + i), c = Widen8(pc + i),
                      m = Widen8(pm + i);
        const __m256i s = _mm256_add_epi32(_mm256_add_epi32(y, c), m);
        const __m256i over = _mm256_cmpgt_epi32(_mm256_add_epi32(k, s), lim);
        if (_mm256_testz_si256(over, over)) {
            continue;
        }
        const __m256i kOver = _mm256_cmpgt_epi32(k, lim);
        const __m256i scaled = _mm256_andnot_si256(kOver, over);
        // Lanes not scaled may divide by 0; their quotients are not used.
        const __m256 f =
            _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(lim, k)), _mm256_cvtepi32_ps(s));
        Narrow8(Select(kOver, lim, k), pk + i);
        Narrow8(Limited(y, f, scaled, kOver), py + i);
        Narrow8(Limited(c, f, scaled, kOver), pc + i);
        Narrow8(Limited(m, f, scaled, kOver), pm + i);
    }
    return i;
}

__attribute__((target("avx2"))) int SpreadWide(const std::uint16_t (*kycm)[4], int n,
                                               std::uint16_t* const* planes) {
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        // Pixels 2k and 2k + 1 in the low half, 2k + 8 and 2k + 9 in the high one: the 128-bit
        // transpose in each half gives pixels 0 to 7 and 8 to 15 of each plane.
        const __m256i x0 = Both(kycm[i], kycm[i + 8]), x1 = Both(kycm[i + 2], kycm[i + 10]);
        const __m256i x2 = Both(kycm[i + 4], kycm[i + 12]), x3 = Both(kycm[i + 6], kycm[i + 14]);
        const __m256i t0 = _mm256_unpacklo_epi16(x0, x1), t1 = _mm256_unpackhi_epi16(x0, x1);
        const __m256i t2 = _mm256_unpacklo_epi16(x2, x3), t3 = _mm256_unpackhi_epi16(x2, x3);
        const __m256i u0 = _mm256_unpacklo_epi16(t0, t1), u1 = _mm256_unpackhi_epi16(t0, t1);
        const __m256i u2 = _mm256_unpacklo_epi16(t2, t3), u3 = _mm256_unpackhi_epi16(t2, t3);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[0] + i),
                            _mm256_unpacklo_epi64(u0, u2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[1] + i),
                            _mm256_unpackhi_epi64(u0, u2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[2] + i),
                            _mm256_unpacklo_epi64(u1, u3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[3] + i),
                            _mm256_unpackhi_epi64(u1, u3));
    }
    return i;
}

__attribute__((target("avx2"))) void CellsWide(const std::uint8_t* rgb, const std::int32_t* at,
                                               int n, std::uint8_t* r, std::uint8_t* g,
                                               std::uint8_t* b, const Cells& cells) {
    const auto stride = static_cast<short>(cells.stride);
    int i = 0;
    if (n > 0 && at[n - 1] - at[0] == n - 1) {
        // Single pixels in a row, as in noisy content.
        const std::uint8_t* p = rgb + 3 * static_cast<std::size_t>(at[0]);
        for (; i + 16 <= n; i += 16) {
            __m128i vr, vg, vb;
            Deinterleave16(p + 3 * static_cast<std::size_t>(i), vr, vg, vb);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), vr);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), vg);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), vb);
            Cells16(vr, vg, vb, stride, cells.node + i, cells.entry + i);
        }
    }
    for (int k = i; k < n; ++k) {
        const std::uint8_t* p = rgb + 3 * static_cast<std::size_t>(at[k]);
        r[k] = p[0], g[k] = p[1], b[k] = p[2];
    }
    for (; i < n; i += 16) {
        Cells16(Bytes(r + i), Bytes(g + i), Bytes(b + i), stride, cells.node + i, cells.entry + i);
    }
}

namespace {

// How many pixels ahead the interpolation asks for the weight entries.
constexpr int kAhead = 8;

// The wide interpolation of N outputs from the cells, through the colour curves where
// `Calibrated`; for five outputs the white to white[i].
template <int N, bool Calibrated>
HVQ9_AVX2 int InterpolateCells(const InterpTables& t, const std::uint16_t* nodes,
                               const CurveSet* curves, const Cells& cells, int n,
                               std::uint16_t (*first)[4], std::uint16_t* white) {
    const __m256i planes = PlaneSteps(Calibrated ? curves->stride : 0);
    const std::uint16_t* const k = Calibrated ? curves->k : nullptr;
    const std::uint16_t* const node = cells.node;
    const std::uint16_t* const entry = cells.entry;
    // Both whites of pixels i and i + 1, from 32-bit lanes 2 and 6, as one 32-bit store.
    const auto whites = [white](int i, __m256i m, __m256i hi) HVQ9_AVX2_LAMBDA {
        const __m256i w =
            _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_si256(hi, 8), m), kMagicShift);
        const __m256i both =
            _mm256_permutevar8x32_epi32(w, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0));
        const int packed = _mm_cvtsi128_si32(
            _mm_packus_epi32(_mm256_castsi256_si128(both), _mm256_castsi256_si128(both)));
        std::memcpy(white + i, &packed, sizeof packed);
    };
    int i = 0;
    if constexpr (Calibrated) {
        // Four pixels at a time: one pack and one store for both curve reads.
        for (; i + 4 <= n; i += 4) {
            // The weight entries of noisy content are spread over more than the first-level
            // cache holds: asked for some pixels ahead.
            if (i + kAhead + 4 <= n) {
                for (int a = 0; a < 4; ++a) {
                    _mm_prefetch(reinterpret_cast<const char*>(&t.fast[entry[i + kAhead + a]]),
                                 _MM_HINT_T0);
                }
            }
            __m256i ma, ha, mb, hb;
            const __m256i qa = Interpolate2<NodeStride(N)>(t, nodes, node + i, entry + i, ma, ha);
            const __m256i qb =
                Interpolate2<NodeStride(N)>(t, nodes, node + i + 2, entry + i + 2, mb, hb);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(first[i]),
                                Calibrate4(qa, qb, k, planes));
            if constexpr (N == 5) {
                whites(i, ma, ha);
                whites(i + 2, mb, hb);
            }
        }
    }
    for (; i + 2 <= n; i += 2) {
        if (i + kAhead + 2 <= n) {
            _mm_prefetch(reinterpret_cast<const char*>(&t.fast[entry[i + kAhead]]), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(&t.fast[entry[i + kAhead + 1]]),
                         _MM_HINT_T0);
        }
        __m256i m, hi;
        const __m256i q = Interpolate2<NodeStride(N)>(t, nodes, node + i, entry + i, m, hi);
        if constexpr (Calibrated) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(first[i]), Calibrate2(q, k, planes));
        } else {
            const __m256i values = _mm256_packs_epi32(q, q);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(first[i]),
                             _mm256_castsi256_si128(_mm256_permute4x64_epi64(values, 0x08)));
        }
        if constexpr (N == 5) {
            whites(i, m, hi);
        }
    }
    return i;
}

}  // namespace

__attribute__((target("avx2"))) int InterpolateFourWide(const InterpTables& t,
                                                        const std::uint16_t* nodes,
                                                        const CurveSet& curves, const Cells& cells,
                                                        int n, std::uint16_t (*out)[4]) {
    return InterpolateCells<4, true>(t, nodes, &curves, cells, n, out, nullptr);
}

__attribute__((target("avx2"))) int InterpolateFiveWide(const InterpTables& t,
                                                        const std::uint16_t* nodes,
                                                        const CurveSet* curves, const Cells& cells,
                                                        int n, std::uint16_t (*first)[4],
                                                        std::uint16_t* white) {
    return curves != nullptr ? InterpolateCells<5, true>(t, nodes, curves, cells, n, first, white)
                             : InterpolateCells<5, false>(t, nodes, curves, cells, n, first, white);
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

void CellsWide(const std::uint8_t*, const std::int32_t*, int, std::uint8_t*, std::uint8_t*,
               std::uint8_t*, const Cells&) {}

int LimitPlainWide(std::int32_t, std::uint16_t* const*, int) {
    return 0;
}

int SpreadWide(const std::uint16_t (*)[4], int, std::uint16_t* const*) {
    return 0;
}

int InterpolateFourWide(const InterpTables&, const std::uint16_t*, const CurveSet&, const Cells&,
                        int, std::uint16_t (*)[4]) {
    return 0;
}

int InterpolateFiveWide(const InterpTables&, const std::uint16_t*, const CurveSet*, const Cells&,
                        int, std::uint16_t (*)[4], std::uint16_t*) {
    return 0;
}

#endif

}  // namespace imgprcs::colour::detail
