/*
 * Builds and decodes the maintenance-mode query and the EEPROM block, push-button, start-print and
 * platen commands. Each Make* function fills a fixed-size payload with bounded puts; the store,
 * push-button, start-print and platen commands put their record behind the maintenance-mode record
 * through InMaintenanceMode, while the list and load requests send theirs alone. The Parse*
 * functions check the answer's length and result code before reading it. Each Bidi member hands
 * RunForResult or RunAndDecode a builder that takes the command id, together with the reply tag to
 * pick out. A stored block and a loaded block both carry a 32-bit length, the block bytes, then
 * the AdditiveChecksum of those bytes.
 */
#include "commands/eeprom_commands.h"

#include <utility>

#include "commands/bidi.h"
#include "commands/command_support.h"
#include "error/error.h"

namespace HvBidi {

namespace {

using Payload = std::vector<std::uint8_t>;

// Request tags and the tags their answers carry; no reply tag is derived from its request tag.
enum : std::uint16_t {
    kStoreBlockTag = 23,
    kLoadBlockTag = 28,
    kListBlocksTag = 85,
    kStartPrintTag = 137,
    kPlatenHeightTag = 160,
    kDrivePlatenTag = 161,
    kPushButtonTag = 162,

    kLoadBlockReply = 7,
    kStoreBlockReply = 9,
    kListBlocksReply = 38,
    kStartPrintReply = 89,
    kPlatenHeightReply = 106,
    kDrivePlatenReply = 107,
    kPushButtonReply = 108,
};

// A list answer is a 16-byte header then 16-byte entries; a block answer has a 20-byte header
// before its data.
constexpr std::size_t kListHeader = 16;
constexpr std::size_t kListEntry = 16;
constexpr std::size_t kBlockHeader = 20;

// Bounds the caller's data before any payload is sized from it.
void CheckSentSize(std::uint64_t size) {
    if (size > kMaxSentDataSize) {
        throw Error::InvalidArgument();
    }
}

}  // namespace

Packet MakeIsMaintenanceModeAcceptableCommand(std::uint32_t id) {
    // The maintenance-mode record alone is the query.
    Packet p = Packet::Request(id);
    AddMaintenanceMode(p);
    return p;
}

Packet MakeListEepromBlocksCommand(std::uint32_t id) {
    return Packet::Request(id).Add(kListBlocksTag, Payload(8, 0));
}

Packet MakeLoadEepromBlockDataCommand(std::int32_t block_id, std::uint32_t id) {
    Payload p(8, 0);
    // A negative id goes out as its two's-complement bit pattern, e.g. -1 as FF FF FF FF.
    PutBE32(p, 0, static_cast<std::uint32_t>(block_id));
    return Packet::Request(id).Add(kLoadBlockTag, std::move(p));
}

std::vector<std::uint8_t> EncodeEepromBlock(const EepromBlockView& block) {
    CheckSentSize(block.data.size());
    // Layout: header1, header2, length, data, checksum, 16 fixed bytes around the data; 5 data
    // bytes give a 21-byte payload with the checksum at 17.
    Payload p(16 + block.data.size(), 0);
    PutBE32(p, 0, static_cast<std::uint32_t>(block.header1));
    PutBE32(p, 4, static_cast<std::uint32_t>(block.header2));
    PutBE32(p, 8, static_cast<std::uint32_t>(block.data.size()));
    PutBytes(p, 12, block.data);
    // The checksum covers the data bytes only, not the headers or the length.
    PutBE32(p, 12 + block.data.size(), AdditiveChecksum(block.data));
    return p;
}

Packet MakeStoreEepromBlockDataCommand(const EepromBlockView& block, std::uint32_t id) {
    return InMaintenanceMode(id, kStoreBlockTag, EncodeEepromBlock(block));
}

Packet MakeEmulatePressingPushButtonCommand(std::int32_t button, std::uint32_t id) {
    Payload p(8, 0);
    // Only the low byte reaches the field, so 0x1FF is sent as 0xFF.
    PutU8(p, 0, LowByte(button));
    return InMaintenanceMode(id, kPushButtonTag, std::move(p));
}

Packet MakeStartPrintCommand(hv::bytes::Bytes data, std::uint32_t id) {
    CheckSentSize(data.size());
    // Short data is padded to the 8-byte minimum, so 3 bytes go out followed by 5 zeros.
    Payload p = ZeroPayload(data.size());
    PutBytes(p, 0, data);
    return InMaintenanceMode(id, kStartPrintTag, std::move(p));
}

Packet MakeAdjustPlatenHeightCommand(std::int32_t a, std::int32_t b, std::uint32_t id) {
    Payload p(16, 0);
    // Each argument keeps only its low byte; bytes 2-15 of the 16-byte payload stay zero.
    PutU8(p, 0, LowByte(a));
    PutU8(p, 1, LowByte(b));
    return InMaintenanceMode(id, kPlatenHeightTag, std::move(p));
}

Packet MakeDrivePlatenUnitCommand(std::int32_t a, std::uint32_t id) {
    Payload p(16, 0);
    PutU8(p, 0, LowByte(a));
    return InMaintenanceMode(id, kDrivePlatenTag, std::move(p));
}

std::vector<EepromBlockInfo> ParseEepromBlockList(hv::bytes::Bytes data) {
    if (data.size() < kListHeader) {
        throw Error::InvalidReply();
    }
    const auto result = static_cast<std::int32_t>(GetBE32(data, 0));
    // The count comes from a single byte, so a list holds at most 255 entries.
    const std::size_t count = data[4];
    // Covers the header plus count entries, e.g. count 2 needs 48 bytes; it runs before the result
    // check, so a short answer is InvalidReply even when its result is non-zero.
    if (data.size() < kListEntry * (count + 1)) {
        throw Error::InvalidReply();
    }
    if (result != 0) {
        throw Error(result);
    }
    std::vector<EepromBlockInfo> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kListHeader + kListEntry * i;
        // Each entry is two signed 32-bit values and an unsigned one at +8; bytes 12-15 of each
        // entry are not read.
        entries.push_back({static_cast<std::int32_t>(GetBE32(data, at)),
                           static_cast<std::int32_t>(GetBE32(data, at + 4)),
                           GetBE32(data, at + 8)});
    }
    return entries;
}

