// Kernel-object stand-ins shared across processes. For now: an exclusive lock on a lock file,
// released when its holder closes it or dies, with a timed try for callers that must not hang.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/fd.h"

namespace hv::kernel {

// One exclusive flock on a lock file. Every acquisition opens the file anew, so two threads of one
// process contend for it exactly like two processes do.
class FileLock {
  public:
    FileLock() = default;

    // Opens (creating it when missing) the lock file and takes the lock, polling in small steps for
    // at most `timeout` (zero: one try). The file is never followed through a symbolic link.
    // Failure: an empty lock and `error` set (std::errc::timed_out when another holder kept it).
    static FileLock TryLockFor(const std::filesystem::path& file, std::chrono::milliseconds timeout,
                               std::error_code& error);

    // Waits without a time limit.
    static FileLock Lock(const std::filesystem::path& file, std::error_code& error);

    bool held() const { return fd_.valid(); }
    explicit operator bool() const { return held(); }
    void Unlock() noexcept;

  private:
    explicit FileLock(hv::UniqueFd fd) : fd_(std::move(fd)) {}
    hv::UniqueFd fd_;
};

}  // namespace hv::kernel
