#include "printer_data.h"

#include <nlohmann/json.hpp>

#include "platform/bytes.h"
#include "platform/ui/app.h"

namespace maintenance {
namespace {

using nlohmann::json;

// Parsing with exceptions off turns malformed text into a discarded value instead of throwing.
// Arrays and scalars are refused too, because every caller walks object keys.
std::optional<json> ParseObject(std::string_view text) {
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return std::nullopt;
    }
    return doc;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The size test runs before any index, so short text is refused instead of read past its end. For
// example, "6:00" with at 3 has size 4, which is less than 5, so the result is nothing.
std::optional<int> TwoDigits(std::string_view text, std::size_t at) {
    if (text.size() < at + 2 || !IsDigit(text[at]) || !IsDigit(text[at + 1])) {
        return std::nullopt;
    }
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// An empty part is no time; anything else must read as a time.
std::optional<std::int32_t> ParseOptionalTime(std::string_view part) {
    if (part.empty()) {
        return kNoTime;
    }
    return ParseScheduleTime(part);
}

// Splits the packed time back into bytes, with kNoTime becoming 0xFF: for example, 0x113B gives
// hour 0x11 (17) and, through Minute, minute 0x3B (59).
std::uint8_t Hour(std::int32_t t) {
    return t == kNoTime ? 0xFF : static_cast<std::uint8_t>(t >> 8);
}
std::uint8_t Minute(std::int32_t t) {
    return t == kNoTime ? 0xFF : static_cast<std::uint8_t>(t);
}

}  // namespace

// Only positions 0-1 and 3-4 are read; whatever is at position 2 or after position 4 is not looked
// at. For example, "18:30" gives 18 * 256 + 30 = 0x121E.
std::optional<std::int32_t> ParseScheduleTime(std::string_view text) {
    const std::optional<int> hour = TwoDigits(text, 0);
    const std::optional<int> minute = TwoDigits(text, 3);
    if (!hour || !minute) {
        return std::nullopt;
    }
    return *hour * 256 + *minute;
}

// The size check before the loop keeps s.count at eight or below, so s.times[s.count] stays in
// range. Object keys iterate in sorted order, so "06:00" is stored before "18:30" whatever their
// order in the text. Any value text other than "long", including "", gives flag 0.
std::int32_t DecodeCirculationSchedule(std::string_view text, CirculationSchedule& out) {
    const std::optional<json> doc = ParseObject(text);
    if (!doc || doc->size() > kCirculationSlots) {
        return kInvalidReply;
    }
    // A fresh struct starts at count 0, so "{}" decodes to an empty schedule rather than keeping
    // old entries.
    CirculationSchedule s;
    for (const auto& [key, value] : doc->items()) {
        const std::optional<std::int32_t> time = ParseScheduleTime(key);
        if (!time || !value.is_string()) {
            return kInvalidReply;
        }
        s.times[s.count] = *time;
        s.longFlags[s.count] = value.get<std::string>() == "long" ? 1 : 0;
        ++s.count;
    }
    out = s;
    return 0;
}

std::int32_t DecodeHumidifySchedule(std::string_view text, HumidifySchedule& out) {
    const std::optional<json> doc = ParseObject(text);
    if (!doc) {
        return kInvalidReply;
    }
    // Starting from a copy of `out` keeps the values of days the document leaves out. The copy is
    // written back only once every key has passed.
    HumidifySchedule s = out;
    for (const auto& [key, value] : doc->items()) {
        // Only one-character keys from '0' to '6' pass, so "10" and "-1" are refused by length and
        // "7" by range.
        if (key.size() != 1 || key[0] < '0' || key[0] >= '0' + static_cast<int>(kHumidifyDays) ||
            !value.is_string()) {
            return kInvalidReply;
        }
        const std::size_t day = static_cast<std::size_t>(key[0] - '0');
        const std::string v = value.get<std::string>();
        // The split is at the first comma. For example, "08:05," gives start "08:05" and an empty
        // end, which ParseOptionalTime turns into kNoTime.
        const std::size_t comma = v.find(',');
        if (comma == std::string::npos) {
            continue;
        }
        const std::optional<std::int32_t> start =
            ParseOptionalTime(std::string_view(v).substr(0, comma));
        const std::optional<std::int32_t> end =
            ParseOptionalTime(std::string_view(v).substr(comma + 1));
        if (!start || !end) {
            return kInvalidReply;
        }
        s.starts[day] = *start;
        s.ends[day] = *end;
    }
    out = s;
    return 0;
}

// All three keys are required, and keys beyond them are ignored. Any missing key or non-text value
// returns before `out` is touched.
std::int32_t DecodeIdentifiers(std::string_view text, Identifiers& out) {
    const std::optional<json> doc = ParseObject(text);
    if (!doc) {
        return kInvalidReply;
    }
    Identifiers ids;
    const std::pair<const char*, std::u16string*> fields[] = {
        {"digits_18_code", &ids.code18}, {"serial_number", &ids.serial}, {"mac_address", &ids.mac}};
    for (const auto& [key, target] : fields) {
        const auto it = doc->find(key);
        if (it == doc->end() || !it->is_string()) {
            return kInvalidReply;
        }
        *target = hv::ui::FromUtf8(it->get<std::string>());
    }
    out = std::move(ids);
    return 0;
}

hvbidi_circulation_schedule_tag EncodeCirculationSchedule(
    std::uint32_t count, std::span<const std::int32_t, kCirculationSlots> times,
    std::span<const std::int32_t, kCirculationSlots> longFlags) {
    // Zero-initialising the record is what leaves the entries past the count all zero.
    hvbidi_circulation_schedule_tag r{};
    const std::size_t n = std::min<std::size_t>(count, kCirculationSlots);
    r.count = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        r.entries[i].hour = static_cast<std::uint8_t>(times[i] >> 8);
        r.entries[i].minute = static_cast<std::uint8_t>(times[i]);
        // Kind 2 marks a long slot and kind 1 every other slot.
        r.entries[i].kind = longFlags[i] != 0 ? 2 : 1;
    }
    return r;
}

hvbidi_humidify_schedule_tag EncodeHumidifySchedule(
    std::int32_t count, std::span<const std::int32_t, kHumidifyDays> starts,
    std::span<const std::int32_t, kHumidifyDays> ends) {
    hvbidi_humidify_schedule_tag r{};
    // A negative count becomes zero and anything above seven is cut to seven, so the record's
    // eighth entry is never written and stays zero.
    const std::size_t n =
        count <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), kHumidifyDays);
    r.count = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        // An entry's day is its index, so entry i always carries day i.
        r.entries[i].day = static_cast<std::int32_t>(i);
        r.entries[i].start_hour = Hour(starts[i]);
        r.entries[i].start_minute = Minute(starts[i]);
        r.entries[i].end_hour = Hour(ends[i]);
        r.entries[i].end_minute = Minute(ends[i]);
    }
    return r;
}

