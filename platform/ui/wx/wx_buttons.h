// The button kinds' binding (push buttons, check boxes, radio buttons): labels that wrap where
// the template asks for several lines, and widgets never smaller than the theme draws them.
#pragma once

#include <wx/window.h>

#include "hv/ui/control.h"

namespace hv::ui {

// Whether a control of this kind is one of the button kinds.
bool IsButtonKind(ControlKind kind);

// Applies the label's wrapping: on for a multi-line control (the toolkit's button labels keep
// one line by themselves), left-aligned beside a check or radio indicator.
void ApplyButtonLabel(wxWindow& widget, const Control& control);

// The least height the theme draws a one-line control of this kind in its font: a template
// row below it is grown, centred on the row.
int ThemeMinimumHeight(wxWindow& widget, const Control& control);

}  // namespace hv::ui
