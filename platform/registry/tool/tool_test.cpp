// hvq9-registry as an administrator uses it: values set, listed, read and deleted, in text and
// JSON, and every refusal named on standard error with its exit code.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/folders.h"
#include "platform/registry.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;

// The key path as the tool prints it in its refusals; the cases below quote it separately for the
// shell because it holds a space and backslashes.
constexpr const char* kToolsKey = "HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools";

// What one run of the tool left behind: its exit code (or -1 when it did not exit normally) and
// everything it wrote to standard output and standard error.
struct Said {
    int rc = -1;
    std::string out;
    std::string err;
};

// Runs the tool at HVQ9_REGISTRY_TOOL through the shell with `args` spliced in unquoted, so each
// caller quotes paths with spaces or backslashes itself; output goes to two files under HVQ9_ROOT,
// which are read back and removed so that no run sees another's output.
Said RunTool(const std::string& args) {
    const fs::path out = fs::path(std::getenv("HVQ9_ROOT")) / "tool.out";
    const fs::path err = fs::path(std::getenv("HVQ9_ROOT")) / "tool.err";
    // Both redirection targets are wrapped in single quotes; std::system returns a wait status,
    // which is decoded below.
    const int rc = std::system((std::string(HVQ9_REGISTRY_TOOL) + " " + args + " >'" +
                                out.string() + "' 2>'" + err.string() + "'")
                                   .c_str());
    // WEXITSTATUS only means something when WIFEXITED holds; a run ended by a signal becomes -1,
    // which matches no expected code.
    Said said{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, hvtest::ReadFile(out), hvtest::ReadFile(err)};
    fs::remove(out);
    fs::remove(err);
    return said;
}

// The cases run in order against one registry file and depend on each other: the adds create the
// key the queries list, and the later deletes and refusals see what the earlier cases left.
TEST(RegistryTool, SetsListsReadsAndDeletesValues) {
    hvtest::TempRoot root;
    // Single quotes stop the shell from splitting at the space or consuming the backslashes.
    const std::string key = "'HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools'";
    struct Case {
        std::string args;
        int rc;
        std::string out;
        std::string err;
    };
    // The listing is expected in name order whatever the order of the adds, and 0x4 is accepted as
    // 4. The lower-case query still finds key and value, and its JSON row carries the name as
    // typed. A second delete of the same value exits 1 with the message a query gives. A delete
    // without a value name removes the whole key.
    const Case cases[] = {
        {"add " + key + " SetupLangID --dword 1031", 0, "", ""},
        {"add " + key + " InstallPath --string '/opt/hvq9'", 0, "", ""},
        {"add " + key + " SetupMode --dword 0x4", 0, "", ""},
        {"query " + key, 0,
         "NAME\tTYPE\tDATA\n\"InstallPath\"\tstring\t\"/opt/hvq9\"\n\"SetupLangID\"\tdword\t1031\n"
         "\"SetupMode\"\tdword\t4\n",
         ""},
        {"query 'hklm\\software\\orvanta\\hvq-9 tools' setuplangid --json", 0,
         "[\n  {\n    \"data\": \"1031\",\n    \"name\": \"setuplangid\",\n    \"type\": "
         "\"dword\"\n  }\n]\n",
         ""},
        {"delete " + key + " SetupMode", 0, "", ""},
        {"delete " + key + " SetupMode", 1, "",
         std::string("hvq9-registry: no value \"SetupMode\" under ") + kToolsKey + "\n"},
        {"query " + key + " SetupMode", 1, "",
         std::string("hvq9-registry: no value \"SetupMode\" under ") + kToolsKey + "\n"},
        {"query 'HKLM\\None'", 1, "", "hvq9-registry: no key HKLM\\None\n"},
        {"delete " + key, 0, "", ""},
        {"query " + key, 1, "", std::string("hvq9-registry: no key ") + kToolsKey + "\n"},
    };
    // Each expectation carries the arguments so that a failing case can be told from the others.
    for (const Case& c : cases) {
        const Said said = RunTool(c.args);
        EXPECT_EQ(said.rc, c.rc) << c.args;
        EXPECT_EQ(said.out, c.out) << c.args;
        EXPECT_EQ(said.err, c.err) << c.args;
    }
}

