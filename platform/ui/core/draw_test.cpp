// Stretching bottom-up BGR bitmaps and drawing owner-drawn items through a recording context.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"

namespace hv::ui {
namespace {

// 2 x 2 bitmap, stride 8: bottom row blue, green; top row red, white.
const std::vector<std::uint8_t> kBits = {
    255, 0, 0,   0,   255, 0,   0, 0,  // bottom: blue, green (BGR) + padding
    0,   0, 255, 255, 255, 255, 0, 0,  // top: red, white + padding
};
// The rows are stored bottom-up, so the first eight bytes are the bottom row; a stride of 8 is two
// 3-byte pixels plus two padding bytes.
const BitmapView kView{2, 2, 8, kBits};

// Output images are top-down RGB with no padding, so pixel (1, 3) of a 4-wide image starts at byte
// (3 * 4 + 1) * 3 = 39.
std::vector<int> Pixel(const RgbImage& im, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * im.width + x) * 3;
    return {im.rgb[at], im.rgb[at + 1], im.rgb[at + 2]};
}

// Doubling 2x2 to 4x4 repeats each source pixel in a 2x2 block. Output row 0 comes from the
// source's top row, and red stored as BGR 0,0,255 reads back as RGB 255,0,0.
TEST(Stretch, PlainTakesNearestPixelsTopDown) {
    const RgbImage im = StretchBitmap(kView, 0, 0, 2, 2, 4, 4, StretchMode::Plain);
    ASSERT_EQ(im.width, 4);
    EXPECT_EQ(Pixel(im, 0, 0), (std::vector<int>{255, 0, 0}));  // red, top left
    EXPECT_EQ(Pixel(im, 3, 0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(Pixel(im, 1, 3), (std::vector<int>{0, 0, 255}));  // blue, bottom left
    EXPECT_EQ(Pixel(im, 3, 3), (std::vector<int>{0, 255, 0}));
}

// Red channel: (255 red + 255 white + 0 blue + 0 green) / 4 = 127.5, which rounds to 128. Green
// and blue work out to the same value.
TEST(Stretch, HalftoneAveragesAndSourceYCountsFromTheBottom) {
    const RgbImage all = StretchBitmap(kView, 0, 0, 2, 2, 1, 1, StretchMode::Halftone);
    ASSERT_EQ(all.width, 1);
    // (red + white + blue + green) / 4, rounded.
    EXPECT_EQ(Pixel(all, 0, 0), (std::vector<int>{128, 128, 128}));
    // The bottom row alone is y 0, height 1.
    const RgbImage bottom = StretchBitmap(kView, 0, 0, 2, 1, 2, 1, StretchMode::Halftone);
    // Source rows 0..0 are the bottom row, so its first pixel is blue.
    EXPECT_EQ(Pixel(bottom, 0, 0), (std::vector<int>{0, 0, 255}));
    // Source y 1 is the top row, and x 1 on it is white.
    const RgbImage top = StretchBitmap(kView, 1, 1, 1, 1, 1, 1, StretchMode::Plain);
    EXPECT_EQ(Pixel(top, 0, 0), (std::vector<int>{255, 255, 255}));
    // Outside the bitmap reads as white.
    const RgbImage outside = StretchBitmap(kView, 2, 0, 2, 2, 2, 2, StretchMode::Halftone);
    EXPECT_EQ(Pixel(outside, 1, 1), (std::vector<int>{255, 255, 255}));
}

// A width of 0 in the result is how a refused request shows.
TEST(Stretch, BadRequestsGiveNothing) {
    const std::vector<std::uint8_t> shortBits(10, 0);
    struct Case {
        BitmapView view;
        int sw, sh, dw, dh;
    };
    // Ten bytes cannot hold two rows of 8. A stride of 5 cannot hold two 3-byte pixels. The
    // remaining cases give a zero source height, a zero destination width, an oversized
    // destination width and an oversized source width.
    const Case cases[] = {
        {{2, 2, 8, shortBits}, 2, 2, 2, 2},  // bits shorter than the rows
        {{2, 2, 5, kBits}, 2, 2, 2, 2},      // stride below 3 bytes a pixel
        {kView, 0, 2, 2, 2},
        {kView, 2, 2, 0, 2},
        {kView, 2, 2, 9000, 2},
        {kView, 1 << 20, 2, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StretchBitmap(c.view, 0, 0, c.sw, c.sh, c.dw, c.dh, StretchMode::Halftone).width,
                  0);
    }
}

// The handler is added after Create and still receives the item. The item is both selected and
// focused, so it takes the highlight fill and the focus rectangle.
TEST(OwnerDraw, DrawItemReachesTheDialogWithItsContext) {
    HeadlessHost host;
    ScopedHost scoped(host);
    Dialog d;
    Control& combo =
        d.AddControl(1003, ControlKind::ComboDropList, {0, 0, 100, 20}, style::kOwnerDraw);
    combo.SetItemData(combo.AddString(u"Black"), Rgb(0, 0, 0));
    ASSERT_TRUE(d.Create());
    d.On(Msg::DrawItem, 1003, [](const Message& m) {
        const DrawItem& it = *m.item;
        m.dc->FillRect(
            it.rect, it.selected ? SysColor(sys_color::kHighlight) : SysColor(sys_color::kWindow));
        m.dc->FillRect({it.rect.left + 2, it.rect.top + 2, it.rect.left + 22, it.rect.bottom - 2},
                       static_cast<ColorRef>(it.data));
        if (it.focused) {
            m.dc->FocusRect(it.rect);
        }
    });
    RecordingDC dc;
    // Both flags are true, so their order in the item does not matter here.
    DrawItem item{1003, 0, {0, 0, 100, 16}, true, true, combo.ItemData(0), &dc};
    d.UserDrawItem(item);
    ASSERT_EQ(dc.ops().size(), 3u);
    EXPECT_EQ(dc.ops()[0].color, SysColor(sys_color::kHighlight));
    // The swatch is inset by 2 on the left, top and bottom and is 20 wide: {0+2, 0+2, 0+22, 16-2}.
    EXPECT_EQ(dc.ops()[1].rect, (Rect{2, 2, 22, 14}));
    EXPECT_EQ(dc.ops()[2].what, "focus");

    RecordingDC paint;
    d.OnAny(Msg::Paint, [](const Message& m) {
        m.dc->SetPen(SysColor(sys_color::kButtonShadow));
        m.dc->Line({0, 0}, {10, 0});
        // 16 bytes hold exactly two rows of stride 8, so the stretch is not refused.
        const std::vector<std::uint8_t> bits(8 * 2, 0);
        m.dc->StretchBitmap({0, 0, 4, 4}, {2, 2, 8, bits}, 0, 0, 2, 2, StretchMode::Plain);
    });
    d.UserPaint(paint);
    // Each of the three calls records one op. The line at index 1 carries the pen colour, and the
    // image takes the destination's width of 4, not the source's 2.
    ASSERT_EQ(paint.ops().size(), 3u);
    EXPECT_EQ(paint.ops()[1].color, SysColor(sys_color::kButtonShadow));
    EXPECT_EQ(paint.ops()[2].imageWidth, 4);
}

}  // namespace
}  // namespace hv::ui
