/*
 * Decodes the printer's realtime and live status records, in a base layout and an HVQ500 layout,
 * into structs and turns them back into JSON. Each layout is a constexpr table of FieldAt entries
 * that bind a member, a wire type, a byte offset and a key. The same table goes to ReadFields and
 * to FieldsToJson, so a field's offset and key are set in one place. The head and each base
 * layout's own fields use absolute offsets read with base 0. The ink and maintenance block, the
 * extended tail and the HVQ500 live tail use relative offsets, and the caller places them. A
 * longer record is parsed by ParseInSteps from the shorter record's parsers followed by its tail
 * parser, and its document is the shorter one passed to Extend together with the tail's keys.
 */
#include "reports/status_base.h"

#include <nlohmann/json.hpp>

#include "reports/status_fields.h"

namespace HvBidi {

using namespace status_fields;

namespace {

// Bytes 7 to 339 of every realtime and live record (316 is each layout's own).
constexpr StatusField<StatusHead> kHead[] = {
    FieldAt<&StatusHead::printer_status, wire::StatusBits, 7>("printer_status"),
    FieldAt<&StatusHead::errors_fatal, wire::CodeList, 8>("errors_fatal"),
    FieldAt<&StatusHead::errors_fatal_2, wire::CodeList, 48>("errors_fatal_2"),
    FieldAt<&StatusHead::errors_usual, wire::CodeList, 88>("errors_usual"),
    FieldAt<&StatusHead::errors_wait_ok, wire::CodeList, 128>("errors_wait_ok"),
    FieldAt<&StatusHead::errors_wait_ok_2, wire::CodeList, 168>("errors_wait_ok_2"),
    FieldAt<&StatusHead::warnings, wire::CodeList, 208>("warnings"),
    FieldAt<&StatusHead::print_direction, wire::Enum<PrintDirection>, 248>("print_direction"),
    FieldAt<&StatusHead::backlight, wire::Byte, 249>("backlight"),
    FieldAt<&StatusHead::screen_timeout, wire::Enum<ScreenTimeout>, 250>("screen_timeout"),
    FieldAt<&StatusHead::menu_timeout, wire::Enum<MenuTimeout>, 251>("menu_timeout"),
    FieldAt<&StatusHead::speaker_volume, wire::Byte, 252>("speaker_volume"),
    FieldAt<&StatusHead::temperature_in, wire::Enum<TemperatureUnit>, 253>("temperature_in"),
    FieldAt<&StatusHead::low_temperature_mode_enabled, wire::OnOff, 254>(
        "low_temperature_mode_enabled"),
    FieldAt<&StatusHead::auto_cleaning_setting, wire::Byte, 255>("auto_cleaning_setting"),
    FieldAt<&StatusHead::auto_cleaning_start_timing, wire::Enum<AutoCleaningStartTiming>, 256>(
        "auto_cleaning_start_timing"),
    FieldAt<&StatusHead::flushing_interval, wire::Byte, 257>("flushing_interval"),
    FieldAt<&StatusHead::flushing_volume, wire::Byte, 258>("flushing_volume"),
    FieldAt<&StatusHead::auto_job_delete_enabled, wire::OnOff, 259>("auto_job_delete_enabled"),
    FieldAt<&StatusHead::receiving_print_enabled, wire::OnOff, 260>("receiving_print_enabled"),
    FieldAt<&StatusHead::print_button_enabled, wire::OnOff, 261>("print_button_enabled"),
    FieldAt<&StatusHead::menu_operation_locked, wire::OnOff, 262>("menu_operation_locked"),
    FieldAt<&StatusHead::dhcp_enabled, wire::OnOff, 263>("dhcp_enabled"),
    FieldAt<&StatusHead::hostname, wire::Text<32>, 264>("hostname"),
    FieldAt<&StatusHead::ip_address, wire::Address, 296>("ip_address"),
    FieldAt<&StatusHead::subnet_mask, wire::Address, 300>("subnet_mask"),
    FieldAt<&StatusHead::default_gateway, wire::Address, 304>("default_gateway"),
    FieldAt<&StatusHead::total_prints, wire::Counter, 308>("total_prints"),
    FieldAt<&StatusHead::main_firmware_version, wire::Firmware, 312>("main_firmware_version"),
    FieldAt<&StatusHead::lcd_firmware_version, wire::Firmware, 320>("lcd_firmware_version"),
    FieldAt<&StatusHead::head_firmware_version, wire::Firmware, 324>("head_firmware_version"),
    FieldAt<&StatusHead::message_data_version, wire::Firmware, 328>("message_data_version"),
    FieldAt<&StatusHead::font_data_version, wire::Firmware, 332>("font_data_version"),
    FieldAt<&StatusHead::test_print_data_version, wire::Firmware, 336>("test_print_data_version"),
};
// The Firmware entries from 320 to 336 are spaced 4 bytes apart, so the last one ends at 340.
// Bytes 316 to 319 are left to kRealtime and kRealtimeHvq500, which both start there. A table edit
// that fails this check stops the build.
static_assert(hv::record::InOrderWithin(kHead, 7, 340));

// The ink levels and the maintenance histories of the HVQ500 and the HVQ-9 models, each from
// where its layout puts it.
using IM = InkAndMaintenance;
// The offsets are relative to the levels argument of ParseInkAndMaintenance. Six Inks fields
// spaced two bytes apart fill 0 to 11, so for the HVQ500 they land at 348 to 359.
constexpr StatusField<IM> kInkLevels[] = {
    FieldAt<&IM::ink_level_black, wire::Inks, 0>("ink_level_black"),
    FieldAt<&IM::ink_level_yellow, wire::Inks, 2>("ink_level_yellow"),
    FieldAt<&IM::ink_level_cyan, wire::Inks, 4>("ink_level_cyan"),
    FieldAt<&IM::ink_level_magenta, wire::Inks, 6>("ink_level_magenta"),
    FieldAt<&IM::ink_level_white, wire::Inks, 8>("ink_level_white"),
    FieldAt<&IM::cleaning_solution_level, wire::Inks, 10>("cleaning_solution_level"),
};
static_assert(hv::record::Tiles(kInkLevels, 0, 12));
// The offsets are relative to the histories argument. For the HVQ500 the block starts at 360, so
// white_color_alignment lands at 432 and ends at 436, the record size. Bytes 40 to 47 and 52 to 59
// of the block hold no field.
constexpr StatusField<IM> kHistories[] = {
    FieldAt<&IM::auto_cleaning, wire::CountThenTime<PrintsSinceMaintained>, 0>("auto_cleaning"),
    FieldAt<&IM::white_ink_circulation, wire::TimeOnly<LastMaintained>, 8>("white_ink_circulation"),
    FieldAt<&IM::white_ink_refill, wire::TimeOnly<LastMaintained>, 12>("white_ink_refill"),
    FieldAt<&IM::cap_wiper, wire::TimeThenCount<PrintsSinceCleaned>, 16>("cap_wiper"),
    FieldAt<&IM::nozzle_guards, wire::TimeThenCount<PrintsSinceCleaned>, 24>("nozzle_guards"),
    FieldAt<&IM::maintenance_unit_parts, wire::TimeThenCount<PrintsSinceReplaced>, 32>(
        "maintenance_unit_parts"),
    FieldAt<&IM::mist_fan_filter, wire::CountOnly<PrintCount>, 48>("mist_fan_filter"),
    FieldAt<&IM::v_rating_setting, wire::TimeOnly<LastUpdated>, 60>("v_rating_setting"),
    FieldAt<&IM::firing_adjustment, wire::TimeOnly<LastUpdated>, 64>("firing_adjustment"),
    FieldAt<&IM::platen_rolling_adjustment, wire::TimeOnly<LastUpdated>, 68>(
        "platen_rolling_adjustment"),
    FieldAt<&IM::white_color_alignment, wire::TimeOnly<LastUpdated>, 72>("white_color_alignment"),
};
static_assert(hv::record::InOrderWithin(kHistories, 0, 76));

// The live tail of the HVQ500 and the HVQ-9 models, from where it starts.
constexpr StatusField<LiveTail> kLiveTail[] = {
    FieldAt<&LiveTail::maintaining_status, wire::Maintaining, 0>("maintaining_status"),
    FieldAt<&LiveTail::digits_18_code, wire::Text<20>, 8>("digits_18_code"),
    FieldAt<&LiveTail::serial_number, wire::Text<12>, 28>("serial_number"),
    FieldAt<&LiveTail::outside, wire::Climate, 40>("outside"),
    FieldAt<&LiveTail::right_side, wire::Climate, 48>("right_side"),
    FieldAt<&LiveTail::left_side, wire::Climate, 56>("left_side"),
};
// Text<20> at 8 ends at 28, and Text<12> at 28 ends at 40, where the three Climate entries, spaced
// 8 apart, begin and run to 64.
static_assert(hv::record::Tiles(kLiveTail, 0, 64));

// The base realtime record's own fields.
using RS = RealtimeStatus;
// These are absolute offsets. Unlike InkAndMaintenance, this layout splits white ink into white_12
// and white_34 and has no cleaning solution level. It also has wiper cleaner, flushing foam and
// carriage speed entries, so it is read with its own table and not with ParseInkAndMaintenance.
constexpr StatusField<RS> kRealtime[] = {
    FieldAt<&RS::maintenance_firmware_version, wire::Firmware, 316>("maintenance_firmware_version"),
    FieldAt<&RS::ink_level_black, wire::Inks, 340>("ink_level_black"),
    FieldAt<&RS::ink_level_yellow, wire::Inks, 342>("ink_level_yellow"),
    FieldAt<&RS::ink_level_cyan, wire::Inks, 344>("ink_level_cyan"),
    FieldAt<&RS::ink_level_magenta, wire::Inks, 346>("ink_level_magenta"),
    FieldAt<&RS::ink_level_white_12, wire::Inks, 348>("ink_level_white_12"),
    FieldAt<&RS::ink_level_white_34, wire::Inks, 350>("ink_level_white_34"),
    FieldAt<&RS::auto_cleaning, wire::CountThenTime<PrintsSinceMaintained>, 352>("auto_cleaning"),
    FieldAt<&RS::white_ink_circulation, wire::TimeOnly<LastMaintained>, 360>(
        "white_ink_circulation"),
    FieldAt<&RS::white_ink_refill, wire::TimeOnly<LastMaintained>, 364>("white_ink_refill"),
    FieldAt<&RS::cap_wiper, wire::TimeThenCount<PrintsSinceCleaned>, 368>("cap_wiper"),
    FieldAt<&RS::nozzle_guards, wire::TimeThenCount<PrintsSinceCleaned>, 376>("nozzle_guards"),
    FieldAt<&RS::wiper_cleaner_for_color, wire::TimeThenCount<UsagesSinceReplaced>, 384>(
        "wiper_cleaner_for_color"),
    FieldAt<&RS::wiper_cleaner_for_white, wire::TimeThenCount<UsagesSinceReplaced>, 392>(
        "wiper_cleaner_for_white"),
    FieldAt<&RS::flushing_foam_for_color, wire::CountOnly<UsageCount>, 400>(
        "flushing_foam_for_color"),
    FieldAt<&RS::flushing_foam_for_white, wire::CountOnly<UsageCount>, 404>(
        "flushing_foam_for_white"),
    FieldAt<&RS::carriage_speed_adjustment, wire::TimeOnly<LastUpdated>, 408>(
        "carriage_speed_adjustment"),
    FieldAt<&RS::v_rating_setting, wire::TimeOnly<LastUpdated>, 412>("v_rating_setting"),
    FieldAt<&RS::firing_adjustment, wire::TimeOnly<LastUpdated>, 416>("firing_adjustment"),
    FieldAt<&RS::platen_rolling_adjustment, wire::TimeOnly<LastUpdated>, 420>(
        "platen_rolling_adjustment"),
    FieldAt<&RS::white_color_alignment, wire::TimeOnly<LastUpdated>, 424>("white_color_alignment"),
};
static_assert(hv::record::InOrderWithin(kRealtime, 316, kRealtimeStatusSize));

// The extended records' tail, from the end of their realtime record: the platen word and the
// two jobs (the reserved job's number may lie past the 264 bytes the tail needs; it then reads 0).
template <class Record>
constexpr StatusField<Record> kExTail[] = {
    FieldAt<&Record::platen_status, wire::PlatenWord, 0>("platen_status"),
    FieldAt<&Record::current_job, wire::JobEntry, 4>("current_job"),
    FieldAt<&Record::reserved_job, wire::JobEntry, 136>("reserved_job"),
};
// JobEntry entries are spaced 132 bytes apart (4 to 136), so the reserved job ends at 136 + 132 =
// 268. The check covers the RealtimeStatusEx instance only; the HVQ500 instance comes from the
// same template with the same offsets.
static_assert(hv::record::Tiles(kExTail<RealtimeStatusEx>, 0, 268));
// This is the shortest tail ParseExTail accepts, 4 bytes less than 268. With the HVQ500 base of
// 436, a record needs 700 bytes, while the tail's fields reach 704.
constexpr std::uint64_t kExTailSize = 264;

// The base live record's own fields; the cartridges are read apart.
using LS = LiveStatus;
// These are absolute offsets. The six cartridges between 704 and 823 are read by
// ParseLiveStatusTail itself, so the table jumps from 696 to 824. Text<20> at 824 ends at 844, and
// serial_number's Text<12> there ends at 856, the length ParseLiveStatusTail requires.
constexpr StatusField<LS> kLive[] = {
    FieldAt<&LS::maintaining_status, wire::Maintaining, 696>("maintaining_status"),
    FieldAt<&LS::digits_18_code, wire::Text<20>, 824>("digits_18_code"),
    FieldAt<&LS::serial_number, wire::Text<12>, 844>("serial_number"),
    FieldAt<&LS::temperature, wire::Signed, 856>("temperature"),  // raises for 856 to 859 bytes
    FieldAt<&LS::humidity, wire::Signed, 860>("humidity"),
};
static_assert(hv::record::InOrderWithin(kLive, 696, kLiveStatusMinSize + 4));

using R500 = RealtimeStatusHvq500;
// The Fpga value takes the slot at 316 that kRealtime gives to a Firmware, and the two Firmware
// fields end at 348, where the ink levels begin.
constexpr StatusField<R500> kRealtimeHvq500[] = {
    FieldAt<&R500::common_fpga_firmware_version, wire::Fpga, 316>("common_fpga_firmware_version"),
    FieldAt<&R500::carriage_firmware_version, wire::Firmware, 340>("carriage_firmware_version"),
    FieldAt<&R500::platen_firmware_version, wire::Firmware, 344>("platen_firmware_version"),
};
// The ink levels run from 348 for 12 bytes and end at 360, where the histories start. The
// histories' 76 bytes end at 436, which the static_assert below ties to kRealtimeStatusHvq500Size.
constexpr std::uint64_t kHvq500Levels = 348;
constexpr std::uint64_t kHvq500Histories = 360;
static_assert(hv::record::InOrderWithin(kRealtimeHvq500, 316, kHvq500Levels) &&
              kHvq500Levels + 12 == kHvq500Histories &&
              kHvq500Histories + 76 == kRealtimeStatusHvq500Size);

// base is where the realtime layout ends. Only base + 264 bytes are required, and a shorter record
// returns false before status is touched. Otherwise the fields land at base, base + 4 and base +
// 136.
template <class Record>
bool ParseExTail(hv::bytes::Bytes record, Record& status, std::uint64_t base) {
    if (record.size() < base + kExTailSize) {
        return false;
    }
    ReadFields(kExTail<Record>, record, base, status);
    return true;
}

}  // namespace

// Offsets are absolute with base 0, so record must start at the reply's byte 0. Both realtime
// parsers pass their whole record, and the head fills the same members in either layout.
void ParseStatusHead(hv::bytes::Bytes record, StatusHead& head) {
    ReadFields(kHead, record, 0, head);
}

void StatusHeadToJson(const StatusHead& head, nlohmann::json& j) {
    FieldsToJson(kHead, head, j);
}

// The two blocks take separate bases. The HVQ500 passes 348 and 360, where they abut.
void ParseInkAndMaintenance(hv::bytes::Bytes record, std::uint64_t levels, std::uint64_t histories,
                            InkAndMaintenance& block) {
    ReadFields(kInkLevels, record, levels, block);
    ReadFields(kHistories, record, histories, block);
}

void InkAndMaintenanceToJson(const InkAndMaintenance& block, nlohmann::json& j) {
    FieldsToJson(kInkLevels, block, j);
    FieldsToJson(kHistories, block, j);
}

// Passes on ReadFieldsWhileThere's result as the step's outcome. t is the tail's start, 704 for
// the HVQ500 live record.
bool ParseLiveTail(hv::bytes::Bytes r, std::uint64_t t, LiveTail& s) {
    return ReadFieldsWhileThere(kLiveTail, r, t, s);
}

nlohmann::json LiveTailToJson(const LiveTail& t) {
    nlohmann::json j = nlohmann::json::object();
    FieldsToJson(kLiveTail, t, j);
    return j;
}

// The length check runs first, so a short record returns false with status as it was. Only after
// that are the head and the layout's own fields read, both with base 0.
bool ParseRealtimeStatus(hv::bytes::Bytes record, RealtimeStatus& status) {
    if (record.size() < kRealtimeStatusSize) {
        return false;
    }
    ParseStatusHead(record, status);
    ReadFields(kRealtime, record, 0, status);
    return true;
}

bool ParseRealtimeStatusExTail(hv::bytes::Bytes record, RealtimeStatusEx& status) {
    return ParseExTail(record, status, kRealtimeStatusSize);
}

bool ParseLiveStatusTail(hv::bytes::Bytes record, LiveStatus& status) {
    // 856 is where serial_number (Text<12> at 844) ends. A shorter record returns false before any
    // member is written.
    if (record.size() < 856) {
        return false;
    }
    // The cartridge area ends at byte 824 for every cartridge.
    const auto cartridge = [&](std::uint64_t offset) {
        // Each cartridge sees the bytes from its offset up to 824: black at 704 gets 824 - 704 =
        // 120 bytes, and white34 at 804 gets only 20. Every offset is below 856, so RecordFrom
        // cannot raise here.
        return ParseInkCartridge(RecordPrefix(RecordFrom(record, offset), 824 - offset));
    };
    status.ink_cartridge_status.black = cartridge(704);
    status.ink_cartridge_status.yellow = cartridge(724);
    status.ink_cartridge_status.cyan = cartridge(744);
    status.ink_cartridge_status.magenta = cartridge(764);
    status.ink_cartridge_status.white12 = cartridge(784);
    status.ink_cartridge_status.white34 = cartridge(804);
    ReadFields(kLive, record, 0, status);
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
    ReadFields(kRealtimeHvq500, record, 0, status);
    // The block's two bases are absolute here, since kInkLevels and kHistories carry relative
    // offsets.
    ParseInkAndMaintenance(record, kHvq500Levels, kHvq500Histories, status);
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
    // The live tail starts at 704 = 436 + 268, right after the full extended tail. The guard of
    // 744 is 704 + 40, where outside, the first Climate, begins, so the Text fields before it are
    // complete.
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
    FieldsToJson(kRealtime, s, j);
    return j;
}

// The tail's three keys are collected in their own object and then handed to Extend with the
// realtime document, in the same order as the two parse steps.
nlohmann::json RealtimeStatusExToJson(const RealtimeStatusEx& s) {
    nlohmann::json added = nlohmann::json::object();
    FieldsToJson(kExTail<RealtimeStatusEx>, s, added);
    return Extend(RealtimeStatusToJson(s), added);
}

nlohmann::json LiveStatusToJson(const LiveStatus& s) {
    nlohmann::json added = nlohmann::json::object();
    FieldsToJson(kLive, s, added);
    // ink_cartridge_status is the one nested object among the live additions, and
    // InkCartridgeStatusToJson builds it from the six cartridges.
    added["ink_cartridge_status"] = InkCartridgeStatusToJson(s.ink_cartridge_status);
    return Extend(RealtimeStatusExToJson(s), added);
}

// One flat object: the head, the layout's own fields, then the ink levels and histories, whose
// keys sit beside the head's.
nlohmann::json RealtimeStatusHvq500ToJson(const RealtimeStatusHvq500& s) {
    nlohmann::json j = nlohmann::json::object();
    StatusHeadToJson(s, j);
    FieldsToJson(kRealtimeHvq500, s, j);
    InkAndMaintenanceToJson(s, j);
    return j;
}

nlohmann::json RealtimeStatusHvq500ExToJson(const RealtimeStatusHvq500Ex& s) {
    nlohmann::json added = nlohmann::json::object();
    FieldsToJson(kExTail<RealtimeStatusHvq500Ex>, s, added);
    return Extend(RealtimeStatusHvq500ToJson(s), added);
}

nlohmann::json LiveStatusHvq500ToJson(const LiveStatusHvq500& s) {
    return Extend(RealtimeStatusHvq500ExToJson(s), LiveTailToJson(s));
}

// Unlike the other writers this one nests: the realtime document sits under "realtime_status", and
// serial_number sits next to it.
nlohmann::json StatusToJson(const Status& status) {
    nlohmann::json j = nlohmann::json::object();
    j["realtime_status"] = RealtimeStatusToJson(status.realtime);
    j["serial_number"] = status.serial_number;
    return j;
}

}  // namespace HvBidi
