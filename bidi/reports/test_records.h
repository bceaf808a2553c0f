// Status records for the decoder tests: a marker pattern in which every field holds a value that
// names its offset, so a field read at a wrong offset shows as a wrong value in a document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "reports/sequence_ref.h"

namespace hvtest {

// Byte i holds i mod 251: 251 is prime, so two 4-aligned fields never look alike and a shift
// by one byte changes every multi-byte value.
inline std::uint8_t MarkerByte(std::size_t i) {
    return static_cast<std::uint8_t>(i % 251);
}

struct TextField {
    std::size_t offset;
    std::string_view text;  // written as is; a shorter text than the field ends with a NUL
};

inline std::vector<std::uint8_t> MarkerRecord(std::size_t size,
                                              std::initializer_list<TextField> texts = {}) {
    std::vector<std::uint8_t> r(size);
    for (std::size_t i = 0; i < size; ++i) {
        r[i] = MarkerByte(i);
    }
    for (const TextField& t : texts) {
        for (std::size_t k = 0; k < t.text.size() && t.offset + k < size; ++k) {
            r[t.offset + k] = static_cast<std::uint8_t>(t.text[k]);
        }
        if (t.offset + t.text.size() < size) {
            r[t.offset + t.text.size()] = 0;
        }
    }
    return r;
}

// A copy of exactly n bytes, so that a read past the record trips the address sanitizer.
inline std::vector<std::uint8_t> Cut(const std::vector<std::uint8_t>& r, std::size_t n) {
    return std::vector<std::uint8_t>(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n));
}

inline HvBidi::SequenceRef Ref(const std::vector<std::uint8_t>& r) {
    return HvBidi::SequenceRef(r.data(), r.size());
}

// Marker texts: the host name and the codes fill their fields completely (no NUL), the current
// job name stops early, the reserved job name fills all 128 bytes.
inline constexpr std::string_view kHost = "host-name-marker-0123456789ABCDE";  // 32
inline constexpr std::string_view kCurrentJob = "current job";
inline constexpr std::string_view kReservedJob =
    "reserved-job-name-that-fills-the-whole-field-of-one-hundred-and-twenty-eight-bytes-"
    "012345678901234567890123456789012345678901234";                // 128
inline constexpr std::string_view kDigits = "18DIGITCODE-ABCDEFG";  // 19, then NUL
inline constexpr std::string_view kSerial = "SERIAL123456";         // 12

}  // namespace hvtest
