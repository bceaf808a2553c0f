// The job-file reader over built records: framing, malformed jobs with their code and
// diagnostic, the settings records, ink amounts and reading across block refills.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "job_builder_testing.h"
#include "viewer/znp_file.h"

namespace {

using viewer::CZnpFile;
using viewertest::Block;
using viewertest::JobBuilder;

// Returns n copies of v, zero by default; it serves as filler payloads and as zero padding.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t v = 0) {
    return std::vector<std::uint8_t>(n, v);
}

// A minimal well-formed job: start, one empty colour block, end.
JobBuilder Minimal() {
    // No End is appended, so callers add End to get a loadable job, and the malformed table uses
    // the builder bare to get -96.
    JobBuilder b;
    b.Zeros(64).Start(0x10).Platen(600, 600).Graphics(Block{}).GraphicsEnd();
    return b;
}

// One table row: the bytes to load, plus the code and diagnostic that Load must report. The name
// goes to SCOPED_TRACE so a failing row can be told apart.
struct Malformed {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int code;
    const char* diagnostic;
};

TEST(Reader, MalformedJobsGiveTheirCodeAndDiagnostic) {
    // The bytes of a lone start record, used as the base for the truncated and byte-patched
    // variants below.
    const auto start = JobBuilder().Start().bytes;
    // Builds a job that begins with a start record and then whatever the lambda appends. No End is
    // added unless the lambda adds one.
    auto with = [&](auto&& build) {
        JobBuilder b;
        b.Start();
        build(b);
        return b.bytes;
    };
    // Only the first 12 bytes of the start record are kept, so the start command is cut short and
    // -25 is expected.
    std::vector<std::uint8_t> truncatedStart(start.begin(), start.begin() + 12);
    std::vector<std::uint8_t> truncatedSharp = start;
    // A second '#' is followed by only three bytes, so the record header itself is incomplete and
    // -31 is expected.
    truncatedSharp.insert(truncatedSharp.end(), {'#', '#', 0, 5, 0});
    std::vector<std::uint8_t> truncatedPayload = with([](JobBuilder& b) {
        // The header announces 8 payload bytes but only 2 follow. The id 5 matches the record that
        // fills printCount in the settings test, hence "incomplete print count command".
        b.Header(5, 8).Raw({0, 1});
    });
    // Bytes 5 and 6 of the start record are checked separately: a wrong byte 5 gives -26 and a
    // wrong byte 6 gives -27.
    std::vector<std::uint8_t> badByte5 = start;
    badByte5[5] = 0x0D;
    std::vector<std::uint8_t> badByte6 = start;
    badByte6[6] = 'C';

    // Every expected code is negative. The one code outside the two-digit range is -1068, for a
    // raster row outside a block.
    const std::vector<Malformed> cases = {
        {"empty", {}, -97, "blank file"},
        {"zeros", Bytes(20000), -96, "nothing job end command"},
        {"sharp before start", JobBuilder().Zeros(8).Record(5, Bytes(8)).Start().End().bytes, -30,
         "sharp command without start command"},
        {"illegal command", JobBuilder().Zeros(3).Raw({0x41}).bytes, -21, "illegal command 41"},
        {"compress mode 3", with([](JobBuilder& b) { b.Compress(3).End(); }), -51,
         "undefined compress command"},
        {"platen name with 0xFF", with([](JobBuilder& b) {
             // A platen name holding 0xFF is rejected as incomplete (-94) rather than read as a
             // shorter name.
             b.Record(52, {'P', 0xFF, 'X'}).End();
         }),
         -94, "incomplete platen name"},
        {"dot count of 72 bytes", with([](JobBuilder& b) { b.Record(83, Bytes(72)).End(); }), -86,
         "illegal dot count command"},
        {"second start", with([](JobBuilder& b) { b.Start().End(); }), -28, "double start command"},
        {"end without start", JobBuilder().End().bytes, -29, "end command without start command"},
        {"truncated start record", truncatedStart, -25, "incomplete start command"},
        {"truncated record header", truncatedSharp, -31, "incomplete sharp command"},
        {"truncated payload", truncatedPayload, -41, "incomplete print count command"},
        {"start byte 5", badByte5, -26, "illegal start command"},
        {"start byte 6", badByte6, -27, "undefine start command"},
        {"escape of another kind", JobBuilder().Raw({0x1B, 'E', 0, 0, 0}).bytes, -23,
         "illegal escape command"},
        {"job command of another kind", JobBuilder().Raw({0x1B, '|', '1', '0', '!'}).bytes, -24,
         "illegal job command"},
        {"cut escape", JobBuilder().Raw({0x1B, '|', '1'}).bytes, -22, "incomplete escape command"},
        {"single sharp", with([](JobBuilder& b) {
             // The second byte here is 'x' instead of '#', so the record start is judged illegal
             // (-54) rather than incomplete.
             b.Raw({'#', 'x', 0, 5, 0, 0, 0, 8});
         }),
         -54, "illegal sharp command"},
        {"platen of 40 bytes", with([](JobBuilder& b) { b.Record(4, Bytes(36)).End(); }), -37,
         "illegal platen command"},
        {"platen kind 2", with([](JobBuilder& b) {
             // A platen record of the accepted 32-byte length with first byte 2 gives -39. The
             // 36-byte record in the row above is refused for its length, with -37.
             b.Record(4, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                 .End();
         }),
         -39, "undefine platen command"},
        {"head move 2", with([](JobBuilder& b) {
             // A head move record whose first byte is 2 is an undefined mode (-45).
             b.Record(8, {2, 0, 0, 0, 0, 0, 0, 0}).End();
         }),
         -45, "undefine head move mode command"},
        {"short graphics start", with([](JobBuilder& b) { b.Record(80, Bytes(12)).End(); }), -89,
         "illegal graphics start command"},
        {"raster direction 2", with([](JobBuilder& b) {
             // A raster direction of 2 inside an otherwise well-formed block gives -44.
             Block k;
             k.direction = 2;
             b.Graphics(k).GraphicsEnd().End();
         }),
         -44, "illegal raster direction command"},
        {"unknown record cut short", with([](JobBuilder& b) {
             // An unknown id whose header announces 100 bytes while only 2 follow gives -95, the
             // same code as the huge-length record in the last test.
             b.Header(0x77, 100).Raw({1, 2});
         }),
         -95, "incomplete undefine command"},
        {"graphics start without end", with([](JobBuilder& b) { b.Graphics(Block{}).End(); }), -66,
         "graphics start without graphics end"},
        {"nested graphics start",
         with([](JobBuilder& b) { b.Graphics(Block{}).Graphics(Block{}); }), -66,
         "graphics start without graphics end"},
        {"graphics end without start", with([](JobBuilder& b) { b.GraphicsEnd().End(); }), -67,
         "graphics end without graphics start"},
        {"raster row outside a block", with([](JobBuilder& b) { b.Row(89, 0, 0, {1}).End(); }),
         -1068, "raster outside graphics block C"},
        {"more layers than the start record counts", with([](JobBuilder& b) {
             // A block with repeats set to 3 yields more layers than the start record allows,
             // giving -64.
             Block k;
             k.repeats = 3;
             b.Graphics(k).GraphicsEnd().End();
         }),
         -64, "too many layers"},
        {"no end record", Minimal().bytes, -96, "nothing job end command"},
    };
    // Each row loads into a fresh CZnpFile, so no state carries from one malformed job to the
    // next.
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        CZnpFile f(u"job.znx9");
        const auto r = viewertest::Load(f, c.bytes);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.diagnostic, c.diagnostic);
        // ErrorCategory maps every code in this table to 1, except -97 (the blank file), which
        // maps to 5.
        EXPECT_EQ(CZnpFile::ErrorCategory(r.code), r.code == -97 ? 5 : 1);
    }
}

