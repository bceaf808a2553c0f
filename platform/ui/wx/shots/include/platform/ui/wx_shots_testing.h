// What the window tests share: the window system started once per suite, the host their windows
// run in, the timer that drives a window once it is on screen (with a watchdog that ends it when
// the script stalls), the folder their screenshots go to, and a shot written under its name, in a
// language when asked.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/resources.h"
#include "platform/ui/prompts.h"
#include "platform/ui/wx_host.h"

class wxTimer;

namespace hv::ui {
class Dialog;

// A dialog's window as it is drawn now, its pending paint done first; empty when it has no
// window on screen.
RgbImage CaptureWindow(const Dialog& dialog);
// Writes that picture as a PNG file; false when there is none or it is one flat colour (the
// window not drawn yet).
bool SaveScreenshot(const Dialog& dialog, const std::filesystem::path& file);
}  // namespace hv::ui

namespace hv::ui::shots {

// English and the languages the language shots are made in.
inline constexpr resources::LangId kShotLanguages[] = {1033, 1031, 1041, 1049};

// A test of one language is named by the language's number, which the runs filter by.
std::string NumberOf(const ::testing::TestParamInfo<resources::LangId>& language);

// A test of a kind of window in a language: "<kind>_<language's name>", which the runs filter by.
struct KindInLanguage {
    template <class Kind, class Language>
    std::string operator()(const ::testing::TestParamInfo<std::tuple<Kind, Language>>& shot) const {
        return std::string(std::get<0>(shot.param).kind) + "_" + std::get<1>(shot.param).name;
    }
};

// Starts the window system for a test program (once); false without a display.
bool StartWindows(const char* program);

// A suite of window tests: the window system started under the program's own name before the
// suite's first test and stopped after its last; `started_` says whether there was a display.
class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static bool started_;
};

template <class Param>
class WindowTestWithParam : public WindowTest, public ::testing::WithParamInterface<Param> {};

// The real window host, current while this lives, over a module's assets, with scripted prompts.
struct Windows {
    explicit Windows(const resources::ModuleAssets* assets = nullptr) { host.SetAssets(assets); }
    WxHost host;
    ScopedHost scopedHost{host};
    ScriptedPrompts prompts;
    ScopedPrompts scopedPrompts{prompts};
};

// How a script drives its window.
struct Pace {
    unsigned period = 200;  // milliseconds from one tick to the next
    // The first tick that steps: without a window manager the window is mapped and painted a
    // few ticks late.
    int settle = 3;
    unsigned watchdog = 20000;  // milliseconds the script may take; 0: no watchdog
    const char* stalled = "the script did not finish";  // the test's failure when it does not
};

// A window test's script, stepped from a timer. On a dialog it runs on the dialog's own timers,
// started from its OnInitDialog; the watchdog fails the test and ends the window the dialog
// belongs to (a page's sheet) with kModalFailed. On the toolkit's timer it serves windows the
// test does not open itself; it has no watchdog then.
class Script {
  public:
    Script(Dialog& dialog, Pace pace = {});
    explicit Script(unsigned period);
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // Steps every tick from the settling one on, with the tick's number (from 1), until Stop.
    void Start(std::function<void(int tick)> step);
    // Steps once, on the settling tick; the ticks stop first.
    void Once(std::function<void()> step);
    // No more ticks; the watchdog keeps watching.
    void Stop();
    int ticks() const { return ticks_; }

  private:
    void Tick();

    Dialog* dialog_ = nullptr;
    Pace pace_;
    std::unique_ptr<wxTimer> toolkit_;
    std::function<void(int)> step_;
    int ticks_ = 0;
};

// Tells a script when the timers a window started with a change, due within `wait` of it, have
// run: the toolkit runs a timer due by one tick no later than in that tick's round, so the tick
// after the first one past `wait` comes after it.
class Quiet {
  public:
    explicit Quiet(std::chrono::milliseconds wait) : wait_(wait) { Restart(); }
    // The window changed now (a page entered, say).
    void Restart() {
        since_ = std::chrono::steady_clock::now();
        passed_ = false;
    }
    // Asked once a tick.
    bool operator()() {
        if (std::chrono::steady_clock::now() - since_ < wait_) {
            return false;
        }
        const bool before = passed_;
        passed_ = true;
        return before;
    }

  private:
    std::chrono::milliseconds wait_;
    std::chrono::steady_clock::time_point since_;
    bool passed_ = false;
};

// A dialog photographed once it is on screen: OnShown runs once, on the first tick from the
// settling one on that finds it Ready, from the dialog's own timer (the pace's), and ends the
// dialog.
template <class Base>
class Photographed : public Base {
  public:
    template <class... Args>
    explicit Photographed(Pace pace, Args&&... args)
        : Base(std::forward<Args>(args)...), script_(*this, pace) {}
    bool OnInitDialog() override {
        const bool r = Base::OnInitDialog();
        script_.Start([this](int) {
            if (Ready()) {
                script_.Stop();
                OnShown();
            }
        });
        return r;
    }

  protected:
    // Asked each tick from the settling one on; the picture waits for true.
    virtual bool Ready() { return true; }
    // The test's checks of the window on screen, its picture, and the end of the window.
    virtual void OnShown() = 0;
    const Script& script() const { return script_; }

  private:
    Script script_;
};

// Keys as a keyboard sends them: through the X server (XTest), to the window that has the input
// focus there. Each call first gives the top window of `window` the input focus, as a click on
// it would (no window manager does under Xvfb); the events arrive in a later round of the loop.
class Keyboard {
  public:
    explicit Keyboard(const Dialog& window) : window_(&window) {}
    // A key by its toolkit code (WXK_RETURN, 'A'), with toolkit modifiers (wxMOD_ALT).
    void Press(int key, int modifiers = 0);
    // Printable ASCII text, one key after another.
    void Type(std::string_view text);

  private:
    void Focus();
    const Dialog* window_;
};

// True when the dialog's window is on screen (mapped, which comes a little after it is shown).
bool OnScreen(const Dialog& dialog);

// HVQ9_UI_SHOTS, else the temporary folder.
std::filesystem::path Folder();

// `name` in the shot folder, with the language before the extension unless it is English:
// "HVQ9Ui_101.png" in 1031 is "HVQ9Ui_101_1031.png".
std::filesystem::path PathOf(std::string_view name, resources::LangId language = 1033);

// Writes the dialog's window as drawn now to PathOf(name, language): the path written, empty
// when the window could not be photographed (none on screen, or not drawn yet).
std::filesystem::path Take(const Dialog& dialog, std::string_view name,
                           resources::LangId language = 1033);

}  // namespace hv::ui::shots
