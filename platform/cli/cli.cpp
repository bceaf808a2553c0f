/*
 * Declares command-line options and positionals by chained calls, then parses argv into stored
 * (name, value) pairs and bare arguments. Each constraint call acts on the option declared last,
 * so it must follow a Flag or Option. Parse makes one pass over argv, sending option values
 * through Take for checking, and only then checks required options and matches the bare arguments
 * against the positional specs in declaration order. The accessors read what the last Parse
 * stored. CommandSet holds one Parser per command and hands it the arguments after the command
 * name.
 */
#include "platform/cli.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>

#ifndef HVQ9_VERSION
// Used when the build defines no HVQ9_VERSION.
#define HVQ9_VERSION "0.0.0"
#endif

namespace hv::cli {

namespace {

// Help text starts in this column so that all option and argument descriptions line up.
constexpr int kHelpColumn = 30;

// Every program starts here: a write past the file-size limit then fails with EFBIG, which the
// program reports as the failure it is, instead of the process dying without a word.
void StartProgram() {
    std::signal(SIGXFSZ, SIG_IGN);
}

// Puts the separator only between items; an empty list gives an empty string.
std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) {
            out += separator;
        }
        out += item;
    }
    return out;
}

// Indents by two and pads the left part to kHelpColumn; when it is too long for that (over 26
// characters), two spaces separate it from the help instead. Example: "  -v, --verbose" is 15
// characters and is padded to 30.
void AddHelpLine(std::string& out, const std::string& left, const std::string& help) {
    std::string line = "  " + left;
    if (line.size() + 2 > kHelpColumn) {
        line += "  ";
    } else {
        line.resize(kHelpColumn, ' ');
    }
    out += line + help + "\n";
}

}  // namespace

const char* VersionText() {
    return HVQ9_VERSION;
}

// Accepts the whole text or nothing: trailing characters and overflow past UINT64_MAX both give
// nullopt.
std::optional<std::uint64_t> ParseNumber(const std::string& text) {
    int base = 10;
    std::string_view digits = text;
    // The prefix is taken only when digits follow it; "0x" alone stays decimal, from_chars then
    // stops at 'x', and the end check rejects it.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // Checked after the prefix as well, so "0x-3" and "0x+3" are refused too.
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

Parser::Parser(std::string program, std::string about)
    : program_(std::move(program)), about_(std::move(about)) {}

// An empty value name is what marks a flag; Parse relies on it.
Parser& Parser::Flag(std::string name, std::string help, char shortName) {
    options_.push_back({std::move(name), shortName, {}, std::move(help), false, false, {}, {}});
    return *this;
}

// An empty valueName here would make the option behave as a flag, since Parse tells the two apart
// only by that field.
Parser& Parser::Option(std::string name, std::string valueName, std::string help, char shortName) {
    options_.push_back(
        {std::move(name), shortName, std::move(valueName), std::move(help), false, false, {}, {}});
    return *this;
}

// This and the following constraint calls modify options_.back(), so they need an option declared
// before them.
Parser& Parser::Required() {
    options_.back().required = true;
    return *this;
}

Parser& Parser::Repeatable() {
    options_.back().repeatable = true;
    return *this;
}

Parser& Parser::Choices(std::vector<std::string> choices) {
    options_.back().choices = std::move(choices);
    return *this;
}

// Both bounds are inclusive, and the value must also parse with ParseNumber.
Parser& Parser::Range(std::uint64_t min, std::uint64_t max) {
    options_.back().range = std::make_pair(min, max);
    return *this;
}

Parser& Parser::Positional(std::string name, std::string help) {
    positionalSpecs_.push_back({std::move(name), std::move(help), Count::One});
    return *this;
}

Parser& Parser::OptionalPositional(std::string name, std::string help) {
    positionalSpecs_.push_back({std::move(name), std::move(help), Count::Optional});
    return *this;
}

// atLeastOne selects RestOne, which makes Parse fail when no argument is left for the list.
Parser& Parser::Rest(std::string name, std::string help, bool atLeastOne) {
    positionalSpecs_.push_back(
        {std::move(name), std::move(help), atLeastOne ? Count::RestOne : Count::Rest});
    return *this;
}

// Linear search; with duplicate names the first declared wins.
const Parser::OptionSpec* Parser::FindLong(const std::string& name) const {
    for (const auto& o : options_) {
        if (o.name == name) {
            return &o;
        }
    }
    return nullptr;
}

const Parser::OptionSpec* Parser::FindShort(char c) const {
    for (const auto& o : options_) {
        // A short name of 0 means none, so options without one are never matched.
        if (o.shortName != 0 && o.shortName == c) {
            return &o;
        }
    }
    return nullptr;
}

// Shared by Parse and by callers that reject an argument after parsing, so every error has the
// same two-line form.
int Parser::Fail(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program_.c_str(),
                 message.c_str(), program_.c_str());
    return kUsageError;
}