TEST(Reader, ErrorCategoriesAndFileFailures) {
    // Each category value is checked directly: -20 maps to 3, -501 to 2, -97 to 5 and 0 to 0. Both
    // -1879 and -61 fall in category 1.
    EXPECT_EQ(CZnpFile::ErrorCategory(-20), 3);
    EXPECT_EQ(CZnpFile::ErrorCategory(-501), 2);
    EXPECT_EQ(CZnpFile::ErrorCategory(-97), 5);
    EXPECT_EQ(CZnpFile::ErrorCategory(-1879), 1);
    EXPECT_EQ(CZnpFile::ErrorCategory(-61), 1);
    EXPECT_EQ(CZnpFile::ErrorCategory(0), 0);

    std::u16string diag;
    std::uint32_t bg = 0;
    // An empty path fails with -501, a code distinct from the -20 given for paths that do not lead
    // to a regular file.
    EXPECT_EQ(CZnpFile(u"").Load(diag, 0, bg), -501);
    // A scratch folder under the system temp directory, removed with everything in it at the end
    // of the test.
    const auto dir = std::filesystem::temp_directory_path() / "hvq9-viewer-reader-test";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(CZnpFile((dir / "missing.znx9").u16string()).Load(diag, 0, bg), -20);
    // A folder gives the same -20 as a missing file, and only this one is followed by a check of
    // the diagnostic.
    EXPECT_EQ(CZnpFile(dir.u16string()).Load(diag, 0, bg), -20);  // a folder
    EXPECT_EQ(diag, u"not a regular file");
    // A pipe with no writer is refused at once, never waited for.
    const auto pipe = dir / "pipe.znx9";
    // ASSERT stops the test here if the FIFO cannot be created, because the checks after it would
    // be meaningless.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(CZnpFile(pipe.u16string()).Load(diag, 0, bg), -20);
    EXPECT_EQ(diag, u"not a regular file");

    // A file read through the file path gives what the same bytes in memory give.
    auto job = Minimal().End().bytes;
    const auto file = dir / "minimal.znx9";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
    CZnpFile f(file.u16string());
    EXPECT_EQ(f.Load(diag, 0, bg), 0);
    EXPECT_EQ(f.GetLayerCount(), 1);
    std::filesystem::remove_all(dir);
}

