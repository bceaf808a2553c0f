// Dialogs: controls by id, the dispatch table, modal and modeless runs, timers, focus and the
// key handling before dialog processing. ProcDialog is the form with one dialog procedure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_resources.h"
#include "platform/ui/control.h"
#include "platform/ui/host.h"
#include "platform/ui/message.h"
#include "platform/ui/types.h"

namespace hv::ui {

struct SystemMenuItem {
    int command = 0;  // 0: separator
    std::u16string text;
};

class Dialog {
  public:
    // Controls come from the template (when given) when the dialog is built.
    explicit Dialog(const resources::DialogTemplate* dialogTemplate = nullptr);
    Dialog(const resources::ModuleAssets& assets, std::uint32_t templateId);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    int templateId() const { return template_ != nullptr ? template_->id : 0; }
    const resources::DialogTemplate* dialogTemplate() const { return template_; }
    WindowHandle handle() const { return handle_; }

    // Runs the dialog in the current host; the code given to EndDialog, or kModalFailed.
    int DoModal();
    // Modeless: built, initialised and shown now; false when the host cannot show it.
    bool Create();
    void DestroyWindow();
    void EndDialog(int code);
    bool isOpen() const { return open_; }
    bool ended() const { return ended_; }
    int endCode() const { return endCode_; }

    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(kIdOk); }
    virtual void OnCancel() { EndDialog(kIdCancel); }
    virtual void OnDestroy() {}
    // True consumes the key before dialog processing.
    virtual bool PreTranslateKey(const KeyEvent&) { return false; }

    // Controls.
    Control* Item(int id);
    const Control* Item(int id) const;
    Control& AddControl(int id, ControlKind kind, Rect pixels, std::uint32_t style = 0,
                        std::u16string_view text = {});
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
    // The usual helpers by id; a missing id does nothing and reads as empty or 0.
    void SetItemText(int id, std::u16string_view text);
    std::u16string ItemText(int id) const;
    void EnableItem(int id, bool on);
    void ShowItem(int id, bool on);
    void CheckButton(int id, int state);
    int IsChecked(int id) const;
    // Checks `checkId` and clears every other radio button whose id lies in [first, last].
    void CheckRadioButton(int first, int last, int checkId);
    int CheckedRadioButton(int first, int last) const;  // 0 when none

    // The window.
    const std::u16string& caption() const { return caption_; }
    void SetWindowText(std::u16string_view text);
    // Screen coordinates; the client area is the whole window.
    const Rect& windowRect() const { return window_; }
    Rect clientRect() const { return {0, 0, window_.Width(), window_.Height()}; }
    void MoveWindow(const Rect& r);
    // Centres on the owner dialog when there is one, else on the desktop.
    void CenterWindow();
    void SetTopmost(bool on);
    bool topmost() const { return topmost_; }
    // The title bar's minimise box: the template's until the dialog sets its own.
    bool minimizeBox() const;
    void SetMinimizeBox(bool on);
    void Show(bool on);
    bool shown() const { return shown_; }
    const Font& font() const { return font_; }
    void SetFont(const Font& font);
    Dialog* owner() const { return owner_; }
    void SetOwner(Dialog* owner) { owner_ = owner; }
    Dialog* parent() const { return parent_; }
    // The window's icon resource (0: none).
    void SetIcon(std::uint16_t resourceId);
    std::uint16_t icon() const { return icon_; }
    void BringToFront() {
        if (view_)
            view_->BringToFront();
    }
    void SetRedraw(bool on) {
        if (view_)
            view_->SetRedraw(on);
    }
    // What the dialog keeps in its window (a page's state, say).
    std::intptr_t userData() const { return userData_; }
    void SetUserData(std::intptr_t value) { userData_ = value; }

    // Dialog units to pixels with the dialog font's base units at the host's DPI scale.
    Rect MapDialogRect(const Rect& units) const;
    Point baseUnits() const;

    // Focus among the controls; KillFocus and SetFocus notifications follow.
    void SetFocus(int id);
    int focus() const { return focus_; }
    // The first control that takes the focus (a tab stop, enabled and shown); 0 when none.
    int FirstTabStop() const;
    // Whether that control takes the focus now.
    bool TakesFocus(int id) const;

    // Dispatch.
    void On(Msg msg, int id, Handler handler) { map_.Add(msg, id, id, std::move(handler)); }
    void OnAny(Msg msg, Handler handler) {
        map_.Add(msg, MessageMap::kAnyId, MessageMap::kAnyId, std::move(handler));
    }
    void OnRange(Msg msg, int first, int last, Handler handler) {
        map_.Add(msg, first, last, std::move(handler));
    }
    void OnClicked(int id, std::function<void()> fn);
    // True when handled (by the table, or by the built-in defaults for commands 1 and 2).
    virtual bool Dispatch(const Message& message);
    // A command as a click of control `id` without touching any control state.
    void Command(int id);

