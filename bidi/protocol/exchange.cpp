#include "protocol/exchange.h"

#include <chrono>
#include <memory>
#include <stdexcept>

#include "error/error.h"
#include "protocol/reply_deadline.h"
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

// Passes receives through while the printer keeps the exchange moving. Once no record that
// advances it came for the stream's receive wait, 1005: packets of another id, empty packets or
// padding streamed without end must not hold the caller.
class ProgressStream : public Stream {
  public:
    explicit ProgressStream(Stream& stream)
        : stream_(stream), wait_(stream.ReceiveWait()), last_(stream.Now()) {}

    bool Send(const void* data, std::uint64_t size) override { return stream_.Send(data, size); }
    std::size_t Receive(std::uint8_t* begin, std::uint8_t* end, bool& ok) override {
        if (stream_.Now() - last_ >= wait_) {
            throw Error::Timeout();
        }
        return stream_.Receive(begin, end, ok);
    }
    void Advanced() { last_ = stream_.Now(); }

  private:
    Stream& stream_;
    std::chrono::milliseconds wait_;
    std::chrono::steady_clock::time_point last_;
};

// An open stream with the sent request and an input stream over it; released on every way out.
struct Session {
    std::unique_ptr<Stream> stream;
    std::unique_ptr<ReplyDeadline> deadline;  // on the network
    std::unique_ptr<ProgressStream> progress;
    std::unique_ptr<BasicInputStream> in;

    void Read(std::size_t buffer_size) {
        progress = std::make_unique<ProgressStream>(deadline ? *deadline : *stream);
        in = std::make_unique<BasicInputStream>(*progress, buffer_size);
    }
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
    s.Read(UsbReadBufferSize(connector.MaxPacketSize()));
    return s;
}

Session StartNetwork(Connector& connector, const Packet& packet) {
    Session s;
    s.stream = Checked(connector.OpenNetworkStream(kCommandPort));
    Send(*s.stream, WrapNetworkFrame(EncodePacket(packet, connector)));
    s.deadline =
        std::make_unique<ReplyDeadline>(*s.stream, kMaxBufferedLength, packet.ExpectedReplies());
    s.Read(kNetworkReadBuffer);
    return s;
}

// Keeps reply packets for the caller within the byte limit, counted record by record as they
// are read so that one packet of endless records cannot grow past it; a packet without records
// is dropped.
class HeldPackets {
  public:
    explicit HeldPackets(std::uint64_t limit) : limit_(limit) {}

    void Count(const Command& c) {
        held_ += kRecordHeadSize + c.data.size();
        if (held_ > limit_) {
            throw Error::InvalidReply();
        }
    }
    void Keep(ReplyPacket&& p) {
        if (!p.commands.empty()) {
            packets_.push_back(std::move(p));
        }
    }
    std::vector<ReplyPacket> Take() { return std::move(packets_); }

  private:
    std::uint64_t limit_;
    std::uint64_t held_ = 0;
    std::vector<ReplyPacket> packets_;
};

// Reads packets until `expected` records of matching packets have been handed to `read`, which
// reads one record and returns; `match` tells it whether to deliver, `needed` whether the record
// is one the request still waits for. Only those move the exchange on: a packet whose records
// never end holds the call no longer than the wait.
template <class ReadRecord>
void StreamUsbRecords(Session& s, std::uint32_t id, std::size_t expected, ReadRecord read) {
    std::size_t received = 0;
    while (received < expected) {
        const bool match = ReadPacketHeader(*s.in).id == id;
        while (ReadRecordMarker(*s.in)) {
            const bool needed = match && received < expected;
            read(match, needed);
            if (needed) {
                ++received;
                s.progress->Advanced();
            }
        }
        ReadTrailer(*s.in);
    }
}

// Reads frames until `expected` records of matching packets have been handed to `deliver`.
template <class Deliver>
void NetworkPackets(Session& s, std::uint32_t id, std::size_t expected, Deliver deliver) {
    std::size_t received = 0;
    while (received < expected) {
        const std::vector<std::uint8_t> frame =
            ReadNetworkFrame(*s.in, [&](std::uint32_t length) { s.deadline->Announced(length); });
        for (auto& p : ParsePackets(frame)) {
            if (p.header.id == id && !p.commands.empty()) {
                if (received < expected) {
                    s.progress->Advanced();
                }
                received += p.commands.size();
                deliver(std::move(p));
            }
        }
    }
}

}  // namespace

std::vector<ReplyPacket> ExchangeOverUsb(Connector& connector, const Packet& packet,
                                         std::uint64_t held_limit) {
    Session s = StartUsb(connector, packet);
    HeldPackets held(held_limit);
    const std::size_t expected = packet.ExpectedReplies();
    std::size_t received = 0;
    while (received < expected) {
        ReplyPacket p;
        p.header = ReadPacketHeader(*s.in);
        const bool match = p.header.id == packet.header.id;
        while (ReadRecordMarker(*s.in)) {
            Command c = ReadCommand(*s.in);
            if (!match) {
                continue;
            }
            held.Count(c);
            if (received < expected) {
                ++received;
                s.progress->Advanced();
            }
            p.commands.push_back(std::move(c));
        }
        p.trailer = ReadTrailer(*s.in);
        held.Keep(std::move(p));
    }
    return held.Take();
}

std::vector<ReplyPacket> ExchangeOverNetwork(Connector& connector, const Packet& packet,
                                             std::uint64_t held_limit) {
    Session s = StartNetwork(connector, packet);
    HeldPackets held(held_limit);
    NetworkPackets(s, packet.header.id, packet.ExpectedReplies(), [&](ReplyPacket&& p) {
        for (const Command& c : p.commands) {
            held.Count(c);
        }
        held.Keep(std::move(p));
    });
    return held.Take();
}

void ExchangeEachPacketOverUsb(Connector& connector, const Packet& packet,
                               const RecordCallback& callback) {
    Session s = StartUsb(connector, packet);
    StreamUsbRecords(s, packet.header.id, packet.ExpectedReplies(), [&](bool match, bool) {
        Command c = ReadCommand(*s.in);
        if (match && callback) {
            callback(c);
        }
    });
}

void ExchangeEachPacketOverNetwork(Connector& connector, const Packet& packet,
                                   const RecordCallback& callback) {
    Session s = StartNetwork(connector, packet);
    NetworkPackets(s, packet.header.id, packet.ExpectedReplies(), [&](ReplyPacket&& p) {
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
    // Every chunk of a record the request waits for moves the exchange on, so that a long
    // record that arrives slowly is not taken for a printer that sends nothing useful.
    const ChunkCallback advancing = [&](unsigned tag, const unsigned char* data,
                                        std::uint64_t size) {
        s.progress->Advanced();
        if (callback) {
            callback(tag, data, size);
        }
    };
    StreamUsbRecords(s, packet.header.id, packet.ExpectedReplies(), [&](bool match, bool needed) {
        ReadCommandInChunks(*s.in, !match ? kDropChunks : needed ? advancing : callback);
    });
}

void ExchangeEachChunkOverNetwork(Connector& connector, const Packet& packet,
                                  const ChunkCallback& callback) {
    Session s = StartNetwork(connector, packet);
    NetworkPackets(s, packet.header.id, packet.ExpectedReplies(), [&](ReplyPacket&& p) {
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
