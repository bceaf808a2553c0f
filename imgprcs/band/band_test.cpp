// The band core through the engine handle: every main configuration gives a stream the checker
// accepts; band heights and thread counts do not change a byte; the preview shows the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "colour_files_testing.h"
#include "imgprcs/band/engine_stages.h"
#include "imgprcs/band/line_processor.h"
#include "imgprcs/band/preview.h"
#include "imgprcs/band/transfer.h"
#include "imgprcs/engine.h"
#include "page_runner_testing.h"
#include "platform/folders.h"
#include "testing/page_records.h"
#include "testing/printdata_check.h"
#include "testing/temp_root.h"
#include "without_clock_testing.h"

namespace imgprcs::band {
namespace {

// The page is 96 by 72 pixels of 3 bytes each; 96 divides by 8, which the halftone line width
// kWidth / 8 = 12 below relies on.
constexpr int kWidth = 96;
constexpr int kHeight = 72;

using Config = hvtest::InkSetup;
using Page = hvtest::PageRecords;

// Every configuration except plain colour uses the white-capable table pair. Halftone type 6 is
// the default that tests override through page.settings.halftoneType.
Page MakePage(Config c, int verticalCode) {
    const bool white = c != Config::kColour;
    return hvtest::PageBuilder()
        .JobName("band")
        .Resolution(0, verticalCode)
        .Halftone(6)
        .ColourTables(white ? "c10.znc" : "c6.znc", white ? "l3.znl" : "l2.znl")
        .WhiteReduction(false)
        .Inks(c)
        .Build();
}

// Offsets where two streams differ (at most a few).
std::vector<std::size_t> Differences(const std::vector<std::uint8_t>& a,
                                     const std::vector<std::uint8_t>& b) {
    // Only the first 8 mismatches over the common length are kept, and SIZE_MAX is appended when
    // the lengths differ. An empty result therefore means byte-identical streams; for example,
    // 100- and 101-byte streams that agree on 100 bytes give {SIZE_MAX}.
    std::vector<std::size_t> d;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()) && d.size() < 8; ++i) {
        if (a[i] != b[i]) {
            d.push_back(i);
        }
    }
    if (a.size() != b.size()) {
        d.push_back(SIZE_MAX);
    }
    return d;
}

using bandtest::WithoutClock;

// `code` is the first nonzero code among open, bands, end page and close; `stream` is output
// stream 0 only.
struct Result {
    std::int32_t code = 0;
    std::vector<std::uint8_t> stream;
};

Options Threads(int n) {
    Options o;
    o.threads = n;
    return o;
}

// A band whose pixels are all white (255) goes in as null rows when `nullWhite` is set, as the
// render host passes a band with nothing drawn.
Result RunPage(const Page& page, const std::vector<std::uint8_t>& image, int band,
               const Options& options, bool nullWhite = false) {
    // The image is fed in bands of `band` rows, with the last one shorter: band 7 over 72 rows
    // gives ten bands of 7 and one of 2. A band above 72, such as 256, makes the whole page one
    // band.
    Result res;
    bandtest::Streams out;
    const Stages stages = EngineStages(options);
    std::int32_t err = 0;
    ImgProcessParam* h =
        OpenPage(stages, page.job, &page.settings, kWidth, &out, &bandtest::Streams::Write, &err);
    // Either form of invalid handle counts as a failed open, and the open's error is returned with
    // an empty stream.
    if (IsInvalidHandle(h) || h == ZN_INVALID_HANDLE) {
        res.code = err;
        return res;
    }
    for (int y = 0; y < kHeight && res.code == 0; y += band) {
        const int rows = std::min(band, kHeight - y);
        const auto header = bandtest::Header(kWidth, rows);
        // Rows are 3 bytes per pixel, so band row y starts at byte y * 96 * 3.
        const std::uint8_t* data = image.data() + static_cast<std::size_t>(y * kWidth * 3);
        // Only a band whose every byte is 255 becomes null. A band with any ink goes in as pixels,
        // white rows included.
        if (nullWhite &&
            std::all_of(data, data + rows * kWidth * 3, [](std::uint8_t v) { return v == 255; })) {
            data = nullptr;
        }
        res.code = ProcessBand(h, data, &header, y, 0, 0, false);
    }
    // EndPage runs only when every band succeeded.
    if (res.code == 0) {
        res.code = EndPage(h, 0);
    }
    // ClosePage is called after every successful open, even after a failure. Its code is kept only
    // if nothing earlier failed.
    const std::int32_t closed = ClosePage(h);
    if (res.code == 0) {
        res.code = closed;
    }
    res.stream = out.s[0];
    return res;
}

