// The writer through a recording callback, every stream checked by the stream checker.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "imgprcs/printdata_writer.h"
#include "platform/folders.h"
#include "test_preview.h"
#include "testing/printdata_check.h"
#include "testing/temp_root.h"

namespace pd = imgprcs::printdata;
using hvtest::printdata::CheckPrintData;
using hvtest::printdata::RowEvent;
using imgprcs::ChannelDescriptor;
using imgprcs::LineSet;
using imgprcs::WorkerPool;

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the render plug-in does with the callback: stream 0 spooled, 1 to 3 kept until flushed;
// padded to 4 on request. Can fail one chosen call. The check-pattern generator keeps more.
struct Recorder {
    // One byte buffer per stream the callback may name. Stream 0 collects everything spooled, and
    // streams 1 and up hold their bytes until a flush call moves them onto the end of stream 0.
    Bytes streams[pd::kMaxCheckPatternChannels];
    // Highest stream index the callback accepts: any call naming a stream below 0 or above this
    // returns failResult. Three allows streams 0 to 3; the check-pattern test raises it to 5 for
    // its six channels.
    std::int32_t lastStream = 3;
    struct Call {
        std::int32_t stream;
        std::int32_t pad;
        std::int32_t flush;
        Bytes data;
    };
    // Every call in order, including the one that fails. Runs are compared call by call on this,
    // and the fault-injection tests pick failAt indices from a clean run's list.
    std::vector<Call> calls;
    // Indices start at 0, so the default of -1 never matches and no call fails.
    long failAt = -1;  // index of the call that fails
    // ExpectedCode expects exactly this value back from the writer when a flush call is the one
    // that fails.
    std::int32_t failResult = -7;

    // Same signature as Setup.callback. It returns 0 on success and failResult otherwise, and the
    // writer must pass that result on or map it to its own code.
    static std::int32_t Write(const void* data, std::uint32_t length, void* context,
                              std::int32_t pad, std::int32_t stream, std::int32_t flush) {
        // The context pointer is the Recorder that BaseSetup stores in Setup.context.
        auto* self = static_cast<Recorder*>(context);
        // The index is taken before push_back, so the first call is 0, the same numbering failAt
        // uses.
        const long index = static_cast<long>(self->calls.size());
        Call c{stream, pad, flush, {}};
        // A null data pointer records an empty payload instead of reading length bytes from it.
        if (data != nullptr) {
            c.data.assign(static_cast<const std::uint8_t*>(data),
                          static_cast<const std::uint8_t*>(data) + length);
        }
        // The call is recorded before the failure test, so a failing call still shows in calls.
        // The end-record scan in EveryFailingCallGivesItsCodeAndNoEndRecord skips it with k != i
        // for that reason.
        self->calls.push_back(c);
        // A failing call returns before touching any stream, so nothing of it reaches the spooled
        // bytes.
        if (index == self->failAt || stream < 0 || stream > self->lastStream) {
            return self->failResult;
        }
        // A flush ignores the call's data: it appends everything the named stream holds to stream
        // 0 and empties it. This is why streams 1 to 3 must be empty at the end of a finished
        // page.
        if (flush != 0) {
            Bytes& s = self->streams[stream];
            self->streams[0].insert(self->streams[0].end(), s.begin(), s.end());
            s.clear();
            return 0;
        }
        Bytes& out = self->streams[stream];
        out.insert(out.end(), c.data.begin(), c.data.end());
        // Padding rounds the stream's whole length, not just this chunk, up to a multiple of 4
        // with zeros. For example, 10 bytes held become 12.
        if (pad != 0) {
            while (out.size() % 4 != 0) {
                out.push_back(0);
            }
        }
        return 0;
    }
};

// Builds a channel descriptor; repeats defaults to 1 and dropFactorIndex to 0.
ChannelDescriptor Channel(std::int32_t colour, std::int32_t a, std::int32_t b, std::int32_t count,
                          std::int32_t repeats = 1, std::int32_t drop = 0) {
    ChannelDescriptor d;
    d.carriesColour = colour;
    d.whiteCodeA = a;
    d.whiteCodeB = b;
    d.whiteCodeCount = count;
    d.repeats = repeats;
    d.dropFactorIndex = drop;
    return d;
}

// Bytes of one plane row. With two-bit pixels, four to a byte, a page is 384 pixels wide, as
// WholePagesPassTheCheckerInEveryMode expects.
constexpr std::int32_t kRowBytes = 96;

// A setup that Open accepts. Channel 0 is white with codes 4 and 5 and a count of 2, so it writes
// slots 4 and 5. Channel 1 is white with code 4 only. Channel 2 carries colour. There are three
// layers over five planes, and the Recorder is the callback.
pd::PageWriter::Setup BaseSetup(Recorder& rec) {
    pd::PageWriter::Setup s;
    s.page.job.inkMode = 2;
    s.page.settings.printMode.whiteInk = 1;
    s.page.job.whitePrinting = 1;
    s.page.settings.printMode.whiteMode = 2;
    imgprcs::SetText(s.page.job.jobName, "page");
    imgprcs::SetText(s.page.job.platenName, "Standard");
    s.page.job.platenValues[0] = 8400;
    s.page.job.platenValues[1] = 9600;
    s.page.job.copies = 1;
    s.page.settings.halftoneType = 3;
    // Mode 1 gives encoding 1 on compressed rows, which the threshold test names PackBits. Mode 0
    // writes raw rows and mode 2 zlib rows.
    s.page.job.compressMode = 1;
    s.page.job.rleThreshold = 99;
    s.channels = {Channel(0, 4, 5, 2), Channel(0, 4, -1, 0), Channel(1, -1, -1, 0)};
    s.totalLayers = 3;
    s.rowBytes = kRowBytes;
    s.planeCount = 5;
    s.context = &rec;
    s.callback = &Recorder::Write;
    // A fixed time keeps every stream of a setup byte-identical between runs.
    // AJobFileOfSeveralPagesChecksPageByPage finds this value, plus the page index, as the page's
    // jobId.
    s.now = 0x5F000000;
    // No dump file unless a test asks for it; only the checksum-mode test sets this.
    s.dump = false;
    return s;
}

// Halftoned lines of three densities, with blank lines and blank planes in between.
std::unique_ptr<LineSet> MakeLines(std::size_t count, std::uint32_t seed) {
    // Every byte of every plane starts at zero, so untouched lines and planes stay blank.
    auto set = LineSet::Create(count, kRowBytes, 5, false);
    std::mt19937 rng(seed);
    for (std::size_t l = 0; l < count; ++l) {
        auto& line = (*set)[l];
        if (l % 7 == 3) {
            continue;  // no ink at all on this line
        }
        for (int p = 0; p < 5; ++p) {
            auto row = line.Write8(p);
            if ((l + static_cast<std::size_t>(p)) % 5 == 0) {
                continue;  // this plane is empty on this line
            }
            const std::size_t density = (l / 3) % 3;  // sparse, mid, dense
            // Ink starts somewhere in bytes 0 to 39 and ends somewhere in bytes 57 to 96, so most
            // rows have zero margins for the writer to skip and cut.
            const std::size_t from = static_cast<std::size_t>(rng() % 40);
            const std::size_t to =
                static_cast<std::size_t>(kRowBytes) - static_cast<std::size_t>(rng() % 40);
            for (std::size_t i = from; i < to; ++i) {
                const unsigned r = rng() % 16;
                // A byte is inked with odds of 1, 6 or 15 in 16, by density. An inked byte takes a
                // random value, which can itself be 0.
                const bool ink = density == 0 ? r == 0 : density == 1 ? r < 6 : r < 15;
                row[i] = ink ? static_cast<std::uint8_t>(rng()) : 0;
            }
        }
    }
    return set;
}

