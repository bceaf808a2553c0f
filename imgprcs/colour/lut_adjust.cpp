// Improve, chroma and tone rewrites of the LUT.
#include "imgprcs/colour/lut_adjust.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "file_io.h"
#include "imgprcs/colour/colour_codes.h"
#include "imgprcs/driver_files.h"
#include "platform/bytes.h"

namespace imgprcs::colour {

namespace {

constexpr std::string_view kImproveType = "Zarnim Improve File";
constexpr std::string_view kChromaType = "Zarnim Chroma File";
constexpr double kPi = 3.14159265358979;
// 1020 is 255 x 4: curves use a 10-bit scale on which an 8-bit value v stands as 4 v.
constexpr std::uint16_t kCurveMax = 1020;

// Tone anchor curves: point n stands for the input 16 n, point 16 for 255.
constexpr double kToneAnchors[5][17] = {
    {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255},
    {0, 17.0042, 34.0062, 51.006, 68.0123, 85.0273, 101.9922, 118.8986, 135.9983, 153.4912, 170.997,
     188.0071, 204.0032, 218.828, 233.0079, 245.9993, 255},
    {0, 17.8696, 36.0091, 54.5036, 72.9983, 91.1108, 109.0072, 126.876, 144.989, 163.3756, 180.9982,
     197.1208, 211.9964, 225.7853, 238.0073, 248.0046, 255},
    {0, 19.6401, 39.0036, 57.9871, 77.01, 96.425, 116.0137, 135.2952, 153.9921, 171.9275, 188.9949,
     205.0208, 218.9901, 230.6217, 241.0061, 249.9961, 255},
    {0, 20.5316, 41.0033, 61.3864, 82.0066, 103.0908, 123.9924, 144.0399, 163.0126, 180.7877,
     196.9919, 211.3919, 224.0097, 234.8702, 243.9994, 250.9944, 255},
};

int NodeInput(int x) {
    // Maps a grid node to its input byte: nodes 0 to 15 sit at multiples of 16, and node 16 sits
    // at 255, not 256.
    return x < 16 ? 16 * x : 255;
}

// Reads a header and `count` curves; values are clamped to the 10-bit scale.
template <std::size_t Count>
std::int32_t LoadCurves(UniqueFile file, std::string_view type, std::int32_t version,
                        std::optional<std::int32_t> value36, std::int32_t headerCode,
                        std::int32_t shortCode, std::array<Curve256, Count>& out) {
    std::array<std::uint8_t, kAdjustHeaderBytes> header{};
    // The header must carry the type text, the version at byte 32 and, when value36 is given, that
    // value at byte 36; any mismatch returns headerCode.
    if (ReadUpTo(file.get(), header) != header.size() || !TypeTextIs(header, type) ||
        static_cast<std::int32_t>(hv::bytes::LoadLE32(&header[32])) != version ||
        (value36 && static_cast<std::int32_t>(hv::bytes::LoadLE32(&header[36])) != *value36)) {
        return headerCode;
    }
    std::array<std::uint8_t, 512> raw{};
    for (Curve256& c : out) {
        // Each curve is 512 bytes, 256 little-endian values in order. A short read returns
        // shortCode, with earlier curves already filled and the current one untouched.
        if (ReadUpTo(file.get(), raw) != raw.size()) {
            return shortCode;
        }
        for (std::size_t i = 0; i < c.size(); ++i) {
            c[i] = std::min(hv::bytes::LoadLE16(&raw[2 * i]), kCurveMax);
        }
    }
    return kOk;
}

// Blends curves[level / 10] and the next one; an exact multiple of 10 gives that curve.
Curve256 BlendTens(const std::array<Curve256, 5>& curves, std::int32_t level) {
    // The level is clamped to 0..40, so 40 gives curves[4] through the exact-multiple path and seg
    // + 1 never passes 4. Example: level 23 gives 7 tenths of curve 2 plus 3 tenths of curve 3,
    // truncated.
    const std::int32_t w = std::clamp(level, 0, 40);
    const std::size_t seg = static_cast<std::size_t>(w / 10);
    const std::uint32_t weight = static_cast<std::uint32_t>(w % 10);
    if (weight == 0) {
        return curves[seg];
    }
    Curve256 r{};
    for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] = static_cast<std::uint16_t>(
            ((10 - weight) * curves[seg][i] + weight * curves[seg + 1][i]) / 10);
    }
    return r;
}

