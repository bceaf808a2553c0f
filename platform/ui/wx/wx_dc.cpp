// Drawing through wxWidgets.
#include "wx_dc.h"

#include <wx/bitmap.h>

#include <cstdlib>
#include <cstring>

#include "platform/ui/app.h"
#include "wx_text.h"

namespace hv::ui {

// Only the red, green and blue parts are taken, so the colour is always drawn opaque.
wxColour ToWx(ColorRef c) {
    return wxColour(RedOf(c), GreenOf(c), BlueOf(c));
}

// Starts from `base`, or the normal font when `base` is not usable, and overrides size, weight and
// style; the face changes only when one is named. The height's sign is dropped, so 13 and -13 both
// give a 13-pixel font, and width 0 leaves the glyph width to the toolkit.
wxFont ToWx(const Font& font, const wxFont& base) {
    wxFont f = base.IsOk() ? base : *wxNORMAL_FONT;
    f.SetPixelSize(wxSize(0, std::abs(font.height)));
    f.SetNumericWeight(font.weight);
    f.SetStyle(font.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    if (!font.face.empty()) {
        f.SetFaceName(W(font.face));
    }
    return f;
}

wxImage ToWx(const RgbImage& image) {
    // A 4 by 2 picture must carry exactly 4*2*3 = 24 bytes; any other count, or a zero or negative
    // side, gives an image that is not OK.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
        return wxImage();
    }
    // wxImage takes ownership of malloc'ed data.
    auto* data = static_cast<unsigned char*>(std::malloc(image.rgb.size()));
    if (data == nullptr) {
        return wxImage();
    }
    std::memcpy(data, image.rgb.data(), image.rgb.size());
    return wxImage(image.width, image.height, data);
}

void WxDC::SetPen(ColorRef color, int width) {
    dc_.SetPen(wxPen(ToWx(color), width));
}

// No colour selects the transparent brush, so later rectangles draw only their outline.
void WxDC::SetBrush(std::optional<ColorRef> color) {
    dc_.SetBrush(color ? wxBrush(ToWx(*color)) : *wxTRANSPARENT_BRUSH);
}

void WxDC::SetTextColor(ColorRef color) {
    dc_.SetTextForeground(ToWx(color));
}

void WxDC::SetFont(const Font& font) {
    dc_.SetFont(ToWx(font, dc_.GetFont()));
}

void WxDC::Line(Point from, Point to) {
    dc_.DrawLine(from.x, from.y, to.x, to.y);
}

void WxDC::Rectangle(const Rect& r) {
    dc_.DrawRectangle(r.left, r.top, r.Width(), r.Height());
}

// The caller's pen and brush are saved and put back, so later Rectangle and Line calls draw as
// before; the transparent pen keeps an outline off the filled area.
void WxDC::FillRect(const Rect& r, ColorRef color) {
    const wxPen pen = dc_.GetPen();
    const wxBrush brush = dc_.GetBrush();
    dc_.SetPen(*wxTRANSPARENT_PEN);
    dc_.SetBrush(wxBrush(ToWx(color)));
    dc_.DrawRectangle(r.left, r.top, r.Width(), r.Height());
    dc_.SetPen(pen);
    dc_.SetBrush(brush);
}

void WxDC::FrameRect(const Rect& r, ColorRef color) {
    const wxPen pen = dc_.GetPen();
    const wxBrush brush = dc_.GetBrush();
    dc_.SetPen(wxPen(ToWx(color)));
    dc_.SetBrush(*wxTRANSPARENT_BRUSH);
    dc_.DrawRectangle(r.left, r.top, r.Width(), r.Height());
    dc_.SetPen(pen);
    dc_.SetBrush(brush);
}

// A dotted one-pixel black outline, with the caller's pen and brush restored afterwards.
void WxDC::FocusRect(const Rect& r) {
    const wxPen pen = dc_.GetPen();
    const wxBrush brush = dc_.GetBrush();
    dc_.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
    dc_.SetBrush(*wxTRANSPARENT_BRUSH);
    dc_.DrawRectangle(r.left, r.top, r.Width(), r.Height());
    dc_.SetPen(pen);
    dc_.SetBrush(brush);
}

// Text is always centred vertically in `r`; any alignment other than Center or Right is drawn
// left.
void WxDC::Text(const Rect& r, std::u16string_view text, TextAlign align) {
    const int flags =
        wxALIGN_CENTER_VERTICAL | (align == TextAlign::Center  ? wxALIGN_CENTER_HORIZONTAL
                                   : align == TextAlign::Right ? wxALIGN_RIGHT
                                                               : wxALIGN_LEFT);
    dc_.DrawLabel(W(text), wxRect(r.left, r.top, r.Width(), r.Height()), flags);
}

// The picture is drawn at its own size from r's top-left corner, not scaled to `r`; a picture that
// fails the size check draws nothing.
void WxDC::DrawImage(const Rect& r, const RgbImage& image) {
    const wxImage im = ToWx(image);
    if (im.IsOk()) {
        dc_.DrawBitmap(wxBitmap(im), r.left, r.top);
    }
}

}  // namespace hv::ui
