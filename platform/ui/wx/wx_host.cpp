// The model realised as wxWidgets windows: one view per dialog, one widget per control.
#include "hv/ui/wx_host.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/odcombo.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/scrolwin.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hv/ui/app.h"
#include "hv/ui/dialog.h"
#include "hv/ui/sheet.h"
#include "wx_buttons.h"
#include "wx_dc.h"
#include "wx_gtk.h"
#include "wx_text.h"

namespace hv::ui {

namespace {

wxPoint P(const Rect& r) {
    return wxPoint(r.left, r.top);
}
wxSize S(const Rect& r) {
    return wxSize(std::max(1, r.Width()), std::max(1, r.Height()));
}

// The toolkit's theme draws nothing of a scale below these heights (its trough and knob
// vanish); the marks need the larger one.
constexpr int kScaleHeight = 28;
constexpr int kMarkedScaleHeight = 36;

// Whether a slider shows its tick marks: only where the template leaves nearly room for them.
bool SliderMarked(const Control& c) {
    const int across = c.HasStyle(style::kVertical) ? c.rect().Width() : c.rect().Height();
    return c.ticFreq() > 0 && across + 8 >= kMarkedScaleHeight;
}

// Where a control's widget goes: its template rectangle, except that a slider keeps the
// breadth the theme needs to draw it, centred on the rectangle.
wxRect WidgetRect(const Control& c) {
    const Rect& r = c.rect();
    wxRect out(P(r), S(r));
    if (c.kind() != ControlKind::Slider) {
        return out;
    }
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

wxBitmap BitmapOf(const resources::ModuleAssets* assets, std::uint16_t id) {
    if (assets == nullptr || id == 0) {
        return wxBitmap();
    }
    auto bmp = resources::LoadBitmap(*assets, id);
    if (!bmp) {
        bmp = resources::LoadIcon(*assets, id);
    }
    if (!bmp) {
        return wxBitmap();
    }
    const std::size_t w = static_cast<std::size_t>(bmp->width);
    const std::size_t h = static_cast<std::size_t>(bmp->height);
    auto* rgb = static_cast<unsigned char*>(std::malloc(w * h * 3));
    if (rgb == nullptr) {
        return wxBitmap();
    }
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* src = bmp->bits.data() + (h - 1 - y) * bmp->stride;
        for (std::size_t x = 0; x < w; ++x) {
            rgb[(y * w + x) * 3 + 0] = src[x * 3 + 2];
            rgb[(y * w + x) * 3 + 1] = src[x * 3 + 1];
            rgb[(y * w + x) * 3 + 2] = src[x * 3 + 0];
        }
    }
    wxImage im(bmp->width, bmp->height, rgb);
    if (!bmp->alpha.empty()) {
        auto* a = static_cast<unsigned char*>(std::malloc(w * h));
        if (a != nullptr) {
            std::memcpy(a, bmp->alpha.data(), w * h);
            im.SetAlpha(a);
        }
    }
    return wxBitmap(im);
}

int ScrollCode(wxEventType t) {
    if (t == wxEVT_SCROLL_LINEUP)
        return sb::kLineUp;
    if (t == wxEVT_SCROLL_LINEDOWN)
        return sb::kLineDown;
    if (t == wxEVT_SCROLL_PAGEUP)
        return sb::kPageUp;
    if (t == wxEVT_SCROLL_PAGEDOWN)
        return sb::kPageDown;
    if (t == wxEVT_SCROLL_THUMBTRACK)
        return sb::kThumbTrack;
    if (t == wxEVT_SCROLL_THUMBRELEASE)
        return sb::kThumbPosition;
    if (t == wxEVT_SCROLL_TOP)
        return sb::kTop;
    if (t == wxEVT_SCROLL_BOTTOM)
        return sb::kBottom;
    return sb::kEndScroll;
}

// A combo whose items the dialog draws.
class OwnerCombo : public wxOwnerDrawnComboBox {
  public:
    OwnerCombo(wxWindow* parent, const Rect& r, WindowHandle dialog, int id)
        : wxOwnerDrawnComboBox(parent, wxID_ANY, wxEmptyString, P(r), wxSize(S(r).x, -1), 0,
                               nullptr, wxCB_READONLY),
          dialog_(dialog),
          id_(id) {}

    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override {
        Dialog* d = FromHandle(dialog_);
        Control* c = d != nullptr ? d->Item(id_) : nullptr;
        if (c == nullptr) {
            return;
        }
        WxDC out(dc);
        DrawItem it;
        it.controlId = id_;
        it.item = (flags & wxODCB_PAINTING_CONTROL) != 0 ? c->curSel() : item;
        it.rect = {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
        it.selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
        it.focused = it.selected;
        it.data = c->ItemData(it.item);
        it.dc = &out;
        d->UserDrawItem(it);
    }
    wxCoord OnMeasureItem(size_t) const override { return 18; }

  private:
    WindowHandle dialog_;
    int id_;
};

wxString AddressText(const Control& c) {
    wxString s;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            s += '.';
        }
        if (const auto f = c.field(i)) {
            s += wxString::Format("%u", static_cast<unsigned>(*f));
        }
    }
    return s;
}

}  // namespace

