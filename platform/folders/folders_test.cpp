/*
 * Tests the folder layout, atomic writes, trust checks, documents lookup and file search beside
 * the program. Each test makes a hvtest::TempRoot, whose path Root() is expected to return.
 * Environment and Umask set a variable or the umask for one scope and restore it afterwards. The
 * trust tests need root to give files to kOtherUser and are skipped otherwise. One of them forks a
 * child that becomes that user.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "testing/temp_root.h"

TEST(Folders, EverythingLivesUnderTheRoot) {
    hvtest::TempRoot root;
    EXPECT_EQ(hv::folders::Root(), root.path());
    EXPECT_EQ(hv::folders::DriverDir(), root.path() / "system/spool/drivers/x64/3");
    EXPECT_EQ(hv::folders::WindowsDir(), root.path() / "windows");
    EXPECT_EQ(hv::folders::RegistryFile(), root.path() / "registry.json");
}

TEST(Folders, AtomicWriteReplacesWholeFile) {
    hvtest::TempRoot root;
    const auto file = root.path() / "a/b/c.txt";
    // "first version" is 13 bytes; the second, shorter write must leave none of the first behind.
    ASSERT_TRUE(hv::folders::WriteFileAtomic(file, "first version", 13));
    ASSERT_TRUE(hv::folders::WriteFileAtomic(file, "2nd", 3));
    EXPECT_EQ(hvtest::ReadFile(file), "2nd");
    // No temporary file is left behind.
    int entries = 0;
    // Only c.txt remains, since the temporary was renamed onto it.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(file.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(Folders, AtomicWriteFailsCleanlyWhereNoFolderCanBeMade) {
    hvtest::TempRoot root;
    hvtest::WriteFile(root.path() / "blocker", "x");
    // blocker is a file, so EnsureDir fails with ENOTDIR before any temporary is made.
    EXPECT_FALSE(hv::folders::WriteFileAtomic(root.path() / "blocker/inner.txt", "y", 1));
}

namespace {

// Sets a variable (or unsets it for nullopt) for one scope, then restores its earlier value or
// absence. The name is kept as a pointer, so it must outlive the object.
class Environment {
  public:
    Environment(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Environment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Folders, DocumentsFollowTheUsersDirectories) {
    hvtest::TempRoot root;
    const std::filesystem::path home = root.path() / "home";
    std::filesystem::create_directories(home / "Papers");
    std::filesystem::create_directories(home / "Documents");
    Environment h("HOME", home.string());
    // Unset, so user-dirs.dirs is looked for under home/.config.
    Environment c("XDG_CONFIG_HOME", std::nullopt);
    {
        // The variable wins even though /srv/docs need not exist.
        Environment d("XDG_DOCUMENTS_DIR", "/srv/docs");
        EXPECT_EQ(hv::folders::DocumentsDir(), std::filesystem::path("/srv/docs"));
    }
    // The inner object restored the earlier state; this one unsets the variable for the rest of
    // the test.
    Environment d("XDG_DOCUMENTS_DIR", std::nullopt);
    // No user-dirs.dirs exists yet, so Documents is used.
    EXPECT_EQ(hv::folders::DocumentsDir(), home / "Documents");
    // The Desktop line and the comment are passed over; only the documents key counts.
    hvtest::WriteFile(home / ".config/user-dirs.dirs",
                      "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                      "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(hv::folders::DocumentsDir(), home / "Papers");
    std::filesystem::remove_all(home / "Papers");  // a folder that is gone is not offered
    EXPECT_EQ(hv::folders::DocumentsDir(), home / "Documents");
    // A pipe in place of the file is passed over, never waited on.
    std::filesystem::remove(home / ".config/user-dirs.dirs");
    ASSERT_EQ(::mkfifo((home / ".config/user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(hv::folders::DocumentsDir(), home / "Documents");
    std::filesystem::remove_all(home / "Documents");
    // With neither folder left, home itself is the answer.
    EXPECT_EQ(hv::folders::DocumentsDir(), home);
}

}  // namespace
TEST(Folders, WhatAProgramLoadsIsFoundBesideIt) {
    const std::filesystem::path dir = hv::folders::ProgramDir();
    ASSERT_FALSE(dir.empty());
    // "missing" does not exist and /bin/sh is absolute, while "../<dir's name>/<self>" normalizes
    // to dir/self, so that third entry wins before the plain self.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    // The first that exists wins; absolute and missing entries are passed over.
    EXPECT_EQ(hv::folders::FindBesideProgram("missing:/bin/sh:../" + dir.filename().string() + "/" +
                                             self + ":" + self),
              dir / self);
    EXPECT_EQ(hv::folders::FindBesideProgram("/bin/sh"), std::filesystem::path());
    EXPECT_EQ(hv::folders::FindBesideProgram(""), std::filesystem::path());
    // Empty entries between colons are skipped, and "missing" does not exist.
    EXPECT_EQ(hv::folders::FindBesideProgram("::missing:"), std::filesystem::path());
    // "a/../b" becomes dir/b, "/abs" and the empty entry are skipped, and "c" becomes dir/c.
    EXPECT_EQ(hv::folders::BesideProgram("a/../b:/abs::c"),
              (std::vector<std::filesystem::path>{dir / "b", dir / "c"}));
}

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 54321;  // no account needs to exist for a file to be given to it

// The mode bits of a file or folder.
unsigned ModeOf(const fs::path& path) {
    struct stat s {};
    EXPECT_EQ(::stat(path.c_str(), &s), 0) << path;
    // Keeps permission, setuid and sticky bits and drops the file type.
    return static_cast<unsigned>(s.st_mode & 07777);
}

class Umask {
  public:
    // umask returns the earlier mask, which the destructor puts back.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

  private:
    mode_t old_;
};

}  // namespace

TEST(Folders, WithoutHomeTheRootIsInTheUsersOwnHomeNeverAShared) {
    Environment r("HVQ9_ROOT", std::nullopt);
    Environment x("XDG_DATA_HOME", std::nullopt);
    // With HVQ9_ROOT, XDG_DATA_HOME and HOME all unset, Root falls back to the user database's
    // home folder.
    Environment h("HOME", std::nullopt);
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(hv::folders::Root(), fs::path(me->pw_dir) / ".local/share/hvq9");
}

TEST(Folders, OnlyWhatTheUserOwnsAndNobodyElseMayWriteIsTrusted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& root)> spoil;  // returns the path at fault
        const char* fault;                                    // empty: trusted
    };
    // Gives the path to kOtherUser with group 0.
    const auto own = [](const fs::path& p) { EXPECT_EQ(::chown(p.c_str(), kOtherUser, 0), 0); };
    const auto mode = [](const fs::path& p, mode_t m) { EXPECT_EQ(::chmod(p.c_str(), m), 0); };
    const Case cases[] = {
        {"the user's own", [](const fs::path&) { return fs::path(); }, ""},
        {"a root of another user",
         [&](const fs::path& root) {
             // The root is the first link of every chain, so it fails each path beneath it.
             own(root);
             return root;
         },
         "is owned by user 54321, not by you: remove it or set HVQ9_ROOT"},
        {"a driver folder writable by its group",
         [&](const fs::path&) {
             // 0770 sets only the group write bit among go-w.
             mode(hv::folders::DriverDir(), 0770);
             return hv::folders::DriverDir();
         },
         "is writable by its group: make it writable by you alone (chmod go-w {}) or set "
         "HVQ9_ROOT"},
        {"a folder on the way writable by others",
         [&](const fs::path&) {
             // 0757 lets others write; the fault is found at SystemDir on the way down, before
             // DriverDir.
             mode(hv::folders::SystemDir(), 0757);
             return hv::folders::SystemDir();
         },
         "is writable by others: make it writable by you alone (chmod go-w {}) or set "
         "HVQ9_ROOT"},
        {"a module of another owner",
         [&](const fs::path&) {
             // The file itself is the last link of its chain.
             own(hv::folders::DriverDir() / "Plugin.so");
             return hv::folders::DriverDir() / "Plugin.so";
         },
         "is owned by user 54321, not by you: remove it or set HVQ9_ROOT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hvtest::TempRoot root;
        hvtest::WriteFile(hv::folders::DriverDir() / "Plugin.so", "code");
        // Each case spoils the tree after Plugin.so is written and returns the faulty path. That
        // path goes in front of the expected text and in place of "{}", giving "<root>/system is
        // writable by others: … (chmod go-w <root>/system) …".
        const fs::path at = c.spoil(root.path());
        std::string expected = std::string(c.fault);
        if (!expected.empty()) {
            expected = at.string() + " " + expected;
            if (const auto brace = expected.find("{}"); brace != std::string::npos)
                expected.replace(brace, 2, at.string());
        }
        EXPECT_EQ(hv::folders::TrustProblem(hv::folders::DriverDir() / "Plugin.so"), expected);
        // Nothing is made in a root that is refused.
        const bool usable = at != root.path();
        EXPECT_EQ(hv::folders::EnsureDir(hv::folders::RunDir()), usable);
        EXPECT_EQ(fs::exists(hv::folders::RunDir()), usable);
        EXPECT_EQ(hv::folders::WriteFileAtomic(hv::folders::RegistryFile(), "{}", 2), usable);
        EXPECT_EQ(fs::exists(hv::folders::RegistryFile()), usable);
    }
}

// Another user takes what root owns as the system's, and their own root as theirs; root takes
// nothing of theirs.
TEST(Folders, RootsAreTrustedByTheirUserAndRootsFilesByEveryUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    hvtest::TempRoot root;
    hvtest::WriteFile(hv::folders::DriverDir() / "Plugin.so", "code");
    for (const fs::path& p : {root.path(), root.path() / "system", root.path() / "system/spool",
                              root.path() / "system/spool/drivers",
                              root.path() / "system/spool/drivers/x64", hv::folders::DriverDir()})
        ASSERT_EQ(::chown(p.c_str(), kOtherUser, kOtherUser), 0);
    // The module stays root's.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group ids are dropped before the user ids, since afterwards the process could no
        // longer change them. Exit codes 10 and 11 tell which step failed.
        if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(10);
        // As kOtherUser the folders are its own and Plugin.so is root's, so no fault is expected.
        if (!hv::folders::TrustProblem(hv::folders::DriverDir() / "Plugin.so").empty())
            ::_exit(11);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // In the parent, still root, the root folder owned by 54321 is the first fault in the chain.
    EXPECT_EQ(
        hv::folders::TrustProblem(hv::folders::DriverDir() / "Plugin.so"),
        root.path().string() + " is owned by user 54321, not by you: remove it or set HVQ9_ROOT");
}

TEST(Folders, FoldersArePrivateAndFilesTakeTheModeOfTheUmask) {
    // Folders are 0700 under either mask, while the new file follows the umask: 0644 under 022,
    // 0600 under 077.
    for (const auto& [mask, file_mode] : {std::pair<mode_t, unsigned>{022, 0644}, {077, 0600}}) {
        SCOPED_TRACE(mask);
        hvtest::TempRoot root;
        const Umask umask(mask);
        ASSERT_TRUE(hv::folders::EnsureDir(root.path() / "a/b"));
        EXPECT_EQ(ModeOf(root.path() / "a"), 0700u);
        EXPECT_EQ(ModeOf(root.path() / "a/b"), 0700u);
        hvtest::WriteFile(root.path() / "a/b/f", "old");
        ASSERT_EQ(::chmod((root.path() / "a/b/f").c_str(), 0600), 0);
        // The old file's 0600 is not carried over, since the write creates a new file and renames
        // it onto the old one.
        ASSERT_TRUE(hv::folders::WriteFileAtomic(root.path() / "a/b/f", "new", 3));
        EXPECT_EQ(ModeOf(root.path() / "a/b/f"), file_mode);
    }
}
