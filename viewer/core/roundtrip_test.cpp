// Jobs written by our engine over a generated driver folder read back: their settings, ink
// amounts and layers as the stream carries them, and a preview by the renderer's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine_job_testing.h"
#include "platform/folders.h"
#include "testing/printdata_check.h"
#include "testing/temp_root.h"
#include "tools/driver_data.h"
#include "viewer/compose.h"
#include "viewer/znp_file.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

enum class Config { kColour, kWhiteUnder, kWhiteOnly, kFilm, kTwoBitAcross, kBlackGarment };

using Page = viewertest::EnginePage;

Page MakePage(Config c) {
    Page p = viewertest::BasePage(c != Config::kColour, 4200, 4800);
    ImgJobParams& job = p.job;
    ImgProcessSettings& s = p.s;
    job.copies = 3;
    viewertest::SetText(job.platenName, sizeof job.platenName, "roundtrip");
    viewertest::SetText(job.jobName, sizeof job.jobName, "viewer job");
    s.chromaLevel = 4;
    switch (c) {
        case Config::kColour:
        case Config::kWhiteUnder:
            break;
        case Config::kFilm:
            job.filmMode = 2;
            break;
        case Config::kWhiteOnly:
            job.inkMode = 1;
            s.printMode.whiteMode = 3;
            break;
        case Config::kTwoBitAcross:
            s.horizontalClass = 3;
            s.verticalCode = 3;
            s.halftoneType = 3;
            break;
        case Config::kBlackGarment:
            job.blackBackground = 0;
            s.horizontalClass = 3;
            s.verticalCode = 3;
            break;
    }
    return p;
}

class RoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(driverdata::WriteDriverFolder(hv::folders::DriverDir(), &why)) << why;
    }

    static std::vector<std::uint8_t> Print(const Page& page,
                                           const std::vector<std::uint8_t>& image) {
        auto stream = viewertest::PrintPage(page, kWidth, kHeight, 40, [&](int y, int) {
            return image.data() + static_cast<std::size_t>(y * kWidth * 3);
        });
        EXPECT_FALSE(stream.empty());
        return stream;
    }

    hvtest::TempRoot root_;
};

// Columns and rows (counted from the bottom) that a layer's colour plane has ink in, ends
// excluded; left >= right when it has none.
struct Extent {
    std::size_t left, right, bottom, top;
};
Extent InkedExtent(const viewer::CZnpFile& f, int layer) {
    const auto plane = f.LayerColourPlane(layer);
    const auto width = static_cast<std::size_t>(f.Width());
    const auto height = static_cast<std::size_t>(f.Height());
    Extent e{width, 0, height, 0};
    if (plane.size() != width * height * 4) {
        ADD_FAILURE() << "plane of " << plane.size() << " values for " << width << " x " << height;
        return e;
    }
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint16_t* p = &plane[(y * width + x) * 4];
            if (p[0] + p[1] + p[2] + p[3] != 0) {
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x + 1);
                e.bottom = std::min(e.bottom, y);
                e.top = std::max(e.top, y + 1);
            }
        }
    }
    return e;
}

std::vector<std::uint8_t> Levels(std::span<const std::uint16_t> plane) {
    std::vector<std::uint8_t> v(plane.size());
    for (std::size_t i = 0; i < plane.size(); ++i) {
        v[i] = viewer::InkLevel(plane[i]);
    }
    return v;
}