// The windows of one dialog.
class WxView : public View {
  public:
    // A top-level view is a dialog window (owned by `parent` when given); a child view is a
    // panel inside `parent` (a sheet's page, a scrollable panel's content).
    WxView(WxHost& host, Dialog& d, wxWindow* parent, bool topLevel)
        : host_(host), handle_(d.handle()) {
        host_.views_[handle_] = this;
        const Rect& wr = d.windowRect();
        if (topLevel) {
            long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;
            if (const auto* t = d.dialogTemplate()) {
                if ((t->style & dialog_style::kResizable) != 0)
                    style |= wxRESIZE_BORDER;
                if ((t->style & dialog_style::kMaximizeBox) != 0)
                    style |= wxMAXIMIZE_BOX;
            }
            if (d.minimizeBox())
                style |= wxMINIMIZE_BOX;
            if (d.topmost())
                style |= wxSTAY_ON_TOP;
            dialog_ = new wxDialog(parent, wxID_ANY, W(d.caption()), wxDefaultPosition,
                                   wxDefaultSize, style);
            // Without this the toolkit stretches a dialog's only control over all of it.
            dialog_->SetAutoLayout(true);
            dialog_->SetClientSize(S(d.clientRect()));
            if (wr.left != 0 || wr.top != 0) {
                dialog_->Move(wr.left, wr.top);
            } else {
                dialog_->Centre();
            }
            root_ = dialog_;
        } else {
            root_ = new wxPanel(parent, wxID_ANY, P(wr), S(d.clientRect()));
        }
        base_ = root_->GetFont();
        d.SetView(this);
        for (const auto& c : d.controls()) {
            Create(*c);
        }
        BindRoot(d);
        DialogChanged();
    }

    ~WxView() override {
        children_.clear();
        if (Dialog* d = FromHandle(handle_); d != nullptr && d->view() == this) {
            d->SetView(nullptr);
        }
        host_.views_.erase(handle_);
        if (root_ != nullptr) {
            if (root_->HasCapture()) {
                root_->ReleaseMouse();
            }
            delete root_;
        }
    }

    wxWindow* root() const { return root_; }
    wxDialog* dialog() const { return dialog_; }
    wxWindow* Widget(int id) const {
        const auto it = widgets_.find(id);
        return it == widgets_.end() ? nullptr : it->second;
    }

    void ControlChanged(Control& c) override {
        if (Widget(c.id()) == nullptr) {
            Create(c);
        } else {
            Sync(c);
        }
    }

    void DialogChanged() override {
        Dialog* d = FromHandle(handle_);
        if (d == nullptr) {
            return;
        }
        const Guard g(syncing_);
        if (dialog_ != nullptr) {
            if (dialog_->GetTitle() != W(d->caption()))
                dialog_->SetTitle(W(d->caption()));
            long style = dialog_->GetWindowStyleFlag();
            long want = d->topmost() ? (style | wxSTAY_ON_TOP) : (style & ~wxSTAY_ON_TOP);
            want = d->minimizeBox() ? (want | wxMINIMIZE_BOX) : (want & ~wxMINIMIZE_BOX);
            if (want != style)
                dialog_->SetWindowStyleFlag(want);
            const Rect& wr = d->windowRect();
            if (wr.left != 0 || wr.top != 0)
                dialog_->Move(wr.left, wr.top);
            dialog_->SetClientSize(S(d->clientRect()));
            if (d->icon() != icon_) {
                icon_ = d->icon();
                const wxBitmap b = BitmapOf(host_.assets(), icon_);
                if (b.IsOk()) {
                    wxIcon icon;
                    icon.CopyFromBitmap(b);
                    dialog_->SetIcon(icon);
                }
            }
        } else {
            root_->Show(d->shown());
        }
        if (auto* sheet = dynamic_cast<PropertySheet*>(d)) {
            for (PropertyPage* p : sheet->pages()) {
                if (p->isOpen() && p->view() == nullptr) {
                    children_.push_back(std::make_unique<WxView>(host_, *p, root_, false));
                }
            }
            for (std::size_t i = 0; i < tabs_.size(); ++i) {
                tabs_[i]->SetLabel((static_cast<int>(i) == sheet->activeIndex() ? "[ " : "") +
                                   W(sheet->pages()[i]->title().empty()
                                         ? u"Page " + FromUtf8(std::to_string(i + 1))
                                         : sheet->pages()[i]->title()) +
                                   (static_cast<int>(i) == sheet->activeIndex() ? " ]" : ""));
            }
        }
        if (wxWindow* w = Widget(d->focus());
            w != nullptr && w->IsShownOnScreen() && !w->HasFocus()) {
            w->SetFocus();
        }
    }

    void Invalidate(const Rect* area) override {
        if (area == nullptr) {
            root_->Refresh(true);
        } else {
            const wxRect r(area->left, area->top, area->Width(), area->Height());
            root_->Refresh(true, &r);
        }
    }

    void SetCapture(bool on) override {
        if (on && !root_->HasCapture()) {
            root_->CaptureMouse();
        } else if (!on && root_->HasCapture()) {
            root_->ReleaseMouse();
        }
    }

    void BringToFront() override {
        if (wxWindow* top = wxGetTopLevelParent(root_)) {
            top->Raise();
            top->SetFocus();
        }
    }

    void SetRedraw(bool on) override {
        if (!on && !root_->IsFrozen()) {
            root_->Freeze();
        } else if (on && root_->IsFrozen()) {
            root_->Thaw();
            root_->Refresh();
        }
    }

    void EndModal(int code) override {
        if (dialog_ != nullptr && dialog_->IsModal()) {
            dialog_->EndModal(code);
        }
    }

