// Every program people run keeps the conventions of well-kept command-line tools: usage on
// standard output for -h and --help, the version for --version, and an unknown option, a bad
// value or a missing argument named on standard error with exit code 2.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/temp_root.h"

namespace fs = std::filesystem;

namespace {

// Filled by main from the test's command-line arguments before any test runs. A program under a
// "scripts" folder is keyed as "scripts/<name>", every other program by its base name.
std::map<std::string, std::string> g_programs;  // base name -> path

// The exit code stays -1 when the fork or wait fails or the child does not exit normally, for
// example when a signal kills it. No test expects -1, so such a run fails its checks.
struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

// Runs the program in `cwd` with HVQ9_ROOT set to `root` (unset when empty), under the name
// `argv0` when one is given, as a script's `exec -a` starts it.
Outcome Start(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
              const fs::path& root, const std::string& argv0 = {}) {
    // The child's output goes to files in `cwd` instead of pipes, so the parent can wait first and
    // read afterwards, with no risk of the child blocking on a full pipe.
    const fs::path out = cwd / ".out", err = cwd / ".err";
    // A script of the source tree finds build tools that refuse to run: its help, version and
    // argument errors must come before any setup or build, and a fault never starts one.
    const bool script = fs::path(program).parent_path().filename() == "scripts";
    // Each stub in this folder names itself on standard error and exits 97. Putting the folder
    // first on PATH shadows the real tools, so a script that reaches setup or a build fails
    // visibly instead of running one.
    const fs::path refusing = cwd / ".no-build";
    if (script) {
        fs::create_directories(refusing);
        for (const char* tool : {"cmake", "ctest", "ninja", "apt-get", "sudo", "dpkg-query"}) {
            hvtest::WriteFile(refusing / tool, "#!/bin/sh\necho \"$0 started\" >&2\nexit 97\n");
            fs::permissions(refusing / tool, fs::perms::owner_all);
        }
    }
    // The PATH string is built in the parent, which leaves the child only a setenv call to make.
    const std::string path =
        refusing.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(argv0.empty() ? program.c_str() : argv0.c_str()));
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        // O_TRUNC empties each file, so a run never shows output left over from an earlier run in
        // the same `cwd`. Standard input is /dev/null so a program that prompts cannot wait for
        // input.
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        // If any redirection or the change of folder fails, the child exits with 127. _exit skips
        // atexit handlers and stdio flushing, so buffers copied from the test process are not
        // written twice.
        if (o < 0 || e < 0 || in < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::dup2(in, 0) < 0 ||
            ::chdir(cwd.c_str()) != 0) {
            ::_exit(127);
        }
        // PATH changes only for scripts. Compiled programs keep the inherited PATH.
        if (script) {
            ::setenv("PATH", path.c_str(), 1);
        }
        // An empty root unsets the variable rather than leaving whatever value the test process
        // inherited, so a run without a root really has none.
        if (root.empty()) {
            ::unsetenv("HVQ9_ROOT");
        } else {
            ::setenv("HVQ9_ROOT", root.c_str(), 1);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    Outcome r;
    int status = 0;
    // The exit code is recorded only for a normal exit of the awaited child.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        r.exit = WEXITSTATUS(status);
    }
    // Both files are read even when the exit code is unknown, so a failing check can print what
    // the program wrote.
    r.out = hvtest::ReadFile(out);
    r.err = hvtest::ReadFile(err);
    return r;
}

// Each test gets a fresh temporary root that is removed afterwards. `cwd` sits inside it, so any
// file a program makes from its arguments lands where the tests can look for it.
class Programs : public testing::Test {
  protected:
    hvtest::TempRoot root;
    fs::path cwd = root.path() / "cwd";

    void SetUp() override { fs::create_directories(cwd); }

    // When withRoot is false, HVQ9_ROOT is unset, so the program must find or refuse its root
    // without it.
    Outcome Call(const std::string& name, const std::vector<std::string>& args,
                 bool withRoot = true) {
        return Start(g_programs.at(name), args, cwd, withRoot ? root.path() : fs::path{});
    }
};

// A program and the words before its options ("hvq9-spooler add-port").
struct Form {
    std::string program;
    std::vector<std::string> command;
};

