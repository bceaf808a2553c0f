/*
 * Tests the helpers of the print-file save flow against real files. They cover how a save name is
 * proposed, how a chosen path gets the save extension, folder containment by whole components,
 * removable-medium detection through a fake sysfs tree, which paths count as print files, and
 * where the viewer library is looked for. The filesystem tests build their trees, symlinks
 * included, under an hvtest::TempRoot, so link resolution runs for real.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "messenger.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
using namespace hvmsg;

// The 300-character stem is cut to 251 bytes. In the next case, 250 ASCII bytes plus a two-byte
// letter exceed that bound, so the letter is dropped whole.
TEST(SaveNames, ProposalIsTheDocumentsNameWithoutFolderAndExtension) {
    struct Case {
        std::string document;
        std::u16string proposal;
    } const cases[] = {
        {"C:\\jobs\\shirt.design.png", u"shirt.design.znx9"},
        {"/home/ann/my.jobs/shirt", u"shirt.znx9"},
        {"Microsoft Word - order.docx", u"Microsoft Word - order.znx9"},
        {"http://host/pic.jpg", u"pic.znx9"},
        {".profile", u".profile.znx9"},
        {"", u".znx9"},
        {std::string(300, 'x') + ".png", std::u16string(251, u'x') + u".znx9"},
        // 250 bytes and a two-byte letter: the letter does not fit and is not split.
        {std::string(250, 'y') + "\xC3\xA9z.png", std::u16string(250, u'y') + u".znx9"},
        {"T\xC3\xA9st.png", u"T\u00e9st.znx9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProposedSaveName(c.document), c.proposal) << c.document;
    }
}

// Stems of up to 254 characters, leading slash included, are kept; one character more is refused
// rather than shortened.
TEST(SaveNames, ChosenPathGetsTheExtensionOfItsLastComponentOnly) {
    struct Case {
        std::string chosen;
        std::optional<std::string> saved;
    } const cases[] = {
        {"\\\\?\\D:\\out\\a.bin", "D:\\out\\a.znx9"},
        {"/home/ann/out/a.bin", "/home/ann/out/a.znx9"},
        {"/home/ann/my.jobs/shirt", "/home/ann/my.jobs/shirt.znx9"},  // not /home/ann/my.znx9
        {"/home/ann/out/a.znx9", "/home/ann/out/a.znx9"},
        {"/home/ann/out/a.b.c", "/home/ann/out/a.b.znx9"},
        {"/home/ann/.hidden", "/home/ann/.hidden.znx9"},
        {"/" + std::string(253, 'p') + ".bin", "/" + std::string(253, 'p') + ".znx9"},
        {"/" + std::string(254, 'p') + ".bin", std::nullopt},  // refused, never cut
        {"/" + std::string(254, 'p'), std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SavePathFor(c.chosen), c.saved) << c.chosen;
    }
}

// The link resolves to windows/sub and so counts as inside. windows2 shares the text prefix but
// not the component, and the root, a parent, is outside.
TEST(SaveFolders, InsideIsByWholeComponents) {
    hvtest::TempRoot root;
    const fs::path windows = root.path() / "windows";
    fs::create_directories(windows / "sub");
    fs::create_directories(root.path() / "windows2");
    fs::create_directory_symlink(windows / "sub", root.path() / "link");
    EXPECT_TRUE(IsInsideFolder(windows, windows));
    EXPECT_TRUE(IsInsideFolder(windows / "sub", windows));
    EXPECT_TRUE(IsInsideFolder(windows / "sub", root.path() / "windows/"));
    EXPECT_TRUE(IsInsideFolder(root.path() / "link", windows));
    EXPECT_FALSE(IsInsideFolder(root.path() / "windows2", windows));
    EXPECT_FALSE(IsInsideFolder(root.path(), windows));
    EXPECT_FALSE(IsInsideFolder({}, windows));
}

// The device number of the temporary folder's file system is linked, as dev/block/MAJOR:MINOR, to
// a partition folder sdb1 under a disk folder sdb, laid out as sysfs lays them out.
TEST(SaveFolders, RemovableMediumAsTheBlockDeviceSaysInSysfs) {
    hvtest::TempRoot root;
    struct stat st {};
    ASSERT_EQ(::stat(root.path().c_str(), &st), 0);
    const std::string dev =
        std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    const fs::path sys = root.path() / "sys";
    EXPECT_FALSE(OnRemovableMedium(root.path(), sys));  // no entry at all

    // A partition: the flag sits on its disk.
    const fs::path disk = sys / "devices/usb1/block/sdb";
    fs::create_directories(disk / "sdb1");
    fs::create_directories(sys / "dev/block");
    fs::create_directory_symlink(disk / "sdb1", sys / "dev/block" / dev);
    hvtest::WriteFile(disk / "removable", "1\n");
    // Only the disk carries a flag here, so its value decides: 1 is removable and 0 is not.
    EXPECT_TRUE(OnRemovableMedium(root.path(), sys));
    hvtest::WriteFile(disk / "removable", "0\n");
    EXPECT_FALSE(OnRemovableMedium(root.path(), sys));
    hvtest::WriteFile(disk / "sdb1/removable", "1\n");
    // A flag on the partition itself is read first and overrides the disk's 0.
    EXPECT_TRUE(OnRemovableMedium(root.path(), sys));
    // A path that cannot be stat'ed is never removable.
    EXPECT_FALSE(OnRemovableMedium(root.path() / "missing", sys));
}

// The accepted cases show the program-data folder resolving under the temporary root during this
// test.
TEST(PrintFile, OnlyOvzFilesOfTheTemporaryFolderAreAccepted) {
    hvtest::TempRoot root;
    const fs::path temp = root.path() / "programdata/Orvanta";
    fs::create_directories(temp / "sub");
    for (const char* name : {"OVZ1.tmp", "job.tmp", "sub/OVZ2.tmp"}) {
        hvtest::WriteFile(temp / name, "data");
    }
    hvtest::WriteFile(root.path() / "OVZ3.tmp", "data");
    fs::create_symlink(root.path() / "OVZ3.tmp", temp / "OVZ4.tmp");
    fs::create_symlink(temp / "OVZ1.tmp", root.path() / "OVZ5.tmp");
    fs::create_directory(temp / "OVZdir");

    struct Case {
        std::string path;
        std::optional<fs::path> accepted;
    } const cases[] = {
        {(temp / "OVZ1.tmp").string(), temp / "OVZ1.tmp"},
        {(temp / "sub/../OVZ1.tmp").string(), temp / "OVZ1.tmp"},
        {(root.path() / "OVZ5.tmp").string(), temp / "OVZ1.tmp"},  // a link into the folder
        {(temp / "job.tmp").string(), std::nullopt},
        {(temp / "sub/OVZ2.tmp").string(), std::nullopt},
        {(root.path() / "OVZ3.tmp").string(), std::nullopt},
        {(temp / "OVZ4.tmp").string(), std::nullopt},  // a link out of it
        {(temp / "OVZmissing").string(), std::nullopt},
        {(temp / "OVZdir").string(), std::nullopt},
        {"", std::nullopt},
        {"OVZ1.tmp", std::nullopt},
    };
    // Links are judged by their targets: OVZ5 lies outside but points in and is accepted as OVZ1,
    // while OVZ4 lies inside but points out and is refused. A subfolder file, a name without the
    // prefix, a missing file, a folder, an empty path and a bare name are refused too.
    for (const Case& c : cases) {
        EXPECT_EQ(AcceptPrintFile(c.path), c.accepted) << c.path;
    }
}

}  // namespace

// The first place is expected beside the test executable, found through /proc/self/exe. When the
// build defines HVQ9QDLG_PATH, the built viewer must be among the places.
TEST(ViewerLibrary, PlacesAreRelativeToTheProgramAndReachTheBuiltViewer) {
    const auto paths = hvmsg::DefaultViewerPaths();
    const std::filesystem::path here =
        std::filesystem::read_symlink("/proc/self/exe").parent_path();
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(paths[0], here / "HVQ9QDlg.so");
    for (const auto& p : paths)
        EXPECT_TRUE(p.is_absolute()) << p;
#ifdef HVQ9QDLG_PATH
    EXPECT_NE(std::find(paths.begin(), paths.end(), std::filesystem::path(HVQ9QDLG_PATH)),
              paths.end());
#endif
}
