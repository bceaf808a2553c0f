/*
 * Encodes request packets into the bytes sent to a printer: a zero lead-in, the header record, one
 * tagged record per field, the trailer record and zero padding whose size depends on the printer
 * model's transfer settings. It also wraps a finished packet in the network frame. The connector
 * overload first consults PadsEveryPacketAlike, then reads the model from the device id and falls
 * back to the spooler driver. Transfer settings come from a table keyed by model code.
 */
#include "protocol/packet.h"

#include <limits>
#include <unordered_map>

#include "error/error.h"
#include "protocol/padding_rule.h"
#include "transport/connector.h"

namespace HvBidi {
namespace {

// The largest length a 32-bit field can carry; sums are kept in 64 bits and compared against it,
// so an overflow is refused instead of wrapping.
constexpr std::uint64_t kMaxLength32 = std::numeric_limits<std::uint32_t>::max();

// Fields are reserve, block, tail and tail_first: the large rule adds the 2048-byte tail and then
// rounds up to 10240, while the small rule rounds up to 2048 and then adds the tail.
constexpr TransferSettings kLargeBlock{10240, 10240, 2048, true};
constexpr TransferSettings kSmallBlock{6528, 2048, 2048, false};

// Built once at load and never changed afterwards.
const std::unordered_map<std::int32_t, TransferSettings> kTransferSettings{
    {0, kLargeBlock}, {1, kSmallBlock}, {2, kSmallBlock}, {3, kSmallBlock}, {4, kSmallBlock},
    {5, kSmallBlock}, {6, kSmallBlock}, {7, kSmallBlock}, {8, kLargeBlock},
};

// Codes outside the table pad like the table's last row.
constexpr const TransferSettings& kLastRow = kLargeBlock;

}  // namespace

std::vector<std::uint8_t> Field::Encode(const Field& field) {
    const auto& data = field.command.data;
    // Checked first so that the cast of the size to 32 bits below cannot truncate.
    if (data.size() > kMaxLength32) {
        throw Error::InvalidArgument();
    }
    std::vector<std::uint8_t> out;
    out.reserve(kRecordHeadSize + data.size());
    hv::bytes::Writer w(out);
    w.Append(znp::RecordHeader(field.command.tag, static_cast<std::uint32_t>(data.size())));
    w.Append(data);
    return out;
}

// Only fields flagged expects_reply count; three fields with one of them unflagged give 2.
std::size_t Packet::ExpectedReplies() const {
    std::size_t n = 0;
    for (const auto& f : fields) {
        n += f.expects_reply ? 1 : 0;
    }
    return n;
}

// Bytes 0 to 4 hold the marker, 5 the type, 6 the kind and 8 to 11 the big-endian id; byte 7 and
// any later bytes stay zero from the value-initialized array.
std::array<std::uint8_t, kHeaderSize> Packet::EncodeHeader(const PacketHeader& header) {
    std::array<std::uint8_t, kHeaderSize> out{};
    std::copy(kHeaderMarker.begin(), kHeaderMarker.end(), out.begin());
    out[5] = header.type;
    out[6] = header.kind;
    hv::bytes::StoreBE32(&out[8], header.id);
    return out;
}

std::array<std::uint8_t, kTrailerSize> Packet::EncodeTrailer(const PacketTrailer& trailer) {
    std::array<std::uint8_t, kTrailerSize> out{};
    std::copy(kTrailerMarker.begin(), kTrailerMarker.end(), out.begin());
    out[5] = trailer.type;
    hv::bytes::StoreBE32(&out[8], trailer.id);
    return out;
}

// A code missing from the map takes kLastRow, so a cast value of 9 pads like code 8.
const TransferSettings& TransferSettingsFor(PrinterModel model) {
    const auto it = kTransferSettings.find(static_cast<std::int32_t>(model));
    return it == kTransferSettings.end() ? kLastRow : it->second;
}

std::uint64_t PaddedLength(std::uint64_t unpadded, const TransferSettings& s) {
    // Lengths stay far below 2^63 before the check, so none of the sums can wrap.
    if (unpadded > kMaxLength32 || s.block == 0) {
        throw Error::InvalidArgument();
    }
    std::uint64_t n = unpadded;
    // A length that is already a multiple of the block still gains a whole block. For example, 100
    // bytes under the large rule become 100+2048=2148 and then 10240; under the small rule they
    // become 2048 and then 4096.
    if (s.tail_first) {
        n += s.tail;
        n += s.block - n % s.block;
    } else {
        n += s.block - n % s.block;
        n += s.tail;
    }
    // Padding can push a length that was under the limit over it, so the result is checked again.
    if (n > kMaxLength32) {
        throw Error::InvalidArgument();
    }
    return n;
}

std::vector<std::uint8_t> EncodePacket(const Packet& packet, PrinterModel model) {
    return EncodePacket(packet, TransferSettingsFor(model));
}

std::vector<std::uint8_t> EncodePacket(const Packet& packet, const TransferSettings& settings) {
    // Every length is checked before a byte is written, so an oversized request is refused
    // without building it.
    std::uint64_t unpadded = kLeadInSize + kHeaderSize + kTrailerSize;
    for (const auto& f : packet.fields) {
        const std::uint64_t size = f.command.data.size();
        if (size > kMaxLength32) {
            throw Error::InvalidArgument();
        }
        unpadded += kRecordHeadSize + size;
        if (unpadded > kMaxLength32) {
            throw Error::InvalidArgument();
        }
    }
    const std::uint64_t padded = PaddedLength(unpadded, settings);

    std::vector<std::uint8_t> out;
    // padded is the exact final size, so the reservation always covers the whole output.
    out.reserve(static_cast<std::size_t>(std::max(settings.reserve, padded)));
    hv::bytes::Writer w(out);
    w.Zeros(kLeadInSize);
    w.Append(Packet::EncodeHeader(packet.header));
    for (const auto& f : packet.fields) {
        w.Append(
            znp::RecordHeader(f.command.tag, static_cast<std::uint32_t>(f.command.data.size())));
        w.Append(f.command.data);
    }
    w.Append(Packet::EncodeTrailer(packet.trailer));
    // Zero fill up to the padded length, so out.size() equals padded.
    w.Zeros(static_cast<std::size_t>(padded - unpadded));
    return out;
}

PrinterModel ModelOfConnector(communications::Connector& connector) {
    try {
        // A device id that is read but matches no name yields kUnknown without consulting the
        // spooler; only an exception leads to the fallback.
        return ModelCodeFromName(connector.ModelName());
    } catch (...) {
        // Any failure of the device id falls back to the spooler driver.
    }
    const std::string name = connector.Name();
    if (name.empty()) {
        // Opened by network address: there is no spooler printer to ask.
        return PrinterModel::kUnknown;
    }
    // Spooler errors propagate; a printer missing from the spooler raises 1001.
    return ModelCodeFromName(InternalModelNameOfPrinter(name));
}

std::vector<std::uint8_t> EncodePacket(const Packet& packet, communications::Connector& connector) {
    // The desktop tools' build pads every packet alike and never asks which model it goes to.
    if (PadsEveryPacketAlike()) {
        return EncodePacket(packet, kToolPadding);
    }
    return EncodePacket(packet, ModelOfConnector(connector));
}

// The frame header is 8 bytes, so a 100-byte packet becomes 108 bytes with a length field of 00 00
// 00 64.
std::vector<std::uint8_t> WrapNetworkFrame(hv::bytes::Bytes packet) {
    if (packet.size() > kMaxLength32) {
        throw Error::InvalidArgument();
    }
    std::vector<std::uint8_t> out;
    out.reserve(8 + packet.size());
    hv::bytes::Writer w(out);
    w.U8(0x40);
    w.U8(0x40);
    w.BE16(0);
    w.BE32(static_cast<std::uint32_t>(packet.size()));
    w.Append(packet);
    return out;
}

std::uint32_t ReadUint32BE(hv::bytes::Bytes bytes) {
    // Fewer than four bytes gives 0, which the caller cannot tell apart from a stored zero.
    return bytes.size() < 4 ? 0 : hv::bytes::LoadBE32(bytes.data());
}

}  // namespace HvBidi
