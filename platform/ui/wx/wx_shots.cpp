// Screenshots and the timers and start-up of the window tests.
#include "hv/ui/wx_shots.h"

#include <wx/timer.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "hv/ui/dialog.h"

namespace hv::ui::shots {

namespace {

// Timer ids none of our dialogs uses for its own.
constexpr std::uintptr_t kStepTimer = 900;
constexpr std::uintptr_t kWatchdog = 901;

// Runs a script's ticks from the toolkit's timer.
class ToolkitTicks : public wxTimer {
  public:
    explicit ToolkitTicks(std::function<void()> tick) : tick_(std::move(tick)) {}
    // The toolkit calls this each time the period runs out while the timer is started; the stored
    // function is the owning script's Tick.
    void Notify() override { tick_(); }

  private:
    std::function<void()> tick_;
};

}  // namespace

bool StartWindows(const char* program) {
    // The name lives in static storage, so argv[0] still points at valid text after this function
    // returns.
    static std::string name;
    name = program;
    int argc = 1;
    // One argument, the program name, followed by the null pointer that ends an argv array.
    char* argv[] = {name.data(), nullptr};
    return StartWindowSystem(argc, argv);
}

// Names each case of a test parameterised by language after its id, so language 1031 gives the
// suffix "1031".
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

// Ticks arrive as the dialog's timer messages under kStepTimer. When the watchdog message arrives,
// it reports pace_.stalled as a failure and ends the outermost parent dialog with kModalFailed, so
// its modal run returns.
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

// No dialog here: the toolkit's own timer drives the ticks, settle 1 runs the step from the first
// tick on, and watchdog 0 sets no watchdog.
Script::Script(unsigned period)
    : pace_{.period = period, .settle = 1, .watchdog = 0},
      toolkit_(std::make_unique<ToolkitTicks>([this] { Tick(); })) {}

// Stopped here so the timer cannot call Tick on a script that is gone.
Script::~Script() {
    if (toolkit_) {
        toolkit_->Stop();
    }
}

// Restarting replaces the step and counts ticks from zero again.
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

// The step runs only on the first tick past settle, because the timer is stopped before it is
// called.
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

// With settle 3, ticks 1 and 2 return early and the step first sees tick 3.
void Script::Tick() {
    if (++ticks_ < pace_.settle) {
        return;
    }
    step_(ticks_);
}

// Uses HVQ9_UI_SHOTS when it is set and non-empty, otherwise the system's temporary directory.
std::filesystem::path Folder() {
    const char* dir = std::getenv("HVQ9_UI_SHOTS");
    return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                          : std::filesystem::temp_directory_path();
}

// Language 1033 keeps the name as given; any other id goes before the extension, so "shot.png" for
// 1031 becomes "shot_1031.png" in Folder().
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

// An empty path means no shot was written, so callers test empty().
std::filesystem::path Take(const Dialog& dialog, std::string_view name,
                           resources::LangId language) {
    std::filesystem::path file = PathOf(name, language);
    return SaveScreenshot(dialog, file) ? file : std::filesystem::path();
}

}  // namespace hv::ui::shots
