// Screenshots and the timers and start-up of the window tests.
#include "platform/ui/wx_shots_testing.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/debug.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/ui/dialog.h"
#include "wx_dc.h"

namespace hv::ui {

RgbImage CaptureWindow(const Dialog& dialog) {
    auto* host = dynamic_cast<WxHost*>(&CurrentHost());
    wxWindow* w = host != nullptr ? host->WindowOf(dialog) : nullptr;
    if (w == nullptr || !w->IsShownOnScreen()) {
        return {};
    }
    // Paint what the model holds now, then read the window's own pixels: a copy of the screen
    // comes from a cache the toolkit keeps of the root window and can show an earlier frame.
    // The window goes on top first, or another one lying over it would show in its place.
    if (wxWindow* top = wxGetTopLevelParent(w)) {
        top->Raise();
    }
    w->Refresh();
    w->Update();
    wxWindowDC source(w);
    const wxSize size = source.GetSize();
    if (size.x <= 0 || size.y <= 0) {
        return {};
    }
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
    }
    const wxImage image = bitmap.ConvertToImage();
    RgbImage out;
    out.width = image.GetWidth();
    out.height = image.GetHeight();
    const unsigned char* data = image.GetData();
    out.rgb.assign(data, data + static_cast<std::size_t>(out.width) * out.height * 3);
    return out;
}

namespace {

bool Flat(const RgbImage& image) {
    for (std::size_t i = 3; i < image.rgb.size(); ++i) {
        if (image.rgb[i] != image.rgb[i % 3]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool SaveScreenshot(const Dialog& dialog, const std::filesystem::path& file) {
    RgbImage shot = CaptureWindow(dialog);
    // One flat colour: the window is not mapped and drawn yet. Window-system events alone are
    // let through while waiting, so no timer or posted message of the program runs meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!shot.rgb.empty() && Flat(shot) && std::chrono::steady_clock::now() < deadline) {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop == nullptr) {
            break;
        }
        loop->YieldFor(wxEVT_CATEGORY_UI);
        wxMilliSleep(10);
        shot = CaptureWindow(dialog);
    }
    if (shot.rgb.empty() || Flat(shot)) {
        return false;
    }
    const wxImage image = ToWx(shot);
    return image.IsOk() && image.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG);
}

}  // namespace hv::ui

namespace hv::ui::shots {

namespace {

// Timer ids none of our dialogs uses for its own.
constexpr std::uintptr_t kStepTimer = 900;
constexpr std::uintptr_t kWatchdog = 901;

// Runs a script's ticks from the toolkit's timer.
class ToolkitTicks : public wxTimer {
  public:
    explicit ToolkitTicks(std::function<void()> tick) : tick_(std::move(tick)) {}
    void Notify() override { tick_(); }

  private:
    std::function<void()> tick_;
};

// A toolkit assertion is a fault of ours that a user would see as a box of the toolkit's:
// in a window test it fails the test instead of opening that box.
void FailOnAssertion(const wxString& file, int line, const wxString& function,
                     const wxString& condition, const wxString& message) {
    ADD_FAILURE() << "toolkit assertion: " << file.utf8_string() << "(" << line << ") in "
                  << function.utf8_string() << ": \"" << condition.utf8_string() << "\" "
                  << message.utf8_string();
}

}  // namespace

bool StartWindows(const char* program) {
    static std::string name;
    name = program;
    int argc = 1;
    char* argv[] = {name.data(), nullptr};
    wxSetAssertHandler(FailOnAssertion);
    const bool started = StartWindowSystem(argc, argv);
    wxSetAssertHandler(FailOnAssertion);  // the toolkit's start may have put its own back
    return started;
}

std::string NumberOf(const ::testing::TestParamInfo<resources::LangId>& language) {
    return std::to_string(language.param);
}

bool WindowTest::started_ = false;

void WindowTest::SetUpTestSuite() {
    started_ = StartWindows(program_invocation_short_name);
}

void WindowTest::TearDownTestSuite() {
    StopWindowSystem();
}

Script::Script(Dialog& dialog, Pace pace) : dialog_(&dialog), pace_(pace) {
    dialog.On(Msg::Timer, static_cast<int>(kStepTimer), [this](const Message&) { Tick(); });
    dialog.On(Msg::Timer, static_cast<int>(kWatchdog), [this](const Message&) {
        ADD_FAILURE() << pace_.stalled;
        Dialog* window = dialog_;
        while (window->parent() != nullptr) {
            window = window->parent();
        }
        window->EndDialog(kModalFailed);
    });
}

Script::Script(unsigned period)
    : pace_{.period = period, .settle = 1, .watchdog = 0},
      toolkit_(std::make_unique<ToolkitTicks>([this] { Tick(); })) {}

Script::~Script() {
    if (toolkit_) {
        toolkit_->Stop();
    }
}

void Script::Start(std::function<void(int tick)> step) {
    step_ = std::move(step);
    ticks_ = 0;
    if (toolkit_) {
        toolkit_->Start(static_cast<int>(pace_.period));
        return;
    }
    dialog_->SetTimer(kStepTimer, pace_.period);
    if (pace_.watchdog != 0) {
        dialog_->SetTimer(kWatchdog, pace_.watchdog);
    }
}

void Script::Once(std::function<void()> step) {
    Start([this, step = std::move(step)](int) {
        Stop();
        step();
    });
}

void Script::Stop() {
    if (toolkit_) {
        toolkit_->Stop();
    } else {
        dialog_->KillTimer(kStepTimer);
    }
}

void Script::Tick() {
    if (++ticks_ < pace_.settle) {
        return;
    }
    step_(ticks_);
}

void Keyboard::Focus() {
    auto* host = dynamic_cast<WxHost*>(&CurrentHost());
    wxWindow* w = host != nullptr ? host->WindowOf(*window_) : nullptr;
    wxWindow* top = w != nullptr ? wxGetTopLevelParent(w) : nullptr;
    if (top == nullptr) {
        ADD_FAILURE() << "no window to type into";
        return;
    }
    // The X server's focus follows the pointer until someone sets it: the pointer goes over the
    // window's client area, away from its controls' edges.
    top->Raise();
    const wxPoint at = top->ClientToScreen(wxPoint(2, 2));
    if (wxGetMousePosition() != at) {
        wxUIActionSimulator().MouseMove(at);
    }
}

void Keyboard::Press(int key, int modifiers) {
    Focus();
    wxUIActionSimulator().Char(key, modifiers);
}

void Keyboard::Type(std::string_view text) {
    Focus();
    wxUIActionSimulator().Text(std::string(text).c_str());
}

bool OnScreen(const Dialog& dialog) {
    auto* host = dynamic_cast<WxHost*>(&CurrentHost());
    wxWindow* w = host != nullptr ? host->WindowOf(dialog) : nullptr;
    return w != nullptr && w->IsShownOnScreen();
}

std::filesystem::path Folder() {
    const char* dir = std::getenv("HVQ9_UI_SHOTS");
    return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                          : std::filesystem::temp_directory_path();
}

std::filesystem::path PathOf(std::string_view name, resources::LangId language) {
    std::filesystem::path file(name);
    if (language != 1033) {
        const std::filesystem::path extension = file.extension();
        file.replace_extension();
        file += "_" + std::to_string(language);
        file += extension;
    }
    return Folder() / file;
}

std::filesystem::path Take(const Dialog& dialog, std::string_view name,
                           resources::LangId language) {
    std::filesystem::path file = PathOf(name, language);
    return SaveScreenshot(dialog, file) ? file : std::filesystem::path();
}

}  // namespace hv::ui::shots
