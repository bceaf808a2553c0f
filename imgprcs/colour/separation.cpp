// Colour separation of one row into ink planes and the white plane.
#include "imgprcs/colour/separation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "imgprcs/colour/codes.h"
#include "imgprcs/colour/lut_adjust.h"
#include "lut_tables.h"

namespace imgprcs::colour {

namespace {

std::array<std::int32_t, 256> BuildFalloff() {
    // 255 (1 - (1 - i/255)^3), bent through the fixed points of the knock-out edge.
    struct Anchor {
        int i;
        int v;
    };
    static constexpr Anchor kAnchors[] = {
        {0, 0},  {1, 3},  {2, 6},   {3, 9},    {4, 12},    {5, 15},    {6, 17},    {7, 20},
        {8, 23}, {9, 26}, {10, 29}, {64, 151}, {128, 225}, {192, 251}, {218, 254}, {255, 254}};
    const auto f = [](int i) {
        const double t = 1.0 - i / 255.0;
        return 255.0 * (1.0 - t * t * t);
    };
    std::array<std::int32_t, 256> table{};
    std::size_t a = 0;
    for (int i = 0; i < 256; ++i) {
        while (kAnchors[a + 1].i < i) {
            ++a;
        }
        const Anchor lo = kAnchors[a], hi = kAnchors[a + 1];
        const double dlo = lo.v - f(lo.i), dhi = hi.v - f(hi.i);
        const double w = hi.i == lo.i ? 0.0 : static_cast<double>(i - lo.i) / (hi.i - lo.i);
        int v = static_cast<int>(std::lround(f(i) + dlo + (dhi - dlo) * w));
        v = std::clamp(v, 0, 254);
        if (i > 0) {
            v = std::max(v, table[static_cast<std::size_t>(i - 1)]);
        }
        table[static_cast<std::size_t>(i)] = v;
    }
    return table;
}

std::array<std::uint16_t, 256> BuildAlpha() {
    // Power-law pieces through the fixed points; nothing under a mask of 5 or less.
    struct Anchor {
        int m;
        double v;
    };
    static constexpr Anchor kAnchors[] = {{6, 100},     {64, 1948},   {128, 10942},
                                          {192, 31770}, {254, 64947}, {255, 65535}};
    std::array<std::uint16_t, 256> table{};
    std::size_t a = 0;
    for (int m = 6; m < 256; ++m) {
        while (a + 2 < std::size(kAnchors) && kAnchors[a + 1].m < m) {
            ++a;
        }
        const Anchor lo = kAnchors[a], hi = kAnchors[a + 1];
        const double p = std::log(hi.v / lo.v) / std::log(static_cast<double>(hi.m) / lo.m);
        const double v = lo.v * std::pow(static_cast<double>(m) / lo.m, p);
        table[static_cast<std::size_t>(m)] =
            static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
    }
    return table;
}

// Room in the line for `count` pixels from `start` in `planes` 16-bit planes.
bool LineFits(const LineOrderingData* line, int planes, std::int32_t start, std::int32_t count) {
    if (line == nullptr || line->is16 == 0 || line->planeCount < planes || start < 0 || count < 0 ||
        start > line->width || count > line->width - start) {
        return false;
    }
    for (int p = 0; p < planes; ++p) {
        if (line->planes16[static_cast<std::size_t>(p)] == nullptr) {
            return false;
        }
    }
    return true;
}

// Clears the line outside [start, start + count) (inside it every value is written).
void ClearOutside(LineOrderingData* line, std::int32_t start, std::int32_t count) {
    for (int p = 0; p < line->planeCount; ++p) {
        std::uint16_t* v = line->planes16[static_cast<std::size_t>(p)];
        std::fill(v, v + start, std::uint16_t{0});
        std::fill(v + start + count, v + line->width, std::uint16_t{0});
    }
}

// Plane values of one pixel: K, Y, C, M and white. An array the interpolation writes into
// directly, so that no copy field by field is made.
using Ink = std::array<std::uint16_t, 5>;
constexpr std::size_t kK = kPlaneK, kY = kPlaneY, kC = kPlaneC, kM = kPlaneM, kW = kPlaneWhite;

void FixedRule(int r, int g, int b, Ink& o) {
    int c = 255 - r, m = 255 - g, y = 255 - b;
    const int k = std::min({c, m, y});
    c -= k, m -= k, y -= k;
    const auto solid = [](int v) { return static_cast<std::uint16_t>(v >= 128 ? 4080 : 0); };
    o[kC] = solid(c), o[kM] = solid(m), o[kY] = solid(y), o[kK] = solid(k);
    o[kW] = static_cast<std::uint16_t>(k < 128 ? 4080 : 0);
}

void BlackOnly(const ColorLut& lut, int r, int g, int b, Ink& o) {
    int v[3] = {r, g, b};
    for (const auto* curve : {&lut.improveCurve(), &lut.toneCurve()}) {
        if (curve->has_value()) {
            for (int& x : v) {
                if (x != 255) {
                    x = (**curve)[static_cast<std::size_t>(x)] / 4;
                }
            }
        }
    }
    o[kK] = static_cast<std::uint16_t>((255 - (6 * v[1] + 3 * v[0] + v[2]) / 10) * 16);
    o[kY] = o[kC] = o[kM] = 0;
}

inline std::uint16_t MaskValue(std::uint32_t m, std::uint16_t v) {
    return static_cast<std::uint16_t>(m * v / 255);
}

inline std::int64_t Distance2(const WhitePlaneMaker& mk, int r, int g, int b) {
    const int dr = r - mk.key[0], dg = g - mk.key[1], db = b - mk.key[2];
    return std::int64_t{dr} * dr + std::int64_t{dg} * dg + std::int64_t{db} * db;
}

// Everything the per-pixel work reads, gathered once per line.
struct LineJob {
    const ColorLut* lut;
    const detail::InterpTables* tables;
    const std::uint16_t* packed;
    const CalibrationCurves* curves;
    const InkLimit* limit;
    bool solid;
    bool blackOnly;
    // White path.
    const WhitePlaneMaker* maker;
    const std::uint8_t* whiteRow;  // the maker's row, else the separated row
    const WhiteAmountTable* table;
    const std::uint16_t* scaled;  // white scaling by white value
    bool keyColourOn;
    std::int32_t whiteMode;
};

inline void Calibrate4(const CalibrationCurves& cv, Ink& o) {
    o[kK] = cv.table(kTableK)[std::min<std::uint16_t>(o[kK], 4080)];
    o[kY] = cv.table(kTableY)[std::min<std::uint16_t>(o[kY], 4080)];
    o[kC] = cv.table(kTableC)[std::min<std::uint16_t>(o[kC], 4080)];
    o[kM] = cv.table(kTableM)[std::min<std::uint16_t>(o[kM], 4080)];
}

// The form of the ink limit on a line: none (solid separation or a limit that cannot bind),
// divisor 1, or another divisor.
enum class LimitForm { kNone, kPlain, kWeighted };

template <LimitForm L>
inline void ApplyLimit(const InkLimit& limit, Ink& o) {
    if constexpr (L == LimitForm::kPlain) {
        limit.ApplyPlainPixel(o[kK], o[kY], o[kC], o[kM]);
    } else if constexpr (L == LimitForm::kWeighted) {
        limit.ApplyPixel(o[kK], o[kY], o[kC], o[kM]);
    }
}

// The line's choices that hold for every pixel, as template arguments: whether the colours come
// from the LUT alone (neither the fixed rule nor black only) and the ink limit's form.
template <bool Lut, LimitForm L>
struct Forms {
    static constexpr bool kLut = Lut;
    static constexpr LimitForm kLimit = L;
};

// Calls body(Forms<...>{}) with the forms of the line.
template <class Body>
void WithForms(bool lut, LimitForm limit, Body body) {
    const auto withLimit = [&](auto lutOnly) {
        constexpr bool kLut = decltype(lutOnly)::value;
        switch (limit) {
            case LimitForm::kNone:
                body(Forms<kLut, LimitForm::kNone>{});
                break;
            case LimitForm::kPlain:
                body(Forms<kLut, LimitForm::kPlain>{});
                break;
            case LimitForm::kWeighted:
                body(Forms<kLut, LimitForm::kWeighted>{});
                break;
        }
    };
    if (lut) {
        withLimit(std::true_type{});
    } else {
        withLimit(std::false_type{});
    }
}

template <class F>
__attribute__((always_inline)) inline void Pixel4(const LineJob& j, const std::uint8_t* p,
                                                  const std::uint8_t* mask, Ink& o) {
    if (!F::kLut && j.solid) {
        FixedRule(p[0], p[1], p[2], o);
    } else if (!F::kLut && j.blackOnly) {
        BlackOnly(*j.lut, p[0], p[1], p[2], o);
    } else {
        detail::InterpolatePacked<4>(*j.tables, j.packed, p[0], p[1], p[2], o.data());
    }
    Calibrate4(*j.curves, o);
    if (mask != nullptr && *mask != 255) {
        const std::uint32_t m = *mask;
        o[kK] = MaskValue(m, o[kK]), o[kY] = MaskValue(m, o[kY]), o[kC] = MaskValue(m, o[kC]),
        o[kM] = MaskValue(m, o[kM]);
    }
    ApplyLimit<F::kLimit>(*j.limit, o);
}

template <class F>
__attribute__((always_inline)) inline void Pixel5(const LineJob& j, const std::uint8_t* p,
                                                  const std::uint8_t* wp, const std::uint8_t* mask,
                                                  Ink& o) {
    if (!F::kLut && j.solid) {
        FixedRule(p[0], p[1], p[2], o);
    } else {
        if (p[0] == 254 && p[1] == 254 && p[2] == 254) {
            o = {0, 0, 0, 0, kLutMaxValue};
        } else {
            detail::InterpolatePacked<5>(*j.tables, j.packed, p[0], p[1], p[2], o.data());
        }
        if (!F::kLut && j.blackOnly) {
            const std::uint16_t w = o[kW];
            BlackOnly(*j.lut, p[0], p[1], p[2], o);
            o[kW] = w;
        }
    }
    const int r = wp[0], g = wp[1], b = wp[2];
    const bool pureWhite = r == 255 && g == 255 && b == 255;
    const bool lutWhite = j.whiteMode == 1 || j.whiteMode == 2;
    const WhitePlaneMaker* mk = j.maker;
    std::int64_t d2 = 0;
    // 1. White plane generation.
    if (mk != nullptr) {
        if (!lutWhite) {
            o[kW] = pureWhite ? 0 : 4080;
        } else if (pureWhite && !mk->keyOn) {
            o[kW] = 0;
        }
        if (mk->keyOn) {
            d2 = Distance2(*mk, r, g, b);
            if (d2 < mk->colourThreshold) {
                const std::uint32_t f = static_cast<std::uint32_t>(
                    FalloffTable()[static_cast<std::size_t>(d2 * 255 / mk->colourThreshold)]);
                o[kK] = static_cast<std::uint16_t>(f * o[kK] / 255);
                o[kY] = static_cast<std::uint16_t>(f * o[kY] / 255);
                o[kC] = static_cast<std::uint16_t>(f * o[kC] / 255);
                o[kM] = static_cast<std::uint16_t>(f * o[kM] / 255);
            }
            if (mk->table4 != nullptr) {
                o[kW] = (*mk->table4)[std::min<std::uint16_t>(o[kW], 4080)];
            }
            if (lutWhite && pureWhite) {
                o[kW] = 0;
            }
        }
    }
    // 2. Calibration.
    Calibrate4(*j.curves, o);
    if (!j.keyColourOn) {
        o[kW] = j.curves->table(kTableWhite1)[std::min<std::uint16_t>(o[kW], 4080)];
        if (j.whiteMode == 2 && pureWhite) {
            o[kW] = 0;
        }
    }
    // 3. White amount table.
    if (j.table != nullptr && !(r == 254 && g == 254 && b == 254)) {
        const std::uint32_t aw = j.table->Amount(wp[0], wp[1], wp[2]) * o[kW];
        o[kW] = static_cast<std::uint16_t>(aw < 6528001u ? aw / 100 : 65280u);
    }
    // 4. White scaling.
    o[kW] = j.scaled[o[kW]];
    // 5. White knock-out.
    if (mk != nullptr && mk->keyOn && d2 < mk->whiteThreshold) {
        const double f = FalloffTable()[static_cast<std::size_t>(d2 * 255 / mk->whiteThreshold)];
        o[kW] = static_cast<std::uint16_t>(std::trunc(f * (o[kW] / 255.0) + 0.5));
    }
    // 6. Mask.
    if (mask != nullptr && *mask != 255) {
        const std::uint32_t m = *mask;
        o[kK] = MaskValue(m, o[kK]), o[kY] = MaskValue(m, o[kY]), o[kC] = MaskValue(m, o[kC]),
        o[kM] = MaskValue(m, o[kM]);
        o[kW] = static_cast<std::uint16_t>(std::uint32_t{AlphaCurve()[m]} * o[kW] / 65535u);
    }
    // 7. Ink limit.
    ApplyLimit<F::kLimit>(*j.limit, o);
}

inline bool Same3(const std::uint8_t* a, const std::uint8_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// End of the run of pixels equal to pixel x: rgb, mask and, when given, white row.
inline std::int32_t RunEnd(const std::uint8_t* rgb, const std::uint8_t* mask,
                           const std::uint8_t* white, std::int32_t x, std::int32_t count) {
    const std::uint8_t* p = rgb + 3 * static_cast<std::size_t>(x);
    std::int32_t e = x + 1;
    for (; e < count; ++e) {
        const std::size_t d = 3 * static_cast<std::size_t>(e - x);
        if (!Same3(p, p + d) || (mask != nullptr && mask[e] != mask[x]) ||
            (white != nullptr && !Same3(white + 3 * static_cast<std::size_t>(x),
                                        white + 3 * static_cast<std::size_t>(e)))) {
            break;
        }
    }
    return e;
}

// Separates `count` pixels into N planes from `start` on, run by run: a pixel equal to the
// previous one (with the same mask and white colour) repeats its result, since page images
// hold long runs of one colour. `white` is the white row when it is not the separated one.
// The results are taken out of `o` before they are stored, so that the plane stores need not
// be ordered with it.
template <std::size_t N, class F>
void SeparateRuns(const LineJob& j, const std::uint8_t* rgb, const std::uint8_t* mask,
                  const std::uint8_t* white, std::int32_t count, std::uint16_t* const* planes,
                  std::size_t start) {
    std::uint16_t* rows[N];
    for (std::size_t i = 0; i < N; ++i) {
        rows[i] = planes[i] + start;
    }
    Ink o{};
    for (std::int32_t x = 0; x < count;) {
        const std::uint8_t* m = mask != nullptr ? mask + x : nullptr;
        if constexpr (N == 4) {
            Pixel4<F>(j, rgb + 3 * static_cast<std::size_t>(x), m, o);
        } else {
            Pixel5<F>(j, rgb + 3 * static_cast<std::size_t>(x),
                      j.whiteRow + 3 * static_cast<std::size_t>(x), m, o);
        }
        std::uint16_t v[N];
#pragma GCC unroll 5
        for (std::size_t i = 0; i < N; ++i) {
            v[i] = o[i];
        }
        const std::int32_t e = RunEnd(rgb, mask, white, x, count);
        if (e == x + 1) {
#pragma GCC unroll 5
            for (std::size_t i = 0; i < N; ++i) {
                rows[i][x] = v[i];
            }
        } else {
#pragma GCC unroll 5
            for (std::size_t i = 0; i < N; ++i) {
                std::fill(rows[i] + x, rows[i] + e, v[i]);
            }
        }
        x = e;
    }
}

}  // namespace

const std::array<std::int32_t, 256>& FalloffTable() {
    static const std::array<std::int32_t, 256> table = BuildFalloff();
    return table;
}

const std::array<std::uint16_t, 256>& AlphaCurve() {
    static const std::array<std::uint16_t, 256> table = BuildAlpha();
    return table;
}

std::int32_t ColorConverter::Create(const ColourConfig& config,
                                    std::unique_ptr<ColorConverter>& out) {
    out.reset();
    std::unique_ptr<ColorConverter> c(new (std::nothrow) ColorConverter);
    if (!c) {
        return kErrConverterNoMemory;
    }
    c->offTables_ = config.colourOff != 0 || config.whiteMode == 3;
    c->whiteInk_ = config.whiteInk != 0;
    c->blackOnly_ = config.inkMode == 3;
    if (const std::int32_t r =
            ColorLut::Open(config.lutPath, config.whiteInk, c->offTables_ ? 1 : 0, c->lut_);
        r != kOk) {
        return r;
    }
    if (config.improveLevel != 0) {
        if (const std::int32_t r =
                ApplyImprove(c->lut_.get(), config.improvePath, config.improveLevel);
            r != kOk) {
            return r;
        }
    }
    if (config.chromaLevel != 0) {
        if (const std::int32_t r = ApplyChroma(c->lut_.get(), config.chromaLevel); r != kOk) {
            return r;
        }
    }
    if (config.toneLevel != 0) {
        if (const std::int32_t r = ApplyTone(c->lut_.get(), config.toneLevel); r != kOk) {
            return r;
        }
    }
    out = std::move(c);
    return kOk;
}

std::unique_ptr<ColorConverter> ColorConverter::FromLut(std::unique_ptr<ColorLut> lut,
                                                        const ColourConfig& config) {
    if (!lut) {
        return nullptr;
    }
    std::unique_ptr<ColorConverter> c(new ColorConverter);
    c->lut_ = std::move(lut);
    c->offTables_ = config.colourOff != 0 || config.whiteMode == 3;
    c->whiteInk_ = c->lut_->outputs() == 5;
    c->blackOnly_ = config.inkMode == 3;
    return c;
}

std::int32_t InkSeparator::Create(const ColourConfig& config, std::int32_t pageWidth,
                                  std::int32_t startPixel, bool ownsRow,
                                  std::unique_ptr<InkSeparator>& out) {
    out.reset();
    // Tolerances past the largest RGB distance change nothing more; far larger ones would
    // overflow the squared thresholds.
    if (config.keyTolerance < 0 || config.keyTolerance > 1000 || pageWidth < 0 || startPixel < 0) {
        return kErrSeparatorNoMemory;
    }
    std::unique_ptr<InkSeparator> s(new (std::nothrow) InkSeparator);
    if (!s) {
        return kErrSeparatorNoMemory;
    }
    CalibrationInput in;
    in.calibrationPath = config.calibrationPath;
    in.balance = config.balance;
    in.whiteInk = config.whiteInk;
    in.whiteBlendLevel = config.whiteBlendLevel;
    in.maskFloor = config.maskFloor;
    in.whiteMode = config.whiteMode;
    in.solidSeparation = config.solidSeparation;
    if (const std::int32_t r = CalibrationCurves::Load(in, s->curves_); r != kOk) {
        return r;
    }
    if (const std::int32_t r =
            InkLimit::Create(config.inkLimitPercent, config.inkLimitDivisor, s->inkLimit_);
        r != kOk) {
        return r;
    }
    s->keyColourOn_ = config.keyColourOn != 0;
    s->whiteMode_ = config.whiteMode;
    s->rasterCalibrate_ = config.rasterCalibrate != 0;
    s->whiteInk_ = config.whiteInk != 0;
    if (s->whiteInk_) {
        try {
            s->makers_.resize(kColourThreads);
            for (WhitePlaneMaker& mk : s->makers_) {
                mk.keyOn = s->keyColourOn_;
                mk.key = config.keyColour;
                const std::int64_t tol = config.keyTolerance;
                const std::int64_t tol3 =
                    static_cast<std::int64_t>(std::trunc(static_cast<double>(tol) * 3.0 + 0.5));
                mk.colourThreshold = tol * tol;
                mk.whiteThreshold = tol3 * tol3;
                mk.whiteMode = config.whiteMode;
                mk.startPixel = startPixel;
                mk.pixelCount = pageWidth;
                mk.ownsRow = ownsRow;
                if (ownsRow) {
                    mk.copy.resize(static_cast<std::size_t>(pageWidth) * 3);
                }
                if (s->keyColourOn_) {
                    mk.table4 = &s->curves_->table(kTableWhite1);
                }
            }
        } catch (const std::bad_alloc&) {
            return kErrMakerRowMemory;
        }
    }
    if (config.whiteLayers > 0) {
        const std::string_view name =
            WhiteAmountFileName(config.highlightLevel, config.horizontalClass, config.ecoMode);
        if (name.empty()) {
            return kErrWhiteTableOpen;  // highlight level outside 1 to 13
        }
        if (const std::int32_t r = WhiteAmountTable::Load(name, s->whiteTable_); r != kOk) {
            return r;
        }
    }
    const bool reduce = config.whiteReduction != 0;
    // No white capacity gives no white rather than a division by zero.
    s->whiteAmountScale_ =
        config.channelCapacity > 0
            ? static_cast<double>(config.whiteness) / config.channelCapacity * (reduce ? 0.95 : 1.0)
            : 0.0;
    const auto cap16 = [reduce](std::int32_t v) {
        const double x = reduce ? std::trunc(v * 0.95) : static_cast<double>(v);
        return static_cast<std::uint16_t>(std::clamp(x, 0.0, 65535.0));
    };
    s->whiteCap_ = cap16(config.whiteAmountScaled);
    s->whiteFloor_ = cap16(config.maskFloor);
    // The scaling depends on the white value alone: tabulated for all 2^16 of them.
    try {
        s->whiteScaled_.resize(std::size_t{1} << 16);
    } catch (const std::bad_alloc&) {
        return kErrSeparatorNoMemory;
    }
    for (std::size_t v = 0; v < s->whiteScaled_.size(); ++v) {
        const double scaled = static_cast<double>(v) * s->whiteAmountScale_;  // never negative
        const std::uint16_t w =
            scaled >= 65535.0 ? std::uint16_t{65535} : static_cast<std::uint16_t>(scaled);
        if (w > s->whiteCap_) {
            s->whiteScaled_[v] = s->whiteCap_;
        } else if (s->whiteMode_ != 1 && w > 0 && w < s->whiteFloor_) {
            s->whiteScaled_[v] = s->whiteFloor_;
        } else {
            s->whiteScaled_[v] = w;
        }
    }
    out = std::move(s);
    return kOk;
}

std::int32_t SetRow(InkSeparator* separator, const std::uint8_t* rgb, int thread) {
    if (separator == nullptr) {
        return kErrRowNoSeparator;
    }
    if (!separator->hasMakers()) {
        return kOk;
    }
    WhitePlaneMaker* mk = separator->maker(thread);
    if (mk == nullptr) {
        return kErrRowNoMaker;
    }
    if (rgb == nullptr) {
        mk->row = nullptr;
    } else if (mk->ownsRow) {
        std::memcpy(mk->copy.data(), rgb, mk->copy.size());
        mk->row = mk->copy.data();
    } else {
        mk->row = rgb;
    }
    return kOk;
}

std::int32_t SeparateLine(const ColorConverter* converter, const std::uint8_t* rgb,
                          const std::uint8_t* mask, std::int32_t count, LineOrderingData* line,
                          std::int32_t start, std::int32_t solidSeparation, InkSeparator* separator,
                          int thread) {
    if (converter == nullptr) {
        return kErrConverterMissing;
    }
    if (separator == nullptr) {
        return kErrSeparatorMissing;
    }
    const bool five = converter->lut().outputs() == 5;
    if (!LineFits(line, five ? 5 : 4, start, count) || (count > 0 && rgb == nullptr)) {
        return kErrLineCopyMismatch;
    }
    ClearOutside(line, start, count);

    LineJob j{};
    j.lut = &converter->lut();
    j.tables = &detail::Tables();
    j.packed = converter->lut().packed();
    j.curves = separator->curves_.get();
    j.limit = &separator->inkLimit_;
    j.solid = solidSeparation != 0;
    j.blackOnly = converter->blackOnly();
    const LimitForm limit = j.solid || !separator->inkLimit_.active() ? LimitForm::kNone
                            : separator->inkLimit_.divisor() == 1.0f  ? LimitForm::kPlain
                                                                      : LimitForm::kWeighted;
    j.table = separator->whiteTable_.get();
    j.scaled = separator->whiteScaled_.data();
    j.keyColourOn = separator->keyColourOn_;
    j.whiteMode = separator->whiteMode_;
    j.whiteRow = rgb;
    if (five && separator->hasMakers()) {
        WhitePlaneMaker* mk = separator->maker(thread);
        if (mk == nullptr) {
            return kErrWhiteNoMaker;
        }
        if (mk->row != nullptr) {
            if (count > mk->pixelCount) {
                return kErrWhiteNoMaker;
            }
            j.maker = mk;
            j.whiteRow = mk->row;
        }
    }

    std::uint16_t* const* planes = line->planes16.data();
    const std::size_t base = static_cast<std::size_t>(start);
    const std::uint8_t* otherWhite = j.whiteRow != rgb ? j.whiteRow : nullptr;
    WithForms(!j.solid && !j.blackOnly, limit, [&](auto forms) {
        if (five) {
            SeparateRuns<5, decltype(forms)>(j, rgb, mask, otherWhite, count, planes, base);
        } else {
            SeparateRuns<4, decltype(forms)>(j, rgb, mask, nullptr, count, planes, base);
        }
    });
    return kOk;
}

std::int32_t ConvertRasterRow(InkSeparator* separator, const std::uint8_t* row, std::int32_t count,
                              LineOrderingData* line, std::int32_t start) {
    if (separator == nullptr) {
        return kErrRasterNoSeparator;
    }
    const int planes = separator->whiteInk_ ? 5 : 4;
    if (!LineFits(line, planes, start, count)) {
        return kErrLineCopyMismatch;
    }
    ClearOutside(line, 0, 0);
    line->SetBlank(row == nullptr);
    if (row == nullptr) {
        return kOk;
    }
    if (separator->rasterCalibrate_ && !separator->curves_) {
        return kErrRasterNoCurves;
    }
    // Bytes C, M, Y, K (, white) into planes 2, 3, 1, 0 (, 4).
    static constexpr int kPlaneOfByte[5] = {kPlaneC, kPlaneM, kPlaneY, kPlaneK, kPlaneWhite};
    static constexpr int kTableOfPlane[5] = {kTableK, kTableY, kTableC, kTableM, kTableWhite1};
    const std::size_t stride = static_cast<std::size_t>(planes);
    for (std::int32_t x = 0; x < count; ++x) {
        const std::uint8_t* px = row + stride * static_cast<std::size_t>(x);
        const std::size_t at = static_cast<std::size_t>(start + x);
        for (int i = 0; i < planes; ++i) {
            const int plane = kPlaneOfByte[i];
            const std::uint16_t ink = static_cast<std::uint16_t>(255 - px[i]);
            line->planes16[static_cast<std::size_t>(plane)][at] =
                separator->rasterCalibrate_
                    ? separator->curves_->table(kTableOfPlane[plane])[ink * 16]
                    : static_cast<std::uint16_t>(ink * 256);
        }
    }
    return kOk;
}

std::int32_t ReleaseConverter(std::unique_ptr<ColorConverter>& converter) {
    if (!converter) {
        return kErrConverterRelease;
    }
    converter.reset();
    return kOk;
}

std::int32_t ReleaseSeparator(std::unique_ptr<InkSeparator>& separator) {
    if (!separator) {
        return kErrSeparatorRelease;
    }
    separator.reset();
    return kOk;
}

}  // namespace imgprcs::colour
