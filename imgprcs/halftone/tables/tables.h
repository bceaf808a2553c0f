// Constant tables of the halftoner, generated once by programs/hvq9_halftone_tables and committed.
// Each table's properties are checked by the halftone tests.
#pragma once

#include <cstdint>

namespace imgprcs::halftone_tables {

// Screen dither matrices (rows x entries): K and white 12 x 24, Y 16 x 16, C and M 4 x 68.
extern const std::uint8_t kScreenK[288];
extern const std::uint8_t kScreenY[256];
extern const std::uint8_t kScreenC[272];
extern const std::uint8_t kScreenM[272];
extern const std::uint8_t kScreenWhite[288];

// Noise thresholds of the noise-threshold engines.
extern const std::uint8_t kNoise[4096];
// Error seeds: 256 entries, then 256 zeros read by the white records of the matrix engine.
extern const std::int16_t kErrorSeeds[512];

// Seed (S) and modulation (M) matrices of the matrix engine, 256 x 256, row-major.
extern const std::int16_t kSeedMatrix[65536];
extern const std::int16_t kModulationMatrix[65536];

}  // namespace imgprcs::halftone_tables
