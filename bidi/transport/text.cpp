/*
 * Converts between UTF-16 and UTF-8 by hand. WideToUtf8 pairs surrogates and encodes each code
 * point through PutUtf8. Utf8ToWide checks each lead byte and its continuation bytes before
 * emitting through PutUtf16. Both cut the input at its first NUL and substitute U+FFFD rather than
 * fail.
 */
#include "transport/text.h"

#include <cstdint>

namespace HvBidi {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void PutUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E9 takes this branch: 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void PutUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // U+1F5A8 less 0x10000 is 0xF5A8, giving the units 0xD800|0x3D = 0xD83D and 0xDC00|0x1A8 =
        // 0xDDA8.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
}

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::string WideToUtf8(std::u16string_view text) {
    // Without a NUL, find returns npos and substr keeps the whole text.
    text = text.substr(0, text.find(u'\0'));
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A pair needs the low unit directly after the high one; the extra ++i then consumes it.
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            PutUtf8(out,
                    0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (IsHigh(c) || IsLow(c)) {
            PutUtf8(out, kReplacement);
        } else {
            PutUtf8(out, c);
        }
    }
    return out;
}

std::u16string Utf8ToWide(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::u16string out;
    out.reserve(text.size());
    const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint8_t b = at(i);
        std::size_t length = 0;
        // Range of the second byte; it excludes overlong forms, surrogates and values beyond
        // U+10FFFF, so every accepted sequence is well-formed.
        std::uint8_t lo = 0x80;
        std::uint8_t hi = 0xBF;
        char32_t c = 0;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            // Bytes 0x80–0xC1 and 0xF5–0xFF start no sequence, so "\xC0\xAF" gives one U+FFFD per
            // byte.
            PutUtf16(out, kReplacement);
            ++i;
            continue;
        }
        // Take continuation bytes while they fit; a sequence broken off after k bytes is one
        // ill-formed subsequence and gives one replacement, and the breaking byte starts anew.
        std::size_t k = 1;
        // The loop also stops at the end of the text, so a cut "\xF0\x9F\x96" leaves k at 3 and
        // yields one U+FFFD.
        for (; k < length && i + k < text.size(); ++k) {
            const std::uint8_t n = at(i + k);
            const std::uint8_t min = k == 1 ? lo : 0x80;
            const std::uint8_t max = k == 1 ? hi : 0xBF;
            if (n < min || n > max) {
                break;
            }
            c = (c << 6) | (n & 0x3F);
        }
        // For "\xE4\xB8x", 'x' breaks the loop at k = 2, so one U+FFFD is emitted, i moves on by
        // 2, and 'x' is read next as ASCII.
        PutUtf16(out, k == length ? c : kReplacement);
        i += k;
    }
    return out;
}

}  // namespace HvBidi
