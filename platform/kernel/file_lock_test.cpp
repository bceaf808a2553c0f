/*
 * Checks how FileLock's flock locks behave. Two opens of one file contend even within one process,
 * and a moved lock stays held. A waiting thread gets the lock once the holder lets go, and a
 * killed process gives its lock up. Failed opens come back as error codes and leave a symlink's
 * target untouched.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "testing/temp_root.h"

namespace {

using hv::kernel::FileLock;
using namespace std::chrono_literals;

TEST(FileLock, TwoAcquisitionsInOneProcessContend) {
    hvtest::TempRoot root;
    const auto file = root.path() / "a.lock";
    std::error_code ec;
    FileLock first = FileLock::TryLockFor(file, 0ms, ec);
    ASSERT_TRUE(first) << ec.message();

    // Each call opens the file anew, so its flock contends with the first one even in the same
    // process. After 20 ms it gives up with timed_out.
    FileLock second = FileLock::TryLockFor(file, 20ms, ec);
    EXPECT_FALSE(second);
    EXPECT_EQ(ec, std::errc::timed_out);

    // Moving keeps the lock held by the new owner only.
    FileLock moved = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(FileLock::TryLockFor(file, 0ms, ec));

    moved.Unlock();
    second = FileLock::TryLockFor(file, 0ms, ec);
    EXPECT_TRUE(second) << ec.message();
}

TEST(FileLock, WaiterGetsTheLockWhenAnotherThreadLetsGo) {
    hvtest::TempRoot root;
    const auto file = root.path() / "b.lock";
    std::promise<void> holding;
    std::promise<void> release;
    // The test relies on the holder's lock being let go when this lambda returns, after `release`
    // is set.
    std::thread holder([&] {
        std::error_code ec;
        FileLock lock = FileLock::TryLockFor(file, 0ms, ec);
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    std::error_code ec;
    EXPECT_FALSE(FileLock::TryLockFor(file, 0ms, ec));
    // Started before the release, so the waiter goes through the polling path. The 30 s only keeps
    // a fault from hanging the test.
    auto waiter = std::async(std::launch::async, [&] {
        std::error_code wec;
        return FileLock::TryLockFor(file, 30s, wec).held();
    });
    release.set_value();
    holder.join();
    EXPECT_TRUE(waiter.get());
    // The waiter's lock was a temporary, so it is gone by now and the blocking Lock returns at
    // once.
    EXPECT_TRUE(FileLock::Lock(file, ec)) << ec.message();
}

TEST(FileLock, ReleasedWhenTheHoldingProcessDies) {
    hvtest::TempRoot root;
    const auto file = root.path() / "c.lock";
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // The child takes the lock and reports 'y' or 'n' down the pipe. The parent closes its write
    // end, so the read returns 0 rather than waiting if the child dies without writing.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::error_code ec;
        FileLock lock = FileLock::TryLockFor(file, 0ms, ec);
        const char held = lock ? 'y' : 'n';
        (void)!::write(pipe_fds[1], &held, 1);
        for (;;) {
            ::pause();  // holds the lock until killed
        }
    }
    ::close(pipe_fds[1]);
    char held = 0;
    ASSERT_EQ(::read(pipe_fds[0], &held, 1), 1);
    ::close(pipe_fds[0]);
    ASSERT_EQ(held, 'y');

    std::error_code ec;
    // The lock is held by another process, so even a single try fails with timed_out.
    EXPECT_FALSE(FileLock::TryLockFor(file, 0ms, ec));
    EXPECT_EQ(ec, std::errc::timed_out);

    ::kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped, its descriptors are closed and its lock released.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(FileLock::TryLockFor(file, 0ms, ec)) << ec.message();
}

TEST(FileLock, OpenFailuresAreReportedNotFollowed) {
    hvtest::TempRoot root;
    const auto target = root.path() / "target";
    hvtest::WriteFile(target, "keep");
    const auto link = root.path() / "link.lock";
    std::filesystem::create_symlink(target, link);

    struct Case {
        std::filesystem::path file;
        std::errc expected;
    };
    // O_NOFOLLOW on the symlink fails with ELOOP. O_CREAT makes no parent folders, so a missing
    // folder gives ENOENT.
    const Case cases[] = {
        {link, std::errc::too_many_symbolic_link_levels},
        {root.path() / "missing" / "x.lock", std::errc::no_such_file_or_directory},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        EXPECT_FALSE(FileLock::TryLockFor(c.file, 0ms, ec)) << c.file;
        EXPECT_EQ(ec, c.expected) << c.file;
        EXPECT_FALSE(FileLock::Lock(c.file, ec)) << c.file;
        EXPECT_EQ(ec, c.expected) << c.file;
    }
    // The symlink's target must be left as it was.
    EXPECT_EQ(hvtest::ReadFile(target), "keep");
}

}  // namespace
