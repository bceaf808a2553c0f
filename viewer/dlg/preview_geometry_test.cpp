/*
 * Checks the preview geometry without a window. It first tests table-driven platen fits and one
 * placement. It then uses a shared 400 x 300 bitmap, a 16 x 12 inch platen and a 401 x 301
 * rectangle at (100, 100) to drive zoom, scrolling, dragging, rulers, the centre cross and ticks.
 * Each test takes a fresh Fixture, so zoom and positions begin at 100 % and 0.
 */
#include "preview_geometry.h"

#include <gtest/gtest.h>

#include "platform/ui/types.h"

namespace {

using hv::ui::Point;
using hv::ui::Rect;
using viewer::dlg::PreviewGeometry;
namespace sb = hv::ui::sb;

TEST(PreviewGeometry, PlatenFitIsCentredOddAndUsesTheMinimumPlaten) {
    struct Case {
        const char* name;
        Rect area;
        double w, h;
        Rect expected;
    } cases[] = {
        // 16 x 18 is the smallest platen the fit assumes: a 14 x 16 platen is drawn smaller.
        {"small platen", {100, 50, 500, 500}, 14, 16, {125, 50, 476, 451}},
        {"wide area, height limits", {0, 0, 1000, 360}, 16, 18, {340, 0, 661, 361}},
        {"large platen, width limits", {0, 0, 200, 1000}, 20, 20, {0, 0, 201, 201}},
        {"exact minimum", {0, 0, 160, 180}, 16, 18, {0, 0, 161, 181}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the wide area, k = min(1000 / 16, 360 / 18) = 20 gives 320 x 360 at left 340, made
        // odd as 321 x 361. The 20 x 20 platen in the tall area is width-limited at k = 10.
        const Rect r = PreviewGeometry::FitPlaten(c.area, c.w, c.h);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        // Odd extents hold even when the area is filled exactly, as 160 x 180 becomes 161 x 181.
        EXPECT_EQ(r.Width() % 2, 1);
        EXPECT_EQ(r.Height() % 2, 1);
    }
}

TEST(PreviewGeometry, PreviewRectSitsRightOfTheAnchorAtItsTop) {
    const Rect none =
        PreviewGeometry::PreviewRect({0, 0, 900, 700}, {300, 60, 301, 61}, 1.0, false, 16, 18);
    // Without a job the client and anchor play no part.
    EXPECT_EQ(none.left, 0);
    EXPECT_EQ(none.right, 1);
    EXPECT_EQ(none.bottom, 1);
    // Area 346..865 x 60..595: 519 x 535; k = min(519 / 16, 535 / 18) = 29.72.
    const Rect r =
        PreviewGeometry::PreviewRect({0, 0, 900, 700}, {300, 60, 301, 61}, 1.0, true, 16, 18);
    // Before the move the area is 346..865 by 40..575; it then moves down 20 to the anchor's top.
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.Width(), 475);
    EXPECT_EQ(r.Height(), 535);
    // The width 16 x 29.72 truncates to 475, leaving 22 pixels on each side, so left is 368.
    EXPECT_EQ(r.left, 346 + (519 - 475) / 2);
}

PreviewGeometry Fixture() {
    PreviewGeometry g;
    g.Reset(400, 300, 16, 12);
    // An odd 401 x 301 rectangle, like FitPlaten's output; at 100 % the pages equal the bitmap.
    g.SetRect({100, 100, 501, 401});
    return g;
}

TEST(PreviewGeometry, ZoomKeepsTheCentrePoint) {
    PreviewGeometry g = Fixture();
    EXPECT_EQ(g.hPage(), 400);
    g.SetZoomStep(1);  // 150 %
    EXPECT_EQ(g.zoom(), 150);
    // 40000 / 150 truncates to 266, and 30000 / 150 gives 200.
    EXPECT_EQ(g.hPage(), 266);
    EXPECT_EQ(g.vPage(), 200);
    // Old centre 200 / 150 in bitmap pixels stays the centre of the new view.
    EXPECT_EQ(g.hPos(), 200 - 133);
    EXPECT_EQ(g.vPos(), 150 - 100);
    const double centreX = g.hPos() + g.hPage() / 2.0;
    EXPECT_NEAR(centreX, 200, 1);
    // At 600 % the page is 66 x 50, and the positions 167 and 125 keep the centre at 200, 150.
    g.SetZoomStep(10);
    EXPECT_EQ(g.zoom(), 600);
    EXPECT_NEAR(g.hPos() + g.hPage() / 2.0, 200, 1);
    EXPECT_NEAR(g.vPos() + g.vPage() / 2.0, 150, 1);
    g.SetZoomStep(0);  // back to the whole bitmap
    // At 100 % both limits are 0, so recentring clamps to the origin.
    EXPECT_EQ(g.hPos(), 0);
    EXPECT_EQ(g.vPos(), 0);
}

TEST(PreviewGeometry, ScrollingClampsAtBothEndsSoTheSourceStaysInTheBitmap) {
    PreviewGeometry g = Fixture();
    g.SetZoomStep(2);  // 200 %: page 200 x 150
    struct Step {
        int code;
        int track;
        int expected;
    } steps[] = {
        {sb::kLineDown, 0, 112},     {sb::kPageUp, 0, 0},      // page / 16 = 12
        {sb::kPageDown, 0, 200},     {sb::kPageDown, 0, 200},  // stays at the maximum
        {sb::kLineDown, 0, 200},     {sb::kLineUp, 0, 188},
        {sb::kThumbTrack, 999, 200}, {sb::kThumbPosition, -5, 0},
    };
    // Entering 200 % recentred to 100, 75; this sets h 100 and v 0 before the table runs.
    g.SetPositions(100, 0);
    for (const Step& s : steps) {
        g.Scroll(true, s.code, s.track);
        EXPECT_EQ(g.hPos(), s.expected) << s.code;
        const Rect src = g.SourceRect();
        EXPECT_GE(src.left, 0);
        // The limit 400 - 200 = 200 keeps the 200-wide source within 0..400 after every step.
        EXPECT_LE(src.right, 400);
    }
    g.Scroll(false, sb::kPageDown, 0);
    g.Scroll(false, sb::kPageDown, 0);
    // The second page down asks for 300 and is clamped to vLimit 150.
    EXPECT_EQ(g.vPos(), 150);
    // Rows are bottom-up: the view's top lies at the bitmap's last rows.
    EXPECT_EQ(g.SourceRect().top, 0);
    // vLimit - v_ = 0, so the source is rows 0..150.
    EXPECT_EQ(g.SourceRect().bottom, 150);
}

TEST(PreviewGeometry, DraggingPansOnlyAboveOneHundredPercent) {
    PreviewGeometry g = Fixture();
    // At 100 % a press inside the rectangle is refused, and DragTo does nothing without a drag.
    EXPECT_FALSE(g.BeginDrag({300, 250}));
    g.DragTo({200, 200});
    EXPECT_EQ(g.hPos(), 0);

    g.SetZoomStep(2);
    g.SetPositions(100, 75);
    EXPECT_FALSE(g.BeginDrag({50, 50}));  // outside the rectangle
    ASSERT_TRUE(g.BeginDrag({300, 250}));
    // 40 pixels left: 40 x 400 x 100 / 200 / 401 bitmap pixels further right.
    g.DragTo({260, 250});
    EXPECT_EQ(g.hPos(), 100 + 40 * 400 * 100 / 200 / 401);
    EXPECT_EQ(g.vPos(), 75);
    // This asks for h 100 + 1147 and v 75 - 2367, which are clamped to 200 and 0.
    g.DragTo({-2000, 5000});
    EXPECT_EQ(g.hPos(), 200);
    EXPECT_EQ(g.vPos(), 0);
    g.EndDrag();
    // After EndDrag a move is ignored.
    g.DragTo({300, 250});
    EXPECT_EQ(g.hPos(), 200);
}

TEST(PreviewGeometry, RulerValuesCentreCrossAndTicks) {
    PreviewGeometry g = Fixture();
    viewer::dlg::RulerValues v = g.Rulers();
    // At 100 % the whole view shows half the platen on each side of its centre.
    EXPECT_DOUBLE_EQ(v.left, -8);
    EXPECT_DOUBLE_EQ(v.right, 8);
    EXPECT_DOUBLE_EQ(v.top, -6);
    EXPECT_DOUBLE_EQ(v.bottom, 6);
    // 300.5 and 250.5, floored.
    EXPECT_EQ(g.Centre().x, 300);
    EXPECT_EQ(g.Centre().y, 250);
    const auto ticks = g.Ticks(true);
    ASSERT_EQ(ticks.size(), 16u);  // -8 lies on the left edge, 8 just past the right one
    int major = 0;
    for (const auto& t : ticks)
        major += t.length == 10;
    EXPECT_EQ(major, 2);  // the centre and the left edge

    // At 200 %, h 200 shows the right half and v 0 the top half, so the horizontal rulers read
    // 0..8 and the vertical ones -6..0.
    g.SetZoomStep(2);
    g.SetPositions(200, 0);
    v = g.Rulers();
    EXPECT_DOUBLE_EQ(v.left, 0);
    EXPECT_DOUBLE_EQ(v.right, 8);
    EXPECT_DOUBLE_EQ(v.top, -6);
    EXPECT_DOUBLE_EQ(v.bottom, 0);
    EXPECT_EQ(g.Centre().x, 100);  // the centre is at the left edge now

    PreviewGeometry small;
    small.Reset(100, 100, 1, 1);
    small.SetRect({0, 0, 101, 101});
    // A 1-inch platen has half 0, so only the centre tick at x 50 is made.
    ASSERT_EQ(small.Ticks(true).size(), 1u);
    EXPECT_EQ(small.Ticks(true)[0].length, 10);
}

}  // namespace
