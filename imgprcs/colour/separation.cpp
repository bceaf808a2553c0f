// Colour separation of one row into ink planes and the white plane.
#include "imgprcs/colour/separation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "imgprcs/colour/colour_codes.h"
#include "imgprcs/colour/lut_adjust.h"
#include "lanes.h"
#include "lut_tables.h"
#include "white_scale.h"
#include "wide_vectors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr std::size_t kK = kPlaneK, kY = kPlaneY, kC = kPlaneC, kM = kPlaneM, kW = kPlaneWhite;

// The first values of one pixel by the fixed rule, plane order K, Y, C, M, and its white.
void FixedRule(int r, int g, int b, std::uint16_t* o, std::uint16_t* white) {
    int c = 255 - r, m = 255 - g, y = 255 - b;
    const int k = std::min({c, m, y});
    c -= k, m -= k, y -= k;
    const auto solid = [](int v) { return static_cast<std::uint16_t>(v >= 128 ? 4080 : 0); };
    o[kC] = solid(c), o[kM] = solid(m), o[kY] = solid(y), o[kK] = solid(k);
    *white = static_cast<std::uint16_t>(k < 128 ? 4080 : 0);
}

// Black ink alone: K from the adjusted grey, no colour inks (white untouched).
void BlackOnly(const ColorLut& lut, int r, int g, int b, std::uint16_t* o) {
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

// The white scaling: the amount scale, then the cap and, where the white mode has one, the floor
// under any white at all.
struct WhiteScale {
    double scale;
    std::int32_t cap;
    std::int32_t floor;
    bool floorOn;
    std::uint64_t fraction;  // m of the exact m / 2^32 form, 0 if none (m itself is below 2^32)
};

inline std::uint16_t ScaleWhite(const WhiteScale& s, std::uint32_t v) {
    const auto w = static_cast<std::int32_t>(detail::ScaledByDouble(s.scale, v));
    if (w > s.cap) {
        return static_cast<std::uint16_t>(s.cap);
    }
    if (s.floorOn && w > 0 && w < s.floor) {
        return static_cast<std::uint16_t>(s.floor);
    }
    return static_cast<std::uint16_t>(w);
}

// Everything the steps read, gathered once per line.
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
    WhiteScale scale;
    bool keyColourOn;
    std::int32_t whiteMode;
};

// The form of the ink limit on a line: none (solid separation or a limit that cannot bind),
// divisor 1, or another divisor.
enum class LimitForm { kNone, kPlain, kWeighted };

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

// A stretch of the line as its distinct pixels: the first pixel of each run (page images hold
// long runs of one colour, and a run repeats its first pixel's result). The pixels go through
// the steps of the separation one step at a time, each step a loop over the batch chosen once
// per line, so that no pixel branches on the settings and each loop keeps its values in
// registers.
constexpr int kBatch = 128;

struct Batch {
    int n = 0;
    std::int32_t at[kBatch];   // first pixel of each run
    std::int32_t end[kBatch];  // one past its last
    // The first values of each pixel, as the interpolation stores them: K, Y, C, M; and white.
    alignas(16) std::uint16_t first[kBatch][4];
    alignas(16) std::uint16_t fw[kBatch];
    // Plane values from calibration on.
    alignas(16) std::uint16_t v[5][kBatch];
    // The colour the white plane is judged by (for the wide kernels, the pixel's own colour).
    alignas(16) std::uint8_t wr[kBatch], wg[kBatch], wb[kBatch];
    // The wide kernels' cells.
    alignas(32) std::uint16_t node[kBatch], entry[kBatch];
    std::int64_t d2[kBatch];  // squared distance to the key colour
};

inline bool PureWhite(const Batch& b, int i) {
    return (b.wr[i] & b.wg[i] & b.wb[i]) == 255;
}

inline bool Grey254(const Batch& b, int i) {
    return b.wr[i] == 254 && b.wg[i] == 254 && b.wb[i] == 254;
}

#if defined(__SSE2__)
// Bit 3j set where pixel j of the sixteen from p on equals the pixel after it (seventeen pixels
// are read).
inline std::uint64_t EqualToNextBits16(const std::uint8_t* p) {
    std::uint64_t same = 0;
#pragma GCC unroll 3
    for (int part = 0; part < 3; ++part) {
        const auto* at = reinterpret_cast<const __m128i*>(p + 16 * part);
        const auto* next = reinterpret_cast<const __m128i*>(p + 16 * part + 3);
        same |= std::uint64_t{static_cast<std::uint32_t>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(at), _mm_loadu_si128(next))))}
                << (16 * part);
    }
    // Pixel j equals the next where bytes 3j, 3j + 1 and 3j + 2 all do.
    return same & (same >> 1) & (same >> 2) & 0x249249249249u;
}

