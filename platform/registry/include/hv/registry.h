// The registry stand-in: typed values by key path and value name, kept in $HVQ9_ROOT/registry.json.
// Key paths and value names compare without regard to ASCII letter case, as the system's do.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hv::registry {

enum class Type : std::uint32_t { String = 1, Binary = 3, Dword = 4, Qword = 11 };

struct Value {
    Type type = Type::Binary;
    std::vector<std::uint8_t>
        data;  // as stored: DWORD/QWORD little-endian, strings UTF-8 without NUL

    static Value Dword(std::uint32_t v);
    static Value Qword(std::uint64_t v);
    static Value String(std::string_view s);
    static Value Binary(std::span<const std::uint8_t> b);

    // A 4-byte DWORD value; nothing for any other type or size.
    std::optional<std::uint32_t> AsDword() const;
    std::optional<std::string> AsString() const;
};

// Key paths are written "HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools".
std::optional<Value> GetValue(std::string_view key, std::string_view name);
bool SetValue(std::string_view key, std::string_view name, const Value& value);
bool DeleteValue(std::string_view key, std::string_view name);
bool KeyExists(std::string_view key);

}  // namespace hv::registry
