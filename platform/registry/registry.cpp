#include "hv/registry.h"

#include <sys/stat.h>

#include <iterator>
#include <nlohmann/json.hpp>

#include "hv/folders.h"
#include "hv/hex.h"
#include "hv/json_read.h"
#include "hv/kernel.h"
#include "hv/read_only_file.h"

namespace hv::registry {

namespace {

using nlohmann::json;

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

const char* TypeName(Type t) {
    switch (t) {
        case Type::String:
            return "string";
        case Type::Dword:
            return "dword";
        case Type::Qword:
            return "qword";
        case Type::Binary:
            break;
    }
    return "binary";
}

std::optional<Type> TypeFromName(const std::string& s) {
    if (s == "string")
        return Type::String;
    if (s == "dword")
        return Type::Dword;
    if (s == "qword")
        return Type::Qword;
    if (s == "binary")
        return Type::Binary;
    return std::nullopt;
}

// The file as a document: {"<folded key>": {"path": "...", "values": {"<folded name>":
// {"name": "...", "type": "dword", "data": "<hex>"}}}}. A missing file is empty. Any other file
// that cannot be taken as it is reads as empty and is never overwritten, so that a failed read
// never costs a setting: one that is not a regular file (a link included: it is never followed),
// cannot be read, is too large, nested too deeply or not JSON, and one that group or others may
// write, which anybody could have filled.
std::optional<json> Load() {
    const hv::ReadOnlyFile file(hv::folders::RegistryFile(), hv::ReadOnlyFile::Links::kRefuse);
    if (file.problem() == hv::FileProblem::kMissing)
        return json::object();
    if (!file.ok() || (file.status().st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::nullopt;
    std::string text;
    if (file.ReadAll(hv::json::kMaxBytes, text) != hv::FileProblem::kNone)
        return std::nullopt;
    hv::json::Document doc = hv::json::Parse(text);
    if (!doc.ok() || !doc.value.is_object())
        return std::nullopt;
    return std::move(doc.value);
}

bool Store(const json& doc) {
    const std::string text = doc.dump(1);
    return hv::folders::WriteFileAtomic(hv::folders::RegistryFile(), text.data(), text.size());
}

// Serialises writers across processes; no lock, no write.
hv::kernel::FileLock WriteLock() {
    std::error_code error;
    if (!hv::folders::EnsureDir(hv::folders::RunDir())) {
        return {};
    }
    return hv::kernel::FileLock::Lock(hv::folders::RunDir() / "registry.lock", error);
}

std::optional<Value> Decode(const json& v) {
    if (!v.is_object() || !v.contains("type") || !v.contains("data") || !v["type"].is_string() ||
        !v["data"].is_string())
        return std::nullopt;
    auto type = TypeFromName(v["type"].get<std::string>());
    auto data = hv::FromHex(v["data"].get<std::string>());
    if (!type || !data)
        return std::nullopt;
    return Value{*type, std::move(*data)};
}

}  // namespace

Value Value::Dword(std::uint32_t v) {
    return {Type::Dword,
            {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)}};
}

Value Value::Qword(std::uint64_t v) {
    Value out{Type::Qword, {}};
    for (int i = 0; i < 8; ++i)
        out.data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

Value Value::String(std::string_view s) {
    return {Type::String, {s.begin(), s.end()}};
}

Value Value::Binary(std::span<const std::uint8_t> b) {
    return {Type::Binary, {b.begin(), b.end()}};
}

std::optional<std::uint32_t> Value::AsDword() const {
    if (type != Type::Dword || data.size() != 4)
        return std::nullopt;
    return std::uint32_t{data[0]} | (std::uint32_t{data[1]} << 8) | (std::uint32_t{data[2]} << 16) |
           (std::uint32_t{data[3]} << 24);
}

std::optional<std::string> Value::AsString() const {
    if (type != Type::String)
        return std::nullopt;
    return std::string(data.begin(), data.end());
}

std::optional<Value> GetValue(std::string_view key, std::string_view name) {
    auto doc = Load();
    if (!doc)
        return std::nullopt;
    auto k = doc->find(Folded(key));
    if (k == doc->end() || !k->is_object() || !k->contains("values"))
        return std::nullopt;
    const json& values = (*k)["values"];
    if (!values.is_object())
        return std::nullopt;
    auto v = values.find(Folded(name));
    if (v == values.end())
        return std::nullopt;
    return Decode(*v);
}

bool SetValue(std::string_view key, std::string_view name, const Value& value) {
    const auto lock = WriteLock();
    if (!lock)
        return false;
    auto doc = Load();
    if (!doc)
        return false;
    json& k = (*doc)[Folded(key)];
    if (!k.is_object())
        k = json::object();
    if (!k.contains("path"))
        k["path"] = std::string(key);
    json& values = k["values"];
    if (!values.is_object())
        values = json::object();
    values[Folded(name)] = {{"name", std::string(name)},
                            {"type", TypeName(value.type)},
                            {"data", hv::ToHex(value.data)}};
    return Store(*doc);
}

bool DeleteValue(std::string_view key, std::string_view name) {
    const auto lock = WriteLock();
    if (!lock)
        return false;
    auto doc = Load();
    if (!doc)
        return false;
    auto k = doc->find(Folded(key));
    if (k == doc->end() || !k->is_object() || !k->contains("values"))
        return false;
    if ((*k)["values"].erase(Folded(name)) == 0)
        return false;
    return Store(*doc);
}

bool KeyExists(std::string_view key) {
    auto doc = Load();
    return doc && doc->contains(Folded(key));
}

}  // namespace hv::registry
