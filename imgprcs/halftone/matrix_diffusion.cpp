// Matrix-modulated error diffusion, types 2, 3 and 5.
#include "imgprcs/halftone/matrix_diffusion.h"

#include <algorithm>
#include <array>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "imgprcs/halftone/noise_diffusion.h"
#include "tables/tables.h"

namespace imgprcs {
namespace {

constexpr int kSide = 256;
constexpr std::size_t kCells = kSide * kSide;

// Plane of each record and its matrix orientation: 0 as stored, 1 rows reversed, 2 rows in
// reverse order, 3 both.
constexpr int kRecordPlane[kMatrixRecords] = {0, 2, 3, 1, 4};
constexpr int kRecordOrientation[kMatrixRecords] = {0, 1, 2, 3, 1};
constexpr int kPlaneRecord[kMatrixRecords] = {0, 3, 1, 2, 4};

// Row state: row written, previous-row offset, row-before-previous offset, next state.
struct RowState {
    int written;
    int previous;
    int beforePrevious;
    int next;
};
constexpr RowState kRowStates[3] = {{0, 1, 2, 1}, {2, -2, -1, 2}, {1, 1, -1, 0}};

std::size_t Oriented(int orientation, int y, int x) {
    const int yy = (orientation & 2) != 0 ? kSide - 1 - y : y;
    const int xx = (orientation & 1) != 0 ? kSide - 1 - x : x;
    return static_cast<std::size_t>(yy * kSide + xx);
}

// Seed matrix by orientation, built once and read-only afterwards.
const std::array<std::vector<std::int16_t>, 4>& SeedOrientations() {
    static const std::array<std::vector<std::int16_t>, 4> table = [] {
        std::array<std::vector<std::int16_t>, 4> t;
        for (int o = 0; o < 4; ++o) {
            t[static_cast<std::size_t>(o)].resize(kCells);
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    t[static_cast<std::size_t>(o)][static_cast<std::size_t>(y * kSide + x)] =
                        halftone_tables::kSeedMatrix[Oriented(o, y, x)];
                }
            }
        }
        return t;
    }();
    return table;
}

const std::array<std::int16_t, 65281>& ValueTable() {
    static const std::array<std::int16_t, 65281> table = [] {
        std::array<std::int16_t, 65281> t{};
        for (std::int64_t x = 0; x <= 65280; ++x) {
            t[static_cast<std::size_t>(x)] =
                static_cast<std::int16_t>((x * 1023 * 2 + 65280) / (2 * 65280));
        }
        return t;
    }();
    return table;
}

inline std::int16_t W16(int v) {
    return static_cast<std::int16_t>(v);
}

struct Kernel {
    std::int16_t* e;               // error entry of the first dot, in the written row
    int previous, beforePrevious;  // row offsets
    const std::uint16_t* in;
    std::uint8_t* out;
    std::int32_t dots;
    const std::int16_t* threshold;  // this record's orientation, for its level count
    const std::int16_t* seed;
    const std::int16_t* p;
    const std::int32_t* steps;  // four-level steps, or null
    const std::array<std::int16_t, 65281>* values;
};

