// The kinds that offer items to choose from: combos, list boxes and list views.
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/odcombo.h>

#include "wx_binding.h"
#include "wx_dc.h"
#include "wx_gtk.h"
#include "wx_text.h"

namespace hv::ui {

namespace {

// An entry of an owner-drawn combo, drawn by its dialog: in the open list, or in the box
// (`flags` says which).
void DrawEntry(WindowHandle dialog, int id, wxDC& dc, const wxRect& rect, int item, int flags) {
    Dialog* d = FromHandle(dialog);
    Control* c = d != nullptr ? d->Item(id) : nullptr;
    if (c == nullptr) {
        return;
    }
    WxDC out(dc);
    DrawItem it;
    it.controlId = id;
    it.item = (flags & wxODCB_PAINTING_CONTROL) != 0 ? c->curSel() : item;
    it.rect = {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    it.selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
    it.focused = it.selected;
    it.data = c->ItemData(it.item);
    it.dc = &out;
    d->UserDrawItem(it);
}

constexpr wxCoord kEntryHeight = 18;

// The list of an owner-drawn combo. The toolkit's own list hands drawing and measuring to the
// combo through a checked cast that fails on some paths (the keyboard's among them, with an
// assertion); a list that draws and measures by itself has no such path.
class OwnerPopup : public wxVListBoxComboPopup {
  public:
    OwnerPopup(WindowHandle dialog, int id) : dialog_(dialog), id_(id) {}

    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override {
        DrawEntry(dialog_, id_, dc, rect, item, flags);
    }
    // The dialog paints the whole entry, its background included.
    void OnDrawBg(wxDC&, const wxRect&, int, int) const override {}
    wxCoord OnMeasureItem(size_t) const override { return kEntryHeight; }
    wxCoord OnMeasureItemWidth(size_t) const override { return -1; }

  private:
    WindowHandle dialog_;
    int id_;
};

// A combo whose items the dialog draws. The keys of a plain list (Down, Up, Home, End, Page
// Down, Page Up; Return in the open list) move the choice and report it as a pick does.
class OwnerCombo : public wxOwnerDrawnComboBox {
  public:
    OwnerCombo(wxWindow* parent, const Rect& r, WindowHandle dialog, int id)
        : wxOwnerDrawnComboBox(parent, wxID_ANY, wxEmptyString, P(r), wxSize(S(r).x, -1), 0,
                               nullptr, wxCB_READONLY) {
        SetPopupControl(new OwnerPopup(dialog, id));
    }
};

// Return in a list is the dialog's, as a key no list takes: its default button.
std::function<void()> ReturnToModel(KindContext& view) {
    return [v = &view] {
        v->OnModel([](Dialog& m) { m.UserKey({vk::kReturn, false, false, false}); });
    };
}

// A choice made in the widget is the user's selection.
template <typename List>
void BindSelect(List* list, const wxEventTypeTag<wxCommandEvent>& type, KindContext& view, int id) {
    list->Bind(type, [v = &view, id, list](wxCommandEvent&) {
        v->OnModel([&](Dialog& m) { m.UserSelect(id, list->GetSelection()); });
    });
}

// A combo is as high as the toolkit draws it.
wxSize ComboSize(const Control& c) {
    return wxSize(S(c.rect()).x, -1);
}

wxWindow* CreateComboDropDown(KindContext& view, Control& c) {
    const int id = c.id();
    auto* b = new wxComboBox(&view.Window(), wxID_ANY, W(c.text()), P(c.rect()), ComboSize(c));
    BindSelect(b, wxEVT_COMBOBOX, view, id);
    b->Bind(wxEVT_TEXT, [v = &view, id, b](wxCommandEvent&) {
        v->OnModel([&](Dialog& m) { m.UserEditText(id, U(b->GetValue())); });
    });
    return b;
}

void SyncComboDropDown(KindContext&, wxWindow& w, Control& c) {
    auto& b = static_cast<wxComboBox&>(w);
    SyncItems(c, b);
    if (b.GetValue() != W(c.text()))
        b.ChangeValue(W(c.text()));
}

wxWindow* CreateComboDropList(KindContext& view, Control& c) {
    if (c.HasStyle(style::kOwnerDraw)) {
        // The handler holds the toolkit's type: ours is local to this file.
        wxOwnerDrawnComboBox* b = new OwnerCombo(&view.Window(), c.rect(), view.handle(), c.id());
        BindSelect(b, wxEVT_COMBOBOX, view, c.id());
        return b;
    }
    auto* b = new wxChoice(&view.Window(), wxID_ANY, P(c.rect()), ComboSize(c));
    BindSelect(b, wxEVT_CHOICE, view, c.id());
    return b;
}

void SyncComboDropList(KindContext&, wxWindow& w, Control& c) {
    if (c.HasStyle(style::kOwnerDraw)) {
        SyncItems(c, static_cast<OwnerCombo&>(w));
    } else {
        SyncItems(c, static_cast<wxChoice&>(w));
    }
}

wxWindow* CreateListBox(KindContext& view, Control& c) {
    auto* b = new wxListBox(&view.Window(), wxID_ANY, P(c.rect()), S(c.rect()));
    BindSelect(b, wxEVT_LISTBOX, view, c.id());
    TakeReturnOfList(*b, ReturnToModel(view));
    return b;
}

void SyncListBox(KindContext&, wxWindow& w, Control& c) {
    SyncItems(c, static_cast<wxListBox&>(w));
}

wxWindow* CreateListView(KindContext& view, Control& c) {
    long st = wxLC_REPORT;
    if (c.HasStyle(style::kGridLines))
        st |= wxLC_HRULES | wxLC_VRULES;
    if (!c.HasStyle(style::kFullRowSelect))
        st |= wxLC_SINGLE_SEL;
    return new wxListCtrl(&view.Window(), wxID_ANY, P(c.rect()), S(c.rect()), st | wxBORDER_SUNKEN);
}

void SyncListView(KindContext&, wxWindow& w, Control& c) {
    auto& l = static_cast<wxListCtrl&>(w);
    l.ClearAll();
    for (int col = 0; col < c.columnCount(); ++col) {
        l.InsertColumn(col, W(c.ColumnTitle(col)), wxLIST_FORMAT_LEFT, c.columnWidth(col));
    }
    for (int row = 0; row < c.rowCount(); ++row) {
        l.InsertItem(row, W(c.CellText(row, 0)));
        for (int col = 1; col < c.columnCount(); ++col) {
            l.SetItem(row, col, W(c.CellText(row, col)));
        }
    }
}

}  // namespace

const KindBinding kComboDropDownBinding{CreateComboDropDown, TemplateBox, SyncComboDropDown, false};
const KindBinding kComboDropListBinding{CreateComboDropList, TemplateBox, SyncComboDropList, false};
const KindBinding kListBoxBinding{CreateListBox, TemplateBox, SyncListBox};
const KindBinding kListViewBinding{CreateListView, TemplateBox, SyncListView};

}  // namespace hv::ui
