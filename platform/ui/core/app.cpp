// The application object, the module path, single-instance locks and text conversions.
#include "platform/ui/app.h"

#include <system_error>

#include "platform/folders.h"
#include "platform/utf8.h"

namespace hv::ui {

namespace {

// The function-local static holds the one registered App for the whole process and is initialized
// on its first call, whatever the static initialization order.
App*& CurrentApp() {
    static App* app = nullptr;
    return app;
}

}  // namespace

// Only the first App built while none is registered becomes current. Later instances exist but
// Current() does not return them.
App::App() {
    if (CurrentApp() == nullptr) {
        CurrentApp() = this;
    }
}

// An App clears the registration only when it is the registered one, so destroying a second App
// leaves the current one in place.
App::~App() {
    if (CurrentApp() == this) {
        CurrentApp() = nullptr;
    }
}

App* App::Current() {
    return CurrentApp();
}

// The module path and arguments are recorded before InitInstance runs, so the override can read
// them. Null argv entries become empty strings. Run returns ExitInstance's result whatever
// InitInstance returned; the test shows a code set through SetExitCode coming back from Run.
int App::Run(int argc, char** argv) {
    const std::filesystem::path fallback =
        argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "";
    modulePath_ = ModulePath(fallback);
    arguments_.clear();
    for (int i = 1; argv != nullptr && i < argc; ++i) {
        arguments_.push_back(FromUtf8(argv[i] != nullptr ? argv[i] : ""));
    }
    if (InitInstance()) {
        // The programs of this system keep no main window after their dialog; a true result has
        // nothing further to run.
    }
    return ExitInstance();
}

// Arguments are joined with single spaces and are not quoted, so one argument containing a space
// reads the same as two arguments.
std::u16string App::commandLine() const {
    std::u16string line;
    for (const std::u16string& a : arguments_) {
        if (!line.empty()) {
            line += u' ';
        }
        line += a;
    }
    return line;
}

// /proc/self/exe links to the running executable. The caller's fallback, argv[0] in Run, is used
// when the link cannot be read.
std::filesystem::path ModulePath(const std::filesystem::path& fallback) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) {
        return fallback;
    }
    return p;
}

SingleInstance SingleInstance::Acquire(std::string_view name) {
    // The name becomes a file name inside the run folder. It must be 1 to 64 letters, digits, '.',
    // '-' or '_' and must not be "." or "..", so "a/b" or "../escape" cannot reach another folder.
    const bool plain = !name.empty() && name.size() <= 64 && name != "." && name != ".." &&
                       name.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                           "0123456789.-_") == std::string_view::npos;
    if (!plain) {
        return SingleInstance(State::Failed, {});
    }
    const std::filesystem::path dir = hv::folders::RunDir();
    if (!hv::folders::EnsureDir(dir)) {
        return SingleInstance(State::Failed, {});
    }
    std::error_code ec;
    // A zero wait makes the attempt non-blocking. A timed_out error means another holder has the
    // lock, which gives AlreadyRunning; any other error gives Failed. The lock moves into the
    // returned object and is held as long as that object lives.
    hv::kernel::FileLock lock = hv::kernel::FileLock::TryLockFor(
        dir / (std::string(name) + ".lock"), std::chrono::milliseconds(0), ec);
    if (lock) {
        return SingleInstance(State::Acquired, std::move(lock));
    }
    return SingleInstance(ec == std::errc::timed_out ? State::AlreadyRunning : State::Failed, {});
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one is combined into one code point. For example D83D
        // DE00 gives 0x1F600, which is written as the four bytes F0 9F 98 80. A lone surrogate of
        // either kind becomes U+FFFD.
        std::uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    // The byte count is used as a reserve hint, because valid UTF-8 never needs more UTF-16 units
    // than bytes. In lossy mode, malformed bytes are replaced rather than rejected.
    out.reserve(text.size());
    hv::AppendUtf16(text, out, /*lossy=*/true);
    return out;
}

}  // namespace hv::ui
