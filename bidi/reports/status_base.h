// Realtime, extended and live status records of the base printer family and of the HVQ500:
// decoders (length checks, then fields at fixed offsets) and their JSON document writers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "reports/ink.h"
#include "reports/record_view.h"
#include "reports/values.h"

namespace HvBidi {

// Bytes 7 to 339, laid out alike in every realtime and live record but for the four bytes at
// 316, which each layout names itself.
struct StatusHead {
    PrinterStatusFlags printer_status;
    StatusCodeList errors_fatal;
    StatusCodeList errors_fatal_2;
    StatusCodeList errors_usual;
    StatusCodeList errors_wait_ok;
    StatusCodeList errors_wait_ok_2;
    StatusCodeList warnings;
    PrintDirection print_direction{};
    std::uint8_t backlight = 0;
    ScreenTimeout screen_timeout{};
    MenuTimeout menu_timeout{};
    std::uint8_t speaker_volume = 0;
    TemperatureUnit temperature_in{};
    bool low_temperature_mode_enabled = false;
    std::uint8_t auto_cleaning_setting = 0;
    AutoCleaningStartTiming auto_cleaning_start_timing{};
    std::uint8_t flushing_interval = 0;
    std::uint8_t flushing_volume = 0;
    bool auto_job_delete_enabled = false;
    bool receiving_print_enabled = false;
    bool print_button_enabled = false;
    bool menu_operation_locked = false;
    bool dhcp_enabled = false;
    std::string hostname;
    Ipv4Address ip_address;
    Ipv4Address subnet_mask;
    Ipv4Address default_gateway;
    std::uint32_t total_prints = 0;
    VersionNumber main_firmware_version;
    VersionNumber lcd_firmware_version;
    VersionNumber head_firmware_version;
    VersionNumber message_data_version;
    VersionNumber font_data_version;
    VersionNumber test_print_data_version;
};

// Ink levels (12 bytes) and maintenance histories (76 bytes) as the HVQ500 and every HVQ-9
// model lay them out; each layout puts the two runs at its own offsets.
struct InkAndMaintenance {
    std::int16_t ink_level_black = 0;
    std::int16_t ink_level_yellow = 0;
    std::int16_t ink_level_cyan = 0;
    std::int16_t ink_level_magenta = 0;
    std::int16_t ink_level_white = 0;
    std::int16_t cleaning_solution_level = 0;
    PrintsSinceMaintained auto_cleaning;
    LastMaintained white_ink_circulation;
    LastMaintained white_ink_refill;
    PrintsSinceCleaned cap_wiper;
    PrintsSinceCleaned nozzle_guards;
    PrintsSinceReplaced maintenance_unit_parts;
    PrintCount mist_fan_filter;
    LastUpdated v_rating_setting;
    LastUpdated firing_adjustment;
    LastUpdated platen_rolling_adjustment;
    LastUpdated white_color_alignment;
};

struct RealtimeStatus : StatusHead {
    VersionNumber maintenance_firmware_version;
    std::int16_t ink_level_black = 0;
    std::int16_t ink_level_yellow = 0;
    std::int16_t ink_level_cyan = 0;
    std::int16_t ink_level_magenta = 0;
    std::int16_t ink_level_white_12 = 0;
    std::int16_t ink_level_white_34 = 0;
    PrintsSinceMaintained auto_cleaning;
    LastMaintained white_ink_circulation;
    LastMaintained white_ink_refill;
    PrintsSinceCleaned cap_wiper;
    PrintsSinceCleaned nozzle_guards;
    UsagesSinceReplaced wiper_cleaner_for_color;
    UsagesSinceReplaced wiper_cleaner_for_white;
    UsageCount flushing_foam_for_color;
    UsageCount flushing_foam_for_white;
    LastUpdated carriage_speed_adjustment;
    LastUpdated v_rating_setting;
    LastUpdated firing_adjustment;
    LastUpdated platen_rolling_adjustment;
    LastUpdated white_color_alignment;
};

struct RealtimeStatusEx : RealtimeStatus {
    PlatenStatus platen_status;
    JobInfo current_job;
    JobInfo reserved_job;
};

struct LiveStatus : RealtimeStatusEx {
    MaintainingStatus maintaining_status;
    InkCartridgeStatus ink_cartridge_status;  // result is not on this wire and stays 0
    std::string digits_18_code;
    std::string serial_number;
    std::int32_t temperature = 0;
    std::int32_t humidity = 0;
};

struct RealtimeStatusHvq500 : StatusHead, InkAndMaintenance {
    FpgaVersion common_fpga_firmware_version;
    VersionNumber carriage_firmware_version;
    VersionNumber platen_firmware_version;
};

struct RealtimeStatusHvq500Ex : RealtimeStatusHvq500 {
    PlatenStatus platen_status;
    JobInfo current_job;
    JobInfo reserved_job;
};

// What the HVQ500 and the HVQ-9 live records add to their status: 64 bytes from where the tail
// starts.
struct LiveTail {
    MaintainingStatus maintaining_status;
    std::string digits_18_code;
    std::string serial_number;
    Environment outside;
    Environment right_side;
    Environment left_side;
};

struct LiveStatusHvq500 : RealtimeStatusHvq500Ex, LiveTail {};

// The combined query's record: serial number from the identifiers, base realtime status.
struct Status {
    std::int32_t result = 0;
    std::string serial_number;
    RealtimeStatus realtime;
};

inline constexpr std::uint64_t kRealtimeStatusSize = 428;
inline constexpr std::uint64_t kRealtimeStatusExMinSize = 692;
inline constexpr std::uint64_t kLiveStatusMinSize = 860;
inline constexpr std::uint64_t kRealtimeStatusHvq500Size = 436;
inline constexpr std::uint64_t kRealtimeStatusHvq500ExMinSize = 700;
inline constexpr std::uint64_t kLiveStatusHvq500MinSize = 764;

// Each step returns false when the record is too short for it (the target is then untouched
// by that step). The live tails raise std::out_of_range "RecordFrom" for a few
// lengths just below their minimum; the document functions of documents.h turn that into
// Error 1006.
bool ParseRealtimeStatus(hv::bytes::Bytes record, RealtimeStatus& status);
bool ParseRealtimeStatusExTail(hv::bytes::Bytes record, RealtimeStatusEx& status);
bool ParseLiveStatusTail(hv::bytes::Bytes record, LiveStatus& status);
std::pair<RealtimeStatusEx, bool> ParseRealtimeStatusEx(hv::bytes::Bytes record);
std::pair<LiveStatus, bool> ParseLiveStatus(hv::bytes::Bytes record);

bool ParseRealtimeStatusHvq500(hv::bytes::Bytes record, RealtimeStatusHvq500& status);
bool ParseRealtimeStatusHvq500ExTail(hv::bytes::Bytes record, RealtimeStatusHvq500Ex& status);
bool ParseLiveStatusHvq500Tail(hv::bytes::Bytes record, LiveStatusHvq500& status);
std::pair<RealtimeStatusHvq500Ex, bool> ParseRealtimeStatusHvq500Ex(hv::bytes::Bytes record);
std::pair<LiveStatusHvq500, bool> ParseLiveStatusHvq500(hv::bytes::Bytes record);

nlohmann::json RealtimeStatusToJson(const RealtimeStatus& status);
nlohmann::json RealtimeStatusExToJson(const RealtimeStatusEx& status);
nlohmann::json LiveStatusToJson(const LiveStatus& status);
nlohmann::json RealtimeStatusHvq500ToJson(const RealtimeStatusHvq500& status);
nlohmann::json RealtimeStatusHvq500ExToJson(const RealtimeStatusHvq500Ex& status);
nlohmann::json LiveStatusHvq500ToJson(const LiveStatusHvq500& status);
nlohmann::json StatusToJson(const Status& status);

// Shared with the HVQ-9 layouts: bytes 7 to 339 (but 316), and the ink and maintenance runs,
// into the record and into the document.
void ParseStatusHead(hv::bytes::Bytes record, StatusHead& head);
void StatusHeadToJson(const StatusHead& head, nlohmann::json& j);
void ParseInkAndMaintenance(hv::bytes::Bytes record, std::uint64_t levels, std::uint64_t histories,
                            InkAndMaintenance& block);
void InkAndMaintenanceToJson(const InkAndMaintenance& block, nlohmann::json& j);
// Fills the tail field by field and returns false at the first field the record does not reach;
// raises std::out_of_range when the record ends within a temperature.
bool ParseLiveTail(hv::bytes::Bytes record, std::uint64_t start, LiveTail& tail);
nlohmann::json LiveTailToJson(const LiveTail& tail);

}  // namespace HvBidi
