// The current host, the handle registry, the queue of posted messages and the headless host.
#include "platform/ui/host.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "internal.h"
#include "platform/ui/dialog.h"

namespace hv::ui {

namespace {

// Handles start at 0x100 and only count up, so a handle is not given out twice in one process.
struct Registry {
    std::mutex mutex;
    std::map<WindowHandle, Dialog*> dialogs;
    WindowHandle next = 0x100;
};

Registry& TheRegistry() {
    static Registry r;
    return r;
}

// PostMessage fills the deque and signals the condition variable. DeliverPostedMessages drains it,
// and WaitForPostedMessage waits on it.
struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<WindowHandle, Message>> messages;
};

Queue& TheQueue() {
    static Queue q;
    return q;
}

// Null means CurrentHost falls back to BuiltInHost.
Host*& CurrentHostPointer() {
    static Host* host = nullptr;
    return host;
}

HeadlessHost& BuiltInHost() {
    static HeadlessHost host;
    return host;
}

// Counts live WaitCursor objects, so nested ones toggle the busy cursor only at the outermost
// level.
int& BusyDepth() {
    static int depth = 0;
    return depth;
}

// Fake time a modal loop may run on timers alone before it is declared stuck.
constexpr std::uint64_t kIdleTimeLimit = 24ull * 3600 * 1000;

}  // namespace

namespace detail {

WindowHandle RegisterDialog(Dialog* dialog) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const WindowHandle h = r.next++;
    r.dialogs[h] = dialog;
    return h;
}

void UnregisterDialog(WindowHandle handle) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.dialogs.erase(handle);
}

}  // namespace detail

// Returns null once a dialog is unregistered, which makes posted messages and timers for a
// torn-down dialog get dropped.
Dialog* FromHandle(WindowHandle handle) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const auto it = r.dialogs.find(handle);
    return it == r.dialogs.end() ? nullptr : it->second;
}

// Uses the magnitude of a negative height. For example, height -12 and 5 characters give 5 * 13 /
// 2 = 32 with integer division.
int Host::TextWidth(const Font& font, std::u16string_view text) const {
    // An average character is about half the font's height wide.
    const int h = font.height < 0 ? -font.height : font.height;
    return static_cast<int>(text.size()) * (h + 1) / 2;
}

Host& CurrentHost() {
    Host* h = CurrentHostPointer();
    return h != nullptr ? *h : BuiltInHost();
}

// Returns the previous host so the caller can restore it.
Host* SetHost(Host* host) {
    return std::exchange(CurrentHostPointer(), host);
}

// The lock is released before notifying, so a waiter can take it at once. Wake lets the current
// host's loop notice the new message.
void PostMessage(WindowHandle target, Message message) {
    Queue& q = TheQueue();
    {
        std::lock_guard lock(q.mutex);
        q.messages.emplace_back(target, std::move(message));
    }
    q.ready.notify_all();
    CurrentHost().Wake();
}

// The whole queue is swapped out under the lock and dispatched without it, so handlers can post
// again. Those new messages wait for the next call. Returns true when any message was taken, even
// one dropped for a closed dialog.
bool DeliverPostedMessages() {
    std::deque<std::pair<WindowHandle, Message>> batch;
    {
        Queue& q = TheQueue();
        std::lock_guard lock(q.mutex);
        batch.swap(q.messages);
    }
    for (auto& [handle, message] : batch) {
        Dialog* d = FromHandle(handle);
        if (d != nullptr && d->isOpen()) {
            d->Dispatch(message);
        }
    }
    return !batch.empty();
}

// Only checks for a pending message without removing it; the result is false when the limit passes
// with the queue still empty.
bool WaitForPostedMessage(std::chrono::milliseconds limit) {
    Queue& q = TheQueue();
    std::unique_lock lock(q.mutex);
    return q.ready.wait_for(lock, limit, [&] { return !q.messages.empty(); });
}

// With two nested cursors, depth goes 0→1 (busy on), then 1→2, then back 2→1, and finally 1→0
// (busy off).
WaitCursor::WaitCursor() {
    if (BusyDepth()++ == 0) {
        CurrentHost().SetBusyCursor(true);
    }
}

WaitCursor::~WaitCursor() {
    if (--BusyDepth() == 0) {
        CurrentHost().SetBusyCursor(false);
    }
}

int WaitCursor::depth() {
    return BusyDepth();
}

bool IsKeyDown(int virtualKey) {
    return CurrentHost().IsKeyDown(virtualKey);
}

double ScreenDpiScale() {
    return CurrentHost().DpiScale();
}

// At a scale of 1.5, 17 * 1.5 = 25.5, which rounds to 26.
int ScrollBarSize() {
    // 17 pixels at 96 dots per inch, as the system metrics give it.
    return static_cast<int>(std::lround(17 * ScreenDpiScale()));
}

HeadlessHost::HeadlessHost() = default;
HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::SetKeyDown(int virtualKey, bool down) {
    if (down) {
        keys_.insert(virtualKey);
    } else {
        keys_.erase(virtualKey);
    }
}

