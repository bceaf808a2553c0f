// Matrix-modulated error diffusion, types 2, 3 and 5.
#include "imgprcs/halftone/matrix_diffusion.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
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

// Read-only per record of a scalar pass: stays in memory, off the error chain.
struct RecordFixed {
    const std::uint16_t* in;
    std::uint8_t* out;
    const std::int16_t* thr;   // matrix row y of the record's thresholds
    const std::int16_t* seed;  // and of its seed matrix
    int p1, p2, p3, p7, p8, release, weak;
    int take1, take2, take3;    // P6, P5, P4
    const std::int32_t* steps;  // the record's level steps, or null
    int span;                   // their last index
};

__attribute__((always_inline)) inline RecordFixed FixedOf(const Kernel& k, int y) {
    RecordFixed f;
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
    return f;
}

// A blank pixel's error: one more, and P8 off from P7 past the threshold; it prints nothing.
__attribute__((always_inline)) inline int BlankError(const RecordFixed& f, int t, int thr) {
    t = W16(t + 1);
    return t >= thr + f.p7 ? W16(t - f.p8) : t;
}

// The level an inked pixel of value v prints at matrix column x, t being d past the threshold;
// t loses what the level takes and is left at most v.
template <int Levels>
__attribute__((always_inline)) inline unsigned InkedLevel(const RecordFixed& f, int v, int d, int x,
                                                          int& t) {
    constexpr int kSeedLimit = Levels == 2 ? 2 : 1;
    unsigned level = 0;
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
    return level;
}

// The dots of a line in scan order, PerByte to a byte of Bits each: column(c, shift) for dot c
// at `shift` of its byte, then store(b) once byte b is whole. Whole bytes have constant bit
// positions; the partial last byte goes on its own.
template <bool LeftToRight, int PerByte, int Bits, class Column, class Store>
__attribute__((always_inline)) inline void ByBytes(std::int32_t dots, Column&& column,
                                                   Store&& store) {
    const std::int32_t full = dots / PerByte;
    const int tail = static_cast<int>(dots % PerByte);
    if (LeftToRight) {
        for (std::int32_t b = 0; b < full; ++b) {
#pragma GCC unroll 8
            for (int k = 0; k < PerByte; ++k) {
                column(b * PerByte + k, (PerByte - 1 - k) * Bits);
            }
            store(b);
        }
        if (tail != 0) {
            for (int k = 0; k < tail; ++k) {
                column(full * PerByte + k, (PerByte - 1 - k) * Bits);
            }
            store(full);
        }
    } else {
        if (tail != 0) {
            for (int k = tail - 1; k >= 0; --k) {
                column(full * PerByte + k, (PerByte - 1 - k) * Bits);
            }
            store(full);
        }
        for (std::int32_t b = full - 1; b >= 0; --b) {
#pragma GCC unroll 8
            for (int k = PerByte - 1; k >= 0; --k) {
                column(b * PerByte + k, (PerByte - 1 - k) * Bits);
            }
            store(b);
        }
    }
}

// R records of a group over one line, side by side: each record's error chain is long (every
// dot needs the one just stored), so independent records interleaved keep the processor busy.
// The column counter starts at x0; y is the row counter. The two dots just stored and the three
// previous-row neighbours stay in registers; only the entries ahead are loaded.
template <int Levels, bool LeftToRight, bool Doubled, int R>
void RunRecords(const Kernel* ks, int x0, int y) {
    constexpr int kStep = LeftToRight ? 3 : -3;
    constexpr int kBits = Levels == 2 ? 1 : 2;
    RecordFixed fx[R];
    // Carried from dot to dot: small arrays indexed by unrolled constants, so they live in
    // registers.
    std::int16_t* e[R];
    int back[R], back2[R], upBehind[R], up[R];
    unsigned byte[R];
    const int po = ks[0].previous;
    const int ppo = ks[0].beforePrevious;
    const std::int16_t* __restrict values = ks[0].values->data();
    for (int r = 0; r < R; ++r) {
        fx[r] = FixedOf(ks[r], y);
        e[r] = ks[r].e;
        back[r] = e[r][-kStep];
        back2[r] = e[r][-2 * kStep];
        upBehind[r] = e[r][po - kStep];
        up[r] = e[r][po];
        byte[r] = 0;
    }
    int x = x0;
    // One dot of record r at column c; the level it prints.
    auto dot = [&](int r, std::int32_t c) __attribute__((always_inline))->unsigned {
        const RecordFixed& f = fx[r];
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
            t = BlankError(f, t, thr);
        } else {
            level = InkedLevel<Levels>(f, v, t - thr, x, t);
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
    ByBytes<LeftToRight, 8 / kBits, kBits>(ks[0].dots, column, store);
}

#ifdef __SSE2__
// Four or five records side by side in the lanes of one vector: their error chains advance
// together, one column per step, so the chain's latency is paid once for all of them. The rows of
// the records in the lanes are kept in lane order (entry i of record r at lanes_[8 i + r]), so a
// column's neighbours are a load each; only the input values are turned into lane order, sixteen
// columns at a time, and the line's thresholds by matrix column once.
constexpr int kLanes = MatrixDiffusion::kLaneCount;
constexpr int kBlock = 16;

}  // namespace