// R records of a group over one line, side by side: each record's error chain is long (every
// dot needs the one just stored), so independent records interleaved keep the processor busy.
// The column counter starts at x0; y is the row counter. The two dots just stored and the three
// previous-row neighbours stay in registers; only the entries ahead are loaded.
template <int Levels, bool LeftToRight, bool Doubled, int R>
void RunRecords(const Kernel* ks, int x0, int y) {
    constexpr int kStep = LeftToRight ? 3 : -3;
    constexpr int kBits = Levels == 2 ? 1 : 2;
    constexpr int kPerByte = 8 / kBits;
    constexpr int kSeedLimit = Levels == 2 ? 2 : 1;
    // Read-only per record: stays in memory, off the error chain.
    struct Fixed {
        const std::uint16_t* in;
        std::uint8_t* out;
        const std::int16_t* thr;
        const std::int16_t* seed;
        int p1, p2, p3, p7, p8, release, weak;
        int take1, take2, take3;    // P6, P5, P4
        const std::int32_t* steps;  // the record's level steps, or null
        int span;                   // their last index
    } fx[R];
    // Carried from dot to dot: small arrays indexed by unrolled constants, so they live in
    // registers.
    std::int16_t* e[R];
    int back[R], back2[R], upBehind[R], up[R];
    unsigned byte[R];
    const int po = ks[0].previous;
    const int ppo = ks[0].beforePrevious;
    const std::int32_t dots = ks[0].dots;
    const std::int16_t* __restrict values = ks[0].values->data();
    for (int r = 0; r < R; ++r) {
        const Kernel& k = ks[r];
        Fixed& f = fx[r];
        f.in = k.in;
        f.out = k.out;
        f.thr = k.threshold + y * kSide;
        f.seed = k.seed + y * kSide;
        f.p1 = k.p[0];
        f.p2 = k.p[1];
        f.p3 = k.p[2];
        f.p7 = k.p[6];
        f.p8 = k.p[7];
        f.release = -(f.p8 / 4);
        f.weak = -(f.p8 / 16);
        f.take1 = k.p[5];
        f.take2 = k.p[4];
        f.take3 = k.p[3];
        f.steps = k.steps;
        f.span = k.steps != nullptr ? f.p1 - f.p3 + 1 : 0;
        e[r] = k.e;
        back[r] = k.e[-kStep];
        back2[r] = k.e[-2 * kStep];
        upBehind[r] = k.e[po - kStep];
        up[r] = k.e[po];
        byte[r] = 0;
    }
    int x = x0;
    // One dot of record r at column c; the level it prints.
    auto dot = [&](int r, std::int32_t c) __attribute__((always_inline))->unsigned {
        const Fixed& f = fx[r];
        std::int16_t* const at = e[r];
        const int upAhead = at[po + kStep];
        const int v = values[std::min<unsigned>(f.in[c >> (Doubled ? 1 : 0)], 65280u)];
        // Everything but the dot just stored first, so the chain through it stays short.
        const int rest = 2 * up[r] + at[ppo] + upBehind[r] + upAhead + back2[r];
        const int sum = W16(rest + 2 * back[r]);
        int t = W16(v + (sum >> 3));
        const int thr = f.thr[x];
        unsigned level = 0;
        if (v == 0) {
            t = W16(t + 1);
            if (t >= thr + f.p7) {
                t = W16(t - f.p8);
            }
        } else {
            const int d = t - thr;
            if (Levels == 2) {
                level = d >= f.p1 ? 1u : 0u;
                t = W16(t - (f.take3 & -static_cast<int>(level)));  // no branch
            } else if (f.steps != nullptr) {
                // Level and amount in one load, without a branch.
                const std::int32_t step = f.steps[std::clamp(d - f.p3 + 1, 0, f.span)];
                level = static_cast<unsigned>(step & 3);
                t = W16(t - (step >> 2));
            } else if (d >= f.p1) {
                level = 3;
                t = W16(t - f.take3);
            } else if (d >= f.p2) {
                level = 2;
                t = W16(t - f.take2);
            } else if (d >= f.p3) {
                level = 1;
                t = W16(t - f.take1);
            }
            // Seed cells release negative error as an extra dot.
            if ((f.seed[x] < kSeedLimit) & (level == 0)) {  // rarely true: one branch
                if (t < f.release) {
                    level = 1;
                    t = W16(t - f.p8);
                } else if (t < f.weak) {
                    level = 1;
                    t = W16(t - f.take1);
                }
            }
            t = std::min(t, v);
        }
        *at = W16(t);
        e[r] = at + kStep;
        back2[r] = back[r];
        back[r] = W16(t);
        upBehind[r] = up[r];
        up[r] = upAhead;
        return level;
    };
    // One column of every record, its level put at `shift` of the byte being built.
    auto column = [&](std::int32_t c, int shift) __attribute__((always_inline)) {
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            byte[r] |= dot(r, c) << shift;
        }
        x = (x + (LeftToRight ? 1 : 255)) & 255;
    };
    auto store = [&](std::int32_t b) __attribute__((always_inline)) {
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            fx[r].out[b] = static_cast<std::uint8_t>(byte[r]);
            byte[r] = 0;
        }
    };
    // Whole bytes with constant bit positions; the partial last byte on its own.
    const std::int32_t full = dots / kPerByte;
    const int tail = static_cast<int>(dots % kPerByte);
    if (LeftToRight) {
        for (std::int32_t b = 0; b < full; ++b) {
#pragma GCC unroll 8
            for (int k = 0; k < kPerByte; ++k) {
                column(b * kPerByte + k, (kPerByte - 1 - k) * kBits);
            }
            store(b);
        }
        if (tail != 0) {
            for (int k = 0; k < tail; ++k) {
                column(full * kPerByte + k, (kPerByte - 1 - k) * kBits);
            }
            store(full);
        }
    } else {
        if (tail != 0) {
            for (int k = tail - 1; k >= 0; --k) {
                column(full * kPerByte + k, (kPerByte - 1 - k) * kBits);
            }
            store(full);
        }
        for (std::int32_t b = full - 1; b >= 0; --b) {
#pragma GCC unroll 8
            for (int k = kPerByte - 1; k >= 0; --k) {
                column(b * kPerByte + k, (kPerByte - 1 - k) * kBits);
            }
            store(b);
        }
    }
}

#ifdef __SSE2__
// Four or five records side by side in the lanes of one vector: their error chains advance
// together, one column per step, so the chain's latency is paid once for all of them. What does
// not depend on the dot just stored (the previous rows' share of the sum, the value) is gathered
// into lane order a chunk of columns ahead, and the line's thresholds by matrix column once.
constexpr int kLanes = 8;
constexpr int kChunk = 64;

