// White amount table file and per-colour amounts.
#include "imgprcs/colour/white_amount.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "file_io.h"
#include "imgprcs/colour/colour_codes.h"
#include "imgprcs/driver_files.h"
#include "lanes.h"
#include "wide_vectors.h"

namespace imgprcs::colour {

namespace {

// More than the header line and 64 rows of the longest allowed length can never be needed.
constexpr std::size_t kWhiteFileMax = (kWhiteRowsMax + 1) * (kWhiteLineMax + 2) + 1;

// Up to 14 comma-separated integers; the first field that does not read ends the row (the
// rest stay 0).
std::array<std::int32_t, 15> ParseRow(const std::string& line) {
    std::array<std::int32_t, 15> v{};
    const char* p = line.c_str();
    for (std::size_t i = 0; i < 14; ++i) {
        char* end = nullptr;
        errno = 0;
        const long x = std::strtol(p, &end, 10);
        if (end == p) {
            break;
        }
        // Each field keeps only its low byte, so 300 reads as 44 and -1 as 255.
        v[i] = static_cast<std::int32_t>(static_cast<unsigned long>(x) & 0xFFu);
        p = end;
        // A field followed by anything but a comma ends the row. Leading blanks before a field are
        // skipped by strtol, so "1, 2" reads both fields.
        if (*p != ',') {
            break;
        }
        ++p;
    }
    // Column 0 is the lightness threshold, column 1 the neutral amount, and columns 2 to 13 the
    // twelve hue columns. Column 14 repeats column 2 so that the last hue sector in ChromaticOf
    // blends back toward the first hue column, closing the circle.
    v[14] = v[2];
    return v;
}

}  // namespace

std::string_view WhiteAmountFileName(std::int32_t level, std::int32_t horizontalClass,
                                     std::int32_t ecoMode) {
    static constexpr std::string_view kStd[] = {"HVQ9.znw5", "HVQ9.znw6", "HVQ9.znw7", "HVQ9.znw8",
                                                "HVQ9.znw9"};
    static constexpr std::string_view kHr[] = {"HVQ9_HR.znw5", "HVQ9_HR.znw6", "HVQ9_HR.znw7",
                                               "HVQ9_HR.znw8", "HVQ9_HR.znw9"};
    static constexpr std::string_view kEco[] = {
        "HVQ9_HR_ECO.znw1", "HVQ9_HR_ECO.znw2", "HVQ9_HR_ECO.znw3",
        "HVQ9_HR_ECO.znw4", "HVQ9_HR_ECO.znw5", "HVQ9_HR_ECO.znw6",
        "HVQ9_HR_ECO.znw7", "HVQ9_HR_ECO.znw8", "HVQ9_HR_ECO.znw9"};
    // Levels outside 1..13 give an empty name.
    if (level < 1 || level > 13) {
        return {};
    }
    // Levels 1-5 share file 5, 9-13 file 9; the eco tables give levels 1 to 5 their own files.
    const int file = std::clamp(level, 5, 9);
    // Only horizontal class 3 selects the HR tables; any other class ignores ecoMode, so level 8,
    // class 2, eco 1 gives the standard file 8.
    if (horizontalClass != 3) {
        return kStd[file - 5];
    }
    if (ecoMode == 0) {
        return kHr[file - 5];
    }
    // In eco mode, levels 1 to 9 take index level - 1, and levels 10 to 13 share the file of level
    // 9.
    return kEco[std::min(level, 9) - 1];
}

std::int32_t ParseWhiteRows(std::string_view text, WhiteRows& out) {
    // On an error, out can still hold the rows read before it.
    out = WhiteRows{};
    std::size_t pos = 0;
    bool header = true;
    // Rows past kWhiteRowsMax are ignored without error. A final line without a newline still
    // counts, and an empty line in the middle becomes a row of zeros.
    while (pos < text.size() && out.count < kWhiteRowsMax) {
        std::size_t eol = text.find('\n', pos);
        const bool last = eol == std::string_view::npos;
        std::string line(text.substr(pos, last ? std::string_view::npos : eol - pos));
        pos = last ? text.size() : eol + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The length limit also applies to the header line.
        if (line.size() > kWhiteLineMax) {
            return kErrWhiteTableOpen;
        }
        if (header) {
            header = false;
            continue;
        }
        out.row[out.count++] = ParseRow(line);
    }
    // Empty text, or a header alone, fails.
    if (out.count == 0) {
        return kErrWhiteTableOpen;
    }
    // Equal or falling thresholds would give a row interval of no width (a division by zero).
    for (std::size_t i = 1; i < out.count; ++i) {
        if (out.row[i][0] <= out.row[i - 1][0]) {
            return kErrWhiteTableOpen;
        }
    }
    return kOk;
}

std::int32_t WhiteAmountTable::Load(std::string_view name, std::unique_ptr<WhiteAmountTable>& out) {
    out.reset();
    std::int32_t code = 0;
    UniqueFile file = OpenDriverFile(name, kErrWhiteTableOpen, code);
    if (!file) {
        return code;
    }
    // Bytes beyond kWhiteFileMax are not read, and the resize keeps only the bytes actually read.
    std::string text(kWhiteFileMax, '\0');
    const std::size_t n =
        ReadUpTo(file.get(), {reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
    text.resize(n);
    WhiteRows rows;
    if (const std::int32_t r = ParseWhiteRows(text, rows); r != kOk) {
        return r;
    }
    // Errors from opening or parsing pass through unchanged, with out left empty.
    return FromRows(rows, out);
}

std::int32_t WhiteAmountTable::FromRows(const WhiteRows& rows,
                                        std::unique_ptr<WhiteAmountTable>& out) {
    // Resetting first means every failure returns with out empty. The nothrow new and the
    // bad_alloc catch turn a failed allocation into kErrWhiteTableNoMemory instead of an
    // exception.
    out.reset();
    std::unique_ptr<WhiteAmountTable> t(new (std::nothrow) WhiteAmountTable);
    if (!t) {
        return kErrWhiteTableNoMemory;
    }
    t->rows_ = rows;
    try {
        t->parts_.resize(256 * kHueSteps + 1);  // the wide kernel reads 32 bits at an entry
    } catch (const std::bad_alloc&) {
        return kErrWhiteTableNoMemory;
    }
    // Entry l x kHueSteps + d holds the neutral amount in the high byte and the chromatic amount
    // for hue d + 45 in the low byte. Index d = 360 wraps to hue 45, the same hue as index 0; the
    // vector code produces 360 for colours such as (255, 0, 1).
    for (int l = 0; l < 256; ++l) {
        const Interval in = t->IntervalOf(l);
        const std::size_t at = static_cast<std::size_t>(l);
        const auto neutral = static_cast<std::uint16_t>(t->NeutralOf(in) << 8);
        for (std::size_t d = 0; d < kHueSteps; ++d) {
            t->parts_[at * kHueSteps + d] = static_cast<std::uint16_t>(
                neutral | t->ChromaticOf(in, static_cast<int>(d % 360) + 45));
        }
    }
    out = std::move(t);
    return kOk;
}

WhiteAmountTable::Interval WhiteAmountTable::IntervalOf(int l) const {
    const std::size_t n = rows_.count;
    std::size_t p = 0;
    // These defaults cover a lightness at or below the first threshold: all weight goes to row 0,
    // and f = 32 only serves as a nonzero divisor.
    int e = 0, f = 32;
    // Because thresholds rise, the loop ends at the last row whose threshold is below l, and e / f
    // is how far l lies toward the next row. Example: with thresholds 0 and 200 and l = 127, this
    // gives p = 0, e = 127, f = 200.
    for (std::size_t i = 0; i + 1 < n && rows_.row[i][0] < l; ++i) {
        p = i;
        e = l - rows_.row[i][0];
        f = rows_.row[i + 1][0] - rows_.row[i][0];
    }
    if (l > rows_.row[n - 1][0]) {
        // Above the last threshold: the last row, not an extrapolation past it.
        p = n - 1;
        e = 0;
        f = 32;
    }
    // q is p + 1 except at the last row, where both ends are the same row; this is how a
    // single-row table serves every lightness.
    return {p, std::min(p + 1, n - 1), e, f};
}

int WhiteAmountTable::ChromaticOf(const Interval& in, int h) const {
    const auto& rp = rows_.row[in.p];
    const auto& rq = rows_.row[in.q];
    // h must lie in 45..404. Here d selects the 30-wide sector k (0..11), and rem is the position
    // inside it, blending columns 2 + k and 3 + k. Example: h = 120 gives d = 75, k = 2, rem = 15,
    // so columns 4 and 5 each weigh half.
    const int d = h - 45, k = d / 30, rem = d % 30;
    const std::size_t c0 = static_cast<std::size_t>(2 + k), c1 = c0 + 1;
    // Each row is blended along hue first, then the two rows are blended by lightness with weight
    // e / f toward row q. All the divisions truncate, and the table built by FromRows stores
    // exactly these results.
    const int a = ((rp[c0] * (30 - rem) + rp[c1] * rem) / 30) & 255;
    const int b = ((rq[c0] * (30 - rem) + rq[c1] * rem) / 30) & 255;
    return ((in.e * b + (in.f - in.e) * a) / in.f) & 255;
}

int WhiteAmountTable::NeutralOf(const Interval& in) const {
    // Column 1 is blended between the two rows with the same e / f weighting.
    return (((in.f - in.e) * rows_.row[in.p][1] + in.e * rows_.row[in.q][1]) / in.f) & 255;
}

void WhiteAmountTable::Amounts(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                               int n, std::uint16_t* out) const {
    // The wide kernel, when switched on, handles whole groups of 16 and returns how many colours
    // it did. The 8-wide loop and the per-colour loop continue from that point, so any n works.
    int i = detail::WideVectors() ? detail::AmountsWide(parts_.data(), r, g, b, n, out) : 0;
#if defined(__SSE2__)
    // Eight colours at once in 16-bit lanes; only the two table reads go lane by lane. The
    // quotient 60 x num / s is taken in single precision: numerator and divisor are exact there
    // and the rounded quotient never crosses an integer (its distance to one is at least 1/255).
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(-1);
    alignas(16) std::int32_t index[8];
    for (; i + 8 <= n; i += 8) {
        const auto load = [zero](const std::uint8_t* p) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        };
        const __m128i vr = load(r + i), vg = load(g + i), vb = load(b + i);
        const __m128i mx = _mm_max_epi16(vr, _mm_max_epi16(vg, vb));
        const __m128i mn = _mm_min_epi16(vr, _mm_min_epi16(vg, vb));
        const __m128i s = _mm_sub_epi16(mx, mn);
        // Ties pick red first, then green, then blue as the maximum, the same order as the
        // branches in Compute. For example, (200, 200, 0) lands in the red sector in both.
        const __m128i redMax = _mm_cmpeq_epi16(vr, mx);
        const __m128i greenMax = _mm_andnot_si128(redMax, _mm_cmpeq_epi16(vg, mx));
        const __m128i blueMax = _mm_andnot_si128(_mm_or_si128(redMax, greenMax), ones);
        const __m128i num =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_sub_epi16(vg, vb), redMax),
                                      _mm_and_si128(_mm_sub_epi16(vb, vr), greenMax)),
                         _mm_and_si128(_mm_sub_epi16(vr, vg), blueMax));
        const __m128i sign = _mm_srai_epi16(num, 15);
        const __m128i absNum = _mm_sub_epi16(_mm_xor_si128(num, sign), sign);
        // This hue index equals Compute's h minus 45, in the range 0..360. A red maximum with
        // negative num starts from 360 and gives 360 - q, which matches Compute's 405 plus a
        // negative quotient.
        const __m128i base = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_and_si128(redMax, sign), _mm_set1_epi16(360)),
                         _mm_and_si128(greenMax, _mm_set1_epi16(120))),
            _mm_and_si128(blueMax, _mm_set1_epi16(240)));
        // s = 0 only with num = 0: divide by 1 instead.
        const __m128i den = _mm_max_epi16(s, _mm_set1_epi16(1));
        const __m128i num60 = _mm_mullo_epi16(absNum, _mm_set1_epi16(60));
        const auto quotient = [](__m128i a, __m128i d) {
            return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(a), _mm_cvtepi32_ps(d)));
        };
        const __m128i q = _mm_packs_epi32(
            quotient(_mm_unpacklo_epi16(num60, zero), _mm_unpacklo_epi16(den, zero)),
            quotient(_mm_unpackhi_epi16(num60, zero), _mm_unpackhi_epi16(den, zero)));
        // Negating q where num is negative truncates toward zero, the same as the C++ integer
        // division in Compute.
        const __m128i hue = _mm_add_epi16(base, _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
        // For grey, num is 0, so hue is 0 and (mx + mn) / 2 equals r, which matches Compute's s ==
        // 0 branch.
        const __m128i l = _mm_srli_epi16(_mm_add_epi16(mx, mn), 1);
        // l x 361 + hue reaches 92415: 32-bit lanes.
        const __m128i steps = _mm_set1_epi16(static_cast<short>(kHueSteps));
        const __m128i lo = _mm_mullo_epi16(l, steps), hi = _mm_mulhi_epu16(l, steps);
        _mm_store_si128(reinterpret_cast<__m128i*>(index),
                        _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpacklo_epi16(hue, zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(index + 4),
                        _mm_add_epi32(_mm_unpackhi_epi16(lo, hi), _mm_unpackhi_epi16(hue, zero)));
        const __m128i parts =
            detail::Lookup8(parts_.data(), [&](auto k) { return index[decltype(k)::value]; });
        const __m128i chroma = _mm_and_si128(parts, _mm_set1_epi16(0xFF));
        const __m128i neutral = _mm_srli_epi16(parts, 8);
        // Both products are below 2^16 and so is their sum (255 x 255 at most); x / 255 is
        // (x x 0x8081) >> 23 for every 16-bit x.
        const __m128i sum =
            _mm_add_epi16(_mm_mullo_epi16(chroma, s),
                          _mm_mullo_epi16(neutral, _mm_sub_epi16(_mm_set1_epi16(255), s)));
        const __m128i amount =
            _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), amount);
    }