EepromBlock ParseEepromBlockData(hv::bytes::Bytes data) {
    if (data.size() < 4) {
        throw Error::InvalidReply();
    }
    // The result is checked as soon as 4 bytes exist, so a failing answer needs no block header.
    const auto result = static_cast<std::int32_t>(GetBE32(data, 0));
    if (result != 0) {
        throw Error(result);
    }
    // At least 24 bytes: the 20-byte header plus the checksum word of an empty block.
    if (data.size() < kBlockHeader + 4) {
        throw Error::InvalidReply();
    }
    // Compared in 64 bits, so a length near 2^32 cannot wrap past the check.
    const std::uint64_t length = GetBE32(data, 16);
    // The data and the 4-byte checksum right after it must fit; length 10 needs 34 bytes.
    if (data.size() < length + kBlockHeader + 4) {
        throw Error::InvalidReply();
    }
    const hv::bytes::Bytes bytes = data.subspan(kBlockHeader, static_cast<std::size_t>(length));
    // A checksum that differs from the sum of the returned bytes makes the whole answer
    // InvalidReply.
    if (AdditiveChecksum(bytes) != GetBE32(data, kBlockHeader + bytes.size())) {
        throw Error::InvalidReply();
    }
    // The two header values come from offsets 8 and 12, and the bytes are copied so the block
    // outlives data.
    return {static_cast<std::int32_t>(GetBE32(data, 8)),
            static_cast<std::int32_t>(GetBE32(data, 12)),
            std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

std::int32_t Bidi::IsMaintenanceModeAcceptable() const {
    // The result of the tag-48 answer is returned as it stands, non-zero included.
    return RunForResult(MakeIsMaintenanceModeAcceptableCommand, kMaintenanceModeReplyTag);
}

std::vector<EepromBlockInfo> Bidi::ListEepromBlocks() const {
    return RunAndDecode(MakeListEepromBlocksCommand, kListBlocksReply, ParseEepromBlockList);
}

EepromBlock Bidi::LoadEepromBlockData(std::int32_t block_id) const {
    return RunAndDecode(
        [&](std::uint32_t id) { return MakeLoadEepromBlockDataCommand(block_id, id); },
        kLoadBlockReply, ParseEepromBlockData);
}

void Bidi::StoreEepromBlockData(const EepromBlockView& block) const {
    const std::int32_t result =
        RunForResult([&](std::uint32_t id) { return MakeStoreEepromBlockDataCommand(block, id); },
                     kStoreBlockReply);
    // Unlike the other result commands here, a non-zero store result is thrown rather than
    // returned.
    if (result != 0) {
        throw Error(result);
    }
}

std::int32_t Bidi::EmulatePressingPushButton(std::int32_t button) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeEmulatePressingPushButtonCommand(button, id); },
        kPushButtonReply);
}

StartPrintReply Bidi::StartPrint(hv::bytes::Bytes data) const {
    return RunAndDecode([&](std::uint32_t id) { return MakeStartPrintCommand(data, id); },
                        kStartPrintReply,
                        [](hv::bytes::Bytes answer) {
                            // The answer needs 16 bytes; the signed result is read from 0 and an
                            // unsigned value from 4.
                            if (answer.size() < kResultReplyMinimum) {
                                throw Error::InvalidReply();
                            }
                            return StartPrintReply{static_cast<std::int32_t>(GetBE32(answer, 0)),
                                                   GetBE32(answer, 4)};
                        });
}

std::int32_t Bidi::AdjustPlatenHeight(std::int32_t a, std::int32_t b) const {
    return RunForResult([&](std::uint32_t id) { return MakeAdjustPlatenHeightCommand(a, b, id); },
                        kPlatenHeightReply);
}

std::int32_t Bidi::DrivePlatenUnit(std::int32_t a) const {
    return RunForResult([&](std::uint32_t id) { return MakeDrivePlatenUnitCommand(a, id); },
                        kDrivePlatenReply);
}

}  // namespace HvBidi
