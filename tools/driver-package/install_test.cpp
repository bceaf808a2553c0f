// The user's path, on what `cmake --install` lays out in a fresh prefix: the installed DrvInst9
// run in the installed driver package folder on a fresh root, a small picture printed with the
// installed hvq9-print on the printer it made (moved to a file port), the job read back by the
// installed print-data checker, and the viewer library found by the installed launcher's own rule.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hv/spooler.h"
#include "hvtest/temp_root.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string out;  // standard output and error together
};

// Runs a program in `cwd`, its output collected in a file of the test's root.
Outcome RunIn(std::vector<std::string> args, const fs::path& cwd, const fs::path& log) {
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
    Outcome o;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    o.out = hvtest::ReadFile(log);
    return o;
}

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

    auto& api = hv::spooler::System();
    const std::string printer = "Orvanta HVQ-9 FileOutput";
    const fs::path job = work / "job.prn";
    hv::spooler::PortInfo port;
    port.name = "OUT:";
    port.monitor = "Local Port";
    port.file = job.string();
    ASSERT_TRUE(api.AddPort(port));
    auto handle = api.OpenPrinter(printer, hv::spooler::Access::Administer);
    ASSERT_TRUE(handle);
    hv::spooler::PrinterChanges change;
    change.port = port.name;
    ASSERT_TRUE(api.SetPrinter(handle.value(), change));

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
    // Half a gigabyte of sanitized programs: kept only to look into a failure.
    if (!HasFailure())
        fs::remove_all(work);
}

}  // namespace
