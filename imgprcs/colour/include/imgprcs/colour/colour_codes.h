// Result codes of the colour stage (separation, calibration, ink limit, LUT, adjustments, white
// plane, AutoSetting), each inside its block of the engine's code table.
#pragma once

#include <cstdint>

#include "imgprcs/engine_codes.h"

namespace imgprcs::colour {

// Separation stage.
inline constexpr std::int32_t kErrSeparatorRelease = -61;    // release of a missing separator
inline constexpr std::int32_t kErrSeparatorMissing = -65;    // line separated without a separator
inline constexpr std::int32_t kErrRasterNoSeparator = -66;   // raster row without a separator
inline constexpr std::int32_t kErrSeparatorNoMemory = -67;   // no memory for the separator; also
                                                             // a key tolerance outside 0 to 1000
inline constexpr std::int32_t kErrSeparatorRowMemory = -68;  // no memory for its row buffer
inline constexpr std::int32_t kErrRowNoSeparator = -69;      // row given to a missing separator

// Calibration.
inline constexpr std::int32_t kErrCurvesRelease = -100;
inline constexpr std::int32_t kErrRasterNoCurves = -101;
inline constexpr std::int32_t kErrCalibrationOpen = -102;    // table or gamma file cannot be opened
inline constexpr std::int32_t kErrCalibrationHeader = -103;  // type text, version, the 16, length
inline constexpr std::int32_t kErrCalibrationData = -104;    // short block; gamma line missing,
                                                             // malformed, too long or out of
                                                             // range; balance outside -5 to 5
inline constexpr std::int32_t kErrCurvesNoMemory = -105;
inline constexpr std::int32_t kErrFivePlaneNoCurves = -106;
inline constexpr std::int32_t kErrFourPlaneNoCurves = -107;

// Ink limit.
inline constexpr std::int32_t kErrInkLimitNoMemory = -122;
inline constexpr std::int32_t kErrInkLimitMissing = -123;
inline constexpr std::int32_t kErrInkLimitRange = -124;

// Improve table.
inline constexpr std::int32_t kErrImproveRelease = -500;
inline constexpr std::int32_t kErrImproveOpen = -501;
inline constexpr std::int32_t kErrImproveHeader = -502;
inline constexpr std::int32_t kErrImproveShort = -503;
inline constexpr std::int32_t kErrImproveNoMemory = -505;
inline constexpr std::int32_t kErrImproveMissing = -506;  // also: improve level outside 1 to 40

// AutoSetting.
inline constexpr std::int32_t kErrAutoSettingFormat = -521;
inline constexpr std::int32_t kErrAutoSettingOpen = -522;

// White plane and white amount tables.
inline constexpr std::int32_t kErrMakerRowMemory = -540;
inline constexpr std::int32_t kErrMakerNoMemory = -541;
inline constexpr std::int32_t kErrMakerRelease = -542;
inline constexpr std::int32_t kErrRowNoMaker = -543;
inline constexpr std::int32_t kErrWhiteNoMaker = -544;
inline constexpr std::int32_t kErrPureWhiteNoMaker = -545;
inline constexpr std::int32_t kErrTableNoMaker = -547;
inline constexpr std::int32_t kErrWhiteTableNoMemory = -550;
inline constexpr std::int32_t kErrWhiteTableRelease = -551;
inline constexpr std::int32_t kErrWhiteTableMissing = -552;
inline constexpr std::int32_t kErrWhiteTableOpen = -553;  // cannot be opened or is unusable
                                                          // (no rows, a line too long,
                                                          // thresholds not rising strictly,
                                                          // highlight level outside 1 to 13)

// LUT and chroma.
inline constexpr std::int32_t kErrLutRelease = -605;
inline constexpr std::int32_t kErrLutNoMemory = -700;
inline constexpr std::int32_t kErrLutOpen = -701;
inline constexpr std::int32_t kErrLutNodeMemory = -702;
inline constexpr std::int32_t kErrLutShort = -703;  // also: a node value above 4080
inline constexpr std::int32_t kErrLutHeader = -704;
inline constexpr std::int32_t kErrLutMissingRewrite = -708;
inline constexpr std::int32_t kErrChromaLevel = -711;
inline constexpr std::int32_t kErrChromaOpen = -712;
inline constexpr std::int32_t kErrChromaHeader = -713;
inline constexpr std::int32_t kErrChromaShort = -714;
inline constexpr std::int32_t kErrFourPlaneNoLut = -715;
inline constexpr std::int32_t kErrToneLevel = -716;
inline constexpr std::int32_t kErrFivePlaneNoLut = -719;

// Separation converter.
inline constexpr std::int32_t kErrConverterNoMemory = -900;
inline constexpr std::int32_t kErrConverterRelease = -901;
inline constexpr std::int32_t kErrConverterMissing = -902;

}  // namespace imgprcs::colour