// The result of each stage of a run. Stages not reached keep 0, which is what ExpectSameRun and
// the failure tests rely on.
struct PageRun {
    Recorder rec;
    std::int32_t open = 0, lines = 0, endPage = 0, endJob = 0;
    // Held here so the writer outlives the run, letting a test drive it step by step after Open.
    std::unique_ptr<pd::PageWriter> writer;
};

// Open, one WriteLine per line, then EndPage with the preview and EndJob. It stops at the first
// negative result and leaves the later stages at 0.
void RunPage(PageRun& run, const pd::PageWriter::Setup& setup, const LineSet& lines,
             std::int32_t lineOption = 0, const Bytes& png = {}) {
    run.open = pd::PageWriter::Open(setup, run.writer);
    if (run.open < 0) {
        return;
    }
    // The run.lines test ends the loop right after the first line that fails.
    for (std::size_t l = 0; l < lines.size() && run.lines >= 0; ++l) {
        run.lines = run.writer->WriteLine(lines[l], lineOption);
    }
    if (run.lines < 0) {
        return;  // a failed band: no page end, no job end
    }
    // The same lineOption goes to every WriteLine and to EndPage.
    run.endPage = run.writer->EndPage(lineOption, png);
    run.endJob = run.writer->EndJob();
}

// RunPage with the lines handed over in bands of `bandLines` (the last one shorter).
void RunBands(PageRun& run, const pd::PageWriter::Setup& setup, const LineSet& lines,
              std::size_t bandLines, std::int32_t lineOption = 0, const Bytes& png = {}) {
    // Same stages and early returns as RunPage, so the two runs' results can be compared field by
    // field.
    run.open = pd::PageWriter::Open(setup, run.writer);
    if (run.open < 0) {
        return;
    }
    // Pointers to every line, so WriteLines can take any run of them as one span.
    std::vector<const imgprcs::LineOrderingData*> all;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        all.push_back(&lines[l]);
    }
    const std::span<const imgprcs::LineOrderingData* const> view(all);
    // For 40 lines in bands of 7, bands start at 0, 7, and so on up to 35; the last is 5 lines
    // long. A band of 40 hands over the whole page at once.
    for (std::size_t first = 0; first < all.size() && run.lines >= 0; first += bandLines) {
        run.lines = run.writer->WriteLines(
            view.subspan(first, std::min(bandLines, all.size() - first)), lineOption);
    }
    if (run.lines < 0) {
        return;
    }
    run.endPage = run.writer->EndPage(lineOption, png);
    run.endJob = run.writer->EndJob();
}

// Every call of two runs alike, in order, and the same results.
void ExpectSameRun(const PageRun& a, const PageRun& b, const std::string& name) {
    // Stage results are compared first, so a run that stopped early shows which stage differs.
    EXPECT_EQ(a.open, b.open) << name;
    EXPECT_EQ(a.lines, b.lines) << name;
    EXPECT_EQ(a.endPage, b.endPage) << name;
    EXPECT_EQ(a.endJob, b.endJob) << name;
    // The lengths must match before the loop indexes both lists by the same k.
    ASSERT_EQ(a.rec.calls.size(), b.rec.calls.size()) << name;
    for (std::size_t k = 0; k < a.rec.calls.size(); ++k) {
        const auto& x = a.rec.calls[k];
        const auto& y = b.rec.calls[k];
        // Stream, pad, flush and payload must all agree. ASSERT stops at the first differing call
        // so the message names it.
        ASSERT_TRUE(x.stream == y.stream && x.pad == y.pad && x.flush == y.flush &&
                    x.data == y.data)
            << name << ": call " << k;
    }
}

using printdata_test::kPng;

// Expected row of a slot as the writer must have taken it from the line.
Bytes Expected(const LineSet& lines, std::size_t line, int plane) {
    // Read8 gives the plane's row bytes, the full kRowBytes, including the margins the writer
    // leaves out.
    const auto r = lines[line].Read8(plane);
    return Bytes(r.begin(), r.end());
}

// 3 arrangements times 3 compress modes times 2 checksum settings makes 18 whole pages, each run
// through the checker.
TEST(PrintDataWriter, WholePagesPassTheCheckerInEveryMode) {
    const auto lines = MakeLines(40, 7);
    for (int arrangement = 0; arrangement <= 2; ++arrangement) {
        for (int mode = 0; mode <= 2; ++mode) {
            for (int checksum = 0; checksum <= 1; ++checksum) {
                const std::string name = "arrangement " + std::to_string(arrangement) + " mode " +
                                         std::to_string(mode) + " checksum " +
                                         std::to_string(checksum);
                PageRun run;
                auto setup = BaseSetup(run.rec);
                setup.page.settings.outputArrangement = arrangement;
                setup.page.job.compressMode = mode;
                setup.page.job.dumpEnabled = checksum;
                RunPage(run, setup, *lines, 0, kPng);
                ASSERT_EQ(run.open, 0) << name;
                ASSERT_EQ(run.lines, 0) << name;
                ASSERT_EQ(run.endPage, 0) << name;
                ASSERT_EQ(run.endJob, 0) << name;
                // Anything left in streams 1 to 3 was never flushed into the spooled stream and
                // would be lost.
                for (int s = 1; s < 4; ++s) {
                    EXPECT_TRUE(run.rec.streams[s].empty()) << name << ": stream " << s;
                }
                // Every decoded row, put back between its skipped and cut pixels, is the line's
                // plane byte for byte.
                std::map<std::pair<std::size_t, int>, int> seen;
                hvtest::printdata::CheckOptions o;
                bool rowsMatch = true;
                o.onRow = [&](const RowEvent& e) {
                    // Slots 0 to 3 come from the plane of the same index; every white slot (4 and
                    // up) reads plane 4, as WhitePlaneOf gives for codes 4 to 6.
                    const int plane = e.slot < 4 ? e.slot : 4;
                    const Bytes want = Expected(*lines, e.line, plane);
                    // skipped and cut are pixel counts; dividing by pixelsPerByte turns them into
                    // zero bytes. For example, 16 skipped two-bit pixels become 4 leading bytes
                    // before the decoded ones.
                    Bytes got(static_cast<std::size_t>(e.skipped / e.pixelsPerByte), 0);
                    got.insert(got.end(), e.decoded.begin(), e.decoded.end());
                    got.resize(got.size() + static_cast<std::size_t>(e.cut / e.pixelsPerByte), 0);
                    rowsMatch = rowsMatch && got == want;
                    // Rows seen per channel and slot, used below to check which layers each
                    // channel wrote.
                    ++seen[std::make_pair(e.channel, e.slot)];
                };
                const auto report = CheckPrintData(run.rec.streams[0], o);
                ASSERT_TRUE(report.ok) << name << ": " << report.Describe();
                EXPECT_TRUE(rowsMatch) << name;
                ASSERT_EQ(report.pages.size(), 1u);
                const auto& page = report.pages[0];
                EXPECT_EQ(page.checksumMode, checksum == 1) << name;
                // 96 row bytes times 4 two-bit pixels per byte gives 384.
                EXPECT_EQ(page.width, kRowBytes * 4u) << name;
                ASSERT_EQ(page.channels.size(), 3u);
                // Channel 0 has white codes 4 and 5 with a count of 2, so both slots must appear.
                EXPECT_GT(seen[std::make_pair(std::size_t{0}, 4)], 0)
                    << name;  // white channel, both layers
                EXPECT_GT(seen[std::make_pair(std::size_t{0}, 5)], 0) << name;
                // Channel 1 has only code A, so it writes slot 4 and never slot 5.
                EXPECT_EQ(seen[std::make_pair(std::size_t{1}, 5)], 0) << name;  // one layer only
                EXPECT_GT(seen[std::make_pair(std::size_t{2}, 0)], 0) << name;  // colour channel
                EXPECT_EQ(seen[std::make_pair(std::size_t{2}, 4)], 0) << name;
                if (mode == 1) {
                    // In mode 1 some rows do not gain from PackBits and go raw. Each change of
                    // encoding adds a compress record, so a mixed channel has more than one.
                    EXPECT_GT(page.channels[2].compressRecords, 1u) << name;  // falls back
                }
                if (arrangement == 2) {
                    // Only arrangement 2 carries the preview; all 15 bytes of kPng must be in the
                    // trailer.
                    EXPECT_EQ(page.previewBytes, kPng.size());
                }
            }
        }
    }
}

