/*
 * Tests the argument parser through Invoke, which adds argv[0] and captures both output streams,
 * checking exit codes, which stream each message goes to, and what the accessors return
 * afterwards. Error cases compare message prefixes against a fixed parser declared by PortParser.
 * CommandSet cases build a fresh set each time and check the chosen command, its exit code and its
 * output.
 */
#include "platform/cli.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using hv::cli::CommandSet;
using hv::cli::Parser;

// Declares one of each kind: a required option, a ranged one, one with choices, a short flag, a
// required positional and an optional one.
Parser PortParser() {
    Parser p("tool add-port", "Adds a port.");
    p.Option("monitor", "MONITOR", "the port's monitor").Required();
    p.Option("port-number", "N", "TCP port").Range(1, 65535);
    p.Option("protocol", "NAME", "protocol").Choices({"raw", "lpr"});
    p.Flag("verbose", "say more", 'v');
    p.Positional("NAME", "the port's name");
    p.OptionalPositional("DESCRIPTION", "shown in lists");
    return p;
}

struct Outcome {
    std::optional<int> exit;
    std::string out;
    std::string err;
};

// Parse starts at index 1, so "tool" is put first as argv[0]; messages still show the parser's own
// name, "tool add-port".
Outcome Invoke(Parser& p, std::vector<const char*> args) {
    args.insert(args.begin(), "tool");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome o;
    o.exit = p.Parse(static_cast<int>(args.size()), args.data());
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

// Each case must exit 2, print nothing to standard output, and put the named message and the hint
// on standard error; some messages are matched only up to their start.
TEST(Cli, ErrorsNameTheArgumentAndExitTwo) {
    const struct {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{"P", "--bogus"}, "unknown option '--bogus'"},
        {{"P", "-x", "--monitor", "M"}, "unknown option '-x'"},
        {{"P"}, "missing --monitor MONITOR"},
        {{"--monitor", "M"}, "missing NAME"},
        {{"P", "--monitor"}, "--monitor needs a value (MONITOR)"},
        {{"P", "--monitor", "M", "--port-number", "abc"},
         "--port-number 'abc': must be a whole number from 1 to 65535"},
        {{"P", "--monitor", "M", "--port-number=99999"}, "--port-number '99999'"},
        {{"P", "--monitor", "M", "--port-number", "-1"}, "--port-number '-1'"},
        {{"P", "--monitor", "M", "--port-number", "0"}, "--port-number '0'"},
        {{"P", "--monitor", "M", "--protocol", "ftp"}, "--protocol 'ftp': must be one of raw, lpr"},
        {{"P", "D", "E", "--monitor", "M"}, "unexpected argument 'E'"},
        {{"P", "--monitor", "M", "--verbose=yes"}, "--verbose takes no value"},
    };
    for (const auto& c : cases) {
        Parser p = PortParser();
        const Outcome o = Invoke(p, c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(o.exit, hv::cli::kUsageError);
        EXPECT_NE(o.err.find(std::string("tool add-port: ") + c.message), std::string::npos)
            << o.err;
        EXPECT_NE(o.err.find("Try 'tool add-port --help'"), std::string::npos);
        EXPECT_EQ(o.out, "");
    }
}

TEST(Cli, ValuesFlagsAndPositionals) {
    Parser p = PortParser();
    // "0x2384" is 2·4096 + 3·256 + 8·16 + 4 = 9092; "--" makes "-odd description" a positional,
    // and "--monitor=Local Port" is one argv entry holding a space.
    const Outcome o = Invoke(p, {"--monitor=Local Port", "P1", "-v", "--port-number", "0x2384",
                                 "--", "-odd description"});
    ASSERT_EQ(o.exit, std::nullopt) << o.err;
    EXPECT_EQ(p.Value("monitor"), "Local Port");
    EXPECT_TRUE(p.Has("verbose"));
    EXPECT_EQ(p.Number("port-number"), 9092u);
    EXPECT_EQ(p.Number("missing", 7), 7u);
    EXPECT_EQ(p.Arg("NAME"), "P1");
    EXPECT_EQ(p.Arg("DESCRIPTION"), "-odd description");
    EXPECT_FALSE(p.Has("protocol"));
    EXPECT_EQ(p.Value("protocol", "raw"), "raw");
}

TEST(Cli, HelpAndVersionGoToStandardOutput) {
    for (const char* flag : {"-h", "--help"}) {
        Parser p = PortParser();
        // An error before the help flag stops the parse; the help flag first always prints.
        const Outcome o = Invoke(p, {"--bogus", flag});
        EXPECT_EQ(o.exit, 2) << "an error before --help is still reported";
        Parser q = PortParser();
        const Outcome h = Invoke(q, {flag, "--bogus"});
        EXPECT_EQ(h.exit, 0);
        EXPECT_EQ(h.err, "");
        // rfind from position 0 returning 0 checks that the output begins with this line.
        EXPECT_EQ(
            h.out.rfind("Usage: tool add-port --monitor MONITOR [OPTIONS] NAME [DESCRIPTION]\n", 0),
            0u)
            << h.out;
        // One line per option, with what constrains it.
        EXPECT_NE(h.out.find("--protocol NAME"), std::string::npos);
        EXPECT_NE(h.out.find("(raw, lpr)"), std::string::npos);
        EXPECT_NE(h.out.find("-v, --verbose"), std::string::npos);
        EXPECT_NE(h.out.find("(required)"), std::string::npos);
    }
    Parser p = PortParser();
    const Outcome v = Invoke(p, {"--version"});
    EXPECT_EQ(v.exit, 0);
    EXPECT_EQ(v.out, std::string("tool add-port ") + hv::cli::VersionText() + "\n");
}

TEST(Cli, RepeatableOptionsKeepEveryValue) {
    Parser p("tool", "Packs.");
    // Repeatable applies to "driver", the option declared just before it; "out" is not repeatable,
    // so its last value "y" is the one kept.
    p.Option("driver", "FILE", "a file").Repeatable().Option("out", "DIR", "where");
    const Outcome o = Invoke(p, {"--driver", "a", "--out", "x", "--driver=b", "--out", "y"});
    ASSERT_EQ(o.exit, std::nullopt) << o.err;
    EXPECT_EQ(p.Values("driver"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(p.Value("out"), "y");
    EXPECT_EQ(p.Values("missing"), std::vector<std::string>{});
}

TEST(Cli, Numbers) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> value;
    } cases[] = {{"0", 0},
                 {"42", 42},
                 {"0x1F", 31},
                 {"0X10", 16},
                 {"", std::nullopt},
                 {"0x", std::nullopt},
                 {"-3", std::nullopt},
                 {"+3", std::nullopt},
                 {" 3", std::nullopt},
                 {"3 ", std::nullopt},
                 {"1e3", std::nullopt},
                 {"18446744073709551615", UINT64_MAX},
                 {"18446744073709551616", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(hv::cli::ParseNumber(c.text), c.value) << c.text;
    }
}

TEST(Cli, CommandsChooseTheirParser) {
    // A fresh set for each case, so one case's parse cannot leave values for the next.
    const auto make = [] {
        CommandSet set("tool", "Does things.");
        set.Add("list", "lists the things").Flag("json", "as JSON");
        set.Add("remove", "removes a thing").Positional("NAME", "the thing");
        return set;
    };
    const struct {
        std::vector<const char*> args;
        std::optional<int> exit;
        const char* command;
        const char* out;
        const char* err;
    } cases[] = {
        {{}, 2, "", "", "tool: missing COMMAND"},
        {{"frob"}, 2, "", "", "tool: unknown command 'frob'"},
        {{"--bogus"}, 2, "", "", "tool: unknown option '--bogus'"},
        {{"--help"}, 0, "", "  list", ""},
        {{"--version"}, 0, "", "tool ", ""},
        {{"remove", "--help"}, 0, "remove", "Usage: tool remove NAME", ""},
        {{"remove"}, 2, "remove", "", "tool remove: missing NAME"},
        {{"list", "--json"}, std::nullopt, "list", "", ""},
    };
    for (const auto& c : cases) {
        CommandSet set = make();
        std::vector<const char*> args = c.args;
        args.insert(args.begin(), "tool");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto choice = set.Parse(static_cast<int>(args.size()), args.data());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(choice.exit, c.exit);
        EXPECT_EQ(choice.name, c.command);
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        // Only the "list --json" case goes on, and its parser must hold the parsed flag.
        if (!c.exit) {
            ASSERT_NE(choice.parser, nullptr);
            EXPECT_TRUE(choice.parser->Has("json"));
        }
    }
}

}  // namespace
