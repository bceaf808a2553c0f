// The user adjustments that rewrite the LUT's nodes once per page: the improve curve, the
// chroma change in a perceptual colour space and the built-in tone curves.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "imgprcs/colour/lut.h"

namespace imgprcs::colour {

inline constexpr std::string_view kChromaFileName = "HVQ9.zncp";
inline constexpr std::size_t kAdjustHeaderBytes = 116;

// The five improve curves (levels 0, 10, 20, 30, 40) and the four chroma curves (levels 10 to
// 40), 10-bit scale; values above 1020 are clamped at load.
using ImproveCurves = std::array<Curve256, 5>;
using ChromaCurves = std::array<Curve256, 4>;

// 0 or -501, -502, -503.
std::int32_t LoadImproveCurves(std::string_view path, ImproveCurves& out);
// 0 or -712, -713, -714.
std::int32_t LoadChromaCurves(ChromaCurves& out);

Curve256 BlendImprove(const ImproveCurves& c, std::int32_t level);  // level 0 to 40
Curve256 BlendChroma(const ChromaCurves& c, std::int32_t level);    // level 0 to 40

// Adjusts one 8-bit colour with a chroma curve; the result is 10-bit.
std::array<int, 3> AdjustChroma(int r, int g, int b, const Curve256& curve);

// Perceptual and value models of the chroma adjustment (exposed for tests).
struct Lch {
    double l, c, h;
};
Lch RgbToLch(int r, int g, int b);
std::array<int, 3> LchToRgb10(double l, double c, double h);
struct Vsh {
    double v, s, h;
};
Vsh RgbToVsh(int r, int g, int b);
std::array<int, 3> VshToRgb(double v, double s, double h);

// The tone level's grid points (17) and its kept curve (256, 10-bit scale); level 1 to 40.
std::array<int, 17> ToneGrid(std::int32_t level);
Curve256 ToneCurve(std::int32_t level);

// The adjustments. Each rewrites every node from the LUT as it was before it.
// Improve: level 1 to 40 (else -506); 0 or -501 to -503; -708 for no LUT.
std::int32_t ApplyImprove(ColorLut* lut, std::string_view improvePath, std::int32_t level);
// Chroma: level 0 to 40 (else -711); 0 or -712 to -714.
std::int32_t ApplyChroma(ColorLut* lut, std::int32_t level);
// Tone: level 1 to 40 (else -716).
std::int32_t ApplyTone(ColorLut* lut, std::int32_t level);

}  // namespace imgprcs::colour
