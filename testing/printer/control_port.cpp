// The control port of the fake printer: one request frame in, one reply frame out, then the
// connection is closed, as the printer does.
#include "platform/bytes.h"
#include "testing/fake_printer.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace hvtest {
namespace {

constexpr std::uint8_t kMark = 0x40;
// Control requests carry a few bytes; a longer frame is a broken sender.
constexpr std::size_t kMaxRequestPayload = 1u << 20;
// The printer answers request n with n + 256.
constexpr std::uint16_t kReplyOffset = 0x100;
// An endless answer ends by then even when its peer never goes.
constexpr auto kMaxEndless = std::chrono::minutes(1);

// The answer for a request with nothing scripted is the request code plus 256 with four zero
// payload bytes and no fault; for example, request 0x0005 gets reply 0x0105.
ControlAnswer DefaultAnswer(std::uint16_t request_code) {
    return ControlAnswer{static_cast<std::uint16_t>(request_code + kReplyOffset), Bytes(4, 0), {}};
}

}  // namespace

// True when none of the fault fields checked here is set, so the answer would go out plainly.
bool ControlFault::empty() const {
    return delay.count() == 0 && !silent && before_frame.empty() && !close_after && !keep_open &&
           endless.empty();
}

void ControlScript::On(std::uint16_t request_code, ControlAnswer answer) {
    std::lock_guard lock(mutex_);
    standing_[request_code] = std::move(answer);
}

void ControlScript::Once(std::uint16_t request_code, ControlAnswer answer) {
    std::lock_guard lock(mutex_);
    once_[request_code].push_back(std::move(answer));
}

void ControlScript::FaultNext(ControlFault fault) {
    std::lock_guard lock(mutex_);
    next_faults_.push_back(std::move(fault));
}

void ControlScript::Clear() {
    std::lock_guard lock(mutex_);
    standing_.clear();
    once_.clear();
    next_faults_.clear();
}

// The oldest Once answer queued for the code is used and removed first, then the standing On
// answer, which is copied and reused, and then the default. A queued FaultNext fault replaces the
// chosen answer's own fault for this one answer, whatever the code.
ControlAnswer ControlScript::Answer(std::uint16_t request_code) {
    std::lock_guard lock(mutex_);
    ControlAnswer out;
    if (auto q = once_.find(request_code); q != once_.end() && !q->second.empty()) {
        out = std::move(q->second.front());
        q->second.pop_front();
    } else if (auto s = standing_.find(request_code); s != standing_.end()) {
        out = s->second;
    } else {
        out = DefaultAnswer(request_code);
    }
    if (!next_faults_.empty()) {
        out.fault = std::move(next_faults_.front());
        next_faults_.pop_front();
    }
    return out;
}

// Two mark bytes, the code in big-endian order, a 32-bit big-endian payload length and the
// payload: the same head that Serve reads.
Bytes BuildControlFrame(std::uint16_t code, const Bytes& payload) {
    Bytes out;
    hv::bytes::Writer w(out);
    w.U8(kMark);
    w.U8(kMark);
    w.BE16(code);
    w.BE32(static_cast<std::uint32_t>(payload.size()));
    w.Append(hv::bytes::Bytes(payload));
    return out;
}

void ControlPortHandler::Serve(PeerConnection& connection) {
    Connected();
    std::array<std::uint8_t, 8> head{};
    // A peer that closes before sending a full 8-byte head is not reported as an error.
    if (!connection.ReadExact(head.data(), head.size())) {
        return;
    }
    if (head[0] != kMark || head[1] != kMark) {
        Error("no control frame marker");
        return;
    }
    ControlRequest request{hv::bytes::LoadBE16(head.data() + 2), {}};
    const std::uint32_t length = hv::bytes::LoadBE32(head.data() + 4);
    // The length is checked before reading so that a bad value cannot drive a huge read.
    if (length > kMaxRequestPayload) {
        Error("control frame longer than any request");
        return;
    }
    if (!connection.ReadAppend(request.payload, length)) {
        Error("control frame cut short");
        return;
    }
    const std::uint16_t code = request.code;
    // The request is recorded before the answer is chosen, so it is kept even when a fault then
    // holds back or cuts the reply.
    Keep(std::move(request));

    const ControlAnswer answer = script_.Answer(code);
    const ControlFault& f = answer.fault;
    // Sleep returns false when the fake printer is stopping, and then nothing is sent.
    if (f.delay.count() > 0 && !connection.Sleep(f.delay)) {
        return;
    }
    // A silent fault reads and throws away bytes until the peer closes, and it never replies.
    if (f.silent) {
        connection.WaitForClose();
        return;
    }
    if (!f.endless.empty()) {
        // An endless fault sends before_frame once and then repeats endless with endless_pause
        // between. It stops when a minute has passed, a write fails or the stop is signalled. No
        // reply frame is ever sent.
        const auto until = std::chrono::steady_clock::now() + kMaxEndless;
        if (!connection.WriteAll(f.before_frame)) {
            return;
        }
        while (std::chrono::steady_clock::now() < until && connection.WriteAll(f.endless) &&
               connection.Sleep(f.endless_pause)) {
        }
        return;
    }
    Bytes out = f.before_frame;
    const Bytes frame = BuildControlFrame(answer.code, answer.payload);
    out.insert(out.end(), frame.begin(), frame.end());
    // close_after cuts the bytes that go out; for example, with 12 bytes and close_after 6 only
    // the first 6 are sent before the return closes the connection. A count above the size sends
    // everything.
    if (f.close_after) {
        out.resize(std::min(out.size(), *f.close_after));
    }
    // keep_open waits for the peer to close only when the whole reply went out uncut; otherwise
    // returning ends the connection.
    if (connection.WriteAll(out) && f.keep_open && !f.close_after) {
        connection.WaitForClose();
    }
}

}  // namespace hvtest
