// The preview renderer: one layer's planes to the 24-bit preview bitmap.
#include <algorithm>
#include <array>
#include <cmath>

#include "tables/preview_tables.h"
#include "viewer/compose.h"
#include "viewer/znp_file.h"

namespace viewer {
namespace {

namespace t = preview_tables;
using Row = const std::int32_t*;

// A curve entry; levels past the top are fully inked.
inline int At(Row row, int level) {
    // Callers pass a plane level plus a black share, so the level can run past kTopLevel. Every
    // such level gives the same result, and the invariants test checks this for every variant.
    return level > t::kTopLevel ? 255 : row[level];
}

// Cube step of a curve value divided by `by`, 32 past the top.
inline int Step(Row row, int level, int by) {
    return level > t::kTopLevel ? 32 : row[level] / by;
}

// Computes the black share that is added to each colour level. It is the curve value quartered,
// and kTopLevel once K is past the top. On set A, row 3 is 4·l below 64, so the share equals the K
// level: A3[8] = 32 gives k = 8.
inline int Black(Row row, int k) {
    return k > t::kTopLevel ? t::kTopLevel : row[k] / 4;
}

// Offset of the RGB triple for cube steps c, m, y, each 0..32, in a 33×33×33 table of 3-byte
// entries. For example, (1, 0, 0) is 33·33·3 = 3267.
inline std::size_t CubeIndex(int c, int m, int y) {
    return static_cast<std::size_t>(((c * 33 + m) * 33 + y) * 3);
}

// Cube step of a value 0..255, rounded: int(v * 0.125 + 0.5).
inline int Eighth(int v) {
    // For non-negative v this rounds v/8 to the nearest step. 3 gives 0, 4 gives 1, 137 gives 17
    // and 255 gives 32, so 0..255 maps onto the cube's 0..32.
    return (v + 4) >> 3;
}

// Index into the white curve for a white level: min(64, int(pow(w / 64, 0.333) * 64)), so that
// the power is never evaluated per pixel.
const std::array<std::uint8_t, 256>& WhiteCurveIndex() {
    // Built once on first use, as a function-local static. For example, w = 40 gives
    // int(0.625^0.333·64) = 54, w = 64 gives 64, and every w above 64 is capped at 64, so the
    // result always indexes a curve entry up to 64.
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> a{};
        for (int w = 0; w < 256; ++w) {
            const int j = static_cast<int>(std::pow(w / 64.0, 0.333) * 64);
            a[static_cast<std::size_t>(w)] = static_cast<std::uint8_t>(std::min(64, j));
        }
        return a;
    }();
    return table;
}

// Splits a background colour into channels: the low byte goes to rgb[0] and the third byte to
// rgb[2]. Put writes rgb[2] first, so 0x2050A0 appears in the bitmap as the bytes 0x20, 0x50,
// 0xA0.
struct Background {
    explicit Background(std::uint32_t bg)
        : rgb{static_cast<int>(bg & 0xFF), static_cast<int>((bg >> 8) & 0xFF),
              static_cast<int>((bg >> 16) & 0xFF)} {}
    int rgb[3];
};

// The bitmap stores blue, green, red, so r lands last. The casts truncate, so callers keep values
// in 0..255 by clamping or through their lift formulas.
inline void Put(std::uint8_t* out, int r, int g, int b) {
    out[0] = static_cast<std::uint8_t>(b);
    out[1] = static_cast<std::uint8_t>(g);
    out[2] = static_cast<std::uint8_t>(r);
}

// bg lifted towards white by the white curve's value.
inline void PutLift(std::uint8_t* out, const Background& bg, int curve) {
    int v[3];
    for (int ch = 0; ch < 3; ++ch) {
        v[ch] = bg.rgb[ch] + (255 - bg.rgb[ch]) * curve / 255;
    }
    Put(out, v[0], v[1], v[2]);
}

// Holds one resolution group's tables. row[i] is curve i of that group. white and black alias the
// rows the layered composers use for the white lift and the black share.
struct Set {
    Row row[10];
    const std::uint8_t* cube;
    Row white;  // A8 or B5
    Row black;  // A7 or B4
};

// Only nine curves are filled, so row[9] stays null from the value-initialisation. Only set B is
// passed to the routines that read row[9].
Set SetA() {
    Set s{};
    for (int i = 0; i < 9; ++i) {
        s.row[i] = t::kCurvesA[i];
    }
    s.cube = t::kCubeA;
    s.white = t::kCurvesA[8];
    s.black = t::kCurvesA[7];
    return s;
}

Set SetB() {
    Set s{};
    for (int i = 0; i < 10; ++i) {
        s.row[i] = t::kCurvesB[i];
    }
    s.cube = t::kCubeB;
    s.white = t::kCurvesB[5];
    s.black = t::kCurvesB[4];
    return s;
}

// Converts count pixels of C, M, Y, K levels (4 bytes each) into BGR. The black share is added to
// each colour level, each curve value is divided by 8 into a cube step, and the cube colour is
// laid subtractively over bg. For example, bg 0xD0E8F8 with cube (128, 96, 162) gives 248+128−255
// = 121, 73 and 115.
void ComposeColourOnlyRow(const Set& s, std::uint8_t* out, const std::uint8_t* colour,
                          std::size_t count, bool whiteOnly, const Background& bg) {
    for (std::size_t i = 0; i < count; ++i, out += 3, colour += 4) {
        // No white plane is read here, so the white-only flag shows the bare garment.
        if (whiteOnly) {
            Put(out, bg.rgb[0], bg.rgb[1], bg.rgb[2]);
            continue;
        }
        const int k = Black(s.row[3], colour[3]);
        const int c = Step(s.row[0], colour[0] + k, 8);
        const int m = Step(s.row[1], colour[1] + k, 8);
        const int y = Step(s.row[2], colour[2] + k, 8);
        const std::uint8_t* e = s.cube + CubeIndex(c, m, y);
        int v[3];
        for (int ch = 0; ch < 3; ++ch) {
            // A cube entry of 255 leaves the background unchanged. The clamp keeps dark ink on a
            // dark garment at 0 instead of going negative.
            v[ch] = std::max(0, bg.rgb[ch] + e[ch] - 255);
        }
        Put(out, v[0], v[1], v[2]);
    }
}

// The three channel values of the normal and knock-out routines.
struct Channels {
    // Curve values 0..255 per channel before they are stepped into the cube. All three zero means
    // no colour ink.
    int r, g, b;
};

// Uses curves 4..6 and takes the black share from row 7. Attenuation truncates green and blue to
// 90%: 150 becomes 135 and 70 becomes 63.
inline Channels ChannelsA(const Set& s, const std::uint8_t* colour, bool attenuate) {
    const int k = Black(s.black, colour[3]);
    Channels ch{At(s.row[4], colour[0] + k), At(s.row[5], colour[1] + k),
                At(s.row[6], colour[2] + k)};
    if (attenuate) {
        ch.g = static_cast<int>(0.9 * ch.g);
        ch.b = static_cast<int>(0.9 * ch.b);
    }
    return ch;
}

// Red and green both blend row 9 with row 7 counted twice, while blue averages rows 8 and 7. Each
// blend passes through the tone curve, and any level past the top gives 255. For example, level 28
// blends to 126, and TC[126] = 125.
inline Channels ChannelsB(const Set& s, const std::uint8_t* colour) {
    const int k = Black(s.black, colour[3]);
    const auto cm = [&](int level) {
        return level > t::kTopLevel
                   ? 255
                   : int{t::kToneCurve[(s.row[9][level] + 2 * s.row[7][level]) / 3]};
    };
    const int y = colour[2] + k;
    return {cm(colour[0] + k), cm(colour[1] + k),
            y > t::kTopLevel ? 255 : int{t::kToneCurve[(s.row[8][y] + s.row[7][y]) / 2]}};
}

// kSetA picks the channel routine, kKnockOut picks how colour meets white, and kAttenuate matters
// only with set A. A null white plane counts as white level 0.
template <bool kSetA, bool kKnockOut, bool kAttenuate>
void ComposeLayeredRow(const Set& s, std::uint8_t* out, const std::uint8_t* colour,
                       const std::uint8_t* white, std::size_t count, bool whiteOnly,
                       const Background& bg) {
    const auto& index = WhiteCurveIndex();
    for (std::size_t i = 0; i < count; ++i, out += 3, colour += 4) {
        const int w = white != nullptr ? white[i] : 0;
        if (whiteOnly) {
            // The white-only lift reads the white curve at w directly. Inked pixels instead go
            // through the cube-root index: w = 40 lifts by A8[40] = 167 here but by A8[54] = 244
            // below.
            PutLift(out, bg, At(s.white, w));
            continue;
        }
        const Channels c = kSetA ? ChannelsA(s, colour, kAttenuate) : ChannelsB(s, colour);
        // A pixel whose channels are all zero is treated like white-only, so no-ink pixels never
        // pass through the cube.
        if (c.r == 0 && c.g == 0 && c.b == 0) {
            PutLift(out, bg, At(s.white, w));
            continue;
        }
        // The index is at most 64, so no past-top check is needed.
        const int v = s.white[index[static_cast<std::size_t>(w)]];
        int o[3];
        if (!kKnockOut) {
            // Uses the background lifted by the white cover v, then lays the colour subtractively
            // over it. For example, red 128 with cube 128 and v = 244 gives 128 + 128 + 121 − 255
            // = 122.
            const std::uint8_t* e = s.cube + CubeIndex(Eighth(c.r), Eighth(c.g), Eighth(c.b));
            for (int ch = 0; ch < 3; ++ch) {
                o[ch] = std::max(0, bg.rgb[ch] + e[ch] + (255 - bg.rgb[ch]) * v / 255 - 255);
            }
        } else {
            // Colour removes white beneath it: what remains of the white cover selects the cube
            // entry at 255 minus the remainder. The result is mixed with bg by v/255, so v = 0
            // shows the bare garment. For example, 244 − 126 = 118 gives step Eighth(137) = 17.
            const int r = std::max(0, v - c.r);
            const int g = std::max(0, v - c.g);
            const int b = std::max(0, v - c.b);
            const std::uint8_t* e =
                s.cube + CubeIndex(Eighth(255 - r), Eighth(255 - g), Eighth(255 - b));
            for (int ch = 0; ch < 3; ++ch) {
                o[ch] = e[ch] * v / 255 + bg.rgb[ch] * (255 - v) / 255;
            }
        }
        Put(out, o[0], o[1], o[2]);
    }
}

// The white base is the garment lifted by the average of curves 5 and 6 at w. A paper-white cube
// entry shows just that base. Any other pixel is lifted by the cube-root-indexed white, has the
// cube laid over it, and is then multiplied by base/255.
void ComposeWhiteBaseRow(const Set& s, std::uint8_t* out, const std::uint8_t* colour,
                         const std::uint8_t* white, std::size_t count, bool whiteOnly,
                         const Background& bg) {
    const auto& index = WhiteCurveIndex();
    Row b3 = s.row[3], b5 = s.row[5], b6 = s.row[6], b8 = s.row[8], b9 = s.row[9];
    for (std::size_t i = 0; i < count; ++i, out += 3, colour += 4) {
        const int w = white != nullptr ? white[i] : 0;
        // For example, (B6[40] + B5[40])/2 = 167 on bg 0x405080 gives a base of 211, 194, 189.
        const int lift = (At(b6, w) + At(b5, w)) / 2;
        int base[3];
        for (int ch = 0; ch < 3; ++ch) {
            base[ch] = bg.rgb[ch] + (255 - bg.rgb[ch]) * lift / 255;
        }
        if (whiteOnly) {
            Put(out, base[0], base[1], base[2]);
            continue;
        }
        const int k = Black(b3, colour[3]);
        // The integer division happens before the scale, and the scaled value is truncated. For
        // example, cyan at level 31 gives (B8 + B9)/16 = 17, then int(0.9·17) = 15. Magenta gives
        // (174 + 2·170)/24 = 21, then int(0.8·21) = 16.
        const auto step = [&](int level, int twice, int by, double scale) {
            return level > t::kTopLevel
                       ? 32
                       : static_cast<int>(scale * ((b8[level] + twice * b9[level]) / by));
        };
        const int c = step(colour[0] + k, 1, 16, 0.9);
        const int m = step(colour[1] + k, 2, 24, 0.8);
        const int y = step(colour[2] + k, 1, 16, 0.9);
        const std::uint8_t* e = s.cube + CubeIndex(c, m, y);
        if (e[0] == 255 && e[1] == 255 && e[2] == 255) {
            Put(out, base[0], base[1], base[2]);
            continue;
        }
        const std::size_t j = index[static_cast<std::size_t>(w)];
        const int v = (b6[j] + b5[j]) / 2;
        int o[3];
        for (int ch = 0; ch < 3; ++ch) {
            const int tv = std::max(0, bg.rgb[ch] + (255 - bg.rgb[ch]) * v / 255 + e[ch] - 255);
            // The integer product is divided as a double and rounded half up. For example, t = 109
            // over base 211 gives int(90.19 + 0.5) = 90.
            o[ch] = static_cast<int>(tv * base[ch] / 255.0 + 0.5);
        }
        Put(out, o[0], o[1], o[2]);
    }
}

}  // namespace

