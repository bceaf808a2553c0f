// The clock and schedule commands: the printer's wall clock, its daily circulation times, its
// weekly humidification schedule, the humidification extension setting and the polyester-printing
// expiration time, with the payload encoders, reply decoders and documents they need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "include/hvbidi.h"
#include "platform/bytes.h"
#include "protocol/packet.h"

namespace HvBidi {

// The printer counts seconds from 2000-01-01 00:00:00, this many seconds after 1970-01-01 UTC.
inline constexpr std::int64_t kPrinterEpochSeconds = 946'684'800;

// A time point: 100-ns ticks since 1970-01-01 00:00:00 UTC.
using TimePoint = std::int64_t;
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
inline constexpr TimePoint kPrinterEpochTicks = kPrinterEpochSeconds * kTicksPerSecond;

// Entries a schedule record can hold; a fetched humidification schedule fills at most seven.
inline constexpr std::size_t kScheduleEntries = 8;
inline constexpr std::size_t kHumidifyReplyEntries = 7;

// Day, hour and minute of a humidification entry that is not set.
inline constexpr std::uint8_t kNotSet = 255;

struct LocalTime {
    std::int32_t result = 0;
    std::int64_t time = 0;        // seconds since 1970-01-01 00:00:00 UTC
    std::int32_t utc_offset = 0;  // signed seconds
};

struct CirculationScheduleReply {
    std::int32_t result = 0;
    hvbidi_circulation_schedule_tag schedule{};
};

struct HumidifyScheduleReply {
    std::int32_t result = 0;
    hvbidi_humidify_schedule_tag schedule{};  // count 7, or 0 for an empty schedule
};

struct HumidifyExtensionReply {
    std::int32_t result = 0;
    std::int32_t value = 0;  // 1 to 3
};

struct PolyesterPrintingExpirationTime {
    std::int32_t result = 0;
    TimePoint expiration_time = 0;
    TimePoint printer_time = 0;
    bool polyester_disabled = false;
};

// The two times of the polyester update, in the order of the exported function's arguments.
struct PolyesterPrintingTimes {
    TimePoint expiration_time = 0;
    TimePoint printer_time = 0;
};

// ---- Payloads and replies ----

// A count above 8, a kind other than 1 or 2, an hour above 23 or a minute above 59 raise 1000.
// Only `count` entries are read.
std::vector<std::uint8_t> EncodeCirculationSchedule(
    const hvbidi_circulation_schedule_tag& schedule);
// A count above 8 or a day other than 0-6 or 255 raises 1000; an hour other than 0-23 or 255 or
// a minute other than 0-59 or 255 raises 1006. Only `count` entries are read.
std::vector<std::uint8_t> EncodeHumidifySchedule(const hvbidi_humidify_schedule_tag& schedule);

// Each raises 1006 for a reply too short for its layout or a value out of range, and 1000 for a
// circulation kind other than 1 or 2 or a humidification day above 6.
LocalTime ParseLocalTime(hv::bytes::Bytes data);
CirculationScheduleReply ParseCirculationSchedule(hv::bytes::Bytes data);
HumidifyScheduleReply ParseHumidifySchedule(hv::bytes::Bytes data);
PolyesterPrintingExpirationTime ParsePolyesterPrintingExpirationTime(hv::bytes::Bytes data);

// ---- Builders ----

// The clock goes out as the machine's local wall-clock reading in seconds from 2000-01-01; a
// reading before 2000-01-01 00:00:00 or past 2136-02-07 06:28:15, or a time the local-time
// conversion cannot break down, raises 1000.
Packet MakeUpdateLocalTimeCommand(std::int64_t time, std::uint32_t id);
Packet MakeFetchLocalTimeCommand(std::uint32_t id);
Packet MakeUpdateCirculationScheduleCommand(const hvbidi_circulation_schedule_tag& schedule,
                                            std::uint32_t id);
Packet MakeFetchCirculationScheduleCommand(std::uint32_t id);
Packet MakeUpdateHumidifyScheduleCommand(const hvbidi_humidify_schedule_tag& schedule,
                                         std::uint32_t id);
Packet MakeFetchHumidifyScheduleCommand(std::uint32_t id);
// A value other than 1, 2 or 3 raises 1000.
Packet MakeUpdateHumidifyExtensionCommand(std::int32_t value, std::uint32_t id);
Packet MakeFetchHumidifyExtensionCommand(std::uint32_t id);
// Times before 2000-01-01 00:00:00 UTC, or past the printer's signed 32-bit seconds
// (2068-01-19 03:14:07 UTC), raise 1000.
Packet MakeUpdatePolyesterPrintingExpirationTimeCommand(const PolyesterPrintingTimes& times,
                                                        std::uint32_t id);
Packet MakeFetchPolyesterPrintingExpirationTimeCommand(std::uint32_t id);

// ---- Documents ----

// {"utc_offset": seconds, "utc_time": the asctime text of the time in UTC}.
nlohmann::json LocalTimeToJson(const LocalTime& local_time);
// One member per entry, "HH:MM" to "normal" or "long"; a repeated time keeps the later kind.
nlohmann::json CirculationScheduleToJson(const hvbidi_circulation_schedule_tag& schedule);
// One member per entry, the day to "start,end"; a repeated day keeps the later times.
nlohmann::json HumidifyScheduleToJson(const hvbidi_humidify_schedule_tag& schedule);
nlohmann::json PolyesterPrintingExpirationTimeToJson(const PolyesterPrintingExpirationTime& times);

// "HH:MM", or the empty text when the hour or the minute is not set.
std::string FormatScheduleTime(std::uint8_t hour, std::uint8_t minute);
// The time point's second in UTC as "%FT%TZ", also before 1970.
std::string FormatUtcTime(TimePoint time);

}  // namespace HvBidi
