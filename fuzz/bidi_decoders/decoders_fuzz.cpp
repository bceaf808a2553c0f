// Fuzz target for the command reply decoders: the first byte picks a decoder, the rest is one
// reply record (or, for the decoders of whole replies, reply packets). The only failure a
// decoder may report is HvBidi::Error; anything else, a crash or an over-read is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "commands/eeprom_commands.h"
#include "commands/log_commands.h"
#include "commands/network_commands.h"
#include "commands/realtime_commands.h"
#include "commands/status_commands.h"
#include "commands/time_commands.h"
#include "error/error.h"
#include "protocol/reply.h"

namespace {

using hv::bytes::Bytes;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void Decode(std::uint8_t which, Bytes record) {
    switch (which % 16) {
        case 0:
            HvBidi::ParseEepromBlockList(record);
            break;
        case 1: {
            const HvBidi::EepromBlock block = HvBidi::ParseEepromBlockData(record);
            Check(block.data.size() <= record.size());
            break;
        }
        case 2: {
            const HvBidi::LogRecord log = HvBidi::ParseLogRecord(hv::bytes::Bytes(record));
            Check(log.data.size() <= record.size());
            break;
        }
        case 3:
            HvBidi::ParsePartsLogHeader(record.data(), record.size());
            break;
        case 4: {
            const HvBidi::RawStatus raw = HvBidi::ParseRawStatus(record);
            Check(raw.bytes.size() == record.size() && raw.result >= 0 && raw.result <= 255);
            break;
        }
        case 5:
            HvBidi::ParsePrinterStatus(record);
            break;
        case 6:
            HvBidi::ParseFirmwareVersion(record);
            break;
        case 7:
            HvBidi::ParseFirmwareVersionHvq9(record);
            break;
        case 8:
            HvBidi::ParseFirmwareVersionHvq500(record);
            break;
        case 9:
            HvBidi::ParseIdentifiers(record);
            break;
        case 10:
            HvBidi::ParseLocalTime(record);
            break;
        case 11:
            HvBidi::ParseCirculationSchedule(record);
            break;
        case 12:
            HvBidi::ParseHumidifySchedule(record);
            break;
        case 13:
            HvBidi::ParsePolyesterPrintingExpirationTime(record);
            break;
        case 14: {
            const std::vector<HvBidi::ReplyPacket> replies = HvBidi::ParsePackets(record);
            HvBidi::HostnameText(HvBidi::ParseHostname(replies));
            break;
        }
        default: {
            const std::vector<HvBidi::ReplyPacket> replies = HvBidi::ParsePackets(record);
            HvBidi::ParseStatus(replies);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The record alone in its own allocation, so that reading past it is seen.
    const std::vector<std::uint8_t> record(data + 1, data + size);
    try {
        Decode(data[0], Bytes(record.data(), record.size()));
    } catch (const HvBidi::Error&) {
    }
    return 0;
}
