/*
 * Tests the CRC and bounds helpers directly, then ValidatePackage and the readers against files in
 * a temporary folder. Some files come from the writer's recipes, which break one check per case
 * through Break. Others are headers built by hand with Header and Put, so single fields can be set
 * to edge values.
 */
#include "firmup/package.h"

#include <gtest/gtest.h>

#include <string_view>

#include "package_writer.h"
#include "platform/bytes.h"
#include "testing/temp_root.h"

namespace firmup {
namespace {

using writer::Break;
using writer::PackageRecipe;

// The register after "123456789" is 0x29B1, and its complement 0xD64E is the stored check. No data
// leaves 0xFFFF, so its check is 0.
TEST(PackageCrc, CheckValueIsTheComplementedRegister) {
    constexpr std::string_view kDigits = "123456789";
    const std::span<const std::uint8_t> digits(
        reinterpret_cast<const std::uint8_t*>(kDigits.data()), kDigits.size());
    EXPECT_EQ(CrcRegister(digits), 0x29B1);
    EXPECT_EQ(PackageCheck(digits), 0xD64E);
    EXPECT_EQ(PackageCheck({}), 0x0000);
}

// An empty block exactly at the end fits. An offset of ~0ull fails the first clause. A size of
// ~0ull would wrap if added to the offset, and the subtraction rejects it.
TEST(PackageBounds, BlocksMustEndInsideTheFileWithoutWrapping) {
    EXPECT_TRUE(BlockFits(0, 10, 10));
    EXPECT_TRUE(BlockFits(10, 0, 10));
    EXPECT_FALSE(BlockFits(11, 0, 10));
    EXPECT_FALSE(BlockFits(5, 6, 10));
    EXPECT_FALSE(BlockFits(~0ull, 2, 10));
    EXPECT_FALSE(BlockFits(2, ~0ull, 10));
}

class PackageTest : public ::testing::Test {
  protected:
    std::filesystem::path Write(std::string_view name, const std::vector<std::uint8_t>& bytes) {
        const auto file = root_.path() / name;
        hvtest::WriteFile(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        return file;
    }
    std::filesystem::path Write(std::string_view name, const PackageRecipe& recipe) {
        return Write(name, writer::BuildPackage(recipe));
    }
    // A package whose header fields are set by hand; the tag and marker are right.
    static std::vector<std::uint8_t> Header(std::size_t size) {
        // Zero-filled, so the marker's second byte is already 0x00; the region offset, the region
        // length and the check word all start at 0.
        std::vector<std::uint8_t> bytes(size, 0);
        for (std::size_t i = 0; i < kTagLength; ++i)
            bytes[kTagOffset + i] = static_cast<std::uint8_t>(~kPackageTag[i]);
        bytes[kMarkerOffset] = 0x04;
        return bytes;
    }
    static void Put(std::vector<std::uint8_t>& bytes, std::uint32_t word, std::uint32_t value) {
        // Writes big-endian at byte word*4; the word must lie inside the vector.
        hv::bytes::StoreBE32(bytes.data() + word * 4, value);
    }

    hvtest::TempRoot root_;
};

TEST_F(PackageTest, ValidationRefusesEveryBrokenCheck) {
    struct Case {
        const char* name;
        Break breaks;
        bool valid;
    };
    // Every case rebuilds p.zfu from a fresh recipe, so each one breaks exactly one check.
    const Case cases[] = {
        {"intact", Break::kNone, true},
        {"uncomplemented tag", Break::kPlainTag, false},
        {"marker 0x00 0x04", Break::kSwappedMarker, false},
        {"region equal to the file size", Break::kRegionIsFile, false},
        {"wrong check value", Break::kWrongCheck, false},
        {"region past the end", Break::kRegionPastEnd, false},
        {"block past the end", Break::kBlockPastEnd, false},
        {"120-byte file", Break::kTruncated, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageRecipe recipe;
        recipe.breaks = c.breaks;
        const auto file = Write("p.zfu", recipe);
        FirmwarePackage package;
        EXPECT_EQ(package.ValidatePackage(file), c.valid);
        EXPECT_EQ(package.path(), file);  // kept also when refused
    }
}

TEST_F(PackageTest, ValidationRefusesPathsThatNameNoFile) {
    // A folder named like a package, an empty path and a missing file are all refused before the
    // tag is read.
    std::filesystem::create_directories(root_.path() / "folder.zfu");
    for (const auto& path :
         {std::filesystem::path(), root_.path() / "folder.zfu", root_.path() / "missing.zfu"}) {
        SCOPED_TRACE(path.string());
        FirmwarePackage package;
        EXPECT_FALSE(package.ValidatePackage(path));
    }
}

TEST_F(PackageTest, EmptyRegionPassesWithCheckZeroAndIgnoredBytesAreNotRead) {
    // 960 bytes with region 0/0. The length 0 is below the file size, and the empty region's check
    // is 0.
    auto bytes = Header(kHeaderSize);
    Put(bytes, kRegionOffsetWord, 0);
    Put(bytes, kRegionLengthWord, 0);
    // The upper half is 0 here, which matches.
    Put(bytes, kCheckWord, 0x0000BEEF);  // only the upper half is the check value
    FirmwarePackage package;
    EXPECT_TRUE(package.ValidatePackage(Write("empty.zfu", bytes)));
    // The upper half is now 1, so the same header fails.
    Put(bytes, kCheckWord, 0x00010000);
    EXPECT_FALSE(package.ValidatePackage(Write("empty.zfu", bytes)));

    PackageRecipe recipe;
    // A value in bytes the validation never reads leaves the package valid.
    recipe.ignored = 0xA55A;
    EXPECT_TRUE(package.ValidatePackage(Write("ignored.zfu", recipe)));
}

TEST_F(PackageTest, RegionMayLieAnywhereInsideTheFile) {
    // A region that wraps past 2^32 when added must not be taken for one inside the file.
    auto bytes = Header(kHeaderSize);
    // In 32 bits, 0xFFFFFFF0 + 0x20 wraps to 0x10. BlockFits works in 64 bits and rejects the
    // offset, which lies past the 960-byte file.
    Put(bytes, kRegionOffsetWord, 0xFFFFFFF0u);
    Put(bytes, kRegionLengthWord, 0x20);
    FirmwarePackage package;
    EXPECT_FALSE(package.ValidatePackage(Write("wrap.zfu", bytes)));

    // The region is bytes 4..11, inside the header. The check is computed over them, then shifted
    // into the upper half of word 96 (bytes 384..387), which lies outside the region.
    Put(bytes, kRegionOffsetWord, 4);
    Put(bytes, kRegionLengthWord, 8);
    const std::span<const std::uint8_t> region(bytes.data() + 4, 8);
    Put(bytes, kCheckWord, std::uint32_t{PackageCheck(region)} << 16);
    EXPECT_TRUE(package.ValidatePackage(Write("header.zfu", bytes)));
}

TEST_F(PackageTest, HeaderWordsAndBlocksReadWhatTheWriterPut) {
    PackageRecipe recipe;
    // The first part is given version 0x01020003 and 5 bytes; the last is given its own version
    // and 3 bytes, so reads can be told apart per part.
    recipe.parts[0] = {0x01020003, 5};
    recipe.parts[5] = {0x0A0B0C0D, 3};
    FirmwarePackage package;
    ASSERT_TRUE(package.ValidatePackage(Write("p.zfu", recipe)));
    EXPECT_EQ(package.MainTargetVersion(), 0x01020003u);
    EXPECT_EQ(package.TargetVersion(5), 0x0A0B0C0Du);
    EXPECT_EQ(package.ReadHeaderWord(kParts[5].sizeWord), 3u);

    std::vector<std::uint8_t> block(3);
    ASSERT_TRUE(package.ReadPackageBlock(package.ReadHeaderWord(kParts[5].offsetWord), block));
    EXPECT_EQ(block, writer::PartData(5, 3));
    // A read that would run past the end fills nothing and fails.
    const std::uint64_t size = std::filesystem::file_size(package.path());
    // At offset size-3, a 4-byte block ends one byte past the end.
    std::vector<std::uint8_t> past(4);
    EXPECT_FALSE(package.ReadPackageBlock(size - 3, past));
    // A word past the end, or of a file that is gone, reads as 0.
    EXPECT_EQ(package.ReadHeaderWord(static_cast<std::uint32_t>(size / 4)), 0u);
    std::filesystem::remove(package.path());
    EXPECT_EQ(package.ReadHeaderWord(kParts[0].versionWord), 0u);
}

}  // namespace
}  // namespace firmup
