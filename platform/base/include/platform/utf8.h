// UTF-8 text helpers for fields of a fixed byte size.
// A cut never splits a character: a field reader must never see half of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

// Length of the well-formed UTF-8 sequence that starts at text[i], or 0 when the bytes there do
// not form one (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short).
inline std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t b = at(i);
    std::size_t len = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (b < 0x80) {
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (len > text.size() - i) {
        return 0;
    }
    if (at(i + 1) < lo || at(i + 1) > hi) {
        return 0;
    }
    for (std::size_t k = 2; k < len; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) {
            return 0;
        }
    }
    return len;
}

inline bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

// The longest prefix of text of at most max_bytes bytes that ends on a character boundary.
// A byte that starts no well-formed sequence counts as one character of its own, so text that
// is not valid UTF-8 is still cut without ever splitting a well-formed character.
inline std::string_view Utf8Prefix(std::string_view text, std::size_t max_bytes) {
    std::size_t end = 0;
    while (end < text.size()) {
        std::size_t n = Utf8SequenceLength(text, end);
        if (n == 0) {
            n = 1;
        }
        if (n > max_bytes - end) {
            break;
        }
        end += n;
    }
    return text.substr(0, end);
}

// The text with every byte that starts no well-formed sequence replaced by `replacement`, as a
// conversion into UTF-8 with a default character does; the length stays the same.
inline std::string Utf8Repair(std::string_view text, char replacement = '?') {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t n = Utf8SequenceLength(out, i);
        if (n == 0) {
            out[i++] = replacement;
        } else {
            i += n;
        }
    }
    return out;
}

// Appends the UTF-8 text as UTF-16. Strict: false at the first malformed sequence (what was
// converted before it stays appended). Lossy: each malformed byte becomes U+FFFD.
inline bool AppendUtf16(std::string_view text, std::u16string& out, bool lossy = false) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0) {
            if (!lossy) {
                return false;
            }
            out.push_back(u'\xFFFD');
            ++i;
            continue;
        }
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = n == 1 ? b : (b & (0x7Fu >> n));
        for (std::size_t k = 1; k < n; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return true;
}

}  // namespace hv