// One matrix column by lane. The lanes run only records whose comparisons nest (P1 >= P2 >= P3,
// and a full release below a weak one), so the level and the amount taken follow from the masks
// without selects. Two-level lanes have all three thresholds at P1: their level 3 packs as dot 1.
//
// Every bound is eight times a value X that t is compared with, t < X, so the comparison runs on
// the weighted sum before its shift: with t = v + (sum >> 3) and 8X a multiple of eight,
// t < X <=> sum < 8X - 8v, and 8X - 8v is made off the error chain with a saturating
// subtraction. Saturation is exact: below the range sum < 8X - 8v cannot hold, and the clamped
// -32768 says so too. 8X itself must fit, X <= kLaneReach (LanesFit); X below -4096 is never
// reached by t (at least v - 4096 with v >= 1) and is clamped to -32768, which is never either.
struct alignas(16) MatrixDiffusion::LaneColumn {
    __m128i b1, b2, b3;  // t below thr + P1, P2, P3: short of level 3, 2, 1
    __m128i b7;          // blank pixels (v taken as 1): t below thr + P7 keeps P8
    __m128i weak;        // seed cells: t below this releases a weak dot; -32768 elsewhere
    __m128i release;     // seed cells: t below this releases a full one; -32768 elsewhere
};

namespace {
using LaneThresholds = MatrixDiffusion::LaneColumn;

// Highest value a bound may be eight times.
constexpr int kLaneReach = 4095;

// Eight times x within 16 bits; x above kLaneReach is refused before (LanesFit).
std::int16_t Bound(int x) {
    return static_cast<std::int16_t>(std::clamp(8 * x, -32768, 32767));
}

// Whether a record's comparisons nest as the lanes need.
bool Nests(const std::int16_t* p, int levels) {
    return (levels == 2 || (p[0] >= p[1] && p[1] >= p[2])) && -(p[7] / 4) <= -(p[7] / 16);
}

// The lane tables of a line have a block's columns of the matrix row repeated on either side, so
// a block reads them without wrapping the matrix column.
constexpr int kMargin = kBlock;
constexpr int kLaneTable = kMargin + kSide + kMargin;

// Lane tables of one line: row y of each record's threshold and seed matrices, matrix column x at
// kMargin + x; and `releases`, the count of the table's columns before each (and its end) where a
// lane may release a dot.
template <int R>
void BuildLaneThresholds(const Kernel* ks, const int* levels, int y, LaneThresholds* tt,
                         std::uint16_t* releases) {
    LaneThresholds* const row = tt + kMargin;
    bool release[kSide] = {};
    for (int x = 0; x < kSide; ++x) {
        alignas(16) std::int16_t a[6][kLanes] = {};
        const std::size_t cell = static_cast<std::size_t>(y * kSide + x);
        for (int r = 0; r < R; ++r) {
            const std::int16_t* p = ks[r].p;
            const int thr = ks[r].threshold[cell];
            const bool four = levels[r] == 4;
            const int x1 = thr + p[0];
            const int x3 = four ? thr + p[2] : x1;
            a[0][r] = Bound(x1);
            a[1][r] = Bound(four ? thr + p[1] : x1);
            a[2][r] = Bound(x3);
            a[3][r] = Bound(thr + p[6]);
            // A release only where no level is reached: below x3 as well, so its masks and the
            // levels' never overlap.
            const bool seed = ks[r].seed[cell] < (four ? 1 : 2);
            a[4][r] = seed ? Bound(std::min(-(p[7] / 16), x3)) : std::int16_t{-32768};
            a[5][r] = seed ? Bound(std::min(-(p[7] / 4), x3)) : std::int16_t{-32768};
            // The full bound is at most the weak one.
            release[x] = release[x] || a[4][r] != -32768;
        }
        __m128i* to = &row[x].b1;
        for (int i = 0; i < 6; ++i) {
            _mm_store_si128(to + i, _mm_load_si128(reinterpret_cast<const __m128i*>(a[i])));
        }
    }
    std::copy(row + kSide - kMargin, row + kSide, tt);
    std::copy(row, row + kMargin, row + kSide);
    releases[0] = 0;
    for (int i = 0; i < kLaneTable; ++i) {
        const bool here = release[(i - kMargin + kSide) % kSide];
        releases[i + 1] = static_cast<std::uint16_t>(releases[i] + (here ? 1 : 0));
    }
}

// Two-level dots at the even bits of a 16-bit word (the odd ones ignored), packed into its low
// byte.
inline unsigned EvenBits(unsigned w) {
    w &= 0x5555u;
    w = (w | (w >> 1)) & 0x3333u;
    w = (w | (w >> 2)) & 0x0F0Fu;
    return (w | (w >> 4)) & 0xFFu;
}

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

// MatrixValue of eight inputs. 1023 x / 65280 rounded is (1027 x + x / 85 + 32768) / 2^16; with
// x * 771 / 2^16 for x / 85 and 2 more in the constant it is exact for every x up to 65280. The
// carry out of the low half comes from an average, which keeps 17 bits; inputs past 65280 give
// more than 1023 and are cut back to it.
inline __m128i Values(__m128i x) {
    const __m128i k = _mm_set1_epi16(1027);
    const __m128i hi = _mm_mulhi_epu16(x, k);
    const __m128i lo = _mm_mullo_epi16(x, k);
    const __m128i f = _mm_add_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(771)),
                                    _mm_set1_epi16(static_cast<short>(32769)));
    const __m128i carry = _mm_srli_epi16(_mm_avg_epu16(lo, f), 15);
    return _mm_min_epi16(_mm_add_epi16(hi, carry), _mm_set1_epi16(1023));
}