// Both the left and right keys are checked, so the generic Shift or Control reads as down when
// either side is held.
bool HeadlessHost::IsKeyDown(int virtualKey) const {
    if (keys_.count(virtualKey) != 0) {
        return true;
    }
    // The generic keys are down when either side is.
    if (virtualKey == vk::kShift) {
        return keys_.count(vk::kLeftShift) != 0 || keys_.count(vk::kRightShift) != 0;
    }
    if (virtualKey == vk::kControl) {
        return keys_.count(vk::kLeftControl) != 0 || keys_.count(vk::kRightControl) != 0;
    }
    return false;
}

bool HeadlessHost::HasTimer(const Dialog& dialog, std::uintptr_t id) const {
    return timers_.count({dialog.handle(), id}) != 0;
}

// A period of 0 becomes 1 so the fake clock always moves forward. Starting a running id again
// replaces its due time and its place in the tie order.
void HeadlessHost::StartTimer(Dialog& dialog, std::uintptr_t id, unsigned milliseconds) {
    const unsigned period = milliseconds == 0 ? 1 : milliseconds;
    timers_[{dialog.handle(), id}] = Timer{period, now_ + period, order_++};
}

void HeadlessHost::StopTimer(Dialog& dialog, std::uintptr_t id) {
    timers_.erase({dialog.handle(), id});
}

// Picks the earliest due time at or before `limit`, breaking ties by the lower order (started or
// last fired first). The outputs are written only when a timer is found.
bool HeadlessHost::NextDue(std::uint64_t limit, WindowHandle& handle, std::uintptr_t& id,
                           std::uint64_t& due) const {
    bool found = false;
    std::uint64_t bestOrder = 0;
    for (const auto& [key, t] : timers_) {
        if (t.due > limit) {
            continue;
        }
        if (!found || t.due < due || (t.due == due && t.order < bestOrder)) {
            found = true;
            due = t.due;
            bestOrder = t.order;
            handle = key.first;
            id = key.second;
        }
    }
    return found;
}

// The fake clock moves forward to `due` and never back. The timer is rescheduled from the clock,
// not the old due time, and this happens before dispatch so a handler's StopTimer still removes
// it. For example, period 100 with Advance(250) from 0 fires at 100 and 200, leaving the next due
// at 300.
void HeadlessHost::Fire(WindowHandle handle, std::uintptr_t id, std::uint64_t due) {
    if (due > now_) {
        now_ = due;
    }
    auto it = timers_.find({handle, id});
    if (it == timers_.end()) {
        return;
    }
    it->second.due = now_ + it->second.period;
    it->second.order = order_++;
    if (Dialog* d = FromHandle(handle); d != nullptr && d->isOpen()) {
        Message m;
        m.msg = Msg::Timer;
        m.id = static_cast<int>(id);
        m.wParam = static_cast<std::intptr_t>(id);
        d->Dispatch(m);
    }
}

// Posted messages are delivered after each firing, so their effects land before the next timer is
// chosen.
void HeadlessHost::Advance(std::uint64_t milliseconds) {
    const std::uint64_t target = now_ + milliseconds;
    WindowHandle h = 0;
    std::uintptr_t id = 0;
    std::uint64_t due = 0;
    while (NextDue(target, h, id, due)) {
        Fire(h, id, due);
        DeliverPostedMessages();
    }
    now_ = target;
}

// Initialize may already end the dialog, in which case it is never shown. Each pass tries these in
// order: posted messages, timers due now, the idle callback for the innermost modal dialog, a real
// wait bounded by waitBound_, and then a jump to the next future timer. Only when all of these
// fail does it end with kModalFailed.
int HeadlessHost::RunModal(Dialog& dialog) {
    dialog.Initialize(nullptr);
    modal_.push_back(&dialog);
    if (!dialog.ended()) {
        dialog.Show(true);
    }
    const std::uint64_t start = now_;
    while (!dialog.ended()) {
        if (DeliverPostedMessages()) {
            continue;
        }
        WindowHandle h = 0;
        std::uintptr_t id = 0;
        std::uint64_t due = 0;
        if (NextDue(now_, h, id, due)) {
            Fire(h, id, due);
            continue;
        }
        if (idle_ && idle_(*modal_.back())) {
            continue;
        }
        if (waitBound_.count() > 0 && WaitForPostedMessage(waitBound_)) {
            continue;
        }
        // The limit is measured from when this loop started, not from the current fake time.
        if (NextDue(std::numeric_limits<std::uint64_t>::max(), h, id, due) &&
            due - start <= kIdleTimeLimit) {
            Fire(h, id, due);
            continue;
        }
        dialog.EndDialog(kModalFailed);
    }
    modal_.pop_back();
    const int code = dialog.endCode();
    // The end code is read before Teardown.
    dialog.Teardown();
    return code;
}

// Always reports success, with the dialog shown at once.
bool HeadlessHost::CreateModeless(Dialog& dialog) {
    dialog.Initialize(nullptr);
    dialog.Show(true);
    return true;
}

void HeadlessHost::DestroyModeless(Dialog& dialog) {
    dialog.Teardown();
}

}  // namespace hv::ui
