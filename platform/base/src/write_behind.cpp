/*
 * Gathers the caller's bytes one block at a time and queues each full block for a worker thread
 * that hands it to the sink, so the caller waits only when `depth` blocks are already queued. The
 * queue, the spare buffers, busy_ and stop_ are shared under mutex_, and each change to them is
 * announced on changed_. Without a thread, full blocks go to the sink from the caller's own call.
 */
#include "platform/write_behind.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

namespace hv {

// Zero sizes become one: a zero block size would leave Write's loop copying nothing for ever, and
// a zero depth would make Push wait for ever.
WriteBehind::WriteBehind(Sink sink, std::size_t blockSize, std::size_t depth)
    : sink_(std::move(sink)),
      blockSize_(std::max<std::size_t>(blockSize, 1)),
      depth_(std::max<std::size_t>(depth, 1)) {
    block_.reserve(blockSize_);
    try {
        thread_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // The caller sends its blocks itself.
    }
}

WriteBehind::~WriteBehind() {
    // Hands on the partly filled block and waits for it before the worker is told to stop.
    Flush();
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

bool WriteBehind::Send(std::span<const std::uint8_t> block) noexcept {
    try {
        return sink_(block);
    } catch (...) {
        return false;  // a sink that cannot say why has still failed
    }
}

bool WriteBehind::SendHere() {
    if (!failed_ && !block_.empty())
        failed_ = !Send(block_);
    block_.clear();
    return !failed_;
}

bool WriteBehind::Push(std::unique_lock<std::mutex>& lock) {
    // With depth 4 and four blocks queued, the caller sleeps here until the worker takes one.
    changed_.wait(lock, [&] { return failed_ || queue_.size() < depth_; });
    if (failed_) {
        block_.clear();
        return false;
    }
    std::vector<std::uint8_t> next;
    if (!spare_.empty()) {
        next = std::move(spare_.back());
        spare_.pop_back();
    }
    next.clear();
    next.reserve(blockSize_);
    // A reused buffer takes the full block's place, so steady writing needs no new allocation.
    queue_.push_back(std::exchange(block_, std::move(next)));
    changed_.notify_all();
    return true;
}

bool WriteBehind::Write(const void* data, std::size_t size) noexcept {
    try {
        const auto* p = static_cast<const std::uint8_t*>(data);
        while (size > 0) {
            // With blockSize 4 and 10 bytes, two full blocks are handed on and 2 bytes stay
            // gathered for the next Write or Flush.
            const std::size_t n = std::min(size, blockSize_ - block_.size());
            block_.insert(block_.end(), p, p + n);
            p += n;
            size -= n;
            if (block_.size() < blockSize_)
                break;
            if (!thread_.joinable()) {
                if (!SendHere())
                    return false;
                continue;
            }
            std::unique_lock lock(mutex_);
            if (!Push(lock))
                return false;
        }
    } catch (const std::bad_alloc&) {
        failed_ = true;  // a block that cannot be had is a write that failed
    }
    return !failed_;
}

bool WriteBehind::Flush() noexcept {
    try {
        if (!thread_.joinable())
            return SendHere();
        std::unique_lock lock(mutex_);
        if (!block_.empty() && !Push(lock))
            return false;
        // Waits until the worker is not in the middle of a send, so every block gathered before
        // the call has reached the sink.
        changed_.wait(lock, [&] { return failed_ || (queue_.empty() && !busy_); });
    } catch (const std::bad_alloc&) {
        failed_ = true;
    }
    return !failed_;
}

void WriteBehind::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty())
            return;  // stopped with nothing left
        std::vector<std::uint8_t> block = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // Unlocked during the sink call, so the caller can go on gathering and queuing blocks.
        lock.unlock();
        const bool ok = Send(block);
        lock.lock();
        busy_ = false;
        if (!ok) {
            failed_ = true;
            queue_.clear();  // nothing after a failed block goes out
        }
        spare_.push_back(std::move(block));
        changed_.notify_all();
    }
}

}  // namespace hv
