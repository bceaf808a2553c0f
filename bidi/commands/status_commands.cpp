/*
 * Builders, decoders and Bidi methods for printer information: status, firmware versions,
 * identifiers, ink versions, cartridge status and firmware updates. Most builders start the
 * request with a maintenance-mode record; the ink cartridge query does not. Each method passes a
 * builder, a reply tag and a decoder to RunAndDecode, or RunForResult for updates, and the
 * decoders check length before reading big-endian fields at fixed offsets. FetchStatus instead
 * sends two records in one request, and ParseStatus combines the identifiers and realtime replies
 * from all reply packets.
 */
#include "commands/status_commands.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "commands/bidi.h"
#include "error/error.h"

namespace HvBidi {

namespace {

// Any nonzero printer result becomes an Error carrying that same code.
void ThrowIfFailed(std::int32_t result) {
    if (result != 0) {
        throw Error(result);
    }
}

// AddMaintenanceMode runs before Add, so the maintenance-mode record comes ahead of the command
// record in the packet.
Packet WithMaintenanceMode(std::uint32_t id, std::uint16_t tag, std::vector<std::uint8_t> data) {
    Packet packet = Packet::Request(id);
    AddMaintenanceMode(packet);
    return packet.Add(tag, std::move(data));
}

// A zero payload with only its first byte set; both printer-info builders use kPrinterInfoTag, and
// only this byte tells the status request from the firmware-version request.
std::vector<std::uint8_t> SubCode(std::uint8_t code) {
    auto data = ZeroPayload(kMinimumPayload);
    PutU8(data, 0, code);
    return data;
}

// Where each layout keeps a reported part; a part without a row is not kept.
template <class Record>
struct VersionSlot {
    // part is matched against the id read from each entry, and field names the member that the
    // entry's version fills.
    std::uint16_t part;
    std::uint32_t Record::*field;
};

// The same part id maps to different members in different tables: 0x0200 fills the colour
// maintenance PCB here, the first actuator PCB for Hvq9, and the maintenance PCB FPGA for Hvq500.
constexpr VersionSlot<FirmwareVersion> kBaseSlots[] = {
    {0x0100, &FirmwareVersion::main_pcb_firmware},
    {0x0200, &FirmwareVersion::maintenance_pcb_firmware_color},
    {0x0201, &FirmwareVersion::maintenance_pcb_firmware_white},
    {0x0300, &FirmwareVersion::message_data},
    {0x0400, &FirmwareVersion::font_data},
    {0x0500, &FirmwareVersion::test_print_data},
    {0x0600, &FirmwareVersion::head_firmware_color},
    {0x0601, &FirmwareVersion::head_firmware_white},
    {0x0700, &FirmwareVersion::lcd_firmware},
    {0x0800, &FirmwareVersion::bottle_firmware},
};

constexpr VersionSlot<FirmwareVersionHvq9> kHvq9Slots[] = {
    {0x0100, &FirmwareVersionHvq9::main_pcb_firmware},
    {0x0200, &FirmwareVersionHvq9::actuator_pcb_firmware_1},
    {0x0201, &FirmwareVersionHvq9::actuator_pcb_firmware_2},
    {0x0202, &FirmwareVersionHvq9::actuator_pcb_firmware_3},
    {0x0203, &FirmwareVersionHvq9::actuator_pcb_firmware_4},
    {0x0300, &FirmwareVersionHvq9::message_data},
    {0x0400, &FirmwareVersionHvq9::font_data},
    {0x0500, &FirmwareVersionHvq9::test_print_data},
    {0x0600, &FirmwareVersionHvq9::head_firmware_color_a},
    {0x0601, &FirmwareVersionHvq9::head_firmware_color_b},
    {0x0602, &FirmwareVersionHvq9::head_firmware_white_a},
    {0x0603, &FirmwareVersionHvq9::head_firmware_white_b},
    {0x0604, &FirmwareVersionHvq9::head_firmware_special_a},
    {0x0605, &FirmwareVersionHvq9::head_firmware_special_b},
    {0x0700, &FirmwareVersionHvq9::lcd_firmware},
};

constexpr VersionSlot<FirmwareVersionHvq500> kHvq500Slots[] = {
    {0x0100, &FirmwareVersionHvq500::main_pcb_firmware},
    {0x0200, &FirmwareVersionHvq500::maintenance_pcb_fpga},
    {0x0201, &FirmwareVersionHvq500::ink_supply_fpga},
    {0x0202, &FirmwareVersionHvq500::bottle_fpga},
    {0x0300, &FirmwareVersionHvq500::message_data},
    {0x0400, &FirmwareVersionHvq500::font_data},
    {0x0500, &FirmwareVersionHvq500::test_print_data},
    {0x0600, &FirmwareVersionHvq500::head_firmware_color},
    {0x0601, &FirmwareVersionHvq500::head_firmware_white},
    {0x0700, &FirmwareVersionHvq500::lcd_firmware},
    {0x0900, &FirmwareVersionHvq500::carriage_firmware},
    {0x0A00, &FirmwareVersionHvq500::platen_firmware},
};

// The record is a 4-byte big-endian result followed by entries of kFirmwareVersionEntrySize bytes;
// each entry has a 16-bit part at its offset 0 and a 32-bit version at its offset 4. The size past
// the result must be a whole number of entries.
template <class Record, std::size_t N>
Record ParseVersions(hv::bytes::Bytes record, const VersionSlot<Record> (&slots)[N]) {
    // Members that no entry names keep the default values of a freshly constructed Record.
    Record out;
    if (record.size() < 4 || (record.size() - 4) % kFirmwareVersionEntrySize != 0) {
        throw Error::InvalidReply();
    }
    out.result = static_cast<std::int32_t>(GetBE32(record, 0));
    // A part with no slot is skipped, and a part that appears twice keeps the version of its last
    // entry.
    for (std::size_t at = 4; at < record.size(); at += kFirmwareVersionEntrySize) {
        const std::uint16_t part = GetBE16(record, at);
        const std::uint32_t version = GetBE32(record, at + 4);
        for (const auto& slot : slots) {
            if (slot.part == part) {
                out.*slot.field = version;
            }
        }
    }
    return out;
}

}  // namespace

// ---- Builders ----

Packet MakeFetchPrinterStatusCommand(std::uint32_t id) {
    return WithMaintenanceMode(id, kPrinterInfoTag, SubCode(kPrinterStatusSubCode));
}

Packet MakeFetchFirmwareVersionCommand(std::uint32_t id) {
    return WithMaintenanceMode(id, kPrinterInfoTag, SubCode(kFirmwareVersionSubCode));
}

Packet MakeFetchStatusCommand(std::uint32_t id) {
    return WithMaintenanceMode(id, kIdentifiersTag, ZeroPayload(kMinimumPayload))
        .Add(kRealtimeStatusTags.request, ZeroPayload(kMinimumPayload));
}

Packet MakeFetchIdentifiersCommand(std::uint32_t id) {
    return WithMaintenanceMode(id, kIdentifiersTag, ZeroPayload(kMinimumPayload));
}

Packet MakeFetchInkVersionsCommand(std::uint32_t id) {
    return WithMaintenanceMode(id, kInkVersionsTag, ZeroPayload(kMinimumPayload));
}

Packet MakeFetchInkCartridgeStatusCommand(std::uint32_t id) {
    return Packet::Request(id).Add(kInkCartridgeStatusTag, ZeroPayload(kMinimumPayload));
}

// ---- Decoders ----

PrinterStatus ParsePrinterStatus(hv::bytes::Bytes record) {
    // A cut record would otherwise pass for a printer without errors.
    if (record.size() < kPrinterStatusSize) {
        throw Error::InvalidReply();
    }
    PrinterStatus s;
    // The result is only stored here; FetchPrinterStatus hands it back without turning a nonzero
    // value into an error. After it come twelve single bytes at offsets 4 to 15, then four 32-bit
    // big-endian words at 16, 20, 24 and 28.
    s.result = static_cast<std::int32_t>(GetBE32(record, 0));
    s.machine_type = record[4];
    s.optional_equipment = record[5];
    s.wiper_sensor_1 = record[6];
    s.wiper_sensor_2 = record[7];
    s.inkcartridge_sensor_white_1 = record[8];
    s.inkcartridge_sensor_white_4 = record[9];
    s.inkcartridge_sensor_white_3 = record[10];
    s.inkcartridge_sensor_white_2 = record[11];
    s.inkcartridge_sensor_black = record[12];
    s.inkcartridge_sensor_magenta = record[13];
    s.inkcartridge_sensor_cyan = record[14];
    s.inkcartridge_sensor_yellow = record[15];
    s.maintenance_parts_error = GetBE32(record, 16);
    s.maintenance_parts_warning = GetBE32(record, 20);
    s.lcd_displayed_error_code = GetBE32(record, 24);
    s.system_status_flag = GetBE32(record, 28);
    return s;
}

// The three firmware decoders share one record format and differ only in the slot table that maps
// parts to members.
FirmwareVersion ParseFirmwareVersion(hv::bytes::Bytes record) {
    return ParseVersions(record, kBaseSlots);
}

FirmwareVersionHvq9 ParseFirmwareVersionHvq9(hv::bytes::Bytes record) {
    return ParseVersions(record, kHvq9Slots);
}

FirmwareVersionHvq500 ParseFirmwareVersionHvq500(hv::bytes::Bytes record) {
    return ParseVersions(record, kHvq500Slots);
}

Identifiers ParseIdentifiers(hv::bytes::Bytes record) {
    // The MAC address ends the record; a shorter one would leave it half read.
    if (record.size() < kIdentifiersSize) {
        throw Error::InvalidReply();
    }
    Identifiers ids;
    // Fixed offsets: result at 0, an 18-byte code at 4, an 18-byte serial at 22 and the MAC at 40.
    ids.result = static_cast<std::int32_t>(GetBE32(record, 0));
    ids.digits_18_code = std::string(GetText(record, 4, 18));
    ids.serial_number = std::string(GetText(record, 22, 18));
    // subspan<40, 6> fixes the MAC at offsets 40 to 45 as a six-byte span.
    ids.mac_address = FormatMacAddress(record.subspan<40, 6>());
    return ids;
}

// Six lowercase hex pairs joined by colons take 17 characters; the 18-byte buffer leaves room for
// snprintf's terminator, which the returned string omits. For example, bytes 0a 1b 2c 3d 4e 5f
// give "0a:1b:2c:3d:4e:5f".
std::string FormatMacAddress(std::span<const std::uint8_t, 6> mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return std::string(text, 17);
}

// Every record of every reply packet is scanned, and a later record with the same tag replaces an
// earlier one. A short identifiers or realtime record throws during the scan.
Status ParseStatus(std::span<const ReplyPacket> replies) {
    std::optional<Identifiers> ids;
    std::optional<RawStatus> realtime;
    for (const ReplyPacket& packet : replies) {
        for (const Command& record : packet.commands) {
            if (record.tag == kIdentifiersReplyTag) {
                ids = ParseIdentifiers(record.data);
            } else if (record.tag == kRealtimeStatusTags.reply) {
                realtime = ParseRawStatus(record.data);
            }
        }
    }
    // The identifiers result is checked first, so a printer error there wins over a missing
    // realtime record; after that, both records must be present.
    if (ids) {
        ThrowIfFailed(ids->result);
    }
    if (!ids || !realtime) {
        throw Error::InvalidReply();
    }
    // The realtime record's failure byte is the printer's answer as much as in its own query.
    ThrowIfFailed(realtime->result);
    Status status;
    status.serial_number = ids->serial_number;
    // ParseRealtimeStatus reads a view over the stored copy and fills status.realtime; a false
    // return becomes kInvalidReply.
    const hv::bytes::Bytes bytes(realtime->bytes.data(), realtime->bytes.size());
    if (!ParseRealtimeStatus(bytes, status.realtime)) {
        throw Error::InvalidReply();
    }
    return status;
}

// ---- Methods ----

PrinterStatus Bidi::FetchPrinterStatus() const {
    // Returns the decoded status even when its result is nonzero.
    return RunAndDecode(MakeFetchPrinterStatusCommand, kPrinterStatusReplyTag, ParsePrinterStatus);
}

FirmwareVersion Bidi::FetchFirmwareVersion() const {
    return RunAndDecode(MakeFetchFirmwareVersionCommand, kFirmwareVersionReplyTag,
                        ParseFirmwareVersion);
}

// The Hvq9 and Hvq500 variants send the same command and wait for the same reply tag; only the
// decoder's slot table differs.
FirmwareVersionHvq9 Bidi::FetchFirmwareVersionForHvq9() const {
    return RunAndDecode(MakeFetchFirmwareVersionCommand, kFirmwareVersionReplyTag,
                        ParseFirmwareVersionHvq9);
}

FirmwareVersionHvq500 Bidi::FetchFirmwareVersionForHvq500() const {
    return RunAndDecode(MakeFetchFirmwareVersionCommand, kFirmwareVersionReplyTag,
                        ParseFirmwareVersionHvq500);
}

void Bidi::UpdateFirmware(const hvbidi_firmware_part* parts, std::uint64_t count) const {
    // Refused parts never reach the transport, not even as a connection.
    CheckFirmwareParts(parts, count, kMaxFirmwarePartType);
    // The builder lambda keeps the caller's pointer and count, so parts must stay valid for the
    // whole run; a nonzero result from RunForResult becomes an Error.
    ThrowIfFailed(RunForResult(
        [parts, count](std::uint32_t id) { return MakeUpdateFirmwareCommand(parts, count, id); },
        kFirmwareUpdateReplyTag, kFirmwareUpdateReplyMinimum));
}

void Bidi::UpdateFirmwareHvq500(const hvbidi_firmware_part* parts, std::uint64_t count) const {
    // Same flow as UpdateFirmware, with the Hvq500 part-type limit and builder.
    CheckFirmwareParts(parts, count, kMaxFirmwarePartTypeHvq500);
    ThrowIfFailed(RunForResult(
        [parts, count](std::uint32_t id) {
            return MakeUpdateFirmwareHvq500Command(parts, count, id);
        },
        kFirmwareUpdateReplyTag, kFirmwareUpdateReplyMinimum));
}

// One request carries both the identifiers and realtime records; all reply packets go to
// ParseStatus, and the result is dumped compact.
std::string Bidi::FetchStatus() const {
    const std::vector<ReplyPacket> replies = Run(MakeFetchStatusCommand);
    return StatusToJson(ParseStatus(replies)).dump();
}

std::string Bidi::FetchSerialNumber() const {
    // FetchIdentifiers does not check the result, so this method checks it before handing out the
    // serial number.
    Identifiers ids = FetchIdentifiers();
    ThrowIfFailed(ids.result);
    return std::move(ids.serial_number);
}

Identifiers Bidi::FetchIdentifiers() const {
    return RunAndDecode(MakeFetchIdentifiersCommand, kIdentifiersReplyTag, ParseIdentifiers);
}

// Ink version records get no length check in this method; any check happens inside
// ParseInkVersions.
InkVersions Bidi::FetchInkVersions() const {
    return RunAndDecode(
        MakeFetchInkVersionsCommand, kInkVersionsReplyTag,
        [](hv::bytes::Bytes record) { return ParseInkVersions(hv::bytes::Bytes(record)); });
}

std::string Bidi::FetchInkCartridgeStatus() const {
    return RunAndDecode(MakeFetchInkCartridgeStatusCommand, kInkCartridgeStatusReplyTag,
                        [](hv::bytes::Bytes record) {
                            // The length is checked here, before decoding. A nonzero result is
                            // raised only after a full-length record decodes, so a short record
                            // raises kInvalidReply even if it carries a printer code.
                            if (record.size() < kInkCartridgeStatusSize) {
                                throw Error::InvalidReply();
                            }
                            const InkCartridgeStatus status =
                                ParseInkCartridgeStatus(hv::bytes::Bytes(record));
                            ThrowIfFailed(status.result);
                            return InkCartridgeStatusToJson(status).dump();
                        });
}

}  // namespace HvBidi
