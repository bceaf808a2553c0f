// The user's path on what `cmake --install` lays out, typed as the README's "Installing" gives
// it: the lines of that section's code blocks, read from the README itself, from the
// `cmake --install` line on, typed one by one into one shell in the source folder, for a new
// user whose home is empty (so the prefix ~/.local and the default root are fresh). Then what
// those lines made is looked at: the installed files find what they load from their own place,
// the job a file port wrote is whole, the network printer took its job, the tools offer it, the
// language is recorded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/printers.h"
#include "platform/registry.h"
#include "testing/loopback.h"
#include "testing/temp_root.h"

// Last: its macros (Status, None, Bool) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

struct Outcome {
    int code = -1;
    std::string out;  // standard output and error together
};

// Starts a program in `cwd`, both its outputs going to `log`; 0 when it cannot be started.
pid_t Start(std::vector<std::string> args, const fs::path& cwd, const fs::path& log) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a program in `cwd`, its output collected in a file of the test's folder.
Outcome RunIn(std::vector<std::string> args, const fs::path& cwd, const fs::path& log) {
    Outcome o;
    if (const pid_t pid = Start(std::move(args), cwd, log); pid != 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    o.out = hvtest::ReadFile(log);
    return o;
}

struct ReadmeLine {
    int number = 0;  // in README.md
    std::string text;
};

// The lines of the indented code blocks of the README's "Installing" section, in order.
std::vector<ReadmeLine> InstallingLines(const fs::path& readme) {
    std::ifstream in(readme);
    std::vector<ReadmeLine> lines;
    std::string line;
    bool inSection = false, inBlock = false, afterBlank = true;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## Installing";
            inBlock = false;
            afterBlank = true;
            continue;
        }
        const bool code = inSection && line.rfind("    ", 0) == 0 && (inBlock || afterBlank);
        if (code)
            lines.push_back({number, line.substr(4)});
        inBlock = code || (inBlock && line.empty());
        afterBlank = line.empty();
    }
    return lines;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string FirstWord(const std::string& line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos)
        return {};
    return line.substr(start, line.find(' ', start) - start);
}

