// The built-in check-pattern jobs as the tool embeds them: each one walked record by record,
// read back with the job-file reader, and sent through the spooler.
#include "builtin_jobs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/spooler.h"
#include "platform/spooler_double.h"
#include "testing/engine_preview_size.h"
#include "testing/printdata_check.h"
#include "testing/temp_root.h"
#include "viewer/znp_file.h"

namespace maintenance {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Finds the embedded resource with this id whose type is exactly "ZNP". Resources with no type or
// another type are skipped, and nullopt means there is no such job.
std::optional<std::span<const std::uint8_t>> Job(std::uint16_t id) {
    for (const auto& r : ToolBinaries()) {
        if (r.id == id && r.type != nullptr && std::strcmp(r.type, "ZNP") == 0) {
            return r.data;
        }
    }
    return std::nullopt;
}

// One record as Walk found it. The payload holds only the declared length, not the padding that
// follows it in the stream.
struct Rec {
    std::uint16_t code;
    Bytes payload;
    std::size_t offset = 0;  // of the record's first byte
};

// The stream as the printer takes it; every read is checked against the length first.
struct Walked {
    std::string error;  // empty when the stream is well formed
    std::vector<Rec> records;
    // Bytes left after the end record; the stream counts as well formed only if all of them are
    // zero.
    std::size_t tailZeros = 0;
};

// Expects 2432 zero bytes, then a 32-byte start record opening with the seven bytes below. Records
// follow, each "##", a big-endian 2-byte code, a big-endian 4-byte length and the payload padded
// to four, until a 16-byte end record. Each advance of at is checked first, so at never passes
// b.size() and b.size() - at cannot wrap.
Walked Walk(std::span<const std::uint8_t> b) {
    Walked w;
    constexpr std::size_t kZeros = 2432;
    if (b.size() < kZeros + 32 ||
        std::any_of(b.begin(), b.begin() + kZeros, [](std::uint8_t v) { return v != 0; })) {
        w.error = "no 2432 leading zeros";
        return w;
    }
    const std::uint8_t start[] = {0x1B, '|', '1', '0', '@', 0x0C, 0x50};
    if (!std::equal(std::begin(start), std::end(start), b.begin() + kZeros)) {
        w.error = "no start record";
        return w;
    }
    std::size_t at = kZeros + 32;
    const std::uint8_t end[] = {0x1B, '|', '1', '0', '$'};
    for (;;) {
        // The end marker is tested before the record header, so the end record is never parsed as
        // a record; it is taken as 16 bytes whatever follows the marker.
        if (b.size() - at >= 16 && std::equal(std::begin(end), std::end(end), b.begin() + at)) {
            at += 16;
            break;
        }
        if (b.size() - at < 8 || b[at] != 0x23 || b[at + 1] != 0x23) {
            w.error = "bad record at " + std::to_string(at);
            return w;
        }
        const auto code = static_cast<std::uint16_t>(b[at + 2] << 8 | b[at + 3]);
        const std::size_t length = std::size_t{b[at + 4]} << 24 | std::size_t{b[at + 5]} << 16 |
                                   std::size_t{b[at + 6]} << 8 | b[at + 7];
        // Rounds up to a multiple of four: a length of 5 gives 8, and 8 stays 8.
        const std::size_t padded = (length + 3) & ~std::size_t{3};
        if (b.size() - at - 8 < padded) {
            w.error = "record past the end at " + std::to_string(at);
            return w;
        }
        w.records.push_back({code,
                             Bytes(b.begin() + static_cast<long>(at + 8),
                                   b.begin() + static_cast<long>(at + 8 + length)),
                             at});
        at += 8 + padded;
    }
    // A nonzero byte after the end record is an error, yet tailZeros still counts every byte left.
    if (std::any_of(b.begin() + static_cast<long>(at), b.end(), [](std::uint8_t v) { return v; })) {
        w.error = "data after the end record";
    }
    w.tailZeros = b.size() - at;
    return w;
}

std::size_t Count(const Walked& w, std::uint16_t code) {
    return static_cast<std::size_t>(std::count_if(w.records.begin(), w.records.end(),
                                                  [code](const Rec& r) { return r.code == code; }));
}

const Rec* First(const Walked& w, std::uint16_t code) {
    for (const Rec& r : w.records) {
        if (r.code == code) {
            return &r;
        }
    }
    return nullptr;
}

// nameField is the whole name payload, the title plus its zero padding. blocks is how many 0x50
// records, and how many 0x51 records, the job holds.
struct Expected {
    std::uint16_t id;
    const char* title;
    std::size_t nameField;  // bytes of the job-name payload
    std::size_t blocks;
};

// Ids 173 and 174 share a title but not a name-field length. The 12-byte field of 174 is what the
// checker rejects outside the built-in mode below.
constexpr Expected kExpected[] = {
    {167, "FIRING CHK COLOR_A", 19, 1},
    {168, "FIRING CHK COLOR_B", 19, 1},
    {169, "FIRING CHK WHITE_A", 19, 1},
    {170, "FIRING CHK WHITE_B", 19, 1},
    {173, "ALIGN CHK", 10, 1},
    {174, "ALIGN CHK", 12, 1},
    {175, "FEEDING PATTERN(1)", 19, 2},
    {176, "FEEDING PATTERN(2)", 19, 2},
    {178, "COLOR ADJUSTMENT", 17, 19},
    {179, "HEAD POSITION ADJUSTMENT_C", 27, 2},
    {180, "HEAD POSITION ADJUSTMENT_W", 27, 2},
};

TEST(BuiltInJobs, ExactlyTheElevenIdsAreEmbedded) {
    std::set<std::uint16_t> ids;
    for (const auto& r : ToolBinaries()) {
        if (r.type != nullptr && std::strcmp(r.type, "ZNP") == 0) {
            ids.insert(r.id);
        }
    }
    EXPECT_EQ(ids,
              (std::set<std::uint16_t>{167, 168, 169, 170, 173, 174, 175, 176, 178, 179, 180}));
}

TEST(BuiltInJobs, EveryJobIsACompleteStreamTheReaderLoads) {
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.id);
        const auto job = Job(e.id);
        ASSERT_TRUE(job);
        const Walked w = Walk(*job);
        ASSERT_EQ(w.error, "");
        // Zeros up to a multiple of 2048, then one more block of them.
        EXPECT_EQ(job->size() % 2048, 0u);
        EXPECT_GE(w.tailZeros, 2048u);
        EXPECT_LT(w.tailZeros, 4096u + 16u);

