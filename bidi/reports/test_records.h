// Status records for the decoder tests: a marker pattern in which every field holds a value that
// names its offset, so a field read at a wrong offset shows as a wrong value in a document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "reports/record_view.h"

namespace hvtest {

// Byte i holds i mod 251: 251 is prime, so two 4-aligned fields never look alike and a shift
// by one byte changes every multi-byte value.
inline std::uint8_t MarkerByte(std::size_t i) {
    return static_cast<std::uint8_t>(i % 251);
}

struct TextField {
    std::size_t offset;
    std::size_t width;
    std::string_view text;  // written as is; a text shorter than its field ends with a NUL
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
        if (t.text.size() < t.width && t.offset + t.text.size() < size) {
            r[t.offset + t.text.size()] = 0;
        }
    }
    return r;
}

// A copy of exactly n bytes, so that a read past the record trips the address sanitizer.
inline std::vector<std::uint8_t> Cut(const std::vector<std::uint8_t>& r, std::size_t n) {
    return std::vector<std::uint8_t>(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n));
}

inline hv::bytes::Bytes Ref(const std::vector<std::uint8_t>& r) {
    return hv::bytes::Bytes(r.data(), r.size());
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

// The members of the live tail of the HVQ500 and of every HVQ-9 model, absent from their block,
// realtime and extended documents.
inline constexpr std::initializer_list<const char*> kLiveKeysHvq500 = {
    "maintaining_status", "digits_18_code", "serial_number", "outside", "right_side", "left_side"};

}  // namespace hvtest

namespace hvtest {

// Valid enumeration codes that differ field by field, so that swapped offsets show.
inline void PutEnumerationMarkers(std::vector<std::uint8_t>& r) {
    r.at(248) = 6;  // print direction "auto"
    r.at(250) = 3;  // screen timeout "after_15_minutes"
    r.at(251) = 2;  // menu timeout "after_5_minutes"
    r.at(253) = 1;  // temperature unit "celsius"
    r.at(256) = 1;  // start timing "conduct_after_printing"
}

// The marker records of the status tests, at the full length of each layout.
inline std::vector<std::uint8_t> BaseLiveMarker() {
    auto r = MarkerRecord(864, {{264, 32, kHost},
                                {432, 128, kCurrentJob},
                                {564, 128, kReservedJob},
                                {824, 20, kDigits},
                                {844, 12, kSerial}});
    PutEnumerationMarkers(r);
    return r;
}

inline std::vector<std::uint8_t> Hvq500LiveMarker() {
    auto r = MarkerRecord(768, {{264, 32, kHost},
                                {440, 128, kCurrentJob},
                                {572, 128, kReservedJob},
                                {712, 20, kDigits},
                                {732, 12, kSerial}});
    PutEnumerationMarkers(r);
    return r;
}

// HVQ-9 family: block end t; the live tail follows it (64 bytes).
inline std::vector<std::uint8_t> Hvq9LiveMarker(std::size_t t) {
    const std::size_t jobs = t - 264;  // current job name 264 bytes before the block end
    auto r = MarkerRecord(t + 64, {{264, 32, kHost},
                                   {jobs, 128, kCurrentJob},
                                   {jobs + 132, 128, kReservedJob},
                                   {t + 8, 20, kDigits},
                                   {t + 28, 12, kSerial}});
    PutEnumerationMarkers(r);
    return r;
}

}  // namespace hvtest

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "error/error.h"

namespace hvtest {

inline nlohmann::json Golden(const std::string& name) {
    std::ifstream in(std::filesystem::path(HVQ9_REPORTS_TESTDATA) / name);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
}

// What a table row expects of a record: the document a writer makes of it, or a golden file.
using ExpectedDocument = std::function<nlohmann::json(const std::vector<std::uint8_t>&)>;

inline ExpectedDocument From(nlohmann::json (*document)(hv::bytes::Bytes)) {
    return [document](const std::vector<std::uint8_t>& r) { return document(Ref(r)); };
}

inline ExpectedDocument GoldenFile(const char* file) {
    return [file](const std::vector<std::uint8_t>&) { return Golden(file); };
}

// Big-endian value of the marker pattern at an offset, as a decoder must read it.
inline std::uint64_t MarkerBE(std::size_t offset, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < width; ++k) {
        v = (v << 8) | MarkerByte(offset + k);
    }
    return v;
}

// The document's members except the listed keys.
inline nlohmann::json Without(nlohmann::json j, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        j.erase(k);
    }
    return j;
}

using DocumentFn = std::function<nlohmann::json(hv::bytes::Bytes)>;

// 0 when the document was written, else the Error code it raised.
inline int DocumentResult(const DocumentFn& fn, const std::vector<std::uint8_t>& record,
                          std::size_t length, nlohmann::json* out = nullptr) {
    const auto cut = Cut(record, length);
    try {
        nlohmann::json j = fn(Ref(cut));
        if (out) {
            *out = std::move(j);
        }
        return 0;
    } catch (const HvBidi::Error& e) {
        return e.code();
    }
}

// How a decoder ended: 'T' true, 'F' false, 'R' range error.
template <class Decode>
char DecoderOutcome(Decode decode) {
    try {
        return decode() ? 'T' : 'F';
    } catch (const std::out_of_range&) {
        return 'R';
    }
}

}  // namespace hvtest
