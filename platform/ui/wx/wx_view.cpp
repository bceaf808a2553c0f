// One dialog's windows: the state every control kind shares, the dialog window's own events,
// and a sheet's pages and tabs; each control's kind binding does the rest.
#include "wx_view.h"

#include <wx/button.h>
#include <wx/combo.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <string>

#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/sheet.h"
#include "wx_dc.h"
#include "wx_text.h"

namespace hv::ui {

namespace {

unsigned MouseKeys(const wxMouseEvent& e) {
    return (e.LeftIsDown() ? mk::kLeftButton : 0u) | (e.RightIsDown() ? mk::kRightButton : 0u) |
           (e.ShiftDown() ? mk::kShift : 0u) | (e.ControlDown() ? mk::kControl : 0u);
}

// The keys a dialog answers itself (0 for the others, which go to the focused widget).
int DialogKey(int keyCode) {
    switch (keyCode) {
        case WXK_TAB:
            return vk::kTab;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            return vk::kReturn;
        case WXK_ESCAPE:
            return vk::kEscape;
        default:
            return 0;
    }
}

// Whether the focus is in a combo whose list is open: that list takes Return (its choice) and
// Escape (back to the old one) itself, before the dialog sees them.
bool InOpenList() {
    for (wxWindow* w = wxWindow::FindFocus(); w != nullptr; w = w->GetParent()) {
        if (auto* combo = dynamic_cast<wxComboCtrl*>(w)) {
            return combo->IsPopupShown();
        }
        if (w->IsTopLevel() && dynamic_cast<wxDialog*>(w) != nullptr) {
            break;
        }
    }
    return false;
}

}  // namespace

// Registers this view in the host's map under the dialog's handle, attaches itself to the dialog,
// then builds the window, one widget per control, and the event bindings. It ends with
// DialogChanged so that the caption, icon, visibility and initial focus are applied once all the
// widgets exist.
WxView::WxView(WxHost& host, Dialog& d, wxWindow* parent, bool topLevel)
    : host_(host), handle_(d.handle()) {
    host_.views_[handle_] = this;
    const Rect& wr = d.windowRect();
    if (topLevel) {
        // Caption, system menu and close box are always on. Resizing and the maximize box come
        // only from the template and are fixed here. The minimize box and topmost are also
        // rechecked by SyncFrame later.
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
        dialog_ =
            new wxDialog(parent, wxID_ANY, W(d.caption()), wxDefaultPosition, wxDefaultSize, style);
        // Without this the toolkit stretches a dialog's only control over all of it.
        dialog_->SetAutoLayout(true);
        // The model's client rect, not its window rect, gives the size, so controls placed in
        // client coordinates land where the model expects.
        dialog_->SetClientSize(S(d.clientRect()));
        // An origin of (0,0) counts as no position: such a dialog is centred on its parent
        // instead.
        if (wr.left != 0 || wr.top != 0) {
            dialog_->Move(wr.left, wr.top);
        } else {
            dialog_->Centre();
        }
        root_ = dialog_;
    } else {
        // A child view is a panel placed at the window rect's origin inside the parent and sized
        // to the client rect.
        root_ = new wxPanel(parent, wxID_ANY, P(wr), S(d.clientRect()));
    }
    // The root's default font becomes the base that each control's own font is converted against
    // in Sync.
    base_ = root_->GetFont();
    d.SetView(this);
    for (const auto& c : d.controls()) {
        Create(*c);
    }
    BindRoot(d);
    DialogChanged();
}

WxView::~WxView() {
    // Child views are destroyed first because their panels are children of root_. Deleting root_
    // first would destroy those panels under them.
    children_.clear();
    // Detaches only if the dialog still exists and still points at this view, so a view that
    // replaced this one stays attached.
    if (Dialog* d = FromHandle(handle_); d != nullptr && d->view() == this) {
        d->SetView(nullptr);
    }
    host_.views_.erase(handle_);
    if (root_ != nullptr) {
        // Mouse capture is released before the window it belongs to is destroyed.
        if (root_->HasCapture()) {
            root_->ReleaseMouse();
        }
        delete root_;
    }
}

wxWindow* WxView::Widget(int id) const {
    const auto it = widgets_.find(id);
    return it == widgets_.end() ? nullptr : it->second;
}

void WxView::ControlChanged(Control& c) {
    // A control with no widget yet, whether added after construction or with no binding that made
    // one, goes through Create again. Every other control is only synced.
    if (Widget(c.id()) == nullptr) {
        Create(c);
    } else {
        Sync(c);
    }
}

void WxView::DialogChanged() {
    Dialog* d = FromHandle(handle_);
    // The dialog may already be gone; then there is nothing to sync.
    if (d == nullptr) {
        return;
    }
    const auto syncing = Syncing();
    if (dialog_ != nullptr) {
        SyncFrame(*d);
    } else {
        root_->Show(d->shown());
    }
    if (const auto* sheet = dynamic_cast<const PropertySheet*>(d)) {
        SyncSheet(*sheet);
    }
    // If the model's focus control is not focused, it takes the focus now when it is on screen.
    // Otherwise its id waits in pendingFocus_ for the idle handler.
    if (wxWindow* w = Widget(d->focus()); w != nullptr && !w->HasFocus()) {
        if (w->IsShownOnScreen()) {
            w->SetFocus();
            pendingFocus_ = 0;
        } else {
            pendingFocus_ = d->focus();
        }
    }
}

void WxView::SyncFrame(const Dialog& d) {
    // The title is set only when it differs, so unchanged captions cost no window update.
    if (dialog_->GetTitle() != W(d.caption()))
        dialog_->SetTitle(W(d.caption()));
    long style = dialog_->GetWindowStyleFlag();
    // Only topmost and the minimize box are toggled after creation; the other style bits are kept
    // as they are.
    long want = d.topmost() ? (style | wxSTAY_ON_TOP) : (style & ~wxSTAY_ON_TOP);
    want = d.minimizeBox() ? (want | wxMINIMIZE_BOX) : (want & ~wxMINIMIZE_BOX);
    if (want != style)
        dialog_->SetWindowStyleFlag(want);
    const Rect& wr = d.windowRect();
    // Here an origin of (0,0) leaves the window where it is; there is no centring as in the
    // constructor.
    if (wr.left != 0 || wr.top != 0)
        dialog_->Move(wr.left, wr.top);
    dialog_->SetClientSize(S(d.clientRect()));
    // The icon is reloaded only when its id changes. icon_ is updated even when the bitmap fails
    // to load, so a failing id is not retried on every change.
    if (d.icon() != icon_) {
        icon_ = d.icon();
        const wxBitmap b = BitmapOf(host_.assets(), icon_);
        if (b.IsOk()) {
            wxIcon icon;
            icon.CopyFromBitmap(b);
            dialog_->SetIcon(icon);
        }
    }
}

void WxView::SyncSheet(const PropertySheet& sheet) {
    for (PropertyPage* p : sheet.pages()) {
        // Each page the model has opened but that has no view yet gets a child panel in root_.
        if (p->isOpen() && p->view() == nullptr) {
            OpenChild(*p, *root_);
        }
    }
    // tabs_ is filled only for a tabbed sheet in a dialog window. Example: the active second page
    // with an empty title reads "[ Page 2 ]", and an inactive page titled "General" reads
    // "General".
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const bool active = static_cast<int>(i) == sheet.activeIndex();
        const std::u16string& title = sheet.pages()[i]->title();
        tabs_[i]->SetLabel((active ? "[ " : "") +
                           W(title.empty() ? u"Page " + FromUtf8(std::to_string(i + 1)) : title) +
                           (active ? " ]" : ""));
    }
}

