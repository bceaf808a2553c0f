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
    const std::array<std::int16_t, 65281>* values;
};

// One record over one line. The column counter starts at x0; y is the row counter.
template <int Levels, bool LeftToRight, bool Doubled>
void RunRecord(const Kernel& k, int x0, int y) {
    constexpr int kStep = LeftToRight ? 3 : -3;
    constexpr int kBits = Levels == 2 ? 1 : 2;
    constexpr int kPerByte = 8 / kBits;
    const int p1 = k.p[0], p2 = k.p[1], p3 = k.p[2], p4 = k.p[3], p5 = k.p[4], p6 = k.p[5],
              p7 = k.p[6], p8 = k.p[7];
    const int release = -(p8 / 4);
    const int weak = -(p8 / 16);
    const int seedLimit = Levels == 2 ? 2 : 1;
    const std::int16_t* thrRow = k.threshold + y * kSide;
    const std::int16_t* seedRow = k.seed + y * kSide;
    std::int16_t* e = k.e;
    const int po = k.previous;
    const int ppo = k.beforePrevious;
    int x = x0;
    unsigned byte = 0;
    for (std::int32_t i = 0; i < k.dots; ++i) {
        const std::int32_t c = LeftToRight ? i : k.dots - 1 - i;
        const int v = (*k.values)[std::min<unsigned>(k.in[c >> (Doubled ? 1 : 0)], 65280u)];
        const int sum =
            W16(2 * (e[po] + e[-kStep]) + e[ppo] + e[po - 3] + e[po + 3] + e[-2 * kStep]);
        int t = W16(v + (sum >> 3));
        const int thr = thrRow[x];
        unsigned level = 0;
        if (v == 0) {
            t = W16(t + 1);
            if (t >= thr + p7) {
                t = W16(t - p8);
            }
        } else {
            if (Levels == 2) {
                if (t >= thr + p1) {
                    level = 1;
                    t = W16(t - p4);
                } else if (seedRow[x] >= seedLimit) {
                } else if (t < release) {
                    level = 1;
                    t = W16(t - p8);
                } else if (t < weak) {
                    level = 1;
                    t = W16(t - p6);
                }
            } else {
                if (t >= thr + p1) {
                    level = 3;
                    t = W16(t - p4);
                } else if (t >= thr + p2) {
                    level = 2;
                    t = W16(t - p5);
                } else if (t >= thr + p3) {
                    level = 1;
                    t = W16(t - p6);
                } else if (seedRow[x] >= seedLimit) {
                } else if (t < release) {
                    level = 1;
                    t = W16(t - p8);
                } else if (t < weak) {
                    level = 1;
                    t = W16(t - p6);
                }
            }
            t = std::min(t, v);
        }
        *e = W16(t);
        e += kStep;
        x = (x + (LeftToRight ? 1 : 255)) & 255;
        const int slot = c % kPerByte;
        byte |= level << ((kPerByte - 1 - slot) * kBits);
        if (LeftToRight ? (slot == kPerByte - 1 || c == k.dots - 1) : slot == 0) {
            k.out[c / kPerByte] = static_cast<std::uint8_t>(byte);
            byte = 0;
        }
    }
}

template <int Levels>
void RunRecordDispatch(const Kernel& k, bool leftToRight, bool doubled, int x0, int y) {
    if (leftToRight) {
        doubled ? RunRecord<Levels, true, true>(k, x0, y)
                : RunRecord<Levels, true, false>(k, x0, y);
    } else {
        doubled ? RunRecord<Levels, false, true>(k, x0, y)
                : RunRecord<Levels, false, false>(k, x0, y);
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
    if (s != ParamStatus::kOk) {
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
    for (int i = 0; i < count && dots > 0; ++i) {
        Record& r = records_[records[i]];
        const std::uint16_t* in = rows.in[r.plane];
        std::uint8_t* out = rows.out[r.plane];
        if (in == nullptr || out == nullptr) {
            continue;
        }
        const std::size_t first = static_cast<std::size_t>(6 + rs.written) +
                                  (leftToRight ? 0 : 3 * static_cast<std::size_t>(dots - 1));
        Kernel k{r.error.data() + first,
                 rs.previous,
                 rs.beforePrevious,
                 in,
                 out,
                 dots,
                 (levels == 2 ? threshold2_ : threshold4_)[r.orientation].data(),
                 seeds[static_cast<std::size_t>(r.orientation)].data(),
                 r.p,
                 &ValueTable()};
        if (levels == 2) {
            RunRecordDispatch<2>(k, leftToRight, doubled_, lead.column, lead.row);
        } else {
            RunRecordDispatch<4>(k, leftToRight, doubled_, lead.column, lead.row);
        }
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
