#include "platform/registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/folders.h"
#include "platform/hex.h"
#include "platform/json_read.h"
#include "platform/kernel.h"
#include "platform/read_only_file.h"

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

// What a file that is not a regular one is, for messages; a link is never followed.
std::string NotRegularFault(const hv::ReadOnlyFile& file) {
    if (!file.ok()) {
        return file.error() == ELOOP
                   ? "is a link"
                   : std::string("cannot be read: ") + std::strerror(file.error());
    }
    const char* kind = hv::FileKind(file.status().st_mode);
    return kind ? std::string("is ") + kind : "is not a regular file";
}

// The file as it was read, or why it cannot be used.
struct Loaded {
    std::optional<json> doc;
    std::string problem;  // the file and its fault; empty when doc holds the file
};

// The file as a document: {"<folded key>": {"path": "...", "values": {"<folded name>":
// {"name": "...", "type": "dword", "data": "<hex>"}}}}. A missing file is empty. Any other file
// that cannot be taken as it is reads as empty and is never overwritten, so that a failed read
// never costs a setting: one that is not a regular file (a link included: it is never followed),
// cannot be read, is too large, nested too deeply, not JSON or holds a key twice (a reader would
// have dropped one of them), and one that group or others may write, which anybody could have
// filled.
Loaded Load() {
    const std::filesystem::path path = hv::folders::RegistryFile();
    const auto refused = [&](const std::string& fault) {
        return Loaded{std::nullopt, path.string() + " " + fault};
    };
    // Nothing is read from a root, or a file, that another user could have filled.
    if (std::string problem = hv::folders::TrustProblem(path); !problem.empty())
        return Loaded{std::nullopt, std::move(problem)};
    const hv::ReadOnlyFile file(path, hv::ReadOnlyFile::Links::kRefuse);
    switch (file.problem()) {
        case hv::FileProblem::kMissing:
            return {json::object(), {}};
        case hv::FileProblem::kNone:
            break;
        default:
            return refused(NotRegularFault(file));
    }
    if (const std::string fault = hv::folders::TrustFault(file.status()); !fault.empty())
        return refused(fault);
    std::string text;
    switch (file.ReadAll(hv::json::kMaxBytes, text)) {
        case hv::FileProblem::kNone:
            break;
        case hv::FileProblem::kTooLarge:
            return refused("is larger than " + std::to_string(hv::json::kMaxBytes >> 20) + " MiB");
        default:
            return refused(std::string("cannot be read: ") + std::strerror(errno));
    }
    hv::json::Document doc = hv::json::Parse(text);
    if (!doc.ok())
        return refused(hv::json::Explain(doc));
    if (!doc.value.is_object())
        return refused("does not hold a JSON object");
    return {std::move(doc.value), {}};
}

// The file for a reader: a file that cannot be used is said on standard error, once for each
// fault met in a row, since the reader goes on with its defaults and would otherwise say nothing.
std::optional<json> LoadForReading() {
    Loaded loaded = Load();
    if (!loaded.problem.empty()) {
        static std::mutex mutex;
        static std::string told;
        const std::lock_guard lock(mutex);
        if (loaded.problem != told) {
            told = loaded.problem;
            std::fprintf(stderr, "%s: %s; its settings are not used\n",
                         program_invocation_short_name, told.c_str());
        }
    }
    return std::move(loaded.doc);
}

Outcome Store(const json& doc) {
    const std::string text = doc.dump(1);
    const std::filesystem::path path = hv::folders::RegistryFile();
    if (!hv::folders::WriteFileAtomic(path, text.data(), text.size()))
        return {path.string() + " cannot be written: " + std::strerror(errno)};
    return {};
}

// Serialises writers across processes; no lock, no write.
struct Locked {
    hv::kernel::FileLock lock;
    std::string error;
};
Locked WriteLock() {
    if (!hv::folders::EnsureDir(hv::folders::RunDir()))
        return {{}, "the run folder " + hv::folders::RunDir().string() + " cannot be made"};
    const std::filesystem::path path = hv::folders::RunDir() / "registry.lock";
    std::error_code error;
    hv::kernel::FileLock lock = hv::kernel::FileLock::Lock(path, error);
    if (!lock)
        return {{},
                "the registry's lock " + path.string() + " cannot be taken: " + error.message()};
    return {std::move(lock), {}};
}

