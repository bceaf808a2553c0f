/*
 * Runs the messenger program through the shell and checks its exit code and how one of its streams
 * begins, for help, version and bad arguments. RunMessenger keeps only the chosen stream in the
 * pipe, reads it whole and turns the wait status into an exit code. Each case reads standard
 * output when it expects code 0 and standard error otherwise.
 */
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Output {
    int code;
    std::string out;
};

// What the program writes to one of its streams (1 standard output, 2 standard error).
Output RunMessenger(const std::string& args, int stream) {
    // For stream 2 the order matters: standard error is first joined to the pipe, then standard
    // output goes to /dev/null; swapped, both would be discarded.
    const std::string command =
        std::string(HVQ9MSG) + " " + args + (stream == 1 ? " 2>/dev/null" : " 2>&1 >/dev/null");
    Output r{-1, {}};
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) {
        r.out += buffer;
    }
    const int status = ::pclose(p);
    // A process ended by a signal gives -1, the same as a failed popen.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(MessengerCommandLine, HelpVersionAndBadArguments) {
    struct Case {
        const char* args;
        int code;
        std::string starts;
    } const cases[] = {
        {"--help", 0, "Usage: hvq9msg"},
        {"-h", 0, "Usage: hvq9msg"},
        {"--version", 0, std::string("hvq9msg ") + HVQ9_VERSION + "\n"},
        {"--bogus", 2, "hvq9msg: unknown option '--bogus'"},
        {"extra", 2, "hvq9msg: unexpected argument 'extra'"},
    };
    for (const Case& c : cases) {
        const Output r = RunMessenger(c.args, c.code == 0 ? 1 : 2);
        EXPECT_EQ(r.code, c.code) << c.args;
        EXPECT_EQ(r.out.substr(0, c.starts.size()), c.starts) << c.args << ": " << r.out;
    }
}

}  // namespace
