// Reader of a module's string sources ("<langid>.txt", one "id<TAB>text" per line, UTF-8, with
// \n \t \r \\ escapes, '#' comment lines), shared by the table generator and the table checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/utf8.h"

namespace hv::resources::source {

using Table = std::map<std::uint16_t, std::u16string>;

// Appends in to out with the four escapes decoded, so "a\tb" written with a backslash gives 'a',
// TAB, 'b'. It fails on a backslash at the end or before any other character. On failure, out
// keeps whatever was appended up to that point.
inline bool Unescape(const std::string& in, std::string& out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out.push_back(in[i]);
            continue;
        }
        // Steps past the backslash; reaching the end here means the escape has no character to act
        // on.
        if (++i == in.size()) {
            return false;
        }
        switch (in[i]) {
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:
                return false;
        }
    }
    return true;
}

// Reads one source into `table`; on failure `error` names the file, line and fault.
inline bool ReadTable(const std::filesystem::path& file, Table& table, std::string& error) {
    // Every failure path builds its message as "place: fault" through this helper and returns
    // false.
    const auto fail = [&](const std::string& where, const char* what) {
        error = where + ": " + what;
        return false;
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return fail(file.string(), "cannot be read");
    }
    std::string line;
    int number = 0;
    // number counts every line, blank and comment lines included, so the reported place is the
    // real line of the file.
    while (std::getline(in, line)) {
        ++number;
        const std::string where = file.string() + ":" + std::to_string(number);
        // Drops a final CR so that CRLF files read like LF files. A CR meant as text must be
        // written as the \r escape.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t tab = line.find('\t');
        // The id is the 1 to 5 characters before the first tab. Any later tabs belong to the text
        // and are kept as they are.
        if (tab == std::string::npos || tab == 0 || tab > 5) {
            return fail(where, "expected id<TAB>text");
        }
        unsigned long id = 0;
        for (std::size_t k = 0; k < tab; ++k) {
            if (line[k] < '0' || line[k] > '9') {
                return fail(where, "id is not a decimal number");
            }
            id = id * 10 + static_cast<unsigned long>(line[k] - '0');
        }
        // Five digits allow values up to 99999, so this bound is still needed to keep the id
        // within uint16.
        if (id > 0xFFFF) {
            return fail(where, "id above 65535");
        }
        std::string text;
        std::u16string wide;
        // Escapes are decoded before UTF-8 is converted, so they can only ever produce ASCII
        // bytes.
        if (!Unescape(line.substr(tab + 1), text) || !hv::AppendUtf16(text, wide)) {
            return fail(where, "bad escape or UTF-8");
        }
        // The limit counts UTF-16 units, the unit the generator writes as an entry's length.
        if (wide.size() > 0xFFFF) {
            return fail(where, "text too long");
        }
        // A repeated id fails instead of overwriting. Entries read before a failing line stay in
        // the caller's table.
        if (!table.emplace(static_cast<std::uint16_t>(id), wide).second) {
            return fail(where, "id given twice");
        }
    }
    return true;
}

}  // namespace hv::resources::source
