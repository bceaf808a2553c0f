// What the printer is and what state it is in: printer status, firmware versions in three model
// layouts, identifiers, the combined status, ink versions and cartridges, and firmware updates.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "commands/firmware.h"
#include "commands/realtime_commands.h"
#include "platform/bytes.h"
#include "protocol/packet.h"
#include "protocol/reply.h"
#include "reports/ink.h"
#include "reports/status_base.h"

namespace HvBidi {

inline constexpr std::uint16_t kPrinterInfoTag = 27;  // sub-code in byte 0 selects the answer
inline constexpr std::uint8_t kPrinterStatusSubCode = 0;
inline constexpr std::uint8_t kFirmwareVersionSubCode = 5;
inline constexpr std::uint16_t kPrinterStatusReplyTag = 0;
inline constexpr std::uint16_t kFirmwareVersionReplyTag = 4;
inline constexpr std::uint16_t kIdentifiersTag = 108;
inline constexpr std::uint16_t kIdentifiersReplyTag = 60;
inline constexpr std::uint16_t kInkVersionsTag = 168;
inline constexpr std::uint16_t kInkVersionsReplyTag = 168;
inline constexpr std::uint16_t kInkCartridgeStatusTag = 142;
inline constexpr std::uint16_t kInkCartridgeStatusReplyTag = 93;
inline constexpr std::uint16_t kFirmwareUpdateReplyTag = 48;

inline constexpr std::size_t kPrinterStatusSize = 32;
inline constexpr std::size_t kIdentifiersSize = 46;
inline constexpr std::size_t kFirmwareVersionEntrySize = 16;
inline constexpr std::size_t kFirmwareUpdateReplyMinimum = 16;

struct PrinterStatus {
    std::int32_t result = 0;
    std::uint8_t machine_type = 0;
    std::uint8_t optional_equipment = 0;
    std::uint8_t wiper_sensor_1 = 0;
    std::uint8_t wiper_sensor_2 = 0;
    // The white sensors stand on the wire in the order 1, 4, 3, 2.
    std::uint8_t inkcartridge_sensor_white_1 = 0;
    std::uint8_t inkcartridge_sensor_white_4 = 0;
    std::uint8_t inkcartridge_sensor_white_3 = 0;
    std::uint8_t inkcartridge_sensor_white_2 = 0;
    std::uint8_t inkcartridge_sensor_black = 0;
    std::uint8_t inkcartridge_sensor_magenta = 0;
    std::uint8_t inkcartridge_sensor_cyan = 0;
    std::uint8_t inkcartridge_sensor_yellow = 0;
    std::uint32_t maintenance_parts_error = 0;
    std::uint32_t maintenance_parts_warning = 0;
    std::uint32_t lcd_displayed_error_code = 0;
    std::uint32_t system_status_flag = 0;
};

// Versions are packed: bits 31-24 major, 23-16 minor, 15-0 build; 0 when not reported.
struct FirmwareVersion {
    std::int32_t result = 0;
    std::uint32_t main_pcb_firmware = 0;
    std::uint32_t maintenance_pcb_firmware_color = 0;
    std::uint32_t maintenance_pcb_firmware_white = 0;
    std::uint32_t message_data = 0;
    std::uint32_t font_data = 0;
    std::uint32_t test_print_data = 0;
    std::uint32_t head_firmware_color = 0;
    std::uint32_t head_firmware_white = 0;
    std::uint32_t lcd_firmware = 0;
    std::uint32_t bottle_firmware = 0;
};

struct FirmwareVersionHvq9 {
    std::int32_t result = 0;
    std::uint32_t main_pcb_firmware = 0;
    std::uint32_t actuator_pcb_firmware_1 = 0;
    std::uint32_t actuator_pcb_firmware_2 = 0;
    std::uint32_t actuator_pcb_firmware_3 = 0;
    std::uint32_t actuator_pcb_firmware_4 = 0;
    std::uint32_t message_data = 0;
    std::uint32_t font_data = 0;
    std::uint32_t test_print_data = 0;
    std::uint32_t head_firmware_color_a = 0;
    std::uint32_t head_firmware_color_b = 0;
    std::uint32_t head_firmware_white_a = 0;
    std::uint32_t head_firmware_white_b = 0;
    std::uint32_t head_firmware_special_a = 0;
    std::uint32_t head_firmware_special_b = 0;
    std::uint32_t lcd_firmware = 0;
};

struct FirmwareVersionHvq500 {
    std::int32_t result = 0;
    std::uint32_t main_pcb_firmware = 0;
    std::uint32_t maintenance_pcb_fpga = 0;
    std::uint32_t message_data = 0;
    std::uint32_t font_data = 0;
    std::uint32_t test_print_data = 0;
    std::uint32_t head_firmware_color = 0;
    std::uint32_t head_firmware_white = 0;
    std::uint32_t lcd_firmware = 0;
    std::uint32_t bottle_fpga = 0;
    std::uint32_t carriage_firmware = 0;
    std::uint32_t platen_firmware = 0;
    std::uint32_t ink_supply_fpga = 0;
};

struct Identifiers {
    std::int32_t result = 0;
    std::string digits_18_code;  // at most 18 characters
    std::string serial_number;   // at most 18 characters
    std::string mac_address;     // 17 characters
};

// ---- Builders: the maintenance-mode record first, then the command's own record ----

Packet MakeFetchPrinterStatusCommand(std::uint32_t id);
// One request serves the three firmware-version layouts.
Packet MakeFetchFirmwareVersionCommand(std::uint32_t id);
// Identifiers (108), then the base realtime status (135).
Packet MakeFetchStatusCommand(std::uint32_t id);
Packet MakeFetchIdentifiersCommand(std::uint32_t id);
Packet MakeFetchInkVersionsCommand(std::uint32_t id);
// The one query of this family without the maintenance-mode record.
Packet MakeFetchInkCartridgeStatusCommand(std::uint32_t id);

// ---- Decoders of one reply record; each checks its length before it reads ----

// Shorter than 32 bytes: 1006.
PrinterStatus ParsePrinterStatus(hv::bytes::Bytes record);
// Length other than 4 + 16 n: 1006. A later entry of one part replaces an earlier one; parts
// the layout does not keep are skipped.
FirmwareVersion ParseFirmwareVersion(hv::bytes::Bytes record);
FirmwareVersionHvq9 ParseFirmwareVersionHvq9(hv::bytes::Bytes record);
FirmwareVersionHvq500 ParseFirmwareVersionHvq500(hv::bytes::Bytes record);
// Shorter than 46 bytes: 1006.
Identifiers ParseIdentifiers(hv::bytes::Bytes record);
// Six bytes as lowercase hex pairs joined by colons: 00:1b:2c:3d:4e:5f.
std::string FormatMacAddress(std::span<const std::uint8_t, 6> mac);

// The combined query's answer from all its reply packets: the last identifiers record and the
// last realtime record. A non-zero identifiers result, then a missing record, then a non-zero
// realtime result byte, then a realtime record too short for the base layout raise.
Status ParseStatus(std::span<const ReplyPacket> replies);

}  // namespace HvBidi
