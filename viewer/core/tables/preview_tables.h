// Constant tables of the preview renderer, generated once by tools/preview-tables and committed.
// Their properties are checked by the viewer core's tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace viewer::preview_tables {

// A curve row maps an ink level 0..64 to 0..255; entries 65 to 67 are zero.
inline constexpr int kCurveLength = 68;
inline constexpr int kTopLevel = 64;
// Cube entry (c, m, y) lies at byte ((c * 33 + m) * 33 + y) * 3: red, green, blue.
inline constexpr int kCubeSteps = 33;
inline constexpr std::size_t kCubeBytes = 33 * 33 * 33 * 3;

// Set A serves 600 x 600 dpi jobs (rows A0..A8), set B every other resolution (B0..B9).
extern const std::int32_t kCurvesA[9][kCurveLength];
extern const std::int32_t kCurvesB[10][kCurveLength];
extern const std::uint8_t kCubeA[kCubeBytes];
extern const std::uint8_t kCubeB[kCubeBytes];
// Tone curve of set B, 0..255 to 0..255.
extern const std::uint8_t kToneCurve[256];

}  // namespace viewer::preview_tables