TEST_F(RoundTrip, EngineJobsReadBackWithSettingsInkAmountsLayersAndPreview) {
    const auto image = bandtest::TestImage(kWidth, kHeight);
    for (Config c : {Config::kColour, Config::kWhiteUnder, Config::kWhiteOnly, Config::kFilm,
                     Config::kTwoBitAcross, Config::kBlackGarment}) {
        SCOPED_TRACE(static_cast<int>(c));
        const Page page = MakePage(c);
        const auto stream = Print(page, image);
        const auto check = hvtest::printdata::CheckPrintData(stream);
        ASSERT_TRUE(check.ok) << check.Describe();
        const auto& summary = check.pages.at(0);

        viewer::CZnpFile f(u"roundtrip.znx9");
        std::u16string diag;
        std::uint32_t bg = 0x202020;
        ASSERT_EQ(f.LoadBytes(stream, diag, 0, bg), 0);
        const auto& s = f.Settings();
        EXPECT_EQ(s.jobName, "viewer job");
        EXPECT_EQ(s.platenName, "roundtrip");
        EXPECT_EQ(s.platenWidth, 7);
        EXPECT_EQ(s.platenHeight, 8);
        EXPECT_EQ(s.printCount, 3);
        EXPECT_EQ(s.saturation, 4);
        EXPECT_EQ(s.highlight, 6);
        EXPECT_EQ(s.whiteness, 400);
        EXPECT_EQ(s.backgroundBlack, page.job.blackBackground == 0 ? 1 : 0);
        EXPECT_EQ(s.inkFlags, summary.inkFlags);
        const int layout = c == Config::kColour ? 1 : c == Config::kFilm ? 3 : 2;
        EXPECT_EQ(s.inkLayout, layout);
        EXPECT_EQ(s.xResolution, page.s.horizontalClass == 3 ? 1200 : 600);
        EXPECT_EQ(s.yResolution, page.s.verticalCode == 3 ? 1200 : 600);
        EXPECT_EQ(s.colourDepth, summary.channels.back().graphics[13] & 3);
        EXPECT_EQ(s.whiteDepth, (summary.channels.back().graphics[13] >> 2) & 3);
        EXPECT_EQ(bg, layout == 1 ? 0xFFFFFFu : 0x202020u);

        // Ink amounts as the dot-count record carries them.
        const auto be32 = [&](std::size_t at) {
            const auto& d = summary.dotCount;
            return static_cast<int>(std::uint32_t{d[at]} << 24 | std::uint32_t{d[at + 1]} << 16 |
                                    std::uint32_t{d[at + 2]} << 8 | d[at + 3]);
        };
        EXPECT_EQ(s.whiteInkAmount, be32(128));
        EXPECT_EQ(s.colourInkAmount, be32(132));
        EXPECT_GT(s.whiteInkAmount + s.colourInkAmount, 0);

        // One layer entry per repeat of every block, then the Total.
        ASSERT_EQ(f.GetLayerCount(), summary.layers >= 2 ? summary.layers : 1);
        std::size_t entry = 0;
        for (const auto& ch : summary.channels) {
            const int kind = (ch.graphics[1] != 0 ? 2 : 0) + (ch.graphics[0] != 0 ? 1 : 0);
            for (int r = 0; r < ch.graphics[3]; ++r) {
                EXPECT_EQ(f.GetLayerKind(static_cast<int>(entry++)) & 0x0F, kind);
            }
        }
        const int total = static_cast<int>(entry);
        const bool both = (s.inkFlags & 0xF0) != 0 && (s.inkFlags & 0x0F) != 0;
        EXPECT_EQ(f.GetLayerKind(total), both ? 3 : 2);

        // The preview of the Total layer follows the renderer's rules pixel by pixel, shows
        // ink where the page has it and the garment where it has none.
        ASSERT_EQ(f.RenderLayer(total, false, bg), 1);
        const auto colour = Levels(f.LayerColourPlane(total));
        const auto white = Levels(f.LayerWhitePlane(total));
        const auto variant = viewer::ChoosePreviewVariant(
            s.inkLayout, s.resolutionIndex, s.backgroundBlack == 0, s.colourModeBit0 != 0);
        std::vector<std::uint8_t> want(f.PreviewBitmap().size());
        viewer::ComposePreviewRow(variant, want.data(), colour.data(),
                                  white.empty() ? nullptr : white.data(),
                                  static_cast<std::size_t>(f.Width()) * f.Height(), false, bg);
        // memcmp, not std::equal: the test's own code is built unoptimised, a byte at a time.
        ASSERT_EQ(std::memcmp(want.data(), f.PreviewBitmap().data(), want.size()), 0);
        const std::size_t corner = f.PreviewBitmap().size() - 3;  // top right: nothing printed
        const std::uint8_t garment[3] = {static_cast<std::uint8_t>(bg >> 16),
                                         static_cast<std::uint8_t>(bg >> 8),
                                         static_cast<std::uint8_t>(bg)};
        EXPECT_TRUE(std::equal(garment, garment + 3, f.PreviewBitmap().begin() + corner));
        std::size_t inked = 0;
        for (std::size_t i = 0; i + 3 <= want.size(); i += 3) {
            inked += std::memcmp(garment, want.data() + i, 3) != 0;
        }
        EXPECT_GT(inked, 100u);
    }
}

