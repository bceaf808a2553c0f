#include "protocol/exchange.h"

#include <memory>
#include <stdexcept>

#include "protocol/error.h"
#include "transport/connector.h"

namespace HvBidi {
namespace {

using communications::Connector;
using communications::Stream;

const ChunkCallback kDropChunks;

// Runs one half with the transport exceptions turned into library codes.
template <class Usb, class Network>
auto Dispatch(Connector& connector, Usb usb, Network network) {
    if (!connector.IsReachable()) {
        throw Error::NotConnected();
    }
    switch (connector.ProtocolKind()) {
        case communications::kProtocolUsb:
            try {
                return usb();
            } catch (const communications::UsbPortBusyException&) {
                throw Error::PortBusy();
            } catch (const communications::TimeoutException&) {
                throw Error::Timeout();
            }
        case communications::kProtocolNetwork:
            try {
                return network();
            } catch (const communications::TimeoutException&) {
                throw Error::Timeout();
            }
        default:
            throw std::domain_error("Invalid protocol type.");
    }
}

// An open stream with the sent request and an input stream over it; released on every way out.
struct Session {
    std::unique_ptr<Stream> stream;
    std::unique_ptr<BasicInputStream> in;
};

void Send(Stream& stream, const std::vector<std::uint8_t>& bytes) {
    if (!stream.Send(bytes.data(), bytes.size())) {
        throw Error::CommunicationError();
    }
}

std::unique_ptr<Stream> Checked(std::unique_ptr<Stream> stream) {
    if (!stream) {
        throw Error::Unexpected();
    }
    return stream;
}

Session StartUsb(Connector& connector, const Packet& packet) {
    // Encoded before the stream opens: finding the model may need the device, which allows only
    // one open at a time.
    const std::vector<std::uint8_t> bytes = EncodePacket(packet, connector);
    Session s;
    s.stream = Checked(connector.OpenUsbStream());
    Send(*s.stream, bytes);
    s.in =
        std::make_unique<BasicInputStream>(*s.stream, UsbReadBufferSize(connector.MaxPacketSize()));
    return s;
}

Session StartNetwork(Connector& connector, const Packet& packet) {
    Session s;
    s.stream = Checked(connector.OpenNetworkStream(kCommandPort));
    Send(*s.stream, WrapNetworkFrame(EncodePacket(packet, connector)));
    s.in = std::make_unique<BasicInputStream>(*s.stream, kNetworkReadBuffer);
    return s;
}

// Reads packets until `expected` records of matching packets have been handed to `read`, which
// reads one record and returns; `match` tells it whether to deliver.
template <class ReadRecord>
void StreamUsbRecords(std::istream& in, std::uint32_t id, std::size_t expected, ReadRecord read) {
    std::size_t received = 0;
    while (received < expected) {
        const bool match = ReadPacketHeader(in).id == id;
        while (ReadRecordMarker(in)) {
            read(match);
            received += match ? 1 : 0;
        }
        ReadTrailer(in);
    }
}

// Reads frames until `expected` records of matching packets have been handed to `deliver`.
template <class Deliver>
void NetworkPackets(std::istream& in, std::uint32_t id, std::size_t expected, Deliver deliver) {
    std::size_t received = 0;
    while (received < expected) {
        const std::vector<std::uint8_t> frame = ReadNetworkFrame(in);
        for (auto& p : ParsePackets(frame)) {
            if (p.header.id == id) {
                received += p.commands.size();
                deliver(std::move(p));
            }
        }
    }
}

}  // namespace

std::vector<ReplyPacket> ExchangeOverUsb(Connector& connector, const Packet& packet) {
    Session s = StartUsb(connector, packet);
    std::vector<ReplyPacket> result;
    const std::size_t expected = packet.ExpectedReplies();
    std::size_t received = 0;
    while (received < expected) {
        ReplyPacket p = ReadPacket(*s.in);
        if (p.header.id == packet.header.id) {
            received += p.commands.size();
            result.push_back(std::move(p));
        }
    }
    return result;
}

std::vector<ReplyPacket> ExchangeOverNetwork(Connector& connector, const Packet& packet) {
    Session s = StartNetwork(connector, packet);
    std::vector<ReplyPacket> result;
    NetworkPackets(*s.in, packet.header.id, packet.ExpectedReplies(),
                   [&](ReplyPacket&& p) { result.push_back(std::move(p)); });
    return result;
}

void ExchangeEachPacketOverUsb(Connector& connector, const Packet& packet,
                               const RecordCallback& callback) {
    Session s = StartUsb(connector, packet);
    StreamUsbRecords(*s.in, packet.header.id, packet.ExpectedReplies(), [&](bool match) {
        Command c = ReadCommand(*s.in);
        if (match && callback) {
            callback(c);
        }
    });
}

void ExchangeEachPacketOverNetwork(Connector& connector, const Packet& packet,
                                   const RecordCallback& callback) {
    Session s = StartNetwork(connector, packet);
    NetworkPackets(*s.in, packet.header.id, packet.ExpectedReplies(), [&](ReplyPacket&& p) {
        for (const auto& c : p.commands) {
            if (callback) {
                callback(c);
            }
        }
    });
}

void ExchangeEachChunkOverUsb(Connector& connector, const Packet& packet,
                              const ChunkCallback& callback) {
    Session s = StartUsb(connector, packet);
    StreamUsbRecords(*s.in, packet.header.id, packet.ExpectedReplies(), [&](bool match) {
        ReadCommandInChunks(*s.in, match ? callback : kDropChunks);
    });
}

void ExchangeEachChunkOverNetwork(Connector& connector, const Packet& packet,
                                  const ChunkCallback& callback) {
    Session s = StartNetwork(connector, packet);
    NetworkPackets(*s.in, packet.header.id, packet.ExpectedReplies(), [&](ReplyPacket&& p) {
        for (const auto& c : p.commands) {
            DeliverInChunks(c, callback);
        }
    });
}

std::vector<ReplyPacket> Exchange(Connector& connector, const Packet& packet) {
    return Dispatch(
        connector, [&] { return ExchangeOverUsb(connector, packet); },
        [&] { return ExchangeOverNetwork(connector, packet); });
}

void ExchangeEachPacket(Connector& connector, const Packet& packet,
                        const RecordCallback& callback) {
    Dispatch(
        connector, [&] { ExchangeEachPacketOverUsb(connector, packet, callback); },
        [&] { ExchangeEachPacketOverNetwork(connector, packet, callback); });
}

void ExchangeEachChunk(Connector& connector, const Packet& packet, const ChunkCallback& callback) {
    Dispatch(
        connector, [&] { ExchangeEachChunkOverUsb(connector, packet, callback); },
        [&] { ExchangeEachChunkOverNetwork(connector, packet, callback); });
}

}  // namespace HvBidi
