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

#include "string_source.h"

namespace {

using hv::resources::source::Table;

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
        std::string error;
        if (!hv::resources::source::ReadTable(file, tables[std::stoul(stem)], error)) {
            std::cerr << error << "\n";
            return 1;
        }
    }
    std::ostringstream out;
    out << "// Generated from the string sources of module " << module << "; do not edit.\n"
        << "#include \"platform/resources.h\"\n\nnamespace {\n\n";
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
