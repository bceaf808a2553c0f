// One binding per control kind: how a kind's widget is made and bound to the model's events,
// where it goes, and how it follows the model. The view keeps what every kind shares (shown,
// enabled, font, position, size, text colour, focus and mouse moves) and looks each control's
// kind up in the table here. A new kind is a binding in the file of its family, declared at the
// end of this header, and its case in the table (wx_binding.cpp); the build fails while the
// case is missing.
#pragma once

#include <wx/gdicmn.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdint>

#include "platform/dialog_resources.h"
#include "platform/ui/control.h"
#include "platform/ui/dialog.h"
#include "platform/ui/host.h"

class wxBitmap;
class wxItemContainer;

namespace hv::ui {

class RadioGroups;

inline wxPoint P(const Rect& r) {
    return wxPoint(r.left, r.top);
}
inline wxSize S(const Rect& r) {
    return wxSize(std::max(1, r.Width()), std::max(1, r.Height()));
}
inline wxRect R(const Rect& r) {
    return wxRect(P(r), S(r));
}

// What a binding sees of the view that holds its widgets.
class KindContext {
  public:
    // The window the dialog's widgets go in.
    virtual wxWindow& Window() const = 0;
    virtual WindowHandle handle() const = 0;
    // Where Picture controls find their bitmaps.
    virtual const resources::ModuleAssets* assets() const = 0;
    // Brings control `id`'s widget back to the model's state (after the model answered an event).
    virtual void Resync(int id) = 0;
    // Opens the windows of a dialog shown inside `parent` (a scrollable panel's content).
    virtual void OpenChild(Dialog& child, wxWindow& parent) = 0;
    // The radio groups of the dialog's window.
    virtual RadioGroups& radioGroups() = 0;
    // Wheel rotation short of a whole notch.
    virtual int& wheelRest() = 0;

    Dialog* Model() const { return FromHandle(handle()); }
    Control* ModelItem(int id) const {
        Dialog* m = Model();
        return m != nullptr ? m->Item(id) : nullptr;
    }

    // Hands a widget's event to the model while it is open; events the view's own changes cause
    // (while syncing) are not the user's and go nowhere.
    template <typename F>
    void OnModel(F f) {
        if (syncing_) {
            return;
        }
        if (Dialog* d = Model(); d != nullptr && d->isOpen()) {
            f(*d);
        }
    }

    class SyncGuard {
      public:
        explicit SyncGuard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
        ~SyncGuard() { flag_ = old_; }
        SyncGuard(const SyncGuard&) = delete;
        SyncGuard& operator=(const SyncGuard&) = delete;

      private:
        bool& flag_;
        bool old_;
    };
    // While the guard lives the view is syncing.
    [[nodiscard]] SyncGuard Syncing() { return SyncGuard(syncing_); }

  protected:
    ~KindContext() = default;

  private:
    bool syncing_ = false;
};

struct KindBinding {
    // Makes the control's widget in the view's window with its events bound.
    wxWindow* (*create)(KindContext& view, Control& c);
    // Where the widget goes; may first apply what the widget's least size depends on.
    wxRect (*place)(wxWindow& w, const Control& c);
    // Brings the widget's own state to the model's.
    void (*sync)(KindContext& view, wxWindow& w, Control& c);
    // False where the widget keeps the toolkit's height (combos): it is moved, never sized.
    bool sized = true;
};

// The binding of `kind`; null for a value that names no kind.
const KindBinding* BindingOf(ControlKind kind);

// The template's rectangle.
wxRect TemplateBox(wxWindow& w, const Control& c);
// The bitmap or icon resource `id` of the module, not OK when there is none.
wxBitmap BitmapOf(const resources::ModuleAssets* assets, std::uint16_t id);
// A list's items and selection as the model holds them; the items are replaced only when they
// differ.
void SyncItems(const Control& c, wxItemContainer& list);

// The bindings, by file.
// wx_statics.cpp
extern const KindBinding kStaticBinding;
extern const KindBinding kPictureBinding;
extern const KindBinding kGroupBoxBinding;
extern const KindBinding kColorSwatchBinding;
// wx_buttons.cpp
extern const KindBinding kPushButtonBinding;
extern const KindBinding kCheckBoxBinding;
extern const KindBinding kRadioButtonBinding;
// wx_edits.cpp
extern const KindBinding kEditBinding;
extern const KindBinding kIpAddressBinding;
// wx_lists.cpp
extern const KindBinding kComboDropDownBinding;
extern const KindBinding kComboDropListBinding;
extern const KindBinding kListBoxBinding;
extern const KindBinding kListViewBinding;
// wx_ranges.cpp
extern const KindBinding kSliderBinding;
extern const KindBinding kScrollBarBinding;
extern const KindBinding kProgressBinding;
// wx_panels.cpp
extern const KindBinding kPanelBinding;

}  // namespace hv::ui
