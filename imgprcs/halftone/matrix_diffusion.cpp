// Matrix-modulated error diffusion, types 2, 3 and 5.
#include "imgprcs/halftone/matrix_diffusion.h"

#include <algorithm>
#include <array>
#include <new>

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

void MatrixDiffusion::Group(const int* records, int count, const HalftoneRows& rows, int levels) {
    Record& lead = records_[records[0]];
    const RowState& rs = kRowStates[lead.rowState];
    const bool leftToRight = (lead.lineCount & 1) == 0;
    std::int32_t pixels = rows.pixels < lineWidth_ ? rows.pixels : lineWidth_;
    pixels = FittingPixels(pixels, rows.outBytes, (doubled_ ? 2 : 1) * (levels == 2 ? 1 : 2));
    const std::int32_t dots = doubled_ ? 2 * pixels : pixels;
    const auto& seeds = SeedOrientations();
    Kernel kernels[kMatrixRecords];
    int ready = 0;
    for (int i = 0; i < count && dots > 0; ++i) {
        Record& r = records_[records[i]];
        const std::uint16_t* in = rows.in[r.plane];
        std::uint8_t* out = rows.out[r.plane];
        if (in == nullptr || out == nullptr) {
            continue;
        }
        const std::size_t first = static_cast<std::size_t>(6 + rs.written) +
                                  (leftToRight ? 0 : 3 * static_cast<std::size_t>(dots - 1));
        kernels[ready++] = Kernel{r.error.data() + first,
                                  rs.previous,
                                  rs.beforePrevious,
                                  in,
                                  out,
                                  dots,
                                  (levels == 2 ? threshold2_ : threshold4_)[r.orientation].data(),
                                  seeds[static_cast<std::size_t>(r.orientation)].data(),
                                  r.p,
                                  r.levelSteps.empty() ? nullptr : r.levelSteps.data(),
                                  &ValueTable()};
    }
    if (levels == 2) {
        RunKernels<2>(kernels, ready, leftToRight, doubled_, lead.column, lead.row);
    } else {
        RunKernels<4>(kernels, ready, leftToRight, doubled_, lead.column, lead.row);
    }
    const int advance = static_cast<int>(dots & 255);
    lead.column = (lead.column + (leftToRight ? advance : 256 - advance)) & 255;
    lead.row = (lead.row + 1) & 255;
    lead.rowState = rs.next;
    lead.lineCount = (lead.lineCount + 1) & 0x7FFFFFFF;  // parity survives the wrap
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

}  // namespace imgprcs