// Names and texts anyone may have written reach the terminal quoted, their control characters
// escaped: no ESC of theirs colours or moves the administrator's screen. JSON escapes them too.
TEST(RegistryTool, QueryQuotesNamesAndTextsForTheTerminal) {
    hvtest::TempRoot root;
    // The name carries an ESC colour sequence, and the text an ESC title sequence ended by BEL
    // plus a quote and a backslash, so the listing must escape control bytes, quotes and
    // backslashes alike.
    ASSERT_TRUE(hv::registry::SetValue(kToolsKey, "Red\x1b[31m",
                                       hv::registry::Value::String("a\x1b]0;title\x07\"b\"\\")));
    ASSERT_TRUE(hv::registry::SetValue(kToolsKey, "Plain", hv::registry::Value::Dword(7)));
    const std::string key = std::string(" '") + kToolsKey + "'";
    const Said listed = RunTool("query" + key);
    EXPECT_EQ(listed.rc, 0);
    // Control bytes show as \x1b and \x07, quotes as \" and the backslash doubled; the dword is
    // printed bare because only string data is quoted.
    EXPECT_EQ(listed.out,
              "NAME\tTYPE\tDATA\n\"Plain\"\tdword\t7\n"
              "\"Red\\x1b[31m\"\tstring\t\"a\\x1b]0;title\\x07\\\"b\\\"\\\\\"\n");
    // The raw ESC reaches the tool inside single quotes, so the lookup uses the unescaped name and
    // only its display is escaped.
    const Said one = RunTool("query" + key + " 'Red\x1b[31m'");
    EXPECT_EQ(one.out.find('\x1b'), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("\"Red\\x1b[31m\""), std::string::npos) << one.out;
    const Said json = RunTool("query" + key + " --json");
    EXPECT_EQ(json.out.find('\x1b'), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("Red\\u001b[31m"), std::string::npos) << json.out;
    // A name that is not found is escaped in the refusal on standard error as well.
    const Said missing = RunTool("query" + key + " 'No\x1bpe'");
    EXPECT_EQ(missing.rc, 1);
    EXPECT_EQ(missing.err,
              std::string("hvq9-registry: no value \"No\\x1bpe\" under ") + kToolsKey + "\n");
}

// Every case is a usage fault, refused before the registry is touched, so the file must not exist
// afterwards.
TEST(RegistryTool, BadArgumentsAreNamedWithExitCodeTwo) {
    hvtest::TempRoot root;
    const char* const cases[] = {
        "add K V",                       // no kind
        "add K V --dword 1 --string x",  // two kinds
        "add K V --dword 4294967296",    // too large
        "add K V --dword -1",            //
        "query",                         // no key
        "frobnicate K",                  //
    };
    for (const char* args : cases) {
        const Said said = RunTool(args);
        EXPECT_EQ(said.rc, 2) << args;
        EXPECT_NE(said.err.find("hvq9-registry"), std::string::npos) << args << ": " << said.err;
    }
    EXPECT_FALSE(fs::exists(hv::folders::RegistryFile()));
}

// A file the stand-in cannot use is named with its fault, and left exactly as it is.
TEST(RegistryTool, RefusesToWriteAFileItCannotReadAndSaysWhy) {
    hvtest::TempRoot root;
    const fs::path file = hv::folders::RegistryFile();
    // The text parses as JSON but repeats the key "a", which the registry refuses.
    const std::string text = "{\"a\": {}, \"a\": {}}";
    hvtest::WriteFile(file, text);
    const std::string why = "hvq9-registry: " + file.string() + " has the key \"a\" twice";
    // Each writing command gets the fault plus the note that nothing is written; the query below
    // gets the bare fault.
    for (const char* args : {"add K V --dword 1", "delete K", "delete K V"}) {
        const Said said = RunTool(args);
        EXPECT_EQ(said.rc, 1) << args;
        EXPECT_EQ(said.err, why + "; nothing is written to it until it is mended\n") << args;
    }
    const Said query = RunTool("query K");
    EXPECT_EQ(query.rc, 1);
    EXPECT_EQ(query.err, why + "\n");
    // The file is byte for byte unchanged after all four refusals.
    EXPECT_EQ(hvtest::ReadFile(file), text);

    ::chmod(file.c_str(), 0666);
    // Once made writable by others, the file is refused for that reason; only that phrase is
    // looked for, since the duplicate key may also be named.
    const Said open = RunTool("add K V --dword 1");
    EXPECT_EQ(open.rc, 1);
    EXPECT_NE(open.err.find(file.string() + " is writable by others"), std::string::npos)
        << open.err;
}

}  // namespace
