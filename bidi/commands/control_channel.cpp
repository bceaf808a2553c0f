// Control-channel requests: one frame out, the reply's code checked, its payload decoded.
#include "commands/control_channel.h"

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "protocol/control_frame.h"
#include "reports/documents.h"
#include "transport/connector.h"

namespace HvBidi {
namespace {

using Payload = std::vector<std::uint8_t>;

// Status and ink requests carry a single 32-bit zero.
ControlRequest ZeroRequest(std::uint16_t code) {
    // Four zero bytes, so the request frame's length field reads 4, as the tests' expected frames
    // show.
    return ControlRequest{code, Payload(4, 0)};
}

// The parts-log request code and the code its reply chunks must carry; 267 is 11 + 0x100.
constexpr std::uint16_t kControlPartsLogRequest = 11;
constexpr std::uint16_t kControlPartsLogReply = 267;

// A non-owning view, valid only while p lives, so every call below parses before the payload it
// views is freed.
hv::bytes::Bytes View(const Payload& p) {
    return hv::bytes::Bytes(p.data(), p.size());
}

}  // namespace

// Each call opens its own connector, which unique_ptr releases on return or throw, and exchanges a
// single frame; the raw payload is handed back unchecked apart from its code.
Payload NetworkControl::Fetch(std::uint16_t request, std::uint16_t reply) {
    const std::unique_ptr<communications::Connector> connector = printer_.CreateConnector();
    ControlReply answer = ControlExchange(*connector, ZeroRequest(request));
    // The reply code must match exactly; for example, 264 in answer to request 7 is refused, not
    // taken as a nearby reply.
    if (answer.code != reply) {
        throw Error::InvalidReply();
    }
    return std::move(answer.payload);
}

// Most replies answer request + 0x100; the HVQ500 ones have their own codes.
Payload NetworkControl::FetchRealtimeStatus() {
    return Fetch(7, 263);
}
Payload NetworkControl::FetchRealtimeStatusEx() {
    return Fetch(10, 266);
}
Payload NetworkControl::FetchLiveStatus() {
    return Fetch(12, 268);
}
Payload NetworkControl::FetchRealtimeStatusHvq9() {
    return Fetch(13, 269);
}
Payload NetworkControl::FetchLiveStatusHvq9() {
    return Fetch(14, 270);
}
Payload NetworkControl::FetchRealtimeStatusHvq9lx() {
    return Fetch(19, 275);
}
Payload NetworkControl::FetchLiveStatusHvq9lx() {
    return Fetch(20, 276);
}
Payload NetworkControl::FetchLiveStatusHvq9lxEnhance() {
    return Fetch(22, 278);
}
Payload NetworkControl::FetchRealtimeStatusHvq9lxEnhanceEx() {
    return Fetch(23, 279);
}
Payload NetworkControl::FetchRealtimeStatusHvq500() {
    return Fetch(32, 311);
}
Payload NetworkControl::FetchRealtimeStatusHvq500Ex() {
    return Fetch(33, 314);
}
Payload NetworkControl::FetchLiveStatusHvq500() {
    return Fetch(35, 318);
}

InkCartridgeStatus NetworkControl::FetchInkCartridgeStatus() {
    // The length check here guards the cartridge parser; FetchInkVersions does no check of its own
    // before parsing.
    const Payload p = Fetch(9, 265);
    if (p.size() < kInkCartridgeStatusSize) {
        throw Error::InvalidReply();
    }
    return ParseInkCartridgeStatus(View(p));
}

InkVersions NetworkControl::FetchInkVersions() {
    const Payload p = Fetch(25, 281);
    return ParseInkVersions(View(p));
}

std::string NetworkControl::FetchPartsLog(const PartsLogTime& start, std::uint32_t count,
                                          const LogDataCallback& callback) {
    // The state is given the expected reply code and the caller's callback, and is fed chunks as
    // they arrive rather than after the whole reply is gathered.
    PartsLogState state(kControlPartsLogReply, callback);
    const std::unique_ptr<communications::Connector> connector = printer_.CreateConnector();
    ControlExchangeEachChunk(
        *connector, ControlRequest{kControlPartsLogRequest, PartsLogRequestPayload(start, count)},
        [&state](std::uint32_t code, const std::uint8_t* data, std::uint64_t size) {
            // Chunks with any other code are dropped here, so the state never sees them.
            if (code == state.expected_tag()) {
                state.Feed(data, size);
            }
        });
    // The returned document comes from the state after the whole exchange, built only from the
    // chunks whose code matched.
    return state.Document();
}

std::string NetworkControl::FetchRealtimeStatusJson() {
    // The payload is a temporary that lives until the end of the full expression, so the document
    // is built and dumped before it is freed.
    return RealtimeStatusDocument(View(FetchRealtimeStatus())).dump();
}
std::string NetworkControl::FetchRealtimeStatusExJson() {
    return RealtimeStatusExDocument(View(FetchRealtimeStatusEx())).dump();
}
std::string NetworkControl::FetchRealtimeStatusHvq9Json() {
    // Sends the extended request (10, answered by 266), not the HVQ-9 one, and reads that payload
    // with the HVQ-9 document layout.
    return RealtimeStatusHvq9Document(View(FetchRealtimeStatusEx())).dump();
}
std::string NetworkControl::FetchRealtimeStatusHvq9lxEnhanceExJson() {
    return StatusHvq9lxEnhanceDocument(View(FetchRealtimeStatusHvq9lxEnhanceEx())).dump();
}
std::string NetworkControl::FetchRealtimeStatusHvq500Json() {
    return RealtimeStatusHvq500Document(View(FetchRealtimeStatusHvq500())).dump();
}
std::string NetworkControl::FetchRealtimeStatusHvq500ExJson() {
    return RealtimeStatusHvq500ExDocument(View(FetchRealtimeStatusHvq500Ex())).dump();
}
std::string NetworkControl::FetchLiveStatusJson() {
    return LiveStatusDocument(View(FetchLiveStatus())).dump();
}
std::string NetworkControl::FetchLiveStatusHvq9Json() {
    return LiveStatusHvq9Document(View(FetchLiveStatusHvq9())).dump();
}
std::string NetworkControl::FetchLiveStatusHvq9lxJson() {
    return LiveStatusHvq9lxDocument(View(FetchLiveStatusHvq9lx())).dump();
}
std::string NetworkControl::FetchLiveStatusHvq9lxEnhanceJson() {
    return LiveStatusHvq9lxEnhanceDocument(View(FetchLiveStatusHvq9lxEnhance())).dump();
}
std::string NetworkControl::FetchLiveStatusHvq500Json() {
    return LiveStatusHvq500Document(View(FetchLiveStatusHvq500())).dump();
}

}  // namespace HvBidi