// Resolution index 0 selects table set A, and any other value selects set B. Layouts below 2
// always compose colour only. Otherwise a false garmentBlack gives the normal blend, and a true
// one gives a knock-out, with colourModeBit0 choosing the attenuated A or white-base B form.
PreviewVariant ChoosePreviewVariant(int inkLayout, int resolutionIndex, bool garmentBlack,
                                    bool colourModeBit0) {
    const bool a = resolutionIndex == 0;
    if (inkLayout < 2) {
        return a ? PreviewVariant::kColourOnlyA : PreviewVariant::kColourOnlyB;
    }
    if (!garmentBlack) {
        return a ? PreviewVariant::kNormalA : PreviewVariant::kNormalB;
    }
    if (a) {
        return colourModeBit0 ? PreviewVariant::kKnockOutAttenuatedA : PreviewVariant::kKnockOutA;
    }
    return colourModeBit0 ? PreviewVariant::kKnockOutWhiteBaseB : PreviewVariant::kKnockOutB;
}

// out takes 3·count bytes, colour supplies 4·count levels and white supplies count levels or is
// null. The colour-only routines never read white.
void ComposePreviewRow(PreviewVariant variant, std::uint8_t* out, const std::uint8_t* colour,
                       const std::uint8_t* white, std::size_t count, bool whiteOnly,
                       std::uint32_t background) {
    // The table sets are built once, on the first call.
    static const Set a = SetA();
    static const Set b = SetB();
    const Background bg(background);
    switch (variant) {
        case PreviewVariant::kColourOnlyA:
            return ComposeColourOnlyRow(a, out, colour, count, whiteOnly, bg);
        case PreviewVariant::kColourOnlyB:
            return ComposeColourOnlyRow(b, out, colour, count, whiteOnly, bg);
        case PreviewVariant::kNormalA:
            return ComposeLayeredRow<true, false, false>(a, out, colour, white, count, whiteOnly,
                                                         bg);
        case PreviewVariant::kNormalB:
            return ComposeLayeredRow<false, false, false>(b, out, colour, white, count, whiteOnly,
                                                          bg);
        case PreviewVariant::kKnockOutA:
            return ComposeLayeredRow<true, true, false>(a, out, colour, white, count, whiteOnly,
                                                        bg);
        case PreviewVariant::kKnockOutAttenuatedA:
            return ComposeLayeredRow<true, true, true>(a, out, colour, white, count, whiteOnly, bg);
        case PreviewVariant::kKnockOutB:
            return ComposeLayeredRow<false, true, false>(b, out, colour, white, count, whiteOnly,
                                                         bg);
        case PreviewVariant::kKnockOutWhiteBaseB:
            return ComposeWhiteBaseRow(b, out, colour, white, count, whiteOnly, bg);
    }
}

