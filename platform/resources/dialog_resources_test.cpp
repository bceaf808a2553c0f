// Dialog templates, bitmaps, icons and binary resources compiled into a module.
#include "platform/dialog_resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Declares the generated accessor for the test's embedded files, which supply the ZNX9 7, BITMAP
// 166 and ICON 100 rows used below.
HV_DECLARE_BINARY_RESOURCES(AssetsTestBinaries);

namespace hv::resources {
namespace {

// The Picture row's imageId 166 names the bitmap the tests below load.
constexpr ControlTemplate kControls[] = {
    {1005, ControlKind::Static, 7, 7, 50, 8, 0, u"Platen Size :"},
    {1006, ControlKind::ComboDropList, 60, 5, 80, 60, style::kTabStop, nullptr},
    {1041, ControlKind::Picture, 7, 20, 30, 30, 0, nullptr, 166},
};
// Dialog 102 has no controls, which gives the empty-span case.
constexpr DialogTemplate kDialogs[] = {
    {101, 200, 120, dialog_style::kChild, nullptr, 8, kControls},
    {102, 100, 50, dialog_style::kCaption, u"Panel", 0, {}},
};

const ModuleAssets& Assets() {
    // Built once, on the first call.
    static const ModuleAssets assets{"assets_test", kDialogs, AssetsTestBinaries()};
    return assets;
}

TEST(DialogTemplates, FoundByIdWithTheirControls) {
    const DialogTemplate* d = FindDialog(Assets(), 101);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->controls.size(), 3u);
    const ControlTemplate* c = FindControl(*d, 1041);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, ControlKind::Picture);
    EXPECT_EQ(c->imageId, 166);
    EXPECT_EQ(FindControl(*d, 9999), nullptr);
    EXPECT_EQ(FindDialog(Assets(), 103), nullptr);
    // 101 + 0x10000 would truncate to 101 if the id were narrowed to 16 bits; the lookup compares
    // at 32 bits and finds nothing.
    EXPECT_EQ(FindDialog(Assets(), 101 + 0x10000), nullptr);
    EXPECT_TRUE(FindDialog(Assets(), 102)->controls.empty());
}

TEST(BinaryResources, MatchTypeAndIdExactly) {
    const auto blob = FindBinary(Assets(), "ZNX9", 7);
    ASSERT_TRUE(blob.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(blob->begin(), blob->end()),
              (std::vector<std::uint8_t>{'H', 'V', 'Q', '9', 0, 1, 2}));
    EXPECT_FALSE(FindBinary(Assets(), "znx9", 7).has_value());
    EXPECT_FALSE(FindBinary(Assets(), "ZNX9", 8).has_value());
    // The same id under another type is not found.
    EXPECT_FALSE(FindBinary(Assets(), "BITMAP", 100).has_value());  // 100 is an icon
}

TEST(Bitmaps, BottomUpFileKeepsRowsAndPadsStride) {
    const auto bmp = LoadBitmap(Assets(), 166);
    ASSERT_TRUE(bmp.has_value());
    EXPECT_EQ(bmp->width, 3);
    EXPECT_EQ(bmp->height, 2);
    // 3 pixels * 3 bytes = 9, padded to 12; alpha stays empty for a 24-bit file.
    EXPECT_EQ(bmp->stride, 12u);
    EXPECT_TRUE(bmp->alpha.empty());
    // Row 0 of the bits is the bottom row: white, black, grey.
    EXPECT_EQ(bmp->bits[0], 255);
    EXPECT_EQ(bmp->bits[3], 0);
    EXPECT_EQ(bmp->bits[6], 128);
    // Row 1 is the top row: red (BGR 0,0,255), green, blue.
    EXPECT_EQ(bmp->bits[12 + 2], 255);
    EXPECT_EQ(bmp->bits[12 + 4], 255);
    EXPECT_EQ(bmp->bits[12 + 6], 255);
}

TEST(Bitmaps, TopDownIconIsTurnedBottomUpWithAlphaTopDown) {
    const auto icon = LoadIcon(Assets(), 100);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 2);
    // 2 pixels * 3 bytes = 6, padded to 8.
    EXPECT_EQ(icon->stride, 8u);
    // The file's first row (top: 1,2,3 / 4,5,6) becomes bottom-up row 1.
    EXPECT_EQ(icon->bits[8], 1);
    // bits[0] is bottom-up row 0, which is the file's last row.
    EXPECT_EQ(icon->bits[0], 7);
    // Alpha keeps the file's top-down order: the first row's two pixels, then the second row's.
    EXPECT_EQ(icon->alpha, (std::vector<std::uint8_t>{255, 0, 128, 64}));
}

TEST(Bitmaps, MalformedFilesFailCleanly) {
    const auto good = FindBinary(Assets(), kBitmapType, 166);
    ASSERT_TRUE(good.has_value());
    const std::vector<std::uint8_t> file(good->begin(), good->end());
    // Copies the good file and overwrites bytes at `at`; the cases use the BMP header offsets 10
    // (data offset), 18 (width), 28 (bits per pixel) and 30 (compression).
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        std::vector<std::uint8_t> f = file;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            f[at + i] = bytes[i];
        }
        return f;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        BitmapError error;
    };
    // 30 bytes end just before the compression field, so that read fails. A width of 0x7FFFFFFF is
    // refused as TooLarge before any allocation. A data offset near 2^32 fails the Fits check.
    const Case cases[] = {
        {"empty", {}, BitmapError::Truncated},
        {"header only", std::vector<std::uint8_t>(file.begin(), file.begin() + 30),
         BitmapError::Truncated},
        {"pixels cut", std::vector<std::uint8_t>(file.begin(), file.end() - 1),
         BitmapError::Truncated},
        {"not BM", patched(0, {'X', 'M'}), BitmapError::NotBmp},
        {"8 bits", patched(28, {8, 0}), BitmapError::Unsupported},
        {"run-length", patched(30, {1, 0, 0, 0}), BitmapError::Unsupported},
        {"zero width", patched(18, {0, 0, 0, 0}), BitmapError::TooLarge},
        {"huge width", patched(18, {0xFF, 0xFF, 0xFF, 0x7F}), BitmapError::TooLarge},
        {"data offset past end", patched(10, {0xF0, 0xFF, 0xFF, 0xFF}), BitmapError::Truncated},
    };
    for (const Case& c : cases) {
        // error starts at None, so each case shows that the decoder set the expected reason
        // itself.
        BitmapError error = BitmapError::None;
        EXPECT_FALSE(DecodeBmp(c.bytes, &error).has_value()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

}  // namespace
}  // namespace hv::resources
