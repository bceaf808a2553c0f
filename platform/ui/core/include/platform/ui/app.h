// The application object of a program: start-up and end with an exit code, the module path and
// arguments, the UI language, and single-instance locks held for the life of the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel.h"
#include "platform/resources.h"
#include "platform/ui/words.h"

namespace hv::ui {

class App {
  public:
    App();
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // False ends the program (ExitInstance gives the code); the programs run their one modal
    // dialog inside and return false.
    virtual bool InitInstance() { return false; }
    virtual int ExitInstance() { return exitCode_; }

    // Records the module path and the arguments (argv[1] on), then starts the instance.
    int Run(int argc, char** argv);

    const std::filesystem::path& modulePath() const { return modulePath_; }
    const std::vector<std::u16string>& arguments() const { return arguments_; }
    // The arguments joined by blanks, as a command line.
    std::u16string commandLine() const;
    hv::resources::LangId language() const { return language_; }
    // The layer's own words follow the program's language.
    void SetLanguage(hv::resources::LangId lang) {
        language_ = lang;
        SetUiLanguage(lang);
    }
    void SetExitCode(int code) { exitCode_ = code; }

    static App* Current();

  private:
    std::filesystem::path modulePath_;
    std::vector<std::u16string> arguments_;
    hv::resources::LangId language_ = 1033;
    int exitCode_ = 0;
};

// The running program's file (/proc/self/exe); `fallback` when it cannot be read.
std::filesystem::path ModulePath(const std::filesystem::path& fallback = {});

// A named single-instance lock: a lock file under the run folder, held until destruction or the
// end of the process.
class SingleInstance {
  public:
    enum class State { Acquired, AlreadyRunning, Failed };
    // `name` must be a plain file name part (letters, digits, '.', '-', '_').
    static SingleInstance Acquire(std::string_view name);
    State state() const { return state_; }

  private:
    SingleInstance(State s, hv::kernel::FileLock lock) : state_(s), lock_(std::move(lock)) {}
    State state_;
    hv::kernel::FileLock lock_;
};

// UTF-16 and UTF-8 conversions for texts the layer hands to the window system and the file
// system; malformed input becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace hv::ui
