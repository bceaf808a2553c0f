// Names as messages show them: in double quotes, with control characters, bytes of no UTF-8
// character, quotes and backslashes escaped, so that a strange file name cannot forge, garble or
// colour a line of a terminal.
#pragma once

#include <string>
#include <string_view>

#include "platform/hex.h"
#include "platform/utf8.h"

namespace hv {

inline std::string Quoted(std::string_view name) {
    std::string s = "\"";
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = Utf8SequenceLength(name, i);
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += name[i++];
        } else if (n == 0 || c < 0x20 || c == 0x7f) {
            s += "\\x";
            s += HexDigit(c >> 4u);
            s += HexDigit(c);
            ++i;
        } else {
            s.append(name, i, n);
            i += n;
        }
    }
    return s + '"';
}

}  // namespace hv