struct alignas(16) LaneThresholds {
    __m128i a1, a2, a3;  // t above these reaches level 3, 2, 1 (two levels: a1 only)
    __m128i a7;          // blank pixels: t above this gives up P8
    __m128i seed;        // all ones on seed cells
};

// thr - 1 + p within 16 bits: the comparison t >= thr + p is then t > this, exact as long as
// the sum does not fall below the range (see LanesFit).
std::int16_t Above(int thr, int p) {
    return static_cast<std::int16_t>(std::clamp(thr - 1 + p, -32768, 32767));
}

// Lane tables of one line: row y of each record's threshold and seed matrices.
template <int R>
void BuildLaneThresholds(const Kernel* ks, const int* levels, int y, LaneThresholds* tt) {
    for (int x = 0; x < kSide; ++x) {
        alignas(16) std::int16_t a[5][kLanes] = {};
        for (int r = 0; r < R; ++r) {
            const std::int16_t* p = ks[r].p;
            const int thr = ks[r].threshold[y * kSide + x];
            const bool four = levels[r] == 4;
            a[0][r] = Above(thr, p[0]);
            a[1][r] = four ? Above(thr, p[1]) : std::int16_t{32767};
            a[2][r] = four ? Above(thr, p[2]) : std::int16_t{32767};
            a[3][r] = Above(thr, p[6]);
            a[4][r] = ks[r].seed[y * kSide + x] < (four ? 1 : 2) ? std::int16_t{-1} : 0;
        }
        __m128i* to = &tt[x].a1;
        for (int i = 0; i < 5; ++i) {
            _mm_store_si128(to + i, _mm_load_si128(reinterpret_cast<const __m128i*>(a[i])));
        }
    }
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Two-level dots at the even bits of a 16-bit word, packed into its low byte.
inline unsigned EvenBits(unsigned w) {
    w = (w | (w >> 1)) & 0x3333u;
    w = (w | (w >> 2)) & 0x0F0Fu;
    return (w | (w >> 4)) & 0xFFu;
}

// Gathered lane j of the deinterleave holds column kGathered[j] of the eight.
constexpr int kGathered[kLanes] = {0, 3, 6, 1, 4, 7, 2, 5};

// Rows become columns.
inline void Transpose(__m128i* a) {
    const __m128i b0 = _mm_unpacklo_epi16(a[0], a[1]), b1 = _mm_unpackhi_epi16(a[0], a[1]);
    const __m128i b2 = _mm_unpacklo_epi16(a[2], a[3]), b3 = _mm_unpackhi_epi16(a[2], a[3]);
    const __m128i b4 = _mm_unpacklo_epi16(a[4], a[5]), b5 = _mm_unpackhi_epi16(a[4], a[5]);
    const __m128i b6 = _mm_unpacklo_epi16(a[6], a[7]), b7 = _mm_unpackhi_epi16(a[6], a[7]);
    const __m128i c0 = _mm_unpacklo_epi32(b0, b2), c1 = _mm_unpackhi_epi32(b0, b2);
    const __m128i c2 = _mm_unpacklo_epi32(b1, b3), c3 = _mm_unpackhi_epi32(b1, b3);
    const __m128i c4 = _mm_unpacklo_epi32(b4, b6), c5 = _mm_unpackhi_epi32(b4, b6);
    const __m128i c6 = _mm_unpacklo_epi32(b5, b7), c7 = _mm_unpackhi_epi32(b5, b7);
    a[0] = _mm_unpacklo_epi64(c0, c4);
    a[1] = _mm_unpackhi_epi64(c0, c4);
    a[2] = _mm_unpacklo_epi64(c1, c5);
    a[3] = _mm_unpackhi_epi64(c1, c5);
    a[4] = _mm_unpacklo_epi64(c2, c6);
    a[5] = _mm_unpackhi_epi64(c2, c6);
    a[6] = _mm_unpacklo_epi64(c3, c7);
    a[7] = _mm_unpackhi_epi64(c3, c7);
}

// MatrixValue of four inputs in 32-bit lanes: with u = 1023x + 32640 for x up to 65280,
// floor(u / 65280) is (u + u / 2^8 + u / 2^16 + 4) / 2^16 exactly.
inline __m128i Values32(__m128i x) {
    const __m128i u = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(x, 10), x), _mm_set1_epi32(32640));
    const __m128i s = _mm_add_epi32(_mm_add_epi32(u, _mm_srli_epi32(u, 8)),
                                    _mm_add_epi32(_mm_srli_epi32(u, 16), _mm_set1_epi32(4)));
    return _mm_srli_epi32(s, 16);
}