#endif
    // Colours left over after the last whole group go through Amount one at a time.
    for (; i < n; ++i) {
        out[i] = static_cast<std::uint16_t>(Amount(r[i], g[i], b[i]));
    }
}

std::uint32_t WhiteAmountTable::Compute(int r, int g, int b) const {
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    const int s = mx - mn;
    int l, h;
    if (s == 0) {
        l = r;
        h = 45;  // chromatic part has no weight
    } else {
        l = (mx + mn) / 2;
        if (r == mx) {
            // Each sector is offset by 45: red 45, green 165, blue 285. A red maximum with green
            // below blue starts from 405. Example: (0, 0, 255) gives h = 285, l = 127, and hue
            // column 10.
            h = b == mn ? 45 + 60 * (g - b) / s : 405 + 60 * (g - b) / s;
        } else if (g == mx) {
            h = 165 + 60 * (b - r) / s;
        } else {
            h = 285 + 60 * (r - g) / s;
        }
        // 405 is the same hue as 45: wrapping it keeps the sector within the table.
        if (h >= 405) {
            h -= 360;
        }
        if (h < 45) {
            h += 360;
        }
    }
    const Interval in = IntervalOf(l);
    // The chromatic amount is weighted by s and the neutral amount by 255 - s, then divided by 255
    // with truncation, so the result stays within 0..255.
    return static_cast<std::uint32_t>((ChromaticOf(in, h) * s + NeutralOf(in) * (255 - s)) / 255);
}

}  // namespace imgprcs::colour
