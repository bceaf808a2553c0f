// Command-line arguments as well-kept Linux tools take them: -h/--help and --version, long and
// short options (--name VALUE or --name=VALUE), values checked when they are parsed, and errors
// named in one line with a hint and exit code 2. Programs with commands use CommandSet.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hv::cli {

// Exit code of a usage error, as the shell's own tools use it.
inline constexpr int kUsageError = 2;

// The project's version, as --version prints it.
const char* VersionText();

class Parser {
  public:
    // `program` is the name shown in usage and errors ("hvq9-spooler add-port"); `about` is one
    // line saying what the program or command does.
    Parser(std::string program, std::string about);

    // A flag without a value.
    Parser& Flag(std::string name, std::string help, char shortName = 0);
    // An option with a value shown as `valueName` in the usage.
    Parser& Option(std::string name, std::string valueName, std::string help, char shortName = 0);
    // Constraints on the option declared last.
    Parser& Required();
    Parser& Choices(std::vector<std::string> choices);
    Parser& Range(std::uint64_t min, std::uint64_t max);  // a whole number (decimal or 0x hex)
    Parser& Repeatable();  // may be given more than once; Values() returns every one

    // Positional arguments, in order: required ones first, then optional ones, then at most
    // one list that takes the rest.
    Parser& Positional(std::string name, std::string help);
    Parser& OptionalPositional(std::string name, std::string help);
    Parser& Rest(std::string name, std::string help, bool atLeastOne = false);

    // Parses argv[first..argc). Returns an exit code when the program should stop: 0 after
    // --help or --version (printed to standard output), kUsageError after an error (named on
    // standard error with a hint). Returns nothing when the program should go on. As the
    // program's start it also ignores SIGXFSZ: a write past the file-size limit fails (EFBIG).
    std::optional<int> Parse(int argc, const char* const* argv, int first = 1);

    bool Has(const std::string& name) const;
    // The option's value, or `fallback` when it was not given.
    std::string Value(const std::string& name, const std::string& fallback = {}) const;
    // Every value of a repeatable option, in order.
    std::vector<std::string> Values(const std::string& name) const;
    // The option's value as a number (checked by Parse when a range was declared).
    std::uint64_t Number(const std::string& name, std::uint64_t fallback = 0) const;
    // Positional arguments as given; a positional not given is empty.
    std::string Arg(const std::string& name) const;
    const std::vector<std::string>& Args() const { return positionals_; }

    std::string Usage() const;
    const std::string& Program() const { return program_; }
    const std::string& About() const { return about_; }

    // Reports a bad argument found after parsing: one line naming it, the hint, kUsageError.
    int Fail(const std::string& message) const;

  private:
    struct OptionSpec {
        std::string name;
        char shortName = 0;
        std::string valueName;  // empty: a flag
        std::string help;
        bool required = false;
        bool repeatable = false;
        std::vector<std::string> choices;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
    };
    enum class Count { One, Optional, Rest, RestOne };
    struct PositionalSpec {
        std::string name;
        std::string help;
        Count count;
    };

    const OptionSpec* FindLong(const std::string& name) const;
    const OptionSpec* FindShort(char c) const;
    std::optional<int> Take(const OptionSpec& spec, const std::string& shown,
                            const std::string& value);
    std::string Synopsis() const;

    std::string program_;
    std::string about_;
    std::vector<OptionSpec> options_;
    std::vector<PositionalSpec> positionalSpecs_;
    std::vector<std::pair<std::string, std::string>> values_;  // (name, value), flags "1"
    std::vector<std::string> positionals_;
};

// Parses a whole number: decimal, or hexadecimal after "0x"; no sign, no spaces.
std::optional<std::uint64_t> ParseNumber(const std::string& text);

// A program whose first argument names a command: "hvq9-spooler add-port NAME ...".
class CommandSet {
  public:
    CommandSet(std::string program, std::string about);

    // Declares a command; its parser takes the arguments after the command's name.
    Parser& Add(const std::string& name, const std::string& about);

    struct Choice {
        std::optional<int> exit;  // set: stop with this code
        std::string name;         // the command chosen
        const Parser* parser = nullptr;
    };
    // Chooses the command from argv[1] and parses the rest with its parser. "--help" before
    // any command lists the commands; "COMMAND --help" prints that command's usage.
    Choice Parse(int argc, const char* const* argv);

    std::string Usage() const;

  private:
    std::string program_;
    std::string about_;
    std::vector<std::pair<std::string, std::unique_ptr<Parser>>> commands_;
};

}  // namespace hv::cli