// MatrixValue of eight inputs, those above 65280 taken as 65280.
inline __m128i Values(__m128i x) {
    x = _mm_sub_epi16(x, _mm_subs_epu16(x, _mm_set1_epi16(static_cast<short>(65280))));
    const __m128i zero = _mm_setzero_si128();
    return _mm_packs_epi32(Values32(_mm_unpacklo_epi16(x, zero)),
                           Values32(_mm_unpackhi_epi16(x, zero)));
}
inline __m128i Values(const std::uint16_t* in) {
    return Values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
}
// Four pixels, each for two dots.
inline __m128i DoubledValues(const std::uint16_t* in) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
    return Values(_mm_unpacklo_epi16(x, x));
}

template <bool LeftToRight, bool Doubled, int R>
void RunLanes(const Kernel* ks, const int* levels, int x0, int y, LaneThresholds* tt) {
    constexpr int kStep = LeftToRight ? 3 : -3;
    const int po = ks[0].previous;
    const int ppo = ks[0].beforePrevious;
    const std::int32_t dots = ks[0].dots;
    const std::int16_t* __restrict values = ks[0].values->data();
    BuildLaneThresholds<R>(ks, levels, y, tt);
    std::int16_t* base[R];  // column 0 of each record's written row
    alignas(16) std::int16_t c[8][kLanes] = {};
    for (int r = 0; r < R; ++r) {
        const std::int16_t* p = ks[r].p;
        base[r] = ks[r].e - (LeftToRight ? 0 : 3 * (dots - 1));
        c[0][r] = p[3];
        c[1][r] = p[4];
        c[2][r] = p[5];
        c[3][r] = p[7];
        c[4][r] = static_cast<std::int16_t>(-(p[7] / 4));
        c[5][r] = static_cast<std::int16_t>(-(p[7] / 16));
        c[6][r] = levels[r] == 4 ? 2 : 0;
        c[7][r] = ks[r].e[-kStep];
    }
    const auto lane = [&](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(c[i])); };
    const __m128i take3 = lane(0), take2 = lane(1), take1 = lane(2), p8 = lane(3);
    const __m128i release = lane(4), weak = lane(5), high = lane(6);
    __m128i back = lane(7);
    for (int r = 0; r < R; ++r) {
        c[7][r] = ks[r].e[-2 * kStep];
    }
    __m128i back2 = lane(7);
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    alignas(16) std::int16_t sp[kChunk][kLanes] = {};  // previous rows' share of the sum
    alignas(16) std::int16_t sv[kChunk][kLanes] = {};  // values
    alignas(16) std::int16_t st[kChunk][kLanes];       // errors stored
    int x = x0;
    __m128i acc = zero;
    // One column k of the chunk, all lanes; the level joins `acc`.
    auto step = [&](int k) __attribute__((always_inline)) {
        const LaneThresholds& th = tt[x];
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(sv[k]));
        const __m128i rest =
            _mm_add_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(sp[k])), back2);
        const __m128i sum = _mm_add_epi16(rest, _mm_add_epi16(back, back));
        const __m128i t = _mm_add_epi16(v, _mm_srai_epi16(sum, 3));
        const __m128i m1 = _mm_cmpgt_epi16(t, th.a1);
        const __m128i m2 = _mm_cmpgt_epi16(t, th.a2);
        const __m128i m3 = _mm_cmpgt_epi16(t, th.a3);
        // Seed cells release negative error as an extra dot where no level was reached.
        const __m128i none = _mm_andnot_si128(_mm_or_si128(m1, _mm_or_si128(m2, m3)), th.seed);
        const __m128i r1 = _mm_and_si128(none, _mm_cmpgt_epi16(release, t));
        const __m128i r2 = _mm_andnot_si128(r1, _mm_and_si128(none, _mm_cmpgt_epi16(weak, t)));
        __m128i take = _mm_and_si128(m3, take1);
        take = Select(m2, take2, take);
        take = Select(m1, take3, take);
        take = _mm_or_si128(take, _mm_or_si128(_mm_and_si128(r1, p8), _mm_and_si128(r2, take1)));
        const __m128i printed = _mm_min_epi16(_mm_sub_epi16(t, take), v);
        // Blank pixels: one more, and P8 off past the threshold; no dot.
        const __m128i tb = _mm_add_epi16(t, one);
        const __m128i blankT = _mm_sub_epi16(tb, _mm_and_si128(_mm_cmpgt_epi16(tb, th.a7), p8));
        const __m128i blank = _mm_cmpeq_epi16(v, zero);
        const __m128i stored = Select(blank, blankT, printed);
        _mm_store_si128(reinterpret_cast<__m128i*>(st[k]), stored);
        back2 = back;
        back = stored;
        const __m128i hi = _mm_or_si128(m1, m2);
        const __m128i lo =
            _mm_or_si128(_mm_or_si128(m1, _mm_andnot_si128(m2, m3)), _mm_or_si128(r1, r2));
        const __m128i level = _mm_andnot_si128(blank, _mm_sub_epi16(_mm_and_si128(hi, high), lo));
        acc = LeftToRight ? _mm_add_epi16(_mm_slli_epi16(acc, 2), level)
                          : _mm_or_si128(_mm_srli_epi16(acc, 2), _mm_slli_epi16(level, 14));
        x = (x + (LeftToRight ? 1 : 255)) & 255;
    };
    // The output of the eight (or `count`) columns from `col`.
    auto emit = [&](std::int32_t col, int count) __attribute__((always_inline)) {
        alignas(16) std::uint16_t w[kLanes];
        _mm_store_si128(reinterpret_cast<__m128i*>(w), acc);
        acc = zero;
        const int shift = LeftToRight ? 2 * (8 - count) : 0;
        for (int r = 0; r < R; ++r) {
            const unsigned word = (static_cast<unsigned>(w[r]) << shift) & 0xFFFFu;
            std::uint8_t* out = ks[r].out;
            if (levels[r] == 4) {
                out[col / 4] = static_cast<std::uint8_t>(word >> 8);
                if (count > 4) {
                    out[col / 4 + 1] = static_cast<std::uint8_t>(word);
                }
            } else {
                out[col / 8] = static_cast<std::uint8_t>(EvenBits(word));
            }
        }
    };
    // Eight whole columns of one record through the interleaved rows: the deinterleave masks
    // take entries 0, 3, 6 of the first vector, 9, 12, 15 of the second and 18, 21 of the third.
    const __m128i pick0 = _mm_setr_epi16(-1, 0, 0, -1, 0, 0, -1, 0);
    const __m128i pick1 = _mm_setr_epi16(0, -1, 0, 0, -1, 0, 0, -1);
    const __m128i pick2 = _mm_setr_epi16(0, 0, -1, 0, 0, -1, 0, 0);
    auto at = [](const std::int16_t* p) __attribute__((always_inline)) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    // The lanes of every record for eight whole columns from `col`, at chunk column k.
    auto stageEight = [&](std::int32_t col, int k) __attribute__((always_inline)) {
        __m128i share[kLanes], value[kLanes];
#pragma GCC unroll 8
        for (int r = 0; r < kLanes; ++r) {
            if (r >= R) {
                share[r] = zero;
                value[r] = zero;
                continue;
            }
            const std::int16_t* u = base[r] + 3 * col + po;
            const std::int16_t* pp = base[r] + 3 * col + ppo;
            __m128i q[3];
#pragma GCC unroll 3
            for (int j = 0; j < 3; ++j) {
                const __m128i up = at(u + 8 * j);
                q[j] = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(up, up), at(pp + 8 * j)),
                                     _mm_add_epi16(at(u + 8 * j - 3), at(u + 8 * j + 3)));
            }
            share[r] =
                _mm_or_si128(_mm_or_si128(_mm_and_si128(q[0], pick0), _mm_and_si128(q[1], pick1)),
                             _mm_and_si128(q[2], pick2));
            value[r] = Doubled ? DoubledValues(ks[r].in + col / 2) : Values(ks[r].in + col);
        }
        Transpose(share);
        Transpose(value);
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) {
            _mm_store_si128(reinterpret_cast<__m128i*>(sp[k + kGathered[j]]), share[j]);
            _mm_store_si128(reinterpret_cast<__m128i*>(sv[k + j]), value[j]);
        }
    };
    // The errors of eight whole columns from `col` (chunk column k) back into the rows.
    auto storeEight = [&](std::int32_t col, int k) __attribute__((always_inline)) {
        __m128i g[kLanes];
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) {
            g[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(st[k + kGathered[j]]));
        }
        Transpose(g);
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            std::int16_t* w = base[r] + 3 * col;
            const __m128i* picks[3] = {&pick0, &pick1, &pick2};
