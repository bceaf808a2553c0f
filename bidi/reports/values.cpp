/*
 * Decodes the printer's compound wire fields into plain value types, renders them as text and
 * supplies the nlohmann::json conversions that status documents are built from. Readers take a
 * byte view that starts at the field and read missing bytes as zero, except the version reader,
 * which needs its first two bytes. Formatters build fixed-layout strings with snprintf, and the
 * to_json overloads for times, versions and addresses reuse them, so their JSON text equals their
 * Format text. Enumerations go through the Text tables, and Extend combines finished blocks into
 * one document by merge patch.
 */
#include "reports/values.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace HvBidi {

namespace {

// Added to the raw value once it is read as signed 32-bit, so printer times reach from late 1931
// to early 2068.
constexpr std::int64_t kPrinterEpoch = 946684800;  // 2000-01-01T00:00:00Z in POSIX seconds

// Proleptic Gregorian date of a day count relative to 1970-01-01, valid for any 64-bit input
// that the 32-bit printer times can produce (no C library call, so no platform limits).
void CivilFromDays(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
    // Shifts the origin to a March-based year so each leap day falls at the end of a year; day 0
    // becomes 719468.
    z += 719468;
    // Splits the count into 400-year eras of 146097 days; subtracting 146096 for negative counts
    // makes the division floor instead of truncating toward zero. For 719468 the era is 4.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    // Day within the era, 0..146096: 719468 - 4 * 146097 = 135080.
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Year within the era, 0..399; the three divisions take out the leap days counted so far, so a
    // plain division by 365 is exact. For 135080: (135080 - 92 + 3 - 0) / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Day within the March-based year, 0..365: 135080 - (134685 + 92 - 3) = 306.
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March, 0..11, where 153 days span each five-month run; 306 gives 1532 /
    // 153 = 10, which is January.
    const unsigned mp = (5 * doy + 2) / 153;
    // 306 - 1532 / 5 + 1 = 1.
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next civil year, so one is added: 369 + 1600 + 1 = 1970,
    // giving 1970-01-01 for day 0.
    year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

template <class Enum>
void EnumToJson(nlohmann::json& j, Enum v) {
    // Assigns only for a named value; otherwise j is left as passed in, which for a
    // default-constructed json is null, and Extend drops null members.
    if (const auto text = Text(v)) {
        j = std::string(*text);
    }
}

}  // namespace

// Each Text overload switches over the named enumerators with no default, so any other byte the
// enum holds falls through to nullopt instead of getting a wrong name.
std::optional<std::string_view> Text(PrintDirection v) {
    switch (v) {
        case PrintDirection::kBidirectional:
            return "bidirectional";
        case PrintDirection::kUnidirectional:
            return "unidirectional";
        case PrintDirection::kAuto:
            return "auto";
    }
    return std::nullopt;
}

std::optional<std::string_view> Text(ScreenTimeout v) {
    switch (v) {
        case ScreenTimeout::kNone:
            return "none";
        case ScreenTimeout::kAfter5Minutes:
            return "after_5_minutes";
        case ScreenTimeout::kAfter10Minutes:
            return "after_10_minutes";
        case ScreenTimeout::kAfter15Minutes:
            return "after_15_minutes";
        case ScreenTimeout::kAfter30Minutes:
            return "after_30_minutes";
    }
    return std::nullopt;
}

std::optional<std::string_view> Text(MenuTimeout v) {
    switch (v) {
        case MenuTimeout::kAfterAMinute:
            return "after_a_minute";
        case MenuTimeout::kAfter3Minutes:
            return "after_3_minutes";
        case MenuTimeout::kAfter5Minutes:
            return "after_5_minutes";
    }
    return std::nullopt;
}

std::optional<std::string_view> Text(TemperatureUnit v) {
    switch (v) {
        case TemperatureUnit::kFahrenheit:
            return "fahrenheit";
        case TemperatureUnit::kCelsius:
            return "celsius";
    }
    return std::nullopt;
}

std::optional<std::string_view> Text(AutoCleaningStartTiming v) {
    switch (v) {
        case AutoCleaningStartTiming::kBeforePrinting:
            return "conduct_before_printing";
        case AutoCleaningStartTiming::kAfterPrinting:
            return "conduct_after_printing";
    }
    return std::nullopt;
}

PrinterTime ReadPrinterTime(hv::bytes::Bytes v) {
    // A view shorter than four bytes reads as raw 0, which formats as 2000-01-01T00:00:00Z.
    return PrinterTime{ReadBE32(v)};
}

Ipv4Address ReadIpv4Address(hv::bytes::Bytes v) {
    Ipv4Address a;
    // Copies at most four bytes; bytes the view lacks stay 0, so a two-byte view gives x.y.0.0.
    for (std::size_t i = 0; i < a.bytes.size() && i < v.size(); ++i) {
        a.bytes[i] = v.data()[i];
    }
    return a;
}

VersionNumber ReadVersionNumber(hv::bytes::Bytes v) {
    VersionNumber n;
    // Must run before the two index reads: RecordFrom throws std::out_of_range when the view has
    // fewer than two bytes, which keeps data()[0] and data()[1] in range. With two or three bytes
    // the build reads as 0.
    n.build = ReadBE16(RecordFrom(v, 2));
    n.major = v.data()[0];
    n.minor = v.data()[1];
    return n;
}

FpgaVersion ReadFpgaVersion(hv::bytes::Bytes v) {
    FpgaVersion f;
    // ReadBE16 gives 0 for a view under two bytes; the second half is read only when all four
    // bytes are present, so a three-byte view yields {first, 0}.
    f.first = ReadBE16(v);
    if (v.size() >= 4) {
        f.second = hv::bytes::LoadBE16(v.data() + 2);
    }
    return f;
}

StatusCodeList ReadStatusCodeList(hv::bytes::Bytes v) {
    StatusCodeList list;
    // Whole 16-bit codes only, capped at the 20 slots: a 5-byte view fills slots 0 and 1, drops
    // the odd byte and leaves the other 18 at 0, while 40 or more bytes fill all 20.
    const std::uint64_t n = std::min<std::uint64_t>(list.codes.size(), v.size() / 2);
    for (std::uint64_t i = 0; i < n; ++i) {
        list.codes[i] = hv::bytes::LoadBE16(v.data() + 2 * i);
    }
    return list;
}

// Bit 0x80 has no flag and is ignored; 0x21 sets initialized and error.
PrinterStatusFlags PrinterStatusFlagsFromByte(std::uint8_t bits) {
    PrinterStatusFlags f;
    f.initialized = (bits & 0x01) != 0;
    f.standby = (bits & 0x02) != 0;
    f.ready = (bits & 0x04) != 0;
    f.printing = (bits & 0x08) != 0;
    f.menu_active = (bits & 0x10) != 0;
    f.error = (bits & 0x20) != 0;
    f.platen_operation_completed = (bits & 0x40) != 0;
    return f;
}

PlatenStatus PlatenStatusFromWord(std::uint32_t word) {
    PlatenStatus p;
    // Stopping means the whole word is zero rather than a bit of its own, so a word with only
    // unnamed bits such as 0x20 sets no member at all.
    p.stopping = word == 0;
    p.operating = (word & 0x01) != 0;
    p.line_feeding = (word & 0x02) != 0;
    p.loading = (word & 0x04) != 0;
    p.unloading = (word & 0x08) != 0;
    p.settling = (word & 0x10) != 0;
    return p;
}

PlatenStatusHvq9 PlatenStatusHvq9FromByte(std::uint8_t last_byte) {
    PlatenStatusHvq9 p;
    // Bits 0x01 and 0x10 through 0x40 have no member; 0x80 alone sets stopping_at_unload_position.
    p.line_feeding = (last_byte & 0x02) != 0;
    p.loading = (last_byte & 0x04) != 0;
    p.unloading = (last_byte & 0x08) != 0;
    p.stopping_at_unload_position = (last_byte & 0x80) != 0;
    return p;
}

MaintainingStatus MaintainingStatusFromWord(std::uint64_t word) {
    MaintainingStatus m;
    // Set for any nonzero word, including bits with no named member, such as 0x40 or bits in the
    // upper 32.
    m.under_maintenance = word != 0;
    m.auto_cleaning = (word & 0x01) != 0;
    m.white_ink_circulation = (word & 0x02) != 0;
    m.white_tank_agitation = (word & 0x04) != 0;
    m.closure_cleaning = (word & 0x08) != 0;
    m.subtank_refill = (word & 0x10) != 0;
    m.white_ink_refill = (word & 0x20) != 0;
    return m;
}

std::string FormatPrinterTime(PrinterTime t) {
    // Reads the raw value as signed, so 0xFFFFFFFF is one second before the printer epoch; the sum
    // is done in 64 bits and cannot overflow.
    const std::int64_t posix = kPrinterEpoch + static_cast<std::int32_t>(t.raw);
    // Floor division: subtracting 86399 first sends negative times to the previous day, so posix
    // -1 gives days -1 and secs 86399, which prints 1969-12-31T23:59:59Z.
    const std::int64_t days = (posix >= 0 ? posix : posix - 86399) / 86400;
    const auto secs = static_cast<unsigned>(posix - days * 86400);
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    // At most 20 characters of year plus 16 fixed characters and the terminator, so 48 bytes
    // cannot truncate.
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02uZ",
                  static_cast<long long>(year), month, day, secs / 3600, secs / 60 % 60, secs % 60);
    return text;
}