// One shell the lines are typed into, as a user types them: what a line changes (the current
// folder, PATH) holds for the next. Each line reads nothing from the shell's input, and its exit
// status (or the process id of one started in the background) comes back on a pipe of its own.
class Shell {
  public:
    Shell(const fs::path& cwd, const fs::path& log) {
        int commands[2], answers[2];
        if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, commands[0], 0);
        posix_spawn_file_actions_adddup2(&actions, answers[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        std::vector<std::string> args = {"/bin/bash", "--noprofile", "--norc", "-s"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(commands[0]);
        ::close(answers[1]);
        in_ = commands[1];
        answers_ = answers[0];
    }
    ~Shell() {
        ::close(in_);  // the shell reads its end and exits
        ::close(answers_);
        if (pid_ != 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    // Types the line; its exit status, or nothing when it did not end within `limit`.
    std::optional<int> Run(const std::string& line, seconds limit) {
        Type("{ " + line + "\n} </dev/null 3>&-\nprintf '%s\\n' \"$?\" >&3\n");
        return Answer(limit);
    }
    // Types the line to run in the background: the process id the shell gives it.
    std::optional<int> Background(const std::string& line) {
        Type("{ " + line + "\n} </dev/null 3>&- &\nprintf '%s\\n' \"$!\" >&3\n");
        return Answer(seconds(10));
    }
    // The exit status of a line started in the background.
    std::optional<int> Wait(int pid, seconds limit) {
        Type("wait " + std::to_string(pid) + "; printf '%s\\n' \"$?\" >&3\n");
        return Answer(limit);
    }

  private:
    void Type(const std::string& text) {
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }
    std::optional<int> Answer(seconds limit) {
        const auto end = Clock::now() + limit;
        while (pending_.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{answers_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
                return std::nullopt;
            char buffer[64];
            const ssize_t n = ::read(answers_, buffer, sizeof buffer);
            if (n <= 0)
                return std::nullopt;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t eol = pending_.find('\n');
        const std::string answer = pending_.substr(0, eol);
        pending_.erase(0, eol + 1);
        return std::atoi(answer.c_str());
    }

    pid_t pid_ = 0;
    int in_ = -1;
    int answers_ = -1;
    std::string pending_;
};

// Whether `pid` is `ancestor` or runs below it.
bool Descends(int pid, int ancestor) {
    for (int i = 0; i < 16 && pid > 1; ++i) {
        if (pid == ancestor)
            return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = all.rfind(')');
        if (close == std::string::npos)
            return false;
        std::istringstream rest(all.substr(close + 2));
        char state = 0;
        rest >> state >> pid;
    }
    return false;
}

// Ends `pid` and every process below it.
void StopBelow(int pid) {
    std::vector<int> below;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            Descends(std::stoi(name), pid))
            below.push_back(std::stoi(name));
    }
    for (int p : below)
        ::kill(p, SIGTERM);
}

// The X server the window lines show their windows on (the test runs under Xvfb).
class XServer {
  public:
    XServer() : display_(::XOpenDisplay(nullptr)) {}
    ~XServer() {
        if (display_ != nullptr)
            ::XCloseDisplay(display_);
    }
    explicit operator bool() const { return display_ != nullptr; }

    // A shown top-level window of a process started as `pid` (or of one of its children).
    std::optional<Window> Shown(int pid) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (::XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children,
                         &count) == 0)
            return std::nullopt;
        std::optional<Window> found;
        const Atom pidAtom = ::XInternAtom(display_, "_NET_WM_PID", False);
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes{};
            if (::XGetWindowAttributes(display_, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (::XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL,
                                     &type, &format, &items, &after, &data) == Success &&
                data != nullptr && items == 1 && format == 32) {
                const int owner = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
                if (Descends(owner, pid))
                    found = children[i];
            }
            if (data != nullptr)
                ::XFree(data);
        }
        if (children != nullptr)
            ::XFree(children);
        return found;
    }

    // Closes the window as its title bar's close button would.
    void Close(Window window) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = ::XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(::XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        ::XSendEvent(display_, window, False, NoEventMask, &e);
        ::XFlush(display_);
    }

  private:
    ::Display* display_;
};

// The programs of the section that open a window and wait for the user.
bool OpensAWindow(const std::string& line) {
    const std::string program = FirstWord(line);
    for (const char* p :
         {"hvq9-printer-settings", "HVQ9Quick", "HVQ9Maintenance", "HVQ9FirmwareUpdate"}) {
        if (program == p)
            return line.find("--viewer-library") == std::string::npos;
    }
    return false;
}

TEST(InstalledSystem, TheReadmesInstallingLinesWorkTypedInOneShell) {
    const fs::path work = HVQ9_WORK_DIR;
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path log = work / "log";
    // A new user: an empty home, no root named, so ~/.local and the default root are fresh.
    const fs::path home = work / "home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HVQ9_ROOT");
    const fs::path prefix = home / ".local";
    const fs::path root = home / ".local/share/hvq9";

    std::vector<ReadmeLine> lines = InstallingLines(HVQ9_SOURCE_DIR "/README.md");
    auto from = std::find_if(lines.begin(), lines.end(), [](const ReadmeLine& l) {
        return l.text.find("cmake --install") != std::string::npos;
    });
    ASSERT_NE(from, lines.end()) << "the README's \"Installing\" has no cmake --install line";
    lines.erase(lines.begin(), from);

    // The README's loopback address is one of this test's own: tests run at once.
    const std::string host = hvtest::NextLoopbackAddress();
    const fs::path bin = prefix / "bin";
    std::vector<int> left;  // lines left running in the background, stopped at the end
    // What the lines left running ends with the test; a shell's background line ignores Ctrl-C.
    const auto stop = [&left] {
        for (int pid : left)
            StopBelow(pid);
        left.clear();
    };
    struct Stopper {
        std::function<void()> f;
        ~Stopper() { f(); }
    } stopper{stop};

    XServer display;
    const fs::path typed = work / "typed.log";
    std::vector<std::string> said;  // what each line wrote, in order
    {
        Shell shell(HVQ9_SOURCE_DIR, typed);
        for (const ReadmeLine& line : lines) {
            // The release build of the README is this test's build.
            std::string text = Replaced(line.text, "build/release", HVQ9_BUILD_DIR);
            text = Replaced(text, "127.0.0.2", host);
            const std::string where = "README.md:" + std::to_string(line.number) + ": " + line.text;
            SCOPED_TRACE(where);
            const auto before = fs::exists(typed) ? fs::file_size(typed) : 0;
            const auto output = [&] { return hvtest::ReadFile(typed).substr(before); };
            if (const std::size_t amp = text.find_last_not_of(' ');
                amp != std::string::npos && text[amp] == '&') {
                // Left running, as the fake printer is: it is listening before the next line.
                const std::optional<int> pid = shell.Background(text.substr(0, amp));
                ASSERT_TRUE(pid.has_value());
                left.push_back(*pid);
                bool listening = false;
                for (int i = 0; i < 200 && !listening; ++i) {
                    listening = output().find("listening on") != std::string::npos;
                    if (!listening)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                said.push_back(output());
                ASSERT_TRUE(listening || FirstWord(text) != "hvq9-fake-printer") << said.back();
                continue;
            }
            if (!OpensAWindow(text)) {
                const std::optional<int> code = shell.Run(text, seconds(280));
                said.push_back(output());
                ASSERT_TRUE(code.has_value()) << "did not end:\n" << said.back();
                ASSERT_EQ(*code, 0) << said.back();
                continue;
            }
            // A window: it shows, waiting for the user, who closes it.
            ASSERT_TRUE(display) << "no display for a window line";
            const std::optional<int> pid = shell.Background(text);
            ASSERT_TRUE(pid.has_value());
            std::optional<Window> window;
            for (int i = 0; i < 600 && !window; ++i) {
                window = display.Shown(*pid);
                if (!window)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!window && !fs::exists("/proc/" + std::to_string(*pid) + "/exe"))
                    break;
            }
            if (window)
                display.Close(*window);
            else
                ::kill(*pid, SIGTERM);
            std::optional<int> code = shell.Wait(*pid, seconds(30));
            if (!code) {
                ::kill(*pid, SIGTERM);
                code = shell.Wait(*pid, seconds(10));
            }
            said.push_back(output());
            ASSERT_TRUE(window.has_value()) << "showed no window:\n" << said.back();
            ASSERT_EQ(code, 0) << "closed, it did not end as Cancel ends it:\n" << said.back();
        }
    }
    // The fake printer says what it kept once the job's connection is closed.
    std::string everything = hvtest::ReadFile(typed);
    for (int i = 0; i < 100 && everything.find("raw job of ") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        everything = hvtest::ReadFile(typed);
    }

    // What the installed files load they find from their own place, never in the build tree.
    const fs::path package = prefix / HVQ9_PACKAGE_DIR;
    ASSERT_TRUE(fs::is_regular_file(package / "HVQ-9.inf"));
    for (const fs::path& file :
         {bin / "DrvInst9", bin / "hvq9-print", bin / "HVQ9Quick",
          prefix / HVQ9_LIBDIR / "HVQ9QDlg.so", package / "HVQ9Uni.so", package / "HVQ9Ui.so"}) {
        const Outcome dynamic = RunIn({HVQ9_READELF, "-d", file.string()}, work, log);
        ASSERT_EQ(dynamic.code, 0) << file;
        EXPECT_NE(dynamic.out.find("[$ORIGIN"), std::string::npos) << file << dynamic.out;
        EXPECT_EQ(dynamic.out.find(HVQ9_BUILD_DIR), std::string::npos) << file << dynamic.out;
    }
    const Outcome viewer = RunIn({(bin / "HVQ9Quick").string(), "--viewer-library"}, work, log);
    EXPECT_EQ(viewer.code, 0) << viewer.out;
    EXPECT_EQ(viewer.out, (prefix / HVQ9_LIBDIR / "HVQ9QDlg.so").string() + "\n");

    // Each print named its file by its full path, or the printer that took it.
    int files = 0, sent = 0;
    for (const std::string& out : said) {
        for (std::size_t at = out.find("printed \""); at != std::string::npos;
             at = out.find("printed \"", at + 1)) {
            const std::string line = out.substr(at, out.find('\n', at) - at);
            if (const std::size_t file = line.find(", file "); file != std::string::npos) {
                const fs::path job = line.substr(file + 7);
                EXPECT_TRUE(job.is_absolute()) << line;
                const Outcome checked =
                    RunIn({(bin / "hvq9-check-printdata").string(), job.string()}, work, log);
                EXPECT_EQ(checked.code, 0) << checked.out;
                EXPECT_NE(checked.out.find("1 page"), std::string::npos) << checked.out;
                ++files;
            } else {
                EXPECT_NE(line.find(", printer " + host + ":9100"), std::string::npos) << line;
                ++sent;
            }
        }
    }
    EXPECT_GE(files, 1) << "no line printed into a file";
    EXPECT_GE(sent, 1) << "no line printed on the network printer";
    // The fake printer kept what it received: the job, whole.
    const std::size_t kept = everything.find("raw job of ");
    ASSERT_NE(kept, std::string::npos) << everything;
    const std::string keptLine = everything.substr(kept, everything.find('\n', kept) - kept);
    const std::size_t in = keptLine.find(" kept in ");
    ASSERT_NE(in, std::string::npos) << keptLine;
    const Outcome received =
        RunIn({(bin / "hvq9-check-printdata").string(), keptLine.substr(in + 9)}, work, log);
    EXPECT_EQ(received.code, 0) << received.out;
    EXPECT_NE(received.out.find("1 page"), std::string::npos) << received.out;

    // The lines used the default root, where the tools find the network printer.
    ASSERT_TRUE(fs::is_directory(root / "spooler"));
    std::vector<hvcommon::FoundPrinter> offered;
    EXPECT_EQ(
        hvcommon::EnumTargetPrinters(hvcommon::kToolsMask, hvcommon::AddFoundPrinter, &offered), 0);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].name, "HVQ-9 Shop");
    EXPECT_EQ(offered[0].printerClass, hvcommon::kPortTcpIp | 8u);
    // The language line that ends the section.
    const auto language =
        hv::registry::GetValue("HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools", "SetupLangID");
    ASSERT_TRUE(language.has_value());
    EXPECT_EQ(language->AsDword(), 1031u);

    // Half a gigabyte of sanitized programs and two large jobs: kept only to look into a failure.
    if (!HasFailure())
        fs::remove_all(work);
}

}  // namespace
