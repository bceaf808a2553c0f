// Request and reply packets of the command protocol and their encoding into the bytes sent:
// lead-in, header, tagged records, trailer, the model's padding, and the network frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/bytes.h"
#include "printformat/format.h"
#include "protocol/model.h"

namespace HvBidi {

namespace communications {
class Connector;
}

// A packet is framed as a print-data job (the printer reads both through one door): the lead-in,
// the start and end records and the "##" record header are the print-data format's. Its records
// are not padded to four bytes as print-data records are, so the record writers stay apart.
inline constexpr std::array<std::uint8_t, 5> kHeaderMarker{znp::kJobPrefix[0], znp::kJobPrefix[1],
                                                           znp::kJobPrefix[2], znp::kJobPrefix[3],
                                                           znp::kStartMark};
inline constexpr std::array<std::uint8_t, 5> kTrailerMarker{
    znp::kJobPrefix[0], znp::kJobPrefix[1], znp::kJobPrefix[2], znp::kJobPrefix[3], znp::kEndMark};

// One tagged record: on the wire "##", the tag and the data length (both big-endian), the data.
struct Command {
    std::uint16_t tag = 0;
    std::vector<std::uint8_t> data;

    friend bool operator==(const Command&, const Command&) = default;
};

// One entry of a request packet. The reply flag is not sent; the exchange counts it to know how
// many reply records to wait for.
struct Field {
    Command command;
    bool expects_reply = true;

    // The tagged record bytes; data longer than the 32-bit length field raises 1000.
    static std::vector<std::uint8_t> Encode(const Field& field);
};

struct PacketHeader {
    std::uint8_t type = 0;
    std::uint8_t kind = 0;
    std::uint32_t id = 0;

    friend bool operator==(const PacketHeader&, const PacketHeader&) = default;
};

struct PacketTrailer {
    std::uint8_t type = 0;  // the trailer byte
    std::uint32_t id = 0;

    friend bool operator==(const PacketTrailer&, const PacketTrailer&) = default;
};

inline constexpr std::uint8_t kRequestType = znp::kStartType;
inline constexpr std::uint8_t kRequestKind = 0x43;
inline constexpr std::size_t kLeadInSize = znp::kLeadingZeros;
inline constexpr std::size_t kHeaderSize = znp::kStartRecordSize;
inline constexpr std::size_t kTrailerSize = znp::kEndRecordSize;
inline constexpr std::size_t kRecordHeadSize = znp::kRecordHeaderSize;
inline constexpr std::uint16_t kCommandPort = 48000;

// A request packet as a builder returns it and the exchange takes it.
struct Packet {
    PacketHeader header;
    std::vector<Field> fields;
    PacketTrailer trailer;

    // An empty request with the header and trailer every request of the library carries.
    static Packet Request(std::uint32_t id) {
        return Packet{{kRequestType, kRequestKind, id}, {}, {0, id}};
    }
    // Appends a field and returns the packet, for builders.
    Packet& Add(std::uint16_t tag, std::vector<std::uint8_t> data, bool expects_reply = true) {
        fields.push_back(Field{Command{tag, std::move(data)}, expects_reply});
        return *this;
    }
    // How many reply records the request waits for.
    std::size_t ExpectedReplies() const;

    static std::array<std::uint8_t, kHeaderSize> EncodeHeader(const PacketHeader& header);
    static std::array<std::uint8_t, kTrailerSize> EncodeTrailer(const PacketTrailer& trailer);
};

// One reply packet; the exchange keeps only those whose header id is the request's id.
struct ReplyPacket {
    PacketHeader header;
    std::vector<Command> commands;
    PacketTrailer trailer;

    friend bool operator==(const ReplyPacket&, const ReplyPacket&) = default;
};

// How a model's packets are padded. The reserve is an allocation hint only.
struct TransferSettings {
    std::uint64_t reserve = 0;
    std::uint64_t block = 0;
    std::uint64_t tail = 0;
    bool tail_first = false;
};

// The entry of a model code; codes outside the table take the table's last row.
const TransferSettings& TransferSettingsFor(PrinterModel model);

// The length of a packet of `unpadded` bytes once padded; a result that does not fit the 32-bit
// length the transports carry raises 1000.
std::uint64_t PaddedLength(std::uint64_t unpadded, const TransferSettings& settings);

// The bytes to send for a packet to a printer of the given model.
std::vector<std::uint8_t> EncodePacket(const Packet& packet, PrinterModel model);
// The same with the padding given directly.
std::vector<std::uint8_t> EncodePacket(const Packet& packet, const TransferSettings& settings);

// The desktop tools' one rule for every printer: 2048 zero bytes after the end record, then 1 to
// 10240 zero bytes up to the next multiple of 10240.
inline constexpr TransferSettings kToolPadding{10240, 10240, 2048, true};

// The bytes to send through a connector: the model comes from the printer's device id, else from
// its spooler driver; a printer without a spooler name whose device id fails pads as code 0.
// In the desktop tools' library every packet takes kToolPadding.
std::vector<std::uint8_t> EncodePacket(const Packet& packet, communications::Connector& connector);

// The model code that decides the padding for this connector's printer.
PrinterModel ModelOfConnector(communications::Connector& connector);

// "@@", two zero bytes, the packet length big-endian, the packet; over 32 bits raises 1000.
std::vector<std::uint8_t> WrapNetworkFrame(hv::bytes::Bytes packet);

// Big-endian value of the first four bytes; 0 when there are fewer.
std::uint32_t ReadUint32BE(hv::bytes::Bytes bytes);

}  // namespace HvBidi