// zlib rows are compressed in parallel when a pool is given; the spooled stream must not depend on
// the number of workers.
TEST(PrintDataWriter, ZlibRowsAreTheSameOnAnyNumberOfThreads) {
    const auto lines = MakeLines(120, 21);
    const auto stream = [&](int workers) {
        PageRun run;
        // The stream from a pool created with 0 is the reference the pools of 1, 2 and 5 are
        // compared to.
        const auto pool = WorkerPool::Create(workers);
        auto setup = BaseSetup(run.rec);
        setup.page.job.compressMode = 2;
        setup.page.settings.channelValue2 = 5;  // rows copied and masked before they are compressed
        setup.workers = pool.get();
        RunPage(run, setup, *lines, 0, kPng);
        EXPECT_EQ(run.endJob, 0) << workers << " workers";
        return run.rec.streams[0];
    };
    const Bytes serial = stream(0);
    const auto report = CheckPrintData(serial);
    ASSERT_TRUE(report.ok) << report.Describe();
    // More than one compress record on the colour channel shows that both zlib and raw rows were
    // written, so both paths are compared across thread counts.
    EXPECT_GT(report.pages.at(0).channels.at(2).compressRecords, 1u);  // zlib and raw rows
    for (int workers : {1, 2, 5}) {
        // Byte-for-byte equality with the reference, not merely a stream the checker accepts.
        EXPECT_TRUE(stream(workers) == serial) << workers << " workers";
    }
}

// Handing the lines over in bands of 1, 7 or all 40 must produce exactly the calls of line-by-line
// writing, across arrangements, modes, masks, halftone types, line options and worker counts.
TEST(PrintDataWriter, BandsWriteTheSameCallsAsLineByLine) {
    const auto lines = MakeLines(40, 5);
    struct Config {
        int arrangement, mode, checksum, dropSizeMask, slotMask, halftoneType, lineOption, workers;
    };
    // Fields in order are arrangement, mode, checksum, drop mask, slot mask, halftone type, line
    // option and workers. They cover all three modes and arrangements and 0 to 2 workers.
    const Config configs[] = {
        {0, 2, 0, 0, 0, 3, 0, 1}, {1, 2, 1, 5, 0, 3, 0, 1}, {2, 2, 0, 0, 11, 5, 1, 0},
        {0, 2, 1, 3, 0, 4, 1, 2}, {2, 2, 0, 0, 0, 0, 0, 1}, {0, 1, 0, 5, 0, 3, 0, 1},
        {1, 0, 1, 0, 6, 5, 1, 1}, {2, 1, 0, 0, 0, 0, 0, 0},
    };
    for (const Config& c : configs) {
        // One pool per configuration, shared by the reference run and every banded run.
        const auto pool = WorkerPool::Create(c.workers);
        const auto make = [&](Recorder& rec) {
            auto s = BaseSetup(rec);
            s.page.settings.outputArrangement = c.arrangement;
            s.page.job.compressMode = c.mode;
            s.page.job.dumpEnabled = c.checksum;
            s.page.settings.channelValue2 = c.dropSizeMask;
            s.page.settings.channelValue1 = c.slotMask;
            s.page.settings.halftoneType = c.halftoneType;
            s.workers = pool.get();
            return s;
        };
        // The line-by-line run is the reference each band size is compared with.
        PageRun single;
        RunPage(single, make(single.rec), *lines, c.lineOption, kPng);
        ASSERT_EQ(single.endJob, 0);
        for (std::size_t band : {std::size_t{1}, std::size_t{7}, std::size_t{40}}) {
            const std::string name = "mode " + std::to_string(c.mode) + " arrangement " +
                                     std::to_string(c.arrangement) + " band " +
                                     std::to_string(band);
            PageRun banded;
            RunBands(banded, make(banded.rec), *lines, band, c.lineOption, kPng);
            ExpectSameRun(single, banded, name);
        }
    }
}

// Each call index of a clean run is made to fail in turn. Line-by-line and banded writing must
// stop at the same call, with the same calls before it and the same result codes.
TEST(PrintDataWriter, BandsFailAtTheSameCallWithTheSameCode) {
    const auto lines = MakeLines(12, 9);
    for (int checksum : {0, 1}) {
        const auto make = [&](Recorder& rec) {
            auto s = BaseSetup(rec);
            s.page.job.compressMode = 2;
            s.page.job.dumpEnabled = checksum;
            s.page.settings.channelValue2 = 5;
            return s;
        };
        PageRun clean;
        RunPage(clean, make(clean.rec), *lines, 0, kPng);
        ASSERT_EQ(clean.endJob, 0);
        // The indices run over the clean run's calls, so every call, header to end record, gets
        // its turn to fail.
        for (std::size_t i = 0; i < clean.rec.calls.size(); ++i) {
            PageRun single;
            single.rec.failAt = static_cast<long>(i);
            RunPage(single, make(single.rec), *lines, 0, kPng);
            PageRun banded;
            banded.rec.failAt = static_cast<long>(i);
            // Twelve lines in bands of 5 gives bands of 5, 5 and 2, so a failure can land in the
            // middle of a band.
            RunBands(banded, make(banded.rec), *lines, 5, 0, kPng);
            ExpectSameRun(single, banded,
                          "checksum " + std::to_string(checksum) + " call " + std::to_string(i));
        }
    }
}

TEST(PrintDataWriter, DotCountsFollowTheMaskedRows) {
    // Two lines only: each plane byte set below is the only ink on the page, so every count can be
    // worked by hand.
    auto lines = LineSet::Create(2, kRowBytes, 5, false);
    // Line 0: K has four pixels of value 3 in one byte, white two of value 1 and one of 2.
    (*lines)[0].Write8(0)[10] = 0xFF;
    (*lines)[0].Write8(4)[20] = 0x19;  // 00 01 10 01
    (*lines)[1].Write8(2)[0] = 0xAA;   // C: four of value 2
    PageRun run;
    auto setup = BaseSetup(run.rec);
    // One white channel with code A only and a count of 2, plus a colour channel: both white
    // layers read plane 4, so each white pixel is counted twice.
    setup.channels = {Channel(0, 4, -1, 2), Channel(1, -1, -1, 0)};  // second layer again from A
    setup.totalLayers = 2;
    RunPage(run, setup, *lines);
    ASSERT_EQ(run.endJob, 0);
    const auto report = CheckPrintData(run.rec.streams[0]);
    ASSERT_TRUE(report.ok) << report.Describe();
    const auto& d = report.pages[0].dotCount;
    // dotCount holds 16-byte entries. Count v of an entry is the big-endian 32-bit value 4 + 4v
    // bytes into it; for example, count(4, 0) reads bytes 68 to 71.
    const auto count = [&](int entry, int v) {
        const std::uint8_t* p = d.data() + 16 * entry + 4 + 4 * v;
        return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    };
    // Entries 0-3: white layers 1 + 2 (both from plane A): value 2 once, value 1 twice, each twice.
    EXPECT_EQ(count(0, 0), 0);
    // Count index v is 3 minus the pixel value. 0x19 holds value 2 once and value 1 twice per
    // layer, so index 1 gets 2 and index 2 gets 4 over two layers; K's four value-3 pixels land at
    // index 0 and C's four value-2 pixels at index 1.
    EXPECT_EQ(count(0, 1), 2);
    EXPECT_EQ(count(0, 2), 4);
    EXPECT_EQ(count(4, 0), 4);  // K
    EXPECT_EQ(count(6, 1), 4);  // C
    EXPECT_EQ(count(5, 0), 0);  // M
}

