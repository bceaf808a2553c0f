/*
 * Tests the launcher against two test libraries. STUB_VIEWER appends the request and the command
 * line it sees to the file named by HVQ9QUICK_STUB_LOG. NO_ENTRY_VIEWER loads but lacks the entry.
 * The fixture points that variable at a log under a temporary root and scripts the prompts, so
 * each test can read back what the viewer received and which message boxes appeared.
 */
#include "launcher.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/prompts.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
using hvlauncher::CHVQuickApp;

class Launcher : public ::testing::Test {
  protected:
    void SetUp() override {
        log_ = root_.path() / "stub.log";
        ::setenv("HVQ9QUICK_STUB_LOG", log_.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("HVQ9QUICK_STUB_LOG"); }

    // The program name goes first in argv, as in a real command line. argv points into program and
    // args, which live until app.Run returns.
    int Run(std::vector<fs::path> libraries, std::vector<std::string> args) {
        std::vector<char*> argv;
        std::string program = "HVQ9Quick";
        argv.push_back(program.data());
        for (auto& a : args)
            argv.push_back(a.data());
        CHVQuickApp app(std::move(libraries));
        return app.Run(static_cast<int>(argv.size()), argv.data());
    }

    // An absent log reads as an empty string, which the tests use to show the viewer was never
    // called.
    std::string Log() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    hvtest::TempRoot root_;
    fs::path log_;
    hv::ui::ScriptedPrompts prompts_;
    hv::ui::ScopedPrompts scoped_{prompts_};
};

TEST_F(Launcher, FindsTheLibraryBesideTheProgramOrInTheInstallFolder) {
    // This path never exists, so the two cases show the stub is found whether it comes first or
    // second.
    const fs::path missing = root_.path() / "nowhere" / "HVQ9QDlg.so";
    struct Case {
        const char* name;
        std::vector<fs::path> libraries;
    } cases[] = {
        {"beside the program", {STUB_VIEWER, missing}},
        {"install folder only", {missing, STUB_VIEWER}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log before each case keeps the second case's line from being appended to
        // the first's.
        fs::remove(log_);
        EXPECT_EQ(Run(c.libraries, {"/jobs/shirt.znx9"}), 0);
        // Mode 0, flag 0, an empty path; the file reaches the viewer through the command line.
        EXPECT_EQ(Log(), "0 0 0|/jobs/shirt.znx9\n");
        EXPECT_TRUE(prompts_.boxes().empty());
    }
}

TEST_F(Launcher, WithoutAnyLibraryShowsTheMissingMessageOnce) {
    // Two missing libraries still give exactly one message box and exit code 1.
    EXPECT_EQ(Run({root_.path() / "a" / "HVQ9QDlg.so", root_.path() / "b" / "HVQ9QDlg.so"}, {}), 1);
    ASSERT_EQ(prompts_.boxes().size(), 1u);
    EXPECT_EQ(prompts_.boxes()[0].text, u"missing Dll module\nHVQ9Quick cannot open.");
    EXPECT_EQ(prompts_.boxes()[0].buttons(), hv::ui::mb::kOk);
    EXPECT_EQ(Log(), "");
}

TEST_F(Launcher, ALibraryWithoutTheEntryIsFreedSilently) {
    // NO_ENTRY_VIEWER loads, so the search stops there and the stub after it is never called, yet
    // the exit code is 0.
    EXPECT_EQ(Run({NO_ENTRY_VIEWER, STUB_VIEWER}, {}), 0);
    EXPECT_TRUE(prompts_.boxes().empty());
    EXPECT_EQ(Log(), "");
}

TEST_F(Launcher, ARelativeLibraryPathIsNeverLoaded) {
    // This relative path names the stub from the current directory and would resolve, yet it must
    // be refused.
    const fs::path relative = fs::relative(STUB_VIEWER, fs::current_path());
    ASSERT_TRUE(relative.is_relative());
    EXPECT_EQ(Run({relative}, {}), 1);
    EXPECT_EQ(Log(), "");
}

TEST_F(Launcher, DefaultPlacesAreRelativeToTheProgramAndReachTheBuiltViewer) {
    const auto paths = hvlauncher::DefaultLibraryPaths();
    // The test program's own folder, where the first default candidate is expected.
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(paths[0], here / "HVQ9QDlg.so");
    for (const fs::path& p : paths)
        EXPECT_TRUE(p.is_absolute()) << p;
#ifdef HVQ9QDLG_PATH
    // Checked only when the build defines where the real viewer was made.
    EXPECT_NE(std::find(paths.begin(), paths.end(), fs::path(HVQ9QDLG_PATH)), paths.end());
    EXPECT_EQ(hvlauncher::LoadableViewerLibrary(paths), fs::path(HVQ9QDLG_PATH));
#endif
    // A library without the entry is passed over.
    EXPECT_EQ(hvlauncher::LoadableViewerLibrary({NO_ENTRY_VIEWER, STUB_VIEWER}),
              fs::path(STUB_VIEWER));
    EXPECT_EQ(hvlauncher::LoadableViewerLibrary({NO_ENTRY_VIEWER}), fs::path());
}

}  // namespace
