// What the two wizard programs share before any window opens: the command line, the UI
// language from the program's name or the setup key, and the one-copy lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/fd.h"
#include "platform/resources.h"

namespace wizard {

using LANGID = hv::resources::LangId;

// ASCII letters in lower case; other bytes as they are (names and arguments are UTF-8).
std::string LowerAscii(std::string_view text);

// The command line of the wizard programs: -h/--help prints `usage`, --version prints
// "`program` `version`", and every other argument must hold "-demo" (any case, anywhere, as
// the tools have always looked for it). Returns the exit code when the program should stop.
std::optional<int> CheckWizardArguments(const char* program, const char* usage, const char* version,
                                        int argc, char** argv);

// The first of the tags "eng", "chi", "fre", "ger", "spa", "ita", "jpn", "kor", "rus", "tur"
// (tested in that order) found anywhere in the name; 0 when none is.
LANGID LangIdFromNameTag(std::string_view name);
// The tag that names `lang` ("ger" for 1031); empty for a language without one.
std::string_view NameTagOf(LANGID lang);
// The name's tag, else the setup key's "SetupLangID" when it is stored as a DWORD, else 1033.
LANGID DetectUiLanguage(std::string_view name);

// The tool's single-instance lock: a file under the run folder, opened without following a
// link and readable by its owner only, held with flock until the process ends.
class InstanceLock {
  public:
    enum class State { Acquired, AlreadyRunning, Failed };
    static InstanceLock Acquire(std::string_view name);
    InstanceLock(InstanceLock&&) noexcept = default;
    InstanceLock& operator=(InstanceLock&&) = delete;
    State state() const { return state_; }

  private:
    InstanceLock(State state, hv::UniqueFd fd) : state_(state), fd_(std::move(fd)) {}
    State state_;
    hv::UniqueFd fd_;
};

}  // namespace wizard
