/*
 * Drives the page engine through OpenPage, ProcessBand, EndPage and ClosePage, using a fake band
 * core and a fake page output that log what reaches them. The fixture builds Stages whose
 * factories return these fakes, so a test can replace one factory or change a settings field and
 * watch how the entry points react. The fakes record calls in order, count written, blank and
 * raster lines, and can fail the colour stage at a chosen first line. With these, the tests check
 * the one-band delay of the pipeline, stored failures, how output lines expand with the vertical
 * code, raster loading at open and the RGBA split into pixels and mask.
 */
#include "imgprcs/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imgprcs/engine_codes.h"
#include "platform/folders.h"
#include "testing/temp_root.h"

namespace {

using namespace imgprcs;

// What the fake stages saw, in order.
struct Log {
    // Names pushed by the fakes in call order. Tests compare the list whole or search it with Saw.
    std::vector<std::string> calls;
    std::int32_t linesWritten = 0;
    std::int32_t blankBands = 0;
    // First line of the band whose colour stage returns -1-free -61; the default of -1 matches no
    // band that these tests send.
    std::int32_t failColourAtLine = -1;
    std::int32_t rasterRows = 0;
    // Raster rows that reached the band core with no pixels, meaning the page lines past the
    // file's rows.
    std::int32_t rasterBlankRows = 0;
    bool Saw(const std::string& call) const {
        for (const auto& c : calls) {
            if (c == call) {
                return true;
            }
        }
        return false;
    }
};

// Fake band core. It copies separated lines straight through, marks the page's first ordered line
// and first halftoned line as skipped, and logs the size of each halftone set. That size is the
// output line count of the tallest band buffered so far.
class FakeBand : public BandCore {
  public:
    FakeBand(Log& log, std::int32_t planes, std::int32_t lineWidth)
        : log_(log), out_(LineSet::Create(1, lineWidth, planes, false)) {}
    std::int32_t ColourStage(const std::uint8_t* rgb, const std::uint8_t*, std::int32_t firstLine,
                             std::int32_t height, LineSet& separated, std::int32_t) override {
        if (firstLine == log_.failColourAtLine) {
            return -61;
        }
        if (rgb == nullptr) {
            ++log_.blankBands;
        }
        for (std::int32_t i = 0; i < height; ++i) {
            separated[static_cast<std::size_t>(i)].SetBlank(rgb == nullptr);
        }
        return 0;
    }
    std::int32_t RingStage(LineSet& separated, LineSet& ordered, std::int32_t height) override {
        for (std::int32_t i = 0; i < height; ++i) {
            CopyLine(&ordered[static_cast<std::size_t>(i)],
                     &separated[static_cast<std::size_t>(i)]);
            // The first line of the page is held back, as a cutter with reach 1 would.
            ordered[static_cast<std::size_t>(i)].SetSkip(held_ == 0 && i == 0);
        }
        // Only the first band of the page holds a line back.
        held_ = 1;
        return 0;
    }
    std::int32_t HalftoneStage(LineSet&, LineSet& halftoned, std::int32_t, std::int32_t) override {
        // The set is sized by EnsureBandBuffers to the tallest band's output lines, so a two-line
        // band after a four-line band at vertical code 0 still logs halftone4.
        log_.calls.push_back("halftone" + std::to_string(halftoned.size()));
        for (auto& l : halftoned.lines()) {
            l.SetSkip(false);
        }
        halftoned[0].SetSkip(first_);
        first_ = false;
        return 0;
    }
    std::int32_t StartFlush(bool& done) override {
        log_.calls.push_back("flush");
        // One flush step. With vertical code 0, RunEndPage halftones and writes one more line for
        // it.
        remaining_ = 1;
        done = false;
        return 0;
    }
    std::int32_t FlushStep(bool& done) override {
        // Pre-decrement: done turns true on the first step, so the flush loop runs exactly once.
        done = --remaining_ == 0;
        return 0;
    }
    std::int32_t HalftoneFlushLine(bool& halftoned) override {
        halftoned = true;
        return 0;
    }
    std::int32_t HalftoneRasterLine(const std::uint8_t* row, std::int32_t, std::int32_t,
                                    bool& ready) override {
        ++log_.rasterRows;
        if (row == nullptr) {
            ++log_.rasterBlankRows;
        }
        // Every raster line is ready, so LoadRaster writes one line per page line while the page
        // has channels.
        ready = true;
        return 0;
    }
    // A one-line set built in the constructor, sized to the halftone line width and plane count
    // handed to the factory.
    const LineOrderingData& OutputLine() const override { return (*out_)[0]; }
    std::int32_t Release() override {
        log_.calls.push_back("release band");
        return 0;
    }