class BandCore : public ::testing::Test {
  protected:
    // root_ is built with the fixture, before SetUp runs, so the colour tables land in that test's
    // own driver folder.
    void SetUp() override { colourtest::WriteBasicSet(hv::folders::DriverDir()); }
    hvtest::TempRoot root_;
};

TEST_F(BandCore, EveryConfigurationGivesACheckedStreamForAnyBandHeightAndThreadCount) {
    const auto image = bandtest::TestImage(kWidth, kHeight);
    struct Case {
        Config config;
        int compression;  // zlib where the rows come from both white and colour
    };
    const Case cases[] = {{Config::kColour, 1}, {Config::kWhiteUnder, 1}, {Config::kWhiteOnly, 1},
                          {Config::kFilm, 1},   {Config::kColour, 2},     {Config::kWhiteUnder, 2}};
    for (const Case& c : cases) {
        for (int vc : {0, 3, 4}) {
            SCOPED_TRACE("config " + std::to_string(static_cast<int>(c.config)) + " vc " +
                         std::to_string(vc) + " compression " + std::to_string(c.compression));
            Page page = MakePage(c.config, vc);
            page.job.compressMode = c.compression;
            // This whole-page run on 3 threads is the reference. Every split and every thread
            // count below must match it byte for byte once WithoutClock has been applied to both
            // streams.
            const Result whole = RunPage(page, image, 256, Threads(3));
            ASSERT_EQ(whole.code, 0);
            const auto r = hvtest::printdata::CheckPrintData(whole.stream);
            ASSERT_TRUE(r.ok) << r.Describe();
            ASSERT_EQ(r.pages.size(), 1u);
            EXPECT_GT(r.pages[0].previewBytes, 0u);
            const std::vector<std::uint8_t> wholeBytes = WithoutClock(whole.stream);
            // Code 4 starts each band with one output line, so only even band heights keep
            // the page's alternation.
            const std::vector<int> bands =
                vc == 4 ? std::vector<int>{2, 64, 128} : std::vector<int>{1, 7, 64};
            // Band heights 1 and 7 do not divide 72, so short final bands are covered as well as
            // full ones.
            for (int band : bands) {
                const Result split = RunPage(page, image, band, Threads(3));
                ASSERT_EQ(split.code, 0);
                EXPECT_EQ(Differences(WithoutClock(split.stream), wholeBytes),
                          std::vector<std::size_t>{})
                    << "band " << band;
            }
            // One thread does everything, zlib rows included, in the order of the page; more
            // threads than tasks change nothing either.
            for (int threads : {1, 2, 8}) {
                // bands[1] is 64 in both lists, so each thread count runs one full band and one
                // band of 8.
                const Result other = RunPage(page, image, bands[1], Threads(threads));
                ASSERT_EQ(other.code, 0);
                EXPECT_EQ(Differences(WithoutClock(other.stream), wholeBytes),
                          std::vector<std::size_t>{})
                    << threads << " threads";
            }
        }
    }
}