// One form per given program with no command words, plus the spooler's "add-port" and "jobs"
// commands when the spooler was given. Each form must answer help, version and unknown options on
// its own.
std::vector<Form> Forms() {
    std::vector<Form> forms;
    for (const auto& [name, path] : g_programs) {
        forms.push_back({name, {}});
    }
    if (g_programs.count("hvq9-spooler")) {
        forms.push_back({"hvq9-spooler", {"add-port"}});
        forms.push_back({"hvq9-spooler", {"jobs"}});
    }
    return forms;
}

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Shown(const Form& f) {
    std::string s = f.program;
    for (const auto& c : f.command) {
        s += " " + c;
    }
    return s;
}

// rfind(x, 0) == 0 checks that the output starts with x. Usage must begin "Usage: <program>
// [command]", and the version output must begin with the same words followed by HVQ9_VERSION and a
// newline.
TEST_F(Programs, HelpVersionAndUnknownOptions) {
    ASSERT_FALSE(g_programs.empty()) << "no program was given to the test";
    for (const Form& f : Forms()) {
        SCOPED_TRACE(Shown(f));
        for (const char* flag : {"-h", "--help"}) {
            const Outcome r = Call(f.program, With(f.command, {flag}));
            EXPECT_EQ(r.exit, 0) << r.err;
            EXPECT_EQ(r.out.rfind("Usage: " + Shown(f), 0), 0u) << r.out;
            EXPECT_NE(r.out.find("--version"), std::string::npos);
            EXPECT_EQ(r.err, "");
        }
        const Outcome v = Call(f.program, With(f.command, {"--version"}));
        EXPECT_EQ(v.exit, 0);
        EXPECT_EQ(v.out.rfind(Shown(f) + " " + HVQ9_VERSION + "\n", 0), 0u) << v.out;

        const Outcome u = Call(f.program, With(f.command, {"--bogus"}));
        EXPECT_EQ(u.exit, 2);
        EXPECT_EQ(u.out, "");
        EXPECT_NE(u.err.find("unknown option '--bogus'"), std::string::npos) << u.err;
        EXPECT_NE(u.err.find("Try '" + Shown(f) + " --help'"), std::string::npos) << u.err;
        // Nothing was made from the option's text.
        EXPECT_FALSE(fs::exists(cwd / "--bogus"));
    }
}

