#include "reports/status_base.h"

#include <nlohmann/json.hpp>

#include "reports/status_fields.h"

namespace HvBidi {

using namespace status_fields;

namespace {

template <class Record>
bool ParseExTail(hv::bytes::Bytes record, Record& status, std::uint64_t base) {
    if (record.size() < base + 264) {
        return false;
    }
    status.platen_status = PlatenStatusFromWord(Count(record, base));
    status.current_job = Job(record, base + 4);
    status.reserved_job = Job(record, base + 136);
    return true;
}

template <class Record>
void ExTailToJson(const Record& status, nlohmann::json& added) {
    added["platen_status"] = status.platen_status;
    added["current_job"] = status.current_job;
    added["reserved_job"] = status.reserved_job;
}

}  // namespace

void ParseStatusHead(hv::bytes::Bytes record, StatusHead& head) {
    head.printer_status = PrinterStatusFlagsFromByte(ReadByte(RecordFrom(record, 7)));
    head.errors_fatal = ReadStatusCodeList(RecordPrefix(RecordFrom(record, 8), 40));
    head.errors_fatal_2 = ReadStatusCodeList(RecordPrefix(RecordFrom(record, 48), 40));
    head.errors_usual = ReadStatusCodeList(RecordPrefix(RecordFrom(record, 88), 40));
    head.errors_wait_ok = ReadStatusCodeList(RecordPrefix(RecordFrom(record, 128), 40));
    head.errors_wait_ok_2 = ReadStatusCodeList(RecordPrefix(RecordFrom(record, 168), 40));
    head.warnings = ReadStatusCodeList(RecordPrefix(RecordFrom(record, 208), 40));
    head.print_direction = static_cast<PrintDirection>(ReadByte(RecordFrom(record, 248)));
    head.backlight = ReadByte(RecordFrom(record, 249));
    head.screen_timeout = static_cast<ScreenTimeout>(ReadByte(RecordFrom(record, 250)));
    head.menu_timeout = static_cast<MenuTimeout>(ReadByte(RecordFrom(record, 251)));
    head.speaker_volume = ReadByte(RecordFrom(record, 252));
    head.temperature_in = static_cast<TemperatureUnit>(ReadByte(RecordFrom(record, 253)));
    head.low_temperature_mode_enabled = Flag(record, 254);
    head.auto_cleaning_setting = ReadByte(RecordFrom(record, 255));
    head.auto_cleaning_start_timing =
        static_cast<AutoCleaningStartTiming>(ReadByte(RecordFrom(record, 256)));
    head.flushing_interval = ReadByte(RecordFrom(record, 257));
    head.flushing_volume = ReadByte(RecordFrom(record, 258));
    head.auto_job_delete_enabled = Flag(record, 259);
    head.receiving_print_enabled = Flag(record, 260);
    head.print_button_enabled = Flag(record, 261);
    head.menu_operation_locked = Flag(record, 262);
    head.dhcp_enabled = Flag(record, 263);
    head.hostname = ReadText(RecordFrom(record, 264), 32);
    head.ip_address = ReadIpv4Address(RecordFrom(record, 296));
    head.subnet_mask = ReadIpv4Address(RecordFrom(record, 300));
    head.default_gateway = ReadIpv4Address(RecordFrom(record, 304));
    head.total_prints = Count(record, 308);
    head.main_firmware_version = Version(record, 312);
    head.lcd_firmware_version = Version(record, 320);
    head.head_firmware_version = Version(record, 324);
    head.message_data_version = Version(record, 328);
    head.font_data_version = Version(record, 332);
    head.test_print_data_version = Version(record, 336);
}

void StatusHeadToJson(const StatusHead& head, nlohmann::json& j) {
    j["printer_status"] = head.printer_status;
    j["errors_fatal"] = head.errors_fatal;
    j["errors_fatal_2"] = head.errors_fatal_2;
    j["errors_usual"] = head.errors_usual;
    j["errors_wait_ok"] = head.errors_wait_ok;
    j["errors_wait_ok_2"] = head.errors_wait_ok_2;
    j["warnings"] = head.warnings;
    j["print_direction"] = head.print_direction;
    j["backlight"] = head.backlight;
    j["screen_timeout"] = head.screen_timeout;
    j["menu_timeout"] = head.menu_timeout;
    j["speaker_volume"] = head.speaker_volume;
    j["temperature_in"] = head.temperature_in;
    j["low_temperature_mode_enabled"] = head.low_temperature_mode_enabled;
    j["auto_cleaning_setting"] = head.auto_cleaning_setting;
    j["auto_cleaning_start_timing"] = head.auto_cleaning_start_timing;
    j["flushing_interval"] = head.flushing_interval;
    j["flushing_volume"] = head.flushing_volume;
    j["auto_job_delete_enabled"] = head.auto_job_delete_enabled;
    j["receiving_print_enabled"] = head.receiving_print_enabled;
    j["print_button_enabled"] = head.print_button_enabled;
    j["menu_operation_locked"] = head.menu_operation_locked;
    j["dhcp_enabled"] = head.dhcp_enabled;
    j["hostname"] = head.hostname;
    j["ip_address"] = head.ip_address;
    j["subnet_mask"] = head.subnet_mask;
    j["default_gateway"] = head.default_gateway;
    j["total_prints"] = head.total_prints;
    j["main_firmware_version"] = head.main_firmware_version;
    j["lcd_firmware_version"] = head.lcd_firmware_version;
    j["head_firmware_version"] = head.head_firmware_version;
    j["message_data_version"] = head.message_data_version;
    j["font_data_version"] = head.font_data_version;
    j["test_print_data_version"] = head.test_print_data_version;
}

void ParseInkAndMaintenance(hv::bytes::Bytes record, std::uint64_t levels, std::uint64_t histories,
                            InkAndMaintenance& block) {
    block.ink_level_black = Level(record, levels);
    block.ink_level_yellow = Level(record, levels + 2);
    block.ink_level_cyan = Level(record, levels + 4);
    block.ink_level_magenta = Level(record, levels + 6);
    block.ink_level_white = Level(record, levels + 8);
    block.cleaning_solution_level = Level(record, levels + 10);
    const std::uint64_t h = histories;
    block.auto_cleaning = CountTime<PrintsSinceMaintained>(record, h);
    block.white_ink_circulation.time = Time(record, h + 8);
    block.white_ink_refill.time = Time(record, h + 12);
    block.cap_wiper = TimeCount<PrintsSinceCleaned>(record, h + 16);
    block.nozzle_guards = TimeCount<PrintsSinceCleaned>(record, h + 24);
    block.maintenance_unit_parts = TimeCount<PrintsSinceReplaced>(record, h + 32);
    block.mist_fan_filter.count = Count(record, h + 48);
    block.v_rating_setting.time = Time(record, h + 60);
    block.firing_adjustment.time = Time(record, h + 64);
    block.platen_rolling_adjustment.time = Time(record, h + 68);
    block.white_color_alignment.time = Time(record, h + 72);
}

void InkAndMaintenanceToJson(const InkAndMaintenance& block, nlohmann::json& j) {
    j["ink_level_black"] = block.ink_level_black;
    j["ink_level_yellow"] = block.ink_level_yellow;
    j["ink_level_cyan"] = block.ink_level_cyan;
    j["ink_level_magenta"] = block.ink_level_magenta;
    j["ink_level_white"] = block.ink_level_white;
    j["cleaning_solution_level"] = block.cleaning_solution_level;
    j["auto_cleaning"] = block.auto_cleaning;
    j["white_ink_circulation"] = block.white_ink_circulation;
    j["white_ink_refill"] = block.white_ink_refill;
    j["cap_wiper"] = block.cap_wiper;
    j["nozzle_guards"] = block.nozzle_guards;
    j["maintenance_unit_parts"] = block.maintenance_unit_parts;
    j["mist_fan_filter"] = block.mist_fan_filter;
    j["v_rating_setting"] = block.v_rating_setting;
    j["firing_adjustment"] = block.firing_adjustment;
    j["platen_rolling_adjustment"] = block.platen_rolling_adjustment;
    j["white_color_alignment"] = block.white_color_alignment;
}

bool ParseLiveTail(hv::bytes::Bytes r, std::uint64_t t, LiveTail& s) {
    const std::uint64_t size = r.size();
    if (size < t) {
        return false;
    }
    s.maintaining_status = MaintainingStatusFromWord(ReadBE64(RecordFrom(r, t)));
    if (size < t + 8) {
        return false;
    }
    s.digits_18_code = ReadText(RecordFrom(r, t + 8), 20);
    if (size < t + 28) {
        return false;
    }
    s.serial_number = ReadText(RecordFrom(r, t + 28), 12);
    if (size < t + 40) {
        return false;
    }
    Environment* const pairs[] = {&s.outside, &s.right_side, &s.left_side};
    for (std::uint64_t i = 0; i < 3; ++i) {
        const std::uint64_t p = t + 40 + 8 * i;
        pairs[i]->temperature = ReadBE32Signed(RecordFrom(r, p));
        // Raises when the record ends within the temperature field.
        pairs[i]->humidity = ReadBE32Signed(RecordFrom(r, p + 4));
        if (i < 2 && size < p + 8) {
            return false;
        }
    }
    return true;
}

nlohmann::json LiveTailToJson(const LiveTail& t) {
    nlohmann::json j = nlohmann::json::object();
    j["maintaining_status"] = t.maintaining_status;
    j["digits_18_code"] = t.digits_18_code;
    j["serial_number"] = t.serial_number;
    j["outside"] = t.outside;
    j["right_side"] = t.right_side;
    j["left_side"] = t.left_side;
    return j;
}

bool ParseRealtimeStatus(hv::bytes::Bytes record, RealtimeStatus& status) {
    if (record.size() < kRealtimeStatusSize) {
        return false;
    }
    ParseStatusHead(record, status);
    status.maintenance_firmware_version = Version(record, 316);
    status.ink_level_black = Level(record, 340);
    status.ink_level_yellow = Level(record, 342);
    status.ink_level_cyan = Level(record, 344);
    status.ink_level_magenta = Level(record, 346);
    status.ink_level_white_12 = Level(record, 348);
    status.ink_level_white_34 = Level(record, 350);
    status.auto_cleaning = CountTime<PrintsSinceMaintained>(record, 352);
    status.white_ink_circulation.time = Time(record, 360);
    status.white_ink_refill.time = Time(record, 364);
    status.cap_wiper = TimeCount<PrintsSinceCleaned>(record, 368);
    status.nozzle_guards = TimeCount<PrintsSinceCleaned>(record, 376);
    status.wiper_cleaner_for_color = TimeCount<UsagesSinceReplaced>(record, 384);
    status.wiper_cleaner_for_white = TimeCount<UsagesSinceReplaced>(record, 392);
    status.flushing_foam_for_color.count = Count(record, 400);
    status.flushing_foam_for_white.count = Count(record, 404);
    status.carriage_speed_adjustment.time = Time(record, 408);
    status.v_rating_setting.time = Time(record, 412);
    status.firing_adjustment.time = Time(record, 416);
    status.platen_rolling_adjustment.time = Time(record, 420);
    status.white_color_alignment.time = Time(record, 424);
    return true;
}

bool ParseRealtimeStatusExTail(hv::bytes::Bytes record, RealtimeStatusEx& status) {
    return ParseExTail(record, status, kRealtimeStatusSize);
}

bool ParseLiveStatusTail(hv::bytes::Bytes record, LiveStatus& status) {
    if (record.size() < 856) {
        return false;
    }
    status.maintaining_status = MaintainingStatusFromWord(ReadBE64(RecordFrom(record, 696)));
    // The cartridge area ends at byte 824 for every cartridge.
    const auto cartridge = [&](std::uint64_t offset) {
        return ParseInkCartridge(RecordPrefix(RecordFrom(record, offset), 824 - offset));
    };
    status.ink_cartridge_status.black = cartridge(704);
    status.ink_cartridge_status.yellow = cartridge(724);
    status.ink_cartridge_status.cyan = cartridge(744);
    status.ink_cartridge_status.magenta = cartridge(764);
    status.ink_cartridge_status.white12 = cartridge(784);
    status.ink_cartridge_status.white34 = cartridge(804);
    status.digits_18_code = ReadText(RecordFrom(record, 824), 20);
    status.serial_number = ReadText(RecordFrom(record, 844), 12);
    const Environment env = Env(record, 856);  // raises for 856 to 859 bytes
    status.temperature = env.temperature;
    status.humidity = env.humidity;
    return true;
}

std::pair<RealtimeStatusEx, bool> ParseRealtimeStatusEx(hv::bytes::Bytes record) {
    return ParseInSteps<RealtimeStatusEx>(record, ParseRealtimeStatus, ParseRealtimeStatusExTail);
}

std::pair<LiveStatus, bool> ParseLiveStatus(hv::bytes::Bytes record) {
    return ParseInSteps<LiveStatus>(record, ParseRealtimeStatus, ParseRealtimeStatusExTail,
                                    ParseLiveStatusTail);
}

bool ParseRealtimeStatusHvq500(hv::bytes::Bytes record, RealtimeStatusHvq500& status) {
    if (record.size() < kRealtimeStatusHvq500Size) {
        return false;
    }
    ParseStatusHead(record, status);
    status.common_fpga_firmware_version = ReadFpgaVersion(RecordFrom(record, 316));
    status.carriage_firmware_version = Version(record, 340);
    status.platen_firmware_version = Version(record, 344);
    ParseInkAndMaintenance(record, 348, 360, status);
    return true;
}

bool ParseRealtimeStatusHvq500ExTail(hv::bytes::Bytes record, RealtimeStatusHvq500Ex& status) {
    return ParseExTail(record, status, kRealtimeStatusHvq500Size);
}

bool ParseLiveStatusHvq500Tail(hv::bytes::Bytes record, LiveStatusHvq500& status) {
    // Nothing is read unless the fields up to the first pair are all there.
    if (record.size() < 744) {
        return false;
    }
    return ParseLiveTail(record, 704, status);
}

std::pair<RealtimeStatusHvq500Ex, bool> ParseRealtimeStatusHvq500Ex(hv::bytes::Bytes record) {
    return ParseInSteps<RealtimeStatusHvq500Ex>(record, ParseRealtimeStatusHvq500,
                                                ParseRealtimeStatusHvq500ExTail);
}

std::pair<LiveStatusHvq500, bool> ParseLiveStatusHvq500(hv::bytes::Bytes record) {
    return ParseInSteps<LiveStatusHvq500>(record, ParseRealtimeStatusHvq500,
                                          ParseRealtimeStatusHvq500ExTail,
                                          ParseLiveStatusHvq500Tail);
}

nlohmann::json RealtimeStatusToJson(const RealtimeStatus& s) {
    nlohmann::json j = nlohmann::json::object();
    StatusHeadToJson(s, j);
    j["maintenance_firmware_version"] = s.maintenance_firmware_version;
    j["ink_level_black"] = s.ink_level_black;
    j["ink_level_yellow"] = s.ink_level_yellow;
    j["ink_level_cyan"] = s.ink_level_cyan;
    j["ink_level_magenta"] = s.ink_level_magenta;
    j["ink_level_white_12"] = s.ink_level_white_12;
    j["ink_level_white_34"] = s.ink_level_white_34;
    j["auto_cleaning"] = s.auto_cleaning;
    j["white_ink_circulation"] = s.white_ink_circulation;
    j["white_ink_refill"] = s.white_ink_refill;
    j["cap_wiper"] = s.cap_wiper;
    j["nozzle_guards"] = s.nozzle_guards;
    j["wiper_cleaner_for_color"] = s.wiper_cleaner_for_color;
    j["wiper_cleaner_for_white"] = s.wiper_cleaner_for_white;
    j["flushing_foam_for_color"] = s.flushing_foam_for_color;
    j["flushing_foam_for_white"] = s.flushing_foam_for_white;
    j["carriage_speed_adjustment"] = s.carriage_speed_adjustment;
    j["v_rating_setting"] = s.v_rating_setting;
    j["firing_adjustment"] = s.firing_adjustment;
    j["platen_rolling_adjustment"] = s.platen_rolling_adjustment;
    j["white_color_alignment"] = s.white_color_alignment;
    return j;
}

nlohmann::json RealtimeStatusExToJson(const RealtimeStatusEx& s) {
    nlohmann::json added = nlohmann::json::object();
    ExTailToJson(s, added);
    return Extend(RealtimeStatusToJson(s), added);
}

nlohmann::json LiveStatusToJson(const LiveStatus& s) {
    nlohmann::json added = nlohmann::json::object();
    added["maintaining_status"] = s.maintaining_status;
    added["ink_cartridge_status"] = InkCartridgeStatusToJson(s.ink_cartridge_status);
    added["digits_18_code"] = s.digits_18_code;
    added["serial_number"] = s.serial_number;
    added["temperature"] = s.temperature;
    added["humidity"] = s.humidity;
    return Extend(RealtimeStatusExToJson(s), added);
}

nlohmann::json RealtimeStatusHvq500ToJson(const RealtimeStatusHvq500& s) {
    nlohmann::json j = nlohmann::json::object();
    StatusHeadToJson(s, j);
    j["common_fpga_firmware_version"] = s.common_fpga_firmware_version;
    j["carriage_firmware_version"] = s.carriage_firmware_version;
    j["platen_firmware_version"] = s.platen_firmware_version;
    InkAndMaintenanceToJson(s, j);
    return j;
}

nlohmann::json RealtimeStatusHvq500ExToJson(const RealtimeStatusHvq500Ex& s) {
    nlohmann::json added = nlohmann::json::object();
    ExTailToJson(s, added);
    return Extend(RealtimeStatusHvq500ToJson(s), added);
}

nlohmann::json LiveStatusHvq500ToJson(const LiveStatusHvq500& s) {
    return Extend(RealtimeStatusHvq500ExToJson(s), LiveTailToJson(s));
}

nlohmann::json StatusToJson(const Status& status) {
    nlohmann::json j = nlohmann::json::object();
    j["realtime_status"] = RealtimeStatusToJson(status.realtime);
    j["serial_number"] = status.serial_number;
    return j;
}

}  // namespace HvBidi