// How many of the sixteen pixels from p on differ from the pixel after them, counted from the
// first.
inline int DifferingFromNext16(const std::uint8_t* p) {
    const std::uint64_t equal = EqualToNextBits16(p);
    return equal == 0 ? 16 : __builtin_ctzll(equal) / 3;
}

// How many of the sixteen pixels from p on equal the pixel after them, counted from the first.
inline int EqualToNext16(const std::uint8_t* p) {
    const std::uint64_t differ = ~EqualToNextBits16(p) & 0x249249249249u;
    return differ == 0 ? 16 : __builtin_ctzll(differ) / 3;
}

// RunEnd without mask or white row: sixteen pixels at a time while there are seventeen to read,
// so a short run ends without a branch per pixel.
inline std::int32_t PlainRunEnd(const std::uint8_t* rgb, std::int32_t x, std::int32_t count) {
    std::int32_t e = x + 1;
    while (e + 16 <= count) {
        const int k = EqualToNext16(rgb + 3 * static_cast<std::size_t>(e - 1));
        e += k;
        if (k < 16) {
            return e;
        }
    }
    const std::uint8_t* p = rgb + 3 * static_cast<std::size_t>(x);
    while (e < count && Same3(p, rgb + 3 * static_cast<std::size_t>(e))) {
        ++e;
    }
    return e;
}
#endif

// Fills the batch with the runs from x on; returns where the next batch starts.
std::int32_t Collect(Batch& b, const std::uint8_t* rgb, const std::uint8_t* mask,
                     const std::uint8_t* white, std::int32_t x, std::int32_t count) {
    b.n = 0;
#if defined(__SSE2__)
    // Noisy content without mask or white row of its own: single pixels found sixteen at a time.
    if (mask == nullptr && white == nullptr) {
        int n = 0;
        while (x + 17 <= count && n + 16 <= kBatch) {
            const int singles = DifferingFromNext16(rgb + 3 * static_cast<std::size_t>(x));
            const __m128i first = _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3));
#pragma GCC unroll 4
            for (int k = 0; k < 16; k += 4) {
                const __m128i at = _mm_add_epi32(first, _mm_set1_epi32(k));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(b.at + n + k), at);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(b.end + n + k),
                                 _mm_add_epi32(at, _mm_set1_epi32(1)));
            }
            n += singles;
            x += singles;
            if (singles < 16) {
                // Pixel x starts a longer run.
                const std::int32_t e = PlainRunEnd(rgb, x, count);
                b.at[n] = x;
                b.end[n] = e;
                ++n;
                x = e;
            }
        }
        b.n = n;
    }
#endif
    while (x < count && b.n < kBatch) {
        const std::int32_t e = RunEnd(rgb, mask, white, x, count);
        b.at[b.n] = x;
        b.end[b.n] = e;
        ++b.n;
        x = e;
    }
    return x;
}

// Grey 254 is white alone on five planes: no colour, which `none` gives (0, or its calibration
// where the colours are calibrated already).
inline void WhiteAlone(Batch& b, int i, const std::uint16_t* none = nullptr) {
    std::uint16_t* o = b.first[i];
    if (none == nullptr) {
        o[kK] = o[kY] = o[kC] = o[kM] = 0;
    } else {
        std::memcpy(o, none, 4 * sizeof(std::uint16_t));
    }
    b.fw[i] = kLutMaxValue;
}

// The grey-254 pixels of a batch whose white colours are its own: found sixteen at a time.
void WhiteAloneForGrey254(Batch& b, const std::uint16_t* none) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i grey = _mm_set1_epi8(static_cast<char>(254));
    for (; i + 16 <= b.n; i += 16) {
        const auto is = [&](const std::uint8_t* p) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), grey);
        };
        for (unsigned m = static_cast<unsigned>(
                 _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(is(b.wr), is(b.wg)), is(b.wb))));
             m != 0; m &= m - 1) {
            WhiteAlone(b, i + __builtin_ctz(m), none);
        }
    }
#endif
    for (; i < b.n; ++i) {
        if (Grey254(b, i)) {
            WhiteAlone(b, i, none);
        }
    }
}

