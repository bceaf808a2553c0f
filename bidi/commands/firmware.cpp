/*
 * Checks caller-supplied firmware parts and encodes each one into a record. A record holds the
 * type byte, the reserved byte, two zero bytes, the big-endian size and version, the data, and a
 * big-endian checksum of the data. CheckPart guards a single part, and CheckFirmwareParts runs it
 * over the whole list while summing the record sizes against the update cap. MakeUpdate calls
 * CheckFirmwareParts before encoding anything, then adds the maintenance-mode record and one
 * record per part. The two public variants differ only in the highest part type they accept.
 */
#include "commands/firmware.h"

#include <cstring>

#include "commands/command_support.h"
#include "error/error.h"

namespace HvBidi {

namespace {

void CheckPart(const hvbidi_firmware_part& part, std::int32_t max_type) {
    // type - 1 taken unsigned also refuses 0 and every negative type.
    const auto type_index = static_cast<std::uint32_t>(part.type) - 1u;
    // With max_type 8, type 0 wraps to 0xFFFFFFFF and type 9 gives 8, so both are refused, while
    // type 8 gives 7 and passes. The size cap keeps size + 16 within the 32-bit record length.
    if (type_index >= static_cast<std::uint32_t>(max_type) || part.reserved != 0 ||
        part.size == 0 || part.data == nullptr || part.size > kMaxFirmwarePartSize) {
        throw Error::InvalidArgument();
    }
}

std::vector<std::uint8_t> Encode(const hvbidi_firmware_part& part, std::int32_t max_type) {
    CheckPart(part, max_type);
    const std::size_t size = part.size;
    const hv::bytes::Bytes data(part.data, size);
    // The vector is zero-filled, so bytes 2 and 3 stay zero; 5 data bytes give a record of 5 + 16
    // = 21 bytes, with no padding.
    std::vector<std::uint8_t> out(size + kFirmwarePartOverhead, 0);
    out[0] = LowByte(part.type);
    out[1] = LowByte(part.reserved);
    hv::bytes::StoreBE32(out.data() + 4, part.size);
    hv::bytes::StoreBE32(out.data() + 8, part.version);
    std::memcpy(out.data() + kFirmwarePartHeadSize, data.data(), size);
    // The tests show this is the sum of the data read as big-endian 32-bit words, with a last
    // partial word zero-filled and the sum wrapping at 2^32.
    hv::bytes::StoreBE32(out.data() + kFirmwarePartHeadSize + size, AdditiveChecksum(data));
    return out;
}

Packet MakeUpdate(const hvbidi_firmware_part* parts, std::uint64_t count, std::uint32_t id,
                  std::int32_t max_type) {
    // The whole list is checked first, so an invalid part anywhere throws before any record is
    // built.
    CheckFirmwareParts(parts, count, max_type);
    Packet packet = Packet::Request(id);
    AddMaintenanceMode(packet);
    packet.fields.reserve(static_cast<std::size_t>(count) + 1);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Passing false means these records get no reply of their own; only the maintenance-mode
        // record is answered.
        packet.Add(kFirmwarePartTag, Encode(parts[i], max_type), false);
    }
    return packet;
}

}  // namespace

std::size_t CheckFirmwareParts(const hvbidi_firmware_part* parts, std::uint64_t count,
                               std::int32_t max_type) {
    // A null list is accepted only with count 0, which returns 0.
    if (count != 0 && parts == nullptr) {
        throw Error::InvalidArgument();
    }
    std::size_t total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        CheckPart(parts[i], max_type);
        // Each part adds at least 17 bytes, so the loop ends long before total could wrap.
        total += std::size_t{parts[i].size} + kFirmwarePartOverhead;
        if (total > kMaxFirmwareUpdateSize) {
            throw Error::InvalidArgument();
        }
    }
    return total;
}

std::vector<std::uint8_t> EncodeFirmwarePart(const hvbidi_firmware_part& part) {
    return Encode(part, kMaxFirmwarePartType);
}

std::vector<std::uint8_t> EncodeFirmwarePartHvq500(const hvbidi_firmware_part& part) {
    return Encode(part, kMaxFirmwarePartTypeHvq500);
}

Packet MakeUpdateFirmwareCommand(const hvbidi_firmware_part* parts, std::uint64_t count,
                                 std::uint32_t id) {
    return MakeUpdate(parts, count, id, kMaxFirmwarePartType);
}

Packet MakeUpdateFirmwareHvq500Command(const hvbidi_firmware_part* parts, std::uint64_t count,
                                       std::uint32_t id) {
    return MakeUpdate(parts, count, id, kMaxFirmwarePartTypeHvq500);
}

}  // namespace HvBidi
