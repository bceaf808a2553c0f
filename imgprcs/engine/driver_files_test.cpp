/*
 * Checks how names from the driver settings become file paths. Driver files must resolve inside
 * the driver folder after parent steps and links are followed. Transfer files may lie anywhere,
 * but each must be an existing regular file. The open helpers report whatever code the caller
 * passes whenever a name is refused. The fixture puts two files in the driver folder, one of them
 * in a subfolder, and one file outside it under a temporary root, and the test cases are judged
 * against these.
 */
#include "imgprcs/driver_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "platform/folders.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;

class DriverFiles : public ::testing::Test {
  protected:
    // The folder comes from the platform helper, so these files land where bare names are expected
    // to resolve. The outside file is the target that every escaping case tries to reach.
    void SetUp() override {
        dir_ = hv::folders::DriverDir();
        hvtest::WriteFile(dir_ / "HVQ9.znc", "cal");
        hvtest::WriteFile(dir_ / "sub" / "x.znl", "lut");
        hvtest::WriteFile(root_.path() / "outside.znc", "secret");
    }
    hvtest::TempRoot root_;
    fs::path dir_;
};

TEST_F(DriverFiles, NamesAndPathsAreConfinedToTheDriverFolder) {
    // Accepted results are compared by prefix against the canonical folder, so the resolver is
    // expected to hand back canonical paths.
    const fs::path canonicalDir = fs::canonical(dir_);
    struct Case {
        std::string name;
        bool accepted;
    };
    const std::string outside = (root_.path() / "outside.znc").string();
    // Accepted names are bare names, absolute paths inside the folder and parent steps that stay
    // inside. Refused names are any step out, absolute paths elsewhere, the folder itself, its
    // parent, the empty name and the bare dot entries.
    const Case cases[] = {
        {"HVQ9.znc", true},
        {"missing.znc", true},  // resolved; the open then fails with the caller's code
        {(dir_ / "HVQ9.znc").string(), true},
        {(dir_ / "sub" / ".." / "HVQ9.znc").string(), true},
        {"sub/x.znl", true},
        {"../../../../outside.znc", false},
        {"sub/../../HVQ9.znc", false},
        {outside, false},
        {"/etc/passwd", false},
        {(dir_ / "..").string(), false},
        {dir_.string(), false},
        {"", false},
        {"..", false},
        {".", false},
    };
    for (const Case& c : cases) {
        const auto resolved = imgprcs::ResolveDriverFile(c.name);
        EXPECT_EQ(resolved.has_value(), c.accepted) << c.name;
        if (resolved) {
            // rfind starting at position 0 can only match at the very start, so a result of 0
            // means the resolved path begins with the folder.
            EXPECT_EQ(resolved->string().rfind(canonicalDir.string(), 0), 0u) << c.name;
        }
    }
}

TEST_F(DriverFiles, LinkLeadingOutOfTheFolderIsRefused) {
    // The link itself sits inside the folder. Only a resolver that follows it to its target can
    // see that it leads out.
    fs::create_symlink(root_.path() / "outside.znc", dir_ / "link.znc");
    EXPECT_FALSE(imgprcs::ResolveDriverFile("link.znc").has_value());
}

TEST_F(DriverFiles, TransferFilesMayLieAnywhereButMustBeRegularFiles) {
    hvtest::WriteFile(dir_ / "mask.zntr", "mask");
    hvtest::WriteFile(root_.path() / "saved" / "job.zntr", "mask");
    const fs::path saved = root_.path() / "saved" / "job.zntr";
    struct Case {
        std::string name;
        std::optional<fs::path> resolved;
    };
    // A bare name resolves into the driver folder. An absolute path comes back as given, parent
    // steps included, and is not normalised. A missing file, a folder, a device or an empty name
    // gives no path.
    const Case cases[] = {
        {"mask.zntr", dir_ / "mask.zntr"},
        {saved.string(), saved},
        {(root_.path() / "saved" / ".." / "saved" / "job.zntr").string(),
         root_.path() / "saved" / ".." / "saved" / "job.zntr"},
        {(root_.path() / "saved" / "missing.zntr").string(), std::nullopt},
        {(root_.path() / "saved").string(), std::nullopt},  // a folder
        {"/dev/null", std::nullopt},                        // a device would block or lie
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imgprcs::ResolveTransferFile(c.name), c.resolved) << c.name;
    }
    char field[8];
    std::memset(field, 'a', sizeof field);  // no NUL inside the field
    // The field form takes a fixed char array. A field that fills the array with no terminator
    // must give no path.
    EXPECT_FALSE(imgprcs::ResolveTransferFileField(field));
}

TEST_F(DriverFiles, OpenGivesTheCallersCodeOnRefusal) {
    // Starts non-zero so that the test can see a successful open reset it to 0.
    std::int32_t code = 1;
    auto file = imgprcs::OpenDriverFile("HVQ9.znc", -851, code);
    ASSERT_TRUE(file);
    EXPECT_EQ(code, 0);
    char buf[4] = {};
    // Reads back the three bytes written by SetUp to show that the handle is open on that file.
    EXPECT_EQ(std::fread(buf, 1, 3, file.get()), 3u);
    EXPECT_STREQ(buf, "cal");

    // Each refusal below reports exactly the code passed in, whether the name leaves the folder,
    // names nothing or names a folder.
    EXPECT_FALSE(imgprcs::OpenDriverFile("../../../../outside.znc", -851, code));
    EXPECT_EQ(code, -851);
    EXPECT_FALSE(imgprcs::OpenDriverFile("missing.znc", -522, code));
    EXPECT_EQ(code, -522);
    EXPECT_FALSE(imgprcs::OpenDriverFile("sub", -522, code));  // a folder is no file
    EXPECT_EQ(code, -522);

    char field[8];
    std::memset(field, 'a', sizeof field);  // no NUL inside the field
    // An unterminated field is refused like any other bad name and reports the caller's code.
    EXPECT_FALSE(imgprcs::OpenDriverFileField(field, -100, code));
    EXPECT_EQ(code, -100);
}

}  // namespace