TEST_F(BandCore, NullBandsPrintAsTheWhiteRowsTheyStandFor) {
    // White rows at the top, in the middle and at the end, so that each band height meets
    // null bands in all three places and white rows inside bands that have ink.
    auto image = bandtest::TestImage(kWidth, kHeight);
    // Rows 0–9, 28–43 and 60–71 are made white. With band 7, the bands at rows 0, 28, 35, 63 and
    // 70 go in as null; with band 64, only the band at rows 64–71 does.
    for (int y = 0; y < kHeight; ++y) {
        if (y < 10 || (y >= 28 && y < 44) || y >= 60) {
            std::fill_n(image.begin() + y * kWidth * 3, kWidth * 3, std::uint8_t{255});
        }
    }
    struct Case {
        Config config;
        int halftoneType;
        int verticalCode;
    };
    const Case cases[] = {
        {Config::kColour, 6, 0},     {Config::kColour, 0, 3},     {Config::kWhiteUnder, 6, 0},
        {Config::kWhiteUnder, 0, 4}, {Config::kWhiteUnder, 2, 3}, {Config::kWhiteOnly, 1, 0},
        {Config::kFilm, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("config " + std::to_string(static_cast<int>(c.config)) + " type " +
                     std::to_string(c.halftoneType) + " vc " + std::to_string(c.verticalCode));
        Page page = MakePage(c.config, c.verticalCode);
        page.settings.halftoneType = c.halftoneType;
        // The reference passes the white rows as real 255 pixels. Only the split runs pass
        // nullWhite, so any difference comes from the null bands.
        const Result whole = RunPage(page, image, kHeight, Threads(3));
        ASSERT_EQ(whole.code, 0);
        ASSERT_TRUE(hvtest::printdata::CheckPrintData(whole.stream).ok);
        const std::vector<std::uint8_t> wholeBytes = WithoutClock(whole.stream);
        // Code 4 again uses even band heights only, for the alternation noted in the first test.
        const std::vector<int> bands =
            c.verticalCode == 4 ? std::vector<int>{2, 8, 64} : std::vector<int>{1, 7, 64};
        for (int band : bands) {
            const Result split = RunPage(page, image, band, Threads(3), true);
            ASSERT_EQ(split.code, 0);
            EXPECT_EQ(Differences(WithoutClock(split.stream), wholeBytes),
                      std::vector<std::size_t>{})
                << "band " << band;
        }
    }
}

TEST_F(BandCore, MatrixDiffusionPagesAreTheSameInOnePassAndInPlaneTasks) {
    // Types 3 and 5 read their parameters from the driver folder.
    const std::string params =
        "600,300,0,1023,682,341,0,388\n600,300,0,1023,682,341,0,388\n"
        "600,300,0,1023,682,341,0,388\n600,300,0,1023,682,341,0,388\n"
        "600,300,0,1023,682,341,0,388\n128,80,3,5\n";
    // The same parameter text is written under both names that halftone types 3 and 5 read.
    for (const char* name : {"HVQ9_CO.znbh", "HVQ9_WCMYK.znbh"}) {
        hvtest::WriteFile(hv::folders::DriverDir() / name, params);
    }
    const auto image = bandtest::TestImage(kWidth, kHeight);
    for (Config c : {Config::kColour, Config::kWhiteUnder}) {
        for (int type : {2, 3, 5}) {
            SCOPED_TRACE("config " + std::to_string(static_cast<int>(c)) + " type " +
                         std::to_string(type));
            Page page = MakePage(c, 3);
            page.settings.halftoneType = type;
            // Whole lines in one task on any number of threads; that a task per plane gives
            // the same dots is the halftone threads test's.
            const Result one = RunPage(page, image, 7, Threads(1));
            ASSERT_EQ(one.code, 0);
            ASSERT_TRUE(hvtest::printdata::CheckPrintData(one.stream).ok);
            const std::vector<std::uint8_t> oneBytes = WithoutClock(one.stream);
            for (int threads : {3, 4, 8}) {
                const Result other = RunPage(page, image, 7, Threads(threads));
                ASSERT_EQ(other.code, 0);
                EXPECT_EQ(Differences(WithoutClock(other.stream), oneBytes),
                          std::vector<std::size_t>{})
                    << threads << " threads";
            }
        }
    }
}

TEST_F(BandCore, APageWhoseWorkersCannotStartIsTheSameOnTheCallingThread) {
    const auto image = bandtest::TestImage(kWidth, kHeight);
    Page page = MakePage(Config::kWhiteUnder, 3);
    page.job.compressMode = 2;
    const Result serial = RunPage(page, image, 64, Threads(1));
    ASSERT_EQ(serial.code, 0);
    // The workers start at open, before any band; none starting leaves the caller to do all.
    Options options = Threads(8);
    // Every attempt to start a worker throws resource_unavailable_try_again. The page must still
    // open and give the same stream as the one-thread run with the same band height and zlib mode.
    options.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    const Result r = RunPage(page, image, 64, options);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(Differences(WithoutClock(r.stream), WithoutClock(serial.stream)),
              std::vector<std::size_t>{});
}

// Counts the output lines a band core gives for `lines` input lines, with the drain.
struct Counted {
    int band = 0;     // lines handed on during the band
    int skipped = 0;  // skip lines of the band
    int drained = 0;  // lines of the page-end drain
};

// Drives the line processor's stages directly rather than through the handle: colour, ring and
// halftone over `lines` input lines, then the page-end drain. Band lines are counted by their Skip
// flag. The drain calls FlushStep until it reports done, and a further FlushStep must return
// kErrFlushEmpty.
Counted CountLines(int verticalCode, int reach, int lines) {
    // Code 4 builds the page as code 3, then overrides verticalCode. The reach sets both outline
    // radii.
    Page page = MakePage(Config::kWhiteUnder, verticalCode == 4 ? 3 : verticalCode);
    page.settings.verticalCode = verticalCode;
    page.settings.printMode.outlineRadius1 = reach;
    page.settings.printMode.outlineRadius2 = reach;
    ChannelConfig config;
    EXPECT_EQ(ConfigureChannels(page.job, page.settings, config), 0);
    PageContext ctx;
    ctx.job = &page.job;
    ctx.settings = &page.settings;
    ctx.pageWidth = kWidth;
    ctx.rasterWidth = kWidth;
    ctx.halftoneLineWidth = kWidth / 8;
    ctx.channels = config.channels;
    std::int32_t code = 0;
    auto core = MakeLineProcessor(ctx, code);
    EXPECT_EQ(code, 0);
    Counted n;
    if (!core) {
        return n;
    }
    // g counts output lines per two input lines. With 5 lines, `out` holds 5 at code 0, 15 / 2 = 7
    // at code 4, and 10 at code 3.
    const int g = verticalCode == 0 ? 2 : (verticalCode == 4 ? 3 : 4);
    auto sep = LineSet::Create(static_cast<std::size_t>(lines), kWidth, 5, true);
    auto ord = LineSet::Create(static_cast<std::size_t>(lines), kWidth, 5, true);
    auto out = LineSet::Create(static_cast<std::size_t>(lines * g / 2), kWidth / 8, 5, false);
    const auto image = bandtest::TestImage(kWidth, lines);
    EXPECT_EQ(core->ColourStage(image.data(), nullptr, 0, lines, *sep, 0), 0);
    EXPECT_EQ(core->RingStage(*sep, *ord, lines), 0);
    EXPECT_EQ(core->HalftoneStage(*ord, *out, lines, verticalCode), 0);
    for (std::size_t i = 0; i < out->size(); ++i) {
        ((*out)[i].Skip() ? n.skipped : n.band) += 1;
    }
    bool done = false;
    EXPECT_EQ(core->StartFlush(done), 0);
    int flushed = 0;
    while (!done) {
        EXPECT_EQ(core->FlushStep(done), 0);
        // Halftone lines drained per flush step are 1 at code 0, alternately 1 and 2 at code 4,
        // and 2 otherwise.
        const int times = verticalCode == 0 ? 1 : (verticalCode == 4 ? 1 + flushed % 2 : 2);
        ++flushed;
        for (int t = 0; t < times; ++t) {
            bool ht = false;
            EXPECT_EQ(core->HalftoneFlushLine(ht), 0);
            n.drained += ht ? 1 : 0;
        }
    }
    bool more = false;
    EXPECT_EQ(core->FlushStep(more), kErrFlushEmpty);
    EXPECT_EQ(core->Release(), 0);
    return n;
}

TEST_F(BandCore, RingDelaysByTheReachAndThePageEndDrainsItForEachOrdering) {
    struct Case {
        int verticalCode, reach, lines;
        Counted want;
    };
    // In each case, band plus skipped equals the size of `out`, and skipped equals drained. For
    // code 0, reach 2, 5 lines: 3 lines come out at once, 2 are skip lines, and the drain gives
    // the 2 held back.
    const Case cases[] = {
        {0, 0, 5, {5, 0, 0}}, {0, 2, 5, {3, 2, 2}}, {4, 2, 5, {4, 3, 3}},
        {3, 2, 5, {6, 4, 4}}, {3, 0, 3, {6, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("vc " + std::to_string(c.verticalCode) + " reach " + std::to_string(c.reach));
        const Counted n = CountLines(c.verticalCode, c.reach, c.lines);
        EXPECT_EQ(n.band, c.want.band);
        EXPECT_EQ(n.skipped, c.want.skipped);
        EXPECT_EQ(n.drained, c.want.drained);
    }
}

TEST(GreyRow, WeighsTheThreeBytes) {
    const std::uint8_t in[3] = {10, 20, 30};
    std::uint8_t out[3] = {};
    // All three output bytes get one grey. Expecting 18 rather than the plain mean of 20 pins the
    // unequal weighting.
    GreyRow(in, out, 1);
    EXPECT_EQ(out[0], 18);
    EXPECT_EQ(out[1], 18);
    EXPECT_EQ(out[2], 18);
}

// A transfer file for a 200-pixel page: one row of 200 equal greys at line 3.
std::vector<std::uint8_t> MaskFile() {
    bandtest::Streams out;
    std::int32_t code = 1;
    auto maker = TransferFileMaker::Create(&out, &bandtest::Streams::Write, 200, 1, 2, code);
    EXPECT_EQ(code, 0);
    std::vector<std::uint8_t> rows(TransferRowStride(200) * 2, 255);
    for (std::size_t x = 0; x < 200 * 3; ++x) {
        rows[x] = 100;  // grey 100
    }
    EXPECT_EQ(maker->AddBand(rows.data(), 200, 2, 3), 0);
    return out.s[0];
}

TEST_F(BandCore, TransferFileRoundTripAndDamagedFilesGiveTheReadersCodes) {
    const auto good = MaskFile();
    // Header, line record, row head and the 4 PackBits bytes (0x82 v, 0xB8 v).
    ASSERT_EQ(good.size(), 16u + 16u + 12u + 4u);
    EXPECT_EQ(good[44], 0x82);
    EXPECT_EQ(good[46], 0xB8);
    struct Case {
        const char* name;
        std::size_t offset;  // byte to change, or SIZE_MAX: cut the file to `value` bytes
        int value;
        std::int32_t open, band;
    };
    const Case cases[] = {
        {"intact", SIZE_MAX, 48, 0, 0},
        {"short header", SIZE_MAX, 10, kErrMaskHeader, 0},
        {"header code", 2, 1, kErrMaskHeader, 0},
        {"line code", 19, 0x55, 0, kErrMaskLineRecord},
        {"cut line record", SIZE_MAX, 20, 0, kErrMaskLineRecord},
        {"row code", 35, 0x58, 0, kErrMaskRowRecord},
        {"row too long", 39, 250, 0, kErrMaskRowLength},
        {"cut row data", SIZE_MAX, 46, 0, kErrMaskRowShort},
        {"run too long", 46, 0xB7, 0, kErrMaskRowData},
        {"run past the row", 44, 0x81, 0, kErrMaskRowData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = good;
        // For cut cases, `value` is the new length; 48 leaves the intact file unchanged.
        if (c.offset == SIZE_MAX) {
            bytes.resize(static_cast<std::size_t>(c.value));
        } else {
            bytes[c.offset] = static_cast<std::uint8_t>(c.value);
        }
        const auto file = hv::folders::DriverDir() / "m.zntr";
        hvtest::WriteFile(file, std::string(bytes.begin(), bytes.end()));
        std::int32_t code = 1;
        auto reader = TransferFileReader::Open(file, code);
        EXPECT_EQ(code, c.open);
        if (!reader) {
            continue;
        }
        // The mask starts zeroed, so the 255 lines expected below must have been written by the
        // reader as the white it gives for absent rows.
        std::vector<std::uint8_t> mask(200 * 6, 0);
        // A width other than the file's is refused before anything is read, and the next read
        // still gets the case's own code.
        EXPECT_EQ(reader->ReadBand(201, 0, 1, mask.data()), kErrMaskWidth);
        EXPECT_EQ(reader->ReadBand(200, 0, 6, mask.data()), c.band);
        if (c.band == 0) {
            for (int y = 0; y < 6; ++y) {
                EXPECT_EQ(mask[static_cast<std::size_t>(y * 200 + 199)], y == 3 ? 100 : 255);
            }
        }
        EXPECT_EQ(reader->Release(), 0);
    }
}

TEST(Preview, GeometryOfListedSmallAndUnlistedPlatens) {
    struct Case {
        std::int32_t w, h, gw, gh, pw, ph;
    };
    // The 6000 square and the 50 by 40 platen both give a 138 by 163 picture, and the smaller one
    // gets a 1 by 1 grid. A zero width gives no geometry.
    const Case cases[] = {
        {4200, 4800, 280, 320, 138, 157}, {6000, 6000, 80, 80, 138, 163}, {50, 40, 1, 1, 138, 163}};
    for (const Case& c : cases) {
        const auto g = PreviewGeometryOf(c.w, c.h);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->gridWidth, c.gw);
        EXPECT_EQ(g->gridHeight, c.gh);
        EXPECT_EQ(g->pictureWidth, c.pw);
        EXPECT_EQ(g->pictureHeight, c.ph);
    }
    EXPECT_FALSE(PreviewGeometryOf(0, 4800));
}

TEST(Preview, KnockedOutAndBlankPixelsShowTheBackgroundOfEachInkMode) {
    ImgJobParams job{};
    job.platenValues[0] = 6000;
    job.platenValues[1] = 6000;
    ImgProcessSettings s{};
    s.keyColourOn = 1;
    s.keyColour[0] = 10, s.keyColour[1] = 200, s.keyColour[2] = 30;
    s.keyTolerance = 20;
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        job.inkMode = mode;
        PngPreview p(job, s, 600);
        // 600 x 600 of the key colour, then a band below the platen (clipped).
        std::vector<std::uint8_t> band(600 * 600 * 3);
        for (std::size_t i = 0; i < band.size(); i += 3) {
            band[i] = 10, band[i + 1] = 200, band[i + 2] = 30;
        }
        ASSERT_EQ(p.AddBand(band.data(), nullptr, 600, 600, 0), 0);
        // The second band starts at 5800 and runs past the 6000-line platen, so its lower part
        // must be clipped without an error.
        ASSERT_EQ(p.AddBand(band.data(), nullptr, 600, 600, 5800), 0);
        const auto pic = p.Picture();
        // The picture size matches the geometry given above for a 6000 by 6000 platen.
        ASSERT_EQ(pic.size(), 138u * 163u * 3u);
        // Pixel (2,2) lies in the first band's keyed colour. Pixel (100,100) lies outside both
        // bands: its x of about 4300 platen pixels is past their 600.
        const std::uint8_t knocked = pic[(2 * 138 + 2) * 3];
        const std::uint8_t blank = pic[(100 * 138 + 100) * 3];
        if (mode == 0 || mode == 3) {
            EXPECT_EQ(knocked, 255);
            EXPECT_EQ(blank, 255);
        } else {
            EXPECT_TRUE(knocked == 190 || knocked == 240) << int(knocked);
            EXPECT_TRUE(blank == 190 || blank == 240) << int(blank);
        }
        EXPECT_FALSE(EncodePng(pic, 138, 163).empty());
    }
}

}  // namespace
}  // namespace imgprcs::band
