#include "tcp_progress.h"

#include <netinet/tcp.h>

#include <algorithm>

namespace hv::spooler::detail {

KeepaliveTimes KeepaliveTimesFor(std::chrono::milliseconds stall) {
    // A quarter of the stall time, rounded up to the kernel's whole seconds: four unanswered
    // probes take about one stall time.
    const auto quarter_ms = std::max<std::int64_t>(stall.count(), 1);
    const int quarter = static_cast<int>(std::min<std::int64_t>((quarter_ms + 3999) / 4000, 3600));
    KeepaliveTimes times;
    times.idle = quarter;
    times.interval = quarter;
    times.count = 4;
    return times;
}

void TcpProgressRule::Saw(const hv::net::TcpProgress& now, Clock::time_point t) {
    if (!seen_ || now.acknowledged > seen_->acknowledged ||
        (now.window_known && seen_->window_known && now.window > seen_->window))
        progress_ = t;
    acknowledged_ = now.acknowledged;
    if (now.window_known)
        largest_window_ = std::max(largest_window_, now.window);
    // Only an end of stream from it before it took ours leads to these.
    if (now.state == TCP_CLOSE_WAIT || now.state == TCP_LAST_ACK || now.state == TCP_CLOSING)
        early_ = true;
    // A shut window is the printer's to open: our bytes wait in our buffer, and only the
    // probes the kernel sends meanwhile show whether the printer is still there; so with the
    // job's tail held unread, when the keepalive probes ask.
    seen_ = now;
    window_shut_ = now.window_known && now.window == 0 && now.in_flight == 0 &&
                   !FinAcknowledged() && !HoldingTail();
    if (window_shut_ || HoldingTail()) {
        progress_ = t;
        if (now.probes == 0)
            unanswered_.reset();
        else if (!unanswered_)
            unanswered_ = t;
    } else {
        unanswered_.reset();
    }
}

void TcpProgressRule::PrinterEnded() {
    closed_ = true;
    // In order only after it acknowledged our end (its kernel takes that before its own end
    // that carries it), and with the window it offers then back to the largest, less a quarter
    // for its rounding: its kernel acknowledges what its program never read, but holds that
    // against the window.
    bool in_order = FinAcknowledged();
    if (in_order && seen_ && seen_->window_known && largest_window_ > 0) {
        const std::uint64_t slack =
            std::max<std::uint64_t>(std::uint64_t{1} << seen_->window_scale, largest_window_ / 4);
        in_order = seen_->window + slack >= largest_window_;
    }
    if (!in_order)
        early_ = true;
}

bool TcpProgressRule::ReadyForEnd() const {
    if (!all_sent_ || !DataAcknowledged())
        return false;
    if (!seen_ || !seen_->window_known)
        return true;
    const std::uint64_t step = std::uint64_t{1} << seen_->window_scale;
    return seen_->window + step >= largest_window_;
}

TcpProgressRule::Verdict TcpProgressRule::Judge(Clock::time_point t) const {
    if (closed_ && !early_)
        return Verdict::kDelivered;
    if (early_ && seen_ && seen_->state == TCP_CLOSE)
        return Verdict::kClosedEarly;
    // Two in a row, so that one lost answer fails no printer that is there.
    if (unanswered_ && seen_ && seen_->probes >= 2 && t - *unanswered_ >= stall_)
        return Verdict::kVanished;
    if (t - progress_ >= stall_)
        return Verdict::kStalled;
    return Verdict::kGoOn;
}

std::uint64_t TcpProgressRule::DataTaken() const {
    return std::min(acknowledged_ > 0 ? acknowledged_ - 1 : 0, sent_);
}

std::optional<std::uint64_t> TcpProgressRule::Unread() const {
    if (!seen_ || !seen_->window_known || largest_window_ == 0)
        return std::nullopt;
    const std::uint64_t below =
        largest_window_ > seen_->window ? largest_window_ - seen_->window : 0;
    return std::min(below, DataTaken());
}

}  // namespace hv::spooler::detail
