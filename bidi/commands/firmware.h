// Firmware parts as the update commands send them: the checks on a caller's part list, the
// encoded record of one part with its checksum, and the update packets of both model variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "include/hvbidi.h"
#include "protocol/packet.h"

namespace HvBidi {

// One encoded part travels in one record of this tag, sent without a reply of its own.
inline constexpr std::uint16_t kFirmwarePartTag = 26;
// Type, reserved, two zero bytes, size and version ahead of the data; the checksum after it.
inline constexpr std::size_t kFirmwarePartHeadSize = 12;
inline constexpr std::size_t kFirmwarePartOverhead = 16;
// The largest part whose encoded record still fits the 32-bit record length.
inline constexpr std::uint64_t kMaxFirmwarePartSize = 0xFFFFFFFFu - kFirmwarePartOverhead;
// The whole update is built in memory before it is sent; anything larger is refused.
inline constexpr std::size_t kMaxFirmwareUpdateSize = std::size_t{256} << 20;
// The highest part type each update accepts.
inline constexpr std::int32_t kMaxFirmwarePartType = 8;
inline constexpr std::int32_t kMaxFirmwarePartTypeHvq500 = 9;

// Checks every part before any is encoded and returns the bytes their records will take
// (size + 16 each). A null list with parts in it, a type outside 1..max_type, a reserved field
// that is not 0, size 0, null data, a part too large for its record or a total above
// kMaxFirmwareUpdateSize raise 1000. No part's data is read.
std::size_t CheckFirmwareParts(const hvbidi_firmware_part* parts, std::uint64_t count,
                               std::int32_t max_type);

// The record data of one part: size + 16 bytes. Invalid parts raise 1000 as above.
std::vector<std::uint8_t> EncodeFirmwarePart(const hvbidi_firmware_part& part);
std::vector<std::uint8_t> EncodeFirmwarePartHvq500(const hvbidi_firmware_part& part);

// The maintenance-mode record, then one record per part in list order. Every part is checked
// before the first is encoded, so an invalid one anywhere fails the whole update.
Packet MakeUpdateFirmwareCommand(const hvbidi_firmware_part* parts, std::uint64_t count,
                                 std::uint32_t id);
Packet MakeUpdateFirmwareHvq500Command(const hvbidi_firmware_part* parts, std::uint64_t count,
                                       std::uint32_t id);

}  // namespace HvBidi