void WxView::Invalidate(const Rect* area) {
    // No area repaints the whole root. Otherwise only the given rect is repainted, with its
    // background erased.
    if (area == nullptr) {
        root_->Refresh(true);
    } else {
        const wxRect r(area->left, area->top, area->Width(), area->Height());
        root_->Refresh(true, &r);
    }
}

void WxView::SetCapture(bool on) {
    // Both branches check the current capture state, so repeated calls with the same value do
    // nothing.
    if (on && !root_->HasCapture()) {
        root_->CaptureMouse();
    } else if (!on && root_->HasCapture()) {
        root_->ReleaseMouse();
    }
}

void WxView::BringToFront() {
    // A child panel raises the top-level window that contains it, such as the sheet's dialog.
    if (wxWindow* top = wxGetTopLevelParent(root_)) {
        top->Raise();
        top->SetFocus();
    }
}

void WxView::SetRedraw(bool on) {
    // The IsFrozen checks keep at most one freeze from here, so a single SetRedraw(true) thaws.
    // The Refresh then repaints whatever changed while frozen.
    if (!on && !root_->IsFrozen()) {
        root_->Freeze();
    } else if (on && root_->IsFrozen()) {
        root_->Thaw();
        root_->Refresh();
    }
}

void WxView::EndModal(int code) {
    // Only a top-level dialog that is running modally is ended; panels ignore the call.
    if (dialog_ != nullptr && dialog_->IsModal()) {
        dialog_->EndModal(code);
    }
}

