/*
 * Tests the named kernel objects across real processes. Each cross-process case forks a Child
 * whose body opens the same object by name. The child tells the parent through a pipe once it
 * holds the object or is about to set it, then blocks or exits, while the parent acts on its own
 * handle. Killing a holder with SIGKILL checks that locks go away with the process without any
 * unlock. Each test makes an hvtest::TempRoot and expects the object files in its run subfolder.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "platform/named_objects.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
using namespace hv::kernel;
using namespace std::chrono_literals;

// A forked child running `body`; its exit code is the body's result. The child tells the
// parent through a pipe when it reached the point the parent waits for.
class Child {
  public:
    // When the pipe cannot be made, pid_ and ready_ stay -1, so WaitReady's read fails and Join
    // gives -1. In the child, _exit ends the process with the body's result without running atexit
    // handlers inherited from the test binary.
    explicit Child(const std::function<int(int readyFd)>& body) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            ::_exit(body(fds[1]));
        }
        ::close(fds[1]);
        // The parent has already closed its copy of the write end, so the child's exit closes the
        // last writer. WaitReady's read then sees end of file instead of blocking when the child
        // never says ready.
        ready_ = fds[0];
    }
    // Kills and reaps a child that was never joined, so a test that stops at a failed assertion
    // leaves no paused holder keeping its lock.
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Join();
        }
        if (ready_ >= 0) {
            ::close(ready_);
        }
    }
    // Blocks until the child wrote its ready byte; false when it ended first.
    bool WaitReady() {
        char c = 0;
        return ::read(ready_, &c, 1) == 1;
    }
    // Reaps the child once; clearing pid_ makes a later Join or the destructor do nothing. A child
    // ended by a signal, as after Kill, gives -1 rather than an exit code.
    int Join() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return -1;
    }
    // Returns only after the child is reaped, so its locks are already gone when the next line
    // tries to take them.
    void Kill() {
        ::kill(pid_, SIGKILL);
        Join();
    }

    static void SayReady(int fd) {
        const char c = 'r';
        [[maybe_unused]] auto n = ::write(fd, &c, 1);
    }

  private:
    pid_t pid_ = -1;
    int ready_ = -1;
};

constexpr const char* kMutex = "Global\\HVQ-9_Test_Mutex";
constexpr const char* kEventA = "Global\\HVQ-9_Test_EventA";
constexpr const char* kEventB = "Global\\HVQ-9_Test_EventB";
constexpr const char* kPresence = "Global\\HVQ-9_Test_Presence";

// Only a known prefix is taken off. "Global\\" leaves an empty name and "Global\\.." leaves "..",
// and both are refused. "Other\\a" keeps its backslash, which a plain name may not contain.
TEST(NamedObjectPath, PlainNamesOnlyWithoutTheirNamespacePrefix) {
    hvtest::TempRoot root;
    struct Case {
        const char* name;
        const char* file;  // null: refused
    } const cases[] = {
        {"Global\\HVQ-9_MessageEvent", "HVQ-9_MessageEvent.event"},
        {"Local\\a.b", "a.b.event"},
        {"plain", "plain.event"},
        {"Global\\", nullptr},
        {"Global\\..", nullptr},
        {"Global\\a/b", nullptr},
        {"Global\\a\\b", nullptr},
        {"Other\\a", nullptr},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        const fs::path p = NamedObjectPath(c.name, ".event", ec);
        if (c.file == nullptr) {
            EXPECT_TRUE(p.empty()) << c.name;
            EXPECT_EQ(ec, std::errc::invalid_argument) << c.name;
        } else {
            EXPECT_EQ(p, root.path() / "run" / c.file) << c.name;
        }
    }
}

TEST(NamedMutex, HolderThatDiesReleasesItAndWaitsAreBounded) {
    hvtest::TempRoot root;
    Child holder([](int ready) {
        std::error_code ec;
        NamedMutex m = NamedMutex::Open(kMutex, ec);
        FileLock lock = m.Acquire(0ms, ec);
        if (!lock) {
            return 3;
        }
        Child::SayReady(ready);
        ::pause();  // holds until killed
        return 0;
    });
    ASSERT_TRUE(holder.WaitReady());

    std::error_code ec;
    NamedMutex m = NamedMutex::Open(kMutex, ec);
    ASSERT_TRUE(m) << ec.message();
    // This acquisition opens the lock file anew, so it contends with the child's flock and gives
    // up after 30 ms with timed_out.
    EXPECT_FALSE(m.Acquire(30ms, ec));
    EXPECT_EQ(ec, std::errc::timed_out);

    holder.Kill();  // no unlock: the kernel drops the dead holder's lock
    FileLock lock = m.Acquire(5s, ec);
    EXPECT_TRUE(lock) << ec.message();

    struct stat st {};
    ASSERT_EQ(::stat((root.path() / "run/HVQ-9_Test_Mutex.mutex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST(NamedEvent, ManualResetAcrossProcesses) {
    hvtest::TempRoot root;
    std::error_code ec;
    NamedEvent a = NamedEvent::Open(kEventA, ec);
    ASSERT_TRUE(a) << ec.message();
    EXPECT_FALSE(a.IsSet());
    EXPECT_FALSE(a.Wait(10ms));  // a wait that times out

    // The child says ready before it calls Set, so the parent's 10 s Wait may start before or
    // after the Set. It returns true either way, because WaitForAny reads the wake counter before
    // the state.
    Child setter([](int ready) {
        std::error_code cec;
        NamedEvent e = NamedEvent::Open(kEventA, cec);
        Child::SayReady(ready);
        e.Set();
        return e ? 0 : 3;
    });
    ASSERT_TRUE(setter.WaitReady());
    EXPECT_TRUE(a.Wait(10s));
    EXPECT_EQ(setter.Join(), 0);

    // Manual reset: it stays set for every waiter until someone resets it.
    EXPECT_TRUE(a.Wait(0ms));
    // Opening an existing event keeps its state, so a second handle sees the Set, and its Reset
    // clears the word that every handle maps.
    NamedEvent again = NamedEvent::Open(kEventA, ec);
    EXPECT_TRUE(again.IsSet());
    again.Reset();
    EXPECT_FALSE(a.IsSet());

    struct stat st {};
    ASSERT_EQ(::stat((root.path() / "run/HVQ-9_Test_EventA.event").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST(NamedEvent, ChildWaitingForAnyOfTwoWakesOnTheSecond) {
    hvtest::TempRoot root;
    std::error_code ec;
    NamedEvent a = NamedEvent::Open(kEventA, ec);
    NamedEvent b = NamedEvent::Open(kEventB, ec);
    ASSERT_TRUE(a && b);

    // The child returns 10 when either event already looks set, else 20 plus WaitForAny's result:
    // 21 means the second event woke it, 20 the first, 19 a timeout.
    Child waiter([](int ready) {
        std::error_code cec;
        NamedEvent ca = NamedEvent::Open(kEventA, cec);
        NamedEvent cb = NamedEvent::Open(kEventB, cec);
        if (WaitForAny(ca, cb, 0ms) != -1) {
            return 10;
        }
        Child::SayReady(ready);
        return 20 + WaitForAny(ca, cb, 20s);
    });
    ASSERT_TRUE(waiter.WaitReady());
    b.Set();
    EXPECT_EQ(waiter.Join(), 21);

    // Both set: the first one is reported; neither set: a bounded wait gives -1.
    a.Set();
    EXPECT_EQ(WaitForAny(a, b, 0ms), 0);
    a.Reset();
    b.Reset();
    EXPECT_EQ(WaitForAny(a, b, 15ms), -1);
    EXPECT_EQ(WaitForAny(NamedEvent(), b, 0ms), -1);
}

TEST(NamedEvent, RefusesAnEventFileThatIsALink) {
    hvtest::TempRoot root;
    fs::create_directories(root.path() / "run");
    hvtest::WriteFile(root.path() / "target", "xxxx");
    fs::create_symlink(root.path() / "target", root.path() / "run/HVQ-9_Test_EventA.event");
    std::error_code ec;
    // Because the link already exists, the exclusive create fails with EEXIST and the no-follow
    // open then fails. Open therefore gives an invalid event, and the target keeps its four bytes.
    EXPECT_FALSE(NamedEvent::Open(kEventA, ec));
    EXPECT_TRUE(ec);
    EXPECT_EQ(hvtest::ReadFile(root.path() / "target"), "xxxx");
}

TEST(PresenceLock, ProbeCreatesNothingAndSeesAHolderInAnotherProcess) {
    hvtest::TempRoot root;
    // Probe only builds the path and never creates anything, so with no holder it returns false
    // and the run folder is still not made.
    EXPECT_FALSE(PresenceLock::Probe(kPresence));
    EXPECT_FALSE(fs::exists(root.path() / "run"));

    Child holder([](int ready) {
        std::error_code ec;
        PresenceLock p = PresenceLock::Hold(kPresence, ec);
        if (!p.held()) {
            return 3;
        }
        Child::SayReady(ready);
        ::pause();
        return 0;
    });
    ASSERT_TRUE(holder.WaitReady());
    EXPECT_TRUE(PresenceLock::Probe(kPresence));
    std::error_code ec;
    EXPECT_EQ(PresenceLock::Hold(kPresence, ec).state(), PresenceLock::State::AlreadyHeld);
    // Probing again and again never makes the holder's lock look free or taken twice.
    EXPECT_TRUE(PresenceLock::Probe(kPresence));

    holder.Kill();
    EXPECT_FALSE(PresenceLock::Probe(kPresence));
    PresenceLock mine = PresenceLock::Hold(kPresence, ec);
    EXPECT_TRUE(mine.held()) << ec.message();
    // Open-file-description locks conflict between two opens in one process. Probe therefore sees
    // this process's own lock, and a second Hold here is AlreadyHeld.
    EXPECT_TRUE(PresenceLock::Probe(kPresence));
    // A second holder in the same process is refused as another process would be.
    EXPECT_EQ(PresenceLock::Hold(kPresence, ec).state(), PresenceLock::State::AlreadyHeld);
}

}  // namespace
