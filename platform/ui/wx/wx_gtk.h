// What the binding asks of the toolkit below wxWidgets: a widget's minimum size as the theme
// measures it, and its label.
#pragma once

#include <wx/window.h>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkLabel GtkLabel;

namespace hv::ui {

struct MinimumSize {
    int width = 0;   // the least width the widget is drawn in
    int height = 0;  // the least height at the width asked for (wrapped text counted)
};

// The toolkit's minimum for `widget` allocated `width` pixels wide.
MinimumSize ToolkitMinimum(const wxWindow& widget, int width);

// The label inside a button kind's widget, or null when it has none.
GtkLabel* ButtonLabel(const wxWindow& widget);

}  // namespace hv::ui

namespace hv::ui {

// The dialog look the templates are drawn for: buttons, check and radio buttons as compact as
// the dialog units' rows (23 pixels for a push button, 16 for a check box), the font kept.
void InstallDialogStyle();

}  // namespace hv::ui

namespace hv::ui {

// Whether the toolkit can open its display; prints nothing either way.
bool OpenToolkitDisplay();

}  // namespace hv::ui