double Linear(int c) {
    // Gamma 2.2 decode of a byte to the range 0..1.
    return std::pow(c / 255.0, 2.2);
}

double LabF(double t) {
    // The CIE Lab f function, with its linear segment at and below 0.008856.
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

int Channel10(double v) {
    // Zero, negative and NaN inputs all give 0. Other values are gamma 2.2 encoded, rounded half
    // up, clamped to 255 and multiplied by 4 onto the 10-bit scale.
    if (!(v > 0)) {
        return 0;
    }
    const double x = std::trunc(std::pow(v, 1.0 / 2.2) * 255.0 + 0.5);
    return static_cast<int>(std::clamp(x, 0.0, 255.0)) * 4;
}

int Clamp255(double v) {
    // Truncates toward zero before clamping, so 254.9 gives 254.
    return static_cast<int>(std::clamp(std::trunc(v), 0.0, 255.0));
}

// Rewrites every node with the LUT evaluated at the input colour `map` gives for it.
template <typename Map>
void RewriteNodes(ColorLut& lut, Map map) {
    // Every node is computed from the LUT as it stood before SetNodes replaces them, so no
    // rewritten node feeds into another.
    const int outs = lut.outputs();
    std::vector<std::uint16_t> nodes(static_cast<std::size_t>(kLutNodes) *
                                     static_cast<std::size_t>(outs));
    std::uint16_t v[5];
    for (int i = 0; i < kLutGrid; ++i) {
        for (int j = 0; j < kLutGrid; ++j) {
            for (int k = 0; k < kLutGrid; ++k) {
                // map must return bytes 0..255; they are narrowed to uint8_t without checks.
                const std::array<int, 3> in = map(i, j, k);
                lut.Interpolate(static_cast<std::uint8_t>(in[0]), static_cast<std::uint8_t>(in[1]),
                                static_cast<std::uint8_t>(in[2]), v);
                std::copy_n(v, outs,
                            nodes.begin() + static_cast<std::ptrdiff_t>(NodeIndex(i, j, k) * outs));
            }
        }
    }
    lut.SetNodes(nodes);
}

}  // namespace

std::int32_t LoadImproveCurves(std::string_view path, ImproveCurves& out) {
    std::int32_t code = 0;
    UniqueFile file = OpenDriverFile(path, kErrImproveOpen, code);
    if (!file) {
        return code;
    }
    // Improve files must carry version 7 and the value 10 at byte 36.
    return LoadCurves(std::move(file), kImproveType, 7, 10, kErrImproveHeader, kErrImproveShort,
                      out);
}

std::int32_t LoadChromaCurves(ChromaCurves& out) {
    std::int32_t code = 0;
    // The chroma file has a fixed name and version 1, and its byte 36 is not checked.
    UniqueFile file = OpenDriverFile(kChromaFileName, kErrChromaOpen, code);
    if (!file) {
        return code;
    }
    return LoadCurves(std::move(file), kChromaType, 1, std::nullopt, kErrChromaHeader,
                      kErrChromaShort, out);
}

Curve256 BlendImprove(const ImproveCurves& c, std::int32_t level) {
    return BlendTens(c, level);
}

Curve256 BlendChroma(const ChromaCurves& c, std::int32_t level) {
    std::array<Curve256, 5> all{};
    // Slot 0 is the identity on the 10-bit scale, so level 0 leaves chroma as it is and level 10
    // gives the file's first curve.
    for (std::size_t i = 0; i < 256; ++i) {
        all[0][i] = static_cast<std::uint16_t>(4 * i);
    }
    std::copy(c.begin(), c.end(), all.begin() + 1);
    return BlendTens(all, level);
}

