// One deadline for a whole reply, however the printer trickles it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "error/error.h"
#include "transport/connector.h"

namespace HvBidi {

// The slowest a printer is taken to send a reply it has begun: a printer on the slowest link it
// may be on sends far faster. The reply's length at this rate is added to the receive wait.
inline constexpr std::uint64_t kReplyFloorBytesPerSecond = 128u << 10;

// A reply gets the stream's receive wait to start (once for each of the `answers` it is to
// bring, each of which may take the printer that long to make), and the length it announces at
// the floor rate on top, counted from the request; no receive waits past that, and once it has
// passed, 1005. Announced lengths are counted up to `most`, so that a printer announcing frame
// after frame cannot move the deadline without end.
class ReplyDeadline : public communications::Stream {
  public:
    ReplyDeadline(communications::Stream& stream, std::uint64_t most, std::size_t answers = 1)
        : stream_(stream),
          most_(most),
          deadline_(stream.Now() + stream.ReceiveWait() * static_cast<std::int64_t>(
                                                              std::max<std::size_t>(answers, 1))) {}

    // The reply says `bytes` more are to come.
    void Announced(std::uint64_t bytes) {
        const std::uint64_t counted = std::min(bytes, most_ - std::min(most_, announced_));
        announced_ += counted;
        deadline_ += std::chrono::milliseconds((counted * 1000 + kReplyFloorBytesPerSecond - 1) /
                                               kReplyFloorBytesPerSecond);
    }

    bool Send(const void* data, std::uint64_t size) override { return stream_.Send(data, size); }
    std::size_t Receive(std::uint8_t* begin, std::uint8_t* end, bool& ok) override {
        if (stream_.Now() >= deadline_) {
            throw Error::Timeout();
        }
        return stream_.ReceiveBefore(begin, end, ok, deadline_);
    }
    std::chrono::milliseconds ReceiveWait() const override { return stream_.ReceiveWait(); }
    std::chrono::steady_clock::time_point Now() const override { return stream_.Now(); }

  private:
    communications::Stream& stream_;
    std::uint64_t most_;
    std::uint64_t announced_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace HvBidi
