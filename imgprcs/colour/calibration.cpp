// Calibration table, gamma file, curve expansion, white curves and the ink limit.
#include "imgprcs/colour/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "file_io.h"
#include "imgprcs/colour/colour_codes.h"
#include "imgprcs/driver_files.h"
#include "platform/bytes.h"

namespace imgprcs::colour {

namespace {

// Load checks the header's type text against this before it reads the version and the blocks.
constexpr std::string_view kCalibrationType = "Zarnim Calibration File";

// Reads one decimal number at `pos`; sets `pos` past it (unchanged when there is none, which
// reads as 0 and so fails the range check).
double ReadNumber(const std::string& text, std::size_t& pos) {
    // strtod skips leading white space and stops at the first character that cannot continue the
    // number; when there is no number at all, end equals begin, so pos stays put.
    if (pos >= text.size()) {
        return 0.0;
    }
    const char* begin = text.c_str() + pos;
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    pos += static_cast<std::size_t>(end - begin);
    return v;
}

// Written so that NaN fails; a negative gamma is refused (it would index past the curve).
bool GammaInRange(double g) {
    // A NaN fails both comparisons, so it is refused like any value outside 0.1 to 10.
    return g >= 0.1 && g <= 10.0;
}

}  // namespace

// Reads one line for each entry of out, in order, and stops at the first bad one, leaving out
// partly filled. Text before the first comma is skipped: for "+2,1.0,2.0" colour becomes 1.0 and
// black becomes 2.0. Lines beyond the table are never read.
std::int32_t LoadGammaFile(GammaTable& out) {
    std::int32_t code = 0;
    UniqueFile file = OpenDriverFile(kGammaFileName, kErrCalibrationOpen, code);
    if (!file) {
        return code;
    }
    LineReader reader(file.get(), kGammaLineMax);
    std::string line;
    for (GammaLine& g : out) {
        if (reader.Next(line) != LineReader::Result::kLine) {
            return kErrCalibrationData;  // missing or too long
        }
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) {
            return kErrCalibrationData;
        }
        std::size_t pos = comma + 1;
        g.colour = ReadNumber(line, pos);
        // Exactly one character is skipped. "1.0, 2.0" still reads because strtod skips the space,
        // but with two separators the black number reads as 0 and is refused.
        pos += 1;  // the separator after the first number
        g.black = ReadNumber(line, pos);
        if (!GammaInRange(g.colour) || !GammaInRange(g.black)) {
            return kErrCalibrationData;
        }
    }
    return kOk;
}

// An exact gamma of 1.0 returns the block untouched, with no smoothing. Otherwise each inner point
// k first takes the value at floor(255 (k / 255)^(1 / gamma)); for gamma 2 and k = 64 that is
// index 127. Each inner point then becomes the mean of its two remapped neighbours, not of itself,
// and both end points are kept throughout.
void ApplyGamma(Curve256& c, double gamma) {
    if (gamma == 1.0) {
        return;
    }
    Curve256 t{};
    t[0] = c[0];
    t[255] = c[255];
    for (int k = 1; k <= 254; ++k) {
        const double x = std::pow(static_cast<double>(k) / 255.0, 1.0 / gamma);
        // The range check keeps x within [0, 1]; the clamp keeps that true for any caller.
        const int idx = std::clamp(static_cast<int>(255.0 * x), 0, 255);
        t[static_cast<std::size_t>(k)] = c[static_cast<std::size_t>(idx)];
    }
    for (std::size_t k = 1; k <= 254; ++k) {
        // Summed in 32 bits so that two values near 65535 do not overflow before halving.
        c[k] = static_cast<std::uint16_t>((std::uint32_t{t[k - 1]} + t[k + 1]) / 2);
    }
}

// The cell between points k and k + 1 becomes 16 entries by integer interpolation, so 255 cells
// give entries 0 to 4079. The last point alone fills entry 4080, for 4081 entries in all. Each
// entry is then raised to at least floor.
void ExpandCurve(const Curve256& c, CurveTable& out, std::uint16_t floor) {
    for (std::size_t k = 0; k < 255; ++k) {
        for (std::uint32_t i = 0; i < 16; ++i) {
            const std::uint32_t v = (i * c[k + 1] + (16 - i) * c[k]) / 16;
            out[16 * k + i] = std::max(static_cast<std::uint16_t>(v), floor);
        }
    }
    out[4080] = std::max(c[255], floor);
}