TEST(Reader, RecordsStraddlingEveryBlockRefillAreRead) {
    // The job name record is moved across the 16384-byte refill one byte at a time, then a
    // raster row; each must read the same.
    for (std::size_t lead = 16384 - 48; lead <= 16384 + 8; ++lead) {
        SCOPED_TRACE(lead);
        JobBuilder b;
        // The zero padding is 32 less than lead, so the start record and the name record shift by
        // one byte with each iteration.
        b.Zeros(lead - 32).Start(0x10).Record(34, {'n', 'a', 'm', 'e', '-', 'x', 0});
        b.Platen(600, 600).Graphics(Block{}).Lf(0).Row(89, 0, 0, {0x80, 0xFF}).GraphicsEnd();
        // Almost a full block of zeros places End after a later refill as well.
        b.Zeros(16384 - 20).End();
        CZnpFile f(u"job.znx9");
        const auto r = viewertest::Load(f, b.bytes);
        ASSERT_EQ(r.code, 0) << r.diagnostic;
        EXPECT_EQ(f.Settings().jobName, "name-x");
        const auto plane = f.LayerColourPlane(0);
        ASSERT_FALSE(plane.empty());
        // Each pixel takes 4 plane values, so top is the index of the first pixel in the last row,
        // where the single raster row is expected to land.
        const std::size_t top = static_cast<std::size_t>(f.Height() - 1) * f.Width() * 4;
        EXPECT_EQ(plane[top + 0], 2048);        // cyan of the first pixel
        // Offsets step by 4 per pixel, so 128*4 is pixel 129 and 129*4 is pixel 130; these two
        // checks mark where the row's filled run ends.
        EXPECT_EQ(plane[top + 128 * 4], 2048);  // the 129th copy
        EXPECT_EQ(plane[top + 129 * 4], 0);
    }
}

