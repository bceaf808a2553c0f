/*
 * Turns the records the command layer decodes into nlohmann JSON objects: printer status fields as
 * numbers, identifiers as strings and every firmware version as the text FirmwareVersionText
 * makes. The writers only build objects, and callers serialise them. Because nlohmann::json keeps
 * object keys in a sorted map, the dumped keys come out in alphabetical order whatever order they
 * are listed in, and the tests' expected texts follow that order. The firmware layouts add some
 * keys only when their versions are non-zero.
 */
#include "api/status_documents.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace HvBidi {

// Byte 3 of packed gives the first field, byte 2 the second and the low 16 bits the third:
// 0x0A0B0C0D gives "0a.0b.0c0d" and 0xFFFFFFFF gives "ff.ff.ffff". The longest text is ten
// characters, so the 16-byte buffer always holds it with its terminator.
std::string FirmwareVersionText(std::uint32_t packed) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x.%02x.%04x", packed >> 24, (packed >> 16) & 0xFFu,
                  packed & 0xFFFFu);
    return text;
}

// Every field is copied as a plain number, so the document always has the same sixteen keys.
nlohmann::json PrinterStatusToJson(const PrinterStatus& s) {
    return {
        {"inkcartridge_sensor_black", s.inkcartridge_sensor_black},
        {"inkcartridge_sensor_cyan", s.inkcartridge_sensor_cyan},
        {"inkcartridge_sensor_magenta", s.inkcartridge_sensor_magenta},
        {"inkcartridge_sensor_white_1", s.inkcartridge_sensor_white_1},
        {"inkcartridge_sensor_white_2", s.inkcartridge_sensor_white_2},
        {"inkcartridge_sensor_white_3", s.inkcartridge_sensor_white_3},
        {"inkcartridge_sensor_white_4", s.inkcartridge_sensor_white_4},
        {"inkcartridge_sensor_yellow", s.inkcartridge_sensor_yellow},
        {"lcd_displayed_error_code", s.lcd_displayed_error_code},
        {"machine_type", s.machine_type},
        {"maintenance_parts_error", s.maintenance_parts_error},
        {"maintenance_parts_warning", s.maintenance_parts_warning},
        {"optional_equipment", s.optional_equipment},
        {"system_status_flag", s.system_status_flag},
        {"wiper_sensor_1", s.wiper_sensor_1},
        {"wiper_sensor_2", s.wiper_sensor_2},
    };
}

// The nine listed keys are always present, and a part the printer did not report reads 00.00.0000.
// A zero bottle version cannot be told apart from no bottle, so in that case its key is left out.
nlohmann::json FirmwareVersionToJson(const FirmwareVersion& v) {
    nlohmann::json j = {
        {"font_data", FirmwareVersionText(v.font_data)},
        {"head_firmware_color", FirmwareVersionText(v.head_firmware_color)},
        {"head_firmware_white", FirmwareVersionText(v.head_firmware_white)},
        {"lcd_firmware", FirmwareVersionText(v.lcd_firmware)},
        {"main_pcb_firmware", FirmwareVersionText(v.main_pcb_firmware)},
        {"maintenance_pcb_firmware_color", FirmwareVersionText(v.maintenance_pcb_firmware_color)},
        {"maintenance_pcb_firmware_white", FirmwareVersionText(v.maintenance_pcb_firmware_white)},
        {"message_data", FirmwareVersionText(v.message_data)},
        {"test_print_data", FirmwareVersionText(v.test_print_data)},
    };
    // Only printers with a bottle unit report it.
    if (v.bottle_firmware != 0) {
        j["bottle_firmware"] = FirmwareVersionText(v.bottle_firmware);
    }
    return j;
}

// Twelve keys are always written. If either special head is non-zero, both special keys are
// written (the other possibly as 00.00.0000), giving fourteen keys; a non-zero fourth actuator
// then makes fifteen.
nlohmann::json FirmwareVersionHvq9ToJson(const FirmwareVersionHvq9& v) {
    nlohmann::json j = {
        {"actuator_pcb_firmware_1", FirmwareVersionText(v.actuator_pcb_firmware_1)},
        {"actuator_pcb_firmware_2", FirmwareVersionText(v.actuator_pcb_firmware_2)},
        {"actuator_pcb_firmware_3", FirmwareVersionText(v.actuator_pcb_firmware_3)},
        {"font_data", FirmwareVersionText(v.font_data)},
        {"head_firmware_color_a", FirmwareVersionText(v.head_firmware_color_a)},
        {"head_firmware_color_b", FirmwareVersionText(v.head_firmware_color_b)},
        {"head_firmware_white_a", FirmwareVersionText(v.head_firmware_white_a)},
        {"head_firmware_white_b", FirmwareVersionText(v.head_firmware_white_b)},
        {"lcd_firmware", FirmwareVersionText(v.lcd_firmware)},
        {"main_pcb_firmware", FirmwareVersionText(v.main_pcb_firmware)},
        {"message_data", FirmwareVersionText(v.message_data)},
        {"test_print_data", FirmwareVersionText(v.test_print_data)},
    };
    // Special heads only on models that have them; the fourth actuator only alongside them.
    if (v.head_firmware_special_a == 0 && v.head_firmware_special_b == 0) {
        // Returning here drops the fourth actuator even when it is set, so it never appears
        // without the special heads.
        return j;
    }
    j["head_firmware_special_a"] = FirmwareVersionText(v.head_firmware_special_a);
    j["head_firmware_special_b"] = FirmwareVersionText(v.head_firmware_special_b);
    if (v.actuator_pcb_firmware_4 != 0) {
        j["actuator_pcb_firmware_4"] = FirmwareVersionText(v.actuator_pcb_firmware_4);
    }
    return j;
}

// Eleven keys always, plus bottle_fpga when its version is non-zero.
nlohmann::json FirmwareVersionHvq500ToJson(const FirmwareVersionHvq500& v) {
    nlohmann::json j = {
        {"carriage_firmware", FirmwareVersionText(v.carriage_firmware)},
        {"font_data", FirmwareVersionText(v.font_data)},
        {"head_firmware_color", FirmwareVersionText(v.head_firmware_color)},
        {"head_firmware_white", FirmwareVersionText(v.head_firmware_white)},
        {"ink_supply_fpga", FirmwareVersionText(v.ink_supply_fpga)},
        {"lcd_firmware", FirmwareVersionText(v.lcd_firmware)},
        {"main_pcb_firmware", FirmwareVersionText(v.main_pcb_firmware)},
        {"maintenance_pcb_fpga", FirmwareVersionText(v.maintenance_pcb_fpga)},
        {"message_data", FirmwareVersionText(v.message_data)},
        {"platen_firmware", FirmwareVersionText(v.platen_firmware)},
        {"test_print_data", FirmwareVersionText(v.test_print_data)},
    };
    if (v.bottle_fpga != 0) {
        j["bottle_fpga"] = FirmwareVersionText(v.bottle_fpga);
    }
    return j;
}

// The strings go in as they are; a value that is not valid UTF-8 makes nlohmann throw when the
// object is dumped, not here.
nlohmann::json IdentifiersToJson(const Identifiers& ids) {
    return {
        {"digits_18_code", ids.digits_18_code},
        {"mac_address", ids.mac_address},
        {"serial_number", ids.serial_number},
    };
}

}  // namespace HvBidi
