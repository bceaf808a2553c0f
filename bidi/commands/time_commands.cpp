/*
 * Builds the maintenance-mode packets for the printer's clock, circulation schedule,
 * humidification schedule, humidification extension and polyester expiration time, and decodes and
 * renders their replies. Each Bidi method hands a Make...Command builder and its reply tag to
 * RunForResult or RunAndDecode. Builders check arguments and encode payloads through the Encode
 * and conversion helpers, and decoders read the record that carries the reply tag. Failed range
 * checks raise 1000 through RequireArgument or 1006 through RequireInReply, so a refused argument
 * raises while the packet is built. The ToJson functions turn decoded replies into the documents
 * that the clock and polyester fetches return as text.
 */
#include "commands/time_commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "commands/bidi.h"
#include "commands/command_support.h"
#include "error/error.h"

namespace HvBidi {

namespace {

using Payload = std::vector<std::uint8_t>;

// Request tags go into the packet. The matching reply tag tells the runner which answer record
// belongs to the command, so a record with any other tag, even another command's reply, is not
// read as this one's.
enum : std::uint16_t {
    kUpdateLocalTimeTag = 128,
    kFetchLocalTimeTag = 129,
    kUpdateCirculationTag = 130,
    kFetchCirculationTag = 131,
    kUpdatePolyesterTag = 145,
    kFetchPolyesterTag = 146,
    kUpdateHumidifyTag = 153,
    kFetchHumidifyTag = 154,
    kUpdateExtensionTag = 155,
    kFetchExtensionTag = 156,