#pragma GCC unroll 3
            for (int j = 0; j < 3; ++j) {
                __m128i* to = reinterpret_cast<__m128i*>(w + 8 * j);
                const __m128i m = *picks[j];
                _mm_storeu_si128(to, _mm_or_si128(_mm_andnot_si128(m, _mm_loadu_si128(to)),
                                                  _mm_and_si128(m, g[r])));
            }
        }
    };
    const std::int32_t chunks = (dots + kChunk - 1) / kChunk;
    for (std::int32_t q = 0; q < chunks; ++q) {
        const std::int32_t cb = (LeftToRight ? q : chunks - 1 - q) * kChunk;
        const int n = static_cast<int>(std::min<std::int32_t>(kChunk, dots - cb));
        const int whole = n & ~7;
        for (int g = 0; g < whole; g += 8) {
            stageEight(cb + g, g);
        }
        // The last few columns of the line one by one.
        for (int r = 0; r < R; ++r) {
            const std::int16_t* __restrict w = base[r] + 3 * cb;
            const std::uint16_t* __restrict in = ks[r].in;
            for (int k = whole; k < n; ++k) {
                const std::int16_t* u = w + po + 3 * k;
                sp[k][r] = W16(2 * u[0] + u[-3] + u[3] + w[ppo + 3 * k]);
                const unsigned raw = in[(cb + k) >> (Doubled ? 1 : 0)];
                sv[k][r] = values[std::min(raw, 65280u)];
            }
        }
        auto finish = [&](int g, int count) __attribute__((always_inline)) {
            emit(cb + g, count);
            if (count == 8) {
                storeEight(cb + g, g);
                return;
            }
            for (int r = 0; r < R; ++r) {
                std::int16_t* __restrict w = base[r] + 3 * cb;
                for (int k = g; k < g + count; ++k) {
                    w[3 * k] = st[k][r];
                }
            }
        };
        if (LeftToRight) {
            for (int g = 0; g < n; g += 8) {
                const int count = std::min(8, n - g);
                if (count == 8) {
#pragma GCC unroll 8
                    for (int j = 0; j < 8; ++j) {
                        step(g + j);
                    }
                } else {
                    for (int j = 0; j < count; ++j) {
                        step(g + j);
                    }
                }
                finish(g, count);
            }
        } else {
            for (int g = (n - 1) & ~7; g >= 0; g -= 8) {
                const int count = std::min(8, n - g);
                if (count == 8) {
#pragma GCC unroll 8
                    for (int j = 7; j >= 0; --j) {
                        step(g + j);
                    }
                } else {
                    for (int j = count - 1; j >= 0; --j) {
                        step(g + j);
                    }
                }
                finish(g, count);
            }
        }
    }
}