// Each value is stored big-endian, first octet first: for example, 0xC0A80007 becomes C0 A8 00 07.
std::array<std::uint8_t, 12> EncodeIpv4Settings(const Ipv4Settings& s) {
    std::array<std::uint8_t, 12> out{};
    hv::bytes::StoreBE32(&out[0], s.address);
    hv::bytes::StoreBE32(&out[4], s.mask);
    hv::bytes::StoreBE32(&out[8], s.gateway);
    return out;
}

std::optional<Ipv4Settings> ReadIpv4Settings(std::span<const std::uint8_t> block) {
    // The gateway field at bytes 68-71 is the last read, so 72 is the smallest block that holds
    // all three fields.
    if (block.size() < 72) {
        return std::nullopt;
    }
    return Ipv4Settings{hv::bytes::LoadBE32(&block[60]), hv::bytes::LoadBE32(&block[64]),
                        hv::bytes::LoadBE32(&block[68])};
}

std::optional<std::array<std::uint8_t, 6>> ReadVRatings(std::span<const std::uint8_t> block) {
    // The six bytes sit at offsets 432 to 437, so the block needs at least 438 bytes.
    if (block.size() < 438) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 6> out{};
    std::copy(block.begin() + 432, block.begin() + 438, out.begin());
    return out;
}

std::optional<std::array<std::int16_t, 2>> ReadWhiteColorAlignment(
    std::span<const std::uint8_t> block) {
    // The later field, at bytes 50-51, sets the minimum length of 52. Each big-endian value is
    // read as signed, so 0xFFFE becomes -2.
    if (block.size() < 52) {
        return std::nullopt;
    }
    return std::array<std::int16_t, 2>{static_cast<std::int16_t>(hv::bytes::LoadBE16(&block[50])),
                                       static_cast<std::int16_t>(hv::bytes::LoadBE16(&block[42]))};
}

std::uint32_t PrinterErrorMessageId(std::int32_t code) {
    // Several codes share one message: 1 and 14 to 18, the 1001 group and the 1002 group. Any code
    // not listed, negative ones included, falls to the default.
    switch (code) {
        case 0:
            return 0;
        case 1:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
            return 223;
        case 6:
            return 220;
        case 7:
            return 221;
        case 12:
            return 378;
        case 13:
            return 379;
        case 19:
            return 224;
        case -223:
            return 225;
        case -210:
            return 389;
        case 1001:
        case 1003:
        case 1005:
        case 1006:
        case 1011:
            return 217;
        case 1002:
        case 1004:
        case 1007:
        case 1010:
            return 222;
        case 1009:
            return 219;
        default:
            return 218;  // 1008 and every other code
    }
}

}  // namespace maintenance