// The value as it stands: the compiler may not regroup sums across it. Left free it moves the
// error just stored deeper into the additions, which lengthens the chain from one column to the
// next.
__attribute__((always_inline)) inline __m128i Kept(__m128i x) {
    asm("" : "+x"(x));
    return x;
}

inline __m128i Load(const void* p) {
    return _mm_load_si128(static_cast<const __m128i*>(p));
}
inline __m128i LoadU(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// The amounts as the masks of the bounds pick them. Level 3 takes P4; each bound short of it
// gives back the difference to the level below (P4 - P5, P5 - P6, P6), and a release takes P6
// again, or P8 when full. The release masks lie inside the level-0 one (see BuildLaneThresholds)
// and nest, so the amount is a sum, exact as the 16-bit wrap of the scalar one.
struct LaneAmounts {
    __m128i p4, back1, back2, back3, fullMore, p8;
};

template <int R>
__attribute__((always_inline)) inline LaneAmounts AmountsOf(const Kernel* ks) {
    alignas(16) std::int16_t c[6][kLanes] = {};
    for (int r = 0; r < R; ++r) {
        const std::int16_t* p = ks[r].p;
        c[0][r] = p[3];
        c[1][r] = W16(p[3] - p[4]);
        c[2][r] = W16(p[4] - p[5]);
        c[3][r] = p[5];
        c[4][r] = W16(p[7] - p[5]);
        c[5][r] = p[7];
    }
    return {Load(c[0]), Load(c[1]), Load(c[2]), Load(c[3]), Load(c[4]), Load(c[5])};
}

// Blocks without blank pixels, and blocks of nothing else, skip the other kind's rule.
enum class LaneMode { kMixed, kNoBlank, kAllBlank };

// Values of a block's columns in lane order: sv[k] holds block column k of every lane.
using BlockValues = std::int16_t[kBlock][kLanes];

// The values of sixteen whole columns from `col` into sv; which of the modes the block takes.
template <bool Doubled, int R>
__attribute__((always_inline)) inline LaneMode StageValues(const Kernel* ks, std::int32_t col,
                                                           BlockValues& sv) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo[kLanes], hi[kLanes];
    __m128i least = _mm_set1_epi16(32767), most = zero;
#pragma GCC unroll 8
    for (int r = 0; r < kLanes; ++r) {
        if (r >= R) {
            lo[r] = zero;
            hi[r] = zero;
        } else if (Doubled) {
            const __m128i v = Values(LoadU(ks[r].in + col / 2));
            least = _mm_min_epi16(least, v);
            most = _mm_max_epi16(most, v);
            lo[r] = _mm_unpacklo_epi16(v, v);
            hi[r] = _mm_unpackhi_epi16(v, v);
        } else {
            lo[r] = Values(LoadU(ks[r].in + col));
            hi[r] = Values(LoadU(ks[r].in + col + 8));
            least = _mm_min_epi16(least, _mm_min_epi16(lo[r], hi[r]));
            most = _mm_max_epi16(most, _mm_max_epi16(lo[r], hi[r]));
        }
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(most, zero)) == 0xFFFF) {
        return LaneMode::kAllBlank;
    }
    const bool none = _mm_movemask_epi8(_mm_cmpeq_epi16(least, zero)) == 0;
    Transpose(lo);
    Transpose(hi);
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) {
        _mm_store_si128(reinterpret_cast<__m128i*>(sv[j]), lo[j]);
        _mm_store_si128(reinterpret_cast<__m128i*>(sv[8 + j]), hi[j]);
    }
    return none ? LaneMode::kNoBlank : LaneMode::kMixed;
}