void WxView::Resync(int id) {
    if (Dialog* m = Model()) {
        if (Control* c = m->Item(id)) {
            Sync(*c);
        }
    }
}

void WxView::OpenChild(Dialog& child, wxWindow& parent) {
    // The child view is owned here, so it goes away with this view.
    children_.push_back(std::make_unique<WxView>(host_, child, &parent, false));
}

void WxView::Create(Control& c) {
    // A group-style control breaks the radio run before its widget is made, so it starts a new
    // group.
    if (c.HasStyle(style::kGroup)) {
        radios_.Break();
    }
    const KindBinding* kind = BindingOf(c.kind());
    // With no binding, or a binding that creates nothing, the control gets no widget and no
    // events.
    wxWindow* w = kind != nullptr ? kind->create(*this, c) : nullptr;
    if (w == nullptr) {
        return;
    }
    const int id = c.id();
    widgets_[id] = w;
    w->Bind(wxEVT_SET_FOCUS, [this, id](wxFocusEvent& e) {
        OnModel([id](Dialog& m) { m.UserFocus(id); });
        // Skip lets the toolkit finish its own focus handling after the model is told.
        e.Skip();
    });
    w->Bind(wxEVT_MOTION, [this, w](wxMouseEvent& e) {
        e.Skip();
        OnModel([&](Dialog& m) {
            if (m.forwardsChildMouseMoves()) {
                // Maps the point from the widget's client coordinates to the root's through screen
                // coordinates. Example: a widget at (10,20) in the root turns (5,5) into (15,25).
                const wxPoint p = root_->ScreenToClient(w->ClientToScreen(e.GetPosition()));
                m.UserMouse(Msg::MouseMove, {p.x, p.y}, MouseKeys(e));
            }
        });
    });
    Sync(c);
}

void WxView::Sync(Control& c) {
    wxWindow* w = Widget(c.id());
    if (w == nullptr) {
        return;
    }
    const auto syncing = Syncing();
    // A control has a widget only where its kind has a binding.
    const KindBinding& kind = *BindingOf(c.kind());
    // Visibility, state and font are applied before placement. The size is set only for kinds
    // marked sized, and the kind's own sync runs last.
    w->Show(c.visible());
    w->Enable(c.enabled());
    w->SetFont(ToWx(c.font(), base_));
    const wxRect box = kind.place(*w, c);
    if (w->GetPosition() != box.GetPosition())
        w->Move(box.GetPosition());
    if (kind.sized && w->GetSize() != box.GetSize()) {
        w->SetSize(box.GetSize());
    }
    // A colour is applied only when the control has one; a colour it no longer has is not cleared
    // here.
    if (c.textColor()) {
        w->SetForegroundColour(ToWx(*c.textColor()));
    }
    kind.sync(*this, *w, c);
}

void WxView::BindRoot(Dialog& d) {
    BindPaintAndMouse();
    BindSystemMenu();
    // Paint, mouse and system-menu handlers go on every root. Frame events and tabs go only on
    // dialog windows.
    if (dialog_ != nullptr) {
        BindFrame(d);
        if (const auto* sheet = dynamic_cast<const PropertySheet*>(&d);
            sheet != nullptr && sheet->mode() == PropertySheet::Mode::Tabbed) {
            AddTabs(*sheet);
        }
    }
}

