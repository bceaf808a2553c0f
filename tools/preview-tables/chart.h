// The colour chart the preview tables are fitted to and measured on: RGB patches printed through
// our engine with the driver's default settings and tables, read back with the viewer's reader.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/compose.h"

namespace previewchart {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The patches: every RGB of a 9 x 9 x 9 grid, a grey ramp and a set of skin tones.
const std::vector<Rgb>& ChartColours();

// Colour ink only, white under colour, and white under colour on a job that uses the garment's
// black as its background (the viewer knocks the colour out of the white).
enum class Inks { kColourOnly, kWhiteUnder, kWhiteOnGarmentBlack };

// Ink levels (C, M, Y, K, white) of one pixel of the read-back job.
using Levels = std::array<std::uint8_t, 5>;

struct PatchLevels {
    Rgb rgb;
    std::vector<Levels> pixels;  // the patch's interior
};

struct ChartJob {
    int resolutionCode = 0;  // the driver's resolution code, 0 600 x 600 dpi
    Inks inks = Inks::kColourOnly;
    viewer::PreviewVariant variant{};  // what the viewer renders the job with
    std::vector<PatchLevels> patches;
};

// Resolution codes of the two table sets: set A serves 600 x 600 dpi, set B every other.
inline constexpr int kSetAResolutions[] = {0};
inline constexpr int kSetBResolutions[] = {1, 2, 3, 4, 5};

// Writes the driver folder into a private root folder (HVQ9_ROOT), removed at exit. False with a
// reason when that fails.
bool UsePrivateDriverFolder(std::string& why);

// Prints the chart at the resolution with the inks and reads it back. False with a reason when the
// engine or the reader refuses it.
bool PrintChart(int resolutionCode, Inks inks, ChartJob& out, std::string& why);

// The patch as the viewer shows it: the mean of its interior pixels composed by `variant` over
// `background` (0x00BBGGRR), rounded.
Rgb RenderPatch(const PatchLevels& patch, viewer::PreviewVariant variant, std::uint32_t background);

}  // namespace previewchart