TEST(Reader, SettingsRecordsFillTheJobsSettings) {
    std::vector<std::uint8_t> ds(32, 0);
    const std::uint32_t when = 1700000000;
    // The timestamp is stored low byte first in bytes 2 to 5 of record 45.
    ds[2] = static_cast<std::uint8_t>(when);
    ds[3] = static_cast<std::uint8_t>(when >> 8);
    ds[4] = static_cast<std::uint8_t>(when >> 16);
    ds[5] = static_cast<std::uint8_t>(when >> 24);
    ds[6] = 3, ds[7] = 4, ds[8] = 7, ds[10] = 1, ds[11] = 1, ds[12] = 3, ds[13] = 2;
    ds[14] = 9, ds[15] = 10, ds[16] = 1, ds[17] = 0x11, ds[18] = 0x22, ds[19] = 0x33;
    // Whiteness is read high byte first: ds[23]=0x01 and ds[24]=0x90 give 0x0190, which is 400.
    // Bytes such as 0xFE, 0x80 and 0xFF read back as the signed balances -2, -128 and -1.
    ds[20] = 5, ds[21] = 6, ds[23] = 0x01, ds[24] = 0x90, ds[25] = 0xFE, ds[26] = 2;
    ds[27] = 0x80, ds[28] = 8, ds[29] = 12, ds[30] = 3, ds[31] = 0xFF;
    // Record 44 is filled with 0xFE. Its byte 21 is set to 254, which the assertions below expect
    // to read as a whiteInkVersion of 0.
    std::vector<std::uint8_t> ds2(32, 0xFE);
    ds2[6] = 2, ds2[14] = 1, ds2[16] = 0, ds2[21] = 254;
    // The comment (200 bytes), the job name (130) and the platen name (40) are all longer than
    // stored, so they come back cut to 128, 128 and 32 characters.
    std::vector<std::uint8_t> comment(200, 'c');
    JobBuilder b;
    b.Start(0x14, 1, 1)
        .Record(45, ds)
        .Record(44, ds2)
        .Record(34, std::vector<std::uint8_t>(130, 'j'))
        .Record(6, comment)
        .Record(52, std::vector<std::uint8_t>(40, 'p'))
        .Record(5, {0x03, 0xE7, 0, 0, 0, 0, 0, 0})
        .Record(144, {1, 0, 0, 0, 0, 0, 0, 0})
        .Record(181, {4, 0, 0, 0, 0, 0, 0, 0})
        .Record(43, {1, 1, 0, 0, 0, 0, 0, 0})
        .Record(51, Bytes(32))
        .Record(0x6F, {1, 0, 0, 0})
        .Record(82, {})
        .Platen(4200, 4800)
        .End();
    // Record 5 carries 0x03, 0xE7, which is 999 high byte first; the printCount assertion checks
    // this.
    CZnpFile f(u"job.znx9");
    const auto r = viewertest::Load(f, b.bytes);
    ASSERT_EQ(r.code, 0) << r.diagnostic;
    const auto& s = f.Settings();
    std::tm local{};
    const std::time_t t = when;
    // The date is compared against localtime_r of the same value, so the check holds in any time
    // zone. Year plus day of year stands in for month and day.
    localtime_r(&t, &local);
    EXPECT_EQ(s.date.tm_year, local.tm_year);
    EXPECT_EQ(s.date.tm_yday, local.tm_yday);
    EXPECT_EQ(s.date.tm_hour, local.tm_hour);
    EXPECT_EQ(s.date.tm_min, local.tm_min);
    EXPECT_EQ(s.date.tm_sec, local.tm_sec);
    EXPECT_EQ(s.saturation, 3);
    EXPECT_EQ(s.contrast, 4);
    EXPECT_EQ(s.inkVolume, 7);
    EXPECT_EQ(s.uniDirectional, 1);
    EXPECT_EQ(s.backgroundBlack, 1);
    EXPECT_EQ(s.colourModeBit0, 1);
    EXPECT_EQ(s.colourModeBit1, 1);
    EXPECT_EQ(s.maskLevel, 2);
    EXPECT_EQ(s.printTimeByte, 9);
    EXPECT_EQ(s.highlight, 10);
    EXPECT_EQ(s.tolerance, 5);
    EXPECT_EQ(s.chokeWidth, 6);
    EXPECT_EQ(s.whiteness, 400);
    EXPECT_EQ(s.balanceC, -2);
    EXPECT_EQ(s.balanceM, 2);
    EXPECT_EQ(s.balanceY, -128);
    EXPECT_EQ(s.balanceK, -1);
    EXPECT_EQ(s.brightness, 8);
    EXPECT_EQ(s.minWhiteness, 12);
    EXPECT_EQ(s.whiteBoost, 1);
    EXPECT_EQ(s.eco, 1);
    EXPECT_EQ(s.printQuality, 2);
    EXPECT_EQ(s.cutSheetValue, 1);
    EXPECT_EQ(s.rollValue, 0);
    EXPECT_EQ(s.whiteInkVersion, 0);  // 254 reads as 0
    EXPECT_EQ(s.jobName, std::string(128, 'j'));
    EXPECT_EQ(s.jobComment, std::string(128, 'c'));
    EXPECT_EQ(s.platenName, std::string(32, 'p'));
    EXPECT_EQ(s.printCount, 999);
    EXPECT_EQ(s.fastMode, 1);
    EXPECT_EQ(s.platenHeightSet, 1);
    EXPECT_EQ(s.platenHeightValue, 4);
    EXPECT_EQ(s.inkLayout, 3);  // white ink printed on roll
    EXPECT_EQ(s.platenWidth, 7);
    EXPECT_EQ(s.platenHeight, 8);
    // The transparent colour comes back as the background, red in the low byte.
    EXPECT_EQ(r.background, 0x332211u);
}

