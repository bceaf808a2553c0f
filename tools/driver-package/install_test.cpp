// The user's path, on what `cmake --install` lays out in a fresh prefix, as the README's
// "Installing" gives it: the installed DrvInst9 run in the installed driver package folder on a
// fresh root, a small picture printed with the installed hvq9-print on the printer it made (moved
// to a file port with hvq9-spooler), the job read back by the installed print-data checker, the
// viewer library found by the installed launcher's own rule; then a network printer of its own on
// a TCP/IP port to the installed fake printer, which the tools list and which takes a job, and the
// language line.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hv/registry.h"
#include "hv/spooler.h"
#include "hvcommon/printers.h"
#include "hvtest/loopback.h"
#include "hvtest/temp_root.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string out;  // standard output and error together
};

// Starts a program in `cwd`, both its outputs going to `log`; 0 when it cannot be started.
pid_t Start(std::vector<std::string> args, const fs::path& cwd, const fs::path& log) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a program in `cwd`, its output collected in a file of the test's root.
Outcome RunIn(std::vector<std::string> args, const fs::path& cwd, const fs::path& log) {
    Outcome o;
    if (const pid_t pid = Start(std::move(args), cwd, log); pid != 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    o.out = hvtest::ReadFile(log);
    return o;
}

// A program left running; stopped as the user would stop it (Ctrl-C).
class Running {
  public:
    Running(std::vector<std::string> args, const fs::path& log)
        : log_(log), pid_(Start(std::move(args), log.parent_path(), log)) {}
    ~Running() {
        if (pid_ != 0) {
            ::kill(pid_, SIGINT);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // Waits up to ten seconds until its output holds the text.
    bool Said(const std::string& text) const {
        for (int i = 0; i < 200 && pid_ != 0; ++i) {
            if (hvtest::ReadFile(log_).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    fs::path log_;
    pid_t pid_ = 0;
};

TEST(InstalledSystem, InstallsTheDriverPrintsAPictureAndFindsTheViewer) {
    hvtest::TempRoot root;  // the fresh root the installed programs use, through HVQ9_ROOT
    const fs::path work = HVQ9_WORK_DIR;
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path log = work / "log";
    const fs::path prefix = work / "prefix";

    const Outcome installed =
        RunIn({HVQ9_CMAKE, "--install", HVQ9_BUILD_DIR, "--prefix", prefix.string()}, work, log);
    ASSERT_EQ(installed.code, 0) << installed.out;
    const fs::path bin = prefix / "bin";
    const fs::path package = prefix / HVQ9_PACKAGE_DIR;
    ASSERT_TRUE(fs::is_regular_file(package / "HVQ-9.inf"));

    // What the installed files load they find from their own place, never in the build tree.
    for (const fs::path& file :
         {bin / "DrvInst9", bin / "hvq9-print", bin / "HVQ9Quick",
          prefix / HVQ9_LIBDIR / "HVQ9QDlg.so", package / "HVQ9Uni.so", package / "HVQ9Ui.so"}) {
        const Outcome dynamic = RunIn({HVQ9_READELF, "-d", file.string()}, work, log);
        ASSERT_EQ(dynamic.code, 0) << file;
        EXPECT_NE(dynamic.out.find("[$ORIGIN"), std::string::npos) << file << dynamic.out;
        EXPECT_EQ(dynamic.out.find(HVQ9_BUILD_DIR), std::string::npos) << file << dynamic.out;
    }

    const Outcome drvinst = RunIn({(bin / "DrvInst9").string()}, package, log);
    ASSERT_EQ(drvinst.code, 0) << drvinst.out;

    const std::string spooler = (bin / "hvq9-spooler").string();
    const std::string printer = "Orvanta HVQ-9 FileOutput";
    const fs::path job = work / "shirt.znx9";
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{spooler, "add-port", "OUT:", "--monitor", "Local Port", "--file",
                                   job.string()},
          {spooler, "set-printer", printer, "--port", "OUT:"}}) {
        const Outcome done = RunIn(line, work, log);
        ASSERT_EQ(done.code, 0) << line[1] << ": " << done.out;
    }
    const Outcome printed =
        RunIn({(bin / "hvq9-print").string(), "--printer", printer, HVQ9_TESTDATA "/stripe.png"},
              work, log);
    ASSERT_EQ(printed.code, 0) << printed.out;
    EXPECT_NE(printed.out.find("printed \"" HVQ9_TESTDATA "/stripe.png\" on \"" + printer + "\""),
              std::string::npos)
        << printed.out;
    EXPECT_NE(printed.out.find("file " + job.string()), std::string::npos) << printed.out;
    const Outcome checked =
        RunIn({(bin / "hvq9-check-printdata").string(), job.string()}, work, log);
    EXPECT_EQ(checked.code, 0) << checked.out;
    EXPECT_NE(checked.out.find("1 page"), std::string::npos) << checked.out;

    const Outcome viewer = RunIn({(bin / "HVQ9Quick").string(), "--viewer-library"}, work, log);
    EXPECT_EQ(viewer.code, 0) << viewer.out;
    EXPECT_EQ(viewer.out, (prefix / HVQ9_LIBDIR / "HVQ9QDlg.so").string() + "\n");
    // The network printer: a printer of its own on a TCP/IP port to the fake printer.
    const std::string host = hvtest::NextLoopbackAddress();
    Running fake({(bin / "hvq9-fake-printer").string(), host, "--jobs", work.string()},
                 work / "fake.log");
    ASSERT_TRUE(fake.Said("listening on")) << hvtest::ReadFile(work / "fake.log");
    const std::string port = "IP_" + host;
    for (const std::vector<std::string>& line :
         {std::vector<std::string>{spooler, "add-port", port, "--monitor", "TCPMON.DLL", "--host",
                                   host},
          {spooler, "add-printer", "--port", port, "--driver", "Orvanta HVQ-9", "HVQ-9 Shop"}}) {
        const Outcome done = RunIn(line, work, log);
        ASSERT_EQ(done.code, 0) << line[1] << ": " << done.out;
    }
    // The maintenance wizard and the firmware updater offer the printers of this walk.
    std::vector<hvcommon::FoundPrinter> offered;
    EXPECT_EQ(
        hvcommon::EnumTargetPrinters(hvcommon::kToolsMask, hvcommon::AddFoundPrinter, &offered), 0);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].name, "HVQ-9 Shop");
    EXPECT_EQ(offered[0].printerClass, hvcommon::kPortTcpIp | 8u);
    const Outcome sent = RunIn(
        {(bin / "hvq9-print").string(), "--printer", "HVQ-9 Shop", HVQ9_TESTDATA "/stripe.png"},
        work, log);
    ASSERT_EQ(sent.code, 0) << sent.out;
    EXPECT_TRUE(fake.Said("raw job of")) << hvtest::ReadFile(work / "fake.log");
    EXPECT_TRUE(fs::is_regular_file(work / "raw-job-1.prn"));

    // The language line that ends the section.
    const Outcome german =
        RunIn({(bin / "hvq9-registry").string(), "add", "HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools",
               "SetupLangID", "--dword", "1031"},
              work, log);
    ASSERT_EQ(german.code, 0) << german.out;
    const auto language =
        hv::registry::GetValue("HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools", "SetupLangID");
    ASSERT_TRUE(language.has_value());
    EXPECT_EQ(language->AsDword(), 1031u);

    // Half a gigabyte of sanitized programs: kept only to look into a failure.
    if (!HasFailure())
        fs::remove_all(work);
}

}  // namespace