// Dot counts of whole rows against a count pixel by pixel: rows longer than the counter's
// blocks and with a tail, of two-bit pixels and of one-bit dots, random and all of one value,
// counted with AVX2 where the processor has it and without.
class DotCounts : public testing::TestWithParam<bool> {
  protected:
    // The parameter switches the counter between the wide and the plain path. TearDown sets it
    // back to true, so tests that run later see the wide path enabled.
    void SetUp() override { pd::detail::SetWideCounts(GetParam()); }
    void TearDown() override { pd::detail::SetWideCounts(true); }
};

// Names the two instances Wide and Plain in the test output.
INSTANTIATE_TEST_SUITE_P(PrintDataWriter, DotCounts, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? "Wide" : "Plain";
                         });

TEST_P(DotCounts, LongRowsMatchAPixelByPixelCount) {
    struct Case {
        std::int32_t rowBytes;
        std::int32_t halftoneType;  // 3: two-bit pixels, 1: one-bit dots
        int fill;                   // -1: random bytes
    };
    // Odd sizes such as 2021, 1013, 4099 and 7 leave a tail after any whole blocks. The fills
    // 0xFF, 0xAA and 0x55 make every pixel value 3, 2 or 1.
    const Case cases[] = {{2021, 3, -1},   {1013, 3, -1}, {4320, 3, 0xFF}, {4320, 3, 0xAA},
                          {4320, 3, 0x55}, {2021, 1, -1}, {4099, 1, 0xFF}, {7, 3, -1}};
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rowBytes << " bytes, type " << c.halftoneType << ", fill " << c.fill);
        auto lines = LineSet::Create(3, c.rowBytes, 5, false);
        // Expected counts for the three entries the test compares, built from the same bytes the
        // writer gets.
        std::array<std::uint64_t, 3> want{};
        for (std::size_t l = 0; l < lines->size(); ++l) {
            for (std::uint8_t& b : (*lines)[l].Write8(0)) {
                b = static_cast<std::uint8_t>(c.fill < 0 ? rng() : static_cast<unsigned>(c.fill));
                // Two-bit pixels are read two bits at a time and one-bit dots one at a time,
                // starting at the lowest bits.
                for (int s = 0; s < 8; s += c.halftoneType == 3 ? 2 : 1) {
                    const int px = c.halftoneType == 3 ? (b >> s) & 3 : (b >> s) & 1;
                    if (px != 0) {
                        // A two-bit value px goes to entry 3 - px, and every one-bit dot to entry
                        // 0. For example, 0xE4 holds 0, 1, 2 and 3 from the low bits, adding one
                        // each to entries 2, 1 and 0.
                        ++want[static_cast<std::size_t>(c.halftoneType == 3 ? 3 - px : 0)];
                    }
                }
            }
        }
        Recorder rec;
        pd::StreamWriter writer(&rec, &Recorder::Write, 0, 0, 1);
        pd::ChannelOutput::Params p;
        p.rowBytes = c.rowBytes;
        p.halftoneType = c.halftoneType;
        // A colour channel, so plane 0 is among the rows written and counted.
        p.descriptor.carriesColour = 1;
        std::unique_ptr<pd::ChannelOutput> out;
        // Create returns 0 and fills out on success; the output writes through the StreamWriter
        // above.
        ASSERT_EQ(pd::ChannelOutput::Create(p, &writer, out), 0);
        for (std::size_t l = 0; l < lines->size(); ++l) {
            ASSERT_EQ(out->WriteLine((*lines)[l], 0), 0);
        }
        // Each line goes through the channel's own dot counter; the first set of counts must equal
        // the pixel-by-pixel sums over all three lines.
        EXPECT_EQ(out->dotCounts()[0], want);
    }
}

TEST(PrintDataWriter, ThresholdDecidesBetweenPackBitsAndRaw) {
    struct Case {
        const char* name;
        std::int32_t threshold;
        Bytes row;  // the plane's bytes from the start of the row
        std::uint8_t encoding;
        std::uint32_t compressRecords;
    };
    // Ten equal bytes form one run; the ramp has no run at all, so PackBits cannot shorten it.
    const Bytes ten(10, 0x5A);
    const Bytes ramp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Case cases[] = {
        {"ten equal bytes at 100: 2 bytes, 3 < 10", 100, ten, 1, 1},
        {"ten equal bytes at 20: 3 is not below 2", 20, ten, 0, 2},
        {"no gain at all", 100, ramp, 0, 2},
    };
    for (const auto& c : cases) {
        auto lines = LineSet::Create(1, kRowBytes, 5, false);
        // Only the first ten bytes are set and the rest of the row stays zero, so the trimmed row
        // is just these bytes.
        std::copy(c.row.begin(), c.row.end(), (*lines)[0].Write8(0).begin());
        PageRun run;
        auto setup = BaseSetup(run.rec);
        setup.page.job.rleThreshold = c.threshold;
        // Halftone type 0 rows are one-bit, as the one-bit case of MasksAndTrimming shows, and are
        // not drop-masked.
        setup.page.settings.halftoneType = 0;
        // A single colour channel, so the page has exactly one row to decide on.
        setup.channels = {Channel(1, -1, -1, 0)};
        setup.totalLayers = 1;
        RunPage(run, setup, *lines);
        ASSERT_EQ(run.endJob, 0) << c.name;
        std::vector<RowEvent> rows;
        hvtest::printdata::CheckOptions o;
        std::vector<std::uint8_t> encodings;
        o.onRow = [&](const RowEvent& e) { encodings.push_back(e.encoding); };
        const auto report = CheckPrintData(run.rec.streams[0], o);
        ASSERT_TRUE(report.ok) << c.name << ": " << report.Describe();
        ASSERT_EQ(encodings.size(), 1u) << c.name;
        EXPECT_EQ(encodings[0], c.encoding) << c.name;
        // Encoding 1 (PackBits) keeps the one compress record; a raw row adds a second where the
        // encoding switches to 0.
        EXPECT_EQ(report.pages[0].channels[0].compressRecords, c.compressRecords) << c.name;
    }
}

TEST(PrintDataWriter, CompressRecordOnlyWhereTheEncodingChanges) {
    auto lines = LineSet::Create(4, kRowBytes, 5, false);
    std::mt19937 rng(3);
    for (std::size_t l : {1u, 2u}) {  // incompressible lines in the middle
        for (auto& b : (*lines)[l].Write8(0)) {
            // Random bytes with the low bit set are never zero, so the row has no run to pack and
            // no blank bytes to trim.
            b = static_cast<std::uint8_t>(rng() | 1);
        }
    }
    for (std::size_t l : {0u, 3u}) {
        // A row of 0x11 everywhere is one long run, so it compresses in either mode.
        std::fill((*lines)[l].Write8(0).begin(), (*lines)[l].Write8(0).end(), std::uint8_t{0x11});
    }
    for (int mode : {1, 2}) {
        PageRun run;
        auto setup = BaseSetup(run.rec);
        setup.page.job.compressMode = mode;
        setup.channels = {Channel(1, -1, -1, 0)};
        setup.totalLayers = 1;
        RunPage(run, setup, *lines);
        std::vector<std::uint8_t> encodings;
        hvtest::printdata::CheckOptions o;
        o.onRow = [&](const RowEvent& e) { encodings.push_back(e.encoding); };
        const auto report = CheckPrintData(run.rec.streams[0], o);
        ASSERT_TRUE(report.ok) << report.Describe();
        const std::uint8_t m = static_cast<std::uint8_t>(mode);
        // Compressed rows carry the mode as their encoding and the incompressible middle lines go
        // raw (0).
        EXPECT_EQ(encodings, (std::vector<std::uint8_t>{m, 0, 0, m})) << mode;
        // Three compress records: the first row's, the change to raw, and the change back. The
        // second raw line adds none.
        EXPECT_EQ(report.pages[0].channels[0].compressRecords, 3u) << mode;
    }
}

