// System colours, bitmap stretching and the recording device context.
#include "platform/ui/draw.h"

#include <algorithm>

namespace hv::ui {

// Supplies fixed system colours, resamples BGR bitmaps stored bottom-up (at least width × 3 bytes
// per row) to a destination size, and records drawing calls as ops that tests can inspect.
// StretchBitmap either samples the source pixel under each destination pixel's centre or averages
// the source block behind it, with pixels outside the bitmap counting as white. DC::StretchBitmap
// passes the result to DrawImage. RecordingDC keeps the current pen and text colour, so later
// Line, Rectangle and Text ops carry them.
ColorRef SysColor(int index) {
    switch (index) {
        case sys_color::kWindow:
        case sys_color::kHighlightText:
        case sys_color::kButtonHighlight:
            return Rgb(255, 255, 255);
        case sys_color::kHighlight:
            return Rgb(0, 120, 215);
        case sys_color::kButtonFace:
            return Rgb(240, 240, 240);
        case sys_color::kButtonShadow:
            return Rgb(160, 160, 160);
        case sys_color::kGrayText:
            return Rgb(109, 109, 109);
        case sys_color::kInactiveCaptionText:
            return Rgb(212, 208, 200);
        default:
            return Rgb(0, 0, 0);
    }
}

bool BitmapView::Valid() const {
    // Width and height must be positive, and each row stride must hold width × 3 bytes, which also
    // rules out a zero stride before the division. The buffer must hold at least height full
    // strides.
    if (width <= 0 || height <= 0 || stride < static_cast<std::size_t>(width) * 3) {
        return false;
    }
    return bits.size() / stride >= static_cast<std::size_t>(height);
}

namespace {

// Caps the destination at 8192 per side, which bounds the output buffer at 8192 × 8192 × 3 bytes.
constexpr int kMaxSide = 8192;
// Larger source rectangles than any bitmap we load; keeps the block sums in range.
constexpr int kMaxSource = 1 << 16;

// Source pixel (x, top-down row y of the source rectangle's frame) as BGR, white outside.
inline const std::uint8_t* PixelAt(const BitmapView& s, long long x, long long bottomUpRow) {
    static constexpr std::uint8_t kWhite[3] = {255, 255, 255};
    if (x < 0 || x >= s.width || bottomUpRow < 0 || bottomUpRow >= s.height) {
        // Any coordinate outside the bitmap reads from this static white pixel instead of the
        // buffer.
        return kWhite;
    }
    return s.bits.data() + static_cast<std::size_t>(bottomUpRow) * s.stride +
           static_cast<std::size_t>(x) * 3;
}

}  // namespace

RgbImage StretchBitmap(const BitmapView& s, int srcX, int srcY, int srcWidth, int srcHeight,
                       int dstWidth, int dstHeight, StretchMode mode) {
    RgbImage out;
    // On any bad input, the result is an empty image with width 0, which callers test for.
    if (!s.Valid() || dstWidth <= 0 || dstHeight <= 0 || dstWidth > kMaxSide ||
        dstHeight > kMaxSide || srcWidth <= 0 || srcHeight <= 0 || srcWidth > kMaxSource ||
        srcHeight > kMaxSource) {
        return out;
    }
    out.width = dstWidth;
    out.height = dstHeight;
    // One zeroed RGB triple is allocated per destination pixel.
    out.rgb.assign(static_cast<std::size_t>(dstWidth) * static_cast<std::size_t>(dstHeight) * 3, 0);
    // The top row of the source rectangle is bottom-up row srcY + srcHeight - 1.
    const long long topRow = static_cast<long long>(srcY) + srcHeight - 1;
    for (int y = 0; y < dstHeight; ++y) {
        // Destination row y covers source rows [y0, y1) in proportion. For example, with srcHeight
        // 3 and dstHeight 2, row 0 covers [0, 1) and row 1 covers [1, 3). When enlarging, y1 can
        // equal y0, which halftone mode widens to one pixel.
        const long long y0 = static_cast<long long>(y) * srcHeight / dstHeight;
        long long y1 = static_cast<long long>(y + 1) * srcHeight / dstHeight;
        std::uint8_t* row = out.rgb.data() + static_cast<std::size_t>(y) * dstWidth * 3;
        for (int x = 0; x < dstWidth; ++x) {
            const long long x0 = static_cast<long long>(x) * srcWidth / dstWidth;
            long long x1 = static_cast<long long>(x + 1) * srcWidth / dstWidth;
            std::uint8_t* d = row + static_cast<std::size_t>(x) * 3;
            if (mode == StretchMode::Plain) {
                // Picks the source pixel under the destination pixel's centre. For example, with
                // srcWidth 4 and dstWidth 2, x = 0 samples column 1 and x = 1 samples column 3.
                const long long cx = (2LL * x + 1) * srcWidth / (2LL * dstWidth);
                const long long cy = (2LL * y + 1) * srcHeight / (2LL * dstHeight);
                const std::uint8_t* p = PixelAt(s, srcX + cx, topRow - cy);
                // The source is BGR and the output is RGB, so the bytes are swapped.
                d[0] = p[2];
                d[1] = p[1];
                d[2] = p[0];
                continue;
            }
            // Halftone: the mean of the source block behind the pixel (at least one pixel);
            // only the part inside the bitmap is visited, the rest counts as white.
            y1 = std::max(y1, y0 + 1);
            x1 = std::max(x1, x0 + 1);
            // The block is clipped to the bitmap's columns and rows. A block wholly outside leaves
            // an empty range, so the loops add nothing and the pixel becomes white.
            const long long bx0 = std::max<long long>(srcX + x0, 0);
            const long long bx1 = std::min<long long>(srcX + x1, s.width);
            // Rows of the block, bottom-up: from topRow - (y1 - 1) to topRow - y0.
            const long long by0 = std::max<long long>(topRow - (y1 - 1), 0);
            const long long by1 = std::min<long long>(topRow - y0 + 1, s.height);
            unsigned long long sum[3] = {0, 0, 0};
            unsigned long long inside = 0;
            for (long long by = by0; by < by1; ++by) {
                for (long long bx = bx0; bx < bx1; ++bx) {
                    const std::uint8_t* p = PixelAt(s, bx, by);
                    sum[0] += p[2];
                    sum[1] += p[1];
                    sum[2] += p[0];
                    ++inside;
                }
            }
            // n is the full block area, including the part outside the bitmap. Each of the n -
            // inside outside pixels adds 255.
            const unsigned long long n = static_cast<unsigned long long>((y1 - y0) * (x1 - x0));
            for (int k = 0; k < 3; ++k) {
                const unsigned long long total = sum[k] + 255ull * (n - inside);
                // Rounded mean: for a two-pixel block holding 0 and 255, (255 + 1) / 2 gives 128.
                d[k] = static_cast<std::uint8_t>((total + n / 2) / n);
            }
        }
    }
    return out;
}

void DC::StretchBitmap(const Rect& dst, const BitmapView& source, int srcX, int srcY, int srcWidth,
                       int srcHeight, StretchMode mode) {
    const RgbImage image = hv::ui::StretchBitmap(source, srcX, srcY, srcWidth, srcHeight,
                                                 dst.Width(), dst.Height(), mode);
    // An empty result (bad source or a non-positive destination size) draws nothing.
    if (image.width > 0) {
        DrawImage(dst, image);
    }
}

void RecordingDC::SetPen(ColorRef color, int) {
    // The width argument is ignored. pen_ colours the later line and rect ops.
    pen_ = color;
    ops_.push_back({"pen", {}, color, {}, 0, 0});
}

void RecordingDC::SetBrush(std::optional<ColorRef> color) {
    // A hollow brush is recorded with colour 0.
    ops_.push_back({color ? "brush" : "hollow", {}, color.value_or(0), {}, 0, 0});
}

void RecordingDC::SetTextColor(ColorRef color) {
    // No op is recorded here; the colour only marks later text ops.
    textColor_ = color;
}

void RecordingDC::SetFont(const Font&) {}

void RecordingDC::Line(Point from, Point to) {
    // The two endpoints are stored in the op's Rect fields as from.x, from.y, to.x, to.y.
    ops_.push_back({"line", {from.x, from.y, to.x, to.y}, pen_, {}, 0, 0});
}

void RecordingDC::Rectangle(const Rect& r) {
    ops_.push_back({"rect", r, pen_, {}, 0, 0});
}

void RecordingDC::FillRect(const Rect& r, ColorRef color) {
    ops_.push_back({"fill", r, color, {}, 0, 0});
}

void RecordingDC::FrameRect(const Rect& r, ColorRef color) {
    ops_.push_back({"frame", r, color, {}, 0, 0});
}

void RecordingDC::FocusRect(const Rect& r) {
    ops_.push_back({"focus", r, 0, {}, 0, 0});
}

void RecordingDC::Text(const Rect& r, std::u16string_view text, TextAlign) {
    ops_.push_back({"text", r, textColor_, std::u16string(text), 0, 0});
}

void RecordingDC::DrawImage(const Rect& r, const RgbImage& image) {
    // Only the image's width and height are recorded, not its pixels.
    ops_.push_back({"image", r, 0, {}, image.width, image.height});
}

}  // namespace hv::ui
