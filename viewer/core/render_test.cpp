// The preview renderer: the generated tables' properties, the invariants of every composition
// variant, the choice of variant and the rendering of a loaded layer.
#include <gtest/gtest.h>

#include <array>

#include "job_builder_testing.h"
#include "tables/preview_tables.h"
#include "viewer/compose.h"
#include "viewer/znp_file.h"

namespace {

namespace t = viewer::preview_tables;
using viewer::PreviewVariant;

// Recomputes the cube offset independently, so the table checks do not depend on the renderer's
// helper.
const std::uint8_t* CubeAt(const std::uint8_t* cube, int c, int m, int y) {
    return cube + ((c * 33 + m) * 33 + y) * 3;
}

// Every curve in both sets must start at 0, reach 255 at level 64, never fall, and hold zeros at
// 65..67.
TEST(PreviewTables, CurveRowsRiseToFullAndKeepTheirGivenValues) {
    std::vector<const std::int32_t*> rows;
    for (const auto& r : t::kCurvesA) {
        rows.push_back(r);
    }
    for (const auto& r : t::kCurvesB) {
        rows.push_back(r);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const std::int32_t* r = rows[i];
        EXPECT_EQ(r[0], 0);
        EXPECT_EQ(r[64], 255);
        for (int l = 1; l <= 64; ++l) {
            EXPECT_LE(r[l - 1], r[l]) << l;
        }
        EXPECT_EQ(r[65], 0);
        EXPECT_EQ(r[66], 0);
        EXPECT_EQ(r[67], 0);
    }
    for (int l = 0; l < 64; ++l) {
        // Rows A3 and A7 are 4·l, so on set A the black share equals the K level below 64.
        EXPECT_EQ(t::kCurvesA[3][l], 4 * l);
        EXPECT_EQ(t::kCurvesA[7][l], 4 * l);
    }
    const std::vector<std::pair<const std::int32_t*, std::vector<int>>> starts = {
        {t::kCurvesA[0], {0, 9, 18, 27, 36, 45}},
        {t::kCurvesA[8], {0, 17, 33, 47, 60, 71}},
        {t::kCurvesB[3], {0, 7, 14, 21, 28, 34}},
    };
    for (const auto& [row, given] : starts) {
        for (std::size_t l = 0; l < given.size(); ++l) {
            EXPECT_EQ(row[l], given[l]) << l;
        }
    }
    // B5 and A8 are equal, so both sets lift by the same white curve. The pinned pixels depend on
    // this for A8[54] = B5[54] = 244.
    for (int l = 0; l < t::kCurveLength; ++l) {
        EXPECT_EQ(t::kCurvesB[5][l], t::kCurvesA[8][l]);
    }
    const int tone[8] = {0, 0, 1, 2, 3, 4, 4, 5};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(t::kToneCurve[i], tone[i]);
    }
    for (int i = 1; i < 256; ++i) {
        EXPECT_LE(t::kToneCurve[i - 1], t::kToneCurve[i]);
    }
    EXPECT_EQ(t::kToneCurve[255], 255);
}

// The blank entry is white, and no channel brightens when any single ink step grows. ASSERT stops
// at the first failing entry among the 33³.
TEST(PreviewTables, CubesAreSubtractive) {
    for (const std::uint8_t* cube : {t::kCubeA, t::kCubeB}) {
        const std::uint8_t* paper = CubeAt(cube, 0, 0, 0);
        EXPECT_EQ(paper[0], 255);
        EXPECT_EQ(paper[1], 255);
        EXPECT_EQ(paper[2], 255);
        // Every channel falls with every ink.
        for (int c = 0; c < 33; ++c) {
            for (int m = 0; m < 33; ++m) {
                for (int y = 0; y < 33; ++y) {
                    const std::uint8_t* e = CubeAt(cube, c, m, y);
                    for (int ch = 0; ch < 3; ++ch) {
                        if (c > 0) {
                            ASSERT_LE(e[ch], CubeAt(cube, c - 1, m, y)[ch]);
                        }
                        if (m > 0) {
                            ASSERT_LE(e[ch], CubeAt(cube, c, m - 1, y)[ch]);
                        }
                        if (y > 0) {
                            ASSERT_LE(e[ch], CubeAt(cube, c, m, y - 1)[ch]);
                        }
                    }
                }
            }
        }
        // Each ink absorbs mostly its own channel; all three together are dark.
        for (int ink = 0; ink < 3; ++ink) {
            // Full step 32 on one axis only. Channel ink then must sit more than 100 below both of
            // the other channels.
            const int s[3] = {ink == 0 ? 32 : 0, ink == 1 ? 32 : 0, ink == 2 ? 32 : 0};
            const std::uint8_t* e = CubeAt(cube, s[0], s[1], s[2]);
            for (int ch = 0; ch < 3; ++ch) {
                if (ch != ink) {
                    EXPECT_LT(e[ink] + 100, e[ch]);
                }
            }
        }
        const std::uint8_t* full = CubeAt(cube, 32, 32, 32);
        EXPECT_LT(full[0] + full[1] + full[2], 60);
    }
}

