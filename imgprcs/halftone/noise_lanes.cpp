// The four-plane weighted noise kernel, compiled for AVX2 function by function and chosen at run
// time, so the library still runs on processors without it.
#include "noise_lanes.h"

#include <array>
#include <cstring>

#include "imgprcs/avx2_switch.h"
#include "imgprcs/halftone/noise_diffusion.h"
#include "tables/tables.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define HVQ9_NOISE_LANES 1
#include <immintrin.h>
#endif

namespace imgprcs::noise_lanes {

#if defined(HVQ9_NOISE_LANES)

namespace {

Avx2Switch& Switch() {
    static Avx2Switch s;
    return s;
}

// The noise entries at the place they take in a threshold, as words for the gathers.
const std::int32_t* NoiseThresholds() {
    static const std::array<std::int32_t, 4096> table = [] {
        std::array<std::int32_t, 4096> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i] = static_cast<std::int32_t>(halftone_tables::kNoise[i]) << 16;
        }
        return t;
    }();
    return table.data();
}

// The noise entries as bytes, the first kWordDots repeated past the end, so that a word's
// entries from any index are one run.
constexpr int kWordDots = 32;
const std::uint8_t* NoiseRuns() {
    static const std::array<std::uint8_t, 4096 + kWordDots> table = [] {
        std::array<std::uint8_t, 4096 + kWordDots> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i] = halftone_tables::kNoise[i & 4095];
        }
        return t;
    }();
    return table.data();
}

#define HVQ9_LANES __attribute__((target("avx2"), always_inline)) inline
#define HVQ9_LANES_LAMBDA __attribute__((target("avx2"), always_inline))

constexpr std::int32_t kSolid = 65280;

// Each dot is `e = (w >> m) + (reached ? r : b)` with `w = up + (2^m - 1) * left`: the weights of
// the ink level (m = 1 above 512, 2 above 32, 3 below and for blank pixels) and a threshold on w
// itself, so only the sum, one comparison and one select lie on the chain from a dot's error to
// the next. An inked pixel reaches its threshold when base + (w >> m) >= (level + noise) << 16,
// that is when w >= (((level + noise) << 16) - base) << m, exact in 32 bits; a blank pixel's
// term (w >> 3) reaches -0x30000 when w >= -0x180000; a solid pixel always reaches it.
struct Pixel {
    __m128i m;        // the weight's shift
    __m128i fixed;    // blank and solid lanes: their threshold on w
    __m128i normal;   // mask: inked and not solid (its noise index steps)
    __m128i inked;    // mask: not blank (the dot prints when the threshold is reached)
    __m128i reached;  // added past the threshold
    __m128i below;    // added short of it
    __m128i part;     // inked: ((v / 320) << 16) - base, to which the noise entry is added
};

// A value's weight shift, its base and, were it inked, its threshold part.
struct Terms {
    __m128i m;
    __m128i base;  // v << 8
    __m128i part;  // ((v / 320) << 16) - base
};

HVQ9_LANES Terms TermsOf(__m128i v) {
    Terms t;
    t.m = _mm_add_epi32(_mm_set1_epi32(3), _mm_add_epi32(_mm_cmpgt_epi32(v, _mm_set1_epi32(512)),
                                                         _mm_cmpgt_epi32(v, _mm_set1_epi32(32))));
    t.base = _mm_slli_epi32(v, 8);
    // v / 320 for every v below 2^16: (v * 52429) >> 24, the product unsigned.
    const __m128i level = _mm_srli_epi32(_mm_mullo_epi32(v, _mm_set1_epi32(52429)), 24);
    t.part = _mm_sub_epi32(_mm_slli_epi32(level, 16), t.base);
    return t;
}

