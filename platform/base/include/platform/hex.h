#pragma once

// Hex digits for stored bytes, command lines and test scripts: one encoder and one strict decoder
// (pairs of digits, either case, nothing else; no sign, blank or "0x" prefix).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

enum class HexCase { Lower, Upper };

// The digit for a value 0..15.
constexpr char HexDigit(unsigned nibble, HexCase letters = HexCase::Lower) {
    constexpr char kLower[] = "0123456789abcdef";
    constexpr char kUpper[] = "0123456789ABCDEF";
    return (letters == HexCase::Upper ? kUpper : kLower)[nibble & 15];
}

// The value of one digit of either case, or -1 for any other character.
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline std::string ToHex(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::Lower) {
    std::string s;
    s.reserve(bytes.size() * 2);
    for (const std::uint8_t v : bytes) {
        s += HexDigit(static_cast<unsigned>(v >> 4), letters);
        s += HexDigit(v & 15u, letters);
    }
    return s;
}

// Fills `out` from exactly 2 * out.size() digits; false (with `out` partly written) otherwise.
inline bool FromHexInto(std::string_view hex, std::span<std::uint8_t> out) {
    if (hex.size() != out.size() * 2)
        return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = HexValue(hex[2 * i]);
        const int lo = HexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

// The bytes of an even number of digits; nothing for odd length or any other character.
inline std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex) {
    if (hex.size() % 2)
        return std::nullopt;
    std::vector<std::uint8_t> out(hex.size() / 2);
    if (!FromHexInto(hex, out))
        return std::nullopt;
    return out;
}

}  // namespace hv