  private:
    struct Guard {
        explicit Guard(bool& b) : b_(b), old_(b) { b_ = true; }
        ~Guard() { b_ = old_; }
        bool& b_;
        bool old_;
    };

    Dialog* Model() const { return FromHandle(handle_); }

    template <typename F>
    void OnModel(F f) {
        if (syncing_) {
            return;
        }
        if (Dialog* d = Model(); d != nullptr && d->isOpen()) {
            f(*d);
        }
    }

    void Create(Control& c) {
        const Rect& r = c.rect();
        const int id = c.id();
        wxWindow* w = nullptr;
        if (c.HasStyle(style::kGroup)) {
            radioGroupOpen_ = false;
        }
        switch (c.kind()) {
            case ControlKind::Static: {
                long st = wxST_NO_AUTORESIZE;
                if (c.HasStyle(style::kCenter))
                    st |= wxALIGN_CENTRE_HORIZONTAL;
                if (c.HasStyle(style::kRight))
                    st |= wxALIGN_RIGHT;
                w = new wxStaticText(root_, wxID_ANY, W(c.text()), P(r), S(r), st);
                break;
            }
            case ControlKind::Picture:
                w = new wxStaticBitmap(root_, wxID_ANY, BitmapOf(host_.assets(), c.image()), P(r),
                                       S(r));
                break;
            case ControlKind::GroupBox:
                w = new wxStaticBox(root_, wxID_ANY, W(c.text()), P(r), S(r));
                break;
            case ControlKind::PushButton: {
                auto* b = new wxButton(root_, wxID_ANY, W(c.text()), P(r), S(r));
                b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) {
                    OnModel([id](Dialog& m) { m.UserClick(id); });
                });
                w = b;
                break;
            }
            case ControlKind::CheckBox: {
                auto* b = new wxCheckBox(root_, wxID_ANY, W(c.text()), P(r), S(r));
                b->Bind(wxEVT_CHECKBOX, [this, id](wxCommandEvent&) {
                    OnModel([id](Dialog& m) { m.UserClick(id); });
                    Resync(id);
                });
                w = b;
                break;
            }
            case ControlKind::RadioButton: {
                // The toolkit's groups follow the model's: a group starts at the first radio
                // button after a control with the group style. The toolkit always shows one
                // button of a group checked, so each group begins with a hidden button that
                // holds the check while the model has none (a radio button standing alone can
                // never be shown unchecked either).
                if (!radioGroupOpen_) {
                    groupNone_ = new wxRadioButton(root_, wxID_ANY, wxString(), P(r), wxDefaultSize,
                                                   wxRB_GROUP);
                    groupNone_->Hide();
                    groupNone_->SetValue(true);
                    radioGroupOpen_ = true;
                }
                auto* b = new wxRadioButton(root_, wxID_ANY, W(c.text()), P(r), S(r), 0);
                radioNone_[b] = groupNone_;
                b->Bind(wxEVT_RADIOBUTTON, [this, id](wxCommandEvent&) {
                    OnModel([id](Dialog& m) { m.UserClick(id); });
                    Resync(id);
                });
                w = b;
                break;
            }
            case ControlKind::Edit:
            case ControlKind::IpAddress: {
                long st = 0;
                if (c.HasStyle(style::kMultiline))
                    st |= wxTE_MULTILINE;
                if (c.HasStyle(style::kPassword))
                    st |= wxTE_PASSWORD;
                if (c.HasStyle(style::kReadOnly))
                    st |= wxTE_READONLY;
                auto* t = new wxTextCtrl(root_, wxID_ANY, W(c.text()), P(r), S(r), st);
                const bool address = c.kind() == ControlKind::IpAddress;
                t->Bind(wxEVT_CHAR, [this, id, address](wxKeyEvent& e) {
                    const wxChar ch = e.GetUnicodeKey();
                    Dialog* m = Model();
                    Control* mc = m != nullptr ? m->Item(id) : nullptr;
                    if (ch != WXK_NONE && ch >= 32 && mc != nullptr) {
                        const auto c16 = static_cast<char16_t>(ch);
                        const bool ok = address ? ((c16 >= u'0' && c16 <= u'9') || c16 == u'.')
                                                : mc->Accepts(c16);
                        if (!ok) {
                            return;
                        }
                    }
                    e.Skip();
                });
                t->Bind(wxEVT_TEXT, [this, id, t, address](wxCommandEvent&) {
                    const std::u16string v = U(t->GetValue());
                    OnModel([&](Dialog& m) {
                        if (!address) {
                            m.UserEditText(id, v);
                            return;
                        }
                        Control* mc = m.Item(id);
                        std::size_t at = 0;
                        for (int i = 0; i < 4 && mc != nullptr; ++i) {
                            const std::size_t dot = v.find(u'.', at);
                            const std::u16string part = v.substr(
                                at, dot == std::u16string::npos ? std::u16string::npos : dot - at);
                            std::optional<std::uint8_t> value;
                            if (!part.empty() && part.size() <= 3) {
                                int n = 0;
                                for (char16_t ch : part)
                                    n = n * 10 + (ch - u'0');
                                value = static_cast<std::uint8_t>(std::min(n, 255));
                            }
                            const Guard g(syncing_);
                            mc->SetField(i, value);
                            at = dot == std::u16string::npos ? v.size() : dot + 1;
                        }
                    });
                });
                w = t;
                break;
            }
            case ControlKind::ComboDropDown: {
                auto* b = new wxComboBox(root_, wxID_ANY, W(c.text()), P(r), wxSize(S(r).x, -1));
                b->Bind(wxEVT_COMBOBOX, [this, id, b](wxCommandEvent&) {
                    OnModel([&](Dialog& m) { m.UserSelect(id, b->GetSelection()); });
                });
                b->Bind(wxEVT_TEXT, [this, id, b](wxCommandEvent&) {
                    OnModel([&](Dialog& m) { m.UserEditText(id, U(b->GetValue())); });
                });
                w = b;
                break;
            }
            case ControlKind::ComboDropList:
                if (c.HasStyle(style::kOwnerDraw)) {
                    // The handler holds the toolkit's type: ours is local to this file.
                    wxOwnerDrawnComboBox* b = new OwnerCombo(root_, r, handle_, id);
                    b->Bind(wxEVT_COMBOBOX, [this, id, b](wxCommandEvent&) {
                        OnModel([&](Dialog& m) { m.UserSelect(id, b->GetSelection()); });
                    });
                    w = b;
                } else {
                    auto* b = new wxChoice(root_, wxID_ANY, P(r), wxSize(S(r).x, -1));
                    b->Bind(wxEVT_CHOICE, [this, id, b](wxCommandEvent&) {
                        OnModel([&](Dialog& m) { m.UserSelect(id, b->GetSelection()); });
                    });
                    w = b;
                }
                break;
            case ControlKind::ListBox: {
                auto* b = new wxListBox(root_, wxID_ANY, P(r), S(r));
                b->Bind(wxEVT_LISTBOX, [this, id, b](wxCommandEvent&) {
                    OnModel([&](Dialog& m) { m.UserSelect(id, b->GetSelection()); });
                });
                w = b;
                break;
            }
            case ControlKind::Slider: {
                const wxRect box = WidgetRect(c);
                auto* s = new wxSlider(
                    root_, wxID_ANY, c.pos(), c.rangeMin(),
                    std::max(c.rangeMax(), c.rangeMin() + 1), box.GetPosition(), box.GetSize(),
                    c.HasStyle(style::kVertical) ? wxSL_VERTICAL : wxSL_HORIZONTAL);
                s->Bind(wxEVT_SCROLL_CHANGED, [](wxScrollEvent& e) { e.Skip(); });
                BindScroll(s, id, [s] { return s->GetValue(); });
                w = s;
                break;
            }
            case ControlKind::ScrollBar: {
                auto* s =
                    new wxScrollBar(root_, wxID_ANY, P(r), S(r),
                                    c.HasStyle(style::kVertical) ? wxSB_VERTICAL : wxSB_HORIZONTAL);
                BindScroll(s, id, [this, s, id] {
                    Dialog* m = Model();
                    const Control* mc = m != nullptr ? m->Item(id) : nullptr;
                    return s->GetThumbPosition() + (mc != nullptr ? mc->rangeMin() : 0);
                });
                w = s;
                break;
            }
            case ControlKind::Progress:
                w = new wxGauge(root_, wxID_ANY, std::max(1, c.rangeMax() - c.rangeMin()), P(r),
                                S(r));
                break;
            case ControlKind::Panel: {
                auto* s = new wxScrolledWindow(root_, wxID_ANY, P(r), S(r), wxHSCROLL | wxVSCROLL);
                s->SetScrollRate(1, 1);
                // A notch of the wheel is a line of the dialog's own scrolling (it decides how
                // far a line goes); where the dialog moves nothing the window scrolls itself.
                s->Bind(wxEVT_MOUSEWHEEL, [this, id](wxMouseEvent& e) {
                    Dialog* m = Model();
                    Control* mc = m != nullptr ? m->Item(id) : nullptr;
                    if (mc == nullptr || e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL ||
                        e.GetWheelDelta() == 0) {
                        e.Skip();
                        return;
                    }
                    wheel_ += e.GetWheelRotation();
                    const int notches = wheel_ / e.GetWheelDelta();
                    wheel_ -= notches * e.GetWheelDelta();
                    const Point before = mc->scrollOffset();
                    for (int i = 0; i < std::abs(notches); ++i) {
                        OnModel([&](Dialog& d) {
                            d.UserScroll(id, notches > 0 ? sb::kLineUp : sb::kLineDown);
                        });
                    }
                    if (notches != 0 && mc->scrollOffset().y == before.y) {
                        e.Skip();
                    }
                    Resync(id);
                });
                w = s;
                break;
            }
            case ControlKind::ListView: {
                long st = wxLC_REPORT;
                if (c.HasStyle(style::kGridLines))
                    st |= wxLC_HRULES | wxLC_VRULES;
                if (!c.HasStyle(style::kFullRowSelect))
                    st |= wxLC_SINGLE_SEL;
                w = new wxListCtrl(root_, wxID_ANY, P(r), S(r), st | wxBORDER_SUNKEN);
                break;
            }
            case ControlKind::ColorSwatch:
                w = new wxPanel(root_, wxID_ANY, P(r), S(r), wxBORDER_SIMPLE);
                break;
        }
        if (w == nullptr) {
            return;
        }
        widgets_[id] = w;
        w->Bind(wxEVT_SET_FOCUS, [this, id](wxFocusEvent& e) {
            OnModel([id](Dialog& m) { m.UserFocus(id); });
            e.Skip();
        });
        w->Bind(wxEVT_MOTION, [this, w](wxMouseEvent& e) {
            e.Skip();
            OnModel([&](Dialog& m) {
                if (m.forwardsChildMouseMoves()) {
                    const wxPoint p = root_->ScreenToClient(w->ClientToScreen(e.GetPosition()));
                    m.UserMouse(Msg::MouseMove, {p.x, p.y}, Keys(e));
                }
            });
        });
        Sync(c);
    }

    template <typename Window, typename Value>
    void BindScroll(Window* s, int id, Value value) {
        const wxEventTypeTag<wxScrollEvent> types[] = {
            wxEVT_SCROLL_LINEUP,   wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,
            wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE,
            wxEVT_SCROLL_TOP,      wxEVT_SCROLL_BOTTOM};
        for (const auto& t : types) {
            s->Bind(t, [this, id, value](wxScrollEvent& e) {
                const int code = ScrollCode(e.GetEventType());
                OnModel([&](Dialog& m) { m.UserScroll(id, code, value()); });
                // The model decides where the thumb stays.
                Resync(id);
            });
        }
    }

    static unsigned Keys(const wxMouseEvent& e) {
        return (e.LeftIsDown() ? mk::kLeftButton : 0u) | (e.RightIsDown() ? mk::kRightButton : 0u) |
               (e.ShiftDown() ? mk::kShift : 0u) | (e.ControlDown() ? mk::kControl : 0u);
    }

    void Resync(int id) {
        if (Dialog* m = Model()) {
            if (Control* c = m->Item(id)) {
                Sync(*c);
            }
        }
    }

    void BindRoot(Dialog& d) {
        root_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(root_);
            WxDC out(dc);
            if (Dialog* m = Model(); m != nullptr && m->isOpen()) {
                m->UserPaint(out);
            }
        });
        auto mouse = [this](Msg msg) {
            return [this, msg](wxMouseEvent& e) {
                e.Skip();
                OnModel([&](Dialog& m) { m.UserMouse(msg, {e.GetX(), e.GetY()}, Keys(e)); });
            };
        };
        root_->Bind(wxEVT_LEFT_DOWN, mouse(Msg::LButtonDown));
        root_->Bind(wxEVT_LEFT_UP, mouse(Msg::LButtonUp));
        root_->Bind(wxEVT_MOTION, mouse(Msg::MouseMove));
        root_->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
            OnModel([](Dialog& m) { m.ReleaseCapture(); });
        });
        root_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            const wxSize s = root_->GetClientSize();
            OnModel([&](Dialog& m) {
                if (m.clientRect().Width() != s.x || m.clientRect().Height() != s.y) {
                    m.UserSize({s.x, s.y});
                }
            });
        });
        root_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
            Dialog* m = Model();
            if (m == nullptr || m->systemMenu().empty()) {
                return;
            }
            // The window system offers no system menu of ours: the items open from here.
            wxMenu menu;
            for (const SystemMenuItem& item : m->systemMenu()) {
                if (item.command == 0) {
                    menu.AppendSeparator();
                } else {
                    menu.Append(item.command, W(item.text));
                }
            }
            const int chosen = root_->GetPopupMenuSelectionFromUser(menu);
            if (chosen != wxID_NONE) {
                OnModel([chosen](Dialog& md) { md.UserSysCommand(chosen); });
            }
        });
        if (dialog_ != nullptr) {
            dialog_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
                if (e.CanVeto()) {
                    e.Veto();
                }
                OnModel([](Dialog& m) { m.UserClose(); });
            });
            dialog_->Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
                e.Skip();
                OnModel([&](Dialog& m) { m.UserActivate(e.GetActive()); });
            });
            dialog_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
                int key = 0;
                switch (e.GetKeyCode()) {
                    case WXK_TAB:
                        key = vk::kTab;
                        break;
                    case WXK_RETURN:
                    case WXK_NUMPAD_ENTER:
                        key = vk::kReturn;
                        break;
                    case WXK_ESCAPE:
                        key = vk::kEscape;
                        break;
                    default:
                        break;
                }
                Dialog* m = Model();
                if (key == 0 || m == nullptr) {
                    e.Skip();
                    return;
                }
                Dialog* target = m;
                if (auto* sheet = dynamic_cast<PropertySheet*>(m);
                    sheet != nullptr && sheet->activePage()) {
                    target = sheet->activePage();
                }
                if (!target->UserKey({key, e.ShiftDown(), e.ControlDown(), e.AltDown()})) {
                    e.Skip();
                }
            });
            if (d.acceptsFiles()) {
                dialog_->DragAcceptFiles(true);
                dialog_->Bind(wxEVT_DROP_FILES, [this](wxDropFilesEvent& e) {
                    std::vector<std::u16string> files;
                    for (int i = 0; i < e.GetNumberOfFiles(); ++i) {
                        files.push_back(U(e.GetFiles()[i]));
                    }
                    OnModel([&](Dialog& m) { m.UserDropFiles(std::move(files)); });
                });
            }
            if (auto* sheet = dynamic_cast<PropertySheet*>(&d);
                sheet != nullptr && sheet->mode() == PropertySheet::Mode::Tabbed) {
                const int n = static_cast<int>(sheet->pages().size());
                const int w = n > 0 ? sheet->pageArea().Width() / n : 0;
                for (int i = 0; i < n; ++i) {
                    auto* tab = new wxButton(root_, wxID_ANY, "", wxPoint(i * w, 0),
                                             wxSize(w, sheet->pageArea().top), wxBU_EXACTFIT);
                    tab->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) {
                        OnModel([i](Dialog& m) {
                            if (auto* s = dynamic_cast<PropertySheet*>(&m)) {
                                s->SetActivePage(i);
                            }
                        });
                    });
                    tabs_.push_back(tab);
                }
            }
        }
    }

    void SyncItems(Control& c, wxItemContainer* list) {
        bool same = list->GetCount() == c.items().size();
        for (unsigned i = 0; same && i < list->GetCount(); ++i) {
            same = list->GetString(i) == W(c.items()[i].text);
        }
        if (!same) {
            list->Clear();
            for (const ListItem& it : c.items()) {
                list->Append(W(it.text));
            }
        }
        list->SetSelection(c.curSel() >= 0 ? c.curSel() : wxNOT_FOUND);
    }

    void Sync(Control& c) {
        wxWindow* w = Widget(c.id());
        if (w == nullptr) {
            return;
        }
        const Guard g(syncing_);
        w->Show(c.visible());
        w->Enable(c.enabled());
        w->SetFont(ToWx(c.font(), base_));
        wxRect box = WidgetRect(c);
        if (IsButtonKind(c.kind())) {
            // The label first: the least height the theme draws depends on its font and text.
            if (w->GetLabel() != W(c.text()))
                w->SetLabel(W(c.text()));
            ApplyButtonLabel(*w, c);
            const int least = ThemeMinimumHeight(*w, c);
            if (box.height < least) {
                box.y -= (least - box.height) / 2;
                box.height = least;
            }
        }
        if (w->GetPosition() != box.GetPosition())
            w->Move(box.GetPosition());
        if (c.kind() != ControlKind::ComboDropDown && c.kind() != ControlKind::ComboDropList &&
            w->GetSize() != box.GetSize()) {
            w->SetSize(box.GetSize());
        }
        if (c.textColor()) {
            w->SetForegroundColour(ToWx(*c.textColor()));
        }
        switch (c.kind()) {
            case ControlKind::Static:
            case ControlKind::GroupBox:
                if (w->GetLabel() != W(c.text()))
                    w->SetLabel(W(c.text()));
                break;
            case ControlKind::PushButton:
                break;
            case ControlKind::CheckBox:
                static_cast<wxCheckBox*>(w)->SetValue(c.check() != 0);
                break;
            case ControlKind::RadioButton:
                if (c.check() != 0) {
                    static_cast<wxRadioButton*>(w)->SetValue(true);
                } else if (static_cast<wxRadioButton*>(w)->GetValue()) {
                    // Unchecking a radio button means checking another of its group.
                    if (auto none = radioNone_.find(w); none != radioNone_.end()) {
                        none->second->SetValue(true);
                    }
                }
                break;
            case ControlKind::Edit: {
                auto* t = static_cast<wxTextCtrl*>(w);
                if (t->GetValue() != W(c.text()))
                    t->ChangeValue(W(c.text()));
                t->SetMaxLength(static_cast<unsigned long>(c.limit()));
                break;
            }
            case ControlKind::IpAddress: {
                auto* t = static_cast<wxTextCtrl*>(w);
                if (t->GetValue() != AddressText(c))
                    t->ChangeValue(AddressText(c));
                break;
            }
            case ControlKind::ComboDropDown: {
                auto* b = static_cast<wxComboBox*>(w);
                SyncItems(c, b);
                if (b->GetValue() != W(c.text()))
                    b->ChangeValue(W(c.text()));
                break;
            }
            case ControlKind::ComboDropList:
                if (c.HasStyle(style::kOwnerDraw)) {
                    SyncItems(c, static_cast<OwnerCombo*>(w));
                } else {
                    SyncItems(c, static_cast<wxChoice*>(w));
                }
                break;
            case ControlKind::ListBox:
                SyncItems(c, static_cast<wxListBox*>(w));
                break;
            case ControlKind::Slider: {
                auto* s = static_cast<wxSlider*>(w);
                s->SetRange(c.rangeMin(), std::max(c.rangeMax(), c.rangeMin() + 1));
                s->SetValue(c.pos());
                if (SliderMarked(c)) {
                    s->SetTickFreq(c.ticFreq());
                } else {
                    s->ClearTicks();
                }
                break;
            }
            case ControlKind::ScrollBar: {
                const int range = c.rangeMax() - c.rangeMin() + 1;
                const int page = std::max(1, c.page());
                static_cast<wxScrollBar*>(w)->SetScrollbar(c.pos() - c.rangeMin(), page, range,
                                                           page);
                break;
            }
            case ControlKind::Progress: {
                auto* g2 = static_cast<wxGauge*>(w);
                g2->SetRange(std::max(1, c.rangeMax() - c.rangeMin()));
                g2->SetValue(c.pos() - c.rangeMin());
                break;
            }
            case ControlKind::Picture:
                static_cast<wxStaticBitmap*>(w)->SetBitmap(BitmapOf(host_.assets(), c.image()));
                break;
            case ControlKind::Panel: {
                auto* s = static_cast<wxScrolledWindow*>(w);
                s->SetVirtualSize(c.virtualSize().cx, c.virtualSize().cy);
                if (c.child() != nullptr && c.child()->view() == nullptr && c.child()->isOpen()) {
                    children_.push_back(std::make_unique<WxView>(host_, *c.child(), s, false));
                }
                s->Scroll(c.scrollOffset().x, c.scrollOffset().y);
                break;
            }
            case ControlKind::ListView: {
                auto* l = static_cast<wxListCtrl*>(w);
                l->ClearAll();
                for (int col = 0; col < c.columnCount(); ++col) {
                    l->InsertColumn(col, W(c.ColumnTitle(col)), wxLIST_FORMAT_LEFT,
                                    c.columnWidth(col));
                }
                for (int row = 0; row < c.rowCount(); ++row) {
                    l->InsertItem(row, W(c.CellText(row, 0)));
                    for (int col = 1; col < c.columnCount(); ++col) {
                        l->SetItem(row, col, W(c.CellText(row, col)));
                    }
                }
                break;
            }
            case ControlKind::ColorSwatch:
                w->SetBackgroundColour(ToWx(c.color()));
                w->Refresh();
                break;
        }
    }

    WxHost& host_;
    WindowHandle handle_;
    wxDialog* dialog_ = nullptr;
    wxWindow* root_ = nullptr;
    wxFont base_;
    std::map<int, wxWindow*> widgets_;
    std::vector<wxButton*> tabs_;
    std::vector<std::unique_ptr<WxView>> children_;
    bool syncing_ = false;
    bool radioGroupOpen_ = false;                    // a radio button has begun the current group
    wxRadioButton* groupNone_ = nullptr;             // the hidden first button of the current group
    std::map<wxWindow*, wxRadioButton*> radioNone_;  // each radio button's hidden one
    std::uint16_t icon_ = 0;
    int wheel_ = 0;  // wheel rotation short of a whole notch

    friend class WxHost;
};

