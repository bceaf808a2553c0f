// Pictures for hvq9-print: PNG files read into RGB composited over white, resampled once to
// their place on the platen, and served to the render host as the page's rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/unidrv/render_host.h"

namespace hv::unidrv::print {

// 8-bit RGB, rows back to back.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

// Pictures of more pixels than this are refused before anything is allocated.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 28;

// Reads a PNG of any bit depth and colour type; transparent pixels are composited over white.
// False with the reason in `why` (not a PNG, too large, or what the decoder rejected).
bool ReadPng(const std::filesystem::path& file, Picture& out, std::string* why);

// Resamples a picture to a new size with a separable cubic filter (Catmull-Rom, widened by the
// reduction factor when shrinking), one output row at a time, top to bottom.
class Resampler {
  public:
    Resampler(const Picture& source, std::int32_t width, std::int32_t height);
    // Only the output columns from to to - 1 (Row writes nothing else of its row).
    Resampler(const Picture& source, std::int32_t width, std::int32_t height, std::int32_t from,
              std::int32_t to);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Output row y (0 to height - 1) as width x 3 bytes. Cheapest when rows are asked in order.
    void Row(std::int32_t y, std::uint8_t* out);

    struct Axis;

  private:
    const float* SourceRow(std::int32_t y);
    std::size_t Values() const;  // floats of one resampled row: three per column

    const Picture& source_;
    std::int32_t width_, height_;
    std::int32_t from_, to_;
    std::unique_ptr<Axis> x_, y_;
    std::vector<float> ring_;            // horizontally resampled source rows
    std::vector<std::int32_t> ringRow_;  // which source row each slot holds
    std::vector<const float*> rows_;     // the current output row's source rows
};

// Where a picture goes on the platen: fitted inside it, aspect kept, centred.
struct Placement {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};
Placement FitPicture(std::int32_t pictureWidth, std::int32_t pictureHeight,
                     std::int32_t platenWidth, std::int32_t platenHeight);

// The page of one picture on the band grid of `geometry`. Its rows are resampled on workers of
// its own, each a strip of a band's columns, and the band after the one asked for is made while
// the engine works on that one: the caller's thread only waits for a band that is not ready yet.
class PicturePage final : public PageSource {
  public:
    // `workers`: how many (0: one per processor the process may run on).
    PicturePage(const Picture& picture, const PageGeometry& geometry, int workers = 0);
    ~PicturePage() override;
    PicturePage(const PicturePage&) = delete;
    PicturePage& operator=(const PicturePage&) = delete;

    bool Rows(std::int32_t top, std::int32_t count, std::uint8_t* out) override;
    void Finish() override;
    const Placement& placement() const { return place_; }

  private:
    class Workers;
    // Columns [from, to) of the band grid, and the resampler of the picture's part of them.
    struct Strip {
        std::int32_t from = 0, to = 0;
        std::unique_ptr<Resampler> resampler;
    };
    bool Touches(std::int32_t top, std::int32_t count) const;
    // The strip's columns of the band's `count` rows from line `top` into `out`, its first row.
    void Make(Strip& strip, std::int32_t top, std::int32_t count, std::uint8_t* out) const;

    PageGeometry geometry_;
    Placement place_;
    std::vector<std::uint8_t> ahead_;   // the band made ahead where the caller has no buffer free
    std::uint8_t* previous_ = nullptr;  // the caller's buffer of the call before
    std::int32_t previousCount_ = 0;    // rows it held
    std::unique_ptr<Workers> workers_;
};

}  // namespace hv::unidrv::print