// The colour curve tables side by side, as the wide kernels read them.
detail::CurveSet ColourCurves(const CalibrationCurves& cv) {
    return {cv.table(kTableK).data(), CalibrationCurves::kTableStride};
}

// The colour calibration of one pixel's first values in place.
inline void CalibrateInPlace(const CalibrationCurves& cv, std::uint16_t* o) {
    for (std::size_t p : {kK, kY, kC, kM}) {
        o[p] = cv.table(static_cast<int>(p))[std::min<std::uint16_t>(o[p], 4080)];
    }
}

// First values: the fixed rule, black only, or the LUT (grey 254 is white alone on five planes).
// Five planes also take the colour of the white row. Returns whether the colours are calibrated
// already (the wide kernels calibrate as they go, unless the key colour's maker changes the
// first values before calibration).
template <std::size_t N, class F>
bool FirstValues(const LineJob& j, const std::uint8_t* rgb, Batch& b) {
    const detail::InterpTables& tables = *j.tables;
    const std::uint16_t* const packed = j.packed;
    const std::uint8_t* const whiteRow = j.whiteRow;
    const bool solid = !F::kLut && j.solid;
    const auto pixels = [&](auto ownWhiteRow) {
        constexpr bool kOwnWhiteRow = decltype(ownWhiteRow)::value;
        for (int i = 0; i < b.n; ++i) {
            const std::uint8_t* p = rgb + 3 * static_cast<std::size_t>(b.at[i]);
            const std::uint8_t r = p[0], g = p[1], bl = p[2];
            std::uint16_t* o = b.first[i];
            std::uint16_t* w = b.fw + i;
            if constexpr (N == 5) {
                if constexpr (kOwnWhiteRow) {
                    const std::uint8_t* wp = whiteRow + 3 * static_cast<std::size_t>(b.at[i]);
                    b.wr[i] = wp[0], b.wg[i] = wp[1], b.wb[i] = wp[2];
                } else {
                    b.wr[i] = r, b.wg[i] = g, b.wb[i] = bl;
                }
            }
            if (solid) {
                FixedRule(r, g, bl, o, w);
                continue;
            }
            // Black only takes K from the grey after this.
            if (N == 5 && (kOwnWhiteRow || !F::kLut) && r == 254 && g == 254 && bl == 254) {
                WhiteAlone(b, i);
            } else if (N == 5 || F::kLut) {
                detail::InterpolatePacked<static_cast<int>(N)>(tables, packed, r, g, bl, o, w);
            }
            if (!F::kLut) {
                BlackOnly(*j.lut, r, g, bl, o);
            }
        }
    };
    if constexpr (N == 5) {
        if (whiteRow != rgb) {
            pixels(std::true_type{});
            return false;
        }
        if constexpr (F::kLut) {
            if (detail::WideVectors()) {
                const bool calibrate = j.maker == nullptr || !j.maker->keyOn;
                const detail::CurveSet curves = ColourCurves(*j.curves);
                const detail::Cells cells{b.node, b.entry, detail::NodeStride(5)};
                detail::CellsWide(rgb, b.at, b.n, b.wr, b.wg, b.wb, cells);
                const int done = detail::InterpolateFiveWide(
                    tables, packed, calibrate ? &curves : nullptr, cells, b.n, b.first, b.fw);
                for (int i = done; i < b.n; ++i) {
                    detail::InterpolatePacked<5>(tables, packed, b.wr[i], b.wg[i], b.wb[i],
                                                 b.first[i], b.fw + i);
                    if (calibrate) {
                        CalibrateInPlace(*j.curves, b.first[i]);
                    }
                }
                std::uint16_t none[4] = {};
                if (calibrate) {
                    CalibrateInPlace(*j.curves, none);
                }
                WhiteAloneForGrey254(b, none);
                return calibrate;
            }
            pixels(std::false_type{});
            WhiteAloneForGrey254(b, nullptr);
        } else {
            pixels(std::false_type{});
        }
    } else {
        if constexpr (F::kLut) {
            if (detail::WideVectors()) {
                const detail::Cells cells{b.node, b.entry, detail::NodeStride(4)};
                detail::CellsWide(rgb, b.at, b.n, b.wr, b.wg, b.wb, cells);
                const int done = detail::InterpolateFourWide(
                    tables, packed, ColourCurves(*j.curves), cells, b.n, b.first);
                for (int i = done; i < b.n; ++i) {
                    detail::InterpolatePacked<4>(tables, packed, b.wr[i], b.wg[i], b.wb[i],
                                                 b.first[i], nullptr);
                    CalibrateInPlace(*j.curves, b.first[i]);
                }
                return true;
            }
        }
        pixels(std::false_type{});
    }
    return false;
}

