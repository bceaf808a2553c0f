// Preview grid, picture composition and the in-memory PNG encoder.
#include "imgprcs/band/preview.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "imgprcs/colour/separation.h"
#include "imgprcs/engine_codes.h"

namespace imgprcs::band {

namespace {

// One row per known platen size: the preview picture's size and a factor that sets the grid, each
// grid side being the platen side times the factor over 600.
struct SizeEntry {
    std::int32_t platenWidth, platenHeight, pictureWidth, pictureHeight, factor;
};
// Example: the 9600 x 12600 platen with factor 15 gets a grid of 9600 * 15 / 600 = 240 by 12600 *
// 15 / 600 = 315 cells and a 120 x 158 picture.
constexpr SizeEntry kSizes[] = {
    {4200, 4800, 138, 157, 40},   {6000, 7200, 136, 163, 25},   {8400, 9600, 138, 159, 20},
    {9600, 10800, 138, 155, 15},  {9600, 12600, 120, 158, 15},  {10800, 13200, 133, 163, 15},
    {14400, 14400, 138, 138, 15}, {14400, 20400, 120, 158, 15},
};

// Clamps, then truncates; callers add 0.5 beforehand to round to nearest.
std::uint8_t ToByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

}  // namespace

// Empty for a non-positive side or one over kMaxPreviewPlaten. A listed platen takes its table
// row; any other keeps the initializer's picture size and gets one cell per 75 units on each side.
std::optional<PreviewGeometry> PreviewGeometryOf(std::int32_t platenWidth,
                                                 std::int32_t platenHeight) {
    if (platenWidth <= 0 || platenHeight <= 0 || platenWidth > kMaxPreviewPlaten ||
        platenHeight > kMaxPreviewPlaten) {
        return std::nullopt;
    }
    PreviewGeometry g{0, 0, 138, 163, 1};
    bool found = false;
    for (const SizeEntry& e : kSizes) {
        if (e.platenWidth == platenWidth && e.platenHeight == platenHeight) {
            g.pictureWidth = e.pictureWidth;
            g.pictureHeight = e.pictureHeight;
            g.gridWidth = platenWidth * e.factor / 600;
            g.gridHeight = platenHeight * e.factor / 600;
            found = true;
            break;
        }
    }
    if (!found) {
        g.gridWidth = platenWidth / 75;
        g.gridHeight = platenHeight / 75;
    }
    // A platen under 75 units on a side would have no cell at all.
    g.gridWidth = std::max(g.gridWidth, 1);
    g.gridHeight = std::max(g.gridHeight, 1);
    // Platen units per cell. The step is the largest of 4, 3 and 2 whose square divides it, else
    // 1. Example: 9600 x 12600 on a 240 x 315 grid gives 1600 units, and 1600 % 16 == 0, so step
    // 4; an unlisted 7500 x 7500 gives 100 x 100 cells of 5625 units, not a multiple of 16 but of
    // 9, so step 3.
    const std::int64_t cell =
        std::int64_t{platenWidth} * platenHeight / (std::int64_t{g.gridWidth} * g.gridHeight);
    g.step = cell % 16 == 0 ? 4 : (cell % 9 == 0 ? 3 : (cell % 4 == 0 ? 2 : 1));
    return g;
}

// Each grid cell holds four running sums: red, green, blue and mask. With no geometry the grid
// stays empty, so AddBand and Picture do nothing. The tolerance is squared once here to compare
// against squared colour distances.
PngPreview::PngPreview(const ImgJobParams& job, const ImgProcessSettings& settings,
                       std::int32_t bandWidth)
    : bandWidth_(bandWidth),
      platenWidth_(job.platenValues[0]),
      platenHeight_(job.platenValues[1]),
      geometry_(PreviewGeometryOf(job.platenValues[0], job.platenValues[1])),
      flip_(job.filmMode != 0),
      inkMode_(job.inkMode),
      knockOut_(settings.keyColourOn != 0),
      key_{settings.keyColour[0], settings.keyColour[1], settings.keyColour[2]},
      toleranceSquared_(std::int64_t{settings.keyTolerance} * settings.keyTolerance) {
    if (geometry_) {
        grid_.assign(static_cast<std::size_t>(geometry_->gridWidth) *
                         static_cast<std::size_t>(geometry_->gridHeight),
                     std::array<std::uint32_t, 4>{});
    }
}

// A row is sampled when rowsSeen_ (highest row seen plus one) is a multiple of the step. With step
// 4 that means rows 3, 7, 11 and so on. Null bands and rows past the platen still advance
// rowsSeen_. Negative rows are ignored entirely.
std::int32_t PngPreview::AddBand(const std::uint8_t* rgb, const std::uint8_t* mask,
                                 std::int32_t width, std::int32_t height, std::int32_t firstLine) {
    if (!geometry_ || height <= 0) {
        return kOk;
    }
    const PreviewGeometry& g = *geometry_;
    // Never reads past the width the preview was built for, even if a band claims more.
    const std::int32_t rowWidth = std::min(width, bandWidth_);
    for (std::int32_t i = 0; i < height; ++i) {
        const std::int64_t y = std::int64_t{firstLine} + i;
        if (y < 0) {
            continue;
        }
        rowsSeen_ = static_cast<std::int32_t>(std::max<std::int64_t>(rowsSeen_, y + 1));
        // Rows below the platen have no cell; rows not on the sampling step are skipped.
        if (rgb == nullptr || y >= platenHeight_ || rowsSeen_ % g.step != 0) {
            continue;
        }
        // Pixel index of the row: three bytes each in rgb, one byte each in the mask.
        const std::size_t rowStart = static_cast<std::size_t>(i) * static_cast<std::size_t>(width);
        // Example: on a 12600-row platen with 315 grid rows, row 3 falls in cell row 0 and row
        // 12599 in cell row 314.
        const auto cellRow = static_cast<std::size_t>(y * g.gridHeight / platenHeight_);
        for (std::int32_t x = 0; x < platenWidth_ && x < rowWidth; x += g.step) {
            const std::uint8_t* p = rgb + (rowStart + static_cast<std::size_t>(x)) * 3;
            // Pure white adds nothing, not even to the mask sum, so mostly white cells average out
            // with low alpha.
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                continue;
            }
            // Without a mask every non-white sample counts as fully opaque.
            const std::uint32_t m =
                mask == nullptr ? 255u : mask[rowStart + static_cast<std::size_t>(x)];
            const auto cellCol =
                static_cast<std::size_t>(std::int64_t{x} * g.gridWidth / platenWidth_);
            auto& cell = grid_[cellRow * static_cast<std::size_t>(g.gridWidth) + cellCol];
            cell[0] += p[0];
            cell[1] += p[1];
            cell[2] += p[2];
            cell[3] += m;
        }
    }
    return kOk;
}

