// The scrollable panel kind: a window that holds a child dialog's windows and scrolls them as
// the model says.
#include <wx/scrolwin.h>

#include <cstdlib>

#include "wx_binding.h"

namespace hv::ui {

namespace {

wxWindow* CreatePanel(KindContext& view, Control& c) {
    auto* s = new wxScrolledWindow(&view.Window(), wxID_ANY, P(c.rect()), S(c.rect()),
                                   wxHSCROLL | wxVSCROLL);
    // Sideways only where the template allows it: a content wider than such a panel is a fault
    // of the template, which the layout check names, never a bar that scrolls a cut-off edge.
    const bool sideways = c.HasStyle(style::kHScroll);
    s->SetScrollRate(sideways ? 1 : 0, 1);
    s->ShowScrollbars(sideways ? wxSHOW_SB_DEFAULT : wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
    // A notch of the wheel is a line of the dialog's own scrolling (it decides how far a line
    // goes); where the dialog moves nothing the window scrolls itself.
    s->Bind(wxEVT_MOUSEWHEEL, [v = &view, id = c.id()](wxMouseEvent& e) {
        Control* mc = v->ModelItem(id);
        if (mc == nullptr || e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || e.GetWheelDelta() == 0) {
            e.Skip();
            return;
        }
        int& wheel = v->wheelRest();
        wheel += e.GetWheelRotation();
        const int notches = wheel / e.GetWheelDelta();
        wheel -= notches * e.GetWheelDelta();
        const Point before = mc->scrollOffset();
        for (int i = 0; i < std::abs(notches); ++i) {
            v->OnModel(
                [&](Dialog& d) { d.UserScroll(id, notches > 0 ? sb::kLineUp : sb::kLineDown); });
        }
        if (notches != 0 && mc->scrollOffset().y == before.y) {
            e.Skip();
        }
        v->Resync(id);
    });
    return s;
}

void SyncPanel(KindContext& view, wxWindow& w, Control& c) {
    auto& s = static_cast<wxScrolledWindow&>(w);
    s.SetVirtualSize(c.virtualSize().cx, c.virtualSize().cy);
    if (c.child() != nullptr && c.child()->view() == nullptr && c.child()->isOpen()) {
        view.OpenChild(*c.child(), s);
    }
    s.Scroll(c.scrollOffset().x, c.scrollOffset().y);
}

}  // namespace

const KindBinding kPanelBinding{CreatePanel, TemplateBox, SyncPanel};

}  // namespace hv::ui
