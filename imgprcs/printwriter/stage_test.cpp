// The engine's print-data stage from the job records, every stream checked by the checker.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imgprcs/printdata_stage.h"
#include "platform/registry.h"
#include "test_preview.h"
#include "testing/printdata_check.h"
#include "testing/temp_root.h"

namespace pd = imgprcs::printdata;
using hvtest::printdata::CheckPrintData;
using imgprcs::LineSet;

namespace page_output_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Bytes in one plane row, also given as the page's halftone line width.
constexpr std::int32_t kRowBytes = 64;
using printdata_test::kPng;

// Stream 0 spooled, 1 to 3 kept until flushed, padded on request.
struct Recorder {
    // Streams 1 to 3 keep their bytes until a flush call appends them to streams[0] and clears
    // them.
    Bytes streams[4];
    std::size_t calls = 0;
    static std::int32_t Write(const void* data, std::uint32_t length, void* context,
                              std::int32_t pad, std::int32_t stream, std::int32_t flush) {
        auto* self = static_cast<Recorder*>(context);
        ++self->calls;
        // Any other stream number fails with -1, which the writer reports as a failed write.
        if (stream < 0 || stream > 3) {
            return -1;
        }
        if (flush != 0) {
            self->streams[0].insert(self->streams[0].end(), self->streams[stream].begin(),
                                    self->streams[stream].end());
            self->streams[stream].clear();
            return 0;
        }
        Bytes& out = self->streams[stream];
        const auto* p = static_cast<const std::uint8_t*>(data);
        out.insert(out.end(), p, p + length);
        // Pads the whole buffer, not just this write, to a multiple of 4; for example, 6 bytes
        // grow to 8.
        while (pad != 0 && out.size() % 4 != 0) {
            out.push_back(0);
        }
        return 0;
    }
};

// Five planes per line, with about one byte in four random and the rest zero; the fixed seed makes
// the data the same on each run.
std::unique_ptr<LineSet> MakeLines(std::size_t count, std::uint32_t seed) {
    auto set = LineSet::Create(count, kRowBytes, 5, false);
    std::mt19937 rng(seed);
    for (std::size_t l = 0; l < count; ++l) {
        for (int p = 0; p < 5; ++p) {
            for (auto& b : (*set)[l].Write8(p)) {
                b = rng() % 4 == 0 ? static_cast<std::uint8_t>(rng()) : 0;
            }
        }
    }
    return set;
}

// Only carriesColour is set; all other descriptor fields keep their defaults.
imgprcs::ChannelDescriptor Colour() {
    imgprcs::ChannelDescriptor d;
    d.carriesColour = 1;
    return d;
}

// A preview builder stand-in whose picture the page output asks for through its source.
class StubPreview : public imgprcs::PreviewBuilder {
  public:
    // Accepts every band; the picture written comes from the callback that returns kPng.
    std::int32_t AddBand(const std::uint8_t*, const std::uint8_t*, std::int32_t, std::int32_t,
                         std::int32_t) override {
        return 0;
    }
    std::int32_t Release() override { return 0; }
};

TEST(PrintDataWriter, EngineStageWritesAPageFromTheJobRecords) {
    hvtest::TempRoot root;
    // The final expectation depends on this SetupMode value of 4.
    ASSERT_TRUE(hv::registry::SetValue("HKLM\\SOFTWARE\\Orvanta\\HVQ-9 LX Tools", "SetupMode",
                                       hv::registry::Value::Dword(4)));
    ImgJobParams job{};
    ImgProcessSettings settings{};
    job.inkMode = 2;
    job.whitePrinting = 1;
    job.compressMode = 2;
    job.rleThreshold = 99;
    job.copies = 1;
    std::memcpy(job.jobName, "stage", 5);
    settings.verticalCode = 3;
    settings.outputArrangement = 2;
    settings.halftoneType = 3;
    settings.printMode.whiteInk = 1;
    settings.printMode.whiteMode = 2;
    settings.printMode.whiteness = 400;
    settings.printMode.whiteVariant = 4;
    imgprcs::ChannelConfig config;
    // Fills the channel list and layer count that the page context takes over.
    ASSERT_EQ(imgprcs::ConfigureChannels(job, settings, config), 0);
    imgprcs::PageContext page;
    page.job = &job;
    page.settings = &settings;
    page.halftoneLineWidth = kRowBytes;
    page.channels = config.channels;
    page.totalLayers = config.totalLayers;
    Recorder rec;
    page.context = &rec;
    page.callback = &Recorder::Write;
    // Starts at 1 so that a 0 afterwards shows MakePageOutput set it.
    std::int32_t code = 1;
    int asked = 0;
    // asked counts preview requests; the test expects exactly one for the page.
    auto output = pd::MakePageOutput(page, code, [&](imgprcs::PreviewBuilder&) {
        ++asked;
        return kPng;
    });
    ASSERT_EQ(code, 0);
    ASSERT_NE(output, nullptr);
    const auto channels = static_cast<std::int32_t>(config.channels.size());
    ASSERT_EQ(output->BeginPage(channels), 0);
    auto lines = MakeLines(12, 9);
    for (std::size_t l = 0; l < lines->size(); ++l) {
        for (std::int32_t c = 0; c < channels; ++c) {
            // Each line goes to every channel in turn, with channel as the inner loop.
            ASSERT_EQ(output->WriteLine(c, (*lines)[l], 0), 0);
        }
    }
    StubPreview preview;
    ASSERT_EQ(output->EndPage(channels, &preview), 0);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(output->EndJob(channels), 0);
    // After EndJob, an index equal to the channel count is out of range and returns -241.
    EXPECT_EQ(output->WriteLine(channels, (*lines)[0], 0), -241);  // no such channel
    EXPECT_EQ(output->Release(), 0);
    // The checker parses streams[0], which holds every stream once flushed.
    const auto report = CheckPrintData(rec.streams[0]);
    ASSERT_TRUE(report.ok) << report.Describe();
    const auto& p = report.pages[0];
    EXPECT_EQ(p.channels.size(), config.channels.size());
    EXPECT_EQ(p.previewBytes, kPng.size());
    // White variant 4, first drop factor, quality 0: the "SetupMode" bit 4 picks 59.
    EXPECT_EQ(p.channels[0].graphics[2], 59);
}

// With halftone type 6, every call succeeds, yet the callback is never invoked.
TEST(PrintDataWriter, EngineStageOfATransferPageWritesNothing) {
    ImgJobParams job{};
    ImgProcessSettings settings{};
    settings.halftoneType = 6;
    const imgprcs::ChannelDescriptor colour = Colour();
    imgprcs::PageContext page;
    page.job = &job;
    page.settings = &settings;
    page.halftoneLineWidth = kRowBytes;
    // A span over the single descriptor declared above.
    page.channels = {&colour, 1};
    page.totalLayers = 1;
    Recorder rec;
    page.context = &rec;
    page.callback = &Recorder::Write;
    std::int32_t code = 1;
    auto output = pd::MakePageOutput(page, code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(output->BeginPage(0), 0);
    auto lines = MakeLines(2, 1);
    EXPECT_EQ(output->WriteLine(0, (*lines)[1], 0), 0);
    EXPECT_EQ(output->EndPage(0, nullptr), 0);
    EXPECT_EQ(output->EndJob(0), 0);
    EXPECT_EQ(rec.calls, 0u);
}

}  // namespace
}  // namespace page_output_test
