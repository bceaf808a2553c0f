/*
 * Defines Bidi's clock seam and its Run helpers. Each helper reads the clock once to get a command
 * id, makes its own connector from the printer, builds the packet with that id and passes
 * connector and packet to the matching exchange function. RunForResult adds result-code extraction
 * on top of Run.
 */
#include "commands/bidi.h"

#include <memory>

#include "protocol/exchange.h"
#include "transport/connector.h"

namespace HvBidi {

namespace {

// Nanoseconds since the steady clock's epoch; CommandIdAt turns these into 10 ms ticks.
std::chrono::nanoseconds SteadyTime() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

Bidi::Bidi(Printer& printer) : Bidi(printer, SteadyNow(SteadyTime)) {}

Bidi::Bidi(Printer& printer, SteadyNow now) : printer_(printer), now_(std::move(now)) {
    // An empty `now` falls back to the steady clock, so now_ is never an empty function when it is
    // called.
    if (!now_) {
        now_ = SteadyTime;
    }
}

std::uint32_t Bidi::NextCommandId() const {
    // Two commands started within the same 10 ms tick get the same id.
    return CommandIdAt(now_());
}

// The steps run in this order: id, connector, packet, exchange. The connector is a local owner,
// so it is released whatever the builder or the exchange throws.
std::vector<ReplyPacket> Bidi::Run(const PacketBuilder& build) const {
    const std::uint32_t id = NextCommandId();
    const std::unique_ptr<communications::Connector> connector = printer_.CreateConnector();
    const Packet packet = build(id);
    return Exchange(*connector, packet);
}

void Bidi::RunEachRecord(const PacketBuilder& build, const RecordCallback& callback) const {
    const std::uint32_t id = NextCommandId();
    const std::unique_ptr<communications::Connector> connector = printer_.CreateConnector();
    const Packet packet = build(id);
    // The connector lives until the exchange returns, so it is still open while the callback runs
    // for each packet.
    ExchangeEachPacket(*connector, packet, callback);
}

void Bidi::RunEachChunk(const PacketBuilder& build, const ChunkCallback& callback) const {
    const std::uint32_t id = NextCommandId();
    const std::unique_ptr<communications::Connector> connector = printer_.CreateConnector();
    const Packet packet = build(id);
    ExchangeEachChunk(*connector, packet, callback);
}

std::int32_t Bidi::RunForResult(const PacketBuilder& build, std::uint16_t reply_tag,
                                std::size_t minimum) const {
    const std::vector<ReplyPacket> replies = Run(build);
    // Run has already released the connector by the time the result code is read from the replies.
    return ResultOfReply(replies, reply_tag, minimum);
}

}  // namespace HvBidi