Curve256 BlendWhite(const std::array<Curve256, 5>& w, std::int32_t level) {
    // w[0] is the base curve, w[1..4] the curves of levels 10 to 40. A negative level is treated
    // as 0, a level above 40 keeps the base curve.
    if (level < 0 || level > 40) {
        return w[0];
    }
    // Level 15 gives seg 1 and weight 5, the mean of w[1] and w[2]. Level 10 stays in seg 0 with
    // weight 10, so it gives w[1] exactly, and level 0 gives w[0].
    const int seg = level <= 10 ? 0 : (level - 1) / 10;  // 0: base..10, 1: 10..20, ...
    const std::uint32_t weight = static_cast<std::uint32_t>(level - 10 * seg);
    const Curve256& a = w[static_cast<std::size_t>(seg)];
    const Curve256& b = w[static_cast<std::size_t>(seg + 1)];
    Curve256 r{};
    for (std::size_t i = 0; i < r.size(); ++i) {
        // The weighted sum is formed in 32 bits before it is divided by ten.
        r[i] = static_cast<std::uint16_t>(((10 - weight) * a[i] + weight * b[i]) / 10);
    }
    return r;
}

// Scales entries 0 to 4063 so that the value at entry 4064 would map to 65280; for example 20320
// against 40640 becomes 32640. It then sets entries 4064 to 4079 to 65280 and leaves entry 4080 as
// it was. A zero at entry 4064 leaves the whole table unchanged.
void NormaliseTable(CurveTable& t) {
    const std::uint32_t a = t[4064];
    if (a == 0) {
        return;
    }
    for (std::size_t n = 0; n < 4064; ++n) {
        // Entries above entry 4064 would exceed 16 bits: they saturate.
        const std::uint32_t v = std::uint32_t{t[n]} * 65280u / a;
        t[n] = static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 65535u));
    }
    for (std::size_t n = 4064; n < 4080; ++n) {
        t[n] = 65280;
    }
}

// out is cleared first, so any failure leaves it empty. Each balance value must lie in -5 to 5
// because it picks gamma line balance + 5. The header must carry version 10 with white ink or 6
// without, and 16 at byte 36. Then 9 or 4 curve blocks follow, in the order C, M, Y, K and then
// the five white curves.
std::int32_t CalibrationCurves::Load(const CalibrationInput& in,
                                     std::unique_ptr<CalibrationCurves>& out) {
    out.reset();
    for (const std::int32_t b : in.balance) {
        if (b < -5 || b > 5) {
            return kErrCalibrationData;
        }
    }
    std::int32_t code = 0;
    UniqueFile file = OpenDriverFile(in.calibrationPath, kErrCalibrationOpen, code);
    if (!file) {
        return code;
    }
    std::array<std::uint8_t, kCalibrationHeaderBytes> header{};
    if (ReadUpTo(file.get(), header) != header.size() || !TypeTextIs(header, kCalibrationType)) {
        return kErrCalibrationHeader;
    }
    const std::int32_t version = static_cast<std::int32_t>(hv::bytes::LoadLE32(&header[32]));
    const std::int32_t sixteen = static_cast<std::int32_t>(hv::bytes::LoadLE32(&header[36]));
    const bool white = in.whiteInk != 0;
    if (version != (white ? 10 : 6) || sixteen != 16) {
        return kErrCalibrationHeader;
    }
    const std::size_t blockCount = white ? 9 : 4;
    std::array<Curve256, 9> blocks{};
    std::array<std::uint8_t, kCurveBlockBytes> raw{};
    for (std::size_t b = 0; b < blockCount; ++b) {
        if (ReadUpTo(file.get(), raw) != raw.size()) {
            return kErrCalibrationData;
        }
        for (std::size_t i = 0; i < kCurvePoints; ++i) {
            blocks[b][i] = hv::bytes::LoadLE16(&raw[2 * i]);
        }
    }
    // The calibration file is closed before the gamma file is opened.
    file.reset();

    GammaTable gamma;
    if (const std::int32_t r = LoadGammaFile(gamma); r != kOk) {
        return r;
    }
    const auto line = [&](int plane) {
        return gamma[static_cast<std::size_t>(in.balance[static_cast<std::size_t>(plane)] + 5)];
    };
    // C, M and Y take the colour gamma and K takes the black gamma; the white curves are never
    // gamma-corrected.
    ApplyGamma(blocks[0], line(0).colour);  // C
    ApplyGamma(blocks[1], line(1).colour);  // M
    ApplyGamma(blocks[2], line(2).colour);  // Y
    ApplyGamma(blocks[3], line(3).black);   // K

    std::unique_ptr<CalibrationCurves> curves(new (std::nothrow) CalibrationCurves);
    if (!curves) {
        return kErrCurvesNoMemory;
    }
    ExpandCurve(blocks[0], curves->table(kTableC));
    ExpandCurve(blocks[1], curves->table(kTableM));
    ExpandCurve(blocks[2], curves->table(kTableY));
    ExpandCurve(blocks[3], curves->table(kTableK));
    if (white) {
        // Blends the five white blocks to the requested level, and the same blended curve feeds
        // both white tables.
        const Curve256 blended =
            BlendWhite({blocks[4], blocks[5], blocks[6], blocks[7], blocks[8]}, in.whiteBlendLevel);
        // White mode 1 has no floor and normalises only White1, leaving White2 as expanded. Other
        // modes floor White1 by maskFloor unless solid separation is on, and normalise both
        // tables. The floor is applied before normalising, so it is scaled too.
        if (in.whiteMode == 1) {
            ExpandCurve(blended, curves->table(kTableWhite1));
            ExpandCurve(blended, curves->table(kTableWhite2));
            NormaliseTable(curves->table(kTableWhite1));
        } else {
            const std::uint16_t floor =
                in.solidSeparation != 0 ? 0 : static_cast<std::uint16_t>(in.maskFloor);
            ExpandCurve(blended, curves->table(kTableWhite1), floor);
            ExpandCurve(blended, curves->table(kTableWhite2));
            NormaliseTable(curves->table(kTableWhite1));
            NormaliseTable(curves->table(kTableWhite2));
        }
    }
    out = std::move(curves);
    return kOk;
}

