#include "hv/folders.h"

#include <gtest/gtest.h>

#include "hvtest/temp_root.h"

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
