// Result codes of the job-file reader and the factor tables its two halves share.
#pragma once

namespace viewer {

inline constexpr int kErrOpen = -20;
inline constexpr int kErrIllegalCommand = -21;
inline constexpr int kErrNoEnd = -96;
inline constexpr int kErrBlank = -97;
inline constexpr int kErrNoPath = -501;

// Allocation failures and caps (row buffer, preview bitmap, colour plane, white plane).
inline constexpr int kErrRowBuffer = -61;
inline constexpr int kErrBitmap = -70;
inline constexpr int kErrColourPlane = -71;
inline constexpr int kErrWhitePlane = -62;

// Data errors of malformed graphics blocks.
inline constexpr int kErrWidthChange = -63;
inline constexpr int kErrTooManyLayers = -64;
inline constexpr int kErrTooManyPlanes = -65;
inline constexpr int kErrOpenBlock = -66;
inline constexpr int kErrEndWithoutStart = -67;
inline constexpr int kErrRowOutsideBlock = -68;

// A platen larger than any printer of the family has (24 x 34 inches): planes and bitmap are
// made for the platen, so such a claim is refused before anything is allocated for it.
inline constexpr int kErrPlatenTooLarge = -69;
inline constexpr float kMaxPlatenWidthInches = 24;
inline constexpr float kMaxPlatenHeightInches = 34;

double HighlightFactor(int index);
double AmountFactor(int index);
// The white-mode characters that take the highlight factor.
bool UsesHighlight(int whiteModeCharacter);

}  // namespace viewer