void WxView::BindPaintAndMouse() {
    root_->Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        e.Skip();
        if (pendingFocus_ == 0) {
            return;
        }
        // The pending focus is dropped if its widget is gone. It is also dropped, without
        // focusing, once the widget is on screen but disabled.
        if (wxWindow* w = Widget(pendingFocus_); w == nullptr) {
            pendingFocus_ = 0;
        } else if (w->IsShownOnScreen()) {
            pendingFocus_ = 0;
            if (w->IsEnabled() && !w->HasFocus()) {
                w->SetFocus();
            }
        }
    });
    root_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        // The paint DC is made on every paint event, even when the model is closed and draws
        // nothing.
        wxPaintDC dc(root_);
        WxDC out(dc);
        if (Dialog* m = Model(); m != nullptr && m->isOpen()) {
            m->UserPaint(out);
        }
    });
    auto mouse = [this](Msg msg) {
        return [this, msg](wxMouseEvent& e) {
            // Skip comes first so the toolkit's default mouse handling also runs.
            e.Skip();
            OnModel([&](Dialog& m) { m.UserMouse(msg, {e.GetX(), e.GetY()}, MouseKeys(e)); });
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
            // Only sizes that differ from the model's client rect are reported, so sizes the model
            // set itself through SyncFrame are not echoed back.
            if (m.clientRect().Width() != s.x || m.clientRect().Height() != s.y) {
                m.UserSize({s.x, s.y});
            }
        });
    });
}

void WxView::BindSystemMenu() {
    root_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
        Dialog* m = Model();
        if (m == nullptr || m->systemMenu().empty()) {
            return;
        }
        // The window system offers no system menu of ours: the items open from here.
        wxMenu menu;
        for (const SystemMenuItem& item : m->systemMenu()) {
            // Command 0 marks a separator.
            if (item.command == 0) {
                menu.AppendSeparator();
            } else {
                menu.Append(item.command, W(item.text));
            }
        }
        const int chosen = root_->GetPopupMenuSelectionFromUser(menu);
        // wxID_NONE means the menu was dismissed without a choice.
        if (chosen != wxID_NONE) {
            OnModel([chosen](Dialog& md) { md.UserSysCommand(chosen); });
        }
    });
}

void WxView::BindFrame(const Dialog& d) {
    dialog_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // The close is vetoed when it can be, so the window stays and the model's UserClose
        // decides what happens.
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
        const int key = DialogKey(e.GetKeyCode());
        Dialog* m = Model();
        // Keys other than Tab, Return and Escape, and keys meant for an open combo list, go on to
        // the toolkit untouched.
        if (key == 0 || m == nullptr || InOpenList()) {
            e.Skip();
            return;
        }
        Dialog* target = m;
        // In a sheet, keys go to the active page when there is one, otherwise to the sheet itself.
        if (auto* sheet = dynamic_cast<PropertySheet*>(m);
            sheet != nullptr && sheet->activePage()) {
            target = sheet->activePage();
        }
        // A key the model does not handle goes on to the toolkit's default handling.
        if (!target->UserKey({key, e.ShiftDown(), e.ControlDown(), e.AltDown()})) {
            e.Skip();
        }
    });
    // Dropped files are accepted only when the dialog asked for them at creation.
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
}

// One button per page across the top of the page area.
void WxView::AddTabs(const PropertySheet& sheet) {
    const int n = static_cast<int>(sheet.pages().size());
    // Pages share the page area's width equally, and tabs fill the strip above pageArea().top.
    // Example: 3 pages over 301 pixels give tabs 100 wide at x 0, 100 and 200, leaving 1 pixel
    // uncovered.
    const int w = n > 0 ? sheet.pageArea().Width() / n : 0;
    for (int i = 0; i < n; ++i) {
        auto* tab = new wxButton(root_, wxID_ANY, "", wxPoint(i * w, 0),
                                 wxSize(w, sheet.pageArea().top), wxBU_EXACTFIT);
        tab->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) {
            OnModel([i](Dialog& m) {
                if (auto* s = dynamic_cast<PropertySheet*>(&m)) {
                    // A click only changes the model's active page; the labels follow when
                    // SyncSheet runs.
                    s->SetActivePage(i);
                }
            });
        });
        tabs_.push_back(tab);
    }
}

}  // namespace hv::ui