// White plane generation by the maker with the key colour on, before calibration (without it,
// calibration takes the maker's part).
void MakeWhiteAroundKey(const LineJob& j, Batch& b) {
    const WhitePlaneMaker& mk = *j.maker;
    const bool lutWhite = j.whiteMode == 1 || j.whiteMode == 2;
    const auto& falloff = FalloffTable();
    for (int i = 0; i < b.n; ++i) {
        std::uint16_t* o = b.first[i];
        std::uint16_t& w = b.fw[i];
        const bool pure = PureWhite(b, i);
        if (!lutWhite) {
            w = pure ? 0 : 4080;
        }
        const int dr = b.wr[i] - mk.key[0], dg = b.wg[i] - mk.key[1], db = b.wb[i] - mk.key[2];
        const std::int64_t d2 =
            std::int64_t{dr} * dr + std::int64_t{dg} * dg + std::int64_t{db} * db;
        b.d2[i] = d2;
        if (d2 < mk.colourThreshold) {
            const auto f = static_cast<std::uint32_t>(
                falloff[static_cast<std::size_t>(d2 * 255 / mk.colourThreshold)]);
            for (std::size_t p : {kK, kY, kC, kM}) {
                o[p] = static_cast<std::uint16_t>(f * o[p] / 255);
            }
        }
        if (mk.table4 != nullptr) {
            w = (*mk.table4)[std::min<std::uint16_t>(w, 4080)];
        }
        if (lutWhite && pure) {
            w = 0;
        }
    }
}

// The colour planes' calibration (white has its own, with the white steps).
void Calibrate(const LineJob& j, Batch& b) {
    const CalibrationCurves& cv = *j.curves;
    const std::uint16_t* tk = cv.table(kTableK).data();
    const std::uint16_t* ty = cv.table(kTableY).data();
    const std::uint16_t* tc = cv.table(kTableC).data();
    const std::uint16_t* tm = cv.table(kTableM).data();
    const auto at = [](std::uint16_t v) { return std::min<std::uint16_t>(v, 4080); };
    for (int i = 0; i < b.n; ++i) {
        const std::uint16_t* o = b.first[i];
        b.v[kK][i] = tk[at(o[kK])];
        b.v[kY][i] = ty[at(o[kY])];
        b.v[kC][i] = tc[at(o[kC])];
        b.v[kM][i] = tm[at(o[kM])];
    }
}

// Calibrated colours from pixel order into the planes K, Y, C, M, sixteen or eight pixels at a
// time.
void Spread(const Batch& b, std::uint16_t* const* kycm) {
    int i = detail::WideVectors() ? detail::SpreadWide(b.first, b.n, kycm) : 0;
#if defined(__SSE2__)
    for (; i + 8 <= b.n; i += 8) {
        const auto two = [&](int at) {
            return _mm_load_si128(reinterpret_cast<const __m128i*>(b.first[i + at]));
        };
        const __m128i x0 = two(0), x1 = two(2), x2 = two(4), x3 = two(6);
        // Pixels 0 and 2, 1 and 3 interleaved, then 0 to 3 by plane pair.
        const __m128i t0 = _mm_unpacklo_epi16(x0, x1), t1 = _mm_unpackhi_epi16(x0, x1);
        const __m128i t2 = _mm_unpacklo_epi16(x2, x3), t3 = _mm_unpackhi_epi16(x2, x3);
        const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
        const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
        const auto store = [&](std::size_t p, __m128i v) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(kycm[p] + i), v);
        };
        store(kK, _mm_unpacklo_epi64(u0, u2));
        store(kY, _mm_unpackhi_epi64(u0, u2));
        store(kC, _mm_unpacklo_epi64(u1, u3));
        store(kM, _mm_unpackhi_epi64(u1, u3));
    }
#endif
    for (; i < b.n; ++i) {
        for (std::size_t p : {kK, kY, kC, kM}) {
            kycm[p][i] = b.first[i][p];
        }
    }
}

#if defined(__SSE2__)
// 32-bit lanes of at most 65535 into 16-bit lanes, through the signed range.
inline __m128i PackUnsigned(__m128i lo, __m128i hi) {
    const __m128i bias = _mm_set1_epi32(32768);
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias)),
                         _mm_set1_epi16(static_cast<short>(0x8000)));
}

