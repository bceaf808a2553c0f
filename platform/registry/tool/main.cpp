// hvq9-registry: the values of the registry stand-in, for administrators and the README's set-up:
// list a key's values or read one, set a DWORD or a text, delete a value or a key. A file the
// stand-in cannot use is named with its fault and never written.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/cli.h"
#include "platform/hex.h"
#include "platform/quoted.h"
#include "platform/registry.h"

namespace {

using hv::registry::NamedValue;
using hv::registry::Type;

constexpr const char* kProgram = "hvq9-registry";

int Refused(const std::string& why) {
    std::cerr << kProgram << ": " << why << "\n";
    return 1;
}

int Report(const hv::registry::Outcome& outcome) {
    return outcome ? 0 : Refused(outcome.error);
}

// A value as the listing shows it: numbers in decimal, texts as they are, bytes in hex.
std::string Shown(const hv::registry::Value& v) {
    if (v.type == Type::Dword && v.AsDword())
        return std::to_string(*v.AsDword());
    if (v.type == Type::Qword && v.AsQword())
        return std::to_string(*v.AsQword());
    if (v.type == Type::String)
        return *v.AsString();
    return hv::ToHex(v.data);
}

// The same for the terminal: names and texts in quotes with their control characters escaped,
// so that a value written by anyone cannot colour or forge the administrator's screen.
std::string ShownOnTerminal(const hv::registry::Value& v) {
    return v.type == Type::String ? hv::Quoted(Shown(v)) : Shown(v);
}

// Tab-separated rows under a header, or one JSON array of objects.
void Print(const std::vector<NamedValue>& values, bool json) {
    if (json) {
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& [name, value] : values) {
            rows.push_back({{"name", name},
                            {"type", hv::registry::TypeName(value.type)},
                            {"data", Shown(value)}});
        }
        std::printf("%s\n",
                    rows.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return;
    }
    std::printf("NAME\tTYPE\tDATA\n");
    for (const auto& [name, value] : values) {
        std::printf("%s\t%s\t%s\n", hv::Quoted(name).c_str(), hv::registry::TypeName(value.type),
                    ShownOnTerminal(value).c_str());
    }
}

void Declare(hv::cli::CommandSet& set) {
    set.Add("query", "lists a key's values, or shows one of them")
        .Flag("json", "print the list as a JSON array")
        .Positional("KEY", "the key's path, e.g. \"HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools\"")
        .OptionalPositional("VALUE", "the value's name");
    set.Add("add", "sets a value (give one of the two kinds)")
        .Option("dword", "N", "a 32-bit number")
        .Range(0, 0xffffffffu)
        .Option("string", "TEXT", "a text")
        .Positional("KEY", "the key's path")
        .Positional("VALUE", "the value's name");
    set.Add("delete", "deletes a value, or a key with its values and the keys below it")
        .Positional("KEY", "the key's path")
        .OptionalPositional("VALUE", "the value's name");
}

int Run(int argc, char** argv) {
    hv::cli::CommandSet set(kProgram,
                            "Reads and changes the values of the registry stand-in "
                            "($HVQ9_ROOT/registry.json).");
    Declare(set);
    const auto choice = set.Parse(argc, argv);
    if (choice.exit)
        return *choice.exit;
    const hv::cli::Parser& a = *choice.parser;
    const std::string& cmd = choice.name;
    const std::string key = a.Arg("KEY");
    const std::string name = a.Arg("VALUE");

    if (cmd == "query") {
        // Said here, once, rather than as a key that is not there.
        if (const std::string problem = hv::registry::FileProblem(); !problem.empty())
            return Refused(problem);
        const auto listed = hv::registry::ListValues(key);
        if (!listed)
            return Refused("no key " + key);
        if (name.empty()) {
            Print(listed->values, a.Has("json"));
            return 0;
        }
        const auto value = hv::registry::GetValue(key, name);
        if (!value)
            return Refused("no value " + hv::Quoted(name) + " under " + key);
        Print({{name, *value}}, a.Has("json"));
        return 0;
    }
    if (cmd == "add") {
        const int kinds = int{a.Has("dword")} + int{a.Has("string")};
        if (kinds != 1)
            return a.Fail(kinds == 0 ? "missing --dword or --string"
                                     : "give only one of --dword and --string");
        const auto value =
            a.Has("dword")
                ? hv::registry::Value::Dword(static_cast<std::uint32_t>(a.Number("dword")))
                : hv::registry::Value::String(a.Value("string"));
        return Report(hv::registry::SetValue(key, name, value));
    }
    // delete
    return Report(name.empty() ? hv::registry::DeleteKey(key)
                               : hv::registry::DeleteValue(key, name));
}

}  // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}
