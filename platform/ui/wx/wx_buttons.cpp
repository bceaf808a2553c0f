// The button kinds' labels and least heights.
#include "wx_buttons.h"

#include <gtk/gtk.h>

#include "wx_gtk.h"

namespace hv::ui {

bool IsButtonKind(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::CheckBox ||
           kind == ControlKind::RadioButton;
}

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

}  // namespace hv::ui
