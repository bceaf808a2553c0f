// Drawing for owner-drawn items and preview areas: a device context interface, system colours,
// and stretching a bottom-up 24-bit BGR bitmap into a rectangle (halftone or plain).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/types.h"

namespace hv::ui {

// System colour indexes.
namespace sys_color {
inline constexpr int kWindow = 5;
inline constexpr int kWindowText = 8;
inline constexpr int kHighlight = 13;
inline constexpr int kHighlightText = 14;
inline constexpr int kButtonFace = 15;
inline constexpr int kButtonShadow = 16;
inline constexpr int kGrayText = 17;
inline constexpr int kButtonText = 18;
inline constexpr int kInactiveCaptionText = 19;
inline constexpr int kButtonHighlight = 20;
}  // namespace sys_color
ColorRef SysColor(int index);

// Bottom-up rows of 24-bit BGR, `stride` bytes apart.
struct BitmapView {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::span<const std::uint8_t> bits;
    bool Valid() const;
};

// Top-down rows of 8-bit RGB, no padding: what a window system draws.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

enum class StretchMode {
    Halftone,  // averages the source pixels behind each destination pixel
    Plain,     // takes the nearest source pixel
};

// The source rectangle is given as StretchDIBits takes it for a bottom-up bitmap: x from the left,
// y from the bottom row. Source pixels outside the bitmap read as white. Empty (0 x 0) when the
// destination is empty or above 8192 pixels on a side, or the source rectangle is empty or
// above 65536 pixels on a side.
RgbImage StretchBitmap(const BitmapView& source, int srcX, int srcY, int srcWidth, int srcHeight,
                       int dstWidth, int dstHeight, StretchMode mode);

enum class TextAlign { Left, Center, Right };

class DC {
  public:
    virtual ~DC() = default;
    virtual void SetPen(ColorRef color, int width = 1) = 0;
    virtual void SetBrush(std::optional<ColorRef> color) = 0;  // none: hollow
    virtual void SetTextColor(ColorRef color) = 0;
    virtual void SetFont(const Font& font) = 0;
    virtual void Line(Point from, Point to) = 0;  // `to` itself is not drawn
    virtual void Rectangle(const Rect& r) = 0;    // pen outline, brush inside
    virtual void FillRect(const Rect& r, ColorRef color) = 0;
    virtual void FrameRect(const Rect& r, ColorRef color) = 0;
    virtual void FocusRect(const Rect& r) = 0;
    virtual void Text(const Rect& r, std::u16string_view text, TextAlign align) = 0;
    virtual void DrawImage(const Rect& r, const RgbImage& image) = 0;

    void StretchBitmap(const Rect& dst, const BitmapView& source, int srcX, int srcY, int srcWidth,
                       int srcHeight, StretchMode mode);
};

// A device context that records what was drawn, for tests of painting code.
class RecordingDC : public DC {
  public:
    struct Op {
        std::string what;  // "pen", "brush", "line", "rect", "fill", "frame", "focus", "text", ...
        Rect rect{};
        ColorRef color = 0;
        std::u16string text;
        int imageWidth = 0;
        int imageHeight = 0;
    };
    const std::vector<Op>& ops() const { return ops_; }
    ColorRef pen() const { return pen_; }

    void SetPen(ColorRef color, int width) override;
    void SetBrush(std::optional<ColorRef> color) override;
    void SetTextColor(ColorRef color) override;
    void SetFont(const Font& font) override;
    void Line(Point from, Point to) override;
    void Rectangle(const Rect& r) override;
    void FillRect(const Rect& r, ColorRef color) override;
    void FrameRect(const Rect& r, ColorRef color) override;
    void FocusRect(const Rect& r) override;
    void Text(const Rect& r, std::u16string_view text, TextAlign align) override;
    void DrawImage(const Rect& r, const RgbImage& image) override;

  private:
    std::vector<Op> ops_;
    ColorRef pen_ = 0;
    ColorRef textColor_ = 0;
};

// One owner-drawn list item to draw.
struct DrawItem {
    int controlId = 0;
    int item = -1;  // -1: the empty edit part
    Rect rect{};
    bool selected = false;
    bool focused = false;
    std::uintptr_t data = 0;
    DC* dc = nullptr;
};

}  // namespace hv::ui