  private:
    Log& log_;
    std::unique_ptr<LineSet> out_;
    std::int32_t remaining_ = 0;
    std::int32_t held_ = 0;
    bool first_ = true;
};

// Fake page output that logs BeginPage, EndPage and EndJob with their channel counts and counts
// WriteLine calls.
class FakeOutput : public PageOutput {
  public:
    explicit FakeOutput(Log& log) : log_(log) {}
    std::int32_t BeginPage(std::int32_t n) override {
        log_.calls.push_back("begin" + std::to_string(n));
        return 0;
    }
    std::int32_t WriteLine(std::int32_t, const LineOrderingData&, std::int32_t) override {
        ++log_.linesWritten;
        return 0;
    }
    std::int32_t EndPage(std::int32_t n, PreviewBuilder*) override {
        log_.calls.push_back("end page" + std::to_string(n));
        return 0;
    }
    std::int32_t EndJob(std::int32_t) override {
        log_.calls.push_back("end job");
        return 0;
    }
    std::int32_t Release() override {
        log_.calls.push_back("release output");
        return 0;
    }

  private:
    Log& log_;
};

// OpenPage refuses a null callback, so tests that need no output pass this one, which accepts and
// discards everything.
std::int32_t NoWrite(const void*, std::uint32_t, void*, std::int32_t, std::int32_t, std::int32_t) {
    return 0;
}

class Engine : public ::testing::Test {
  public:
    Engine() {
        job_.inkMode = 0;
        // Records the channel count from the page context so that tests can check what
        // ConfigureChannels produced.
        stages_.makeBandCore = [this](const PageContext& p, std::int32_t& code) {
            code = 0;
            channels_ = static_cast<std::int32_t>(p.channels.size());
            // Same rule as PlaneCount: five planes with white ink, else four.
            return std::make_unique<FakeBand>(log_, p.settings->printMode.whiteInk ? 5 : 4,
                                              p.halftoneLineWidth);
        };
        stages_.makePageOutput = [this](const PageContext&, std::int32_t& code) {
            code = 0;
            return std::make_unique<FakeOutput>(log_);
        };
    }
    ImgProcessParam* Open(std::int32_t& error, std::int32_t width = kWidth) {
        return OpenPage(stages_, job_, &settings_, width, nullptr, NoWrite, &error);
    }
    // The engine only checks width and height. Width must equal the page width, and height must
    // lie in 1 to kMaxBandHeight.
    static BandInfoHeader Header(std::int32_t w, std::int32_t h) {
        BandInfoHeader b{};
        b.biSize = 40;
        b.biWidth = w;
        b.biHeight = h;
        return b;
    }
    static constexpr std::int32_t kWidth = 16;
    hvtest::TempRoot root_;
    ImgJobParams job_{};
    ImgProcessSettings settings_{};
    Stages stages_;
    Log log_;
    std::int32_t channels_ = 0;
};

TEST_F(Engine, InvalidHandlesAreRefusedByEveryEntry) {
    auto bad = Header(kWidth, 2);
    // Both the null pointer and the sentinel that OpenPage returns on failure are refused, and
    // each entry reports its own code.
    for (ImgProcessParam* h : {static_cast<ImgProcessParam*>(nullptr), ZN_INVALID_HANDLE}) {
        EXPECT_EQ(ProcessBand(h, nullptr, &bad, 0, 0, 0, false), kErrBandBadHandle);
        EXPECT_EQ(ProcessBand(h, nullptr, &bad, 0, 0, 0, true), kErrBandBadHandle);
        EXPECT_EQ(EndPage(h, 0), kErrEndPageBadHandle);
        EXPECT_EQ(ClosePage(h), kErrCloseBadHandle);
    }
}

TEST_F(Engine, PageRunsOpenBandsEndClose) {
    std::int32_t error = 1;
    ImgProcessParam* h = Open(error);
    ASSERT_FALSE(IsInvalidHandle(h));
    EXPECT_EQ(error, 0);
    // The test expects one channel from inkMode 0 with default settings, which BeginPage then logs
    // as begin1.
    EXPECT_EQ(channels_, 1);
    std::vector<std::uint8_t> rgb(kWidth * 3 * 4, 0x80);
    auto header = Header(kWidth, 4);
    // The first band is only separated and ordered. Nothing reaches the halftone stage until the
    // next call.
    EXPECT_EQ(ProcessBand(h, rgb.data(), &header, 0, 0, 0, false), 0);
    // The rows are null, so the colour stage counts a blank band. This call also halftones the
    // first band.
    EXPECT_EQ(ProcessBand(h, nullptr, &header, 4, 0, 0, false), 0);  // blank band
    auto shorter = Header(kWidth, 2);
    // A shorter band reuses the four-line buffers. This call halftones band two and writes band
    // one.
    EXPECT_EQ(ProcessBand(h, rgb.data(), &shorter, 8, 0, 0, false), 0);
    // FinishBands halftones band three and writes bands two and three. Then one flush step runs
    // and EndPage is called.
    EXPECT_EQ(EndPage(h, 0), 0);
    EXPECT_EQ(ClosePage(h), 0);
    EXPECT_EQ(log_.blankBands, 1);
    // Vertical code 0: one output line per band line; the fake holds back the first, and the
    // flush gives one more.
    EXPECT_EQ(log_.linesWritten, 4 + 4 + 2 - 1 + 1);
    // Three halftone entries, one per band, all sized four. "end job" comes from ClosePage because
    // the page has a channel. The releases follow ReleaseStages' order, output before band core.
    const std::vector<std::string> expected = {"begin1",    "halftone4",      "halftone4",
                                               "halftone4", "flush",          "end page1",
                                               "end job",   "release output", "release band"};
    EXPECT_EQ(log_.calls, expected);
}

TEST_F(Engine, OutputLinesFollowTheVerticalCode) {
    struct Case {
        std::int32_t verticalCode;
        std::int32_t bandHeight;
        std::size_t halftoned;
    };
    // Halftone set sizes are height times LineFactor over two, with integer division: 5*2/2=5 for
    // code 0, 5*3/2=7 for code 4 and 5*4/2=10 for code 3.
    for (const Case c : {Case{0, 5, 5}, Case{4, 5, 7}, Case{3, 5, 10}}) {
        // The fixture is reused across cases, so the log is cleared for each one.
        log_ = {};
        settings_.verticalCode = c.verticalCode;
        std::int32_t error = 0;
        ImgProcessParam* h = Open(error);
        ASSERT_FALSE(IsInvalidHandle(h)) << error;
        auto header = Header(kWidth, c.bandHeight);
        EXPECT_EQ(ProcessBand(h, nullptr, &header, 0, 0, 0, false), 0);
        // The band is halftoned in a later call; a close without the page end still does it.
        EXPECT_EQ(ClosePage(h), 0);
        EXPECT_TRUE(log_.Saw("halftone" + std::to_string(c.halftoned))) << c.verticalCode;
    }
}

TEST_F(Engine, RefusedBandsFailThePageAndLaterBandsWriteNothing) {
    struct Case {
        BandInfoHeader header;
        bool nullHeader;
    };
    // Widths one over and one under the page width, zero width, zero and negative heights, a
    // height past the limit and a null header all give kErrBandHeader.
    const Case cases[] = {
        {Header(kWidth + 1, 2), false}, {Header(kWidth - 1, 2), false},
        {Header(0, 2), false},          {Header(kWidth, 0), false},
        {Header(kWidth, -3), false},    {Header(kWidth, kMaxBandHeight + 1), false},
        {Header(kWidth, 2), true},
    };
    for (const Case& c : cases) {
        log_ = {};
        std::int32_t error = 0;
        ImgProcessParam* h = Open(error);
        ASSERT_FALSE(IsInvalidHandle(h));
        EXPECT_EQ(ProcessBand(h, nullptr, c.nullHeader ? nullptr : &c.header, 0, 0, 0, false),
                  kErrBandHeader);
        auto good = Header(kWidth, 2);
        // The refusal marked the page failed, so even a valid header now gets the stored code
        // back.
        EXPECT_EQ(ProcessBand(h, nullptr, &good, 0, 0, 0, false), kErrBandHeader);
        // EndPage on a failed page returns 0 and writes nothing. ClosePage still releases the
        // stages, but sends no page or job end.
        EXPECT_EQ(EndPage(h, 0), 0);
        EXPECT_EQ(ClosePage(h), 0);
        EXPECT_EQ(log_.linesWritten, 0);
        EXPECT_FALSE(log_.Saw("halftone2"));
        EXPECT_FALSE(log_.Saw("end page1"));
        EXPECT_FALSE(log_.Saw("end job"));
        EXPECT_TRUE(log_.Saw("release output"));
    }
}

TEST_F(Engine, StageFailureIsStoredAndRepeated) {
    log_.failColourAtLine = 4;
    std::int32_t error = 0;
    ImgProcessParam* h = Open(error);
    auto header = Header(kWidth, 4);
    EXPECT_EQ(ProcessBand(h, nullptr, &header, 0, 0, 0, false), 0);
    // The colour stage runs inside this call, so its failure is returned here and not later.
    EXPECT_EQ(ProcessBand(h, nullptr, &header, 4, 0, 0, false), -61);
    const std::int32_t written = log_.linesWritten;
    // The stored error is returned before any stage runs, so no further lines are written.
    EXPECT_EQ(ProcessBand(h, nullptr, &header, 8, 0, 0, false), -61);
    EXPECT_EQ(log_.linesWritten, written);
    EXPECT_EQ(EndPage(h, 0), 0);
    EXPECT_EQ(ClosePage(h), 0);
    EXPECT_FALSE(log_.Saw("end job"));
}

TEST_F(Engine, BandsAfterThePageEndAreRefused) {
    std::int32_t error = 0;
    ImgProcessParam* h = Open(error);
    EXPECT_EQ(EndPage(h, 0), 0);
    auto header = Header(kWidth, 2);
    // ended makes RunBand refuse the band. ProcessBand then marks the page failed, which is why
    // ClosePage sends no job end.
    EXPECT_EQ(ProcessBand(h, nullptr, &header, 0, 0, 0, false), kErrBandHeader);
    EXPECT_EQ(ClosePage(h), 0);
    EXPECT_FALSE(log_.Saw("end job"));
}

TEST_F(Engine, OpenFailsWithTheCodeOfTheMissingOrRefusingStage) {
    struct Case {
        const char* what;
        std::function<void(Engine&)> arrange;
        std::int32_t code;
    };
    const Case cases[] = {
        {"no band core", [](Engine& e) { e.stages_.makeBandCore = nullptr; }, kErrMissingBandCore},
        {"no output", [](Engine& e) { e.stages_.makePageOutput = nullptr; }, kErrOpenNoOutput},
        {"output made nothing",
         [](Engine& e) {
             e.stages_.makePageOutput = [](const PageContext&, std::int32_t& code) {
                 code = 0;
                 return std::unique_ptr<PageOutput>();
             };
         },
         kErrOpenNoOutput},
        {"output failed",
         [](Engine& e) {
             e.stages_.makePageOutput = [](const PageContext&, std::int32_t& code) {
                 code = -438;
                 return std::unique_ptr<PageOutput>();
             };
         },
         -438},
        {"no AutoSetting", [](Engine& e) { e.settings_.applyAutoSetting = 1; },
         kErrMissingAutoSetting},
        {"no preview", [](Engine& e) { e.settings_.outputArrangement = 2; }, kErrMissingPreview},
        {"no mask reader",
         [](Engine& e) {
             e.settings_.transferMode = 2;
             SetText(e.settings_.transferPath, "mask.zntr");
         },
         kErrMissingTransferReader},
        {"no mask file",
         [](Engine& e) {
             e.settings_.transferMode = 2;
             // The path names no file, so ResolveTransferFileField gives nothing. The open fails
             // with the reader's code even though a reader factory is given.
             SetText(e.settings_.transferPath, "/nonexistent/mask.zntr");
             e.stages_.openMask = [](const PageContext&, const std::filesystem::path&,
                                     std::int32_t& code) {
                 code = 0;
                 return std::unique_ptr<MaskSource>();
             };
         },
         kErrMissingTransferReader},
        {"no white pass",
         [](Engine& e) {
             e.job_.inkMode = 2;
             e.job_.whitePrinting = 1;
             e.settings_.printMode.whiteness = 9000;
         },
         kErrNoWhitePass},
        {"fifth stream",
         [](Engine& e) {
             // Three white channels and a colour channel, plus the header stream.
             e.job_.inkMode = 2;
             e.job_.whitePrinting = 1;
             e.settings_.verticalCode = 4;
             e.settings_.twoLayerWhite = 1;
             e.settings_.whiteColourPause = 1;
             e.settings_.printMode.whiteness = 900;
             e.settings_.printMode.maskCeilingIndex = 0;
             e.settings_.outputArrangement = 1;
         },
         kErrTooManyStreams},
    };
    for (const Case& c : cases) {
        // Each case changes the fixture, so job, settings and stages are saved here and restored
        // after the open. Otherwise one case would leak into the next.
        Engine& self = *this;
        const ImgJobParams job = job_;
        const ImgProcessSettings settings = settings_;
        const Stages stages = stages_;
        c.arrange(self);
        log_ = {};
        std::int32_t error = 0;
        ImgProcessParam* h = Open(error);
        // A failed open returns the sentinel, reports the stage's code and never reaches a page or
        // job end.
        EXPECT_EQ(h, ZN_INVALID_HANDLE) << c.what;
        EXPECT_EQ(error, c.code) << c.what;
        EXPECT_FALSE(log_.Saw("end job")) << c.what;
        EXPECT_FALSE(log_.Saw("end page1")) << c.what;
        job_ = job;
        settings_ = settings;
        stages_ = stages;
    }
}

TEST_F(Engine, OpenRefusesBadArguments) {
    std::int32_t error = 0;
    EXPECT_EQ(Open(error, 0), ZN_INVALID_HANDLE);
    EXPECT_EQ(error, kErrOpenArgument);
    EXPECT_EQ(Open(error, kMaxPageWidth + 1), ZN_INVALID_HANDLE);
    EXPECT_EQ(error, kErrOpenArgument);
    EXPECT_EQ(OpenPage(stages_, job_, nullptr, kWidth, nullptr, NoWrite, &error),
              ZN_INVALID_HANDLE);
    EXPECT_EQ(error, kErrOpenArgument);
    // A null callback is refused. With a null error pointer, OpenPage writes its code to a local
    // scratch value, so only the handle can be checked.
    EXPECT_EQ(OpenPage(stages_, job_, &settings_, kWidth, nullptr, nullptr, nullptr),
              ZN_INVALID_HANDLE);
}

TEST_F(Engine, TransferPageHasNoChannels) {
    // transferMode 1 sets the channel count to 0 after the stages are made, so BeginPage logs
    // begin0.
    settings_.transferMode = 1;
    std::int32_t error = 0;
    ImgProcessParam* h = Open(error);
    ASSERT_FALSE(IsInvalidHandle(h));
    EXPECT_EQ(ChannelCountOf(h), 0);
    auto header = Header(kWidth, 3);
    EXPECT_EQ(ProcessBand(h, nullptr, &header, 0, 0, 0, false), 0);
    EXPECT_EQ(EndPage(h, 0), 0);
    EXPECT_EQ(ClosePage(h), 0);
    // With no channels nothing is written, and ClosePage skips EndJob.
    EXPECT_EQ(log_.linesWritten, 0);
    EXPECT_TRUE(log_.Saw("begin0"));
    EXPECT_FALSE(log_.Saw("end job"));
}

TEST_F(Engine, RawRasterFillsThePageAtOpen) {
    const std::int32_t rows = 3;
    // Four planes per pixel without white ink, so each row is 16*4=64 bytes and three rows take
    // 192 bytes.
    hvtest::WriteFile(hv::folders::DriverDir() / "page.raw", std::string(kWidth * 4 * rows, '\1'));
    settings_.rasterMode = 1;
    settings_.rasterWidth = kWidth;
    settings_.rasterRows = rows;
    SetText(settings_.rasterPath, "page.raw");
    std::int32_t error = 0;
    ImgProcessParam* h = Open(error);
    ASSERT_FALSE(IsInvalidHandle(h)) << error;
    // LoadRaster walks every page line. Lines past the file's three rows go to the band core as
    // null rows.
    EXPECT_EQ(log_.rasterRows, kRasterPageLines);
    EXPECT_EQ(log_.rasterBlankRows, kRasterPageLines - rows);
    EXPECT_EQ(log_.linesWritten, kRasterPageLines);
    auto header = Header(kWidth, 2);
    EXPECT_EQ(ProcessBand(h, nullptr, &header, 0, 0, 0, false), 0);  // ignored
    // rasterLoaded makes ProcessBand return 0 before the band pipeline runs.
    EXPECT_FALSE(log_.Saw("halftone2"));
    EXPECT_EQ(ClosePage(h), 0);
}

TEST_F(Engine, RawRasterThatCannotBeReadFailsTheOpen) {
    // One 64-byte row where three are asked for. A short file is refused.
    hvtest::WriteFile(hv::folders::DriverDir() / "short.raw", std::string(kWidth * 4, '\1'));
    hvtest::WriteFile(root_.path() / "outside.raw", std::string(kWidth * 4 * 3, '\1'));
    settings_.rasterMode = 1;
    settings_.rasterWidth = kWidth;
    settings_.rasterRows = 3;
    // A missing file, a short file, a relative escape and an absolute path outside the driver
    // folder all fail the open with kErrRasterFile.
    for (const std::string& name :
         {std::string("missing.raw"), std::string("short.raw"),
          std::string("../../../../outside.raw"), (root_.path() / "outside.raw").string()}) {
        SetText(settings_.rasterPath, name);
        std::int32_t error = 0;
        EXPECT_EQ(Open(error), ZN_INVALID_HANDLE) << name;
        EXPECT_EQ(error, kErrRasterFile) << name;
    }
    SetText(settings_.rasterPath, "short.raw");
    settings_.rasterWidth = kWidth + 1;  // wider than the plane line
    std::int32_t error = 0;
    EXPECT_EQ(Open(error), ZN_INVALID_HANDLE);
    EXPECT_EQ(error, kErrRasterFile);
    std::memset(settings_.rasterPath, 'r', sizeof settings_.rasterPath);  // unterminated
    settings_.rasterWidth = kWidth;
    EXPECT_EQ(Open(error), ZN_INVALID_HANDLE);
    EXPECT_EQ(error, kErrRasterFile);
}

TEST_F(Engine, RgbaBandsSplitTheMaskFromThePixels) {
    std::vector<std::uint8_t> seenMask;
    class MaskBand : public FakeBand {
      public:
        // Four planes and a line width of 2 are enough here, because this fake only inspects what
        // the colour stage receives.
        MaskBand(Log& log, std::vector<std::uint8_t>& seen) : FakeBand(log, 4, 2), seen_(seen) {}
        std::int32_t ColourStage(const std::uint8_t* rgb, const std::uint8_t* mask, std::int32_t f,
                                 std::int32_t height, LineSet& s, std::int32_t x) override {
            // The mask comes first. The colour stage runs before ProcessBand returns, so the test
            // can inspect it straight away.
            seen_.assign(mask, mask + kWidth * height);
            if (rgb != nullptr) {
                seen_.push_back(rgb[3]);  // second pixel's red
            }
            return FakeBand::ColourStage(rgb, mask, f, height, s, x);
        }
        std::vector<std::uint8_t>& seen_;
    };
    stages_.makeBandCore = [&](const PageContext&, std::int32_t& code) {
        code = 0;
        return std::make_unique<MaskBand>(log_, seenMask);
    };
    std::int32_t error = 0;
    ImgProcessParam* h = Open(error);
    ASSERT_FALSE(IsInvalidHandle(h));
    std::vector<std::uint8_t> rgba(kWidth * 4);
    for (std::size_t i = 0; i < kWidth; ++i) {
        // Pixel i has red 10+i and alpha 200+i. The mask should therefore hold 200 to 215, and the
        // packed RGB buffer's second red should be 11.
        rgba[4 * i] = static_cast<std::uint8_t>(10 + i);
        rgba[4 * i + 3] = static_cast<std::uint8_t>(200 + i);
    }
    auto header = Header(kWidth, 1);
    EXPECT_EQ(ProcessBand(h, rgba.data(), &header, 0, 0, 0, true), 0);
    // Sixteen mask bytes plus the single red byte pushed by the colour stage.
    ASSERT_EQ(seenMask.size(), static_cast<std::size_t>(kWidth) + 1);
    EXPECT_EQ(seenMask[0], 200);
    EXPECT_EQ(seenMask[kWidth - 1], 200 + kWidth - 1);
    // rgb[3] is the red of pixel 1 in the three-byte-per-pixel buffer, and 10+1=11.
    EXPECT_EQ(seenMask[kWidth], 11);
    // Null RGBA rows clear both buffers and pass a null rgb pointer with a zeroed mask.
    EXPECT_EQ(ProcessBand(h, nullptr, &header, 1, 0, 0, true), 0);
    // No red byte was pushed, because rgb was null.
    ASSERT_EQ(seenMask.size(), static_cast<std::size_t>(kWidth));
    EXPECT_EQ(seenMask[0], 0);  // a blank RGBA band has a clear mask
    EXPECT_EQ(ClosePage(h), 0);
}

TEST_F(Engine, EntryPointsMixWithinAPage) {
    // An RGB band first allocates no RGBA buffers; a later RGBA band of the same or a lower
    // height must still get them.
    std::int32_t error = 0;
    ImgProcessParam* h = Open(error);
    ASSERT_FALSE(IsInvalidHandle(h));
    // 16*4*3 bytes covers a three-line RGBA band. RGB bands read only the first 16*3*3 bytes.
    std::vector<std::uint8_t> rows(kWidth * 4 * 3, 0x40);
    auto three = Header(kWidth, 3);
    auto two = Header(kWidth, 2);
    // A three-line RGB band makes the band sets and no RGBA buffers.
    EXPECT_EQ(ProcessBand(h, rows.data(), &three, 0, 0, 0, false), 0);
    // The height 2 fits, but the RGB buffer is missing. EnsureBandBuffers finishes the band in
    // flight and reallocates at max(2,3)=3 rows.
    EXPECT_EQ(ProcessBand(h, rows.data(), &two, 3, 0, 0, true), 0);
    EXPECT_EQ(ProcessBand(h, rows.data(), &three, 5, 0, 0, true), 0);
    // The RGB buffer kept from the RGBA bands does no harm to an RGB band, and ClosePage then
    // finishes the bands in flight.
    EXPECT_EQ(ProcessBand(h, rows.data(), &three, 8, 0, 0, false), 0);
    EXPECT_EQ(ClosePage(h), 0);
}

}  // namespace