namespace {

// Fires a model timer on the UI thread.
class ModelTimer : public wxTimer {
  public:
    ModelTimer(WindowHandle h, std::uintptr_t id) : h_(h), id_(id) {}
    void Notify() override {
        // Posted messages wait for idle time, which a busy run of timers may not leave.
        DeliverPostedMessages();
        if (Dialog* d = FromHandle(h_); d != nullptr && d->isOpen()) {
            Message m;
            m.msg = Msg::Timer;
            m.id = static_cast<int>(id_);
            m.wParam = static_cast<std::intptr_t>(id_);
            d->Dispatch(m);
        }
    }

  private:
    WindowHandle h_;
    std::uintptr_t id_;
};

// Stopped timers wait here: a timer may be stopped from inside its own Notify.
std::vector<std::unique_ptr<wxTimer>>& StoppedTimers() {
    static std::vector<std::unique_ptr<wxTimer>> stopped;
    return stopped;
}

}  // namespace

WxHost::WxHost() = default;

WxHost::~WxHost() {
    for (auto& [key, t] : timers_) {
        t->Stop();
    }
    timers_.clear();
    modeless_.clear();
    // Windows of modeless dialogs closed from their own handlers go now, while we exist.
    if (wxTheApp != nullptr) {
        wxTheApp->ProcessPendingEvents();
    }
    StoppedTimers().clear();
}