std::string FormatVersionNumber(VersionNumber v) {
    char text[32];
    // Hexadecimal parts: major unpadded, minor two digits, build four digits, so {1, 2, 0x34}
    // prints 1.02.0034 and {0x12, 0xAB, 0xCDEF} prints 12.ab.cdef.
    std::snprintf(text, sizeof text, "%x.%02x.%04x", unsigned{v.major}, unsigned{v.minor},
                  unsigned{v.build});
    return text;
}

std::string FormatFpgaVersion(FpgaVersion v) {
    char text[32];
    // Both halves as four lowercase hex digits: {1, 0x0A0B} gives 0001.0a0b.
    std::snprintf(text, sizeof text, "%04x.%04x", unsigned{v.first}, unsigned{v.second});
    return text;
}

std::string FormatIpv4Address(Ipv4Address a) {
    char text[32];
    // Bytes print as decimal in stored wire order: {192, 168, 0, 10} gives 192.168.0.10.
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{a.bytes[0]}, unsigned{a.bytes[1]},
                  unsigned{a.bytes[2]}, unsigned{a.bytes[3]});
    return text;
}

// Times and versions serialize as their Format strings, not as numbers.
void to_json(nlohmann::json& j, PrinterTime v) {
    j = FormatPrinterTime(v);
}
void to_json(nlohmann::json& j, VersionNumber v) {
    j = FormatVersionNumber(v);
}
void to_json(nlohmann::json& j, FpgaVersion v) {
    j = FormatFpgaVersion(v);
}
void to_json(nlohmann::json& j, Ipv4Address v) {
    j = FormatIpv4Address(v);
}

