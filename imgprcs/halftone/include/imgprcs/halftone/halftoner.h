// The halftone stage: one Halftoner per page turns 16-bit plane lines into packed dot rows by
// the page's halftone type (0 screen dither ... 6 weighted noise diffusion).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "imgprcs/halftone/matrix_diffusion.h"
#include "imgprcs/halftone/noise_diffusion.h"
#include "imgprcs/halftone/screen_dither.h"
#include "imgprcs/line_set.h"

namespace imgprcs {

// Halftoning codes.
inline constexpr std::int32_t kErrHalftonerNoMemory = -140;
inline constexpr std::int32_t kErrHalftoneEngine = -141;   // engine or parameter file
inline constexpr std::int32_t kErrHalftoneNoInput = -142;  // no 16-bit input (or no 8-bit output)
inline constexpr std::int32_t kErrHalftoneType = -143;     // type outside 0..6
inline constexpr std::int32_t kErrHalftoneResetMissing = -145;
inline constexpr std::int32_t kErrHalftoneFreeMissing = -149;
inline constexpr std::int32_t kErrDitherFreeMissing = -160;
inline constexpr std::int32_t kErrDitherMissing = -161;

// What the stage takes from the page settings.
struct HalftoneConfig {
    std::int32_t type = 6;             // halftoneType
    std::int32_t horizontalClass = 0;  // 3: 1200 dpi across
    std::int32_t rasterMode = 0;
    std::int32_t lineWidth = 0;  // raster width: pixels of the lines the stage receives
    bool whiteInk = false;
    std::int32_t customHalftone = 0;  // type 2 only: parameters from customHalftonePath
    std::string customHalftonePath;
    bool hasColour = true;  // some channel carries colour
    bool hasWhite = false;  // some channel has a white code
};

// Fills hasColour and hasWhite from the page's channels (carriesColour, whiteCodeA each).
void SetHalftoneGroups(HalftoneConfig& config, const std::int32_t* carriesColour,
                       const std::int32_t* whiteCodeA, int channels);

struct Halftoner {
    std::int32_t type = 0;
    std::unique_ptr<ScreenDither> dither;     // type 0
    std::unique_ptr<NoiseDiffusion> noise;    // types 1 and 6
    std::unique_ptr<MatrixDiffusion> matrix;  // types 2, 3 and 5
    bool levelsDoubled = false;               // type 4
    std::atomic<std::int32_t> fresh{1};
    bool hasColour = false;
    bool hasWhite = false;
};

// The failure marker of CreateHalftoner (all bits set).
Halftoner* HalftonerFailure();

// Makes the stage; sets `result` to 0, -140, -141 or -143 and gives the failure marker on failure.
Halftoner* CreateHalftoner(const HalftoneConfig& config, std::int32_t* result);

// Halftones every configured group of one line; `line` is the page's output line number (the
// dither's row). 0 or a negative code.
std::int32_t HalftoneLine(Halftoner* h, LineOrderingData* in, LineOrderingData* out,
                          std::int32_t line);

// One group each; safe to run at the same time on one Halftoner and one line pair, from
// different threads.
std::int32_t HalftoneColourA(void* h, LineOrderingData* in, LineOrderingData* out,
                             std::int32_t line);
std::int32_t HalftoneColourB(void* h, LineOrderingData* in, LineOrderingData* out,
                             std::int32_t line);
std::int32_t HalftoneWhite(void* h, LineOrderingData* in, LineOrderingData* out, std::int32_t line);
// Colour groups A and B in one call, with the dots the two calls give; it may run beside
// HalftoneWhite or HalftonePlane(4) on another thread.
std::int32_t HalftoneColourHalves(Halftoner* h, LineOrderingData* in, LineOrderingData* out,
                                  std::int32_t line);

// One plane (0 to 4) of a line, with the dots its group gives: each plane keeps its own state,
// so planes may be halftoned one by one, each on its own thread. Planes 0-3 only together with
// the other three colour planes of the same lines, as their groups would run them (the noise
// types draw a group's numbers in turn).
std::int32_t HalftonePlane(Halftoner* h, int plane, LineOrderingData* in, LineOrderingData* out,
                           std::int32_t line);

// True where a whole line in one call takes markedly less processor time than its planes apart
// (types 2, 3 and 5: all planes in one vector pass).
bool HalftoneOnePassCheaper(const Halftoner* h);
// True where the two colour groups in one call take markedly less processor time than their
// planes apart (weighted noise, the four planes side by side where the processor allows).
bool HalftoneHalvesTogetherCheaper(const Halftoner* h);

// Restarts the engine's line state: 0, or -145 for a missing Halftoner.
std::int32_t ResetHalftoner(Halftoner* h);
// Releases the stage: 0, or -149 for a missing or invalid Halftoner.
std::int32_t FreeHalftoner(Halftoner* h);

struct HalftonerFree {
    void operator()(Halftoner* h) const { FreeHalftoner(h); }
};
using HalftonerPtr = std::unique_ptr<Halftoner, HalftonerFree>;

}  // namespace imgprcs