// Whether every lane comparison is exact: thr - 1 + P1, P2, P3 and P7 must not fall below the
// 16-bit range for the lowest threshold of the record's level count.
bool LanesFit(const Kernel* ks, const int* levels, int count, int lowest2, int lowest4) {
    for (int r = 0; r < count; ++r) {
        const std::int16_t* p = ks[r].p;
        const bool four = levels[r] == 4;
        const int low = (four ? lowest4 : lowest2) - 1;
        if (low + p[0] < -32768 || low + p[6] < -32768 ||
            (four && (low + p[1] < -32768 || low + p[2] < -32768))) {
            return false;
        }
    }
    return true;
}

template <int R>
void RunLanesDispatch(const Kernel* ks, const int* levels, bool leftToRight, bool doubled, int x0,
                      int y) {
    alignas(16) LaneThresholds tt[kSide];
    if (leftToRight) {
        doubled ? RunLanes<true, true, R>(ks, levels, x0, y, tt)
                : RunLanes<true, false, R>(ks, levels, x0, y, tt);
    } else {
        doubled ? RunLanes<false, true, R>(ks, levels, x0, y, tt)
                : RunLanes<false, false, R>(ks, levels, x0, y, tt);
    }
}
#endif

template <int Levels, int R>
void RunDispatch(const Kernel* ks, bool leftToRight, bool doubled, int x0, int y) {
    if (leftToRight) {
        doubled ? RunRecords<Levels, true, true, R>(ks, x0, y)
                : RunRecords<Levels, true, false, R>(ks, x0, y);
    } else {
        doubled ? RunRecords<Levels, false, true, R>(ks, x0, y)
                : RunRecords<Levels, false, false, R>(ks, x0, y);
    }
}

template <int Levels>
void RunKernels(const Kernel* ks, int count, bool leftToRight, bool doubled, int x0, int y) {
    while (count > 0) {
        if (count == 5) {
            RunDispatch<Levels, 5>(ks, leftToRight, doubled, x0, y);
            ks += 5;
            count -= 5;
        } else if (count >= 4) {
            RunDispatch<Levels, 4>(ks, leftToRight, doubled, x0, y);
            ks += 4;
            count -= 4;
        } else if (count >= 2) {
            RunDispatch<Levels, 2>(ks, leftToRight, doubled, x0, y);
            ks += 2;
            count -= 2;
        } else {
            RunDispatch<Levels, 1>(ks, leftToRight, doubled, x0, y);
            ks += 1;
            count -= 1;
        }
    }
}

}  // namespace

std::int16_t MatrixValue(std::uint16_t x) {
    return ValueTable()[std::min<unsigned>(x, 65280u)];
}

std::unique_ptr<MatrixDiffusion> MatrixDiffusion::Create(std::int32_t key, std::int32_t custom,
                                                         std::string_view customPath, bool doubled,
                                                         std::int32_t lineWidth,
                                                         ParamStatus* status) {
    MatrixParams params;
    const ParamStatus s = LoadParams(key, custom, customPath, params);
    if (status != nullptr) {
        *status = s;
    }
    if (s != ParamStatus::kLoaded) {
        return nullptr;
    }
    return Create(params, doubled, lineWidth);
}

