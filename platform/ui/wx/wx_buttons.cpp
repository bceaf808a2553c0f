// The button kinds' widgets, labels and least heights.
#include "wx_buttons.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>

#include "wx_binding.h"
#include "wx_gtk.h"
#include "wx_text.h"

namespace hv::ui {

namespace {

// Applies the label's wrapping: on for a multi-line control (the toolkit's button labels keep
// one line by themselves), left-aligned beside a check or radio indicator.
void ApplyButtonLabel(wxWindow& widget, const Control& control) {
    GtkLabel* label = ButtonLabel(widget);
    if (label == nullptr) {
        return;
    }
    const bool wrap = control.HasStyle(style::kMultiline);
    if (gtk_label_get_line_wrap(label) != (wrap ? TRUE : FALSE)) {
        gtk_label_set_line_wrap(label, wrap ? TRUE : FALSE);
    }
    if (!wrap) {
        return;
    }
    // Words break where they can, long ones (and texts without spaces) between characters.
    gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    if (control.kind() == ControlKind::PushButton) {
        gtk_label_set_justify(label, GTK_JUSTIFY_CENTER);
    } else {
        gtk_label_set_justify(label, GTK_JUSTIFY_LEFT);
        gtk_label_set_xalign(label, 0.0f);
    }
}

// The least height the theme draws a one-line control of this kind in its font.
int ThemeMinimumHeight(wxWindow& widget, const Control& control) {
    GtkLabel* label = ButtonLabel(widget);
    const bool wrapped = label != nullptr && gtk_label_get_line_wrap(label);
    // One line of text: a multi-line control measured unwrapped.
    if (wrapped) {
        gtk_label_set_line_wrap(label, FALSE);
    }
    int least = 0;
    int natural = 0;
    gtk_widget_get_preferred_height(static_cast<GtkWidget*>(widget.GetHandle()), &least, &natural);
    if (wrapped) {
        ApplyButtonLabel(widget, control);
    }
    return least;
}

// The label first: the least height the theme draws depends on its font and text. A template
// row below that height is grown, centred on the row.
wxRect PlaceButton(wxWindow& w, const Control& c) {
    wxRect box = R(c.rect());
    if (w.GetLabel() != W(c.text()))
        w.SetLabel(W(c.text()));
    ApplyButtonLabel(w, c);
    const int least = ThemeMinimumHeight(w, c);
    if (box.height < least) {
        box.y -= (least - box.height) / 2;
        box.height = least;
    }
    return box;
}

wxWindow* CreatePushButton(KindContext& view, Control& c) {
    auto* b = new wxButton(&view.Window(), wxID_ANY, W(c.text()), P(c.rect()), S(c.rect()));
    b->Bind(wxEVT_BUTTON, [v = &view, id = c.id()](wxCommandEvent&) {
        v->OnModel([id](Dialog& m) { m.UserClick(id); });
    });
    return b;
}

// A push button's label is all its state, set where it is placed.
void SyncPushButton(KindContext&, wxWindow&, Control&) {}

wxWindow* CreateCheckBox(KindContext& view, Control& c) {
    auto* b = new wxCheckBox(&view.Window(), wxID_ANY, W(c.text()), P(c.rect()), S(c.rect()));
    b->Bind(wxEVT_CHECKBOX, [v = &view, id = c.id()](wxCommandEvent&) {
        v->OnModel([id](Dialog& m) { m.UserClick(id); });
        v->Resync(id);
    });
    return b;
}

void SyncCheckBox(KindContext&, wxWindow& w, Control& c) {
    static_cast<wxCheckBox&>(w).SetValue(c.check() != 0);
}

wxWindow* CreateRadioButton(KindContext& view, Control& c) {
    wxRadioButton* b = view.radioGroups().Add(view.Window(), c);
    b->Bind(wxEVT_RADIOBUTTON, [v = &view, id = c.id()](wxCommandEvent&) {
        v->OnModel([id](Dialog& m) { m.UserClick(id); });
        v->Resync(id);
    });
    return b;
}

void SyncRadioButton(KindContext& view, wxWindow& w, Control& c) {
    auto& b = static_cast<wxRadioButton&>(w);
    if (c.check() != 0) {
        b.SetValue(true);
    } else if (b.GetValue()) {
        // Unchecking a radio button means checking another of its group.
        view.radioGroups().Uncheck(b);
    }
}

}  // namespace

wxRadioButton* RadioGroups::Add(wxWindow& parent, const Control& c) {
    const Rect& r = c.rect();
    if (!open_) {
        none_ = new wxRadioButton(&parent, wxID_ANY, wxString(), P(r), wxDefaultSize, wxRB_GROUP);
        none_->Hide();
        none_->SetValue(true);
        open_ = true;
    }
    auto* b = new wxRadioButton(&parent, wxID_ANY, W(c.text()), P(r), S(r), 0);
    noneOf_[b] = none_;
    return b;
}

void RadioGroups::Uncheck(wxWindow& button) {
    if (auto none = noneOf_.find(&button); none != noneOf_.end()) {
        none->second->SetValue(true);
    }
}

const KindBinding kPushButtonBinding{CreatePushButton, PlaceButton, SyncPushButton};
const KindBinding kCheckBoxBinding{CreateCheckBox, PlaceButton, SyncCheckBox};
const KindBinding kRadioButtonBinding{CreateRadioButton, PlaceButton, SyncRadioButton};

}  // namespace hv::ui