HVQ9_LANES Pixel PixelOf(__m128i raw) {
    const __m128i v = _mm_min_epi32(raw, _mm_set1_epi32(kSolid));
    const __m128i zero = _mm_setzero_si128();
    const __m128i blank = _mm_cmpeq_epi32(v, zero);
    const __m128i solid = _mm_cmpeq_epi32(v, _mm_set1_epi32(kSolid));
    const Terms t = TermsOf(v);
    Pixel p;
    p.m = t.m;
    p.normal = _mm_andnot_si128(_mm_or_si128(blank, solid), _mm_set1_epi32(-1));
    p.inked = _mm_andnot_si128(blank, _mm_set1_epi32(-1));
    p.fixed = _mm_blendv_epi8(_mm_set1_epi32(INT32_MIN), _mm_set1_epi32(-0x180000), blank);
    p.reached = _mm_blendv_epi8(_mm_sub_epi32(t.base, _mm_set1_epi32(kNoiseDotUnit)),
                                _mm_set1_epi32(-0x950000), blank);
    p.below = _mm_blendv_epi8(t.base, _mm_set1_epi32(0x40000), blank);
    p.part = t.part;
    return p;
}

// A column of dots of every lane, carried along the line.
struct Chain {
    __m128i left;   // the error of the dot just made
    __m128i noise;  // each lane's noise index
    __m128i bits;   // the dots of the output word being built
};

// The error after `e` on the chain, with `up` above it: e2 = r + (w >> m) past the threshold,
// b + (w >> m) short of it (`shortOf`). Since w = (up - e) + 2^m e, w >> m is
// e + ((up - e) >> m): errors stay within +-2^26 (the seeds are small and every rule keeps the
// error a weighted mean of two errors plus at most 0xFF0000, or below the noise threshold), so
// nothing wraps and the two are equal. The chain through e is then four steps: the difference,
// the shifted sum and the sums with e, the comparison, the select.
HVQ9_LANES __m128i Next(__m128i e, __m128i up, __m128i m, __m128i threshold, __m128i reached,
                        __m128i below, __m128i& shortOf) {
    const __m128i d = _mm_sub_epi32(up, e);
    shortOf = _mm_cmpgt_epi32(threshold, _mm_add_epi32(d, _mm_sllv_epi32(e, m)));
    const __m128i s = _mm_srav_epi32(d, m);
    __m128i past = _mm_add_epi32(e, reached);
    __m128i shortSum = _mm_add_epi32(e, below);
    // Kept as sums with e, beside the shift: added the other way round, e would wait for it.
    asm("" : "+x"(past), "+x"(shortSum));
    return _mm_blendv_epi8(_mm_add_epi32(past, s), _mm_add_epi32(shortSum, s), shortOf);
}

template <bool LeftToRight>
HVQ9_LANES void Dot(Chain& c, const Pixel& p, const std::int32_t* noise, std::int32_t* here,
                    const std::int32_t* up) {
    const __m128i entry = _mm_i32gather_epi32(noise, c.noise, 4);
    const __m128i threshold =
        _mm_blendv_epi8(p.fixed, _mm_sllv_epi32(_mm_add_epi32(p.part, entry), p.m), p.normal);
    c.noise = _mm_and_si128(_mm_sub_epi32(c.noise, p.normal), _mm_set1_epi32(4095));
    __m128i shortOf;
    c.left = Next(c.left, _mm_load_si128(reinterpret_cast<const __m128i*>(up)), p.m, threshold,
                  p.reached, p.below, shortOf);
    _mm_store_si128(reinterpret_cast<__m128i*>(here), c.left);
    const __m128i dot = _mm_andnot_si128(shortOf, p.inked);
    // The word's first dot (leftmost) ends at its top bit either way.
    c.bits = LeftToRight ? _mm_sub_epi32(_mm_slli_epi32(c.bits, 1), dot)
                         : _mm_or_si128(_mm_srli_epi32(c.bits, 1),
                                        _mm_and_si128(dot, _mm_set1_epi32(INT32_MIN)));
}

