// Build-time generator: turns a module's string sources ("<langid>.txt", one "id<TAB>text" per
// line, UTF-8, with \n \t \\ escapes) into a C++ source holding the tables as UTF-16 arrays.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hv/utf8.h"

namespace {

bool Fail(const std::string& where, const std::string& what) {
    std::cerr << where << ": " << what << "\n";
    return false;
}

// UTF-8 to UTF-16; false on a malformed sequence.
bool ToUtf16(const std::string& in, std::u16string& out) { return hv::AppendUtf16(in, out); }

bool Unescape(const std::string& in, std::string& out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out.push_back(in[i]);
            continue;
        }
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

using Table = std::map<std::uint16_t, std::u16string>;

bool ReadTable(const std::filesystem::path& file, Table& table) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return Fail(file.string(), "cannot be read");
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string where = file.string() + ":" + std::to_string(number);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab > 5) {
            return Fail(where, "expected id<TAB>text");
        }
        unsigned long id = 0;
        for (std::size_t k = 0; k < tab; ++k) {
            if (line[k] < '0' || line[k] > '9') {
                return Fail(where, "id is not a decimal number");
            }
            id = id * 10 + static_cast<unsigned long>(line[k] - '0');
        }
        if (id > 0xFFFF) {
            return Fail(where, "id above 65535");
        }
        std::string text;
        std::u16string wide;
        if (!Unescape(line.substr(tab + 1), text) || !ToUtf16(text, wide)) {
            return Fail(where, "bad escape or UTF-8");
        }
        if (wide.size() > 0xFFFF) {
            return Fail(where, "text too long");
        }
        if (!table.emplace(static_cast<std::uint16_t>(id), wide).second) {
            return Fail(where, "id given twice");
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: strgen <module> <symbol> <output.cpp> [<langid>.txt ...]\n";
        return 2;
    }
    const std::string module = argv[1];
    const std::string symbol = argv[2];
    std::map<unsigned long, Table> tables;
    for (int i = 4; i < argc; ++i) {
        const std::filesystem::path file = argv[i];
        const std::string stem = file.stem().string();
        if (stem.empty() || stem.size() > 5 ||
            !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoul(stem) > 0xFFFF) {
            std::cerr << file << ": the file name must be a LANGID\n";
            return 1;
        }
        if (!ReadTable(file, tables[std::stoul(stem)])) {
            return 1;
        }
    }
    std::ostringstream out;
    out << "// Generated from the string sources of module " << module << "; do not edit.\n"
        << "#include \"hv/resources.h\"\n\nnamespace {\n\n";
    for (const auto& [lang, table] : tables) {
        for (const auto& [id, text] : table) {
            out << "constexpr char16_t kText" << lang << "_" << id << "[] = {";
            for (char16_t c : text) {
                out << static_cast<unsigned>(c) << ",";
            }
            out << "0};\n";
        }
        out << "constexpr ::hv::resources::StringEntry kEntries" << lang << "[] = {\n";
        for (const auto& [id, text] : table) {
            out << "    {" << id << ", kText" << lang << "_" << id << ", " << text.size() << "},\n";
        }
        if (table.empty()) {
            out << "    {0, nullptr, 0},\n";
        }
        out << "};\n";
    }
    out << "constexpr ::hv::resources::StringTable kTables[] = {\n";
    for (const auto& [lang, table] : tables) {
        out << "    {" << lang << ", kEntries" << lang << ", " << table.size() << "},\n";
    }
    if (tables.empty()) {
        out << "    {0, nullptr, 0},\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "HV_DECLARE_MODULE_RESOURCES(" << symbol << ");\n"
        << "HV_DECLARE_MODULE_RESOURCES(" << symbol << ") {\n"
        << "    static const ::hv::resources::ModuleResources resources{\"" << module
        << "\", kTables, " << tables.size() << "};\n"
        << "    return resources;\n}\n";
    const std::string text = out.str();
    // Rewrite only on change, so that the module does not rebuild for nothing.
    std::ifstream old(argv[3], std::ios::binary);
    std::ostringstream previous;
    previous << old.rdbuf();
    if (old && previous.str() == text) {
        return 0;
    }
    old.close();
    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    file << text;
    return file ? 0 : 1;
}