// A case whose program was not given is skipped. The "theirs" folder holds a file the demo did not
// make, so the demo must refuse it. The last checks confirm the refusal left the folder untouched
// and that the {"a", "b"} case created no "a".
TEST_F(Programs, BadValuesAndMissingArgumentsAreNamed) {
    fs::create_directories(cwd / "theirs");
    hvtest::WriteFile(cwd / "theirs" / "notes.txt", "keep me");
    const struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"hvq9-spooler", {}, "missing COMMAND"},
        {"hvq9-spooler", {"frobnicate"}, "unknown command 'frobnicate'"},
        {"hvq9-spooler",
         {"add-port", "X", "--monitor", "M", "--host", "h", "--port-number", "abc"},
         "--port-number 'abc': must be a whole number from 1 to 65535"},
        {"hvq9-spooler",
         {"add-port", "X", "--monitor", "M", "--host", "h", "--port-number", "99999"},
         "--port-number '99999'"},
        {"hvq9-spooler",
         {"add-port", "X", "--monitor", "M", "--port-number", "9100"},
         "--port-number and --protocol need --host"},
        {"hvq9-spooler",
         {"add-printer", "P", "--port", "X", "--driver", "D", "--access", "bogus"},
         "--access 'bogus': must be one of full, use, none"},
        {"hvq9-spooler", {"add-printer", "P2", "--driver", "D"}, "missing --port PORT"},
        {"hvq9-spooler", {"set-data", "P", "V"}, "missing --dword, --string or --binary"},
        {"hvq9-spooler", {"set-data", "P", "V", "--dword"}, "--dword needs a value (N)"},
        {"hvq9-spooler", {"set-data", "P", "V", "--binary", "abc"}, "--binary 'abc'"},
        {"hvq9-spooler", {"set-data", "P", "V", "--binary", "-1"}, "--binary '-1'"},
        {"hvq9-spooler", {"set-data", "P", "V", "--binary", " f"}, "--binary ' f'"},
        {"hvq9-spooler", {"delete-job", "P", "x1"}, "ID 'x1'"},
        {"hvq9-spooler", {"remove-port"}, "missing NAME"},
        {"hvq9-spooler", {"printers", "extra"}, "unexpected argument 'extra'"},
        {"hvq9-fake-printer", {}, "missing ADDRESS"},
        {"hvq9-fake-printer", {"127.0.0.1", "a.json", "b.json"}, "unexpected argument 'b.json'"},
        {"hvq9_halftone_tables", {}, "missing FOLDER"},
        {"hvq9_halftone_tables", {"no-such-folder"}, "FOLDER 'no-such-folder': not a folder"},
        {"hvq9-demo", {""}, "OUTPUT_DIR '': must name a folder"},
        {"hvq9-demo", {"a", "b"}, "unexpected argument 'b'"},
        {"hvq9-demo", {"theirs"}, "holds files the demo did not make; give --force"},
    };
    for (const Case& c : cases) {
        if (!g_programs.count(c.program)) {
            continue;
        }
        SCOPED_TRACE(std::string(c.program) + ": " + c.message);
        const Outcome r = Call(c.program, c.args);
        EXPECT_EQ(r.exit, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(hvtest::ReadFile(cwd / "theirs" / "notes.txt"), "keep me");
    EXPECT_FALSE(fs::exists(cwd / "theirs" / "root"));
    EXPECT_FALSE(fs::exists(cwd / "a"));
}

// scripts/demo runs the demo under its own name: a refused folder's hint names the script the
// user typed, and only then.
TEST_F(Programs, TheDemosHintNamesTheScriptThatRanIt) {
    if (!g_programs.count("hvq9-demo")) {
        GTEST_SKIP() << "hvq9-demo is not part of this build";
    }
    fs::create_directories(cwd / "theirs");
    hvtest::WriteFile(cwd / "theirs" / "notes.txt", "keep me");
    // For "scripts/demo" that name becomes argv[0], as `exec -a` would set it. For "hvq9-demo",
    // argv0 is left empty, so argv[0] is the program's path. The "--" makes "theirs" an operand
    // even if it looked like an option.
    for (const std::string name : {"scripts/demo", "hvq9-demo"}) {
        SCOPED_TRACE(name);
        const Outcome r = Start(g_programs.at("hvq9-demo"), {"--", "theirs"}, cwd, root.path(),
                                name == "hvq9-demo" ? std::string() : name);
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.err.rfind(name + ": OUTPUT_DIR 'theirs' holds files the demo did not make", 0),
                  0u)
            << r.err;
        EXPECT_NE(r.err.find("\nTry '" + name + " --help' for more information.\n"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(hvtest::ReadFile(cwd / "theirs" / "notes.txt"), "keep me");
}

TEST_F(Programs, NothingIsWrittenIntoTheUsersDataFolderUnlessAsked) {
    if (!g_programs.count("hvq9-driver-data")) {
        GTEST_SKIP() << "hvq9-driver-data is not part of this build";
    }
    // Without HVQ9_ROOT and without a folder the generator refuses instead of picking one.
    const fs::path home = root.path() / "home";
    // HOME and XDG_DATA_HOME are set in the test process itself, so every child started afterwards
    // inherits them and any default folder would resolve under the temporary root.
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    const Outcome r = Call("hvq9-driver-data", {}, false);
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("missing FOLDER (or set HVQ9_ROOT"), std::string::npos) << r.err;
    // If home is still empty, the refusal wrote nothing under the places a default data folder
    // would come from.
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(Programs, PrintingProgramsUseTheDefaultRootWithoutHvq9Root) {
    if (!g_programs.count("hvq9-print") || !g_programs.count("hvq9-printer-settings") ||
        !g_programs.count("hvq9-spooler")) {
        GTEST_SKIP() << "the printing programs are not part of this build";
    }
    const fs::path home = root.path() / "home";
    const fs::path data = home / "data";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // A printer in the default root, whose driver has no model file there.
    const fs::path defaultRoot = data / "hvq9";
    // The setup runs with HVQ9_ROOT pointing at XDG_DATA_HOME/hvq9. A driver is added, but no
    // model file is placed for it.
    ASSERT_EQ(
        Start(g_programs.at("hvq9-spooler"), {"add-driver", "Orvanta HVQ-9"}, cwd, defaultRoot)
            .exit,
        0);
    ASSERT_EQ(Start(g_programs.at("hvq9-spooler"),
                    {"add-port", "OUT", "--monitor", "Local Port", "--file",
                     (root.path() / "out.prn").string()},
                    cwd, defaultRoot)
                  .exit,
              0);
    ASSERT_EQ(
        Start(g_programs.at("hvq9-spooler"),
              {"add-printer", "P", "--port", "OUT", "--driver", "Orvanta HVQ-9"}, cwd, defaultRoot)
            .exit,
        0);
    // The input file only needs to exist, so that the print command gets as far as looking up the
    // printer and its driver.
    hvtest::WriteFile(cwd / "p.png", "not a picture");
    for (const auto& [program, args] : {std::pair<std::string, std::vector<std::string>>{
                                            "hvq9-print", {"--printer", "P", "p.png"}},
                                        {"hvq9-printer-settings", {"P"}}}) {
        SCOPED_TRACE(program);
        // Exit 4 together with the model file's name in the message shows the printer was found in
        // the default root with HVQ9_ROOT unset.
        const Outcome r = Call(program, args, false);
        // The printer was found there; only its driver's files are missing.
        EXPECT_EQ(r.exit, 4) << r.err;
        EXPECT_NE(r.err.find("Orvanta HVQ-9.model"), std::string::npos) << r.err;
    }
}

TEST_F(Programs, SpoolerListingsAndPortsInUse) {
    if (!g_programs.count("hvq9-spooler")) {
        GTEST_SKIP() << "hvq9-spooler is not part of this build";
    }
    ASSERT_EQ(Call("hvq9-spooler", {"add-port", "OUT", "--monitor", "Local Port", "--file",
                                    (root.path() / "spooler" / "out.prn").string()})
                  .exit,
              0);
    ASSERT_EQ(Call("hvq9-spooler", {"add-driver", "Orvanta HVQ-9"}).exit, 0);
    ASSERT_EQ(
        Call("hvq9-spooler", {"add-printer", "P", "--port", "OUT", "--driver", "Orvanta HVQ-9"})
            .exit,
        0);
    // The lowercase "out" still finds port OUT. Removal fails with exit 1 while printer P uses the
    // port.
    const Outcome in_use = Call("hvq9-spooler", {"remove-port", "out"});
    EXPECT_EQ(in_use.exit, 1);
    EXPECT_NE(in_use.err.find("port out is in use by printer P"), std::string::npos) << in_use.err;

    // Plain listings are tab-separated with a header row, even when there are no rows. The JSON
    // lists keys in alphabetical order, and an empty job list is "[]".
    const struct {
        std::vector<std::string> args;
        const char* out;
    } listings[] = {
        {{"printers"}, "NAME\tPORT\tDRIVER\tACCESS\nP\tOUT\tOrvanta HVQ-9\tfull\n"},
        {{"drivers"}, "NAME\tENVIRONMENT\nOrvanta HVQ-9\tWindows x64\n"},
        {{"jobs"}, "ID\tPRINTER\tDOCUMENT\tDATATYPE\tSTATUS\tSIZE\n"},
        {{"printers", "--json"},
         "[\n  {\n    \"access\": \"full\",\n    \"driver\": \"Orvanta HVQ-9\",\n"
         "    \"name\": \"P\",\n    \"port\": \"OUT\"\n  }\n]\n"},
        {{"jobs", "P", "--json"}, "[]\n"},
    };
    for (const auto& l : listings) {
        const Outcome r = Call("hvq9-spooler", l.args);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, l.out);
    }
    // The printer is removed first; after that the port is no longer in use, so its removal
    // succeeds.
    ASSERT_EQ(Call("hvq9-spooler", {"remove-printer", "P"}).exit, 0);
    EXPECT_EQ(Call("hvq9-spooler", {"remove-port", "OUT"}).exit, 0);
}

}  // namespace

// InitGoogleTest removes the flags it recognises from argv, so every argument left is a program
// path. For example, ".../scripts/demo" is keyed "scripts/demo" and ".../bin/hvq9-print" is keyed
// "hvq9-print".
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const fs::path p(argv[i]);
        // The source tree's scripts go by the name a user types: "scripts/test".
        const bool script = p.parent_path().filename() == "scripts";
        g_programs[(script ? "scripts/" : "") + p.filename().string()] = argv[i];
    }
    return RUN_ALL_TESTS();
}
