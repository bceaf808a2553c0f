#include "platform/folders.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
    ASSERT_TRUE(hv::folders::WriteFileAtomic(file, "first version", 13));
    ASSERT_TRUE(hv::folders::WriteFileAtomic(file, "2nd", 3));
    EXPECT_EQ(hvtest::ReadFile(file), "2nd");
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(file.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(Folders, AtomicWriteFailsCleanlyWhereNoFolderCanBeMade) {
    hvtest::TempRoot root;
    hvtest::WriteFile(root.path() / "blocker", "x");
    EXPECT_FALSE(hv::folders::WriteFileAtomic(root.path() / "blocker/inner.txt", "y", 1));
}

namespace {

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
    Environment c("XDG_CONFIG_HOME", std::nullopt);
    {
        Environment d("XDG_DOCUMENTS_DIR", "/srv/docs");
        EXPECT_EQ(hv::folders::DocumentsDir(), std::filesystem::path("/srv/docs"));
    }
    Environment d("XDG_DOCUMENTS_DIR", std::nullopt);
    EXPECT_EQ(hv::folders::DocumentsDir(), home / "Documents");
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
    EXPECT_EQ(hv::folders::DocumentsDir(), home);
}

}  // namespace
TEST(Folders, WhatAProgramLoadsIsFoundBesideIt) {
    const std::filesystem::path dir = hv::folders::ProgramDir();
    ASSERT_FALSE(dir.empty());
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    // The first that exists wins; absolute and missing entries are passed over.
    EXPECT_EQ(hv::folders::FindBesideProgram("missing:/bin/sh:../" + dir.filename().string() + "/" +
                                             self + ":" + self),
              dir / self);
    EXPECT_EQ(hv::folders::FindBesideProgram("/bin/sh"), std::filesystem::path());
    EXPECT_EQ(hv::folders::FindBesideProgram(""), std::filesystem::path());
    EXPECT_EQ(hv::folders::FindBesideProgram("::missing:"), std::filesystem::path());
    EXPECT_EQ(hv::folders::BesideProgram("a/../b:/abs::c"),
              (std::vector<std::filesystem::path>{dir / "b", dir / "c"}));
}
