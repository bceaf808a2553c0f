// What a TCP delivery makes of the printer's acknowledgements, apart from the socket, so that a
// test can feed it what the kernel would say.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/net.h"

namespace hv::spooler::detail {

// The keepalive probes that ask a printer holding the job's tail whether it is still there:
// the kernel takes whole seconds, so a stall time below four seconds gets one-second spacing.
struct KeepaliveTimes {
    int idle = 1;      // seconds without a word from the printer before the first probe
    int interval = 1;  // seconds between unanswered probes
    int count = 4;     // unanswered probes before the kernel gives the connection up
    // The longest time from the printer's last word to its being found gone.
    std::chrono::seconds longest() const { return std::chrono::seconds(idle + interval * count); }
};
KeepaliveTimes KeepaliveTimesFor(std::chrono::milliseconds stall);

// The rule: the job is delivered when the printer acknowledged every data byte and our end of
// the stream and then closed in order, with nothing of the job left unread; our end goes only
// once every data byte is acknowledged and the window is back to the largest the printer offered
// (after it, the printer's kernel sends no window updates). Growth of the acknowledged count or
// of the window is progress. While the printer holds its window shut with our bytes waiting, or
// holds the job's tail unread, it is waited for as long as it answers the probes. A tail that
// leaves the window as it was (a window capped below the buffer's free space, or a largest window
// offered only between two looks) cannot be seen, and gets our end at once.
class TcpProgressRule {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { kGoOn, kDelivered, kClosedEarly, kStalled, kVanished };

    TcpProgressRule(std::chrono::milliseconds stall, Clock::time_point start)
        : stall_(stall), progress_(start) {}

    // What our socket took of the job, and whether that is the whole of it.
    void Sent(std::uint64_t bytes) { sent_ += bytes; }
    void AllSent() { all_sent_ = true; }
    // Our end of the stream went.
    void EndSent() { end_sent_ = true; }
    // The kernel's reading of the connection at `t`.
    void Saw(const hv::net::TcpProgress& now, Clock::time_point t);
    // The printer's end of stream has just been read; `Saw` the moment first.
    void PrinterEnded();

    // The count holds our SYN, and our FIN once that is acknowledged.
    bool DataAcknowledged() const { return acknowledged_ >= sent_ + 1; }
    bool FinAcknowledged() const { return end_sent_ && acknowledged_ >= sent_ + 2; }
    // Every data byte is acknowledged and the window is back to the largest the printer offered,
    // within one step of its scale: our end of the stream may go.
    bool ReadyForEnd() const;
    // Waiting for the printer to read the job's tail: all of it acknowledged, our end not sent.
    bool HoldingTail() const { return all_sent_ && !end_sent_ && DataAcknowledged(); }
    // With its window shut, our bytes waiting.
    bool WindowShut() const { return window_shut_; }
    bool Early() const { return early_; }
    void SetEarly() { early_ = true; }

    Verdict Judge(Clock::time_point t) const;

    std::uint64_t sent() const { return sent_; }
    // The data bytes the printer acknowledged.
    std::uint64_t DataTaken() const;
    // About how many acknowledged bytes its buffer holds unread, as its window shows it: how far
    // the window is below the largest it offered; nothing when the window is not known.
    std::optional<std::uint64_t> Unread() const;

  private:
    std::chrono::milliseconds stall_;
    Clock::time_point progress_;
    std::optional<Clock::time_point> unanswered_;  // since when its probes go unanswered
    std::optional<hv::net::TcpProgress> seen_;
    std::uint64_t sent_ = 0;
    std::uint64_t acknowledged_ = 0;
    std::uint32_t largest_window_ = 0;
    bool all_sent_ = false;
    bool end_sent_ = false;
    bool window_shut_ = false;
    bool closed_ = false;  // the printer ended its stream
    bool early_ = false;   // ... before it had taken ours, or with the job unread: proves nothing
};

}  // namespace hv::spooler::detail
