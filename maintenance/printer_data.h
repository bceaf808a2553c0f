// What the maintenance tool reads from and writes to the library's results: schedule documents,
// identifiers, EEPROM fields and schedule records, and the message for a result code. Every
// reader checks the length of what it reads and refuses what does not fit with a clean code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hvbidi.h"
#include "wizard/printer_session.h"

namespace maintenance {

inline constexpr std::int32_t kInvalidArgument = 1000;
inline constexpr std::int32_t kInvalidReply = wizard::kInvalidReply;
inline constexpr std::int32_t kUnexpected = wizard::kUnexpected;
inline constexpr std::size_t kCirculationSlots = 8;
inline constexpr std::size_t kHumidifyDays = 7;
inline constexpr std::int32_t kNoTime = -1;

struct CirculationSchedule {
    std::uint32_t count = 0;
    std::array<std::int32_t, kCirculationSlots> times{};  // hour * 256 + minute
    std::array<std::int32_t, kCirculationSlots> longFlags{};
};

struct HumidifySchedule {
    std::int32_t dayCount = 0;
    std::array<std::int32_t, kHumidifyDays> starts{};  // hour * 256 + minute, or kNoTime
    std::array<std::int32_t, kHumidifyDays> ends{};
};

struct Identifiers {
    std::u16string code18;
    std::u16string serial;
    std::u16string mac;
};

// First octet in the most significant byte.
struct Ipv4Settings {
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
    std::uint32_t gateway = 0;
};

// hour * 256 + minute from characters 1-2 and 4-5 of "HH:MM"; nothing when the text is shorter
// or those characters are not digits.
std::optional<std::int32_t> ParseScheduleTime(std::string_view text);

// One member per start time, in ascending key order; more than eight, a short or non-numeric
// key, or a document that is not an object of texts is 1006 and `out` is left as it was.
std::int32_t DecodeCirculationSchedule(std::string_view json, CirculationSchedule& out);
// Day keys 0 to 6, values "start,end" with either part empty for no time; a value without a
// comma sets nothing. Anything else is 1006 and `out` is left as it was.
std::int32_t DecodeHumidifySchedule(std::string_view json, HumidifySchedule& out);
// The three texts, decoded as UTF-8; a missing key or another type is 1006.
std::int32_t DecodeIdentifiers(std::string_view json, Identifiers& out);

// The library's records, entries past the count zero. Counts above the slots are cut to them.
hvbidi_circulation_schedule_tag EncodeCirculationSchedule(
    std::uint32_t count, std::span<const std::int32_t, kCirculationSlots> times,
    std::span<const std::int32_t, kCirculationSlots> longFlags);
// The library's 8-entry record with the eighth entry zero; a time of kNoTime goes out as
// 0xFF 0xFF.
hvbidi_humidify_schedule_tag EncodeHumidifySchedule(
    std::int32_t count, std::span<const std::int32_t, kHumidifyDays> starts,
    std::span<const std::int32_t, kHumidifyDays> ends);
std::array<std::uint8_t, 12> EncodeIpv4Settings(const Ipv4Settings& settings);

// EEPROM fields: nothing when the block is too short for the field.
std::optional<Ipv4Settings> ReadIpv4Settings(std::span<const std::uint8_t> block);  // 0x8011
std::optional<std::array<std::uint8_t, 6>> ReadVRatings(std::span<const std::uint8_t> block);
// First the value at bytes 50-51, then the one at 42-43 (0x8013).
std::optional<std::array<std::int16_t, 2>> ReadWhiteColorAlignment(
    std::span<const std::uint8_t> block);

// The string of the message for a result code; 0 for code 0 (nothing is shown).
std::uint32_t PrinterErrorMessageId(std::int32_t code);

}  // namespace maintenance
