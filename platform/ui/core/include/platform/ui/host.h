// What realises the dialogs: the host runs modal loops, timers and the wake-up for posted
// messages. The headless host does all of it without windows, on a fake clock, for tests; the
// wx host does it with real windows. One host is current per process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "platform/ui/message.h"
#include "platform/ui/types.h"

namespace hv::ui {

class Dialog;
class Control;

// A dialog's windows, as the host made them. The model calls it after every change.
class View {
  public:
    virtual ~View() = default;
    virtual void ControlChanged(Control& control) = 0;
    virtual void DialogChanged() = 0;  // caption, rectangle, topmost, shown, focus, sheet state
    virtual void Invalidate(const Rect* area) = 0;  // null: all of it
    virtual void SetCapture(bool on) = 0;
    virtual void EndModal(int code) = 0;
    virtual void BringToFront() {}
    // False holds drawing back (many changes in a row); true draws again.
    virtual void SetRedraw(bool) {}
};

using WindowHandle = std::uint32_t;

class Host {
  public:
    virtual ~Host() = default;
    // Builds the dialog's controls, shows it and runs its loop until it ends; the end code.
    virtual int RunModal(Dialog& dialog) = 0;
    // Builds and shows a modeless dialog; false when it cannot be shown.
    virtual bool CreateModeless(Dialog& dialog) = 0;
    virtual void DestroyModeless(Dialog& dialog) = 0;
    virtual void StartTimer(Dialog& dialog, std::uintptr_t id, unsigned milliseconds) = 0;
    virtual void StopTimer(Dialog& dialog, std::uintptr_t id) = 0;
    // Called from any thread after a message was posted.
    virtual void Wake() = 0;
    virtual bool IsKeyDown(int virtualKey) const = 0;
    // Screen pixels per inch divided by 96.
    virtual double DpiScale() const = 0;
    virtual Rect Desktop() const = 0;
    virtual void SetBusyCursor(bool on) = 0;
    // Width of a text in pixels; the estimate here gives every character the average width.
    virtual int TextWidth(const Font& font, std::u16string_view text) const;
};

Host& CurrentHost();
// Makes `host` current (null: the built-in headless host); returns the previous one.
Host* SetHost(Host* host);

class ScopedHost {
  public:
    explicit ScopedHost(Host& host) : previous_(SetHost(&host)) {}
    ~ScopedHost() { SetHost(previous_); }
    ScopedHost(const ScopedHost&) = delete;
    ScopedHost& operator=(const ScopedHost&) = delete;

  private:
    Host* previous_;
};

// Queues a message for a dialog; callable from any thread. It is delivered on the UI thread by
// DeliverPostedMessages, and dropped when the dialog is gone by then.
void PostMessage(WindowHandle target, Message message);
// UI thread: delivers what was posted before the call; true when anything was delivered.
bool DeliverPostedMessages();
// Waits for a posted message at most `limit`; true when one is waiting.
bool WaitForPostedMessage(std::chrono::milliseconds limit);

// The dialog a handle stands for while it exists (UI thread only).
Dialog* FromHandle(WindowHandle handle);

// Shows the busy cursor while it lives; nests.
class WaitCursor {
  public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    static int depth();
};

// The screen's pixels per inch divided by 96, as the current host sees it.
double ScreenDpiScale();
// Width of a vertical (height of a horizontal) scroll bar at the screen's scale.
int ScrollBarSize();

// Whether a key is held right now (GetKeyState's high bit), as the current host sees it.
bool IsKeyDown(int virtualKey);

// Runs dialogs without windows. Time is a fake clock that moves only when the loop is idle
// (to the next timer) or when a test calls Advance. When nothing is due, nothing is posted and
// the idle script does nothing, a modal loop ends with kModalFailed instead of hanging.
class HeadlessHost : public Host {
  public:
    HeadlessHost();
    ~HeadlessHost() override;

    // Called whenever a modal loop is idle, with the innermost modal dialog; returns true when
    // it did something (the loop then runs again).
    using IdleScript = std::function<bool(Dialog&)>;
    void SetIdleScript(IdleScript script) { idle_ = std::move(script); }
    // When idle with no timer, wait for messages from other threads up to this bound first.
    void WaitForOtherThreads(std::chrono::milliseconds bound) { waitBound_ = bound; }

    std::uint64_t now() const { return now_; }
    // Moves the clock on, firing every timer that falls due in order.
    void Advance(std::uint64_t milliseconds);
    bool HasTimer(const Dialog& dialog, std::uintptr_t id) const;

    void SetKeyDown(int virtualKey, bool down);
    void SetDpiScale(double scale) { dpi_ = scale; }
    void SetDesktop(Rect r) { desktop_ = r; }
    bool busy() const { return busy_; }
    const std::vector<Dialog*>& modalStack() const { return modal_; }

    int RunModal(Dialog& dialog) override;
    bool CreateModeless(Dialog& dialog) override;
    void DestroyModeless(Dialog& dialog) override;
    void StartTimer(Dialog& dialog, std::uintptr_t id, unsigned milliseconds) override;
    void StopTimer(Dialog& dialog, std::uintptr_t id) override;
    void Wake() override {}
    bool IsKeyDown(int virtualKey) const override;
    double DpiScale() const override { return dpi_; }
    Rect Desktop() const override { return desktop_; }
    void SetBusyCursor(bool on) override { busy_ = on; }

  private:
    struct Timer {
        unsigned period;
        std::uint64_t due;
        std::uint64_t order;
    };
    // The earliest due timer (at or before `limit`), removed from nothing; false when none.
    bool NextDue(std::uint64_t limit, WindowHandle& handle, std::uintptr_t& id,
                 std::uint64_t& due) const;
    void Fire(WindowHandle handle, std::uintptr_t id, std::uint64_t due);

    IdleScript idle_;
    std::chrono::milliseconds waitBound_{0};
    std::uint64_t now_ = 0;
    std::uint64_t order_ = 0;
    std::map<std::pair<WindowHandle, std::uintptr_t>, Timer> timers_;
    std::set<int> keys_;
    double dpi_ = 1.0;
    Rect desktop_{0, 0, 1920, 1080};
    bool busy_ = false;
    std::vector<Dialog*> modal_;
};

}  // namespace hv::ui