// The values of the `n` columns from `col`, fewer than a block, into sv.
template <bool Doubled, int R>
__attribute__((always_inline)) inline void PartValues(const Kernel* ks, std::int32_t col, int n,
                                                      BlockValues& sv) {
    const std::int16_t* __restrict values = ks[0].values->data();
    for (int k = 0; k < n; ++k) {
        for (int r = 0; r < kLanes; ++r) {
            const unsigned raw = r < R ? ks[r].in[(col + k) >> (Doubled ? 1 : 0)] : 0u;
            sv[k][r] = values[std::min(raw, 65280u)];
        }
    }
}

// The error a column of lanes keeps, from the weighted sum of its neighbours, its values v and
// its matrix column's bounds; `releases` when a lane may release a dot there. The error chain
// runs from the sum through one comparison, one mask and three additions (two without releases)
// to the limit: the bounds, the amounts and t's shift are made beside it. The level less three
// joins `acc` at the two bits of `place`, the column's place in its byte pair (0 first);
// EmitLevels adds the threes back.
__attribute__((always_inline)) inline __m128i LaneError(__m128i sum, const std::int16_t* values,
                                                        const LaneThresholds& th,
                                                        const LaneAmounts& a, LaneMode mode,
                                                        bool releases, int place, __m128i& acc) {
    const __m128i q = _mm_srai_epi16(sum, 3);
    if (mode == LaneMode::kAllBlank) {
        // One more, and P8 off unless t is below thr + P7; no dot.
        const __m128i keep = _mm_cmpgt_epi16(_mm_subs_epi16(th.b7, _mm_set1_epi16(8)), sum);
        const __m128i t = _mm_add_epi16(_mm_sub_epi16(_mm_set1_epi16(1), a.p8), q);
        return _mm_add_epi16(t, _mm_and_si128(keep, a.p8));
    }
    const __m128i v = Load(values);
    // Blank lanes count as v = 1, keep only the P7 bound and its P8, print nothing and have
    // no limit.
    const __m128i blank =
        mode == LaneMode::kMixed ? _mm_cmpeq_epi16(v, _mm_setzero_si128()) : _mm_setzero_si128();
    const __m128i v1 = mode == LaneMode::kMixed ? _mm_sub_epi16(v, blank) : v;
    const __m128i v8 = _mm_slli_epi16(v1, 3);
    auto below = [&](__m128i bound) __attribute__((always_inline)) {
        return _mm_cmpgt_epi16(_mm_subs_epi16(bound, v8), sum);
    };
    __m128i first = th.b1, back1 = a.back1, taken = a.p4, limit = v;
    __m128i b2 = th.b2, b3 = th.b3, bw = th.weak, bf = th.release;
    if (mode == LaneMode::kMixed) {
        first = _mm_or_si128(_mm_andnot_si128(blank, first), _mm_and_si128(blank, th.b7));
        back1 = _mm_or_si128(_mm_andnot_si128(blank, back1), _mm_and_si128(blank, a.p8));
        taken = _mm_or_si128(_mm_andnot_si128(blank, taken), _mm_and_si128(blank, a.p8));
        // The other bounds are never reached in blank lanes.
        const __m128i cut = _mm_xor_si128(blank, _mm_set1_epi16(32767));
        b2 = _mm_min_epi16(b2, cut);
        b3 = _mm_min_epi16(b3, cut);
        bw = _mm_min_epi16(bw, cut);
        bf = _mm_min_epi16(bf, cut);
        limit = _mm_or_si128(v, _mm_and_si128(blank, _mm_set1_epi16(32767)));
    }
    const __m128i n1 = below(first);
    const __m128i n2 = below(b2);
    const __m128i t = Kept(_mm_add_epi16(Kept(_mm_sub_epi16(v1, taken)), q));
    __m128i none, d;
    if (releases) {
        const __m128i weak = below(bw);
        const __m128i full = below(bf);
        // Short of level 1 without a release; a weak one gives P6 back again.
        none = _mm_andnot_si128(weak, below(b3));
        // Five terms ready nearly together: three additions deep.
        d = _mm_add_epi16(
            _mm_add_epi16(Kept(_mm_add_epi16(t, _mm_and_si128(n1, back1))),
                          _mm_and_si128(none, a.back3)),
            Kept(_mm_sub_epi16(_mm_and_si128(n2, a.back2), _mm_and_si128(full, a.fullMore))));
    } else {
        // No lane releases a dot: four terms, two additions deep.
        none = below(b3);
        d = _mm_add_epi16(
            Kept(_mm_add_epi16(t, _mm_and_si128(n1, back1))),
            Kept(_mm_add_epi16(_mm_and_si128(n2, a.back2), _mm_and_si128(none, a.back3))));
    }
    // The level less three: minus one for each mask. Blank lanes print nothing.
    __m128i level = _mm_add_epi16(_mm_add_epi16(n1, n2), none);
    if (mode == LaneMode::kMixed) {
        level = _mm_min_epi16(level, _mm_and_si128(blank, _mm_set1_epi16(-3)));
    }
    acc = _mm_add_epi16(acc, _mm_slli_epi16(level, 2 * (7 - place)));
    return _mm_min_epi16(d, limit);
}

