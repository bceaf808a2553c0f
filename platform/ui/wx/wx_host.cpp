// The model realised as wxWidgets windows: the host that opens a view per dialog, runs its
// loop and its timers, and starts the window system.
#include "platform/ui/wx_host.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "wx_dc.h"
#include "wx_gtk.h"
#include "wx_text.h"
#include "wx_view.h"

namespace hv::ui {

namespace {

// Fires a model timer on the UI thread.
class ModelTimer : public wxTimer {
  public:
    ModelTimer(WindowHandle h, std::uintptr_t id) : h_(h), id_(id) {}
    void Notify() override {
        // Posted messages wait for idle time, which a busy run of timers may not leave.
        DeliverPostedMessages();
        if (Dialog* d = FromHandle(h_); d != nullptr && d->isOpen()) {
            Message m;
            m.msg = Msg::Timer;
            m.id = static_cast<int>(id_);
            m.wParam = static_cast<std::intptr_t>(id_);
            d->Dispatch(m);
        }
    }

  private:
    WindowHandle h_;
    std::uintptr_t id_;
};

// Stopped timers wait here: a timer may be stopped from inside its own Notify.
std::vector<std::unique_ptr<wxTimer>>& StoppedTimers() {
    static std::vector<std::unique_ptr<wxTimer>> stopped;
    return stopped;
}

}  // namespace

WxHost::WxHost() = default;

WxHost::~WxHost() {
    for (auto& [key, t] : timers_) {
        t->Stop();
    }
    timers_.clear();
    modeless_.clear();
    // Windows of modeless dialogs closed from their own handlers go now, while we exist.
    if (wxTheApp != nullptr) {
        wxTheApp->ProcessPendingEvents();
    }
    StoppedTimers().clear();
}

std::unique_ptr<WxView> WxHost::MakeView(Dialog& dialog, wxWindow* parent) {
    return std::make_unique<WxView>(*this, dialog, parent, true);
}

wxWindow* WxHost::WindowOf(const Dialog& dialog) const {
    const auto it = views_.find(dialog.handle());
    return it == views_.end() ? nullptr : it->second->root();
}

wxWindow* WxHost::WidgetOf(const Dialog& dialog, int controlId) const {
    const auto it = views_.find(dialog.handle());
    return it == views_.end() ? nullptr : it->second->Widget(controlId);
}

int WxHost::RunModal(Dialog& dialog) {
    dialog.Initialize(nullptr);
    if (dialog.ended()) {
        const int code = dialog.endCode();
        dialog.Teardown();
        return code;
    }
    dialog.Show(true);
    wxWindow* owner = dialog.owner() != nullptr ? WindowOf(*dialog.owner()) : nullptr;
    std::unique_ptr<WxView> view = MakeView(dialog, owner);
    int code = view->dialog()->ShowModal();
    if (dialog.ended()) {
        code = dialog.endCode();
    }
    dialog.Teardown();
    view.reset();
    return code;
}

bool WxHost::CreateModeless(Dialog& dialog) {
    dialog.Initialize(nullptr);
    dialog.Show(true);
    wxWindow* owner = dialog.owner() != nullptr ? WindowOf(*dialog.owner()) : nullptr;
    auto view = MakeView(dialog, owner);
    view->dialog()->Show(true);
    modeless_[dialog.handle()] = std::move(view);
    return true;
}

void WxHost::DestroyModeless(Dialog& dialog) {
    dialog.Teardown();
    const auto it = modeless_.find(dialog.handle());
    if (it == modeless_.end()) {
        return;
    }
    // The call may come from a handler of the dialog's own window: the windows go once that
    // handler has returned.
    std::shared_ptr<WxView> view(std::move(it->second));
    modeless_.erase(it);
    view->root()->Hide();
    if (wxTheApp != nullptr) {
        wxTheApp->CallAfter([view] {});
    }
}

void WxHost::StartTimer(Dialog& dialog, std::uintptr_t id, unsigned milliseconds) {
    StopTimer(dialog, id);
    auto t = std::make_unique<ModelTimer>(dialog.handle(), id);
    t->Start(static_cast<int>(milliseconds == 0 ? 1 : milliseconds));
    timers_[{dialog.handle(), id}] = std::move(t);
}

void WxHost::StopTimer(Dialog& dialog, std::uintptr_t id) {
    const auto it = timers_.find({dialog.handle(), id});
    if (it == timers_.end()) {
        return;
    }
    it->second->Stop();
    StoppedTimers().push_back(std::move(it->second));
    timers_.erase(it);
}

void WxHost::Wake() {
    if (wxTheApp != nullptr) {
        wxTheApp->CallAfter([] { DeliverPostedMessages(); });
    }
}

bool WxHost::IsKeyDown(int virtualKey) const {
    switch (virtualKey) {
        case vk::kShift:
        case vk::kLeftShift:
        case vk::kRightShift:
            return wxGetKeyState(WXK_SHIFT);
        case vk::kControl:
        case vk::kLeftControl:
        case vk::kRightControl:
            return wxGetKeyState(WXK_CONTROL);
        case vk::kMenu:
            return wxGetKeyState(WXK_ALT);
        default:
            return false;
    }
}

double WxHost::DpiScale() const {
    const wxSize ppi = wxGetDisplayPPI();
    return ppi.x > 0 ? ppi.x / 96.0 : 1.0;
}

Rect WxHost::Desktop() const {
    const wxRect r = wxGetClientDisplayRect();
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

int WxHost::TextWidth(const Font& font, std::u16string_view text) const {
    wxScreenDC dc;
    dc.SetFont(ToWx(font, *wxNORMAL_FONT));
    return dc.GetTextExtent(W(text)).GetWidth();
}

void WxHost::SetBusyCursor(bool on) {
    if (on) {
        wxBeginBusyCursor();
    } else if (wxIsBusy()) {
        wxEndBusyCursor();
    }
}

namespace {
bool& Started() {
    static bool started = false;
    return started;
}
}  // namespace

bool StartWindowSystem(int& argc, char** argv) {
    if (Started()) {
        return true;
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        return false;
    }
    // Asked first here: the toolkit's own start would report a missing display in lines of
    // its own.
    if (!OpenToolkitDisplay()) {
        return false;
    }
    // The window system sees only the program name: our arguments are the program's own.
    static char name[] = "hvq9";
    static char* args[] = {argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : name,
                           nullptr};
    static int count = 1;
    // A GUI application object: without one no toolkit is started.
    wxApp::SetInstance(new wxApp());
    const bool started = wxEntryStart(count, args);
    CloseDisplayProbe();
    if (!started) {
        return false;
    }
    wxInitAllImageHandlers();
    InstallDialogStyle();
    Started() = true;
    return true;
}

void StopWindowSystem() {
    if (Started()) {
        StoppedTimers().clear();
        wxEntryCleanup();
        Started() = false;
    }
}

int RunWithWindows(App& app, int argc, char** argv, const resources::ModuleAssets* assets) {
    if (!StartWindowSystem(argc, argv)) {
        const char* display = std::getenv("DISPLAY");
        const std::string program = argc > 0 && argv != nullptr && argv[0] != nullptr
                                        ? std::filesystem::path(argv[0]).filename().string()
                                        : std::string("hvq9");
        std::fprintf(stderr, "%s: the display could not be opened (DISPLAY=%s)\n", program.c_str(),
                     display != nullptr ? display : "not set");
        return 1;
    }
    int code = 0;
    {
        WxHost host;
        host.SetAssets(assets);
        ScopedHost scopedHost(host);
        WxPrompts prompts;
        ScopedPrompts scopedPrompts(prompts);
        code = app.Run(argc, argv);
    }
    StopWindowSystem();
    return code;
}

}  // namespace hv::ui