std::unique_ptr<WxView> WxHost::MakeView(Dialog& dialog, wxWindow* parent) {
    return std::make_unique<WxView>(*this, dialog, parent, true);
}

wxWindow* WxHost::WindowOf(const Dialog& dialog) const {
    const auto it = views_.find(dialog.handle());
    return it == views_.end() ? nullptr : it->second->root();
}

wxWindow* WxHost::WidgetOf(const Dialog& dialog, int controlId) const {
    const auto it = views_.find(dialog.handle());
    return it == views_.end() ? nullptr : it->second->Widget(controlId);
}

int WxHost::RunModal(Dialog& dialog) {
    dialog.Initialize(nullptr);
    if (dialog.ended()) {
        const int code = dialog.endCode();
        dialog.Teardown();
        return code;
    }
    dialog.Show(true);
    wxWindow* owner = dialog.owner() != nullptr ? WindowOf(*dialog.owner()) : nullptr;
    std::unique_ptr<WxView> view = MakeView(dialog, owner);
    int code = view->dialog()->ShowModal();
    if (dialog.ended()) {
        code = dialog.endCode();
    }
    dialog.Teardown();
    view.reset();
    return code;
}

bool WxHost::CreateModeless(Dialog& dialog) {
    dialog.Initialize(nullptr);
    dialog.Show(true);
    wxWindow* owner = dialog.owner() != nullptr ? WindowOf(*dialog.owner()) : nullptr;
    auto view = MakeView(dialog, owner);
    view->dialog()->Show(true);
    modeless_[dialog.handle()] = std::move(view);
    return true;
}

