// The kinds that show a position in a range: sliders, scroll bars and progress bars.
#include <wx/gauge.h>
#include <wx/scrolbar.h>
#include <wx/slider.h>

#include "wx_binding.h"

namespace hv::ui {

namespace {

// The toolkit's theme draws nothing of a scale below these heights (its trough and knob
// vanish); the marks need the larger one.
constexpr int kScaleHeight = 28;
constexpr int kMarkedScaleHeight = 36;

// Whether a slider shows its tick marks: only where the template leaves nearly room for them.
bool SliderMarked(const Control& c) {
    const int across = c.HasStyle(style::kVertical) ? c.rect().Width() : c.rect().Height();
    return c.ticFreq() > 0 && across + 8 >= kMarkedScaleHeight;
}

// A slider keeps the breadth the theme needs to draw it, centred on its template rectangle.
wxRect SliderBox(const Control& c) {
    wxRect out = R(c.rect());
    const int need = SliderMarked(c) ? kMarkedScaleHeight : kScaleHeight;
    if (c.HasStyle(style::kVertical) && out.width < need) {
        out.x -= (need - out.width) / 2;
        out.width = need;
    } else if (!c.HasStyle(style::kVertical) && out.height < need) {
        out.y -= (need - out.height) / 2;
        out.height = need;
    }
    return out;
}

wxRect PlaceSlider(wxWindow&, const Control& c) {
    return SliderBox(c);
}

// Each move of the widget is the user's scroll to the position `value` reads.
template <typename Window, typename Value>
void BindScroll(Window* s, KindContext& view, int id, Value value) {
    const struct {
        const wxEventTypeTag<wxScrollEvent>& type;
        int code;
    } moves[] = {{wxEVT_SCROLL_LINEUP, sb::kLineUp},
                 {wxEVT_SCROLL_LINEDOWN, sb::kLineDown},
                 {wxEVT_SCROLL_PAGEUP, sb::kPageUp},
                 {wxEVT_SCROLL_PAGEDOWN, sb::kPageDown},
                 {wxEVT_SCROLL_THUMBTRACK, sb::kThumbTrack},
                 {wxEVT_SCROLL_THUMBRELEASE, sb::kThumbPosition},
                 {wxEVT_SCROLL_TOP, sb::kTop},
                 {wxEVT_SCROLL_BOTTOM, sb::kBottom}};
    for (const auto& move : moves) {
        s->Bind(move.type, [v = &view, id, value, code = move.code](wxScrollEvent&) {
            v->OnModel([&](Dialog& m) { m.UserScroll(id, code, value()); });
            // The model decides where the thumb stays.
            v->Resync(id);
        });
    }
}

wxWindow* CreateSlider(KindContext& view, Control& c) {
    const wxRect box = SliderBox(c);
    auto* s =
        new wxSlider(&view.Window(), wxID_ANY, c.pos(), c.rangeMin(),
                     std::max(c.rangeMax(), c.rangeMin() + 1), box.GetPosition(), box.GetSize(),
                     c.HasStyle(style::kVertical) ? wxSL_VERTICAL : wxSL_HORIZONTAL);
    s->Bind(wxEVT_SCROLL_CHANGED, [](wxScrollEvent& e) { e.Skip(); });
    BindScroll(s, view, c.id(), [s] { return s->GetValue(); });
    return s;
}

void SyncSlider(KindContext&, wxWindow& w, Control& c) {
    auto& s = static_cast<wxSlider&>(w);
    s.SetRange(c.rangeMin(), std::max(c.rangeMax(), c.rangeMin() + 1));
    s.SetValue(c.pos());
    if (SliderMarked(c)) {
        s.SetTickFreq(c.ticFreq());
    } else {
        s.ClearTicks();
    }
}

wxWindow* CreateScrollBar(KindContext& view, Control& c) {
    auto* s = new wxScrollBar(&view.Window(), wxID_ANY, P(c.rect()), S(c.rect()),
                              c.HasStyle(style::kVertical) ? wxSB_VERTICAL : wxSB_HORIZONTAL);
    const int id = c.id();
    BindScroll(s, view, id, [v = &view, s, id] {
        const Control* mc = v->ModelItem(id);
        return s->GetThumbPosition() + (mc != nullptr ? mc->rangeMin() : 0);
    });
    return s;
}

void SyncScrollBar(KindContext&, wxWindow& w, Control& c) {
    const int range = c.rangeMax() - c.rangeMin() + 1;
    const int page = std::max(1, c.page());
    static_cast<wxScrollBar&>(w).SetScrollbar(c.pos() - c.rangeMin(), page, range, page);
}

wxWindow* CreateProgress(KindContext& view, Control& c) {
    return new wxGauge(&view.Window(), wxID_ANY, std::max(1, c.rangeMax() - c.rangeMin()),
                       P(c.rect()), S(c.rect()));
}

void SyncProgress(KindContext&, wxWindow& w, Control& c) {
    auto& g = static_cast<wxGauge&>(w);
    g.SetRange(std::max(1, c.rangeMax() - c.rangeMin()));
    g.SetValue(c.pos() - c.rangeMin());
}

}  // namespace

const KindBinding kSliderBinding{CreateSlider, PlaceSlider, SyncSlider};
const KindBinding kScrollBarBinding{CreateScrollBar, TemplateBox, SyncScrollBar};
const KindBinding kProgressBinding{CreateProgress, TemplateBox, SyncProgress};

}  // namespace hv::ui