// After this the grid is empty, so Picture and Png return empty vectors.
std::int32_t PngPreview::Release() {
    grid_.clear();
    grid_.shrink_to_fit();
    return kOk;
}

// Upsamples the averaged grid to the picture bilinearly, lowers alpha near the key colour,
// composites by ink mode, and flips the rows for film.
std::vector<std::uint8_t> PngPreview::Picture() const {
    if (!geometry_ || grid_.empty()) {
        return {};
    }
    const PreviewGeometry& g = *geometry_;
    const std::int64_t cell =
        std::int64_t{platenWidth_} * platenHeight_ / (std::int64_t{g.gridWidth} * g.gridHeight);
    // The count of a cell's samples fits 32 bits, since a platen's area does.
    static_assert(std::int64_t{kMaxPreviewPlaten} * kMaxPreviewPlaten <=
                  std::numeric_limits<std::uint32_t>::max());
    // Expected samples per cell, used as the divisor for averages. For the 1600-unit cell with
    // step 4 it is 100. It is at least 1, so a tiny cell cannot divide by zero.
    const auto samples =
        static_cast<std::uint32_t>(std::max<std::int64_t>(1, cell / (g.step * g.step)));
    const auto gw = static_cast<std::size_t>(g.gridWidth);
    const auto gh = static_cast<std::size_t>(g.gridHeight);
    // Averages, taken where the picture reads them; a row fed twice could pass 255, which a
    // byte cannot hold.
    const auto average = [&](std::size_t i, std::size_t k) {
        return static_cast<double>(std::min<std::uint32_t>(255, grid_[i][k] / samples));
    };
    const auto pw = static_cast<std::size_t>(g.pictureWidth);
    const auto ph = static_cast<std::size_t>(g.pictureHeight);
    // Maps picture pixels back to grid coordinates. With a 120-wide picture over 240 cells,
    // picture column 10 reads grid column 20.
    const double ratioX = static_cast<double>(g.pictureWidth) / g.gridWidth;
    const double ratioY = static_cast<double>(g.pictureHeight) / g.gridHeight;
    const auto& falloff = colour::FalloffTable();
    std::vector<std::uint8_t> out(pw * ph * 3);
    for (std::size_t Y = 0; Y < ph; ++Y) {
        for (std::size_t X = 0; X < pw; ++X) {
            std::array<std::int32_t, 4> v{};  // red, green, blue, alpha
            const double x = static_cast<double>(X) / ratioX;
            const double y = static_cast<double>(Y) / ratioY;
            const auto fx = static_cast<std::size_t>(x);
            const auto fy = static_cast<std::size_t>(y);
            // Only pixels whose four neighbouring cells exist are interpolated. Along the last
            // grid row and column v stays zero with alpha 0, which comes out white in modes 0 and
            // 3 and as the checkerboard otherwise.
            if (fx + 1 < gw && fy + 1 < gh) {
                const double ax = x - static_cast<double>(fx);
                const double ay = y - static_cast<double>(fy);
                const std::size_t c00 = fy * gw + fx, c10 = c00 + 1, c01 = c00 + gw, c11 = c01 + 1;
                for (std::size_t k = 0; k < 4; ++k) {
                    v[k] = ToByte(
                        (1 - ax) * (1 - ay) * average(c00, k) + ax * (1 - ay) * average(c10, k) +
                        (1 - ax) * ay * average(c01, k) + ax * ay * average(c11, k) + 0.5);
                }
            }
            // Squared distance below the squared tolerance scales alpha by the falloff table. The
            // index is d2 * 255 / tolerance², so it stays in 0..254.
            if (knockOut_ && toleranceSquared_ > 0) {
                const std::int64_t dr = v[0] - key_[0], dg = v[1] - key_[1], db = v[2] - key_[2];
                const std::int64_t d2 = dr * dr + dg * dg + db * db;
                if (d2 < toleranceSquared_) {
                    const auto idx = static_cast<std::size_t>(d2 * 255 / toleranceSquared_);
                    v[3] = v[3] * falloff[idx] / 254;
                }
            }
            const std::int32_t alpha = v[3];
            // The weights sum to 256, so white (255, 255, 255) keeps luminance 255.
            const std::int32_t lum = (77 * v[0] + 150 * v[1] + 29 * v[2]) / 256;
            // Background checkerboard of 3 x 3 pixel squares, grey 190 and 240.
            const std::int32_t bg = ((X / 3 + Y / 3) % 2 == 1) ? 190 : 240;
            std::uint8_t* o = &out[(Y * pw + X) * 3];
            for (std::size_t k = 0; k < 3; ++k) {
                std::int32_t b;
                // Mode 1 lightens alpha-scaled grey toward the checkerboard; mode 3 darkens from
                // white by (255 - lum) * alpha / 255; other modes blend colour over the
                // checkerboard by alpha.
                switch (inkMode_) {
                    case 0:
                        // Colour over white; saturating, so a knocked-out pixel is white.
                        b = std::min(255, v[k] + 255 - alpha);
                        break;
                    case 1: {
                        const std::int32_t grey = lum * alpha / 255;
                        b = (bg * 255 + grey * (255 - bg)) / 255;
                        break;
                    }
                    case 3:
                        b = ((lum - 255) * alpha + 65025) / 255;
                        break;
                    default:
                        b = (bg * (255 - alpha) + v[k] * alpha) / 255;
                        break;
                }
                o[k] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
            }
        }
    }
    // Swaps whole rows top with bottom, moving inward, so the picture is mirrored vertically.
    if (flip_) {
        for (std::size_t top = 0, bottom = ph - 1; top < bottom; ++top, --bottom) {
            std::swap_ranges(out.begin() + static_cast<std::ptrdiff_t>(top * pw * 3),
                             out.begin() + static_cast<std::ptrdiff_t>((top + 1) * pw * 3),
                             out.begin() + static_cast<std::ptrdiff_t>(bottom * pw * 3));
        }
    }
    return out;
}

