// The one place where a request packet goes to the printer and its reply packets come back: over
// USB or over the network, returned whole, record by record, or in chunks.
#pragma once

#include <vector>

#include "protocol/packet.h"
#include "protocol/reply.h"

namespace HvBidi {

namespace communications {
class Connector;
}

// The most bytes of reply records one exchange keeps for its caller.
inline constexpr std::uint64_t kMaxHeldReplyBytes = kMaxBufferedLength;

// Reads reply packets until every record that expects a reply is answered, and returns those
// whose header id is the request's id and that carry records, in received order; more than
// kMaxHeldReplyBytes of records raise 1006. A printer that sends no record of the request for
// the stream's receive wait ends the exchange with 1005, whatever else it sends. Raises 1003 for an
// unreachable printer (nothing sent), 1011 when the send fails, 1009 for a busy USB port, 1005 for
// a transport time-out, 1006 for a malformed or cut reply; other errors pass unchanged.
std::vector<ReplyPacket> Exchange(communications::Connector& connector, const Packet& packet);
// The same exchange; every record of a matching packet goes to the callback once it is read.
void ExchangeEachPacket(communications::Connector& connector, const Packet& packet,
                        const RecordCallback& callback);
// The same exchange; the data of every record of a matching packet goes out in chunks.
void ExchangeEachChunk(communications::Connector& connector, const Packet& packet,
                       const ChunkCallback& callback);

// The halves of each exchange, without the reachability check and the exception mapping.
std::vector<ReplyPacket> ExchangeOverUsb(communications::Connector& connector, const Packet& packet,
                                         std::uint64_t held_limit = kMaxHeldReplyBytes);
std::vector<ReplyPacket> ExchangeOverNetwork(communications::Connector& connector,
                                             const Packet& packet,
                                             std::uint64_t held_limit = kMaxHeldReplyBytes);
void ExchangeEachPacketOverUsb(communications::Connector& connector, const Packet& packet,
                               const RecordCallback& callback);
void ExchangeEachPacketOverNetwork(communications::Connector& connector, const Packet& packet,
                                   const RecordCallback& callback);
void ExchangeEachChunkOverUsb(communications::Connector& connector, const Packet& packet,
                              const ChunkCallback& callback);
void ExchangeEachChunkOverNetwork(communications::Connector& connector, const Packet& packet,
                                  const ChunkCallback& callback);

}  // namespace HvBidi
