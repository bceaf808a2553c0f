// Control-channel frames and the one-request exchange over a network stream.
#include "protocol/control_frame.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <streambuf>

#include "error/error.h"
#include "platform/bytes.h"
#include "protocol/reply.h"
#include "protocol/reply_deadline.h"
#include "transport/connector.h"

namespace HvBidi {
namespace {

using Traits = std::char_traits<char>;
// Each frame starts with two of these bytes in a row; Encode writes them and ReadHead accepts a
// frame only at such an aligned pair.
constexpr std::uint8_t kMark = 0x40;
constexpr std::size_t kHeaderRest = 6;  // code and length after the marker

struct FrameHead {
    std::uint16_t code = 0;
    std::uint32_t length = 0;
};

// Scans for the marker, reads the six header bytes and refuses a length above kMaxControlPayload
// before any payload is read. Bytes are taken two at a time from a marker byte on: in 78 40 79 40
// 00 40 40 the 78 is skipped, 40 79 and 40 00 go as pairs, and the last pair starts the frame. End
// of input while scanning is InvalidReply, 1006.
FrameHead ReadHead(std::istream& in, ReplyDeadline* deadline) {
    std::streambuf& b = BufOf(in);
    // A 0x40 followed by another byte is dropped with it: only an aligned pair starts a frame.
    for (;;) {
        const int first = b.sbumpc();
        if (Traits::eq_int_type(first, Traits::eof())) {
            throw Error::InvalidReply();
        }
        if (static_cast<std::uint8_t>(first) != kMark) {
            continue;
        }
        const int second = b.sbumpc();
        if (Traits::eq_int_type(second, Traits::eof())) {
            throw Error::InvalidReply();
        }
        if (static_cast<std::uint8_t>(second) == kMark) {
            break;
        }
    }
    std::array<std::uint8_t, kHeaderRest> rest{};
    ReadExactly(b, rest.data(), rest.size());
    FrameHead head{hv::bytes::LoadBE16(rest.data()), hv::bytes::LoadBE32(rest.data() + 2)};
    if (head.length > kMaxControlPayload) {
        throw Error::InvalidReply();
    }
    // Only the exchange passes a deadline, which gets the announced length as soon as it is known;
    // the public readers pass null and skip this.
    if (deadline != nullptr) {
        deadline->Announced(head.length);
    }
    return head;
}

// Reachability is checked before the kind, so an unreachable printer of any kind is NotConnected;
// only a network connector gets a stream, and only on kControlPort.
std::unique_ptr<communications::Stream> OpenControlStream(communications::Connector& connector) {
    if (!connector.IsReachable()) {
        throw Error::NotConnected();
    }
    if (connector.ProtocolKind() != communications::kProtocolNetwork) {
        throw Error::NotSupported();
    }
    return connector.OpenNetworkStream(kControlPort);
}

void SendRequest(communications::Stream& stream, const ControlRequest& request) {
    const std::vector<std::uint8_t> frame = request.Encode();
    if (!stream.Send(frame.data(), frame.size())) {
        throw Error::CommunicationError("Connection::Send");
    }
}

ControlReply ReadReply(std::istream& in, ReplyDeadline* deadline) {
    const FrameHead head = ReadHead(in, deadline);
    std::streambuf& b = BufOf(in);
    ControlReply reply{head.code, {}};
    // The payload grows by at most kGrowStep bytes per pass, so memory is taken as bytes arrive
    // rather than all at once for whatever length the header announced.
    while (reply.payload.size() < head.length) {
        const std::size_t have = reply.payload.size();
        const std::size_t step = std::min<std::size_t>(kGrowStep, head.length - have);
        reply.payload.resize(have + step);
        ReadExactly(b, reply.payload.data() + have, step);
    }
    return reply;
}

void ReadReplyChunks(std::istream& in, const ControlChunkCallback& callback,
                     ReplyDeadline* deadline) {
    const FrameHead head = ReadHead(in, deadline);
    std::streambuf& b = BufOf(in);
    std::array<std::uint8_t, kChunkSize> buffer{};
    // full counts whole chunks and the loop runs full + 1 times, so the last pass carries the
    // remainder, possibly 0: length 1500 gives 1024 then 476, and 2048 gives 1024, 1024 and 0.
    const std::uint32_t full = head.length / static_cast<std::uint32_t>(kChunkSize);
    for (std::uint32_t i = 0; i <= full; ++i) {
        const std::size_t size = i < full ? kChunkSize : head.length % kChunkSize;
        ReadExactly(b, buffer.data(), size);
        // An empty callback still has every byte read. If a read throws midway, chunks already
        // passed stay delivered and the end call below is never reached.
        if (callback) {
            callback(head.code, buffer.data(), size);
        }
    }
    if (callback) {
        callback(head.code, nullptr, 0);
    }
}

// Opens a fresh stream, sends the request, then reads through a ReplyDeadline wrapped in a
// buffered input stream. The unique_ptr releases the stream on return and on every throw, and a
// transport timeout becomes Error::Timeout, 1005.
template <typename Read>
auto OverControlStream(communications::Connector& connector, const ControlRequest& request,
                       Read read) {
    std::unique_ptr<communications::Stream> stream = OpenControlStream(connector);
    try {
        SendRequest(*stream, request);
        ReplyDeadline deadline(*stream, kMaxControlPayload);
        BasicInputStream in(deadline, kNetworkReadBuffer);
        return read(in, &deadline);
    } catch (const communications::TimeoutException&) {
        // Same code as a silent printer on the command channel.
        throw Error::Timeout();
    }
}

}  // namespace

// The 8-byte header ReadHead expects: code 7 with four zero payload bytes encodes as 40 40 00 07
// 00 00 00 04 followed by the four bytes.
std::vector<std::uint8_t> ControlRequest::Encode() const {
    std::vector<std::uint8_t> frame(8 + payload.size());
    frame[0] = kMark;
    frame[1] = kMark;
    hv::bytes::StoreBE16(frame.data() + 2, code);
    hv::bytes::StoreBE32(frame.data() + 4, static_cast<std::uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), frame.begin() + 8);
    return frame;
}

ControlReply ReadControlReply(std::istream& in) {
    return ReadReply(in, nullptr);
}

void ReadControlReplyChunks(std::istream& in, const ControlChunkCallback& callback) {
    ReadReplyChunks(in, callback, nullptr);
}

ControlReply ControlExchange(communications::Connector& connector, const ControlRequest& request) {
    return OverControlStream(connector, request, [](std::istream& in, ReplyDeadline* deadline) {
        return ReadReply(in, deadline);
    });
}

void ControlExchangeEachChunk(communications::Connector& connector, const ControlRequest& request,
                              const ControlChunkCallback& callback) {
    OverControlStream(connector, request, [&](std::istream& in, ReplyDeadline* deadline) {
        ReadReplyChunks(in, callback, deadline);
    });
}

}  // namespace HvBidi