// Refreshes the fuzz target's corpus (fuzz/viewer_load/corpus) with one small job per main
// configuration: HVQ9_VIEWER_CORPUS=<folder> viewer_core_roundtrip_test.
TEST_F(RoundTrip, WritesTheFuzzCorpusWhenAsked) {
    const char* corpus = std::getenv("HVQ9_VIEWER_CORPUS");
    if (corpus == nullptr) {
        GTEST_SKIP() << "HVQ9_VIEWER_CORPUS not set";
    }
    const auto image = bandtest::TestImage(kWidth, kHeight);
    const char* names[] = {"colour", "white-under",    "white-only",
                           "film",   "two-bit-across", "black-garment"};
    for (Config c : {Config::kColour, Config::kWhiteUnder, Config::kWhiteOnly, Config::kFilm,
                     Config::kTwoBitAcross, Config::kBlackGarment}) {
        Page page = MakePage(c);
        page.job.platenValues[0] = 1200;  // two inches square keeps each replay quick
        page.job.platenValues[1] = 1200;
        const auto stream = Print(page, image);
        const auto path = std::string(corpus) + "/engine-" + names[static_cast<int>(c)] + ".znx9";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()),
                   static_cast<std::streamsize>(stream.size()));
    }
}

TEST_F(RoundTrip, AFlatBlackPageIsDarkWhereItIsPrintedAndWhiteElsewhere) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(kWidth * kHeight * 3), 0);
    const auto stream = Print(MakePage(Config::kColour), image);
    viewer::CZnpFile f(u"flat.znx9");
    std::u16string diag;
    std::uint32_t bg = 0;
    ASSERT_EQ(f.LoadBytes(stream, diag, 0, bg), 0);
    ASSERT_EQ(f.RenderLayer(0, false, bg), 1);
    const auto bmp = f.PreviewBitmap();
    // 160 x 120 pixels at 600 x 600 dpi are 20 one-bit bytes by 15 grid rows, stretched 2 x 2:
    // the page covers the first 40 columns and 30 rows from the top left corner, as on paper.
    const auto at = [&](int x, int fromTop) {
        return &bmp[(static_cast<std::size_t>(f.Height() - 1 - fromTop) * f.Width() + x) * 3];
    };
    const auto white = [&](int x, int y) {
        const std::uint8_t* p = at(x, y);
        return p[0] + p[1] + p[2] == 3 * 255;
    };
    for (int y = 2; y < 28; ++y) {
        for (int x = 2; x < 38; ++x) {
            const std::uint8_t* p = at(x, y);
            EXPECT_LT(p[0] + p[1] + p[2], 100) << x << "," << y;
        }
    }
    for (int i = 0; i < 60; ++i) {
        EXPECT_TRUE(white(44, i)) << "right of the page, row " << i;
        EXPECT_TRUE(white(i, 34)) << "under the page, column " << i;
    }
}

// A black page of 160 x 120 pixels (4/15 x 1/5 inch at the engine's 600 dpi) covers the same
// part of the platen in every resolution pair the driver writes: the grid has 150 rows per inch
// and 150 one-bit or 300 two-bit columns per inch (two-bit colour from the film halftone).
TEST_F(RoundTrip, EveryPrinterResolutionKeepsThePageSizeOnThePlaten) {
    struct Case {
        std::int32_t horizontalClass, verticalCode;
        bool film;
        int xres, yres, columns;
    };
    const std::vector<std::uint8_t> image(static_cast<std::size_t>(kWidth * kHeight * 3), 0);
    for (const Case& c : {Case{0, 0, false, 600, 600, 40}, Case{0, 0, true, 600, 600, 80},
                          Case{3, 0, false, 1200, 600, 40}, Case{3, 4, false, 1200, 900, 40},
                          Case{3, 3, false, 1200, 1200, 40}, Case{3, 3, true, 1200, 1200, 80}}) {
        SCOPED_TRACE(testing::Message() << c.xres << " x " << c.yres << (c.film ? " film" : ""));
        Page page = MakePage(c.film ? Config::kFilm : Config::kColour);
        page.s.horizontalClass = c.horizontalClass;
        page.s.verticalCode = c.verticalCode;
        const auto stream = Print(page, image);
        viewer::CZnpFile f(u"size.znx9");
        std::u16string diag;
        std::uint32_t bg = 0;
        ASSERT_EQ(f.LoadBytes(stream, diag, 0, bg), 0);
        EXPECT_EQ(f.Settings().xResolution, c.xres);
        EXPECT_EQ(f.Settings().yResolution, c.yres);
        EXPECT_EQ(f.Settings().colourDepth != 0, c.film);
        const Extent e = InkedExtent(f, 0);
        ASSERT_LT(e.left, e.right);
        EXPECT_NEAR(static_cast<double>(e.right - e.left), c.columns, 1);
        EXPECT_NEAR(static_cast<double>(e.top - e.bottom), 30, 1);
    }
}