// Four records leave the lanes above theirs as they were: record 4's rows may be in lane 4.
template <int R>
__attribute__((always_inline)) inline void KeepLanes(std::int16_t* here, __m128i stored) {
    if (R == 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(here), stored);
    } else {
        _mm_store_si128(reinterpret_cast<__m128i*>(here), stored);
    }
}

// The levels of the `count` columns from `col` in `acc` into each record's row; `blank` when
// every one was blank and `acc` is left at zero.
template <int R>
__attribute__((always_inline)) inline void EmitLevels(const Kernel* ks, const int* levels,
                                                      __m128i acc, std::int32_t col, int count,
                                                      bool blank) {
    alignas(16) std::uint16_t w[kLanes];
    // Three at each place of the `count` columns.
    const int threes = blank ? 0 : 0xFFFF & ~((1 << (16 - 2 * count)) - 1);
    _mm_store_si128(reinterpret_cast<__m128i*>(w),
                    _mm_add_epi16(acc, _mm_set1_epi16(static_cast<short>(threes))));
    for (int r = 0; r < R; ++r) {
        const unsigned word = w[r];
        std::uint8_t* out = ks[r].out;
        if (levels[r] == 4 && count == 8) {
            const auto bytes = static_cast<std::uint16_t>((word >> 8) | (word << 8));
            std::memcpy(out + col / 4, &bytes, 2);
        } else if (levels[r] == 4) {
            out[col / 4] = static_cast<std::uint8_t>(word >> 8);
            if (count > 4) {
                out[col / 4 + 1] = static_cast<std::uint8_t>(word);
            }
        } else {
            out[col / 8] = static_cast<std::uint8_t>(EvenBits(word));
        }
    }
}