// Returns an exit code to stop with, or nullopt once the value is stored. Choices are checked
// before the range.
std::optional<int> Parser::Take(const OptionSpec& spec, const std::string& shown,
                                const std::string& value) {
    if (!spec.choices.empty() &&
        std::find(spec.choices.begin(), spec.choices.end(), value) == spec.choices.end()) {
        return Fail(shown + " '" + value + "': must be one of " + Join(spec.choices, ", "));
    }
    if (spec.range) {
        const auto number = ParseNumber(value);
        if (!number || *number < spec.range->first || *number > spec.range->second) {
            return Fail(shown + " '" + value + "': must be a whole number from " +
                        std::to_string(spec.range->first) + " to " +
                        std::to_string(spec.range->second));
        }
    }
    // Otherwise the last of a repeated option wins, as with most tools.
    if (!spec.repeatable) {
        // Drops earlier values so a non-repeatable option keeps one entry, and Value, which
        // returns the first match, sees the last one given.
        values_.erase(std::remove_if(values_.begin(), values_.end(),
                                     [&](const auto& v) { return v.first == spec.name; }),
                      values_.end());
    }
    values_.emplace_back(spec.name, value);
    return std::nullopt;
}

std::optional<int> Parser::Parse(int argc, const char* const* argv, int first) {
    StartProgram();
    // Clearing lets a parser be parsed again without results from the earlier run.
    values_.clear();
    positionals_.clear();
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        // A null argv entry becomes an empty string and so a positional.
        const std::string a = argv[i] != nullptr ? argv[i] : "";
        // A lone "-" and anything after "--" are positionals, not options.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            positionals_.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // Help and version act when reached, so an error in an earlier argument is reported
        // instead.
        if (a == "-h" || a == "--help") {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("%s %s\n", program_.c_str(), VersionText());
            return 0;
        }
        const OptionSpec* spec = nullptr;
        std::string shown = a;
        std::optional<std::string> inlineValue;
        if (a.rfind("--", 0) == 0) {
            std::string name = a.substr(2);
            // The split is at the first '=', and shown drops the value so errors name just
            // "--name".
            if (const auto eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name.resize(eq);
                shown = "--" + name;
            }
            spec = FindLong(name);
        } else if (a.size() == 2) {
            spec = FindShort(a[1]);
        }
        if (spec == nullptr) {
            return Fail("unknown option '" + shown + "'");
        }
        if (spec->valueName.empty()) {
            if (inlineValue) {
                return Fail(shown + " takes no value");
            }
            // Flags skip Take, so each repetition adds another "1"; Has still answers true.
            values_.emplace_back(spec->name, "1");
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                return Fail(shown + " needs a value (" + spec->valueName + ")");
            }
            // The next argument is taken even when it starts with '-', so "--port-number -1" takes
            // "-1" and then fails the range check.
            inlineValue = argv[++i];
        }
        if (const auto stop = Take(*spec, shown, *inlineValue)) {
            return stop;
        }
    }
    // Checked after the whole pass, so required options may appear anywhere.
    for (const auto& o : options_) {
        if (o.required && !Has(o.name)) {
            return Fail("missing --" + o.name + " " + o.valueName);
        }
    }
    // Walks the given positionals in step with the specs: each One or Optional uses one, a Rest
    // list takes all that remain. With NAME and an optional DESCRIPTION, "P D E" leaves index 2 of
    // 3, so 'E' is reported as unexpected.
    std::size_t index = 0;
    for (const auto& p : positionalSpecs_) {
        const bool given = index < positionals_.size();
        switch (p.count) {
            case Count::One:
                if (!given) {
                    return Fail("missing " + p.name);
                }
                ++index;
                break;
            case Count::Optional:
                index += given ? 1 : 0;
                break;
            case Count::RestOne:
                if (!given) {
                    return Fail("missing " + p.name);
                }
                index = positionals_.size();
                break;
            case Count::Rest:
                index = positionals_.size();
                break;
        }
    }
    if (index < positionals_.size()) {
        return Fail("unexpected argument '" + positionals_[index] + "'");
    }
    return std::nullopt;
}

bool Parser::Has(const std::string& name) const {
    return std::any_of(values_.begin(), values_.end(),
                       [&](const auto& v) { return v.first == name; });
}

// Returns the first match; for a repeatable option that is the first one given.
std::string Parser::Value(const std::string& name, const std::string& fallback) const {
    for (const auto& v : values_) {
        if (v.first == name) {
            return v.second;
        }
    }
    return fallback;
}

std::vector<std::string> Parser::Values(const std::string& name) const {
    std::vector<std::string> all;
    for (const auto& v : values_) {
        if (v.first == name) {
            all.push_back(v.second);
        }
    }
    return all;
}

std::uint64_t Parser::Number(const std::string& name, std::uint64_t fallback) const {
    if (!Has(name)) {
        return fallback;
    }
    // A value that does not parse, possible when no range was declared, also yields the fallback.
    return ParseNumber(Value(name)).value_or(fallback);
}

