// Frames of the control channel on TCP port 48001: one request frame out, one reply frame back,
// each a marker, a 16-bit code, a 32-bit length and the payload.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <vector>

namespace HvBidi {

namespace communications {
class Connector;
}

// Lengths above this are refused before anything is read: no status record or log chunk comes
// near it, and a damaged header must not make the reader wait for or hold gigabytes.
inline constexpr std::uint32_t kMaxControlPayload = 16u << 20;
inline constexpr std::uint16_t kControlPort = 48001;

struct ControlRequest {
    std::uint16_t code = 0;
    std::vector<std::uint8_t> payload;

    std::vector<std::uint8_t> Encode() const;
};

struct ControlReply {
    std::uint16_t code = 0;
    std::vector<std::uint8_t> payload;
    bool operator==(const ControlReply&) const = default;
};

// Called with pieces of a reply's payload (code, bytes, count), then once with (code, null, 0).
using ControlChunkCallback =
    std::function<void(std::uint32_t code, const std::uint8_t* data, std::uint64_t size)>;

// Reads one frame, skipping anything before the first "@@". Returns as soon as the last payload
// byte is in: a printer that keeps its connection open is not waited for. A cut frame or a length
// above kMaxControlPayload is 1006.
ControlReply ReadControlReply(std::istream& in);
// The same frame, its payload handed over in pieces of 1024 bytes (the last one shorter, possibly
// empty), then the end call. The code is not checked here.
void ReadControlReplyChunks(std::istream& in, const ControlChunkCallback& callback);

// One request and its reply on a fresh connection to the control port. Unreachable: 1003; not a
// network printer: 1002; the whole reply not in within its deadline (the receive wait for it to
// start, its length at kReplyFloorBytesPerSecond on top), however the printer trickles it: 1005;
// malformed reply: 1006.
ControlReply ControlExchange(communications::Connector& connector, const ControlRequest& request);
void ControlExchangeEachChunk(communications::Connector& connector, const ControlRequest& request,
                              const ControlChunkCallback& callback);

}  // namespace HvBidi