inline __m128i Choose(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

#endif

// White by amount: amount x white / 100, at most 65280.
inline std::uint32_t ByAmount(std::uint32_t amount, std::uint32_t w) {
    const std::uint32_t aw = amount * w;
    return aw < 6528001u ? aw / 100 : 65280u;
}

// The white calibration of one pixel, unless the key colour's maker has done it: the maker
// gives pure white no white and, outside the LUT's white modes, full white to everything else.
struct WhiteCalibration {
    const std::uint16_t* table;  // null: the first white is kept
    bool maker;
    bool full;
    bool pureNone;

    explicit WhiteCalibration(const LineJob& j)
        : table(j.keyColourOn ? nullptr : j.curves->table(kTableWhite1).data()),
          maker(j.maker != nullptr),
          full(maker && j.whiteMode != 1 && j.whiteMode != 2),
          pureNone(j.whiteMode == 2) {}

    std::uint16_t operator()(std::uint16_t first, bool pure) const {
        if (table == nullptr) {
            return first;
        }
        std::uint16_t src = full ? std::uint16_t{4080} : std::min<std::uint16_t>(first, 4080);
        src = maker && pure ? std::uint16_t{0} : src;
        return pureNone && pure ? std::uint16_t{0} : table[src];
    }
};

// The white plane from the first white: calibration, the amount by colour (none for grey 254),
// then the scaling, cap and floor.
void WhitePlane(const LineJob& j, Batch& b) {
    std::uint16_t* w = b.v[kW];
    alignas(16) std::uint16_t amount[kBatch];
    const bool byAmount = j.table != nullptr;
    if (byAmount) {
        j.table->Amounts(b.wr, b.wg, b.wb, b.n, amount);
    }
    const WhiteCalibration calibrate(j);
    const WhiteScale& sc = j.scale;
    int i = 0;
    if (sc.fraction != 0 && detail::WideVectors()) {
        const detail::WhiteStepsWide wide{calibrate.table,
                                          calibrate.full,
                                          calibrate.maker,
                                          calibrate.pureNone,
                                          byAmount ? amount : nullptr,
                                          static_cast<std::uint32_t>(sc.fraction),
                                          static_cast<std::uint16_t>(sc.cap),
                                          static_cast<std::uint16_t>(sc.floor),
                                          sc.floorOn};
        i = detail::WhitePlaneWide(wide, b.fw, b.wr, b.wg, b.wb, b.n, w);
    }
#if defined(__SSE2__)
    // Eight at once in 16-bit lanes: the calibration's choices as lane masks with the table read
    // lane by lane; the amount step in single precision (amount x white < 2^24 is exact there
    // and so is the truncated quotient by 100 below 2^16, where the cap at 65280 lies); the
    // scaling as the exact fraction, else in double precision as the scalar form takes it.
    const __m128i zero = _mm_setzero_si128();
    const __m128i grey = _mm_set1_epi16(254);
    const __m128 hundred = _mm_set1_ps(100.0f);
    const __m128 top = _mm_set1_ps(65280.0f);
    const __m128i cap = _mm_set1_epi16(static_cast<short>(sc.cap));
    const __m128i floor = _mm_set1_epi16(static_cast<short>(sc.floor));
    const __m128i floorOn = _mm_set1_epi16(sc.floorOn ? -1 : 0);
    const __m128i fracHigh = _mm_set1_epi16(static_cast<short>(sc.fraction >> 16));
    const __m128i fracLow = _mm_set1_epi16(static_cast<short>(sc.fraction & 0xFFFFu));
    const __m128i lutMax = _mm_set1_epi16(static_cast<short>(4080));
    const __m128i full = _mm_set1_epi16(calibrate.full ? -1 : 0);
    const __m128i makerPure = _mm_set1_epi16(calibrate.maker ? -1 : 0);
    const __m128i pureNone = _mm_set1_epi16(calibrate.pureNone ? -1 : 0);
    const std::uint16_t* tw = calibrate.table;
    const auto bytes = [zero](const std::uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    const auto pack = PackUnsigned;
    const auto byDouble = [&](__m128i v) {
        const __m128d scale = _mm_set1_pd(sc.scale);
        const __m128d most = _mm_set1_pd(65535.0);
        const auto two = [&](__m128i x) {
            return _mm_cvttpd_epi32(_mm_min_pd(_mm_mul_pd(_mm_cvtepi32_pd(x), scale), most));
        };
        const auto four = [&](__m128i x) {
            return _mm_unpacklo_epi64(two(x), two(_mm_shuffle_epi32(x, 0x0E)));
        };
        return pack(four(_mm_unpacklo_epi16(v, zero)), four(_mm_unpackhi_epi16(v, zero)));
    };
    for (; i + 8 <= b.n; i += 8) {
        const __m128i r = bytes(b.wr + i), g = bytes(b.wg + i), bl = bytes(b.wb + i);
        __m128i wv = _mm_load_si128(reinterpret_cast<const __m128i*>(b.fw + i));
        if (tw != nullptr) {
            const __m128i pure =
                _mm_cmpeq_epi16(_mm_and_si128(_mm_and_si128(r, g), bl), _mm_set1_epi16(255));
            // Unsigned minimum with 4080.
            const __m128i first = _mm_sub_epi16(wv, _mm_subs_epu16(wv, lutMax));
            __m128i src = _mm_or_si128(_mm_and_si128(full, lutMax), _mm_andnot_si128(full, first));
            src = _mm_andnot_si128(_mm_and_si128(makerPure, pure), src);
            wv = detail::Lookup8(
                tw, [&](auto k) { return _mm_extract_epi16(src, decltype(k)::value); });
            wv = _mm_andnot_si128(_mm_and_si128(pureNone, pure), wv);
        }
        if (byAmount) {
            const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(amount + i));
            const __m128i pl = _mm_mullo_epi16(a, wv), ph = _mm_mulhi_epu16(a, wv);
            const auto quotient = [&](__m128i aw) {
                return _mm_cvttps_epi32(_mm_min_ps(_mm_div_ps(_mm_cvtepi32_ps(aw), hundred), top));
            };
            const __m128i q =
                pack(quotient(_mm_unpacklo_epi16(pl, ph)), quotient(_mm_unpackhi_epi16(pl, ph)));
            const __m128i keep =
                _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi16(r, grey), _mm_cmpeq_epi16(g, grey)),
                              _mm_cmpeq_epi16(bl, grey));
            wv = _mm_or_si128(_mm_and_si128(keep, wv), _mm_andnot_si128(keep, q));
        }
        const __m128i x =
            sc.fraction != 0 ? detail::ScaleByFraction(wv, fracHigh, fracLow) : byDouble(wv);
        // Above the cap: the cap; else under the floor but not 0, where there is a floor: the
        // floor.
        const __m128i within = _mm_cmpeq_epi16(_mm_subs_epu16(x, cap), zero);
        const __m128i under = _mm_andnot_si128(
            _mm_cmpeq_epi16(x, zero),
            _mm_and_si128(floorOn,
                          _mm_cmpeq_epi16(_mm_cmpeq_epi16(_mm_subs_epu16(floor, x), zero), zero)));
        const __m128i kept = _mm_or_si128(_mm_and_si128(under, floor), _mm_andnot_si128(under, x));
        _mm_store_si128(reinterpret_cast<__m128i*>(w + i),
                        _mm_or_si128(_mm_and_si128(within, kept), _mm_andnot_si128(within, cap)));
    }