    kUpdateLocalTimeReply = 80,
    kFetchLocalTimeReply = 81,
    kUpdateCirculationReply = 82,
    kFetchCirculationReply = 83,
    kUpdatePolyesterReply = 95,
    kFetchPolyesterReply = 96,
    kUpdateHumidifyReply = 99,
    kFetchHumidifyReply = 100,
    kUpdateExtensionReply = 101,
    kFetchExtensionReply = 102,
};

// The schedule and extension updates are answered with only a result code.
constexpr std::size_t kShortResultMinimum = 8;
// Shortest records the decoders accept. The clock reply needs its result and 32-bit seconds (bytes
// 0-7). The humidification reply needs an 8-byte header plus seven 8-byte entries (8 + 7 * 8 =
// 64). The polyester reply reaches byte 12 for its flag.
constexpr std::size_t kLocalTimeReplyMinimum = 8;
constexpr std::size_t kHumidifyReplyMinimum = 64;
constexpr std::size_t kPolyesterReplyMinimum = 16;

// The only circulation kinds the encoder, decoder and document accept.
constexpr std::int32_t kNormalCirculation = 1;
constexpr std::int32_t kLongCirculation = 2;
// Exclusive limits: hours 0-23, minutes 0-59, weekdays 0-6.
constexpr std::uint8_t kHours = 24;
constexpr std::uint8_t kMinutes = 60;
constexpr std::uint8_t kDays = 7;

// The printer's clock seconds are unsigned, its polyester seconds signed.
constexpr std::int64_t kMaxPolyesterCount = std::numeric_limits<std::int32_t>::max();

// PrinterClockValue and UtcBreakdown cast an int64 count to time_t; this keeps that cast from
// dropping bits.
static_assert(sizeof(std::time_t) >= sizeof(std::int64_t),
              "a 64-bit time is broken down without narrowing");

// Malformed-reply check: raises Error::InvalidReply, which the tests see as code 1006, when the
// condition is false.
void RequireInReply(bool ok) {
    if (!ok) {
        throw Error::InvalidReply();
    }
}

// Every fetch sends a zero-filled payload of kMinimumPayload bytes (eight in the tests), wrapped
// by InMaintenanceMode like the updates.
Packet FetchCommand(std::uint16_t tag, std::uint32_t id) {
    return InMaintenanceMode(id, tag, ZeroPayload(kMinimumPayload));
}

// A humidification hour or minute: in range, or not set.
bool IsTimePart(std::uint8_t value, std::uint8_t limit) {
    return value < limit || value == kNotSet;
}

// The encoder and the decoder both use this, so an out-of-range hour or minute raises 1006 even
// when it comes from the caller's schedule. A 255 passes in any of the four fields.
void CheckHumidifyTimes(const hvbidi_humidify_schedule_entry_tag& e) {
    RequireInReply(IsTimePart(e.start_hour, kHours) && IsTimePart(e.start_minute, kMinutes) &&
                   IsTimePart(e.end_hour, kHours) && IsTimePart(e.end_minute, kMinutes));
}

bool IsCirculationKind(std::int32_t kind) {
    return kind == kNormalCirculation || kind == kLongCirculation;
}

// Checked on the whole int32, so 257 is refused rather than sent as its low byte 1.
bool IsExtension(std::int32_t value) {
    return value >= 1 && value <= 3;
}

// The seconds from 2000-01-01 00:00:00 to the local wall-clock reading of `time`, every day
// counting 86,400 seconds: the reading itself, not the UTC instant. The printer takes the low 32
// bits of the count: a reading before 2000 goes as the two's-complement bits of its negative
// count, one past 2^32 seconds as its low bits.
std::uint32_t PrinterClockValue(std::int64_t time) {
    const auto t = static_cast<std::time_t>(time);
    std::tm local{};
    // The zone is read again at each call, so a changed zone setting is followed.
    tzset();
    // localtime_r fails for a time whose year cannot be held, such as INT64_MAX or INT64_MIN; that
    // becomes 1000 here.
    RequireArgument(localtime_r(&t, &local) != nullptr);
    // The broken-down fields read back as if they were UTC give the reading as a count.
    const std::int64_t count = static_cast<std::int64_t>(timegm(&local)) - kPrinterEpochSeconds;
    // Going through uint64 keeps the low 32 bits. In a zone one hour east, kPrinterEpochSeconds
    // reads 01:00:00 on 2000-01-01, giving a count of 3600 that is sent as 3600. One hour and one
    // second earlier the count is -1, which is sent as 0xFFFFFFFF.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(count));
}

// Whole seconds from 2000-01-01 00:00:00 UTC to a polyester time, within the printer's range.
std::uint32_t PolyesterSeconds(TimePoint time) {
    // Only times from the printer epoch on pass, so the division never sees a negative span and
    // truncation drops the sub-second part: kPrinterEpochTicks + 15,000,000 ticks gives 1 second.
    RequireArgument(time >= kPrinterEpochTicks);
    const std::int64_t seconds = (time - kPrinterEpochTicks) / kTicksPerSecond;
    // The printer reads these seconds as signed, so 0x7FFFFFFF is the last count accepted and
    // 0x80000000 is refused.
    RequireArgument(seconds <= kMaxPolyesterCount);
    return static_cast<std::uint32_t>(seconds);
}

// A polyester time in the reply: signed seconds from 2000-01-01 00:00:00 UTC.
TimePoint PolyesterTime(hv::bytes::Bytes data, std::size_t offset) {
    // The cast makes the wire value signed. 0xFFFFFFFF is -1, one second before 2000. 0x80000000
    // is -2^31, which falls in 1931.
    const auto seconds = static_cast<std::int32_t>(GetBE32(data, offset));
    return (kPrinterEpochSeconds + seconds) * kTicksPerSecond;
}

// Big-endian and signed, so the bytes FF FF FF FF read as result -1.
std::int32_t ResultOf(hv::bytes::Bytes data) {
    return static_cast<std::int32_t>(GetBE32(data, 0));
}

// The setting is byte 4. A value outside 1-3, or a reply of four bytes or fewer, raises 1006. The
// result code is returned, not raised.
HumidifyExtensionReply ParseHumidifyExtension(hv::bytes::Bytes data) {
    const std::uint8_t value = GetU8(data, 4);
    RequireInReply(data.size() > 4 && IsExtension(value));
    return {ResultOf(data), value};
}

// The instant's breakdown in UTC; seconds too far out for a calendar year raise 1000.
std::tm UtcBreakdown(std::int64_t seconds) {
    // gmtime_r fails when the instant's year does not fit the tm fields; RequireArgument turns
    // that into 1000.
    const auto t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    RequireArgument(gmtime_r(&t, &utc) != nullptr);
    return utc;
}

// The fixed 25-character form "Www Mmm DD hh:mm:ss YYYY\n", English names whatever the locale.
std::string AsctimeText(std::int64_t seconds) {
    // Day and month names come from these tables rather than the C locale, and at() raises
    // std::out_of_range for an index outside them.
    static constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                             "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm utc = UtcBreakdown(seconds);
    char text[64];
    // kPrinterEpochSeconds gives "Sat Jan 01 00:00:00 2000\n". The year is not padded, so the
    // buffer leaves room for longer years.
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d\n",
                  kWeekdays.at(static_cast<std::size_t>(utc.tm_wday)),
                  kMonths.at(static_cast<std::size_t>(utc.tm_mon)), utc.tm_mday, utc.tm_hour,
                  utc.tm_min, utc.tm_sec, utc.tm_year + 1900);
    return text;
}

}  // namespace