void WxHost::DestroyModeless(Dialog& dialog) {
    dialog.Teardown();
    const auto it = modeless_.find(dialog.handle());
    if (it == modeless_.end()) {
        return;
    }
    // The call may come from a handler of the dialog's own window: the windows go once that
    // handler has returned.
    std::shared_ptr<WxView> view(std::move(it->second));
    modeless_.erase(it);
    view->root()->Hide();
    if (wxTheApp != nullptr) {
        wxTheApp->CallAfter([view] {});
    }
}

void WxHost::StartTimer(Dialog& dialog, std::uintptr_t id, unsigned milliseconds) {
    StopTimer(dialog, id);
    auto t = std::make_unique<ModelTimer>(dialog.handle(), id);
    t->Start(static_cast<int>(milliseconds == 0 ? 1 : milliseconds));
    timers_[{dialog.handle(), id}] = std::move(t);
}

void WxHost::StopTimer(Dialog& dialog, std::uintptr_t id) {
    const auto it = timers_.find({dialog.handle(), id});
    if (it == timers_.end()) {
        return;
    }
    it->second->Stop();
    StoppedTimers().push_back(std::move(it->second));
    timers_.erase(it);
}

void WxHost::Wake() {
    if (wxTheApp != nullptr) {
        wxTheApp->CallAfter([] { DeliverPostedMessages(); });
    }
}