constexpr PreviewVariant kAll[] = {
    PreviewVariant::kColourOnlyA, PreviewVariant::kColourOnlyB,
    PreviewVariant::kNormalA,     PreviewVariant::kNormalB,
    PreviewVariant::kKnockOutA,   PreviewVariant::kKnockOutAttenuatedA,
    PreviewVariant::kKnockOutB,   PreviewVariant::kKnockOutWhiteBaseB,
};

// These two variants read no white plane, so the white-lift cases do not apply to them.
bool ColourOnly(PreviewVariant v) {
    return v == PreviewVariant::kColourOnlyA || v == PreviewVariant::kColourOnlyB;
}

// One pixel: blue, green, red.
std::array<std::uint8_t, 3> Pixel(PreviewVariant v, std::array<std::uint8_t, 4> cmyk,
                                  std::uint8_t white, bool whiteOnly, std::uint32_t bg) {
    std::array<std::uint8_t, 3> out{};
    // The white byte is passed to every variant, and the colour-only routines ignore it.
    ComposePreviewRow(v, out.data(), cmyk.data(), &white, 1, whiteOnly, bg);
    return out;
}

// Gives the bitmap bytes for a background: the high byte comes first, matching how Background and
// Put reorder channels.
std::array<std::uint8_t, 3> Bgr(std::uint32_t bg) {
    return {static_cast<std::uint8_t>(bg >> 16), static_cast<std::uint8_t>(bg >> 8),
            static_cast<std::uint8_t>(bg)};
}

TEST(PreviewCompose, InvariantsOfEveryVariant) {
    const std::uint32_t backgrounds[] = {0x000000, 0xFFFFFF, 0x2050A0};
    for (const PreviewVariant v : kAll) {
        SCOPED_TRACE(static_cast<int>(v));
        for (const std::uint32_t bg : backgrounds) {
            SCOPED_TRACE(bg);
            // No ink at all shows the garment, with and without the white-only flag.
            EXPECT_EQ(Pixel(v, {0, 0, 0, 0}, 0, false, bg), Bgr(bg));
            EXPECT_EQ(Pixel(v, {0, 0, 0, 0}, 0, true, bg), Bgr(bg));
            if (ColourOnly(v)) {
                // The white-only flag hides colour ink.
                EXPECT_EQ(Pixel(v, {40, 30, 20, 10}, 0, true, bg), Bgr(bg));
            } else {
                // Full white lifts any garment to white; the flag hides colour ink.
                EXPECT_EQ(Pixel(v, {0, 0, 0, 0}, 64, false, bg), Bgr(0xFFFFFF));
                EXPECT_EQ(Pixel(v, {40, 30, 20, 10}, 64, true, bg), Bgr(0xFFFFFF));
                EXPECT_EQ(Pixel(v, {40, 30, 20, 10}, 0, true, bg), Bgr(bg));
            }
            // Levels past the top all take the out-of-range value.
            EXPECT_EQ(Pixel(v, {64, 0, 0, 64}, 64, false, bg),
                      Pixel(v, {255, 0, 0, 64}, 64, false, bg));
            EXPECT_EQ(Pixel(v, {0, 65, 0, 0}, 64, false, bg),
                      Pixel(v, {0, 255, 0, 0}, 64, false, bg));
            EXPECT_EQ(Pixel(v, {0, 0, 0, 0}, 65, false, bg),
                      Pixel(v, {0, 0, 0, 0}, 255, false, bg));
        }
        // More cyan never brightens red (over full white, on a white or black garment), and
        // solid cyan is visibly cyan.
        const std::uint32_t bg = ColourOnly(v) ? 0xFFFFFF : 0x000000;
        // Starts at 256 so the first comparison always passes. p[2] is the red byte, since the
        // bitmap stores blue first.
        int last = 256;
        for (std::uint8_t c = 0; c <= 64; ++c) {
            const auto p = Pixel(v, {c, 0, 0, 0}, 64, false, bg);
            EXPECT_LE(p[2], last) << int{c};
            last = p[2];
        }
        const auto cyan = Pixel(v, {64, 0, 0, 0}, 64, false, bg);
        // Solid cyan must leave red at least 60 below blue.
        EXPECT_LT(cyan[2] + 60, cyan[0]);
    }
}

