// A picture of fine colour detail on the 14x16 platen: its preview (138 x 159) hardly
// compresses, and with it the end record's trailer length would pass its 16 bits. The page goes
// with an empty preview record; the checker and the viewer's reader take it as it is.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imgprcs/band/preview.h"
#include "imgprcs/line_set.h"
#include "imgprcs/printdata_writer.h"
#include "imgprcs/records.h"
#include "page_runner_testing.h"
#include "testing/printdata_check.h"
#include "viewer/znp_file.h"

namespace {

namespace pd = imgprcs::printdata;

constexpr int kPlatenWidth = 8400, kPlatenHeight = 9600;  // 14 x 16 inches at 600 dpi
// Two by two grid cells of this platen (30 dots each): about one picture pixel, so that the
// picture's pixels are as random as the blocks.
constexpr int kBlock = 60;

// The preview of random colour blocks over the whole platen.
std::vector<std::uint8_t> NoisePreview(const ImgJobParams& job, const ImgProcessSettings& s) {
    imgprcs::band::PngPreview preview(job, s, kPlatenWidth);
    EXPECT_TRUE(preview.enabled());
    EXPECT_EQ(preview.geometry()->pictureWidth, 138);
    EXPECT_EQ(preview.geometry()->pictureHeight, 159);
    std::mt19937 rng(58);
    const int columns = kPlatenWidth / kBlock;
    std::vector<std::uint8_t> colours(static_cast<std::size_t>(columns) * 3);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(kPlatenWidth) * kBlock * 3);
    for (int y = 0; y < kPlatenHeight; y += kBlock) {
        for (auto& c : colours) {
            c = static_cast<std::uint8_t>(rng() % 255);  // never pure white, which is skipped
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::size_t x = i / 3 % kPlatenWidth;
            rows[i] = colours[x / kBlock * 3 + i % 3];
        }
        EXPECT_EQ(preview.AddBand(rows.data(), nullptr, kPlatenWidth, kBlock, y), 0);
    }
    return preview.Png();
}

TEST(LargePreview, APreviewThatDoesNotFitTheTrailerGoesEmpty) {
    ImgJobParams job{};
    job.platenValues[0] = kPlatenWidth;
    job.platenValues[1] = kPlatenHeight;
    job.compressMode = 1;
    job.rleThreshold = 99;
    job.copies = 1;
    imgprcs::SetText(job.platenName, "14x16");
    imgprcs::SetText(job.jobName, "noise");
    ImgProcessSettings s{};
    s.outputArrangement = 2;
    const auto png = NoisePreview(job, s);
    ASSERT_FALSE(png.empty());
    // One channel: 152 + 32 + the padded record; past 65535, so the picture cannot go.
    ASSERT_GT(pd::TrailerLength(1, 8 + png.size()), 0xFFFFu) << png.size() << " PNG bytes";

    bandtest::Streams out;
    pd::PageWriter::Setup setup;
    setup.page = {job, s, 0};
    imgprcs::ChannelDescriptor colour;
    colour.carriesColour = 1;
    setup.channels = {colour};
    setup.totalLayers = 1;
    setup.rowBytes = kPlatenWidth / 8;
    setup.context = &out;
    setup.callback = &bandtest::Streams::Write;
    setup.dump = false;
    std::unique_ptr<pd::PageWriter> writer;
    ASSERT_EQ(pd::PageWriter::Open(setup, writer), 0);
    auto lines = imgprcs::LineSet::Create(200, setup.rowBytes, 5, false);
    for (std::size_t l = 0; l < lines->size(); ++l) {
        for (int p = 0; p < 4; ++p) {
            (*lines)[l].Write8(p)[l % 1000] = 0xF0;
        }
        ASSERT_EQ(writer->WriteLine((*lines)[l], 0), 0);
    }
    ASSERT_EQ(writer->EndPage(0, png), 0);
    ASSERT_EQ(writer->EndJob(), 0);
    const auto& stream = out.s[0];

    const auto report = hvtest::printdata::CheckPrintData(stream);
    ASSERT_TRUE(report.ok) << report.Describe();
    EXPECT_EQ(report.pages.at(0).previewBytes, 0u);
    EXPECT_EQ(report.pages.at(0).trailerLength, 152 + 32 + 8);

    viewer::CZnpFile file(u"noise.znx9");
    std::u16string diagnostic;
    std::uint32_t background = 0xFFFFFF;
    ASSERT_EQ(file.LoadBytes(stream, diagnostic, 0, background), 0);
    EXPECT_EQ(file.Settings().platenWidth, 14);
    EXPECT_EQ(file.Settings().platenHeight, 16);
    EXPECT_EQ(file.RenderLayer(file.GetLayerCount(), false, background), 1);
}

}  // namespace