// ---- Payloads and replies ----

Payload EncodeCirculationSchedule(const hvbidi_circulation_schedule_tag& schedule) {
    // Layout: the count in byte 0 and three zero bytes, then four bytes per entry: kind, a zero
    // byte, hour, minute. Entries past count are never read.
    RequireArgument(schedule.count <= kScheduleEntries);
    if (schedule.count == 0) {
        // Cancelling is one normal entry with no time.
        return {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF};
    }
    // A single entry of 23:59 with kind 2 becomes {1,0,0,0, 2,0,0x17,0x3B}.
    Payload p(4 + 4 * std::size_t{schedule.count}, 0);
    PutU8(p, 0, schedule.count);
    for (std::size_t i = 0; i < schedule.count; ++i) {
        const hvbidi_circulation_schedule_entry_tag& e = schedule.entries[i];
        // The kind is checked as a full int32 before LowByte, so 258 is refused although its low
        // byte is 2. A bad entry anywhere throws, and the partly built payload is dropped.
        RequireArgument(IsCirculationKind(e.kind) && e.hour < kHours && e.minute < kMinutes);
        PutU8(p, 4 + 4 * i, LowByte(e.kind));
        PutU8(p, 6 + 4 * i, e.hour);
        PutU8(p, 7 + 4 * i, e.minute);
    }
    return p;
}

// Layout: the count in byte 0 of an 8-byte header, then eight bytes per entry: 0x01, day, start
// hour, start minute, end hour, end minute and two zero bytes.
Payload EncodeHumidifySchedule(const hvbidi_humidify_schedule_tag& schedule) {
    RequireArgument(schedule.count <= kScheduleEntries);
    if (schedule.count == 0) {
        // Cancelling is one entry with no day.
        return {0x01, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xFF, 0, 0, 0, 0, 0, 0};
    }
    Payload p(8 + 8 * std::size_t{schedule.count}, 0);
    PutU8(p, 0, schedule.count);
    for (std::size_t i = 0; i < schedule.count; ++i) {
        const hvbidi_humidify_schedule_entry_tag& e = schedule.entries[i];
        // The day is checked before the times, so day 7 with hour 24 raises 1000, not 1006. The
        // whole value is compared, so 259 and -1 are refused.
        RequireArgument((e.day >= 0 && e.day < kDays) || e.day == kNotSet);
        CheckHumidifyTimes(e);
        // A first entry {day 3, 08:00, end unset} lands in bytes 8-15 as {1,3,8,0,0xFF,0xFF,0,0}.
        const std::size_t at = 8 + 8 * i;
        PutU8(p, at, 0x01);
        PutU8(p, at + 1, LowByte(e.day));
        PutU8(p, at + 2, e.start_hour);
        PutU8(p, at + 3, e.start_minute);
        PutU8(p, at + 4, e.end_hour);
        PutU8(p, at + 5, e.end_minute);
    }
    return p;
}

// Bytes 0-3 hold the result, bytes 4-7 the unsigned seconds since 2000, and bytes 8-11 an optional
// offset.
LocalTime ParseLocalTime(hv::bytes::Bytes data) {
    RequireInReply(data.size() >= kLocalTimeReplyMinimum);
    LocalTime t;
    t.result = ResultOf(data);
    // Widened before the epoch is added, so the result is never before 2000: 0xFFFFFFFF gives the
    // last second of 2136-02-07 06:28:15.
    t.time = std::int64_t{GetBE32(data, 4)} + kPrinterEpochSeconds;
    // Sign, hours, minutes, seconds; a byte past the record's end counts as 0.
    const std::int32_t offset = GetU8(data, 9) * 3600 + GetU8(data, 10) * 60 + GetU8(data, 11);
    // Any non-zero sign byte negates the offset: {1, 9, 0, 0} gives -32,400 and {0, 1, 2, 3} gives
    // 3723.
    t.utc_offset = GetU8(data, 8) != 0 ? -offset : offset;
    return t;
}