Lch RgbToLch(int r, int g, int b) {
    // Gamma-decoded RGB goes to XYZ, then to Lab against the D50 white 0.96422, 1, 0.82521.
    const double lr = Linear(r), lg = Linear(g), lb = Linear(b);
    const double x = 0.436066 * lr + 0.385147 * lg + 0.143066 * lb;
    const double y = 0.222488 * lr + 0.716873 * lg + 0.060608 * lb;
    const double z = 0.013916 * lr + 0.097076 * lg + 0.714096 * lb;
    const double fx = LabF(x / 0.96422), fy = LabF(y / 1.0), fz = LabF(z / 0.82521);
    // Lightness uses the cube root above 0.008856 and the linear 903.29 y below it.
    double l = y > 0.008856 ? 116.0 * std::cbrt(y) - 16.0 : 903.29 * y;
    double a = 500.0 * (fx - fy);
    double bb = 200.0 * (fy - fz);
    // L, a and b are clamped before chroma and hue are taken, so chroma stays at or below about
    // 181, which is 128 x sqrt 2.
    l = std::clamp(l, 0.0, 100.0);
    a = std::clamp(a, -128.0, 128.0);
    bb = std::clamp(bb, -128.0, 128.0);
    // Hue in degrees, folded into 0 to below 360.
    double h = std::atan2(bb, a) * 180.0 / kPi;
    if (h < 0) {
        h += 360.0;
    }
    if (h >= 360.0) {
        h -= 360.0;
    }
    return {l, std::sqrt(a * a + bb * bb), h};
}

std::array<int, 3> LchToRgb10(double l, double c, double h) {
    double a = c * std::cos(h * kPi / 180.0);
    double b = c * std::sin(h * kPi / 180.0);
    l = std::clamp(l, 0.0, 100.0);
    a = std::clamp(a, -128.0, 128.0);
    b = std::clamp(b, -128.0, 128.0);
    // Inverse of the lightness formula: 1560896 is 116 cubed, and 7.99954 is where 903.29 y meets
    // the cube branch at y = 0.008856.
    const double y = l > 7.99954 ? (l + 16.0) * (l + 16.0) * (l + 16.0) / 1560896.0 : l / 903.29;
    const double fy = y > 0.008856 ? std::cbrt(y) : 7.787 * y + 16.0 / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    const double fx3 = fx * fx * fx, fz3 = fz * fz * fz;
    const double xr = fx3 > 0.008856 ? fx3 : (fx - 16.0 / 116.0) / 7.787;
    const double zr = fz3 > 0.008856 ? fz3 : (fz - 16.0 / 116.0) / 7.787;
    const double x = 0.96422 * xr, z = 0.82521 * zr;
    // XYZ back to linear RGB; Channel10 then encodes each channel to 0..1020 in steps of 4.
    const double r = 3.134107157 * x - 1.617390402 * y - 0.490630639 * z;
    const double g = -0.978784152 * x + 1.916278419 * y + 0.033453389 * z;
    const double bl = 0.07198222 * x - 0.228984673 * y + 1.405385403 * z;
    return {Channel10(r), Channel10(g), Channel10(bl)};
}

Vsh RgbToVsh(int r, int g, int b) {
    // V weights red 60, green 30 and blue 10 and runs 0..100; white gives 100.
    const double v = (60.0 * r + 30.0 * g + 10.0 * b) / 255.0;
    if (r == g && g == b) {
        // Greys get saturation 0 and hue 0.
        return {v, 0, 0};
    }
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    // s is the spread from the lowest channel to the highest, 0..255.
    const double s = mx - mn;
    double h;
    // Hue is 45 at pure red and moves 60 degrees per sector, with pure green at 165 and pure blue
    // at 285. Example: 255, 128, 0 gives 45 + 60 x 128 / 255, about 75.1.
    if (r == mx) {
        h = b == mn ? 45.0 + 60.0 * (g - b) / s : 405.0 - 60.0 * (b - g) / s;
    } else if (g == mx) {
        h = b == mn ? 165.0 - 60.0 * (r - b) / s : 165.0 + 60.0 * (b - r) / s;
    } else {
        h = r == mn ? 285.0 - 60.0 * (g - r) / s : 285.0 + 60.0 * (r - g) / s;
    }
    // The red-maximum branch with blue above green reaches up to 405; values above 360 fold to
    // 0..45, and exactly 360 is kept.
    if (h > 360.0) {
        h -= 360.0;
    }
    return {v, s, h};
}