bool WxHost::IsKeyDown(int virtualKey) const {
    switch (virtualKey) {
        case vk::kShift:
        case vk::kLeftShift:
        case vk::kRightShift:
            return wxGetKeyState(WXK_SHIFT);
        case vk::kControl:
        case vk::kLeftControl:
        case vk::kRightControl:
            return wxGetKeyState(WXK_CONTROL);
        case vk::kMenu:
            return wxGetKeyState(WXK_ALT);
        default:
            return false;
    }
}

double WxHost::DpiScale() const {
    const wxSize ppi = wxGetDisplayPPI();
    return ppi.x > 0 ? ppi.x / 96.0 : 1.0;
}

Rect WxHost::Desktop() const {
    const wxRect r = wxGetClientDisplayRect();
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

int WxHost::TextWidth(const Font& font, std::u16string_view text) const {
    wxScreenDC dc;
    dc.SetFont(ToWx(font, *wxNORMAL_FONT));
    return dc.GetTextExtent(W(text)).GetWidth();
}

void WxHost::SetBusyCursor(bool on) {
    if (on) {
        wxBeginBusyCursor();
    } else if (wxIsBusy()) {
        wxEndBusyCursor();
    }
}

namespace {
bool& Started() {
    static bool started = false;
    return started;
}
}  // namespace

bool StartWindowSystem(int& argc, char** argv) {
    if (Started()) {
        return true;
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        return false;
    }
    // Asked first here: the toolkit's own start would report a missing display in lines of
    // its own.
    if (!OpenToolkitDisplay()) {
        return false;
    }
    // The window system sees only the program name: our arguments are the program's own.
    static char name[] = "hvq9";
    static char* args[] = {argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : name,
                           nullptr};
    static int count = 1;
    // A GUI application object: without one no toolkit is started.
    wxApp::SetInstance(new wxApp());
    const bool started = wxEntryStart(count, args);
    CloseDisplayProbe();
    if (!started) {
        return false;
    }
    wxInitAllImageHandlers();
    InstallDialogStyle();
    Started() = true;
    return true;
}

void StopWindowSystem() {
    if (Started()) {
        StoppedTimers().clear();
        wxEntryCleanup();
        Started() = false;
    }
}

int RunWithWindows(App& app, int argc, char** argv, const resources::ModuleAssets* assets) {
    if (!StartWindowSystem(argc, argv)) {
        const char* display = std::getenv("DISPLAY");
        const std::string program = argc > 0 && argv != nullptr && argv[0] != nullptr
                                        ? std::filesystem::path(argv[0]).filename().string()
                                        : std::string("hvq9");
        std::fprintf(stderr, "%s: the display could not be opened (DISPLAY=%s)\n", program.c_str(),
                     display != nullptr ? display : "not set");
        return 1;
    }
    int code = 0;
    {
        WxHost host;
        host.SetAssets(assets);
        ScopedHost scopedHost(host);
        WxPrompts prompts;
        ScopedPrompts scopedPrompts(prompts);
        code = app.Run(argc, argv);
    }
    StopWindowSystem();
    return code;
}

RgbImage CaptureWindow(const Dialog& dialog) {
    auto* host = dynamic_cast<WxHost*>(&CurrentHost());
    wxWindow* w = host != nullptr ? host->WindowOf(dialog) : nullptr;
    if (w == nullptr || !w->IsShownOnScreen()) {
        return {};
    }
    // Paint what the model holds now, then read the window's own pixels: a copy of the screen
    // comes from a cache the toolkit keeps of the root window and can show an earlier frame.
    // The window goes on top first, or another one lying over it would show in its place.
    if (wxWindow* top = wxGetTopLevelParent(w)) {
        top->Raise();
    }
    w->Refresh();
    w->Update();
    wxWindowDC source(w);
    const wxSize size = source.GetSize();
    if (size.x <= 0 || size.y <= 0) {
        return {};
    }
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
    }
    const wxImage image = bitmap.ConvertToImage();
    RgbImage out;
    out.width = image.GetWidth();
    out.height = image.GetHeight();
    const unsigned char* data = image.GetData();
    out.rgb.assign(data, data + static_cast<std::size_t>(out.width) * out.height * 3);
    return out;
}

namespace {

bool Flat(const RgbImage& image) {
    for (std::size_t i = 3; i < image.rgb.size(); ++i) {
        if (image.rgb[i] != image.rgb[i % 3]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool SaveScreenshot(const Dialog& dialog, const std::filesystem::path& file) {
    RgbImage shot = CaptureWindow(dialog);
    // One flat colour: the window is not mapped and drawn yet. Window-system events alone are
    // let through while waiting, so no timer or posted message of the program runs meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!shot.rgb.empty() && Flat(shot) && std::chrono::steady_clock::now() < deadline) {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop == nullptr) {
            break;
        }
        loop->YieldFor(wxEVT_CATEGORY_UI);
        wxMilliSleep(10);
        shot = CaptureWindow(dialog);
    }
    if (shot.rgb.empty() || Flat(shot)) {
        return false;
    }
    const wxImage image = ToWx(shot);
    return image.IsOk() && image.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG);
}

}  // namespace hv::ui