    // EditChange notifications are held back while a guard lives (programmatic refills).
    class SuppressChanges {
      public:
        explicit SuppressChanges(Dialog& d) : d_(d) { ++d_.suppress_; }
        ~SuppressChanges() { --d_.suppress_; }
        SuppressChanges(const SuppressChanges&) = delete;
        SuppressChanges& operator=(const SuppressChanges&) = delete;

      private:
        Dialog& d_;
    };
    bool changesSuppressed() const { return suppress_ > 0; }

    bool SetTimer(std::uintptr_t id, unsigned milliseconds);
    bool KillTimer(std::uintptr_t id);
    void Post(Msg msg, int id = 0, std::intptr_t wParam = 0, std::intptr_t lParam = 0);

    void Invalidate() {
        if (view_)
            view_->Invalidate(nullptr);
    }
    void InvalidateRect(const Rect& r) {
        if (view_)
            view_->Invalidate(&r);
    }
    void SetCapture();
    void ReleaseCapture();
    bool hasCapture() const { return capture_; }

    void AppendSystemMenu(int command, std::u16string_view text);
    const std::vector<SystemMenuItem>& systemMenu() const { return sysMenu_; }
    void DragAcceptFiles(bool on) { acceptFiles_ = on; }
    bool acceptsFiles() const { return acceptFiles_; }
    // Mouse moves over child controls reach the dialog in its own coordinates.
    void ForwardChildMouseMoves(bool on) { forwardMouse_ = on; }
    bool forwardsChildMouseMoves() const { return forwardMouse_; }

    // What the person at the screen does; the realisation and tests call these.
    void UserClick(int id);
    // Types one character into an edit; false when the limit or the filter refuses it.
    bool UserType(int id, char16_t c);
    void UserEditText(int id, std::u16string_view text);
    void UserSelect(int id, int index);
    void UserScroll(int id, int code, int trackPos = 0);
    void UserMouse(Msg msg, Point point, unsigned keys = 0);
    // Pre-translation then Tab, Shift+Tab, Enter and Escape; true when the key was used.
    bool UserKey(const KeyEvent& key);
    // The user put the focus there: the window's other dialogs (a sheet's page and its button
    // row) no longer hold it.
    void UserFocus(int id);
    void UserDropFiles(std::vector<std::u16string> files);
    void UserClose();
    void UserSysCommand(int command);
    void UserPaint(DC& dc);
    void UserSize(Size size);
    void UserActivate(bool active);
    void UserDrawItem(const DrawItem& item);

    // Realisation.
    View* view() const { return view_; }
    void SetView(View* view) { view_ = view; }
    // Builds the controls from the template (once) and runs the initialisation. Hosts call it.
    void Initialize(Dialog* parent = nullptr);
    // Ends the open state and unregisters the handle. Hosts call it.
    virtual void Teardown();
    void NotifyChanged() {
        if (view_)
            view_->DialogChanged();
    }

  protected:
    // Sheets and pages override building and the start.
    virtual void BuildControls();
    virtual void RunInit();
    // The user gave one of this dialog's controls the focus.
    virtual void OnFocusTaken() {}

  private:
    friend class Control;
    void ControlChanged(Control& c);
    void MoveFocus(bool backwards);
    void TakeFocus(int id);
    bool HasTabStop() const;
    void ClickRadio(Control& c);

    const resources::DialogTemplate* template_;
    WindowHandle handle_ = 0;
    std::vector<std::unique_ptr<Control>> controls_;
    bool built_ = false;
    bool open_ = false;
    bool ended_ = false;
    int endCode_ = 0;
    std::u16string caption_;
    Rect window_{};
    bool topmost_ = false;
    std::optional<bool> minimizeBox_;
    bool shown_ = false;
    Font font_{};
    Dialog* owner_ = nullptr;
    Dialog* parent_ = nullptr;
    int focus_ = 0;
    MessageMap map_;
    int suppress_ = 0;
    bool capture_ = false;
    std::vector<SystemMenuItem> sysMenu_;
    bool acceptFiles_ = false;
    bool forwardMouse_ = false;
    bool modeless_ = false;
    std::set<std::uintptr_t> timers_;
    std::uint16_t icon_ = 0;
    std::intptr_t userData_ = 0;
    View* view_ = nullptr;
};

// A dialog driven by one procedure that sees every message (the initialisation as InitDialog,
// the end as Destroy) and returns whether it handled it.
class ProcDialog : public Dialog {
  public:
    using Procedure = std::function<bool(Dialog&, const Message&)>;
    ProcDialog(const resources::DialogTemplate* dialogTemplate, Procedure procedure)
        : Dialog(dialogTemplate), procedure_(std::move(procedure)) {}
    bool OnInitDialog() override;
    void OnDestroy() override;
    bool Dispatch(const Message& message) override;

  private:
    Procedure procedure_;
};

}  // namespace hv::ui
