// What the binding asks of the toolkit below wxWidgets: a widget's minimum size as the theme
// measures it, and its label.
#pragma once

#include <wx/window.h>

#include <functional>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkLabel GtkLabel;

namespace hv::ui {

struct MinimumSize {
    int width = 0;   // the least width the widget is drawn in
    int height = 0;  // the least height at the width asked for (wrapped text counted)
};

// The toolkit's minimum for `widget` allocated `width` pixels wide.
MinimumSize ToolkitMinimum(const wxWindow& widget, int width);

// The least width the toolkit itself would give the widget, whatever size it was asked to take.
int ToolkitOwnMinimumWidth(const wxWindow& widget);

// The width of one line of `text` in the widget's font, in pixels.
int ToolkitTextWidth(const wxWindow& widget, const std::string& text);

// The label inside a button kind's widget, or null when it has none.
GtkLabel* ButtonLabel(const wxWindow& widget);

// Return (and the keypad's Enter) without modifiers in a list widget goes to `press` before the
// toolkit's list makes it an activation of its row, which no dialog would see.
void TakeReturnOfList(wxWindow& list, std::function<void()> press);

}  // namespace hv::ui

namespace hv::ui {

// The dialog look the templates are drawn for: buttons, check and radio buttons as compact as
// the dialog units' rows (23 pixels for a push button, 16 for a check box), the font kept.
void InstallDialogStyle();

}  // namespace hv::ui

namespace hv::ui {

// Whether the toolkit can open its display; prints nothing either way. The connection that asked
// stays open until CloseDisplayProbe(): an X server with no other client resets when its last
// client leaves, and refuses the toolkit's own connection while it does.
bool OpenToolkitDisplay();
void CloseDisplayProbe();

}  // namespace hv::ui

namespace hv::ui {

// While it lives, the toolkit's own dialogs (file, folder, colour) speak the UI language: its
// translations are chosen by the message locale, which is set to the UI language and put back.
class ScopedToolkitLanguage {
  public:
    ScopedToolkitLanguage();
    ~ScopedToolkitLanguage();
    ScopedToolkitLanguage(const ScopedToolkitLanguage&) = delete;
    ScopedToolkitLanguage& operator=(const ScopedToolkitLanguage&) = delete;

  private:
    bool active_ = false;
    std::string messages_;                 // the message locale before
    std::optional<std::string> language_;  // LANGUAGE before
};

// A text of the toolkit's own in its current translation (for tests).
std::string ToolkitText(const char* text);

}  // namespace hv::ui