std::array<int, 3> VshToRgb(double v, double s, double h) {
    // Hues below 45 are read as 360 + h, which undoes RgbToVsh's fold, so the sector tests below
    // see 45..405.
    if (h < 45.0) {
        h += 360.0;
    }
    int maxC, midC, minC;
    double pos, wMid, wMin;
    // Each 60-degree sector fixes which channels are max, mid and min. pos is the distance in
    // degrees from that sector's primary, and wMid and wMin are the V weights of the mid and min
    // channels.
    if (h <= 105) {
        maxC = 0, midC = 1, minC = 2, pos = h - 45, wMid = 30, wMin = 10;
    } else if (h <= 165) {
        maxC = 1, midC = 0, minC = 2, pos = 165 - h, wMid = 60, wMin = 10;
    } else if (h <= 225) {
        maxC = 1, midC = 2, minC = 0, pos = h - 165, wMid = 10, wMin = 60;
    } else if (h <= 285) {
        maxC = 2, midC = 1, minC = 0, pos = 285 - h, wMid = 30, wMin = 60;
    } else if (h <= 345) {
        maxC = 2, midC = 0, minC = 1, pos = h - 285, wMid = 60, wMin = 30;
    } else {
        maxC = 0, midC = 2, minC = 1, pos = 405 - h, wMid = 10, wMin = 30;
    }
    // t is mid minus min. Since max - min = s and the three weights sum to 100, 255 v = 100 max +
    // wMid (t - s) - wMin s, which gives hi.
    const double t = s * pos / 60.0;
    const double hi = (255.0 * v - (t - s) * wMid + s * wMin) / 100.0 + 0.5;
    const double lo = hi - s + 0.5;
    const double mid = t + lo + 0.5;
    std::array<int, 3> rgb{};
    // Each channel is clamped to 0..255 and truncated; the +0.5 terms above turn that truncation
    // into rounding.
    rgb[static_cast<std::size_t>(maxC)] = Clamp255(std::min(255.0, hi));
    rgb[static_cast<std::size_t>(midC)] = Clamp255(std::max(0.0, std::min(255.0, mid)));
    rgb[static_cast<std::size_t>(minC)] = Clamp255(std::max(0.0, lo));
    return rgb;
}

std::array<int, 3> AdjustChroma(int r, int g, int b, const Curve256& curve) {
    // Unchanged colours are returned on the 10-bit scale, four times each byte.
    const std::array<int, 3> unchanged = {4 * r, 4 * g, 4 * b};
    if (r == g && g == b) {
        return unchanged;
    }
    const Lch c1 = RgbToLch(r, g, b);
    const Vsh vsh = RgbToVsh(r, g, b);
    // The colour with the same V and hue at full spread 255; its Lab chroma cmax is the reference
    // the curve index is measured against.
    const std::array<int, 3> full = VshToRgb(vsh.v, 255.0, vsh.h);
    const double cmax = RgbToLch(full[0], full[1], full[2]).c;
    if (!(cmax > 0)) {
        return unchanged;  // no chroma to scale against
    }
    // idx is the chroma as a share of cmax, on 0..255. Above 254, or on NaN, the colour is kept,
    // which also keeps 255 - idx at 1 or more below.
    const double idxD = std::trunc(c1.c / cmax * 255.0 + 0.5);
    if (!(idxD <= 254)) {
        return unchanged;
    }
    const int idx = static_cast<int>(idxD);
    // The curve moves the share from idx to curve[idx] / 4, applied as that fraction of the room
    // left up to cmax. Example: idx 100 with curve value 440 gives c1.c + 10 x (cmax - c1.c) /
    // 155, and an identity curve gives c1.c. Lightness and hue are kept.
    const double c2 =
        c1.c + (curve[static_cast<std::size_t>(idx)] * 0.25 - idx) * (cmax - c1.c) / (255.0 - idx);
    return LchToRgb10(c1.l, c2, c1.h);
}

std::array<int, 17> ToneGrid(std::int32_t level) {
    // Level 1..40, as ApplyTone checks, picks anchor curves d and d + 1, with e tenths of the
    // second. Because e runs 1..10, level 10 is exactly anchors[1], and level 11 is 9 tenths of it
    // plus 1 tenth of anchors[2].
    const int d = (level - 1) / 10, e = (level - 1) % 10 + 1;
    std::array<int, 17> t{};
    for (int n = 0; n < 17; ++n) {
        // Example: level 25 averages anchors 2 and 3; point 1 gives (17.8696 + 19.6401) / 2 =
        // 18.75, rounded half up to 19.
        t[static_cast<std::size_t>(n)] = static_cast<int>(
            std::trunc((e * kToneAnchors[d + 1][n] + (10 - e) * kToneAnchors[d][n]) / 10.0 + 0.5));
    }
    return t;
}

