// The maintenance tool's pictures read back as the tool reads them: sizes, not blank, and the
// placement drawings showing the sheet the page asks for where the page says.
#include "bitmaps.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/dialog_resources.h"

namespace maintenancebitmaps {
namespace {

struct Pixel {
    std::uint8_t b, g, r;
};

Pixel At(const hv::resources::Bitmap& bmp, int x, int y) {
    const std::size_t row = static_cast<std::size_t>(bmp.height - 1 - y) * bmp.stride;
    const std::uint8_t* p = bmp.bits.data() + row + static_cast<std::size_t>(x) * 3;
    return {p[0], p[1], p[2]};
}

TEST(MaintenanceBitmaps, EveryPictureDecodesAtItsSizeAndShowsADrawing) {
    std::set<std::vector<std::uint8_t>> distinct;
    for (const Picture& p : Pictures()) {
        const auto file = Draw(p.id);
        hv::resources::BitmapError error{};
        const auto bmp = hv::resources::DecodeBmp(file, &error);
        ASSERT_TRUE(bmp) << p.id << " error " << static_cast<int>(error);
        EXPECT_EQ(bmp->width, p.width) << p.id;
        EXPECT_EQ(bmp->height, p.height) << p.id;
        std::set<int> colours;
        for (int y = 0; y < bmp->height; y += 3) {
            for (int x = 0; x < bmp->width; x += 3) {
                const Pixel px = At(*bmp, x, y);
                colours.insert(px.r << 16 | px.g << 8 | px.b);
            }
        }
        EXPECT_GE(colours.size(), 2u) << p.id << " looks blank";
        distinct.insert(file);
    }
    // Only the examples that stand for the same print share a drawing.
    EXPECT_GE(distinct.size(), Pictures().size() - 4);
    EXPECT_TRUE(Draw(193).empty());
    EXPECT_TRUE(Draw(0).empty());
}

TEST(MaintenanceBitmaps, PlacementShowsTheSheetAtTheFrontRightCorner) {
    struct Case {
        std::uint16_t id;
        std::uint8_t sheet;
    };
    for (const Case c : {Case{199, 255}, Case{201, 25}}) {
        const auto bmp = hv::resources::DecodeBmp(Draw(c.id));
        ASSERT_TRUE(bmp);
        EXPECT_EQ(At(*bmp, 100, 100).g, c.sheet) << c.id;  // on the sheet
        EXPECT_EQ(At(*bmp, 45, 40).g, 214) << c.id;        // the bare platen
    }
}

}  // namespace
}  // namespace maintenancebitmaps
