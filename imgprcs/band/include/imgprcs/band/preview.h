// The page preview: sampled RGB pixels summed into a coarse grid over the platen while bands
// pass, averaged, scaled to a fixed picture size, laid over the ink mode's background and
// encoded as an 8-bit RGB PNG for the preview record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "imgprcs/stages.h"

namespace imgprcs::band {

struct PreviewGeometry {
    std::int32_t gridWidth = 0;
    std::int32_t gridHeight = 0;
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
    std::int32_t step = 1;  // sampling step
};

// Largest platen side accepted, in 1/600 inch (100 inches); larger platens get no picture.
inline constexpr std::int32_t kMaxPreviewPlaten = 60000;

// Grid and picture of a platen; nothing for a side of 0 or below, or above kMaxPreviewPlaten.
// A small platen outside the size table still gets a grid of at least 1 x 1.
std::optional<PreviewGeometry> PreviewGeometryOf(std::int32_t platenWidth,
                                                 std::int32_t platenHeight);

class PngPreview final : public PreviewBuilder {
  public:
    PngPreview(const ImgJobParams& job, const ImgProcessSettings& settings, std::int32_t bandWidth);

    std::int32_t AddBand(const std::uint8_t* rgb, const std::uint8_t* mask, std::int32_t width,
                         std::int32_t height, std::int32_t firstLine) override;
    std::int32_t Release() override;

    // False for a platen that gets no picture (its preview record stays empty).
    bool enabled() const { return geometry_.has_value(); }
    const std::optional<PreviewGeometry>& geometry() const { return geometry_; }
    // The composed picture, rows top to bottom as stored (flipped on film pages), 3 bytes per
    // pixel; empty when not enabled.
    std::vector<std::uint8_t> Picture() const;
    // The picture as a PNG; empty when not enabled or it cannot be encoded.
    std::vector<std::uint8_t> Png() const;

  private:
    std::int32_t bandWidth_;
    std::int32_t platenWidth_;
    std::int32_t platenHeight_;
    std::optional<PreviewGeometry> geometry_;
    std::int32_t rowsSeen_ = 0;
    bool flip_;
    std::int32_t inkMode_;
    bool knockOut_;
    std::array<std::uint8_t, 3> key_{};
    std::int64_t toleranceSquared_;
    std::vector<std::array<std::uint32_t, 4>> grid_;
};

// The stage factory (PageContext) and the picture source of the print-data writer.
std::unique_ptr<PreviewBuilder> MakePreview(const PageContext& page, std::int32_t& code);
std::vector<std::uint8_t> PreviewPng(PreviewBuilder& builder);

// Encodes rows of 3-byte pixels as an 8-bit RGB PNG in memory; empty on failure.
std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgb, std::int32_t width,
                                    std::int32_t height);

}  // namespace imgprcs::band