// After Release, Picture is empty and EncodePng rejects the size mismatch, so the result is empty
// too.
std::vector<std::uint8_t> PngPreview::Png() const {
    if (!geometry_) {
        return {};
    }
    return EncodePng(Picture(), geometry_->pictureWidth, geometry_->pictureHeight);
}

namespace {

// Output buffer grows in 64 KiB steps.
constexpr std::size_t kPngGrowth = 64 * 1024;

// Reserves up to the next multiple of kPngGrowth. Example: 70000 bytes held plus 8192 new need
// 78192, so capacity becomes 131072.
void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    // No exception may cross libpng's C frames: a failed growth ends the encoding its own way.
    try {
        if (out->size() + length > out->capacity()) {
            const std::size_t needed = out->size() + length;
            out->reserve((needed + kPngGrowth - 1) / kPngGrowth * kPngGrowth);
        }
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        // png_error does not return; it jumps back to the setjmp in EncodePng.
        png_error(png, "out of memory");
    }
}

// Nothing to flush for an in-memory vector.
void NoFlush(png_structp) {}

}  // namespace

// Empty on a bad size, any libpng failure, or lack of memory. Row pointers point straight into
// rgb; the const_cast is there only because libpng's row type is non-const.
std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgb, std::int32_t width,
                                    std::int32_t height) {
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        return {};
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return {};
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    std::vector<std::uint8_t> out;
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        rows[y] = const_cast<png_bytep>(rgb.data() + y * static_cast<std::size_t>(width) * 3);
    }
    // Volatile because it is written after setjmp and read after a possible longjmp.
    volatile bool ok = false;
    try {
        // Reserved outside the setjmp block so a bad_alloc is handled by C++ unwinding, not by
        // libpng's jump.
        out.reserve(kPngGrowth);
    } catch (const std::bad_alloc&) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    {
        // setjmp returns nonzero when png_error jumps back, which leaves ok false.
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_set_write_fn(png, &out, WriteToVector, NoFlush);
            png_set_IHDR(png, info, static_cast<png_uint_32>(width),
                         static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            png_write_image(png, rows.data());
            png_write_end(png, info);
            ok = true;
        }
    }
    // Reached on both the success and the error path, so the structs are freed exactly once.
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        return {};
    }
    out.shrink_to_fit();
    return out;
}

// Sets code to kErrMissingPreview when the job or settings are missing or allocation fails;
// otherwise kOk.
std::unique_ptr<PreviewBuilder> MakePreview(const PageContext& page, std::int32_t& code) {
    code = kOk;
    if (page.job == nullptr || page.settings == nullptr) {
        code = kErrMissingPreview;
        return nullptr;
    }
    try {
        return std::make_unique<PngPreview>(*page.job, *page.settings, page.pageWidth);
    } catch (const std::bad_alloc&) {
        code = kErrMissingPreview;
        return nullptr;
    }
}

// Only a PngPreview yields bytes; any other builder gives an empty vector.
std::vector<std::uint8_t> PreviewPng(PreviewBuilder& builder) {
    auto* preview = dynamic_cast<PngPreview*>(&builder);
    return preview == nullptr ? std::vector<std::uint8_t>{} : preview->Png();
}

}  // namespace imgprcs::band
