// Value types, enumeration texts and small JSON blocks shared by every status document.
// Writers add members in any order; the JSON object type keeps keys in byte order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "reports/record_view.h"

namespace HvBidi {

// Seconds relative to 2000-01-01T00:00:00Z; read as signed for its text.
struct PrinterTime {
    std::uint32_t raw = 0;
    friend bool operator==(const PrinterTime&, const PrinterTime&) = default;
};

struct VersionNumber {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint16_t build = 0;
    friend bool operator==(const VersionNumber&, const VersionNumber&) = default;
};

struct FpgaVersion {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    friend bool operator==(const FpgaVersion&, const FpgaVersion&) = default;
};

// Kept and printed in wire order.
struct Ipv4Address {
    std::array<std::uint8_t, 4> bytes{};
    friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};

// Twenty codes in wire order; 0 is an empty slot and is still reported.
struct StatusCodeList {
    std::array<std::uint16_t, 20> codes{};
    friend bool operator==(const StatusCodeList&, const StatusCodeList&) = default;
};

// One wire byte each, kept as received: values outside the tables survive decoding.
enum class PrintDirection : std::uint8_t { kBidirectional = 0, kUnidirectional = 2, kAuto = 6 };
enum class ScreenTimeout : std::uint8_t {
    kNone = 0,
    kAfter5Minutes = 1,
    kAfter10Minutes = 2,
    kAfter15Minutes = 3,
    kAfter30Minutes = 4,
};
enum class MenuTimeout : std::uint8_t { kAfterAMinute = 0, kAfter3Minutes = 1, kAfter5Minutes = 2 };
enum class TemperatureUnit : std::uint8_t { kFahrenheit = 0, kCelsius = 1 };
enum class AutoCleaningStartTiming : std::uint8_t { kBeforePrinting = 0, kAfterPrinting = 1 };

// Table texts; nullopt for a value the printer may send but the table does not name.
std::optional<std::string_view> Text(PrintDirection v);
std::optional<std::string_view> Text(ScreenTimeout v);
std::optional<std::string_view> Text(MenuTimeout v);
std::optional<std::string_view> Text(TemperatureUnit v);
std::optional<std::string_view> Text(AutoCleaningStartTiming v);

struct PrinterStatusFlags {
    bool initialized = false;
    bool standby = false;
    bool ready = false;
    bool printing = false;
    bool menu_active = false;
    bool error = false;
    bool platen_operation_completed = false;
    friend bool operator==(const PrinterStatusFlags&, const PrinterStatusFlags&) = default;
};

struct PlatenStatus {
    bool stopping = false;
    bool operating = false;
    bool line_feeding = false;
    bool loading = false;
    bool unloading = false;
    bool settling = false;
    friend bool operator==(const PlatenStatus&, const PlatenStatus&) = default;
};

struct PlatenStatusHvq9 {
    bool line_feeding = false;
    bool loading = false;
    bool unloading = false;
    bool stopping_at_unload_position = false;
    friend bool operator==(const PlatenStatusHvq9&, const PlatenStatusHvq9&) = default;
};

struct MaintainingStatus {
    bool under_maintenance = false;
    bool auto_cleaning = false;
    bool white_ink_circulation = false;
    bool white_tank_agitation = false;
    bool closure_cleaning = false;
    bool subtank_refill = false;
    bool white_ink_refill = false;
    friend bool operator==(const MaintainingStatus&, const MaintainingStatus&) = default;
};

struct JobInfo {
    std::string name;
    std::uint32_t job_id = 0;
    friend bool operator==(const JobInfo&, const JobInfo&) = default;
};

struct Environment {
    std::int32_t temperature = 0;
    std::int32_t humidity = 0;
    friend bool operator==(const Environment&, const Environment&) = default;
};

// Part histories: count first, time second, whatever the wire order.
struct LastMaintained {
    PrinterTime time;
};
struct PrintsSinceMaintained {
    std::uint32_t count = 0;
    PrinterTime time;
};
struct PrintsSinceCleaned {
    std::uint32_t count = 0;
    PrinterTime time;
};
struct PrintsSinceReplaced {
    std::uint32_t count = 0;
    PrinterTime time;
};
struct UsagesSinceReplaced {
    std::uint32_t count = 0;
    PrinterTime time;
};
struct UsageCount {
    std::uint32_t count = 0;
};
struct PrintCount {
    std::uint32_t count = 0;
};
struct LastUpdated {
    PrinterTime time;
};

// Field readers for the compound wire types (each view starts at the field).
PrinterTime ReadPrinterTime(hv::bytes::Bytes v);
Ipv4Address ReadIpv4Address(hv::bytes::Bytes v);
// Raises std::out_of_range "RecordFrom" when fewer than 2 bytes are viewed.
VersionNumber ReadVersionNumber(hv::bytes::Bytes v);
FpgaVersion ReadFpgaVersion(hv::bytes::Bytes v);
StatusCodeList ReadStatusCodeList(hv::bytes::Bytes v);
PrinterStatusFlags PrinterStatusFlagsFromByte(std::uint8_t bits);
PlatenStatus PlatenStatusFromWord(std::uint32_t word);
PlatenStatusHvq9 PlatenStatusHvq9FromByte(std::uint8_t last_byte);
MaintainingStatus MaintainingStatusFromWord(std::uint64_t word);

// Text forms.
std::string FormatPrinterTime(PrinterTime t);
std::string FormatVersionNumber(VersionNumber v);
std::string FormatFpgaVersion(FpgaVersion v);
std::string FormatIpv4Address(Ipv4Address a);

// JSON conversions; an enumeration value outside its table leaves the target null.
void to_json(nlohmann::json& j, PrinterTime v);
void to_json(nlohmann::json& j, VersionNumber v);
void to_json(nlohmann::json& j, FpgaVersion v);
void to_json(nlohmann::json& j, Ipv4Address v);
void to_json(nlohmann::json& j, const StatusCodeList& v);
void to_json(nlohmann::json& j, PrintDirection v);
void to_json(nlohmann::json& j, ScreenTimeout v);
void to_json(nlohmann::json& j, MenuTimeout v);
void to_json(nlohmann::json& j, TemperatureUnit v);
void to_json(nlohmann::json& j, AutoCleaningStartTiming v);
void to_json(nlohmann::json& j, const PrinterStatusFlags& v);
void to_json(nlohmann::json& j, const PlatenStatus& v);
void to_json(nlohmann::json& j, const PlatenStatusHvq9& v);
void to_json(nlohmann::json& j, const MaintainingStatus& v);
void to_json(nlohmann::json& j, const JobInfo& v);
void to_json(nlohmann::json& j, const Environment& v);
void to_json(nlohmann::json& j, const LastMaintained& v);
void to_json(nlohmann::json& j, const PrintsSinceMaintained& v);
void to_json(nlohmann::json& j, const PrintsSinceCleaned& v);
void to_json(nlohmann::json& j, const PrintsSinceReplaced& v);
void to_json(nlohmann::json& j, const UsagesSinceReplaced& v);
void to_json(nlohmann::json& j, const UsageCount& v);
void to_json(nlohmann::json& j, const PrintCount& v);
void to_json(nlohmann::json& j, const LastUpdated& v);

// Extends a document by JSON Merge Patch: null members of the patch are dropped, objects merge.
nlohmann::json Extend(nlohmann::json document, const nlohmann::json& added);

}  // namespace HvBidi