#endif
    for (; i < b.n; ++i) {
        const std::uint16_t c = calibrate(b.fw[i], PureWhite(b, i));
        const std::uint32_t v = byAmount && !Grey254(b, i) ? ByAmount(amount[i], c) : c;
        w[i] = ScaleWhite(sc, v);
    }
}

// White knock-out around the key colour, after scaling.
void KnockOutWhite(const LineJob& j, Batch& b) {
    const WhitePlaneMaker& mk = *j.maker;
    const auto& falloff = FalloffTable();
    for (int i = 0; i < b.n; ++i) {
        if (b.d2[i] < mk.whiteThreshold) {
            const double f = falloff[static_cast<std::size_t>(b.d2[i] * 255 / mk.whiteThreshold)];
            b.v[kW][i] = static_cast<std::uint16_t>(std::trunc(f * (b.v[kW][i] / 255.0) + 0.5));
        }
    }
}

// Mask 255 keeps every value as it is (255 v / 255 and 65535 w / 65535).
template <std::size_t N>
void Mask(const std::uint8_t* mask, Batch& b) {
    const auto& alpha = AlphaCurve();
    for (int i = 0; i < b.n; ++i) {
        const std::uint32_t m = mask[b.at[i]];
        for (std::size_t p : {kK, kY, kC, kM}) {
            b.v[p][i] = static_cast<std::uint16_t>(m * b.v[p][i] / 255);
        }
        if constexpr (N == 5) {
            b.v[kW][i] = static_cast<std::uint16_t>(std::uint32_t{alpha[m]} * b.v[kW][i] / 65535u);
        }
    }
}