// Bytes 0-3 hold the result and byte 4 the count. Entries start at byte 8, four bytes each: kind,
// an ignored byte, hour, minute.
CirculationScheduleReply ParseCirculationSchedule(hv::bytes::Bytes data) {
    CirculationScheduleReply reply;
    reply.result = ResultOf(data);
    const std::uint8_t count = GetU8(data, 4);
    // Count 2 needs 8 + 4 * 2 = 16 bytes. A count above 8 is refused whatever the length.
    RequireInReply(count <= kScheduleEntries && data.size() >= 8 + 4 * std::size_t{count});
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t kind = data[8 + 4 * i];
        const std::uint8_t hour = data[10 + 4 * i];
        const std::uint8_t minute = data[11 + 4 * i];
        // Only both fields at 255 mark an unset schedule. This check comes before the kind check,
        // so kind 3 at 255:255 still yields an empty schedule, and the result code already read is
        // kept.
        if (hour == kNotSet && minute == kNotSet) {
            reply.schedule = {};  // no schedule set: whatever came before is not reported
            return reply;
        }
        // A bad kind raises 1000 and an out-of-range time raises 1006. A 255 hour on its own
        // counts as out of range.
        RequireArgument(IsCirculationKind(kind));
        RequireInReply(hour < kHours && minute < kMinutes);
        reply.schedule.entries[i] = {hour, minute, kind};
    }
    // The count is stored only after every entry has passed.
    reply.schedule.count = count;
    return reply;
}

// Exactly seven entries are read, eight bytes apart from byte 8, using bytes 1-5 of each. Header
// bytes 4-7, each entry's first and last two bytes, and anything from byte 64 on are ignored.
HumidifyScheduleReply ParseHumidifySchedule(hv::bytes::Bytes data) {
    RequireInReply(data.size() >= kHumidifyReplyMinimum);
    HumidifyScheduleReply reply;
    reply.result = ResultOf(data);
    for (std::size_t i = 0; i < kHumidifyReplyEntries; ++i) {
        const std::uint8_t* b = data.data() + 8 + 8 * i;
        const hvbidi_humidify_schedule_entry_tag e{b[1], b[2], b[3], b[4], b[5]};
        if (e.day == kNotSet) {
            reply.schedule = {};  // no schedule set, wherever the entry stands
            return reply;
        }
        // Day (1000) is checked before the times (1006).
        RequireArgument(e.day < kDays);
        CheckHumidifyTimes(e);
        reply.schedule.entries[i] = e;
    }
    // A filled schedule always reports seven entries, whatever the header bytes say.
    reply.schedule.count = kHumidifyReplyEntries;
    return reply;
}

// Bytes 4-7 hold the expiration and bytes 8-11 the printer time, both as signed seconds since
// 2000. Any non-zero byte 12 sets the disabled flag.
PolyesterPrintingExpirationTime ParsePolyesterPrintingExpirationTime(hv::bytes::Bytes data) {
    RequireInReply(data.size() >= kPolyesterReplyMinimum);
    return {ResultOf(data), PolyesterTime(data, 4), PolyesterTime(data, 8), data[12] != 0};
}

// ---- Builders ----

Packet MakeUpdateLocalTimeCommand(std::int64_t time, std::uint32_t id) {
    // Eight bytes: the clock value big-endian in the first four, zeros after. In UTC,
    // kPrinterEpochSeconds + 0x01020304 goes out as {1,2,3,4,0,0,0,0}.
    Payload p(8, 0);
    PutBE32(p, 0, PrinterClockValue(time));
    return InMaintenanceMode(id, kUpdateLocalTimeTag, std::move(p));
}

Packet MakeFetchLocalTimeCommand(std::uint32_t id) {
    return FetchCommand(kFetchLocalTimeTag, id);
}