TEST(Reader, BackgroundByInkLayoutAndTransparentColour) {
    struct Case {
        std::uint8_t inkFlags;
        bool transparent;
        std::uint32_t background;
    } cases[] = {
        {0x10, false, 0xFFFFFF},                           // no white ink: white garment
        {0x10, true, 0xFFFFFF},  {0x14, false, 0x123456},  // kept
        {0x14, true, 0x030201},  {0x04, false, 0x123456},
    };
    for (const Case& c : cases) {
        // The trace value is the ink flags times two plus the transparent flag, unique per case;
        // for example 0x14 with transparency gives 41.
        SCOPED_TRACE(static_cast<int>(c.inkFlags) * 2 + c.transparent);
        std::vector<std::uint8_t> ds(32, 0);
        // Bytes 17 to 19 hold the transparent colour. Byte 16 decides whether it replaces the
        // background, and then it comes back red in the low byte, as 0x030201.
        ds[16] = c.transparent ? 1 : 0, ds[17] = 1, ds[18] = 2, ds[19] = 3;
        CZnpFile f(u"job.znx9");
        const auto r =
            viewertest::Load(f, JobBuilder().Start(c.inkFlags).Record(45, ds).End().bytes);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.background, c.background);
        // inkLayout is 2 when any low-nibble ink flag is set and 1 otherwise, independent of the
        // transparent flag.
        EXPECT_EQ(f.Settings().inkLayout, (c.inkFlags & 0x0F) != 0 ? 2 : 1);
    }
}

// Lays out eight 8-byte entries, with the id low byte first in bytes 0 and 1 and the dot count
// high byte first in bytes 4 to 7.
std::vector<std::uint8_t> DotEntries8(std::initializer_list<std::pair<int, std::uint32_t>> e) {
    std::vector<std::uint8_t> p(64, 0);
    std::size_t i = 0;
    for (const auto& [id, n] : e) {
        std::uint8_t* q = p.data() + 8 * i++;
        q[0] = static_cast<std::uint8_t>(id), q[1] = static_cast<std::uint8_t>(id >> 8);
        q[4] = static_cast<std::uint8_t>(n >> 24), q[5] = static_cast<std::uint8_t>(n >> 16);
        q[6] = static_cast<std::uint8_t>(n >> 8), q[7] = static_cast<std::uint8_t>(n);
    }
    for (; i < 8; ++i) {
        // Each slot left unfilled takes its own index as its id, with a count of zero.
        p[8 * i] = static_cast<std::uint8_t>(i);  // ids 0..7 with no dots
    }
    return p;
}