// A black square near the far corner of a 2 x 1 inch platen, on a page as large as the platen,
// lands in the same place of the planes at every resolution code the driver writes: the planes
// cover the whole platen, and nothing is cut at half its width or height.
TEST_F(RoundTrip, InkNearTheFarCornerOfThePlatenKeepsItsPlaceAtEveryResolution) {
    constexpr int kPageWidth = 1200, kPageHeight = 600;  // the platen at 600 dpi
    constexpr int kLeft = 1080, kRight = 1140, kTop = 540, kBottom = 570;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(kPageWidth * kPageHeight * 3), 255);
    for (int y = kTop; y < kBottom; ++y) {
        std::fill_n(image.begin() + (y * kPageWidth + kLeft) * 3, (kRight - kLeft) * 3, 0);
    }
    struct Case {
        int code;
        std::int32_t horizontalClass, verticalCode, qualityVariant;
        bool film;
    };
    for (const Case& c : {Case{0, 0, 0, 1, false}, Case{0, 0, 0, 1, true}, Case{1, 3, 3, 1, false},
                          Case{1, 3, 3, 1, true}, Case{2, 3, 4, 1, false}, Case{3, 3, 0, 1, false},
                          Case{4, 3, 3, 0, false}, Case{5, 3, 3, 2, false}}) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << (c.film ? " film" : ""));
        Page page = MakePage(c.film ? Config::kFilm : Config::kColour);
        page.job.platenValues[0] = 1200;
        page.job.platenValues[1] = 600;
        page.s.horizontalClass = c.horizontalClass;
        page.s.verticalCode = c.verticalCode;
        page.s.qualityVariant = c.qualityVariant;
        const auto stream =
            viewertest::PrintPage(page, kPageWidth, kPageHeight, 100, [&](int y, int) {
                return image.data() + static_cast<std::size_t>(y * kPageWidth * 3);
            });
        ASSERT_FALSE(stream.empty());
        viewer::CZnpFile f(u"corner.znx9");
        std::u16string diag;
        std::uint32_t bg = 0;
        ASSERT_EQ(f.LoadBytes(stream, diag, 0, bg), 0) << std::string(diag.begin(), diag.end());
        EXPECT_EQ(f.Settings().resolutionIndex, c.code);
        EXPECT_EQ(f.Settings().colourDepth != 0, c.film);
        // 150 rows per inch, and 150 one-bit or 300 two-bit columns per inch.
        const int perInch = f.Settings().colourDepth != 0 ? 300 : 150;
        ASSERT_EQ(f.Width(), 2 * perInch);
        ASSERT_EQ(f.Height(), 150);
        const Extent e = InkedExtent(f, static_cast<int>(f.GetLayerCount()));
        ASSERT_LT(e.left, e.right);
        const auto columns = [&](int px) { return px * f.Width() / kPageWidth; };
        const auto rowsUp = [&](int px) { return f.Height() - px * f.Height() / kPageHeight; };
        EXPECT_NEAR(static_cast<double>(e.left), columns(kLeft), 2);
        EXPECT_NEAR(static_cast<double>(e.right), columns(kRight), 2);
        EXPECT_NEAR(static_cast<double>(e.bottom), rowsUp(kBottom), 2);
        EXPECT_NEAR(static_cast<double>(e.top), rowsUp(kTop), 2);
    }
}

}  // namespace
