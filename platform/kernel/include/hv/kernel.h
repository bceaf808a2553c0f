// Kernel-object stand-ins shared across processes. For now: an exclusive lock on a lock file,
// released when its holder closes it or dies, with a timed try for callers that must not hang.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>

namespace hv::kernel {

// One exclusive flock on a lock file. Every acquisition opens the file anew, so two threads of one
// process contend for it exactly like two processes do.
class FileLock {
  public:
    FileLock() = default;
    ~FileLock() { Unlock(); }
    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens (creating it when missing) the lock file and takes the lock, polling in small steps for
    // at most `timeout` (zero: one try). The file is never followed through a symbolic link.
    // Failure: an empty lock and `error` set (std::errc::timed_out when another holder kept it).
    static FileLock TryLockFor(const std::filesystem::path& file, std::chrono::milliseconds timeout,
                               std::error_code& error);

    // Waits without a time limit.
    static FileLock Lock(const std::filesystem::path& file, std::error_code& error);

    bool held() const { return fd_ >= 0; }
    explicit operator bool() const { return held(); }
    void Unlock() noexcept;

  private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace hv::kernel