TEST(PrintDataWriter, MasksAndTrimming) {
    struct Case {
        const char* name;
        std::int32_t halftoneType;
        std::int32_t slotMask;
        std::int32_t dropMask;
        std::vector<int> slots;     // slots written
        std::uint8_t cyanByte;      // decoded byte of the cyan row
        std::uint16_t cyanSkipped;  // pixels
    };
    // Cyan row: a zero byte at 4, the ink 0xE4 (values 3 2 1 0) at 5, nothing else.
    const Case cases[] = {
        {"no masks, two-bit: skip rounds down to 4 bytes", 3, 0, 0, {0, 2}, 0x00, 16},
        {"cyan only", 3, 1, 0, {2}, 0x00, 16},
        {"black only", 3, 8, 0, {0}, 0, 0},
        {"keep value 2 only: black (all 3s) goes", 3, 0, 2, {2}, 0x00, 16},
        {"one-bit rows are never drop-masked", 0, 0, 2, {0, 2}, 0xE4, 40},
    };
    for (const auto& c : cases) {
        auto lines = LineSet::Create(1, kRowBytes, 5, false);
        (*lines)[0].Write8(2)[5] = 0xE4;
        (*lines)[0].Write8(0)[0] = 0xFF;
        PageRun run;
        auto setup = BaseSetup(run.rec);
        setup.page.settings.halftoneType = c.halftoneType;
        // channelValue1 is the slot mask and channelValue2 the drop mask, the same fields
        // BandsWriteTheSameCallsAsLineByLine sets as slotMask and dropSizeMask.
        setup.page.settings.channelValue1 = c.slotMask;
        setup.page.settings.channelValue2 = c.dropMask;
        // Mode 0 leaves rows raw, so the decoded bytes are the written bytes.
        setup.page.job.compressMode = 0;
        // One colour channel: black comes from plane 0 and cyan from plane 2.
        setup.channels = {Channel(1, -1, -1, 0)};
        setup.totalLayers = 1;
        RunPage(run, setup, *lines);
        std::vector<int> slots;
        std::vector<Bytes> decoded;
        std::vector<std::uint16_t> skipped;
        hvtest::printdata::CheckOptions o;
        o.onRow = [&](const RowEvent& e) {
            slots.push_back(e.slot);
            decoded.emplace_back(e.decoded.begin(), e.decoded.end());
            skipped.push_back(e.skipped);
        };
        const auto report = CheckPrintData(run.rec.streams[0], o);
        ASSERT_TRUE(report.ok) << c.name << ": " << report.Describe();
        // Cyan is slot 2 and black slot 0. Each case lists the slots its masks let through.
        EXPECT_EQ(slots, c.slots) << c.name;
        const auto cyan = std::find(slots.begin(), slots.end(), 2);
        if (cyan == slots.end()) {
            // Without a cyan row there is nothing more to check in this case.
            continue;
        }
        const std::size_t i = static_cast<std::size_t>(cyan - slots.begin());
        // For two-bit rows the skip stops at byte 4, keeping the zero byte there, which is 16
        // pixels. For one-bit rows all 5 blank bytes go, which is 40 pixels.
        EXPECT_EQ(skipped[i], c.cyanSkipped) << c.name;
        if (c.dropMask == 2 && c.halftoneType == 3) {
            // 0xE4 holds value 2 in bits 4 and 5; keeping only value-2 pixels leaves 0x20.
            EXPECT_EQ(decoded[i], (Bytes{0x00, 0x20})) << c.name;  // only the value-2 pixel
        } else if (c.halftoneType == 3) {
            EXPECT_EQ(decoded[i], (Bytes{0x00, 0xE4})) << c.name;
        } else {
            EXPECT_EQ(decoded[i], (Bytes{0xE4})) << c.name;
        }
    }
}

TEST(PrintDataWriter, ChannelsWithoutLinesGetTheirPlaceholders) {
    struct Case {
        const char* name;
        ChannelDescriptor channel;
        std::int32_t lineOption;
        std::uint32_t lineFeeds;
        std::uint32_t rows;
    };
    const Case cases[] = {
        {"colour only", Channel(1, -1, -1, 0), 0, 1, 1},
        {"white only", Channel(0, 4, -1, 0), 0, 1, 1},
        {"white only, second set: LF alone", Channel(0, 4, -1, 0), 1, 1, 0},
        {"colour and white: nothing", Channel(1, 4, -1, 0), 0, 0, 0},
    };
    for (const auto& c : cases) {
        for (int mode = 0; mode <= 2; ++mode) {
            // Three blank lines, so no channel has a row of ink and the end of the page decides
            // what is written.
            auto lines = LineSet::Create(3, kRowBytes, 5, false);
            PageRun run;
            auto setup = BaseSetup(run.rec);
            setup.page.job.compressMode = mode;
            setup.page.job.lineOption = c.lineOption;
            setup.channels = {c.channel};
            setup.totalLayers = 1;
            RunPage(run, setup, *lines, c.lineOption);
            ASSERT_EQ(run.endJob, 0) << c.name;
            std::vector<RowEvent> rows;
            hvtest::printdata::CheckOptions o;
            o.onRow = [&](const RowEvent& e) { rows.push_back(e); };
            const auto report = CheckPrintData(run.rec.streams[0], o);
            ASSERT_TRUE(report.ok) << c.name << ": " << report.Describe();
            const auto& ch = report.pages[0].channels[0];
            EXPECT_EQ(ch.lineFeeds, c.lineFeeds) << c.name;
            EXPECT_EQ(ch.rows, c.rows) << c.name;
            // No channel reaches a line past 0 when every line is blank.
            EXPECT_EQ(ch.lastLine, 0) << c.name;
            if (!rows.empty()) {
                EXPECT_TRUE(rows[0].decoded.empty()) << c.name;
                // A placeholder row carries no bytes and skips the full width of 384 pixels.
                EXPECT_EQ(rows[0].skipped, kRowBytes * 4) << c.name;
            }
        }
    }
}

TEST(PrintDataWriter, SetupFaultsAreRefusedAtOpen) {
    struct Case {
        const char* name;
        void (*change)(pd::PageWriter::Setup&);
        std::int32_t code;
    };
    const Case cases[] = {
        {"head move 2", [](pd::PageWriter::Setup& s) { s.page.job.headMove = 2; }, -426},
        {"platen name of 33",
         [](pd::PageWriter::Setup& s) {
             imgprcs::SetText(s.page.job.platenName, std::string(33, 'p'));
         },
         -443},
        {"compress mode 3", [](pd::PageWriter::Setup& s) { s.page.job.compressMode = 3; }, -460},
        {"checksum mode 2", [](pd::PageWriter::Setup& s) { s.page.job.dumpEnabled = 2; }, -445},
        {"white code 7", [](pd::PageWriter::Setup& s) { s.channels[0].whiteCodeA = 7; }, -244},
        {"white without a white plane", [](pd::PageWriter::Setup& s) { s.planeCount = 4; }, -244},
        {"five streams",
         [](pd::PageWriter::Setup& s) {
             s.page.settings.outputArrangement = 1;
             s.channels.push_back(Channel(0, 4, -1, 0));
         },
         imgprcs::kErrTooManyStreams},
        {"row too wide for the pixel fields", [](pd::PageWriter::Setup& s) { s.rowBytes = 16384; },
         -246},
    };
    for (const auto& c : cases) {
        Recorder rec;
        auto setup = BaseSetup(rec);
        // Each case changes one thing in a setup that Open otherwise accepts.
        c.change(setup);
        std::unique_ptr<pd::PageWriter> w;
        EXPECT_EQ(pd::PageWriter::Open(setup, w), c.code) << c.name;
        // A refused Open must not hand back a writer.
        EXPECT_EQ(w, nullptr) << c.name;
    }
}