// Writes n high byte first, the order the dot count records use for their 32-bit counts.
void Put32(std::uint8_t* q, std::uint32_t n) {
    q[0] = static_cast<std::uint8_t>(n >> 24), q[1] = static_cast<std::uint8_t>(n >> 16);
    q[2] = static_cast<std::uint8_t>(n >> 8), q[3] = static_cast<std::uint8_t>(n);
}

TEST(Reader, DotCountRecordsOfEachLengthGiveTheInkAmounts) {
    std::vector<std::uint8_t> p136(136, 0);
    // The 136-byte record carries the white and colour amounts directly at offsets 128 and 132, so
    // they come back unchanged as 1234 and 56.
    Put32(&p136[128], 1234);
    Put32(&p136[132], 56);
    // Eight 16-byte entries with the id in each entry's first byte. Entry 0 holds three white
    // counts at offsets 4, 8 and 12, and entry 4, at 64, holds the colour counts.
    std::vector<std::uint8_t> p128(128, 0);
    for (int e = 0; e < 8; ++e) {
        p128[static_cast<std::size_t>(16 * e)] = static_cast<std::uint8_t>(e);
    }
    Put32(&p128[4], 1000000), Put32(&p128[8], 2000000), Put32(&p128[12], 5000000);  // white
    Put32(&p128[64 + 4], 1000000), Put32(&p128[64 + 8], 1000000);                   // colour
    Put32(&p128[64 + 12], 1000000);
    std::vector<std::uint8_t> bad128 = p128;
    // Setting entry 1's id to 8 gives -35, yet the amounts still read 26 and 9, so amounts from
    // the valid entries are kept despite the error.
    bad128[16] = 8;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        int code;
        int white;
        int colour;
    } cases[] = {
        {"engine's record", p136, 0, 1234, 56},
        // (int(1e6 x 2e-5 + 200) + 30 + 5) / 10 and (int(2e6 x 1.6e-5 + 60) + 5 + 3) / 10.
        {"eight-byte entries", DotEntries8({{0, 1000000}, {4, 2000000}, {256, 30}, {260, 3}}), 0,
         25, 10},
        {"eight-byte entries, no dots", DotEntries8({}), 0, 0, 0},
        {"eight-byte entries, unknown id", DotEntries8({{0, 1000000}, {9, 1}}), -35, 22, 0},
        // Two-bit: int(2e6 x 1e-5 + 1e6 x 2e-5 + 5e6 x 4e-6 + 200) = 260 and
        // int(1e6 x 8e-6 + 1e6 x 1.6e-5 + 1e6 x 3.2e-6 + 60) = 87, each then (v + 5) / 10.
        {"sixteen-byte entries", p128, 0, 26, 9},
        {"sixteen-byte entries, id above 7", bad128, -35, 26, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZnpFile f(u"job.znx9");
        const auto r = viewertest::Load(f, JobBuilder().Start().Record(83, c.payload).End().bytes);
        EXPECT_EQ(r.code, c.code);
        // The diagnostic is checked only for the failing rows; the successful rows are checked by
        // code and amounts alone.
        if (c.code != 0) {
            EXPECT_EQ(r.diagnostic, "undefine dot count mode command");
        }
        EXPECT_EQ(f.Settings().whiteInkAmount, c.white);
        EXPECT_EQ(f.Settings().colourInkAmount, c.colour);
    }
}

TEST(Reader, UnknownRecordsAreSkippedByTheirLength) {
    // A huge length must not be allocated: the record simply runs past the end of the file.
    CZnpFile big(u"job.znx9");
    EXPECT_EQ(
        viewertest::Load(big, JobBuilder().Start().Header(0x99, 0xFFFFFFF0u).End().bytes).code,
        -95);
    // Unknown ids 0x21 and 0x75 carry payloads full of '#' and escape bytes. Skipping them by
    // their length means those bytes are never read as commands, so the job still loads with 0.
    CZnpFile f(u"job.znx9");
    const auto r = viewertest::Load(f, JobBuilder()
                                           .Start()
                                           .Record(0x21, Bytes(9, 0x23))
                                           .Record(0x75, Bytes(64, 0x1B))
                                           .End()
                                           .bytes);
    EXPECT_EQ(r.code, 0) << r.diagnostic;
}

}  // namespace