// One mid-range pixel per variant, worked out by hand from the committed tables: C 20, M 30,
// Y 10, K 8, white 40, so the white curve index is min(64, int((40/64)^0.333 x 64)) = 54 and
// A8[54] = B5[54] = 244. The tables are fitted to the engine's output, so regenerating them
// means working these out again.
TEST(PreviewCompose, PinnedPixelOfEveryVariant) {
    // how holds the hand derivation and is printed when a pixel differs.
    struct Case {
        PreviewVariant v;
        bool whiteOnly;
        std::uint32_t bg;
        std::array<std::uint8_t, 3> bgr;
        const char* how;
    } cases[] = {
        {PreviewVariant::kColourOnlyA,
         false,
         0xD0E8F8,
         {115, 73, 121},
         "k = A3[8]/4 = 8; A0[28] = 130, A1[38] = 154, A2[18] = 72: cube A (16, 19, 9) = "
         "128, 96, 162; out = bg + cube - 255"},
        {PreviewVariant::kColourOnlyB,
         false,
         0xD0E8F8,
         {93, 50, 100},
         "k = B3[8]/4 = 11; B0[31] = 130, B1[41] = 172, B2[21] = 90: cube B (16, 21, 11) = "
         "107, 73, 140"},
        {PreviewVariant::kNormalA,
         false,
         0x405080,
         {153, 88, 122},
         "k = A7[8]/4 = 8; A4[28] = 126, A5[38] = 150, A6[18] = 70: cube A (16, 19, 9) = "
         "128, 96, 162; out = bg + cube + (255 - bg) x 244 / 255 - 255"},
        {PreviewVariant::kNormalA,
         true,
         0x405080,
         {189, 194, 211},
         "white only: bg + (255 - bg) x A8[40] / 255, A8[40] = 167"},
        {PreviewVariant::kNormalB,
         false,
         0x405080,
         {150, 65, 101},
         "k = B4[8]/4 = 8; TC[(B9[28] + 2 B7[28]) / 3] = TC[126] = 125, the same at 38: "
         "TC[166] = 165, TC[(B8[18] + B7[18]) / 2] = TC[77] = 76: cube B (16, 21, 10) = "
         "107, 73, 159"},
        {PreviewVariant::kKnockOutA,
         false,
         0x405080,
         {155, 71, 112},
         "r, g, b = 126, 150, 70; r', g', b' = 244 - r, ... = 118, 94, 174: cube A (17, 20, 10) "
         "= 112, 72, 160; out = cube x 244 / 255 + bg x 11 / 255"},
        {PreviewVariant::kKnockOutAttenuatedA,
         false,
         0x405080,
         {157, 95, 112},
         "g, b = int(0.9 x 150), int(0.9 x 70) = 135, 63; r', g', b' = 118, 109, 181: "
         "cube A (17, 18, 9) = 112, 97, 162"},
        {PreviewVariant::kKnockOutB,
         false,
         0x405080,
         {135, 61, 105},
         "r, g, b = 125, 165, 76; r', g', b' = 119, 79, 168: cube B (17, 22, 11) = 105, 61, 140"},
        {PreviewVariant::kKnockOutWhiteBaseB,
         false,
         0x405080,
         {111, 75, 90},
         "base = bg + (255 - bg) x ((B6[40] + B5[40]) / 2 = 167) / 255 = 211, 194, 189; "
         "k = B3[8]/4 = 11; c = int(0.9 x ((B8[31] + B9[31]) / 16)) = int(0.9 x 17) = 15, "
         "m = int(0.8 x ((174 + 2 x 170) / 24)) = 16, y = int(0.9 x ((95 + 101) / 16)) = 10: "
         "cube B (15, 16, 10) = 115, 106, 159; t = bg + (255 - bg) x 244 / 255 + cube - 255 = "
         "109, 98, 150; out = int(t x base / 255 + 0.5)"},
    };
    for (const Case& c : cases) {
        // Every case uses C 20, M 30, Y 10, K 8 and white 40. Only the variant, background and
        // flag change.
        EXPECT_EQ(Pixel(c.v, {20, 30, 10, 8}, 40, c.whiteOnly, c.bg), c.bgr) << c.how;
    }
}

