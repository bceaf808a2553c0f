/*
 * Places the job preview in the dialog and tracks which part of the layer bitmap it shows, using
 * plain rectangles and no window. PreviewRect and FitPlaten hold no state. An instance holds one
 * job's bitmap size, platen inches, the rectangle from SetRect, the zoom in percent and the h_/v_
 * positions in bitmap pixels. Reset starts a job. Every position change is clamped against hLimit
 * or vLimit, so the page-sized source stays inside the bitmap.
 */
#include "preview_geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/types.h"

namespace viewer::dlg {

using hv::ui::Point;
using hv::ui::Rect;

Rect PreviewGeometry::PreviewRect(const Rect& client, const Rect& anchor, double scale, bool hasJob,
                                  double platenWidth, double platenHeight) {
    if (!hasJob) {
        return {0, 0, 1, 1};
    }
    // std::lround rounds halves away from zero, so 45 units at scale 1.5 become 68 pixels.
    const auto px = [scale](int dialogPixels) {
        return static_cast<int>(std::lround(dialogPixels * scale));
    };
    Rect area{anchor.right + px(45), client.top + px(40), client.right - px(35),
              client.bottom - px(125)};
    // The area is moved, not clipped, so its top meets the anchor's top and its height is kept; at
    // scale 1, client 0..700 with anchor top 60 gives rows 60..595.
    area = area.Offset(0, anchor.top - area.top);
    if (area.Empty()) {
        return {area.left, area.top, area.left + 1, area.top + 1};
    }
    return FitPlaten(area, platenWidth, platenHeight);
}

Rect PreviewGeometry::FitPlaten(const Rect& area, double platenWidth, double platenHeight) {
    // The tighter axis wins, and the 16 x 18 floor draws a smaller platen at that platen's scale:
    // a 400 x 450 area with a 14 x 16 platen gives k = min(25, 25) = 25, so 350 x 400.
    const double k = std::min(area.Width() / std::max(platenWidth, 16.0),
                              area.Height() / std::max(platenHeight, 18.0));
    const int w = std::max(1, static_cast<int>(platenWidth * k));
    const int h = std::max(1, static_cast<int>(platenHeight * k));
    Rect r;
    // Centred horizontally only, while the top stays at the area's top: 100 + (400 - 350) / 2 =
    // 125.
    r.left = area.left + (area.Width() - w) / 2;
    r.top = area.top;
    r.right = r.left + w;
    r.bottom = r.top + h;
    // Even extents grow by one pixel right or down, so the result may pass the area's edge by a
    // pixel: 350 x 400 becomes 351 x 401.
    if (r.Width() % 2 == 0) {
        ++r.right;
    }
    if (r.Height() % 2 == 0) {
        ++r.bottom;
    }
    return r;
}

void PreviewGeometry::Reset(int bitmapWidth, int bitmapHeight, double platenWidth,
                            double platenHeight) {
    // These floors of 1 keep hPage, Centre, Ticks and Rulers from dividing by zero; rect_ keeps
    // its last value until SetRect.
    width_ = std::max(1, bitmapWidth);
    height_ = std::max(1, bitmapHeight);
    platenWidth_ = platenWidth > 0 ? platenWidth : 1;
    platenHeight_ = platenHeight > 0 ? platenHeight : 1;
    zoom_ = kMinZoom;
    h_ = v_ = 0;
    dragging_ = false;
}

int PreviewGeometry::hLimit() const {
    // The max with 0 keeps std::clamp's bounds in order; at 100 % the page equals the bitmap and
    // the limit is 0.
    return std::max(0, width_ - hPage());
}

int PreviewGeometry::vLimit() const {
    return std::max(0, height_ - vPage());
}

int PreviewGeometry::Clamp(int pos, int limit) const {
    return std::clamp(pos, 0, limit);
}

void PreviewGeometry::SetPositions(int h, int v) {
    h_ = Clamp(h, hLimit());
    v_ = Clamp(v, vLimit());
}

void PreviewGeometry::SetZoomStep(int step) {
    const int oldH = hPage();
    const int oldV = vPage();
    zoom_ = kMinZoom + kZoomStep * std::clamp(step, 0, (kMaxZoom - kMinZoom) / kZoomStep);
    // The old page sizes, read before zoom_ changed, keep the view's centre in place: on a
    // 400-pixel bitmap going to 150 %, 0 + 400 / 2 - 266 / 2 = 67.
    SetPositions(h_ + oldH / 2 - hPage() / 2, v_ + oldV / 2 - vPage() / 2);
}

void PreviewGeometry::Scroll(bool horizontal, int code, int trackPos) {
    // A line is a sixteenth of the visible page, so a 200-pixel page moves 12 pixels per line and
    // the step shrinks as zoom grows.
    const int page = horizontal ? hPage() : vPage();
    int pos = horizontal ? h_ : v_;
    namespace sb = hv::ui::sb;
    switch (code) {
        case sb::kLineUp:
            pos -= page / 16;
            break;
        case sb::kLineDown:
            pos += page / 16;
            break;
        case sb::kPageUp:
            pos -= page;
            break;
        case sb::kPageDown:
            pos += page;
            break;
        case sb::kThumbPosition:
        case sb::kThumbTrack:
            pos = trackPos;
            break;
        // Other codes leave the position unchanged.
        default:
            return;
    }
    if (horizontal) {
        h_ = Clamp(pos, hLimit());
    } else {
        v_ = Clamp(pos, vLimit());
    }
}

bool PreviewGeometry::BeginDrag(Point at) {
    if (zoom_ <= kMinZoom || !rect_.Contains(at)) {
        return false;
    }
    dragging_ = true;
    // DragTo measures from this press point and these starting positions rather than from the last
    // move, so rounding does not accumulate.
    dragStart_ = at;
    dragH_ = h_;
    dragV_ = v_;
    return true;
}

void PreviewGeometry::DragTo(Point at) {
    if (!dragging_) {
        return;
    }
    const long long w = std::max(1, rect_.Width());
    const long long hgt = std::max(1, rect_.Height());
    // The values are widened to long long before the products. The delta is turned into bitmap
    // pixels by page / rectangle extent, with its sign reversed: 40 pixels left at 200 % on a
    // 400-pixel bitmap in 401 pixels gives 19.
    const long long dh = (dragStart_.x - at.x) * static_cast<long long>(width_) * 100 / zoom_ / w;
    const long long dv =
        (dragStart_.y - at.y) * static_cast<long long>(height_) * 100 / zoom_ / hgt;
    SetPositions(dragH_ + static_cast<int>(dh), dragV_ + static_cast<int>(dv));
}

Rect PreviewGeometry::SourceRect() const {
    // v_ counts from the image top, but the rows run bottom-up, so v_ 0 reads the highest rows.
    const int y = vLimit() - v_;
    return {h_, y, h_ + hPage(), y + vPage()};
}

Point PreviewGeometry::Centre() const {
    // This is the client position of the bitmap centre, floored: 100 + 200 x 401 x 100 / 100 / 400
    // = 300.5 gives 300.
    const double x = rect_.left + (width_ / 2.0 - h_) * rect_.Width() * zoom_ / 100.0 / width_;
    const double y = rect_.top + zoom_ * rect_.Height() * (height_ / 2.0 - v_) / 100.0 / height_;
    return {static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
}

std::vector<Tick> PreviewGeometry::Ticks(bool horizontal) const {
    const double inches = horizontal ? platenWidth_ : platenHeight_;
    // The half is truncated, so a 15-inch platen gets half 7 and its major ticks at -7, 0 and 7.
    const int half = static_cast<int>(inches / 2);
    const int centre = horizontal ? Centre().x : Centre().y;
    const int extent = horizontal ? rect_.Width() : rect_.Height();
    const int low = horizontal ? rect_.left : rect_.top;
    const int high = horizontal ? rect_.right : rect_.bottom;
    std::vector<Tick> ticks;
    for (int i = -half; i <= half; ++i) {
        const int at = centre + static_cast<int>(std::floor(i * (extent / inches) * zoom_ / 100.0));
        // Ticks outside the rectangle, such as those scrolled out of view when zoomed, are
        // dropped, and the high edge is excluded.
        if (at < low || at >= high) {
            continue;
        }
        // A platen under 2 inches has only its centre tick.
        const bool major = i == 0 || (half > 0 && i % half == 0);
        ticks.push_back({at, major ? 10 : 5});
    }
    return ticks;
}

RulerValues PreviewGeometry::Rulers() const {
    const double p = platenWidth_;
    const double q = platenHeight_;
    const double w = width_;
    const double h = height_;
    // Right and bottom use the unrounded page w x 100 / zoom, not hPage. At 200 % with h_ 200 on a
    // 400-pixel, 16-inch bitmap, left is 0 and right is 8.
    return {h_ * p / w - p / 2, (w * 100 / zoom_ + h_) * p / w - p / 2, v_ * q / h - q / 2,
            (h * 100 / zoom_ + v_) * q / h - q / 2};
}

}  // namespace viewer::dlg