// Loads the file under the writers' lock, lets `change` edit it and stores it when the change
// says so: a non-empty text from `change` is its refusal, and nothing is written.
template <class Change>
Outcome Rewrite(Change change) {
    // Not even the run folder is made in a root that is not the user's own.
    if (std::string problem = hv::folders::TrustProblem(hv::folders::RegistryFile());
        !problem.empty())
        return {problem + "; nothing is written to it until it is mended"};
    const Locked locked = WriteLock();
    if (!locked.lock)
        return {locked.error};
    Loaded loaded = Load();
    if (!loaded.doc)
        return {loaded.problem + "; nothing is written to it until it is mended"};
    if (std::string refused = change(*loaded.doc); !refused.empty())
        return {std::move(refused)};
    return Store(*loaded.doc);
}

// The key's entry of a document; null when there is none.
const json* FindKey(const json& doc, std::string_view key) {
    const auto k = doc.find(Folded(key));
    if (k == doc.end() || !k->is_object())
        return nullptr;
    return &*k;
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

std::optional<std::uint64_t> Value::AsQword() const {
    if (type != Type::Qword || data.size() != 8)
        return std::nullopt;
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | data[static_cast<std::size_t>(i)];
    return v;
}

std::optional<std::string> Value::AsString() const {
    if (type != Type::String)
        return std::nullopt;
    return std::string(data.begin(), data.end());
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

std::string FileProblem() {
    return Load().problem;
}

std::optional<Value> GetValue(std::string_view key, std::string_view name) {
    const auto doc = LoadForReading();
    const json* k = doc ? FindKey(*doc, key) : nullptr;
    if (k == nullptr || !k->contains("values"))
        return std::nullopt;
    const json& values = (*k)["values"];
    if (!values.is_object())
        return std::nullopt;
    auto v = values.find(Folded(name));
    if (v == values.end())
        return std::nullopt;
    return Decode(*v);
}

Outcome SetValue(std::string_view key, std::string_view name, const Value& value) {
    return Rewrite([&](json& doc) {
        json& k = doc[Folded(key)];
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
        return std::string();
    });
}

Outcome DeleteValue(std::string_view key, std::string_view name) {
    return Rewrite([&](json& doc) {
        auto k = doc.find(Folded(key));
        if (k == doc.end() || !k->is_object())
            return "no key " + std::string(key);
        auto values = k->find("values");
        if (values == k->end() || !values->is_object() || values->erase(Folded(name)) == 0)
            return "no value \"" + std::string(name) + "\" under " + std::string(key);
        return std::string();
    });
}

bool KeyExists(std::string_view key) {
    const auto doc = LoadForReading();
    return doc && doc->contains(Folded(key));
}

std::optional<KeyValues> ListValues(std::string_view key) {
    const auto doc = LoadForReading();
    const json* k = doc ? FindKey(*doc, key) : nullptr;
    if (k == nullptr)
        return std::nullopt;
    KeyValues out;
    const auto path = k->find("path");
    out.path = path != k->end() && path->is_string() ? path->get<std::string>() : std::string(key);
    const auto values = k->find("values");
    if (values == k->end() || !values->is_object())
        return out;
    for (const auto& [folded, entry] : values->items()) {
        auto value = Decode(entry);
        if (!value)
            continue;  // an entry the reader could not use either
        const auto name = entry.find("name");
        out.values.push_back(
            {name != entry.end() && name->is_string() ? name->get<std::string>() : folded,
             std::move(*value)});
    }
    return out;
}

Outcome DeleteKey(std::string_view key) {
    return Rewrite([&](json& doc) {
        const std::string folded = Folded(key);
        const std::string below = folded + "\\";
        std::size_t removed = 0;
        for (auto it = doc.begin(); it != doc.end();) {
            if (it.key() == folded || it.key().starts_with(below)) {
                it = doc.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        return removed == 0 ? "no key " + std::string(key) : std::string();
    });
}

}  // namespace hv::registry