        const Rec* platen = First(w, 0x34);
        ASSERT_NE(platen, nullptr);
        EXPECT_EQ(std::string(platen->payload.begin(), platen->payload.end()), "14x16");
        ASSERT_EQ(Count(w, 0x22), 1u);
        const Rec* name = First(w, 0x22);
        // The expected payload is the title padded with zeros to the field length. "ALIGN CHK" is
        // 9 bytes, so job 173 expects one zero after it and job 174 three.
        Bytes field(e.title, e.title + std::strlen(e.title));
        field.resize(e.nameField, 0);
        EXPECT_EQ(name->payload, field);
        ASSERT_EQ(Count(w, 0x65), 1u);
        const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        const Rec* preview = First(w, 0x65);
        ASSERT_GE(preview->payload.size(), png.size());
        EXPECT_TRUE(std::equal(png.begin(), png.end(), preview->payload.begin()));
        EXPECT_EQ(Count(w, 0x50), e.blocks);
        EXPECT_EQ(Count(w, 0x51), e.blocks);

        // Loads from bytes rather than a path; 0 means success. The diagnostic is narrowed char by
        // char only to print it on failure.
        viewer::CZnpFile file(u"");
        std::u16string diagnostic;
        std::uint32_t background = 0;
        ASSERT_EQ(file.LoadBytes(*job, diagnostic, 0, background), 0)
            << std::string(diagnostic.begin(), diagnostic.end());
        EXPECT_EQ(file.Settings().jobName, e.title);
        EXPECT_EQ(file.Settings().platenName, "14x16");
        EXPECT_GE(file.GetLayerCount(), 1);
    }
}