Curve256 ToneCurve(std::int32_t level) {
    const int d = (level - 1) / 10, e = (level - 1) % 10 + 1;
    const double* a = kToneAnchors[d];
    const double* b = kToneAnchors[d + 1];
    Curve256 tone{};
    // Between points n and n + 1 the blended anchors are interpolated linearly by m sixteenths. w
    // carries 160 times the value, and the rest converts it to the 10-bit scale with a fixed
    // offset before truncating. Input 255 reaches n = 15 and m = 15, so a[16] is the highest point
    // read.
    for (int c = 0; c < 256; ++c) {
        const int n = c / 16, m = c % 16;
        const double w =
            ((10 - e) * a[n] + e * b[n]) * (16 - m) + ((10 - e) * a[n + 1] + e * b[n + 1]) * m + 8;
        tone[static_cast<std::size_t>(c)] =
            static_cast<std::uint16_t>(std::trunc((w / 16.0 + 5.0) / 10.0 * 4.0));
    }
    return tone;
}

std::int32_t ApplyImprove(ColorLut* lut, std::string_view improvePath, std::int32_t level) {
    // The level is checked before the file is read, so a bad level returns kErrImproveMissing even
    // when the file exists.
    if (level < 1 || level > 40) {
        return kErrImproveMissing;
    }
    if (lut == nullptr) {
        return kErrLutMissingRewrite;
    }
    ImproveCurves curves{};
    if (const std::int32_t r = LoadImproveCurves(improvePath, curves); r != kOk) {
        return r;
    }
    const Curve256 curve = BlendImprove(curves, level);
    RewriteNodes(*lut, [&](int i, int j, int k) {
        // Each node takes the LUT's value at the curve's image of its input, brought from 10 bits
        // down to 8.
        return std::array<int, 3>{curve[static_cast<std::size_t>(NodeInput(i))] / 4,
                                  curve[static_cast<std::size_t>(NodeInput(j))] / 4,
                                  curve[static_cast<std::size_t>(NodeInput(k))] / 4};
    });
    // Only four-output LUTs also keep the blended curve.
    if (lut->outputs() == 4) {
        lut->SetImproveCurve(curve);
    }
    return kOk;
}

std::int32_t ApplyChroma(ColorLut* lut, std::int32_t level) {
    // Level 0 is allowed here and rewrites the LUT with the identity curve.
    if (level < 0 || level > 40 || lut == nullptr) {
        return kErrChromaLevel;
    }
    ChromaCurves curves{};
    if (const std::int32_t r = LoadChromaCurves(curves); r != kOk) {
        return r;
    }
    const Curve256 curve = BlendChroma(curves, level);
    // When offFive holds, every node first goes through level 15's curve and then through the
    // level's own curve, each pass feeding the next.
    const Curve256 first = BlendChroma(curves, 15);
    const bool twice = lut->offFive();
    RewriteNodes(*lut, [&](int i, int j, int k) {
        const std::array<int, 3> idx = {i, j, k};
        std::array<int, 3> c = {NodeInput(i), NodeInput(j), NodeInput(k)};
        const auto pass = [&](const Curve256& kc) {
            std::array<int, 3> out = AdjustChroma(c[0], c[1], c[2], kc);
            for (std::size_t a = 0; a < 3; ++a) {
                // A node at index 16 on an axis keeps 255 on that axis in each pass; the other
                // axes take the adjusted value brought back to 8 bits.
                c[a] = (idx[a] == 16 ? 1020 : out[a]) / 4;
            }
        };
        if (twice) {
            pass(first);
        }
        pass(curve);
        return c;
    });
    return kOk;
}

std::int32_t ApplyTone(ColorLut* lut, std::int32_t level) {
    if (level < 1 || level > 40 || lut == nullptr) {
        return kErrToneLevel;
    }
    // grid maps each node index to the input byte whose LUT value replaces that node.
    const std::array<int, 17> grid = ToneGrid(level);
    RewriteNodes(*lut, [&](int i, int j, int k) {
        return std::array<int, 3>{grid[static_cast<std::size_t>(i)],
                                  grid[static_cast<std::size_t>(j)],
                                  grid[static_cast<std::size_t>(k)]};
    });
    // The 256-entry curve is stored after the nodes are rewritten; unlike the improve curve, it is
    // kept for any output count.
    lut->SetToneCurve(ToneCurve(level));
    return kOk;
}

}  // namespace imgprcs::colour