// The input of pixels [first, first + count) in lane order; true when the pixels are whole and
// none is blank or solid.
HVQ9_LANES bool StagePixels(const FourLines& l, std::int32_t first, int count, bool whole,
                            __m128i* staged) {
    if (!whole) {
        for (int k = 0; k < count; ++k) {
            const std::int32_t x = first + k;
            staged[k] = _mm_setr_epi32(l.in[0][x], l.in[1][x], l.in[2][x], l.in[3][x]);
        }
        return false;
    }
    __m128i least = _mm_set1_epi16(-1);
    __m128i most = _mm_setzero_si128();
    for (int k = 0; k < count; k += 8) {
        __m128i a[kLanes];
        for (int c = 0; c < kLanes; ++c) {
            a[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.in[c] + first + k));
            least = _mm_min_epu16(least, a[c]);
            most = _mm_max_epu16(most, a[c]);
        }
        const __m128i t0 = _mm_unpacklo_epi16(a[0], a[1]), t1 = _mm_unpacklo_epi16(a[2], a[3]);
        const __m128i t2 = _mm_unpackhi_epi16(a[0], a[1]), t3 = _mm_unpackhi_epi16(a[2], a[3]);
        const __m128i u[4] = {_mm_unpacklo_epi32(t0, t1), _mm_unpackhi_epi32(t0, t1),
                              _mm_unpacklo_epi32(t2, t3), _mm_unpackhi_epi32(t2, t3)};
        for (int i = 0; i < 4; ++i) {
            staged[k + 2 * i] = _mm_cvtepu16_epi32(u[i]);
            staged[k + 2 * i + 1] = _mm_cvtepu16_epi32(_mm_srli_si128(u[i], 8));
        }
    }
    // No 0, and nothing at or past solid.
    const __m128i edge = _mm_or_si128(
        _mm_cmpeq_epi16(least, _mm_setzero_si128()),
        _mm_cmpeq_epi16(_mm_min_epu16(most, _mm_set1_epi16(-256)), _mm_set1_epi16(-256)));
    return _mm_testz_si128(edge, edge) != 0;
}

// A word of pixels that are all inked and not solid, the common case: every dot steps its
// lane's noise index, so a lane's entries for the word are one run of the table, and no lane
// needs the blank or solid rules. Scan step s of the word takes entry s of each run.
template <bool LeftToRight, bool Doubled>
HVQ9_LANES void PlainWord(Chain& c, const __m128i* staged, const std::uint8_t* runs,
                          std::int32_t* here, const std::int32_t* up) {
    constexpr int kPixels = Doubled ? kWordDots / 2 : kWordDots;
    // Runs of the four lanes, byte-interleaved: runs[q] holds scan steps 4q..4q+3, lane by lane.
    __m128i interleaved[kWordDots / 4];
    for (int h = 0; h < 2; ++h) {
        __m128i a[kLanes];
        const int n0 = _mm_extract_epi32(c.noise, 0), n1 = _mm_extract_epi32(c.noise, 1);
        const int n2 = _mm_extract_epi32(c.noise, 2), n3 = _mm_extract_epi32(c.noise, 3);
        a[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runs + n0 + 16 * h));
        a[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runs + n1 + 16 * h));
        a[2] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runs + n2 + 16 * h));
        a[3] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runs + n3 + 16 * h));
        const __m128i lo01 = _mm_unpacklo_epi8(a[0], a[1]), lo23 = _mm_unpacklo_epi8(a[2], a[3]);
        const __m128i hi01 = _mm_unpackhi_epi8(a[0], a[1]), hi23 = _mm_unpackhi_epi8(a[2], a[3]);
        interleaved[4 * h + 0] = _mm_unpacklo_epi16(lo01, lo23);
        interleaved[4 * h + 1] = _mm_unpackhi_epi16(lo01, lo23);
        interleaved[4 * h + 2] = _mm_unpacklo_epi16(hi01, hi23);
        interleaved[4 * h + 3] = _mm_unpackhi_epi16(hi01, hi23);
    }
    c.noise =
        _mm_and_si128(_mm_add_epi32(c.noise, _mm_set1_epi32(kWordDots)), _mm_set1_epi32(4095));
    const __m128i unit = _mm_set1_epi32(kNoiseDotUnit);
    __m128i bits = c.bits;
    // Dot k of the word at scan step s, of a pixel with shift m, base and threshold part.
    auto dot = [&](int k, int s, __m128i m, __m128i base, __m128i reached,
                   __m128i part) HVQ9_LANES_LAMBDA {
        // Lane c's byte of the step into bits 16-23 of its word: the entry at its place.
        const char b = static_cast<char>(4 * (s & 3));
        const __m128i pick =
            _mm_setr_epi8(-1, -1, b, -1, -1, -1, static_cast<char>(b + 1), -1, -1, -1,
                          static_cast<char>(b + 2), -1, -1, -1, static_cast<char>(b + 3), -1);
        const __m128i entry = _mm_shuffle_epi8(interleaved[s >> 2], pick);
        const __m128i threshold = _mm_sllv_epi32(_mm_add_epi32(part, entry), m);
        __m128i shortOf;
        c.left = Next(c.left, _mm_load_si128(reinterpret_cast<const __m128i*>(up + 8 * k)), m,
                      threshold, reached, base, shortOf);
        _mm_store_si128(reinterpret_cast<__m128i*>(here + 8 * k), c.left);
        // The dots left out, inverted at the end.
        bits = LeftToRight ? _mm_sub_epi32(_mm_slli_epi32(bits, 1), shortOf)
                           : _mm_or_si128(_mm_srli_epi32(bits, 1),
                                          _mm_and_si128(shortOf, _mm_set1_epi32(INT32_MIN)));
    };
    auto pixel = [&](int j) HVQ9_LANES_LAMBDA {
        const Terms t = TermsOf(staged[j]);
        const __m128i reached = _mm_sub_epi32(t.base, unit);
        if (Doubled) {
            const int first = LeftToRight ? 2 * j : 2 * j + 1;
            const int second = LeftToRight ? 2 * j + 1 : 2 * j;
            dot(first, LeftToRight ? first : kWordDots - 1 - first, t.m, t.base, reached, t.part);
            dot(second, LeftToRight ? second : kWordDots - 1 - second, t.m, t.base, reached,
                t.part);
        } else {
            dot(j, LeftToRight ? j : kWordDots - 1 - j, t.m, t.base, reached, t.part);
        }
    };
    if (LeftToRight) {
#pragma GCC unroll 32
        for (int j = 0; j < kPixels; ++j) {
            pixel(j);
        }
    } else {
#pragma GCC unroll 32
        for (int j = kPixels - 1; j >= 0; --j) {
            pixel(j);
        }
    }
    c.bits = _mm_xor_si128(bits, _mm_set1_epi32(-1));
}