// A whole block's columns in scan order: step(k, i) for block column k with its matrix column at
// th[i], and emit(c) after each eight from block column c.
template <bool LeftToRight, class Step, class Emit>
__attribute__((always_inline)) inline void InBlock(Step&& step, Emit&& emit) {
    if (LeftToRight) {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            step(k, k);
        }
        emit(0);
#pragma GCC unroll 8
        for (int k = 8; k < 16; ++k) {
            step(k, k);
        }
        emit(8);
    } else {
#pragma GCC unroll 8
        for (int k = 15; k >= 8; --k) {
            step(k, k - 15);
        }
        emit(8);
#pragma GCC unroll 8
        for (int k = 7; k >= 0; --k) {
            step(k, k - 15);
        }
        emit(0);
    }
}

// The last `n` columns of a line, fewer than a block, in scan order: step(k, i) as InBlock,
// emit(c, count) after each eight, or the fewer left, from column c.
template <bool LeftToRight, class Step, class Emit>
__attribute__((always_inline)) inline void InPart(int n, Step&& step, Emit&& emit) {
    if (LeftToRight) {
        for (int g = 0; g < n; g += 8) {
            const int count = std::min(8, n - g);
            for (int k = g; k < g + count; ++k) {
                step(k, k);
            }
            emit(g, count);
        }
    } else {
        for (int g = (n - 1) & ~7; g >= 0; g -= 8) {
            const int count = std::min(8, n - g);
            for (int k = g + count - 1; k >= g; --k) {
                step(k, k - (n - 1));
            }
            emit(g, count);
        }
    }
}

