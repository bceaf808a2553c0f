// Conversions between UTF-16 and UTF-8 texts at the library's boundaries to the system.
// Both stop at the first NUL and never fail: what does not convert becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace HvBidi {

// Unpaired surrogates become U+FFFD; the text ends at its first NUL.
std::string WideToUtf8(std::u16string_view text);
// Every maximal ill-formed subsequence becomes one U+FFFD; the text ends at its first NUL.
std::u16string Utf8ToWide(std::string_view text);

}  // namespace HvBidi