// A word's pixels in lane order, and whether it is plain (see PlainWord).
struct StagedWord {
    __m128i pixels[kWordDots];
    bool plain;
};

template <bool Doubled>
HVQ9_LANES void StageWord(const FourLines& l, std::int32_t g, int count, StagedWord& w) {
    const std::int32_t firstDot = g * kWordDots;
    w.plain = StagePixels(l, Doubled ? firstDot / 2 : firstDot, Doubled ? (count + 1) / 2 : count,
                          count == kWordDots, w.pixels);
}

// Output word g of every lane: the `count` dots from dot 32 g, in scan order.
template <bool LeftToRight, bool Doubled>
HVQ9_LANES void Word(const FourLines& l, Chain& c, std::int32_t g, int count,
                     const StagedWord& word, std::int32_t* row, const std::int32_t* above,
                     const std::int32_t* noise, const std::uint8_t* runs) {
    constexpr int kPixels = Doubled ? kWordDots / 2 : kWordDots;
    const std::int32_t firstDot = g * kWordDots;
    const int pixels = Doubled ? (count + 1) / 2 : count;
    const __m128i* staged = word.pixels;
    const bool plain = word.plain;
    c.bits = _mm_setzero_si128();
    auto dotAt = [&](int k, const Pixel& p) HVQ9_LANES_LAMBDA {
        const std::int32_t x = firstDot + k;
        Dot<LeftToRight>(c, p, noise, row + 8 * x, above + 8 * x);
    };
    auto pixelAt = [&](int j) HVQ9_LANES_LAMBDA {
        const Pixel p = PixelOf(staged[j]);
        if (Doubled) {
            dotAt(LeftToRight ? 2 * j : 2 * j + 1, p);
            dotAt(LeftToRight ? 2 * j + 1 : 2 * j, p);
        } else {
            dotAt(j, p);
        }
    };
    if (plain) {
        PlainWord<LeftToRight, Doubled>(c, staged, runs, row + 8 * firstDot, above + 8 * firstDot);
    } else if (count == kWordDots) {
        if (LeftToRight) {
#pragma GCC unroll 4
            for (int j = 0; j < kPixels; ++j) {
                pixelAt(j);
            }
        } else {
#pragma GCC unroll 4
            for (int j = kPixels - 1; j >= 0; --j) {
                pixelAt(j);
            }
        }
    } else if (LeftToRight) {
        for (int j = 0; j < pixels; ++j) {
            pixelAt(j);
        }
        c.bits = _mm_sll_epi32(c.bits, _mm_cvtsi32_si128(kWordDots - count));
    } else {
        for (int j = pixels - 1; j >= 0; --j) {
            pixelAt(j);
        }
    }
    // Most significant byte first.
    const __m128i swapped = _mm_shuffle_epi8(
        c.bits, _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
    alignas(16) std::uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), swapped);
    if (count == kWordDots) {
        for (int lane = 0; lane < kLanes; ++lane) {
            std::memcpy(l.out[lane] + 4 * g, bytes + 4 * lane, 4);
        }
    } else {
        const std::size_t n = static_cast<std::size_t>((count + 7) / 8);
        for (int lane = 0; lane < kLanes; ++lane) {
            std::memcpy(l.out[lane] + 4 * g, bytes + 4 * lane, n);
        }
    }
}

