// Build-time generator: embeds files as binary resources ("TYPE:id:path" per argument) into a C++
// source that defines the module's list of BinaryResource rows.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: embedgen <symbol> <output.cpp> [TYPE:id:path ...]\n";
        return 2;
    }
    const std::string symbol = argv[1];
    std::ostringstream out;
    out << "// Generated binary resources; do not edit.\n"
        << "#include \"platform/dialog_resources.h\"\n\nnamespace {\n\n";
    std::vector<std::pair<std::string, unsigned long>> rows;
    std::set<std::pair<std::string, unsigned long>> seen;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t a = arg.find(':');
        const std::size_t b = a == std::string::npos ? a : arg.find(':', a + 1);
        if (b == std::string::npos || a == 0 || b == a + 1 || b - a > 6) {
            std::cerr << arg << ": expected TYPE:id:path\n";
            return 1;
        }
        const std::string type = arg.substr(0, a);
        for (char c : type) {
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
                std::cerr << arg << ": type must be upper-case letters, digits or _\n";
                return 1;
            }
        }
        unsigned long id = 0;
        for (std::size_t k = a + 1; k < b; ++k) {
            if (arg[k] < '0' || arg[k] > '9') {
                std::cerr << arg << ": id is not a decimal number\n";
                return 1;
            }
            id = id * 10 + static_cast<unsigned long>(arg[k] - '0');
        }
        if (id > 0xFFFF || !seen.emplace(type, id).second) {
            std::cerr << arg << ": id above 65535 or given twice\n";
            return 1;
        }
        std::ifstream in(arg.substr(b + 1), std::ios::binary);
        if (!in) {
            std::cerr << arg << ": file cannot be read\n";
            return 1;
        }
        const std::vector<char> data((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
        // A string literal of escapes, not a list of numbers: the compiler reads it many times
        // faster (the check-pattern jobs are megabytes). Its closing NUL is not counted.
        static constexpr char kHex[] = "0123456789abcdef";
        out << "constexpr std::uint8_t kData" << rows.size() << "[] =";
        for (std::size_t k = 0; k < data.size(); ++k) {
            const auto byte = static_cast<unsigned char>(data[k]);
            out << (k % 64 == 0 ? (k == 0 ? "\n    \"" : "\"\n    \"") : "") << "\\x"
                << kHex[byte >> 4] << kHex[byte & 15];
        }
        out << (data.empty() ? " \"\";\n" : "\";\n");
        out << "constexpr std::size_t kSize" << rows.size() << " = " << data.size() << ";\n";
        rows.emplace_back(type, id);
    }
    out << "constexpr ::hv::resources::BinaryResource kRows[] = {\n";
    for (std::size_t k = 0; k < rows.size(); ++k) {
        out << "    {\"" << rows[k].first << "\", " << rows[k].second << ", {kData" << k
            << ", kSize" << k << "}},\n";
    }
    if (rows.empty()) {
        out << "    {\"\", 0, {}},\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "HV_DECLARE_BINARY_RESOURCES(" << symbol << ");\n"
        << "HV_DECLARE_BINARY_RESOURCES(" << symbol << ") {\n"
        << "    return std::span<const ::hv::resources::BinaryResource>(kRows, " << rows.size()
        << ");\n}\n";
    const std::string text = out.str();
    std::ifstream old(argv[2], std::ios::binary);
    std::ostringstream previous;
    previous << old.rdbuf();
    if (old && previous.str() == text) {
        return 0;
    }
    old.close();
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << text;
    return file ? 0 : 1;
}
