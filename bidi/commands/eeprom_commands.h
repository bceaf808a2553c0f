// The EEPROM block commands (list, read, write back) and the printer operations: the
// maintenance-mode query, a panel button pressed from the host, start print and platen moves.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/bytes.h"
#include "protocol/packet.h"

namespace HvBidi {

struct EepromBlockInfo {
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::uint64_t value3 = 0;
};

struct EepromBlock {
    std::int32_t header1 = 0;
    std::int32_t header2 = 0;
    std::vector<std::uint8_t> data;
};

// A block to write: the caller's bytes, not copied.
struct EepromBlockView {
    std::int32_t header1 = 0;
    std::int32_t header2 = 0;
    hv::bytes::Bytes data;
};

struct StartPrintReply {
    std::int32_t result = 0;
    std::uint32_t value = 0;
};

// The largest block or print data the library sends: it must fit the 32-bit length field, and
// anything near that is no real block.
inline constexpr std::uint64_t kMaxSentDataSize = 256ull << 20;

Packet MakeIsMaintenanceModeAcceptableCommand(std::uint32_t id);
Packet MakeListEepromBlocksCommand(std::uint32_t id);
Packet MakeLoadEepromBlockDataCommand(std::int32_t block_id, std::uint32_t id);
Packet MakeStoreEepromBlockDataCommand(const EepromBlockView& block, std::uint32_t id);
Packet MakeEmulatePressingPushButtonCommand(std::int32_t button, std::uint32_t id);
Packet MakeStartPrintCommand(hv::bytes::Bytes data, std::uint32_t id);
Packet MakeAdjustPlatenHeightCommand(std::int32_t a, std::int32_t b, std::uint32_t id);
Packet MakeDrivePlatenUnitCommand(std::int32_t a, std::uint32_t id);

// Header words, length, data and the data's checksum; data over the cap raises 1000.
std::vector<std::uint8_t> EncodeEepromBlock(const EepromBlockView& block);
// Result code, count and entries; short records raise 1006, then a non-zero result is raised.
std::vector<EepromBlockInfo> ParseEepromBlockList(hv::bytes::Bytes data);
// A non-zero result is raised first; short records and a wrong checksum raise 1006.
EepromBlock ParseEepromBlockData(hv::bytes::Bytes data);

}  // namespace HvBidi
