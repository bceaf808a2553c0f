/*
 * Shared helpers for the command builders and decoders. They cover command ids from the steady
 * clock, big-endian field writers that check their bounds against a payload span, request packets
 * led by a maintenance-mode record, and lookup of the answer record and its result code across
 * reply packets. The writers raise InvalidArgument when a field would run past the span; the
 * readers raise InvalidReply when the answer is missing or too short.
 */
#include "commands/command_support.h"

#include <algorithm>
#include <cstring>

#include "error/error.h"

namespace HvBidi {

namespace {

constexpr std::int64_t kNanosecondsPerTick = 10'000'000;
constexpr std::uint64_t kCommandIdModulus = 0xFFFFFFFFull;

std::uint8_t* FieldAt(std::span<std::uint8_t> out, std::size_t offset, std::size_t size) {
    // Compares against the space left after `offset` rather than computing offset + size, which
    // could wrap. For example, a 16-byte span with offset 14 and size 4 throws, because 4 > 2.
    if (offset > out.size() || size > out.size() - offset) {
        throw Error::InvalidArgument();
    }
    return out.data() + offset;
}

}  // namespace

std::uint32_t CommandIdAt(std::chrono::nanoseconds steady_time) {
    const std::int64_t ticks = steady_time.count() / kNanosecondsPerTick;
    // Ids run from 0 to 0xFFFFFFFE; a tick count of exactly 0xFFFFFFFF wraps back to 0.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ticks) % kCommandIdModulus);
}

void RequireArgument(bool ok) {
    if (!ok) {
        throw Error::InvalidArgument();
    }
}

std::vector<std::uint8_t> ZeroPayload(std::size_t size) {
    // Sizes below kMinimumPayload are raised to it; larger sizes are kept as they are.
    return std::vector<std::uint8_t>(std::max(size, kMinimumPayload), 0);
}

Packet& AddMaintenanceMode(Packet& packet) {
    return packet.Add(kMaintenanceModeTag, std::vector<std::uint8_t>(kMaintenanceModeSize, 0));
}

Packet InMaintenanceMode(std::uint32_t id, std::uint16_t tag, std::vector<std::uint8_t> payload) {
    Packet packet = Packet::Request(id);
    AddMaintenanceMode(packet);
    // The maintenance-mode record always comes before the command's own record.
    return packet.Add(tag, std::move(payload));
}

void PutU8(std::span<std::uint8_t> out, std::size_t offset, std::uint8_t value) {
    *FieldAt(out, offset, 1) = value;
}

void PutBE16(std::span<std::uint8_t> out, std::size_t offset, std::uint16_t value) {
    hv::bytes::StoreBE16(FieldAt(out, offset, 2), value);
}

void PutBE32(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t value) {
    hv::bytes::StoreBE32(FieldAt(out, offset, 4), value);
}

void PutBE64(std::span<std::uint8_t> out, std::size_t offset, std::uint64_t value) {
    std::uint8_t* p = FieldAt(out, offset, 8);
    // Writing the high word first gives a big-endian 64-bit value.
    hv::bytes::StoreBE32(p, static_cast<std::uint32_t>(value >> 32));
    hv::bytes::StoreBE32(p + 4, static_cast<std::uint32_t>(value));
}

void PutBytes(std::span<std::uint8_t> out, std::size_t offset, hv::bytes::Bytes bytes) {
    std::uint8_t* p = FieldAt(out, offset, bytes.size());
    // An empty view may have a null data pointer, so memcpy is skipped for it.
    if (!bytes.empty()) {
        std::memcpy(p, bytes.data(), bytes.size());
    }
}

void PutText(std::span<std::uint8_t> out, std::size_t offset, std::size_t field_size,
             std::string_view text) {
    std::uint8_t* p = FieldAt(out, offset, field_size);
    // Longer text is cut to the field size, and shorter text is zero-padded: "AB" in an 8-byte
    // field becomes A, B and six zero bytes. Text that fills the field has no terminating zero.
    const std::size_t n = std::min(text.size(), field_size);
    std::memset(p, 0, field_size);
    if (n != 0) {
        std::memcpy(p, text.data(), n);
    }
}

std::string_view BoundedText(const char* text, std::size_t bound) {
    if (text == nullptr) {
        throw Error::InvalidArgument();
    }
    // strnlen reads at most `bound` characters, so text with no terminator within that range is
    // cut at `bound`.
    return {text, strnlen(text, bound)};
}

const Command* FindFirstRecord(std::span<const ReplyPacket> replies, std::uint16_t tag) {
    // Searches packets in received order and records in order within each packet; the first match
    // wins, even if it is too short to be used.
    for (const ReplyPacket& packet : replies) {
        for (const Command& record : packet.commands) {
            if (record.tag == tag) {
                return &record;
            }
        }
    }
    return nullptr;
}

const Command& AnswerRecord(std::span<const ReplyPacket> replies, std::uint16_t tag) {
    const Command* answer = FindFirstRecord(replies, tag);
    if (answer == nullptr) {
        throw Error::InvalidReply();
    }
    return *answer;
}

std::int32_t ResultCode(const Command& answer, std::size_t minimum) {
    // At least 4 bytes are always needed for the result code, even when `minimum` is smaller.
    if (answer.data.size() < std::max<std::size_t>(minimum, 4)) {
        throw Error::InvalidReply();
    }
    return static_cast<std::int32_t>(hv::bytes::LoadBE32(answer.data.data()));
}

std::int32_t ResultOfReply(std::span<const ReplyPacket> replies, std::uint16_t tag,
                           std::size_t minimum) {
    return ResultCode(AnswerRecord(replies, tag), minimum);
}

std::string_view GetText(hv::bytes::Bytes data, std::size_t offset, std::size_t field_size) {
    // An offset past the end yields an empty view rather than raising, and a field that runs past
    // the end is clipped to the data that remains.
    if (offset >= data.size()) {
        return {};
    }
    return hv::bytes::FixedText(data.subspan(offset, std::min(field_size, data.size() - offset)));
}

std::uint32_t AdditiveChecksum(hv::bytes::Bytes data) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
    // Adds whole big-endian 32-bit words, wrapping modulo 2^32. For 01 02 03 04 05 the sum is
    // 0x01020304 plus 0x05000000 (the tail padded with zeros on the right), giving 0x06020304.
    for (; i + 4 <= data.size(); i += 4) {
        sum += hv::bytes::LoadBE32(data.data() + i);
    }
    if (i < data.size()) {
        std::uint8_t last[4] = {0, 0, 0, 0};
        std::memcpy(last, data.data() + i, data.size() - i);
        sum += hv::bytes::LoadBE32(last);
    }
    return sum;
}

}  // namespace HvBidi