// One line of R records in lanes 0..R-1; `w0` is the lanes of column 0 in the written row, `tt`
// the lane tables of the line's matrix row and `releases` their count of release columns.
template <bool LeftToRight, bool Doubled, int R>
void RunLanes(const Kernel* ks, const int* levels, std::int16_t* w0, int x0,
              const LaneThresholds* tt, const std::uint16_t* releases) {
    constexpr int kDir = LeftToRight ? 1 : -1;
    constexpr std::ptrdiff_t kColumn = 3 * kLanes;  // entries of one column, all three rows
    const std::ptrdiff_t po = kLanes * ks[0].previous;
    const std::ptrdiff_t ppo = kLanes * ks[0].beforePrevious;
    const std::int32_t dots = ks[0].dots;
    const LaneAmounts amounts = AmountsOf<R>(ks);
    auto at = [&](std::int32_t col) __attribute__((always_inline)) {
        return w0 + kColumn * col;
    };
    const std::int32_t c0 = LeftToRight ? 0 : dots - 1;
    __m128i back = Load(at(c0 - kDir));
    __m128i back2 = Load(at(c0 - 2 * kDir));
    // The previous row here and ahead, and the sum of it here and behind.
    __m128i up = Load(at(c0) + po);
    __m128i behind = _mm_add_epi16(Load(at(c0 - kDir) + po), up);
    __m128i acc = _mm_setzero_si128();
    int x = x0;
    alignas(16) BlockValues sv;
    // Column `col`, block column k, its matrix column `th`; its level joins `acc`.
    auto step = [&](std::int32_t col, int k, const LaneThresholds& th, LaneMode mode,
                    bool releasing) __attribute__((always_inline)) {
        std::int16_t* const here = at(col);
        const __m128i upAhead = Load(here + kDir * kColumn + po);
        const __m128i ahead = _mm_add_epi16(up, upAhead);
        const __m128i rest = Kept(
            _mm_add_epi16(_mm_add_epi16(behind, ahead), _mm_add_epi16(Load(here + ppo), back2)));
        behind = ahead;
        up = upAhead;
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(rest, back), back);
        back2 = back;
        back = LaneError(sum, sv[k], th, amounts, mode, releasing, k & 7, acc);
        KeepLanes<R>(here, back);
    };
    auto emit = [&](std::int32_t col, int count, bool blank) __attribute__((always_inline)) {
        EmitLevels<R>(ks, levels, acc, col, count, blank);
        acc = _mm_setzero_si128();
    };
    // The matrix columns of the next columns: the first at th[0], the next at th[kDir] and on.
    auto matrixColumns = [&](int n) __attribute__((always_inline)) {
        const LaneThresholds* th = tt + kMargin + x;
        x = (x + kDir * n) & 255;
        return th;
    };
    auto block = [&](std::int32_t col, LaneMode mode, bool releasing)
        __attribute__((always_inline)) {
        const LaneThresholds* th = matrixColumns(kBlock);
        InBlock<LeftToRight>(
            [&](int k, int i)
                __attribute__((always_inline)) { step(col + k, k, th[i], mode, releasing); },
            [&](int from) __attribute__((always_inline)) {
                emit(col + from, 8, mode == LaneMode::kAllBlank);
            });
    };
    auto whole = [&](std::int32_t col) __attribute__((always_inline)) {
        const LaneMode mode = StageValues<Doubled, R>(ks, col, sv);
        // Whether a lane may release a dot in the block's matrix columns.
        const int first = kMargin + x - (LeftToRight ? 0 : kBlock - 1);
        const bool releasing = releases[first + kBlock] != releases[first];
        if (mode == LaneMode::kNoBlank) {
            releasing ? block(col, LaneMode::kNoBlank, true)
                      : block(col, LaneMode::kNoBlank, false);
        } else if (mode == LaneMode::kAllBlank) {
            block(col, LaneMode::kAllBlank, false);
        } else {
            releasing ? block(col, LaneMode::kMixed, true) : block(col, LaneMode::kMixed, false);
        }
    };
    auto part = [&](std::int32_t col, int n) {
        PartValues<Doubled, R>(ks, col, n, sv);
        const LaneThresholds* th = matrixColumns(n);
        InPart<LeftToRight>(
            n, [&](int k, int i) { step(col + k, k, th[i], LaneMode::kMixed, true); },
            [&](int from, int count) { emit(col + from, count, false); });
    };
    const std::int32_t blocks = dots / kBlock;
    const int tail = static_cast<int>(dots % kBlock);
    if (LeftToRight) {
        for (std::int32_t b = 0; b < blocks; ++b) {
            whole(b * kBlock);
        }
        if (tail != 0) {
            part(blocks * kBlock, tail);
        }
    } else {
        if (tail != 0) {
            part(blocks * kBlock, tail);
        }
        for (std::int32_t b = blocks - 1; b >= 0; --b) {
            whole(b * kBlock);
        }
    }
}

