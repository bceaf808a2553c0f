// A raw-job printer (the port-9100 kind) that misbehaves as a test tells it: it resets with the
// job unread, never accepts, stops reading, reads slowly, never closes, keeps talking, ends its
// stream before reading anything, or holds its window shut for a while. For delivery tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/fd.h"

namespace hvtest {

class RawPeer {
  public:
    enum class Behaviour {
        kReadAllThenClose,   // a sound printer: reads to the sender's end, then closes in order
        kResetUnread,        // accepts, lets the job arrive unread, then resets the connection
        kNeverAccept,        // listens but never accepts: the kernel still takes the bytes
        kStopReading,        // accepts and never reads, holding the connection open
        kReadSlowly,         // reads `chunk` bytes every `pause`, then closes in order
        kReadAllNeverClose,  // reads to the sender's end but keeps the connection open
        kTalker,             // reads to the sender's end, sends a status byte every `pause` from
                             // the start and never closes
        kHalfCloseEarly,     // ends its stream at once, reads nothing, resets after `hold`
        kPauseThenReadAll,   // reads `first` bytes, then nothing for `hold` (its window shuts
                             // once its buffer is full), then reads to the sender's end and
                             // closes in order
    };
    struct Options {
        Behaviour behaviour = Behaviour::kReadAllThenClose;
        std::size_t chunk = 4096;
        std::chrono::milliseconds pause{10};
        int receive_buffer = 0;  // > 0: the accepted socket's SO_RCVBUF
        std::chrono::milliseconds hold{3000};
        std::size_t first = 0;  // kPauseThenReadAll: what it reads before it pauses
    };

    // Listens on 127.0.0.1 on a port of the kernel's choice.
    explicit RawPeer(Options options);
    // Resets whatever connection it still holds, then stops.
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    std::uint16_t port() const { return port_; }
    // Every byte read so far.
    std::string received() const;
    // Whether its reading ended with a reset from the sender.
    bool was_reset() const;

  private:
    void Run();
    void Talk(int fd);
    void ReadAll(hv::UniqueFd& peer);
    bool ReadFirst(int fd);                                // false when told to stop
    bool Wait(int fd, std::chrono::milliseconds timeout);  // false when told to stop

    Options options_;
    hv::UniqueFd listening_;
    hv::UniqueFd stop_read_;
    hv::UniqueFd stop_write_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::string received_;
    bool reset_ = false;
    std::thread thread_;
};

}  // namespace hvtest