// A spec's position in positionalSpecs_ is used as the index into positionals_, matching how Parse
// assigns them in order. A Rest list gives empty here; Args() has its values.
std::string Parser::Arg(const std::string& name) const {
    std::size_t index = 0;
    for (const auto& p : positionalSpecs_) {
        if (p.name == name) {
            if (p.count == Count::Rest || p.count == Count::RestOne) {
                return {};
            }
            return index < positionals_.size() ? positionals_[index] : std::string{};
        }
        ++index;
    }
    return {};
}

// Required options appear by name and all others fold into "[OPTIONS]", e.g. " --monitor MONITOR
// [OPTIONS] NAME [DESCRIPTION]".
std::string Parser::Synopsis() const {
    std::string s;
    for (const auto& o : options_) {
        if (!o.required) {
            continue;
        }
        s += " --" + o.name + " " + o.valueName;
    }
    if (std::any_of(options_.begin(), options_.end(), [](const auto& o) { return !o.required; })) {
        s += " [OPTIONS]";
    }
    for (const auto& p : positionalSpecs_) {
        switch (p.count) {
            case Count::One:
                s += " " + p.name;
                break;
            case Count::Optional:
                s += " [" + p.name + "]";
                break;
            case Count::Rest:
                s += " [" + p.name + "...]";
                break;
            case Count::RestOne:
                s += " " + p.name + "...";
                break;
        }
    }
    return s;
}

std::string Parser::Usage() const {
    std::string out = "Usage: " + program_ + Synopsis() + "\n" + about_ + "\n";
    if (!positionalSpecs_.empty()) {
        out += "\nArguments:\n";
        for (const auto& p : positionalSpecs_) {
            AddHelpLine(out, p.name, p.help);
        }
    }
    out += "\nOptions:\n";
    for (const auto& o : options_) {
        // Four spaces stand in for a missing "-x, " so long names stay aligned.
        std::string left = o.shortName != 0 ? std::string("-") + o.shortName + ", " : "    ";
        left += "--" + o.name;
        if (!o.valueName.empty()) {
            left += " " + o.valueName;
        }
        std::string help = o.help;
        if (!o.choices.empty()) {
            help += " (" + Join(o.choices, ", ") + ")";
        }
        if (o.required) {
            help += " (required)";
        }
        if (o.repeatable) {
            help += " (may be repeated)";
        }
        AddHelpLine(out, left, help);
    }
    // Help and version are listed for every parser because Parse handles them itself without a
    // declared spec.
    AddHelpLine(out, "-h, --help", "print this help and exit");
    AddHelpLine(out, "    --version", "print the version and exit");
    return out;
}

CommandSet::CommandSet(std::string program, std::string about)
    : program_(std::move(program)), about_(std::move(about)) {}

Parser& CommandSet::Add(const std::string& name, const std::string& about) {
    // Each command's parser is named "program command", so its usage and errors say "tool remove".
    // The unique_ptr keeps returned references valid as commands_ grows.
    commands_.emplace_back(name, std::make_unique<Parser>(program_ + " " + name, about));
    return *commands_.back().second;
}

std::string CommandSet::Usage() const {
    std::string out = "Usage: " + program_ + " COMMAND [ARGUMENTS]\n" + about_ + "\n\nCommands:\n";
    for (const auto& [name, parser] : commands_) {
        AddHelpLine(out, name, parser->About());
    }
    out += "\nOptions:\n";
    AddHelpLine(out, "-h, --help", "print this help and exit");
    AddHelpLine(out, "    --version", "print the version and exit");
    out += "\n'" + program_ + " COMMAND --help' describes one command.\n";
    return out;
}

// Only argv[1] is checked for help and version; later arguments belong to the chosen command's
// parser, which starts at index 2. choice.parser points into commands_ and stays valid while the
// set does.
CommandSet::Choice CommandSet::Parse(int argc, const char* const* argv) {
    StartProgram();
    Choice choice;
    const std::string first = argc > 1 && argv[1] != nullptr ? argv[1] : "";
    const auto hint = [&](const std::string& message) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program_.c_str(),
                     message.c_str(), program_.c_str());
        return kUsageError;
    };
    if (first == "-h" || first == "--help") {
        std::fputs(Usage().c_str(), stdout);
        choice.exit = 0;
        return choice;
    }
    if (first == "--version") {
        std::printf("%s %s\n", program_.c_str(), VersionText());
        choice.exit = 0;
        return choice;
    }
    // Reached both with no arguments and with an empty first argument.
    if (first.empty()) {
        choice.exit = hint("missing COMMAND");
        return choice;
    }
    for (auto& [name, parser] : commands_) {
        if (name == first) {
            choice.name = name;
            choice.parser = parser.get();
            choice.exit = parser->Parse(argc, argv, 2);
            return choice;
        }
    }
    // A leading '-' decides whether the first argument is reported as an option or as a command.
    choice.exit = first[0] == '-' ? hint("unknown option '" + first + "'")
                                  : hint("unknown command '" + first + "'");
    return choice;
}

}  // namespace hv::cli
