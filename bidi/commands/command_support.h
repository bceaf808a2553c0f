// Helpers every command family shares: building payloads at fixed offsets, picking the answer
// record out of the reply packets, result codes, bounded reads, checksums and bounded texts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "protocol/packet.h"

namespace HvBidi {

// The maintenance-mode record that most commands send ahead of their own, and its answer.
inline constexpr std::uint16_t kMaintenanceModeTag = 22;
inline constexpr std::uint16_t kMaintenanceModeReplyTag = 48;
inline constexpr std::size_t kMaintenanceModeSize = 8;

// No record payload is shorter than this.
inline constexpr std::size_t kMinimumPayload = 8;
// The shortest answer a result-code command accepts unless its table says otherwise.
inline constexpr std::size_t kResultReplyMinimum = 16;

// The command id of a moment of the steady clock: 10 ms ticks, modulo 0xFFFFFFFF (not 2^32).
std::uint32_t CommandIdAt(std::chrono::nanoseconds steady_time);

// ---- Request payloads ----

// A zero-filled payload of `size` bytes, extended to the 8-byte minimum.
std::vector<std::uint8_t> ZeroPayload(std::size_t size);

// Appends the maintenance-mode record (tag 22, eight zero bytes, answered by tag 48).
Packet& AddMaintenanceMode(Packet& packet);
// A request of the maintenance-mode record followed by the command's own record.
Packet InMaintenanceMode(std::uint32_t id, std::uint16_t tag, std::vector<std::uint8_t> payload);

// Writes at a fixed offset of a payload; a value that does not fit raises 1000, so a caller's
// argument can never write past its field.
void PutU8(std::span<std::uint8_t> out, std::size_t offset, std::uint8_t value);
void PutBE16(std::span<std::uint8_t> out, std::size_t offset, std::uint16_t value);
void PutBE32(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t value);
void PutBE64(std::span<std::uint8_t> out, std::size_t offset, std::uint64_t value);
void PutBytes(std::span<std::uint8_t> out, std::size_t offset, hv::bytes::Bytes bytes);
// Text into a field of `field_size` bytes: cut to the field, the rest zero-filled.
void PutText(std::span<std::uint8_t> out, std::size_t offset, std::size_t field_size,
             std::string_view text);

// The low 8 bits of a value, the part of an argument that reaches a one-byte field.
template <class T>
constexpr std::uint8_t LowByte(T value) {
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) & 0xFF);
}

// A caller's argument that fails its check raises 1000 before anything is sent.
void RequireArgument(bool ok);

// ---- Caller texts ----

// A caller's text up to its NUL, never looking further than `bound` bytes (a fixed field's
// length). A null pointer raises 1000.
std::string_view BoundedText(const char* text, std::size_t bound);

// ---- Replies ----

// The first record with `tag`, scanning the packets in received order and each packet's
// records in order; null when none has it. Any tag, 0 included, is a real tag.
const Command* FindFirstRecord(std::span<const ReplyPacket> replies, std::uint16_t tag);
// The same; no such record raises 1006.
const Command& AnswerRecord(std::span<const ReplyPacket> replies, std::uint16_t tag);

// The big-endian signed result code of bytes 0-3 of an answer; an answer shorter than
// `minimum` (at least 4) raises 1006.
std::int32_t ResultCode(const Command& answer, std::size_t minimum = kResultReplyMinimum);
// The result code of the first record with `tag`; a missing or short one raises 1006.
std::int32_t ResultOfReply(std::span<const ReplyPacket> replies, std::uint16_t tag,
                           std::size_t minimum = kResultReplyMinimum);

// Bounded reads of received data: a value whose bytes do not all lie inside reads as 0.
inline std::uint8_t GetU8(hv::bytes::Bytes data, std::size_t offset) {
    return hv::bytes::U8At(data, offset);
}
inline std::uint16_t GetBE16(hv::bytes::Bytes data, std::size_t offset) {
    return hv::bytes::BE16At(data, offset);
}
inline std::uint32_t GetBE32(hv::bytes::Bytes data, std::size_t offset) {
    return hv::bytes::BE32At(data, offset);
}
inline std::uint64_t GetBE64(hv::bytes::Bytes data, std::size_t offset) {
    return hv::bytes::BE64At(data, offset);
}
// Received text in a field: up to its first NUL, never past the field or the data.
std::string_view GetText(hv::bytes::Bytes data, std::size_t offset, std::size_t field_size);

// The sum modulo 2^32 of the data read as big-endian 32-bit words; a last partial word is
// filled with zero bytes at its end. Nothing past the data is read.
std::uint32_t AdditiveChecksum(hv::bytes::Bytes data);

}  // namespace HvBidi