TEST(BuiltInJobs, ColourAdjustmentBlocksCarryTheirSteps) {
    const auto job = Job(178);
    ASSERT_TRUE(job);
    const Walked w = Walk(*job);
    ASSERT_EQ(w.error, "");
    // Collects the record right after each block start (0x50). The bound i + 1 < size leaves out
    // the last record, which has no follower.
    std::vector<const Rec*> afterStart;
    for (std::size_t i = 0; i + 1 < w.records.size(); ++i) {
        if (w.records[i].code == 0x50) {
            afterStart.push_back(&w.records[i + 1]);
        }
    }
    ASSERT_EQ(afterStart.size(), 19u);
    EXPECT_NE(afterStart[0]->code, 0x73);
    for (std::size_t b = 1; b < 19; ++b) {
        SCOPED_TRACE(b);
        // Steps run from -4 to 4, each used by two blocks in a row: blocks 1 and 2 get -4, blocks
        // 3 and 4 get -3, and blocks 17 and 18 get 4.
        const auto step = static_cast<std::int8_t>(-4 + static_cast<int>(b - 1) / 2);
        ASSERT_EQ(afterStart[b]->code, 0x73);
        // The payload is the step, its negation and six zeros; for -4 that is 0xFC then 0x04.
        const Bytes payload = {static_cast<std::uint8_t>(step),
                               static_cast<std::uint8_t>(static_cast<std::int8_t>(-step)),
                               0,
                               0,
                               0,
                               0,
                               0,
                               0};
        EXPECT_EQ(afterStart[b]->payload, payload);
    }
    EXPECT_EQ(Count(w, 0x73), 18u);
}

// The checker as the built-in jobs need it: their own framing allowed, each preview picture held
// against the engine's size table for the job's platen.
hvtest::printdata::CheckOptions BuiltInChecks(bool builtInJobs = true) {
    hvtest::printdata::CheckOptions o;
    // Passing false drops the allowance for the jobs' own framing, so any rule that only the
    // built-in mode accepts fails.
    o.builtInJobs = builtInJobs;
    o.previewSize = hvtest::printdata::EnginePreviewSize;
    return o;
}

TEST(BuiltInJobs, EveryJobPassesTheCheckerAsConsistentPrintData) {
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.id);
        const auto job = Job(e.id);
        ASSERT_TRUE(job);
        const auto report = hvtest::printdata::CheckPrintData(*job, BuiltInChecks());
        ASSERT_TRUE(report.ok) << report.Describe();
        ASSERT_EQ(report.pages.size(), 1u);
        const auto& page = report.pages[0];
        // The preview after the dot count, one channel and directory entry per block.
        EXPECT_EQ(page.arrangement, 2);
        EXPECT_EQ(page.channelCount, e.blocks);
        EXPECT_EQ(page.channels.size(), e.blocks);
        // Every job's platen is "14x16" (checked above), so one preview size holds for all of
        // them.
        EXPECT_EQ(page.previewWidth, 138u);
        EXPECT_EQ(page.previewHeight, 159u);
    }
}

// Where a job's records lie, for the broken copies below.
std::size_t OffsetOf(std::span<const std::uint8_t> job, std::uint16_t code, std::size_t nth = 0) {
    const Walked w = Walk(job);
    for (const Rec& r : w.records) {
        // nth counts down on each matching record, so nth = 0 gives the first match. With no
        // match, a test failure is recorded and the offset is 0.
        if (r.code == code && nth-- == 0) {
            return r.offset;
        }
    }
    ADD_FAILURE() << "no record " << code;
    return 0;
}