std::unique_ptr<MatrixDiffusion> MatrixDiffusion::Create(const MatrixParams& params, bool doubled,
                                                         std::int32_t lineWidth) {
    if (lineWidth < 1 || lineWidth > kMaxHalftoneLineWidth || params.g3 > kMaxParamShift ||
        params.g4 > kMaxParamShift) {
        return nullptr;
    }
    std::unique_ptr<MatrixDiffusion> e(new (std::nothrow) MatrixDiffusion);
    if (!e) {
        return nullptr;
    }
    e->params_ = params;
    e->doubled_ = doubled;
    e->lineWidth_ = lineWidth;
    e->dots_ = doubled ? 2 * lineWidth : lineWidth;
    try {
        if (!e->Prepare()) {
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return e;
}

bool MatrixDiffusion::Prepare() {
    (void)SeedOrientations();
    (void)ValueTable();
    const std::size_t entries = static_cast<std::size_t>(dots_ + 4) * 3;
    for (int r = 0; r < kMatrixRecords; ++r) {
        Record& rec = records_[r];
        rec.plane = kRecordPlane[r];
        rec.orientation = kRecordOrientation[r];
        std::copy(std::begin(params_.p[r]), std::end(params_.p[r]), rec.p);
        rec.error.assign(entries, 0);
        // With P1 >= P2 >= P3 the level is the count of thresholds reached: tabulate it with
        // the amount taken, by the distance of t past the threshold from P3 - 1 to P1.
        const int p1 = rec.p[0], p2 = rec.p[1], p3 = rec.p[2];
        rec.levelSteps.clear();
        if (p1 >= p2 && p2 >= p3) {
            rec.levelSteps.resize(static_cast<std::size_t>(p1 - p3 + 2));
            for (std::size_t i = 0; i < rec.levelSteps.size(); ++i) {
                const int d = p3 - 1 + static_cast<int>(i);
                const int level = (d >= p1) + (d >= p2) + (d >= p3);
                const int take = level == 3   ? rec.p[3]
                                 : level == 2 ? rec.p[4]
                                 : level == 1 ? rec.p[5]
                                              : 0;
                rec.levelSteps[i] = take * 4 + level;
            }
        }
        for (std::size_t i = 0; i < entries; ++i) {
            if (r == 1) {
                rec.error[i] = halftone_tables::kErrorSeeds[i & 255];
            } else if (r == 4) {
                rec.error[i] = halftone_tables::kErrorSeeds[2 * (i & 255)];
            }
        }
    }
    // Thresholds from the modulation matrix, by orientation.
    for (int o = 0; o < 4; ++o) {
        auto& t2 = threshold2_[o];
        auto& t4 = threshold4_[o];
        t2.resize(kCells);
        t4.resize(kCells);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const int here = halftone_tables::kModulationMatrix[Oriented(o, y, x)];
                const int m = halftone_tables::kModulationMatrix[Oriented(o, y, kSide - 1 - x)];
                int level;
                if (here < params_.g2) {
                    level = (m >> params_.g4) + 2;
                } else {
                    level = std::max(2, (m >> params_.g3) + 2 + params_.g1);
                }
                const std::size_t at = static_cast<std::size_t>(y * kSide + x);
                t2[at] = static_cast<std::int16_t>(4 * std::min(level, 255));
                int four = level >= 255 ? 1020 : 4 * level;
                if (level < 255 && four < 3) {
                    four = 2;
                }
                t4[at] = static_cast<std::int16_t>(four);
                lowest2_ = std::min<int>(lowest2_, t2[at]);
                lowest4_ = std::min(lowest4_, four);
            }
        }
    }
    return true;
}

void MatrixDiffusion::Reset() {
    for (Record& r : records_) {
        r.rowState = 0;
        r.lineCount = 0;
    }
}