void to_json(nlohmann::json& j, const StatusCodeList& v) {
    // Always twenty elements in wire order, zero slots included.
    j = nlohmann::json::array();
    for (const std::uint16_t code : v.codes) {
        j.push_back(code);
    }
}

void to_json(nlohmann::json& j, PrintDirection v) {
    EnumToJson(j, v);
}
void to_json(nlohmann::json& j, ScreenTimeout v) {
    EnumToJson(j, v);
}
void to_json(nlohmann::json& j, MenuTimeout v) {
    EnumToJson(j, v);
}
void to_json(nlohmann::json& j, TemperatureUnit v) {
    EnumToJson(j, v);
}
void to_json(nlohmann::json& j, AutoCleaningStartTiming v) {
    EnumToJson(j, v);
}

void to_json(nlohmann::json& j, const PrinterStatusFlags& v) {
    // Every flag is written even when false; the output lists keys in the object's sorted order,
    // not this order of assignment.
    j = nlohmann::json::object();
    j["initialized"] = v.initialized;
    j["standby"] = v.standby;
    j["ready"] = v.ready;
    j["printing"] = v.printing;
    j["menu_active"] = v.menu_active;
    j["error"] = v.error;
    j["platen_operation_completed"] = v.platen_operation_completed;
}

void to_json(nlohmann::json& j, const PlatenStatus& v) {
    j = nlohmann::json::object();
    j["stopping"] = v.stopping;
    j["operating"] = v.operating;
    j["line_feeding"] = v.line_feeding;
    j["loading"] = v.loading;
    j["unloading"] = v.unloading;
    j["settling"] = v.settling;
}