// Plane p is looked up in tables_[p], so the planes must come in the order of the first four
// tables. Any value above 4080 is clamped to the last entry, and values are replaced in place from
// start for count entries.
void CalibrationCurves::ApplyFour(std::uint16_t* const* planes, std::int32_t start,
                                  std::int32_t count) const {
    for (int p = 0; p < 4; ++p) {
        const CurveTable& t = tables_[static_cast<std::size_t>(p)];
        std::uint16_t* v = planes[p] + start;
        for (std::int32_t x = 0; x < count; ++x) {
            v[x] = t[std::min<std::uint16_t>(v[x], 4080)];
        }
    }
}

// The fifth plane goes through White1; White2 is not used here.
void CalibrationCurves::ApplyFive(std::uint16_t* const* planes, std::int32_t start,
                                  std::int32_t count) const {
    ApplyFour(planes, start, count);
    const CurveTable& t = tables_[kTableWhite1];
    std::uint16_t* v = planes[4] + start;
    for (std::int32_t x = 0; x < count; ++x) {
        v[x] = t[std::min<std::uint16_t>(v[x], 4080)];
    }
}

std::int32_t InkLimit::Create(std::int32_t percent, float divisor, InkLimit& out) {
    // The divisor test is written so that a NaN divisor is refused. limit_ is the percent scaled
    // to 65280 per 100 percent: 180 gives 117504 and 400 gives 261120. On refusal out is left
    // unchanged.
    if (percent < 0 || percent > 400 || !(divisor >= 1.0f && divisor <= 1000.0f)) {
        return kErrInkLimitRange;
    }
    out.limit_ = percent * 65280 / 100;
    out.divisor_ = divisor;
    return kOk;
}

void InkLimit::ApplyWeighted(std::uint16_t& k, std::uint16_t& y, std::uint16_t& c,
                             std::uint16_t& m) const {
    const std::int32_t limit = limit_;
    // Black counts as k / divisor toward the limit. When that alone exceeds the limit, black is
    // set to the limit and the other three inks are cleared.
    const float x = static_cast<float>(k) / divisor_;
    if (static_cast<std::int32_t>(x) > limit) {
        k = static_cast<std::uint16_t>(limit);
        y = c = m = 0;
        return;
    }
    const std::int32_t d = k + y + c + m;
    if (d > limit) {
        // Otherwise, if the unweighted sum is over the limit, y, c and m are scaled by (limit - x)
        // / (d - x) and black takes what remains. Example: limit 65280, divisor 2, k 40000, y = c
        // = 30000 and m 0 give x = 20000, d = 100000 and f of about 0.566, so y = c = 16980 and k
        // = 31320.
        const float f = (static_cast<float>(limit) - x) / (static_cast<float>(d) - x);
        y = static_cast<std::uint16_t>(static_cast<float>(y) * f);
        c = static_cast<std::uint16_t>(static_cast<float>(c) * f);
        m = static_cast<std::uint16_t>(static_cast<float>(m) * f);
        k = static_cast<std::uint16_t>(std::clamp(limit - y - c - m, 0, 65535));
    }
}

void InkLimit::ApplyLine(std::uint16_t* const* planes, std::int32_t start,
                         std::int32_t count) const {
    // An inactive limit leaves the line unchanged. Otherwise, for each pixel from start to start +
    // count - 1, planes 0 to 3 are passed to ApplyPixel in that order.
    if (!active()) {
        return;
    }
    for (std::int32_t x = start; x < start + count; ++x) {
        ApplyPixel(planes[0][x], planes[1][x], planes[2][x], planes[3][x]);
    }
}

}  // namespace imgprcs::colour
