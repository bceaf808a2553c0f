// The button kinds' binding (push buttons, check boxes, radio buttons): labels that wrap where
// the template asks for several lines, widgets never smaller than the theme draws them, and
// radio groups that can show none of their buttons checked.
#pragma once

#include <wx/radiobut.h>
#include <wx/window.h>

#include <map>

#include "platform/ui/control.h"

namespace hv::ui {

// The radio groups of one dialog window. The toolkit's groups follow the model's: a group starts
// at the first radio button after a control with the group style. The toolkit always shows one
// button of a group checked, so each group begins with a hidden button that holds the check
// while the model has none (a radio button standing alone can never be shown unchecked either).
class RadioGroups {
  public:
    // A control with the group style: the next radio button begins a new group.
    void Break() { open_ = false; }
    // The widget of radio button `c` in `parent`, in the current group.
    wxRadioButton* Add(wxWindow& parent, const Control& c);
    // Shows `button` unchecked: the hidden button of its group takes the check.
    void Uncheck(wxWindow& button);

  private:
    bool open_ = false;                           // a radio button has begun the current group
    wxRadioButton* none_ = nullptr;               // the hidden first button of the current group
    std::map<wxWindow*, wxRadioButton*> noneOf_;  // each radio button's hidden one
};

}  // namespace hv::ui