// The built-in check-pattern jobs' framing is the generator's alone: an engine page keeps 1 to
// 4 channels; with the option a page has up to 19, each its own stream and directory entry.
TEST(PrintDataWriter, CheckPatternFramingOnlyWhenAskedFor) {
    const auto lines = MakeLines(12, 7);
    const auto framed = [](Recorder& rec, std::size_t channels) {
        auto s = BaseSetup(rec);
        s.page.settings.outputArrangement = 2;
        s.channels.assign(channels, Channel(1, -1, -1, 0));
        s.channels[0] = Channel(0, 4, 5, 2);
        s.totalLayers = static_cast<std::int32_t>(channels);
        return s;
    };
    {
        Recorder rec;
        std::unique_ptr<pd::PageWriter> w;
        // Without the check-pattern option, five channels are more than an engine page takes.
        EXPECT_EQ(pd::PageWriter::Open(framed(rec, 5), w), imgprcs::kErrTooManyStreams);
    }
    {
        Recorder rec;
        auto setup = framed(rec, 20);
        setup.checkPattern.emplace();
        std::unique_ptr<pd::PageWriter> w;
        // Twenty channels are past the limit of 19 even with the option.
        EXPECT_EQ(pd::PageWriter::Open(setup, w), imgprcs::kErrTooManyStreams);
    }
    {
        Recorder rec;
        auto setup = framed(rec, 2);
        setup.checkPattern.emplace().jobNameField = 4;  // "page" and its zero need 5
        std::unique_ptr<pd::PageWriter> w;
        EXPECT_EQ(pd::PageWriter::Open(setup, w), pd::kErrJobName);
    }
    PageRun run;
    // Six channels, one stream each, need streams up to 5 from the callback.
    run.rec.lastStream = 5;
    auto setup = framed(run.rec, 6);
    auto& framing = setup.checkPattern.emplace();
    framing.jobNameField = 12;
    framing.leadRecords.resize(6);
    // One lead record per channel; only the second channel gets one, and the test later searches
    // the stream for it.
    framing.leadRecords[1] = {{0x23, 0x23, 0x00, 0x73, 0, 0, 0, 8, 0x01, 0xFF, 0, 0, 0, 0, 0, 0}};
    // The first channel, the white one, must then write slot 5 and never slot 4, as checked below.
    framing.secondWhiteLayerOnly = {true};
    RunPage(run, setup, *lines, 0, Bytes(kPng.begin(), kPng.end()));
    ASSERT_EQ(run.endJob, 0);
    hvtest::printdata::CheckOptions o;
    // Lets the checker accept the generator's framing, which it refuses on an engine page.
    o.builtInJobs = true;
    std::vector<int> firstChannelSlots;
    o.onRow = [&](const RowEvent& e) {
        if (e.channel == 0) {
            firstChannelSlots.push_back(e.slot);
        }
    };
    const auto r = CheckPrintData(run.rec.streams[0], o);
    ASSERT_TRUE(r.ok) << r.Describe();
    const auto& page = r.pages.at(0);
    EXPECT_EQ(page.channelCount, 6);
    EXPECT_EQ(page.channels.size(), 6u);
    // The 12-byte job-name field holds "page" followed by zeros to the end of the field.
    EXPECT_EQ(page.jobName, (Bytes{'p', 'a', 'g', 'e', 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_FALSE(firstChannelSlots.empty());
    EXPECT_EQ(std::count(firstChannelSlots.begin(), firstChannelSlots.end(), 4), 0);
    EXPECT_GT(std::count(firstChannelSlots.begin(), firstChannelSlots.end(), 5), 0);
    // The step record lies in the second block, counted in its directory entry.
    const auto& stream = run.rec.streams[0];
    const Bytes step = framing.leadRecords[1][0];
    EXPECT_NE(std::search(stream.begin(), stream.end(), step.begin(), step.end()), stream.end());
}

TEST(PrintDataWriter, WhiteCodesFourToSixReadTheWhitePlane) {
    // Codes 4, 5 and 6 all read plane 4 when there are five planes. With four planes, or a code
    // outside 4 to 6, there is no white plane.
    EXPECT_EQ(pd::WhitePlaneOf(4, 5), 4);
    EXPECT_EQ(pd::WhitePlaneOf(5, 5), 4);
    EXPECT_EQ(pd::WhitePlaneOf(6, 5), 4);
    EXPECT_FALSE(pd::WhitePlaneOf(4, 4).has_value());
    EXPECT_FALSE(pd::WhitePlaneOf(3, 5).has_value());
    EXPECT_FALSE(pd::WhitePlaneOf(7, 5).has_value());
}

TEST(PrintDataWriter, JobNameIsCutAt127BytesOnACharacterBoundary) {
    PageRun run;
    auto setup = BaseSetup(run.rec);
    std::string jobName = "xab";
    for (int i = 0; i < 25; ++i) {
        // Each piece is a two-byte and a three-byte UTF-8 character: 3 + 25 × 5 = 128 bytes.
        jobName += "\xC3\xA9\xE2\x82\xAC";  // 5 bytes each: 128 in all, the whole field
    }
    // The name must fill the whole field, so it has no terminating zero of its own.
    ASSERT_EQ(jobName.size(), sizeof setup.page.job.jobName);
    std::memcpy(setup.page.job.jobName, jobName.data(), jobName.size());
    auto lines = LineSet::Create(1, kRowBytes, 5, false);
    RunPage(run, setup, *lines);
    ASSERT_EQ(run.endJob, 0);
    const auto report = CheckPrintData(run.rec.streams[0]);
    ASSERT_TRUE(report.ok) << report.Describe();  // the checker insists on valid UTF-8
    // Byte 127 lies inside the last euro sign: it goes whole.
    const auto& name = report.pages[0].jobName;
    // The last euro sign occupies bytes 125 to 127, so cutting at 127 would split it. The name
    // keeps 125 bytes and a zero, 126 in all.
    ASSERT_EQ(name.size(), 126u);
    EXPECT_EQ(name.back(), 0);
    EXPECT_EQ(std::string(name.begin(), name.end() - 1), jobName.substr(0, 125));
}

// Which failure code the writer must give when the callback fails on a call.
std::int32_t ExpectedCode(const std::vector<Recorder::Call>& calls, std::size_t i) {
    // Works out from the clean run's calls which code the writer must return when call i fails.
    const auto& c = calls[i];
    if (c.flush != 0) {
        return -7;  // the callback's own result
    }
    const Bytes& d = c.data;
    // A call after one that was neither padded nor a flush is the payload of that record. Its code
    // follows the record's head, read from bytes 2 and 3 big-endian by headOf.
    const bool dataPart = i > 0 && calls[i - 1].pad == 0 && calls[i - 1].flush == 0;
    const auto headOf = [&](std::size_t k) { return (calls[k].data[2] << 8) | calls[k].data[3]; };
    if (dataPart) {
        switch (headOf(i - 1)) {
            case 0x22:
                return -488;
            case 0x34:
                return -479;
            case 0x65:
                return -490;
            default:
                return -410;
        }
    }
    // A call of zero bytes only has its own code.
    if (std::all_of(d.begin(), d.end(), [](std::uint8_t b) { return b == 0; })) {
        return -416;
    }
    // Calls led by 0x1B are split by the byte at offset 4.
    if (d[0] == 0x1B) {
        return d[4] == '@' ? -415 : -470;
    }
    // A 32-byte call not led by '#' is a directory entry.
    if (d.size() == 32 && d[0] != '#') {
        return -483;  // directory entry
    }
    switch (headOf(i)) {
        case 0x6F:
            return -480;
        case 0x70:
            return -481;
        case 0x71:
            return -482;
        case 0x33:
            return -452;
        case 0x2D:
        case 0x2C:
            return -437;
        case 0x04:
            return -423;
        case 0x34:
            return -443;
        case 0x2B:
            return -476;
        case 0x24:
            return -436;
        case 0xB5:
            return -465;
        case 0x05:
            return -475;
        case 0x22:
            return -432;
        case 0x90:
            return -433;
        case 0x08:
            return -427;
        case 0x50:
            return -473;
        case 0x0B:
            // The same head gives two codes, chosen by the byte at offset 8.
            return d[8] == 0 ? -429 : -428;
        case 0x56:
            return -440;
        case 0x51:
            return -474;
        case 0x54:
        case 0x53:
            return -477;
        case 0x65:
            return -490;
        case 0x31:
            return -444;
        default:
            return -410;  // raster rows
    }
}

// Every call of a clean page, in each arrangement and checksum setting, is made to fail in turn.
// The writer must return that call's code from the stage it failed in.
TEST(PrintDataWriter, EveryFailingCallGivesItsCodeAndNoEndRecord) {
    auto lines = MakeLines(6, 11);
    for (int arrangement : {0, 1, 2}) {
        for (int checksum : {0, 1}) {
            auto make = [&](Recorder& rec) {
                auto s = BaseSetup(rec);
                s.page.settings.outputArrangement = arrangement;
                s.page.job.dumpEnabled = checksum;
                // These settings turn on the optional header records, so their failures are
                // covered too.
                s.page.job.filmMode = 2;
                s.page.settings.printMode.whiteInkVersion = 1;
                s.page.job.platenHeightSet = 1;
                s.page.job.compressMode = 1;
                return s;
            };
            PageRun clean;
            RunPage(clean, make(clean.rec), *lines, 0, kPng);
            ASSERT_EQ(clean.endJob, 0);
            const auto calls = clean.rec.calls;
            // The last 16-byte call led by 0x1B with '$' at offset 4 marks where the end record
            // falls in the clean run.
            std::size_t endIndex = 0;
            for (std::size_t k = 0; k < calls.size(); ++k) {
                if (calls[k].data.size() == 16 && calls[k].data[0] == 0x1B &&
                    calls[k].data[4] == '$') {
                    endIndex = k;
                }
            }
            for (std::size_t i = 0; i < calls.size(); ++i) {
                PageRun run;
                run.rec.failAt = static_cast<long>(i);
                RunPage(run, make(run.rec), *lines, 0, kPng);
                const std::int32_t want = ExpectedCode(calls, i);
                // The first negative stage result; when the failure is in EndJob, all earlier
                // stages return 0.
                const std::int32_t got = run.open < 0      ? run.open
                                         : run.lines < 0   ? run.lines
                                         : run.endPage < 0 ? run.endPage
                                                           : run.endJob;
                ASSERT_EQ(got, want) << "arrangement " << arrangement << " checksum " << checksum
                                     << " call " << i << " of " << calls.size();
                // No end record once anything before it failed.
                bool endWritten = false;
                for (std::size_t k = 0; k < run.rec.calls.size(); ++k) {
                    const auto& c = run.rec.calls[k];
                    // k != i leaves out the failing call itself, which the Recorder records even
                    // though it fails.
                    endWritten = endWritten || (k != i && c.data.size() == 16 &&
                                                c.data[0] == 0x1B && c.data[4] == '$');
                }
                // The end record may appear only when the failing call comes after it.
                EXPECT_EQ(endWritten, i > endIndex) << "call " << i;
            }
        }
    }
}

TEST(PrintDataWriter, ChecksumModeDumpsIntoTheOrvantaFolder) {
    hvtest::TempRoot root;
    const auto dir = hv::folders::ProgramDataDir() / "Orvanta";
    auto lines = MakeLines(5, 5);
    {
        PageRun run;
        auto setup = BaseSetup(run.rec);
        setup.page.job.dumpEnabled = 1;
        setup.dump = true;
        RunPage(run, setup, *lines);
        ASSERT_EQ(run.endJob, 0);
        // Without the folder, no dump file appears, yet the page still finishes with 0.
        EXPECT_FALSE(std::filesystem::exists(pd::DumpFilePath()));  // the folder must exist
    }
    ASSERT_TRUE(hv::folders::EnsureDir(dir));
    PageRun run;
    auto setup = BaseSetup(run.rec);
    setup.page.job.dumpEnabled = 1;
    setup.dump = true;
    setup.channels = {Channel(1, -1, -1, 0)};  // one stream: the dump is the stream itself
    setup.totalLayers = 1;
    // Stale content in the file's place is replaced: the dump must equal the spooled stream
    // exactly.
    hvtest::WriteFile(pd::DumpFilePath(), "stale");
    RunPage(run, setup, *lines);
    ASSERT_EQ(run.endJob, 0);
    const std::string dump = hvtest::ReadFile(pd::DumpFilePath());
    EXPECT_EQ(Bytes(dump.begin(), dump.end()), run.rec.streams[0]);
    {
        // With several streams the later writers do not wipe what the first one wrote.
        PageRun multi;
        auto s3 = BaseSetup(multi.rec);
        s3.page.job.dumpEnabled = 1;
        s3.dump = true;
        RunPage(multi, s3, *lines);
        ASSERT_EQ(multi.endJob, 0);
        const std::string d = hvtest::ReadFile(pd::DumpFilePath());
        // The dump starts with kLeadingZeros bytes, then the 0x1B record, and its length is a
        // multiple of 4.
        ASSERT_GT(d.size(), pd::kLeadingZeros + 32);
        EXPECT_EQ(d.substr(pd::kLeadingZeros, 5), "\x1b|10@");
        EXPECT_EQ(d.size() % 4, 0u);
    }
    struct stat st {};
    ASSERT_EQ(::stat(pd::DumpFilePath().c_str(), &st), 0);
    // The dump file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A link in the dump's place is not followed.
    std::filesystem::remove(pd::DumpFilePath());
    const auto target = root.path() / "target";
    hvtest::WriteFile(target, "keep");
    // The dump path is now a link to a file whose content must stay as it is.
    std::filesystem::create_symlink(target, pd::DumpFilePath());
    Recorder sink;
    pd::StreamWriter writer(&sink, &Recorder::Write, 1, 0, 1);
    writer.setDumpPath(pd::DumpFilePath());
    // The record still goes to the callback and returns 0 when the dump path is a link.
    EXPECT_EQ(writer.WriteRecord(pd::MakeCompress(0), -429), 0);
    EXPECT_EQ(sink.calls.size(), 2u);  // the record and its checksum record
    EXPECT_EQ(hvtest::ReadFile(target), "keep");
}

TEST(PrintDataWriter, MissingObjectsGiveTheirCodes) {
    auto lines = LineSet::Create(1, kRowBytes, 5, false);
    (*lines)[0].Write8(0)[3] = 0x40;
    pd::PageRecords page;
    std::unique_ptr<pd::StreamWriter> noWriter;
    std::unique_ptr<pd::ChannelOutput> noOutput;
    // A channel output whose writer is missing meets it at its first record.
    pd::ChannelOutput::Params p;
    p.rowBytes = kRowBytes;
    p.descriptor = Channel(1, -1, -1, 0);
    std::unique_ptr<pd::ChannelOutput> orphan;
    // Creating an output with no writer succeeds; the missing writer is only met at its first
    // record, with -439.
    ASSERT_EQ(pd::ChannelOutput::Create(p, nullptr, orphan), 0);
    imgprcs::InkEstimate estimate{};
    std::size_t bytes = 0;
    struct Case {
        const char* name;
        std::int32_t got;
        std::int32_t want;
    };
    const Case cases[] = {
        {"begin page", pd::BeginPage(nullptr, page, nullptr, 1, 1, 0), -442},
        {"graphics end", pd::WriteGraphicsEnd(nullptr), -413},
        {"flush", pd::FlushStream(nullptr), -483},
        {"write line", pd::WriteLine(nullptr, (*lines)[0], 0), -241},
        {"final row", pd::WriteFinalRow(nullptr, 0), -241},
        {"destroy writer", pd::DestroyWriter(noWriter), -458},
        {"destroy channel output", pd::DestroyChannelOutput(noOutput), -240},
        {"line feed of an orphan", orphan->WriteLine((*lines)[0], 0), -439},
        {"placeholder of an orphan", pd::WriteFinalRow(orphan.get(), 0), -439},
        {"trailer", pd::WriteTrailer(nullptr, {}, &estimate, false), -430},
        {"trailer without counts", pd::WriteTrailer(nullptr, {}, nullptr, false), -430},
        {"preview", pd::WritePreview(nullptr, kPng, bytes), -489},
        {"job end", pd::WriteJobEnd(nullptr, {}, 1, 0), -459},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.name;
    }
    // Destroying the orphan output succeeds.
    EXPECT_EQ(pd::DestroyChannelOutput(orphan), 0);
}

TEST(PrintDataWriter, ConditionalHeaderRecords) {
    struct Case {
        const char* name;
        void (*change)(pd::PageRecords&);
        std::vector<std::uint16_t> codes;
    };
    const Case cases[] = {
        {"colour only, names empty",
         [](pd::PageRecords& p) {
             p.job.inkMode = 0;
             imgprcs::SetText(p.job.jobName, "");
             imgprcs::SetText(p.job.platenName, "");
         },
         {0x6F, 0x70, 0x71, 0x33, 0x2D, 0x2C, 0x04, 0x05, 0x08}},
        {"everything",
         [](pd::PageRecords& p) {
             p.job.filmMode = 2;
             p.settings.printMode.whiteInkVersion = 1;
             p.job.platenHeightSet = 1;
         },
         {0x6F, 0x70, 0x71, 0x33, 0x2D, 0x2C, 0x04, 0x34, 0x2B, 0x24, 0xB5, 0x05, 0x22, 0x90,
          0x08}},
        {"white only",
         [](pd::PageRecords& p) { p.job.inkMode = 1; },
         {0x6F, 0x70, 0x71, 0x33, 0x2D, 0x2C, 0x04, 0x34, 0x05, 0x22, 0x90, 0x08}},
    };
    for (const auto& c : cases) {
        PageRun run;
        auto setup = BaseSetup(run.rec);
        c.change(setup.page);
        auto lines = MakeLines(3, 1);
        RunPage(run, setup, *lines);
        ASSERT_EQ(run.endJob, 0) << c.name;
        const auto report = CheckPrintData(run.rec.streams[0]);
        ASSERT_TRUE(report.ok) << c.name << ": " << report.Describe();
        // Header record codes in order: the optional ones appear only when their settings call for
        // them.
        EXPECT_EQ(report.pages[0].headerCodes, c.codes) << c.name;
    }
}

// A trailing preview that would take the trailer length past its 16 bits goes as an empty
// preview record; every other byte of the page is the one an empty picture gives.
TEST(PrintDataWriter, APreviewTooLargeForTheTrailerGoesEmpty) {
    const auto lines = MakeLines(12, 3);
    const auto page = [&](std::size_t pngBytes) {
        PageRun run;
        auto setup = BaseSetup(run.rec);
        setup.page.settings.outputArrangement = 2;
        Bytes png(kPng);
        // The picture keeps kPng's bytes and is padded with 0x5A up to the asked size.
        png.resize(pngBytes, 0x5A);
        RunPage(run, setup, *lines, 0, pngBytes == 0 ? Bytes{} : png);
        EXPECT_EQ(run.endJob, 0) << pngBytes;
        return run.rec.streams[0];
    };
    // Three channels: 152 + 96 + 8 + n, padded, at most 65532.
    const std::size_t most = 65532 - 152 - 96 - 8;
    struct Case {
        std::size_t png, carried;
    };
    for (const Case c : {Case{most, most}, Case{most + 1, 0}, Case{65507, 0}}) {
        const Bytes stream = page(c.png);
        const auto report = CheckPrintData(stream);
        ASSERT_TRUE(report.ok) << c.png << ": " << report.Describe();
        EXPECT_EQ(report.pages.at(0).previewBytes, c.carried) << c.png;
        // With no picture carried, the trailer is 152 + 96 + 8 = 256 bytes.
        EXPECT_EQ(report.pages.at(0).trailerLength, 152 + 96 + pd::Padded(8 + c.carried));
        if (c.carried == 0) {
            // An empty preview makes the page byte-for-byte the one a page with no picture gives.
            EXPECT_TRUE(stream == page(0)) << c.png;
        }
    }
}

// Line numbers are 16-bit fields: line 65535 is the last a page can print; a line with dots
// after it ends the page with -431 and no end record, never with a line number that wrapped.
TEST(PrintDataWriter, ALinePastTheLineFieldEndsThePage) {
    auto set = LineSet::Create(2, kRowBytes, 5, false);
    (*set)[0].SetBlank(true);
    (*set)[1].Write8(0)[10] = 0x80;
    for (const std::size_t blank : {std::size_t{65535}, std::size_t{65536}}) {
        PageRun run;
        auto setup = BaseSetup(run.rec);
        setup.channels = {Channel(1, -1, -1, 0)};
        setup.totalLayers = 1;
        ASSERT_EQ(pd::PageWriter::Open(setup, run.writer), 0);
        for (std::size_t l = 0; l < blank; ++l) {
            ASSERT_EQ(run.writer->WriteLine((*set)[0], 0), 0);
        }
        const std::int32_t r = run.writer->WriteLine((*set)[1], 0);
        if (blank == 65536) {
            EXPECT_EQ(r, pd::kErrFieldOverflow);
            // After the failed line, EndPage and EndJob return 0 and write no end, so the checker
            // refuses the stream.
            EXPECT_EQ(run.writer->EndPage(0, {}), 0);  // nothing more after a failed line
            EXPECT_EQ(run.writer->EndJob(), 0);
            EXPECT_FALSE(CheckPrintData(run.rec.streams[0]).ok);
            continue;
        }
        ASSERT_EQ(r, 0);
        ASSERT_EQ(run.writer->EndPage(0, {}), 0);
        ASSERT_EQ(run.writer->EndJob(), 0);
        const auto report = CheckPrintData(run.rec.streams[0]);
        ASSERT_TRUE(report.ok) << report.Describe();
        EXPECT_EQ(report.pages.at(0).channels.at(0).lastLine, 65535);
    }
    Recorder rec;
    pd::StreamWriter writer(&rec, &Recorder::Write, 0, 0, 1);
    // The same limit directly on a line feed: 65535 is written, 65536 is refused.
    EXPECT_EQ(writer.WriteLineFeed(65535), 0);
    EXPECT_EQ(writer.WriteLineFeed(65536), pd::kErrFieldOverflow);
    // Only the accepted line feed reached the callback.
    EXPECT_EQ(rec.calls.size(), 1u);  // the refused record was not written
}

TEST(PrintDataWriter, AJobFileOfSeveralPagesChecksPageByPage) {
    Bytes job;
    for (int page = 0; page < 3; ++page) {
        PageRun run;
        auto setup = BaseSetup(run.rec);
        setup.now += static_cast<std::uint32_t>(page);
        // Pages 0, 1 and 2 use compress modes 0, 1 and 2.
        setup.page.job.compressMode = page;
        auto lines = MakeLines(8, static_cast<std::uint32_t>(page));
        RunPage(run, setup, *lines);
        ASSERT_EQ(run.endJob, 0);
        job.insert(job.end(), run.rec.streams[0].begin(), run.rec.streams[0].end());
    }
    const auto report = CheckPrintData(job);
    ASSERT_TRUE(report.ok) << report.Describe();
    ASSERT_EQ(report.pages.size(), 3u);
    // The third page's jobId is its setup.now, the base value plus 2.
    EXPECT_EQ(report.pages[2].jobId, 0x5F000002u);
}

}  // namespace