Packet MakeUpdateCirculationScheduleCommand(const hvbidi_circulation_schedule_tag& schedule,
                                            std::uint32_t id) {
    return InMaintenanceMode(id, kUpdateCirculationTag, EncodeCirculationSchedule(schedule));
}

Packet MakeFetchCirculationScheduleCommand(std::uint32_t id) {
    return FetchCommand(kFetchCirculationTag, id);
}

Packet MakeUpdateHumidifyScheduleCommand(const hvbidi_humidify_schedule_tag& schedule,
                                         std::uint32_t id) {
    return InMaintenanceMode(id, kUpdateHumidifyTag, EncodeHumidifySchedule(schedule));
}

Packet MakeFetchHumidifyScheduleCommand(std::uint32_t id) {
    return FetchCommand(kFetchHumidifyTag, id);
}

Packet MakeUpdateHumidifyExtensionCommand(std::int32_t value, std::uint32_t id) {
    RequireArgument(IsExtension(value));
    Payload p(8, 0);
    // The value goes in byte 0 of the eight bytes.
    PutU8(p, 0, LowByte(value));
    return InMaintenanceMode(id, kUpdateExtensionTag, std::move(p));
}

Packet MakeFetchHumidifyExtensionCommand(std::uint32_t id) {
    return FetchCommand(kFetchExtensionTag, id);
}

Packet MakeUpdatePolyesterPrintingExpirationTimeCommand(const PolyesterPrintingTimes& times,
                                                        std::uint32_t id) {
    // Expiration in bytes 0-3 and printer time in bytes 4-7, both as whole seconds since 2000,
    // big-endian.
    Payload p(8, 0);
    PutBE32(p, 0, PolyesterSeconds(times.expiration_time));
    PutBE32(p, 4, PolyesterSeconds(times.printer_time));
    return InMaintenanceMode(id, kUpdatePolyesterTag, std::move(p));
}

Packet MakeFetchPolyesterPrintingExpirationTimeCommand(std::uint32_t id) {
    return FetchCommand(kFetchPolyesterTag, id);
}

// ---- Documents ----

std::string FormatScheduleTime(std::uint8_t hour, std::uint8_t minute) {
    // A 255 in either field yields empty text, so 255 with 0 gives "".
    if (hour == kNotSet || minute == kNotSet) {
        return {};
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02u:%02u", unsigned{hour}, unsigned{minute});
    return text;
}

std::string FormatUtcTime(TimePoint time) {
    // The second that holds the instant: rounded down, so times before 1970 name their own.
    const std::int64_t seconds = time / kTicksPerSecond - (time % kTicksPerSecond < 0 ? 1 : 0);
    const std::tm utc = UtcBreakdown(seconds);
    char text[64];
    // strftime returns 0 when the text does not fit the buffer, and that raises 1000.
    RequireArgument(std::strftime(text, sizeof text, "%FT%TZ", &utc) != 0);
    return text;
}

nlohmann::json LocalTimeToJson(const LocalTime& local_time) {
    // The time is broken down in UTC without applying utc_offset: offset 32,400 at
    // kPrinterEpochSeconds still gives "Sat Jan 01 00:00:00 2000\n".
    return {{"utc_offset", local_time.utc_offset}, {"utc_time", AsctimeText(local_time.time)}};
}

nlohmann::json CirculationScheduleToJson(const hvbidi_circulation_schedule_tag& schedule) {
    nlohmann::json document = nlohmann::json::object();
    // The count is capped at the entry array's size, so a larger count does not read past it.
    const std::size_t count = std::min<std::size_t>(schedule.count, kScheduleEntries);
    for (std::size_t i = 0; i < count; ++i) {
        const hvbidi_circulation_schedule_entry_tag& e = schedule.entries[i];
        // An unknown kind raises 1000 instead of being shown as either name.
        RequireArgument(IsCirculationKind(e.kind));
        // Keys are the formatted times, and nlohmann orders object keys, so members come out
        // sorted by time text. A repeated time overwrites the earlier kind. An unset hour or
        // minute gives the key "".
        document[FormatScheduleTime(e.hour, e.minute)] =
            e.kind == kNormalCirculation ? "normal" : "long";
    }
    return document;
}

nlohmann::json HumidifyScheduleToJson(const hvbidi_humidify_schedule_tag& schedule) {
    nlohmann::json document = nlohmann::json::object();
    const std::size_t count = std::min<std::size_t>(schedule.count, kScheduleEntries);
    for (std::size_t i = 0; i < count; ++i) {
        const hvbidi_humidify_schedule_entry_tag& e = schedule.entries[i];
        // Keys are the day as decimal text, so an unset day shows as "255". Each side is empty
        // when unset: day 3 from 08:00 with the end unset gives "3": "08:00,".
        document[std::to_string(e.day)] = FormatScheduleTime(e.start_hour, e.start_minute) + "," +
                                          FormatScheduleTime(e.end_hour, e.end_minute);
    }
    return document;
}

nlohmann::json PolyesterPrintingExpirationTimeToJson(const PolyesterPrintingExpirationTime& times) {
    return {{"expiration_time", FormatUtcTime(times.expiration_time)},
            {"polyester_disabled", times.polyester_disabled},
            {"printer_time", FormatUtcTime(times.printer_time)}};
}

// ---- Methods ----

std::int32_t Bidi::UpdateLocalTime(std::int64_t time) const {
    // The result code is returned, not raised. With no length given, the tests expect this reply
    // to need 16 bytes.
    return RunForResult([&](std::uint32_t id) { return MakeUpdateLocalTimeCommand(time, id); },
                        kUpdateLocalTimeReply);
}

std::string Bidi::FetchLocalTime() const {
    const LocalTime t =
        RunAndDecode(MakeFetchLocalTimeCommand, kFetchLocalTimeReply, ParseLocalTime);
    // A non-zero result is raised as an Error before any document is built.
    if (t.result != 0) {
        throw Error(t.result);
    }
    return LocalTimeToJson(t).dump();
}

std::int32_t Bidi::UpdateCirculationSchedule(
    const hvbidi_circulation_schedule_tag& schedule) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateCirculationScheduleCommand(schedule, id); },
        kUpdateCirculationReply, kShortResultMinimum);
}