void to_json(nlohmann::json& j, const PlatenStatusHvq9& v) {
    j = nlohmann::json::object();
    j["line_feeding"] = v.line_feeding;
    j["loading"] = v.loading;
    j["unloading"] = v.unloading;
    j["stopping_at_unload_position"] = v.stopping_at_unload_position;
}

void to_json(nlohmann::json& j, const MaintainingStatus& v) {
    j = nlohmann::json::object();
    j["under_maintenance"] = v.under_maintenance;
    j["auto_cleaning"] = v.auto_cleaning;
    j["white_ink_circulation"] = v.white_ink_circulation;
    j["white_tank_agitation"] = v.white_tank_agitation;
    j["closure_cleaning"] = v.closure_cleaning;
    j["subtank_refill"] = v.subtank_refill;
    j["white_ink_refill"] = v.white_ink_refill;
}

void to_json(nlohmann::json& j, const JobInfo& v) {
    j = nlohmann::json::object();
    j["name"] = v.name;
    j["job_id"] = v.job_id;
}

void to_json(nlohmann::json& j, const Environment& v) {
    j = nlohmann::json::object();
    j["temperature"] = v.temperature;
    j["humidity"] = v.humidity;
}

void to_json(nlohmann::json& j, const LastMaintained& v) {
    // Each time goes through FormatPrinterTime, and counts stay unsigned 32-bit numbers in the
    // output.
    j = {{"last_maintained_at", FormatPrinterTime(v.time)}};
}
void to_json(nlohmann::json& j, const PrintsSinceMaintained& v) {
    j = {{"prints_since_last_maintained", v.count},
         {"last_maintained_at", FormatPrinterTime(v.time)}};
}
void to_json(nlohmann::json& j, const PrintsSinceCleaned& v) {
    j = {{"prints_since_last_cleaned", v.count}, {"last_cleaned_at", FormatPrinterTime(v.time)}};
}
void to_json(nlohmann::json& j, const PrintsSinceReplaced& v) {
    j = {{"prints_since_last_replaced", v.count}, {"last_replaced_at", FormatPrinterTime(v.time)}};
}
void to_json(nlohmann::json& j, const UsagesSinceReplaced& v) {
    j = {{"usages_since_last_replaced", v.count}, {"last_replaced_at", FormatPrinterTime(v.time)}};
}
void to_json(nlohmann::json& j, const UsageCount& v) {
    j = {{"usages_since_last_replaced", v.count}};
}
void to_json(nlohmann::json& j, const PrintCount& v) {
    j = {{"prints_since_last_replaced", v.count}};
}
void to_json(nlohmann::json& j, const LastUpdated& v) {
    j = {{"last_updated_at", FormatPrinterTime(v.time)}};
}

nlohmann::json Extend(nlohmann::json document, const nlohmann::json& added) {
    // Merge patch: a null in added removes that key or keeps it from being added, nested objects
    // merge member by member, and any other value replaces the old one. The document is taken by
    // value, so the caller's object is not changed.
    document.merge_patch(added);
    return document;
}

}  // namespace HvBidi
