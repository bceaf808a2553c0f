// Bytes gathered into large blocks and handed to a sink on a thread of its own, so that whoever
// makes them waits for the file system only when it runs more blocks ahead than the queue holds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace hv {

class WriteBehind {
  public:
    // Takes a whole block; false when it could not (it keeps its reason): nothing more is sent.
    using Sink = std::function<bool(std::span<const std::uint8_t>)>;

    // Blocks of `blockSize` bytes, at most `depth` of them waiting for the sink. Where no thread
    // can be started the caller's writes go to the sink themselves, a block at a time.
    explicit WriteBehind(Sink sink, std::size_t blockSize = std::size_t{1} << 20,
                         std::size_t depth = 4);
    // Sends what is gathered and waits for the sink.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Takes the bytes; false once the sink failed (or no memory was left for a block).
    bool Write(const void* data, std::size_t size) noexcept;
    // Sends what is gathered and returns once the sink took all of it: false when it failed.
    // Writes may follow.
    bool Flush() noexcept;

  private:
    void Work();
    // Hands the gathered block on (the lock held); false once the sink failed.
    bool Push(std::unique_lock<std::mutex>& lock);
    bool SendHere();
    bool Send(std::span<const std::uint8_t> block) noexcept;

    Sink sink_;
    std::size_t blockSize_, depth_;
    std::vector<std::uint8_t> block_;  // being gathered, the caller's alone
    std::mutex mutex_;
    // A block was queued or taken, the sink finished one, or the writer stops.
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> queue_;
    std::vector<std::vector<std::uint8_t>> spare_;  // sent blocks, for reuse
    bool busy_ = false;                             // the sink is taking a block
    std::atomic<bool> failed_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace hv
