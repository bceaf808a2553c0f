// Where the preview lies in the dialog and which part of the layer bitmap it shows: the platen
// fit, zoom, scroll positions, dragging, the centre cross, inch ticks and ruler values. No
// window is needed, so every rule is checked without one.
#pragma once

#include <vector>

#include "platform/ui/types.h"

namespace viewer::dlg {

inline constexpr int kMinZoom = 100;
inline constexpr int kMaxZoom = 600;
inline constexpr int kZoomStep = 50;  // per slider position 0..10

struct Tick {
    int at;      // x for the top bar, y for the left bar
    int length;  // 10 at the centre and the platen edges, else 5
};

struct RulerValues {
    double left, right, top, bottom;  // platen inches from its centre
};

class PreviewGeometry {
  public:
    // The preview rectangle in client coordinates: without a job the 1 x 1 rectangle at the
    // origin; else the area right of the anchor control, fitted to the platen (at least
    // 16 x 18 inches), centred horizontally and made odd in both extents.
    static hv::ui::Rect PreviewRect(const hv::ui::Rect& client, const hv::ui::Rect& anchor,
                                    double scale, bool hasJob, double platenWidth,
                                    double platenHeight);
    static hv::ui::Rect FitPlaten(const hv::ui::Rect& area, double platenWidth,
                                  double platenHeight);

    // A new job: bitmap size, platen inches and the rectangle; zoom 100 and both positions 0.
    void Reset(int bitmapWidth, int bitmapHeight, double platenWidth, double platenHeight);
    void SetRect(const hv::ui::Rect& rect) { rect_ = rect; }

    int zoom() const { return zoom_; }
    int hPos() const { return h_; }
    int vPos() const { return v_; }
    const hv::ui::Rect& rect() const { return rect_; }
    // Visible part of the bitmap, in bitmap pixels.
    int hPage() const { return width_ * 100 / zoom_; }
    int vPage() const { return height_ * 100 / zoom_; }
    // The highest position, so that the source rectangle stays inside the bitmap.
    int hLimit() const;
    int vLimit() const;

    // Slider position 0..10; the platen point at the view's centre stays there.
    void SetZoomStep(int step);
    // Scroll-bar codes 0..5 (line up/down, page up/down, thumb position, thumb track).
    void Scroll(bool horizontal, int code, int trackPos);
    void SetPositions(int h, int v);

    // Dragging starts only inside the rectangle and above 100 %.
    bool BeginDrag(hv::ui::Point at);
    void DragTo(hv::ui::Point at);
    void EndDrag() { dragging_ = false; }
    bool dragging() const { return dragging_; }

    // Source rectangle of the stretch, in the bottom-up bitmap's rows.
    hv::ui::Rect SourceRect() const;
    // The platen centre in client coordinates.
    hv::ui::Point Centre() const;
    std::vector<Tick> Ticks(bool horizontal) const;
    RulerValues Rulers() const;

  private:
    int Clamp(int pos, int limit) const;

    int width_ = 1;
    int height_ = 1;
    double platenWidth_ = 14;
    double platenHeight_ = 16;
    hv::ui::Rect rect_{0, 0, 1, 1};
    int zoom_ = kMinZoom;
    int h_ = 0;
    int v_ = 0;
    bool dragging_ = false;
    hv::ui::Point dragStart_{};
    int dragH_ = 0;
    int dragV_ = 0;
};

}  // namespace viewer::dlg
