/*
 * Two tests of the package writer. The first builds a package from one loose driver file, a driver
 * folder and a monitor library, then parses the written manifest to check its models, its file
 * order and its hashes. The second feeds in what must be refused (bad sources, bad paths,
 * duplicates, links, pipes, a full output folder, a control character in a name) and checks that
 * each gives an error naming the cause.
 */
#include "tools/package_writer.h"

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
namespace pkg = hv::spooler::package;
using driverpackage::PackageEntry;

TEST(PackageWriter, WritesFilesAndAManifestThatChecksThem) {
    hvtest::TempRoot root;
    const fs::path build = root.path() / "build";
    hvtest::WriteFile(build / "HVQ9Uni.so", "uni");
    hvtest::WriteFile(build / "mon.so", "mon");
    hvtest::WriteFile(build / "drivers/HVQ9.znpi", "platens");
    hvtest::WriteFile(build / "drivers/colour/a.znl", "lut");
    std::vector<PackageEntry> entries{{pkg::Role::Driver, "HVQ9Uni.so", build / "HVQ9Uni.so"}};
    std::string error;
    // The folder's files are listed relative to "drivers", so "drivers/colour/a.znl" becomes
    // "colour/a.znl", and they are appended after the entry already in the vector.
    ASSERT_TRUE(driverpackage::DriverFolderEntries(build / "drivers", entries, &error)) << error;
    entries.push_back({pkg::Role::Monitor, "FPort/HVQ9Fportmon.so", build / "mon.so"});
    const fs::path out = root.path() / "package";
    const std::vector<std::string> models{"Orvanta HVQ-9"};
    ASSERT_TRUE(driverpackage::WritePackage(out, models, entries, &error)) << error;

    const std::string text = hvtest::ReadFile(out / "HVQ-9.inf");
    EXPECT_EQ(text.rfind("; HVQ-9.inf\n", 0), 0u);
    const auto manifest = pkg::ParseManifest(text);
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->HasModel("Orvanta HVQ-9"));
    std::vector<std::string> paths;
    for (const auto& f : manifest->files)
        paths.push_back(f.path);
    // The folder's files are sorted by byte order, so "HVQ9.znpi" ('H') comes before
    // "colour/a.znl" ('c').
    EXPECT_EQ(paths, (std::vector<std::string>{"HVQ9Uni.so", "HVQ9.znpi", "colour/a.znl",
                                               "FPort/HVQ9Fportmon.so"}));
    EXPECT_EQ(hvtest::ReadFile(out / "colour/a.znl"), "lut");
    // Null while every file matches its hash; once HVQ9.znpi is rewritten with other bytes, it is
    // the first mismatch reported.
    EXPECT_EQ(pkg::FirstMismatch(*manifest, out), nullptr);
    hvtest::WriteFile(out / "HVQ9.znpi", "other");
    ASSERT_NE(pkg::FirstMismatch(*manifest, out), nullptr);
    EXPECT_EQ(pkg::FirstMismatch(*manifest, out)->path, "HVQ9.znpi");
}

TEST(PackageWriter, RefusesWhatAManifestCannotList) {
    hvtest::TempRoot root;
    hvtest::WriteFile(root.path() / "a", "a");
    const std::vector<std::string> models{"Orvanta HVQ-9"};
    struct Case {
        const char* what;
        std::vector<PackageEntry> entries;
    };
    // A missing source, a path that climbs out with "..", one package path given twice (with
    // different roles), and a folder as the source.
    const Case cases[] = {
        {"missing source", {{pkg::Role::Driver, "x.so", root.path() / "missing"}}},
        {"escaping path", {{pkg::Role::Driver, "../x.so", root.path() / "a"}}},
        {"listed twice",
         {{pkg::Role::Driver, "a", root.path() / "a"},
          {pkg::Role::Monitor, "a", root.path() / "a"}}},
        {"a folder", {{pkg::Role::Driver, "x.so", root.path()}}},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(driverpackage::WritePackage(root.path() / "out", models, c.entries, &error))
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // The manifest is written only after every entry, so a refusal at any entry leaves none
        // behind.
        EXPECT_FALSE(fs::exists(root.path() / "out/HVQ-9.inf")) << c.what;
    }
    // A link or a pipe is refused by name, never followed or left out unsaid, and so is a
    // folder that already holds something.
    std::string why;
    // The source is a link to a good file; the link is refused by name and its target is not read.
    fs::create_symlink(root.path() / "a", root.path() / "link.so");
    const std::vector<PackageEntry> linked{{pkg::Role::Driver, "x.so", root.path() / "link.so"}};
    EXPECT_FALSE(driverpackage::WritePackage(root.path() / "fresh", models, linked, &why));
    EXPECT_NE(why.find("link.so: a symbolic link"), std::string::npos) << why;
    // "full" already holds left.txt, so the whole package is refused and no manifest appears
    // there.
    hvtest::WriteFile(root.path() / "full/left.txt", "x");
    const std::vector<PackageEntry> plain{{pkg::Role::Driver, "a", root.path() / "a"}};
    EXPECT_FALSE(driverpackage::WritePackage(root.path() / "full", models, plain, &why));
    EXPECT_NE(why.find("full: the folder is not empty"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(root.path() / "full/HVQ-9.inf"));
    struct Odd {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // Each odd entry sits beside a good file, so only the odd one can cause the refusal: a link to
    // a file, a link to a folder, and a pipe.
    const Odd odd[] = {
        {"linked.znl", [&](const fs::path& p) { fs::create_symlink(root.path() / "a", p); }},
        {"linked", [&](const fs::path& p) { fs::create_directory_symlink(root.path(), p); }},
        {"pipe.znl", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    };
    for (const Odd& o : odd) {
        const fs::path folder = root.path() / ("odd-" + std::string(o.name));
        hvtest::WriteFile(folder / "good.znl", "x");
        o.make(folder / o.name);
        std::vector<PackageEntry> listed;
        EXPECT_FALSE(driverpackage::DriverFolderEntries(folder, listed, &why)) << o.name;
        // The error has to name the odd entry itself, not just the folder.
        EXPECT_NE(why.find(o.name), std::string::npos) << why;
    }
    // A blank inside a name is plain ("Orvanta HVQ-9.model"); a control character is not.
    hvtest::WriteFile(root.path() / "drv/Orvanta HVQ-9.model", "x");
    std::vector<PackageEntry> entries;
    std::string error;
    // The folder is accepted and the blank is kept in the listed path.
    ASSERT_TRUE(driverpackage::DriverFolderEntries(root.path() / "drv", entries, &error)) << error;
    EXPECT_EQ(entries.back().path, "Orvanta HVQ-9.model");
    // With this file added, the same folder is now refused as a whole; the check looks only for
    // the part of the name after the tab.
    hvtest::WriteFile(root.path() / "drv/bad\tname.znl", "x");
    entries.clear();
    EXPECT_FALSE(driverpackage::DriverFolderEntries(root.path() / "drv", entries, &error));
    EXPECT_NE(error.find("name.znl"), std::string::npos);
}

}  // namespace