void MatrixDiffusion::Group(const int* records, int count, const HalftoneRows& rows, int levels,
                            int whiteLevels) {
    Record& lead = records_[records[0]];
    const RowState& rs = kRowStates[lead.rowState];
    const bool leftToRight = (lead.lineCount & 1) == 0;
    std::int32_t pixels = rows.pixels < lineWidth_ ? rows.pixels : lineWidth_;
    pixels = FittingPixels(pixels, rows.outBytes, (doubled_ ? 2 : 1) * (levels == 2 ? 1 : 2));
    const std::int32_t dots = doubled_ ? 2 * pixels : pixels;
    const auto& seeds = SeedOrientations();
    Kernel kernels[kMatrixRecords];
    int levelsOf[kMatrixRecords];
    int ready = 0;
    int sameLevels = 0;  // the leading kernels of `levels`
    for (int i = 0; i < count && dots > 0; ++i) {
        Record& r = records_[records[i]];
        const std::uint16_t* in = rows.in[r.plane];
        std::uint8_t* out = rows.out[r.plane];
        if (in == nullptr || out == nullptr) {
            continue;
        }
        const int l = whiteLevels != 0 && records[i] == 4 ? whiteLevels : levels;
        const std::size_t first = static_cast<std::size_t>(6 + rs.written) +
                                  (leftToRight ? 0 : 3 * static_cast<std::size_t>(dots - 1));
        levelsOf[ready] = l;
        sameLevels += l == levels ? 1 : 0;
        kernels[ready++] = Kernel{r.error.data() + first,
                                  rs.previous,
                                  rs.beforePrevious,
                                  in,
                                  out,
                                  dots,
                                  (l == 2 ? threshold2_ : threshold4_)[r.orientation].data(),
                                  seeds[static_cast<std::size_t>(r.orientation)].data(),
                                  r.p,
                                  r.levelSteps.empty() ? nullptr : r.levelSteps.data(),
                                  &ValueTable()};
    }
#ifdef __SSE2__
    if (ready >= 4 && LanesFit(kernels, levelsOf, ready, lowest2_, lowest4_)) {
        if (ready == 5) {
            RunLanesDispatch<5>(kernels, levelsOf, leftToRight, doubled_, lead.column, lead.row);
        } else {
            RunLanesDispatch<4>(kernels, levelsOf, leftToRight, doubled_, lead.column, lead.row);
        }
    } else
#endif
    {
        // White, when it has its own level count, comes last.
        auto run = [&](const Kernel* ks, int n, int l) {
            if (l == 2) {
                RunKernels<2>(ks, n, leftToRight, doubled_, lead.column, lead.row);
            } else {
                RunKernels<4>(ks, n, leftToRight, doubled_, lead.column, lead.row);
            }
        };
        run(kernels, sameLevels, levels);
        run(kernels + sameLevels, ready - sameLevels, whiteLevels);
    }
    const int advance = static_cast<int>(dots & 255);
    lead.column = (lead.column + (leftToRight ? advance : 256 - advance)) & 255;
    lead.row = (lead.row + 1) & 255;
    lead.rowState = rs.next;
    lead.lineCount = (lead.lineCount + 1) & 0x7FFFFFFF;  // parity survives the wrap
    for (int i = 1; i < count; ++i) {
        Record& r = records_[records[i]];
        r.rowState = lead.rowState;
        r.lineCount = lead.lineCount;
        r.column = lead.column;
        r.row = lead.row;
    }
}

void MatrixDiffusion::ColourThenWhiteLine(const HalftoneRows& rows, int colourLevels,
                                          int whiteLevels) {
    Record& colour = records_[0];
    Record& white = records_[4];
    const std::int32_t pixels = rows.pixels < lineWidth_ ? rows.pixels : lineWidth_;
    const int bits = doubled_ ? 2 : 1;
    // One pass when both groups stand at the same place and fit the same pixels.
    if (colour.rowState != white.rowState || colour.lineCount != white.lineCount ||
        colour.column != white.column || colour.row != white.row ||
        FittingPixels(pixels, rows.outBytes, bits * (colourLevels == 2 ? 1 : 2)) !=
            FittingPixels(pixels, rows.outBytes, bits * (whiteLevels == 2 ? 1 : 2))) {
        ColourLine(rows, colourLevels);
        WhiteLine(rows, whiteLevels);
        return;
    }
    static constexpr int kList[] = {0, 1, 2, 3, 4};
    Group(kList, 5, rows, colourLevels, whiteLevels);
}

void MatrixDiffusion::ColourLine(const HalftoneRows& rows, int levels) {
    static constexpr int kList[] = {0, 1, 2, 3};
    Group(kList, 4, rows, levels);
}
void MatrixDiffusion::ColourWhiteLine(const HalftoneRows& rows, int levels) {
    static constexpr int kList[] = {0, 1, 2, 3, 4};
    Group(kList, 5, rows, levels);
}
void MatrixDiffusion::HalfALine(const HalftoneRows& rows, int levels) {
    static constexpr int kList[] = {0, 1};
    Group(kList, 2, rows, levels);
}
void MatrixDiffusion::HalfBLine(const HalftoneRows& rows, int levels) {
    static constexpr int kList[] = {2, 3};
    Group(kList, 2, rows, levels);
}
void MatrixDiffusion::WhiteLine(const HalftoneRows& rows, int levels) {
    static constexpr int kList[] = {4};
    Group(kList, 1, rows, levels);
}
void MatrixDiffusion::PlaneLine(const HalftoneRows& rows, int plane, int levels) {
    if (plane < 0 || plane >= kMatrixRecords) {
        return;
    }
    Group(&kPlaneRecord[plane], 1, rows, levels);
}

}  // namespace imgprcs
