// Preview composition: ink levels of a layer to 24-bit pixels that imitate the print on a
// garment of a given colour (white ink lifts it, colour ink lies over the white or is knocked
// out of it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace viewer {

enum class PreviewVariant {
    kColourOnlyA,  // no white ink, 600 x 600 dpi
    kColourOnlyB,  // no white ink, other resolutions
    kNormalA,      // colour over white
    kNormalB,
    kKnockOutA,            // colour knocked out of the white, the garment's black shows
    kKnockOutAttenuatedA,  // the same with magenta and yellow attenuated
    kKnockOutB,
    kKnockOutWhiteBaseB,  // knock-out over a white base
};

// The routine for a job: ink layout 1 (no white ink) renders colour only.
PreviewVariant ChoosePreviewVariant(int inkLayout, int resolutionIndex, bool garmentBlack,
                                    bool colourModeBit0);

// Ink level of a plane value: (v + 128) / 256, normally 0..64; above 64 is out of range.
inline std::uint8_t InkLevel(std::uint16_t v) {
    const unsigned level = (unsigned{v} + 128) >> 8;
    return static_cast<std::uint8_t>(level > 255 ? 255 : level);
}

// Writes count pixels (blue, green, red) from colour levels (C, M, Y, K per pixel) and white
// levels (one per pixel, or null for none). background is 0x00BBGGRR.
void ComposePreviewRow(PreviewVariant variant, std::uint8_t* out, const std::uint8_t* colour,
                       const std::uint8_t* white, std::size_t count, bool whiteOnly,
                       std::uint32_t background);

}  // namespace viewer
