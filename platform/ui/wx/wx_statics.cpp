// The kinds that show and take nothing from the user: texts, pictures, group frames and colour
// swatches.
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "wx_binding.h"
#include "wx_dc.h"
#include "wx_text.h"

namespace hv::ui {

namespace {

// wxST_NO_AUTORESIZE keeps the label at its template size when its text changes. If a template
// sets both kCenter and kRight, both alignment flags are combined.
wxWindow* CreateStatic(KindContext& view, Control& c) {
    long st = wxST_NO_AUTORESIZE;
    if (c.HasStyle(style::kCenter))
        st |= wxALIGN_CENTRE_HORIZONTAL;
    if (c.HasStyle(style::kRight))
        st |= wxALIGN_RIGHT;
    return new wxStaticText(&view.Window(), wxID_ANY, W(c.text()), P(c.rect()), S(c.rect()), st);
}

// Serves both plain texts and group boxes. The label is set only when its text differs from the
// model's.
void SyncLabel(KindContext&, wxWindow& w, Control& c) {
    if (w.GetLabel() != W(c.text()))
        w.SetLabel(W(c.text()));
}

wxWindow* CreatePicture(KindContext& view, Control& c) {
    return new wxStaticBitmap(&view.Window(), wxID_ANY, BitmapOf(view.assets(), c.image()),
                              P(c.rect()), S(c.rect()));
}

// The bitmap is looked up again from the assets on every sync, so a changed image id shows.
void SyncPicture(KindContext& view, wxWindow& w, Control& c) {
    static_cast<wxStaticBitmap&>(w).SetBitmap(BitmapOf(view.assets(), c.image()));
}

wxWindow* CreateGroupBox(KindContext& view, Control& c) {
    return new wxStaticBox(&view.Window(), wxID_ANY, W(c.text()), P(c.rect()), S(c.rect()));
}

// A swatch is a plain bordered panel; its colour arrives only with the sync.
wxWindow* CreateColorSwatch(KindContext& view, Control& c) {
    return new wxPanel(&view.Window(), wxID_ANY, P(c.rect()), S(c.rect()), wxBORDER_SIMPLE);
}

// Refresh makes the panel repaint in the new background at once.
void SyncColorSwatch(KindContext&, wxWindow& w, Control& c) {
    w.SetBackgroundColour(ToWx(c.color()));
    w.Refresh();
}

}  // namespace

// Each binding pairs creation, placement and sync. TemplateBox keeps the template rectangle, while
// sliders use PlaceSlider.
const KindBinding kStaticBinding{CreateStatic, TemplateBox, SyncLabel};
const KindBinding kPictureBinding{CreatePicture, TemplateBox, SyncPicture};
const KindBinding kGroupBoxBinding{CreateGroupBox, TemplateBox, SyncLabel};
const KindBinding kColorSwatchBinding{CreateColorSwatch, TemplateBox, SyncColorSwatch};

}  // namespace hv::ui