TEST(BuiltInJobs, EachRuleTheJobsMeetFailsOnABrokenCopy) {
    constexpr std::size_t kStart = 2432;  // the start record follows the leading zeros
    struct Case {
        const char* rule;
        std::uint16_t id;
        void (*breakIt)(Bytes&);
        bool builtInMode;
        const char* error;
    };
    // Each case breaks a fresh copy in one place. It may clear byte 15 of the start record, or
    // flip a bit in the second 32-byte entry of the 0x54 payload. It may set byte 19 of the
    // preview payload, the low byte of the PNG width, from 138 to 200, or make the second step
    // byte equal the first. Two cases change nothing and turn the built-in mode off instead.
    static const Case kCases[] = {
        {"no preview said, a preview written", 167, [](Bytes& b) { b[kStart + 15] = 0; }, true,
         "expected the end record"},
        {"trailer length without the preview", 167,
         [](Bytes& b) {
             // Takes the last record as the preview, so end is where its payload stops. Rounding
             // end up to four gives the end record's offset (1001 becomes 1004), and 15 more is
             // that record's last byte.
             const std::size_t end = OffsetOf(b, 0x65) + 8 + Walk(b).records.back().payload.size();
             b[(end + 3) / 4 * 4 + 15] = 184;
         },
         true, "trailer length"},
        {"a directory entry that is not its block's", 175,
         [](Bytes& b) { b[OffsetOf(b, 0x54) + 8 + 32 + 19] ^= 4; }, true, "directory entry 1"},
        {"second-layer rows under white code 1", 170,
         [](Bytes& b) {
             b[OffsetOf(b, 0x50) + 9] = 1;
             b[OffsetOf(b, 0x54) + 8 + 1] = 1;
         },
         true, "second-white-layer row under white code 1"},
        {"a preview of another size than the platen's", 167,
         [](Bytes& b) { b[OffsetOf(b, 0x65) + 8 + 19] = 200; }, true, "preview picture of 200x159"},
        {"nineteen channels outside the built-in mode", 178, [](Bytes&) {}, false, "19 channels"},
        {"a 12-byte name field outside the built-in mode", 174, [](Bytes&) {}, false,
         "job name is not one text with one closing zero"},
        {"an adjustment step that is not a pair of negatives", 178,
         [](Bytes& b) { b[OffsetOf(b, 0x73) + 9] = b[OffsetOf(b, 0x73) + 8]; }, true,
         "adjustment step"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rule);
        const auto job = Job(c.id);
        ASSERT_TRUE(job);
        // A mutable copy, since the embedded job is read-only and each case needs an unbroken one.
        Bytes broken(job->begin(), job->end());
        c.breakIt(broken);
        const auto report = hvtest::printdata::CheckPrintData(broken, BuiltInChecks(c.builtInMode));
        EXPECT_FALSE(report.ok);
        EXPECT_NE(report.error.find(c.error), std::string::npos) << report.Describe();
    }
}

// Registers a driver, a local port writing to out.prn, and a full-access printer on that port. The
// send then goes through a counting wrapper, so tests can check that no handle stays open.
class BuiltInJobSend : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& api = hv::spooler::System();
        ASSERT_TRUE(api.AddDriver({"Orvanta HVQ-9"}));
        ASSERT_TRUE(api.AddPort({"OUT:", "Local Port", "", {}, {}, std::string("out.prn")}));
        hv::spooler::PrinterInfo p;
        p.name = "HVQ-9";
        p.port = "OUT:";
        p.driver = "Orvanta HVQ-9";
        p.access = hv::spooler::PrinterAccess::Full;
        ASSERT_TRUE(api.AddPrinter(p));
        services.spooler = &counting;
    }

    // Reads and deletes the port's output, so each send in a loop is seen on its own. nullopt
    // means no file was written; an empty vector means an empty one was.
    static std::optional<Bytes> Delivered() {
        const auto file = hv::folders::SpoolerDir() / "out.prn";
        if (!std::filesystem::exists(file)) {
            return std::nullopt;
        }
        const std::string text = hvtest::ReadFile(file);
        std::filesystem::remove(file);
        return Bytes(text.begin(), text.end());
    }

    hvtest::TempRoot root;
    hv::spooler::CountingApi counting{hv::spooler::System()};
    hvcommon::RawJobServices services;
};

TEST_F(BuiltInJobSend, SpoolerPrinterGetsTheJobUnchanged) {
    const auto job = Job(178);
    ASSERT_TRUE(job);
    EXPECT_EQ(SendBuiltInJob(u"HVQ-9", 178, services), 0);
    EXPECT_EQ(Delivered(), Bytes(job->begin(), job->end()));
    EXPECT_EQ(counting.open_now(), 0);
}

// The job is opened before the id is looked up: an absent id gives -1 and the printer an empty
// job.
TEST_F(BuiltInJobSend, AbsentIdsGiveMinusOneAndAnEmptyJob) {
    // 171, 172 and 177 are gaps in the embedded ids, and 181 lies just past them.
    for (const std::uint16_t id :
         {std::uint16_t{171}, std::uint16_t{172}, std::uint16_t{177}, std::uint16_t{181}}) {
        EXPECT_EQ(SendBuiltInJob(u"HVQ-9", id, services), -1) << id;
        EXPECT_EQ(Delivered(), Bytes{}) << id;
    }
    EXPECT_EQ(counting.open_now(), 0);
}

}  // namespace
}  // namespace maintenance
