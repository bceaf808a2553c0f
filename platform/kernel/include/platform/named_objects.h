// Named mutexes, manual-reset events and presence locks that several processes share, kept as
// small files under $HVQ9_ROOT/run/ (mode 0660). Every wait takes a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/kernel.h"

namespace hv::kernel {

// The file that stands for a named object: the name without its "Global\" or "Local\" prefix
// (the stand-in has one namespace), followed by `suffix`, in the run folder (not created here).
// Nothing (and invalid_argument) for a name that is not a plain file name part.
std::filesystem::path NamedObjectPath(std::string_view name, std::string_view suffix,
                                      std::error_code& error);

// A mutex of many processes: an flock on its lock file, so a holder that dies releases it.
class NamedMutex {
  public:
    // Creates the lock file when it is missing, else opens the existing one.
    static NamedMutex Open(std::string_view name, std::error_code& error);

    bool valid() const { return !path_.empty(); }
    explicit operator bool() const { return valid(); }
    // Takes the mutex, waiting at most `timeout`; an empty lock and timed_out when another
    // holder kept it. Two acquisitions in one process contend like two processes.
    FileLock Acquire(std::chrono::milliseconds timeout, std::error_code& error) const;

  private:
    std::filesystem::path path_;
};

// A manual-reset event: one 32-bit state word in a shared file mapping. Waiters sleep on a
// wake counter that every Set of any event bumps, so one wait can cover several events and no
// lock is ever held that a dying process could leave behind.
class NamedEvent {
  public:
    NamedEvent() = default;
    ~NamedEvent();
    NamedEvent(NamedEvent&& other) noexcept;
    NamedEvent& operator=(NamedEvent&& other) noexcept;
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // Opens the event, creating it not signalled when it is missing.
    static NamedEvent Open(std::string_view name, std::error_code& error);

    bool valid() const { return state_ != nullptr; }
    explicit operator bool() const { return valid(); }
    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event is set or becomes set within `timeout`.
    bool Wait(std::chrono::milliseconds timeout) const;

  private:
    friend int WaitForAny(const NamedEvent&, const NamedEvent&, std::chrono::milliseconds);
    void Close() noexcept;

    std::uint32_t* state_ = nullptr;  // mapping of the event's file
    std::uint32_t* wake_ = nullptr;   // mapping of the shared wake counter
};

// Waits until one of two events is set: 0 or 1 for the first one found set (the first event is
// looked at first), -1 when neither is set within `timeout` or an event is not open.
int WaitForAny(const NamedEvent& first, const NamedEvent& second,
               std::chrono::milliseconds timeout);

// A lock that a program holds for its whole life to say that it runs. Others only probe it:
// a probe creates nothing and takes nothing, so it can never make a starting holder believe
// that another one runs.
class PresenceLock {
  public:
    enum class State { Held, AlreadyHeld, Failed };
    PresenceLock() = default;
    PresenceLock(PresenceLock&& other) noexcept
        : fd_(std::move(other.fd_)), state_(std::exchange(other.state_, State::Failed)) {}
    PresenceLock& operator=(PresenceLock&&) = delete;
    PresenceLock(const PresenceLock&) = delete;
    PresenceLock& operator=(const PresenceLock&) = delete;

    static PresenceLock Hold(std::string_view name, std::error_code& error);
    // True when some process holds the lock right now.
    static bool Probe(std::string_view name);

    State state() const { return state_; }
    bool held() const { return state_ == State::Held; }

  private:
    PresenceLock(hv::UniqueFd fd, State state) : fd_(std::move(fd)), state_(state) {}
    hv::UniqueFd fd_;
    State state_ = State::Failed;
};

}  // namespace hv::kernel