CirculationScheduleReply Bidi::FetchCirculationSchedule() const {
    // A non-zero result is left in the reply for the caller; only a malformed reply raises.
    return RunAndDecode(MakeFetchCirculationScheduleCommand, kFetchCirculationReply,
                        ParseCirculationSchedule);
}

std::int32_t Bidi::UpdateHumidifySchedule(const hvbidi_humidify_schedule_tag& schedule) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateHumidifyScheduleCommand(schedule, id); },
        kUpdateHumidifyReply, kShortResultMinimum);
}

HumidifyScheduleReply Bidi::FetchHumidifySchedule() const {
    return RunAndDecode(MakeFetchHumidifyScheduleCommand, kFetchHumidifyReply,
                        ParseHumidifySchedule);
}

std::int32_t Bidi::UpdateHumidifyExtension(std::int32_t value) const {
    return RunForResult(
        [&](std::uint32_t id) { return MakeUpdateHumidifyExtensionCommand(value, id); },
        kUpdateExtensionReply, kShortResultMinimum);
}

HumidifyExtensionReply Bidi::FetchHumidifyExtension() const {
    return RunAndDecode(MakeFetchHumidifyExtensionCommand, kFetchExtensionReply,
                        ParseHumidifyExtension);
}

void Bidi::UpdatePolyesterPrintingExpirationTime(const PolyesterPrintingTimes& times) const {
    const std::int32_t result = RunForResult(
        [&](std::uint32_t id) {
            return MakeUpdatePolyesterPrintingExpirationTimeCommand(times, id);
        },
        kUpdatePolyesterReply);
    // Unlike the other updates, this one returns nothing and raises a non-zero result.
    if (result != 0) {
        throw Error(result);
    }
}

std::string Bidi::FetchPolyesterPrintingExpirationTime() const {
    const PolyesterPrintingExpirationTime t =
        RunAndDecode(MakeFetchPolyesterPrintingExpirationTimeCommand, kFetchPolyesterReply,
                     ParsePolyesterPrintingExpirationTime);
    if (t.result != 0) {
        throw Error(t.result);
    }
    return PolyesterPrintingExpirationTimeToJson(t).dump();
}

}  // namespace HvBidi