// Returns 0 for a negative or out-of-range layer or a missing bitmap. Otherwise it fills the whole
// bitmap and returns 1.
int CZnpFile::RenderLayer(int i, bool whiteOnly, std::uint32_t background) {
    if (i < 0 || static_cast<std::size_t>(i) >= layerPlanes_.size() || !bitmap_) {
        return 0;
    }
    const auto p = static_cast<std::size_t>(layerPlanes_[static_cast<std::size_t>(i)]);
    // A layer that no row reached has no planes: it shows as planes of no ink would.
    const std::uint16_t* colour = colourPlanes_[p].get();
    const std::uint16_t* white = nullptr;
    bool withWhite = false;
    if (job_.inkLayout >= 2) {
        withWhite = true;
        white = whitePlanes_[p].get();
        if (white == nullptr && planeWhite_[p] == 0) {
            // A colour block shows over the job's whole white: the Total layer's.
            white = whitePlanes_[static_cast<std::size_t>(layerPlanes_.back())].get();
        }
    } else {
        // A colour-only job always shows on white, whatever background or white-only flag the
        // caller passed.
        background = 0xFFFFFF;
        whiteOnly = false;
    }
    const PreviewVariant variant = ChoosePreviewVariant(
        job_.inkLayout, job_.resolutionIndex, job_.backgroundBlack == 0, job_.colourModeBit0 != 0);
    // Levels are made in slices that stay in the cache, then composed slice by slice.
    constexpr std::size_t kSlice = 4096;
    std::array<std::uint8_t, kSlice * 4> colourLevels;
    std::array<std::uint8_t, kSlice> whiteLevels;
    // Filled once before the loop. A null plane is never copied, so every slice keeps the no-ink
    // level.
    colourLevels.fill(InkLevel(0));
    whiteLevels.fill(InkLevel(0));
    const std::size_t pixels = Pixels();
    for (std::size_t at = 0; at < pixels; at += kSlice) {
        // The last slice is shorter: 10000 pixels go out as 4096, 4096 and 1808.
        const std::size_t n = std::min(kSlice, pixels - at);
        if (colour != nullptr) {
            for (std::size_t k = 0; k < n * 4; ++k) {
                // InkLevel turns each 16-bit plane value into the byte level the composers index
                // their curves with.
                colourLevels[k] = InkLevel(colour[at * 4 + k]);
            }
        }
        if (white != nullptr) {
            for (std::size_t k = 0; k < n; ++k) {
                whiteLevels[k] = InkLevel(white[at + k]);
            }
        }
        // Without a white plane the null pointer makes the composers use white level 0.
        ComposePreviewRow(variant, bitmap_.get() + at * 3, colourLevels.data(),
                          withWhite ? whiteLevels.data() : nullptr, n, whiteOnly, background);
    }
    return 1;
}

}  // namespace viewer
