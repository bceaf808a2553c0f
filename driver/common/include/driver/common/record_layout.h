// Fixed byte records by field: where each field lies, little-endian access over byte spans and
// compile-time checks that a record's fields tile it exactly.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/bytes.h"
#include "platform/record_fields.h"

namespace drvcommon {

using hv::record::Field;
using hv::record::InOrderWithin;
using hv::record::Tiles;

// Access to one field of a record that is known to hold it (callers size records at compile
// time; the checks below guard the rest).
inline std::uint32_t LoadU32(std::span<const std::uint8_t> record, Field f) {
    return hv::bytes::Fits(record, f.offset, 4) ? hv::bytes::LoadLE32(&record[f.offset]) : 0;
}
inline std::int32_t LoadI32(std::span<const std::uint8_t> record, Field f) {
    return static_cast<std::int32_t>(LoadU32(record, f));
}
inline std::uint8_t LoadU8(std::span<const std::uint8_t> record, Field f) {
    return f.offset < record.size() ? record[f.offset] : 0;
}
inline void StoreU32(std::span<std::uint8_t> record, Field f, std::uint32_t v) {
    if (hv::bytes::Fits(record, f.offset, 4)) {
        hv::bytes::StoreLE32(&record[f.offset], v);
    }
}
inline void StoreI32(std::span<std::uint8_t> record, Field f, std::int32_t v) {
    StoreU32(record, f, static_cast<std::uint32_t>(v));
}
inline void StoreU8(std::span<std::uint8_t> record, Field f, std::uint8_t v) {
    if (f.offset < record.size()) {
        record[f.offset] = v;
    }
}

// A setting's field by its width: a 1-byte field holds a byte, the others 32 bits.
inline std::int32_t LoadValue(std::span<const std::uint8_t> record, Field f) {
    return f.size == 1 ? LoadU8(record, f) : LoadI32(record, f);
}
inline void StoreValue(std::span<std::uint8_t> record, Field f, std::int64_t v) {
    if (f.size == 1) {
        StoreU8(record, f, static_cast<std::uint8_t>(v));
    } else {
        StoreI32(record, f, static_cast<std::int32_t>(v));
    }
}

// The text of a field up to its first NUL, at most size - 1 bytes: a field that holds no NUL
// gives its first size - 1 bytes, as a bounded copy into a field of the same size would.
inline std::string_view LoadText(std::span<const std::uint8_t> record, Field f) {
    if (!hv::bytes::Fits(record, f.offset, f.size) || f.size == 0) {
        return {};
    }
    return hv::bytes::FixedText(record.subspan(f.offset, f.size - 1));
}

// Writes a text cut to size - 1 bytes, the rest of the field zero.
inline void StoreText(std::span<std::uint8_t> record, Field f, std::string_view text) {
    if (!hv::bytes::Fits(record, f.offset, f.size) || f.size == 0) {
        return;
    }
    std::uint8_t* p = &record[f.offset];
    std::memset(p, 0, f.size);
    const std::size_t n = std::min(text.size(), f.size - 1);
    std::memcpy(p, text.data(), n);
}

// The text of a char array up to its first NUL, looking at most at `max` characters.
template <std::size_t N>
std::string_view ArrayText(const std::array<char, N>& a, std::size_t max = N) {
    const std::size_t limit = std::min(max, N);
    const void* nul = std::memchr(a.data(), 0, limit);
    return {a.data(), nul != nullptr
                          ? static_cast<std::size_t>(static_cast<const char*>(nul) - a.data())
                          : limit};
}

// Writes a text cut to `max` characters, the rest of the array zero.
template <std::size_t N>
void SetArrayText(std::array<char, N>& a, std::string_view text, std::size_t max = N - 1) {
    a.fill(0);
    std::memcpy(a.data(), text.data(), std::min({text.size(), max, N}));
}

}  // namespace drvcommon