#if defined(__SSE2__)
// The divisor-1 limit of eight pixels, skipped where none is over it: the same single-precision
// steps as InkLimit's, four lanes at a time.
void LimitPlain8(std::int32_t limit, std::uint16_t* const* kycm, int i) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lim = _mm_set1_epi32(limit);
    const auto load = [&](std::size_t p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kycm[p] + i));
    };
    const __m128i k = load(kK), y = load(kY), c = load(kC), m = load(kM);
    const __m128i kv[2] = {_mm_unpacklo_epi16(k, zero), _mm_unpackhi_epi16(k, zero)};
    const __m128i yv[2] = {_mm_unpacklo_epi16(y, zero), _mm_unpackhi_epi16(y, zero)};
    const __m128i cv[2] = {_mm_unpacklo_epi16(c, zero), _mm_unpackhi_epi16(c, zero)};
    const __m128i mv[2] = {_mm_unpacklo_epi16(m, zero), _mm_unpackhi_epi16(m, zero)};
    __m128i s[2], over[2];
    for (int h = 0; h < 2; ++h) {
        s[h] = _mm_add_epi32(_mm_add_epi32(yv[h], cv[h]), mv[h]);
        over[h] = _mm_cmpgt_epi32(_mm_add_epi32(kv[h], s[h]), lim);
    }
    if (_mm_movemask_epi8(_mm_or_si128(over[0], over[1])) == 0) {
        return;
    }
    __m128i out[4][2];
    for (int h = 0; h < 2; ++h) {
        const __m128i kOver = _mm_cmpgt_epi32(kv[h], lim);
        const __m128i scaled = _mm_andnot_si128(kOver, over[h]);
        // Lanes not scaled may divide by 0; their quotients are not used.
        const __m128 f =
            _mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(lim, kv[h])), _mm_cvtepi32_ps(s[h]));
        const auto scale = [&](__m128i v) {
            const __m128i x = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(v), f));
            return _mm_andnot_si128(kOver, Choose(scaled, x, v));
        };
        out[kK][h] = Choose(kOver, lim, kv[h]);
        out[kY][h] = scale(yv[h]);
        out[kC][h] = scale(cv[h]);
        out[kM][h] = scale(mv[h]);
    }
    for (std::size_t p : {kK, kY, kC, kM}) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(kycm[p] + i),
                         PackUnsigned(out[p][0], out[p][1]));
    }
}
#endif

// The ink limit of n pixels of the planes K, Y, C, M.
template <LimitForm L>
void Limit(const InkLimit& limit, std::uint16_t* const* kycm, int n) {
    int i = 0;
#if defined(__SSE2__)
    if constexpr (L == LimitForm::kPlain) {
        if (detail::WideVectors()) {
            i = detail::LimitPlainWide(limit.limit(), kycm, n);
        }
        for (; i + 8 <= n; i += 8) {
            LimitPlain8(limit.limit(), kycm, i);
        }
    }
#endif
    for (; i < n; ++i) {
        if constexpr (L == LimitForm::kPlain) {
            limit.ApplyPlainPixel(kycm[kK][i], kycm[kY][i], kycm[kC][i], kycm[kM][i]);
        } else {
            limit.ApplyPixel(kycm[kK][i], kycm[kY][i], kycm[kC][i], kycm[kM][i]);
        }
    }
}

// Whether the batch is single pixels only, as in noisy content.
inline bool SinglesOnly(const Batch& b) {
    return b.n > 0 && b.end[b.n - 1] - b.at[0] == b.n;
}

// n copies of v from p on. Long runs (flat areas) take eight at a time: the compiler keeps a
// loop of unknown length scalar at -O2.
inline void FillRun(std::uint16_t* p, std::int32_t n, std::uint16_t v) {
#if defined(__SSE2__)
    if (n >= 8) {
        const __m128i v8 = _mm_set1_epi16(static_cast<short>(v));
        for (std::int32_t i = 0; i < n - 8; i += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v8);
        }
        // The last eight, over what the loop stored: the same value.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 8), v8);
        return;
    }
#endif
    std::fill(p, p + n, v);
}