TEST(PreviewCompose, VariantByInkLayoutResolutionAndBackground) {
    struct Case {
        int layout, index;
        bool garmentBlack, bit0;
        PreviewVariant want;
    } cases[] = {
        {1, 0, true, true, PreviewVariant::kColourOnlyA},
        {1, 3, false, false, PreviewVariant::kColourOnlyB},
        {2, 0, false, true, PreviewVariant::kNormalA},
        {3, 5, false, true, PreviewVariant::kNormalB},
        {2, 0, true, false, PreviewVariant::kKnockOutA},
        {2, 0, true, true, PreviewVariant::kKnockOutAttenuatedA},
        {2, 1, true, false, PreviewVariant::kKnockOutB},
        {3, 4, true, true, PreviewVariant::kKnockOutWhiteBaseB},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(viewer::ChoosePreviewVariant(c.layout, c.index, c.garmentBlack, c.bit0), c.want);
    }
    // Magenta and yellow are attenuated only in the attenuated knock-out.
    const auto plain = Pixel(PreviewVariant::kKnockOutA, {0, 40, 40, 0}, 64, false, 0);
    const auto attenuated =
        Pixel(PreviewVariant::kKnockOutAttenuatedA, {0, 40, 40, 0}, 64, false, 0);
    EXPECT_GT(attenuated[1], plain[1]);
}

using viewertest::Block;
using viewertest::JobBuilder;

// A job on a one-inch platen with a white block of white in its left half.
std::vector<std::uint8_t> WhiteJob(std::uint8_t inkFlags, int backgroundBlack) {
    // A 32-byte record whose byte 11 carries the background flag passed in.
    std::vector<std::uint8_t> ds(32, 0);
    ds[11] = static_cast<std::uint8_t>(backgroundBlack);
    Block k;
    k.white = 1;
    JobBuilder b;
    b.Start(inkFlags, 1, 1).Platen(600, 600).Record(45, ds).Graphics(k).Compress(0);
    for (int line = 0; line < 1200; ++line) {
        b.Lf(line).Row(99, 0, 0, std::vector<std::uint8_t>(76, 0xFF));
    }
    return b.GraphicsEnd().End().bytes;
}

// Background flag 1 makes RenderLayer pass garmentBlack false, so the normal blend is used. The
// left half has full white and renders white on any garment, and the other pixels show the chosen
// background.
TEST(PreviewRender, ANewBackgroundChangesEveryUninkedPixel) {
    viewer::CZnpFile f(u"job.znx9");
    ASSERT_EQ(viewertest::Load(f, WhiteJob(0x14, 1)).code, 0);
    ASSERT_EQ(f.Width(), 152);
    for (const std::uint32_t bg : {0x000000u, 0x3366CCu}) {
        ASSERT_EQ(f.RenderLayer(0, false, bg), 1);
        const auto bmp = f.PreviewBitmap();
        for (int y = 0; y < f.Height(); ++y) {
            for (int x = 0; x < f.Width(); ++x) {
                // Rows are 152 pixels of 3 bytes each, in blue, green, red order.
                const std::uint8_t* p = &bmp[(static_cast<std::size_t>(y) * 152 + x) * 3];
                const std::array<std::uint8_t, 3> px{p[0], p[1], p[2]};
                ASSERT_EQ(px, x < 76 ? Bgr(0xFFFFFF) : Bgr(bg)) << x << "," << y;
            }
        }
    }
    // A layer index that is too large, or a negative one, returns 0 without rendering.
    EXPECT_EQ(f.RenderLayer(2, false, 0), 0);
    EXPECT_EQ(f.RenderLayer(-1, false, 0), 0);
}

TEST(PreviewRender, AJobWithoutWhiteInkRendersOverWhite) {
    viewer::CZnpFile f(u"job.znx9");
    JobBuilder b;
    b.Start(0x10, 1, 1).Platen(600, 600).Graphics(Block{}).GraphicsEnd().End();
    ASSERT_EQ(viewertest::Load(f, b.bytes).code, 0);
    // RenderLayer's colour-only branch replaces the black background with white and drops the
    // white-only flag, so every byte is 255.
    ASSERT_EQ(f.RenderLayer(0, true, 0x000000), 1);
    for (const std::uint8_t v : f.PreviewBitmap()) {
        ASSERT_EQ(v, 255);
    }
    // A job without graphics has nothing to render.
    viewer::CZnpFile empty(u"job.znx9");
    ASSERT_EQ(viewertest::Load(empty, JobBuilder().Start().End().bytes).code, 0);
    // With no graphics loaded, RenderLayer returns 0 instead of rendering.
    EXPECT_EQ(empty.RenderLayer(0, false, 0), 0);
}

}  // namespace
