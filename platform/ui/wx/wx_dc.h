// Our device-context interface over a wxDC, for paint and owner-drawn items.
#pragma once

#include <wx/dc.h>
#include <wx/image.h>

#include "platform/ui/draw.h"

namespace hv::ui {

wxColour ToWx(ColorRef c);
wxFont ToWx(const Font& font, const wxFont& base);
// A copy of the picture (not OK when it is empty or its size does not match its pixels).
wxImage ToWx(const RgbImage& image);

class WxDC : public DC {
  public:
    explicit WxDC(wxDC& dc) : dc_(dc) {}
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
    wxDC& dc_;
};

}  // namespace hv::ui