// The batch's results into the rows of the `count` pixels being separated.
template <std::size_t N>
void Store(const Batch& b, std::uint16_t* const* rows, std::int32_t count) {
    if (SinglesOnly(b)) {
        // Single pixels only, as in noisy content: whole rows of the batch at once.
        for (std::size_t p = 0; p < N; ++p) {
            std::memcpy(rows[p] + b.at[0], b.v[p], static_cast<std::size_t>(b.n) * 2);
        }
        return;
    }
    for (int i = 0; i < b.n; ++i) {
        const std::int32_t x = b.at[i], e = b.end[i];
#if defined(__SSE2__)
        // A run of up to eight as eight copies, without a branch on its length: the runs after
        // it write over the copies past its end, which stay within the pixels being separated.
        if (e - x <= 8 && x + 8 <= count) {
#pragma GCC unroll 5
            for (std::size_t p = 0; p < N; ++p) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[p] + x),
                                 _mm_set1_epi16(static_cast<short>(b.v[p][i])));
            }
            continue;
        }
#endif
        if (e == x + 1) {
#pragma GCC unroll 5
            for (std::size_t p = 0; p < N; ++p) {
                rows[p][x] = b.v[p][i];
            }
        } else {
#pragma GCC unroll 5
            for (std::size_t p = 0; p < N; ++p) {
                FillRun(rows[p] + x, e - x, b.v[p][i]);
            }
        }
    }
}

// Separates `count` pixels into N planes from `start` on. `white` is the white row when it is
// not the separated one.
template <std::size_t N, class F>
void SeparateRuns(const LineJob& j, const std::uint8_t* rgb, const std::uint8_t* mask,
                  const std::uint8_t* white, std::int32_t count, std::uint16_t* const* planes,
                  std::size_t start) {
    std::uint16_t* rows[N];
    for (std::size_t i = 0; i < N; ++i) {
        rows[i] = planes[i] + start;
    }
    Batch b;
    for (std::int32_t x = 0; x < count;) {
        x = Collect(b, rgb, mask, white, x, count);
        const bool calibrated = FirstValues<N, F>(j, rgb, b);
        if constexpr (N == 5) {
            if (j.maker != nullptr && j.maker->keyOn) {
                MakeWhiteAroundKey(j, b);
            }
        }
        // Calibrated single pixels without a mask go into the line's colour planes straight
        // away, the limit taken there.
        const bool direct = calibrated && mask == nullptr && SinglesOnly(b);
        std::uint16_t* colours[4];
        for (std::size_t p : {kK, kY, kC, kM}) {
            colours[p] = direct ? rows[p] + b.at[0] : b.v[p];
        }
        if (calibrated) {
            Spread(b, colours);
        } else {
            Calibrate(j, b);
        }
        if constexpr (N == 5) {
            WhitePlane(j, b);
            if (j.maker != nullptr && j.maker->keyOn) {
                KnockOutWhite(j, b);
            }
        }
        if (mask != nullptr) {
            Mask<N>(mask, b);
        }
        if constexpr (F::kLimit != LimitForm::kNone) {
            Limit<F::kLimit>(*j.limit, colours, b.n);
        }
        if (!direct) {
            Store<N>(b, rows, count);
        } else if constexpr (N == 5) {
            std::memcpy(rows[kW] + b.at[0], b.v[kW], static_cast<std::size_t>(b.n) * 2);
        }
    }
}

}  // namespace

std::uint64_t detail::ExactFraction(double scale) {
    if (!(scale > 0.0 && scale < 1.0)) {
        return 0;
    }
    const auto nearest = static_cast<std::uint64_t>(std::ceil(std::ldexp(scale, 32)));
    for (const std::uint64_t m : {nearest, nearest - 1, nearest + 1}) {
        if (m == 0 || m >= (std::uint64_t{1} << 32)) {
            continue;
        }
        std::uint32_t v = 0;
        while (v <= 65535u && ((v * m) >> 32) == ScaledByDouble(scale, v)) {
            ++v;
        }
        if (v > 65535u) {
            return m;
        }
    }
    return 0;
}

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
    s->whiteScaleFraction_ = detail::ExactFraction(s->whiteAmountScale_);
    s->whiteCap_ = cap16(config.whiteAmountScaled);
    s->whiteFloor_ = cap16(config.maskFloor);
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
    j.scale = {separator->whiteAmountScale_, separator->whiteCap_, separator->whiteFloor_,
               separator->whiteMode_ != 1, separator->whiteScaleFraction_};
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
