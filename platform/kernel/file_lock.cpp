/*
 * Takes an exclusive flock on a lock file, either polling until a deadline (TryLockFor) or
 * blocking (Lock). Both open the file through OpenLockFile and hand the locked descriptor to a
 * FileLock. The lock lasts while that descriptor stays open.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/kernel.h"

namespace hv::kernel {

namespace {

// O_NOFOLLOW makes a symlink at the path fail the open instead of creating or locking its target.
// Opens cut short by a signal are retried. On failure `error` holds errno and the descriptor wraps
// -1.
hv::UniqueFd OpenLockFile(const std::filesystem::path& file, std::error_code& error) {
    int fd;
    do {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
    }
    return hv::UniqueFd(fd);
}

}  // namespace

void FileLock::Unlock() noexcept {
    // Closing the descriptor releases the lock; flock locks belong to the open file.
    fd_.Reset();
}

// A timeout of 0 still tries once. Sleeps double 1, 2, 4, 8, then 10 ms, each capped to the time
// left, and the call ends with timed_out once the deadline has passed.
FileLock FileLock::TryLockFor(const std::filesystem::path& file, std::chrono::milliseconds timeout,
                              std::error_code& error) {
    error.clear();
    hv::UniqueFd fd = OpenLockFile(file, error);
    if (!fd) {
        return {};
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto step = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            return FileLock(std::move(fd));
        }
        // EINTR is treated like a busy lock: it goes round again and the deadline still applies.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error.assign(errno, std::generic_category());
            return {};
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            error = std::make_error_code(std::errc::timed_out);
            return {};
        }
        // Short steps first so an uncontended hand-over is quick, then at most 10 ms per poll.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(step, deadline - now));
        step = std::min(step * 2, std::chrono::milliseconds(10));
    }
}

FileLock FileLock::Lock(const std::filesystem::path& file, std::error_code& error) {
    error.clear();
    hv::UniqueFd fd = OpenLockFile(file, error);
    if (!fd) {
        return {};
    }
    // Blocks until the lock is free and retries when a signal interrupts the wait.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            error.assign(errno, std::generic_category());
            return {};
        }
    }
    return FileLock(std::move(fd));
}

}  // namespace hv::kernel
