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

// "string", "binary", "dword", "qword": the names the file and the tool use.
const char* TypeName(Type type);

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
    std::optional<std::uint64_t> AsQword() const;
    std::optional<std::string> AsString() const;
};

// What a change did: nothing in `error` when it was made, else why not, naming the file and
// its fault where the file is at fault ("/r/registry.json has the key "name" twice").
struct Outcome {
    std::string error;
    explicit operator bool() const { return error.empty(); }
};

// Why registry.json cannot be used, naming the file ("/r/registry.json is a FIFO"); empty when it
// can be, and when there is none yet. Such a file reads as empty and is never written. Every
// read of the process that meets such a file says so once on standard error.
std::string FileProblem();

// Key paths are written "HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools".
std::optional<Value> GetValue(std::string_view key, std::string_view name);
Outcome SetValue(std::string_view key, std::string_view name, const Value& value);
Outcome DeleteValue(std::string_view key, std::string_view name);
bool KeyExists(std::string_view key);

// A key's values with their names as written, in the order of their folded names; nothing when
// there is no such key (or the file cannot be used).
struct NamedValue {
    std::string name;
    Value value;
};
struct KeyValues {
    std::string path;  // the key's path as first written
    std::vector<NamedValue> values;
};
std::optional<KeyValues> ListValues(std::string_view key);
// Removes a key with its values and every key below it.
Outcome DeleteKey(std::string_view key);

}  // namespace hv::registry