// Whether every lane comparison is exact: thr + P1, P2, P3 and P7 must not pass kLaneReach for
// the highest threshold of the record's level count.
bool LanesFit(const Kernel* ks, const int* levels, int count, int highest2, int highest4) {
    for (int r = 0; r < count; ++r) {
        const std::int16_t* p = ks[r].p;
        const bool four = levels[r] == 4;
        const int high = four ? highest4 : highest2;
        const int reach = std::max<int>(four ? std::max({p[0], p[1], p[2]}) : p[0], p[6]);
        if (high + reach > kLaneReach || !Nests(p, levels[r])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A line's lane tables depend only on its matrix row and the level counts of its records, so
// each row's is made once for the counts of the lines that use it.
struct MatrixDiffusion::LaneCache {
    int records = 0;
    int levels[kMatrixRecords] = {};
    std::unique_ptr<LaneColumn[]> rows;         // matrix row y from kLaneTable * y
    std::unique_ptr<std::uint16_t[]> releases;  // and its release counts from (kLaneTable + 1) * y
    std::bitset<kSide> made;
};

namespace {

// The lane tables of matrix row y for R records of these level counts; its release counts into
// `releases`.
template <int R>
const LaneThresholds* LaneTable(MatrixDiffusion::LaneCache& cache, const Kernel* ks,
                                const int* levels, int y, const std::uint16_t*& releases) {
    if (cache.records != R || !std::equal(levels, levels + R, cache.levels)) {
        cache.records = R;
        std::copy(levels, levels + R, cache.levels);
        cache.made.reset();
    }
    LaneThresholds* const tt =
        cache.rows.get() + std::size_t{kLaneTable} * static_cast<std::size_t>(y);
    std::uint16_t* const counts =
        cache.releases.get() + std::size_t{kLaneTable + 1} * static_cast<std::size_t>(y);
    releases = counts;
    if (!cache.made[static_cast<std::size_t>(y)]) {
        BuildLaneThresholds<R>(ks, levels, y, tt, counts);
        cache.made.set(static_cast<std::size_t>(y));
    }
    return tt;
}

template <int R>
void RunLanesDispatch(const Kernel* ks, const int* levels, bool leftToRight, bool doubled,
                      std::int16_t* w0, int x0, int y, MatrixDiffusion::LaneCache& cache) {
    const std::uint16_t* releases = nullptr;
    const LaneThresholds* tt = LaneTable<R>(cache, ks, levels, y, releases);
    if (leftToRight) {
        doubled ? RunLanes<true, true, R>(ks, levels, w0, x0, tt, releases)
                : RunLanes<true, false, R>(ks, levels, w0, x0, tt, releases);
    } else {
        doubled ? RunLanes<false, true, R>(ks, levels, w0, x0, tt, releases)
                : RunLanes<false, false, R>(ks, levels, w0, x0, tt, releases);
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

#ifndef __SSE2__
struct MatrixDiffusion::LaneCache {};
#endif

MatrixDiffusion::MatrixDiffusion() = default;
MatrixDiffusion::~MatrixDiffusion() = default;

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
        rec.inLanes = false;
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
    lanes_.assign(entries * std::size_t{kLaneCount}, 0);
    laneCache_ = std::make_unique<LaneCache>();
#ifdef __SSE2__
    // Left unset: a row's tables are written on its first line.
    laneCache_->rows.reset(new LaneColumn[std::size_t{kSide} * kLaneTable]);
    laneCache_->releases.reset(new std::uint16_t[std::size_t{kSide} * (kLaneTable + 1)]);
#endif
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
                highest2_ = std::max<int>(highest2_, t2[at]);
                highest4_ = std::max(highest4_, four);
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

void MatrixDiffusion::ToLanes(int r) {
    Record& rec = records_[r];
    if (rec.inLanes) {
        return;
    }
    const std::size_t n = rec.error.size();
    for (std::size_t i = 0; i < n; ++i) {
        lanes_[std::size_t{kLaneCount} * i + static_cast<std::size_t>(r)] = rec.error[i];
    }
    rec.inLanes = true;
}

void MatrixDiffusion::FromLanes(int r) {
    Record& rec = records_[r];
    if (!rec.inLanes) {
        return;
    }
    const std::size_t n = rec.error.size();
    for (std::size_t i = 0; i < n; ++i) {
        rec.error[i] = lanes_[std::size_t{kLaneCount} * i + static_cast<std::size_t>(r)];
    }
    rec.inLanes = false;
}

const MatrixDiffusion::Record& MatrixDiffusion::record(int i) {
    FromLanes(i);
    return records_[static_cast<std::size_t>(i)];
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
    // The lanes take a whole group of four or five, record r in lane r.
    bool lanes = false;
#ifdef __SSE2__
    lanes =
        count >= 4 && ready == count && LanesFit(kernels, levelsOf, ready, highest2_, highest4_);
    for (int i = 0; i < count; ++i) {
        lanes = lanes && records[i] == i;
    }
    if (lanes) {
        ++laneLines_;
        // The colour group leaves lane 4 alone, so record 4 may stay in it.
        for (int r = 0; r < count; ++r) {
            ToLanes(r);
        }
        std::int16_t* const w0 = lanes_.data() + kLanes * (6 + rs.written);
        if (count == 5) {
            RunLanesDispatch<5>(kernels, levelsOf, leftToRight, doubled_, w0, lead.column, lead.row,
                                *laneCache_);
        } else {
            RunLanesDispatch<4>(kernels, levelsOf, leftToRight, doubled_, w0, lead.column, lead.row,
                                *laneCache_);
        }
    }
#endif
    if (!lanes) {
        for (int i = 0; i < count; ++i) {
            FromLanes(records[i]);
        }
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