template <bool LeftToRight, bool Doubled>
__attribute__((target("avx2"))) void Line(const FourLines& l, std::int32_t dots) {
    std::int32_t* const row = l.errors + kLanes * l.row;
    const std::int32_t* const above = l.errors + kLanes * l.above;
    const std::int32_t* const noise = NoiseThresholds();
    Chain c;
    c.left =
        _mm_load_si128(reinterpret_cast<const __m128i*>(LeftToRight ? row - 8 : row + 8 * dots));
    c.noise =
        _mm_setr_epi32(static_cast<int>(l.noise[0] & 4095u), static_cast<int>(l.noise[1] & 4095u),
                       static_cast<int>(l.noise[2] & 4095u), static_cast<int>(l.noise[3] & 4095u));
    const std::int32_t words = (dots + kWordDots - 1) / kWordDots;
    const auto countOf = [&](std::int32_t g) {
        return static_cast<int>(std::min<std::int32_t>(kWordDots, dots - g * kWordDots));
    };
    const std::uint8_t* const runs = NoiseRuns();
    // Words in scan order, each staged while the one before it runs: the staging then overlaps
    // that word's error chain instead of holding up the next.
    alignas(16) StagedWord staged[2];
    const auto wordAt = [&](std::int32_t i) { return LeftToRight ? i : words - 1 - i; };
    StageWord<Doubled>(l, wordAt(0), countOf(wordAt(0)), staged[0]);
    for (std::int32_t i = 0; i < words; ++i) {
        const std::int32_t g = wordAt(i);
        if (i + 1 < words) {
            StageWord<Doubled>(l, wordAt(i + 1), countOf(wordAt(i + 1)), staged[(i + 1) & 1]);
        }
        Word<LeftToRight, Doubled>(l, c, g, countOf(g), staged[i & 1], row, above, noise, runs);
    }
}

}  // namespace

bool Available() {
    return Switch().on();
}

void SetEnabled(bool on) {
    Switch().Set(on);
}

void DiffuseFour(const FourLines& l, bool leftToRight, bool doubled, std::int32_t dots) {
    if (leftToRight) {
        doubled ? Line<true, true>(l, dots) : Line<true, false>(l, dots);
    } else {
        doubled ? Line<false, true>(l, dots) : Line<false, false>(l, dots);
    }
}

#else

bool Available() {
    return false;
}

void SetEnabled(bool) {}

void DiffuseFour(const FourLines&, bool, bool, std::int32_t) {}

#endif

}  // namespace imgprcs::noise_lanes
