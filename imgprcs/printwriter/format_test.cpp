/*
 * Checks the print-data record builders and the PackBits codec against fixed byte strings and
 * against stated rules. The golden cases build records from SamplePage and a few altered copies of
 * it. Each result is dumped as hex text and compared with expected text that Hex expands. Further
 * tests probe single builders at their range limits: ink flags, head moves, job-name cutting,
 * field widths, trailer and filler lengths, checksums, ink amounts and raster codes. The PackBits
 * tests check fixed encoder shapes and refusal when output does not fit. They also check round
 * trips through the decoder, byte-for-byte agreement with ReferenceEncode, and decoder status on
 * cut or overflowing input.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imgprcs/packbits.h"
#include "imgprcs/page_writer.h"
#include "imgprcs/printdata_format.h"

namespace pd = imgprcs::printdata;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies any iterable byte container, such as the arrays and vectors the builders return, into
// Bytes so every case compares the same way.
template <typename C>
Bytes B(const C& c) {
    return Bytes(c.begin(), c.end());
}

// "23 23 00 04 ..." -> bytes; "z12" stands for twelve zero bytes.
Bytes Hex(const std::string& text) {
    Bytes out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // A token runs to the next space or to the end of the text; i always sits on a non-space
        // here, so the token is never empty.
        std::size_t j = text.find(' ', i);
        if (j == std::string::npos) {
            j = text.size();
        }
        const std::string token = text.substr(i, j - i);
        // A token starting with z adds zeros, with a decimal count, so z16 adds sixteen; any other
        // token is read as hex and cast to one byte, so a value above ff keeps only its low byte.
        if (token[0] == 'z') {
            out.insert(out.end(), std::stoul(token.substr(1)), 0);
        } else {
            out.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
        }
        i = j;
    }
    return out;
}

// Renders bytes as lowercase two-digit hex, each followed by a space, so a failed EXPECT_EQ prints
// both sequences readably; buf holds two digits, the space and the terminator.
std::string Dump(const Bytes& b) {
    std::string s;
    char buf[4];
    for (auto v : b) {
        std::snprintf(buf, sizeof buf, "%02x ", v);
        s += buf;
    }
    return s;
}

// Most fields get different small values, so a field written to the wrong place shows up as a
// wrong byte in a golden record; the system-info block also feeds the host versions and host
// system cases.
pd::PageRecords SamplePage() {
    pd::PageRecords p;
    p.job.rleThreshold = 99;
    p.job.copies = 1;
    p.job.inkMode = 2;
    p.settings.printMode.whiteInk = 1;
    p.settings.printMode.whiteMode = 2;
    p.settings.chromaLevel = 3;
    p.settings.improveLevel = 4;
    p.settings.inkVolumeComplement = 2;
    p.settings.autoFixedLimit = 1;
    p.job.uniDirectional = 1;
    p.job.blackBackground = 0;
    p.settings.colourOff = 1;
    p.settings.printMode.maskIndex = 5;
    p.settings.printMode.headerValue60 = 6;
    p.settings.printMode.highlightLevel = 7;
    p.settings.keyColourOn = 1;
    p.settings.keyColour[0] = 0x11;
    p.settings.keyColour[1] = 0x22;
    p.settings.keyColour[2] = 0x33;
    p.settings.keyTolerance = 9;
    p.settings.printMode.outlineRadius1 = 2;
    p.job.whitePrinting = 1;
    p.settings.printMode.whiteness = 400;
    p.settings.balanceC = -1;
    p.settings.balanceM = 2;
    p.settings.balanceY = 3;
    p.settings.balanceK = -5;
    p.settings.toneLevel = 8;
    p.settings.printMode.maskCeilingIndex = 2;
    p.settings.printMode.ecoMode = 1;
    p.settings.printMode.whiteReduction = 1;
    p.settings.twoLayerWhite = 1;
    p.settings.headerValue144 = 0x44;
    p.settings.whiteColourPause = 0;
    p.settings.headerValue136 = 0x36;
    p.job.colourMultiPass = 1;
    p.settings.qualityVariant = 1;
    p.job.doublePrinting = 0;
    p.settings.horizontalClass = 3;
    p.settings.verticalCode = 4;
    p.settings.printMode.whiteInkVersion = 1;
    p.settings.systemInfo.kind = 0x102;
    SystemInfoBlock& host = p.settings.systemInfo;
    host.version1 = 0x01020304;
    host.version2 = 0x05060708;
    host.version3 = 0x090A0B0C;
    host.os[0] = 1;
    host.os[1] = 10;
    host.processorBrand[0] = 'C';
    host.processorBrand[47] = 'Z';
    host.totalPhysicalMiB = 0x4000;
    host.availablePhysicalMiB = 0x1234;
    host.availableVirtualMiB = 0xFFFF;
    return p;
}

// One golden case: a label printed on failure, the bytes a builder produced and the expected bytes
// in Hex's notation.
struct Golden {
    const char* name;
    Bytes actual;
    std::string expected;
};

TEST(PrintDataFormat, EveryRecordKindMatchesItsBytes) {
    // Holds a value wider than 16 bits, a negative value and zero, so the platen record shows how
    // each is laid out.
    static constexpr std::int32_t kPlatenValues[4] = {0x12345, 9600, -1, 0};
    const pd::PageRecords p = SamplePage();
    imgprcs::ChannelDescriptor white2;  // white only, two codes, second of two channels
    white2.carriesColour = 0;
    white2.whiteCodeA = 4;
    white2.whiteCodeB = 5;
    white2.whiteCodeCount = 2;
    white2.repeats = 2;
    white2.dropFactorIndex = 1;
    // film, dbl and variant4 each differ from the sample page only in the fields set right after
    // them, so each of their graphics-start cases isolates those fields.
    pd::PageRecords film = p;
    film.job.filmMode = 2;
    film.settings.qualityVariant = 2;
    film.job.colourMultiPass = 0;
    film.settings.halftoneType = 5;
    imgprcs::ChannelDescriptor colour;
    colour.carriesColour = 1;
    pd::PageRecords dbl = p;
    dbl.job.inkMode = 0;
    dbl.settings.printMode.whiteInk = 0;
    dbl.job.doublePrinting = 2;
    dbl.settings.halftoneType = 3;
    dbl.job.compressMode = 1;
    pd::PageRecords variant4 = p;
    variant4.settings.printMode.whiteVariant = 4;
    variant4.settings.qualityVariant = 0;
    variant4.setupMode = 4;
    // Only the first white code is set; every other descriptor field keeps its default.
    imgprcs::ChannelDescriptor white1;
    white1.whiteCodeA = 4;
    // Each slot holds three different values, so the two dot-count records show which slot and
    // which position each value lands in, and in what order each set lists the slots.
    pd::DotCounts counts{};
    counts[0] = {1, 2, 3};                   // K
    counts[1] = {4, 5, 6};                   // Y
    counts[2] = {7, 8, 9};                   // C
    counts[3] = {10, 11, 12};                // M
    counts[4] = {0x100, 0, 1};               // W1
    counts[5] = {0x200, 0, 0x100000000ULL};  // W2, saturates
    // Builders that can refuse a value return an optional, which is dereferenced here because
    // every input in this table is expected to be accepted.
    const Golden cases[] = {
        {"start", B(*pd::MakeStartRecord(0x11223344, 0x14, 2, 3, 1)),
         "1b 7c 31 30 40 0c 50 00 44 33 22 11 14 02 03 01 z16"},
        {"end", B(*pd::MakeEndRecord(0x11223344, 216)),
         "1b 7c 31 30 24 00 00 00 44 33 22 11 00 00 00 d8"},
        {"header layout", B(pd::MakeHeaderLayout(1)), "23 23 00 6f 00 00 00 04 01 00 00 00"},
        {"host versions", B(pd::MakeHostVersions(p.settings.systemInfo)),
         "23 23 00 70 00 00 00 10 02 00 00 00 01 02 03 04 05 06 07 08 09 0a 0b 0c"},
        {"host system", B(pd::MakeHostSystem(p.settings.systemInfo)),
         "23 23 00 71 00 00 00 40 01 0a 00 00 43 z46 5a 40 00 12 34 ff ff 01 z5"},
        {"driver flags", B(pd::MakeDriverFlags(7, 0)), "23 23 00 33 00 00 00 20 01 00 01 z29"},
        {"driver settings", B(pd::MakeDriverSettings(p, 0xA1B2C3D4)),
         "23 23 00 2d 00 00 00 20 00 07 d4 c3 b2 a1 03 04 08 01 01 01 01 05 06 07 01 11 22 33 08 "
         "02 02 01 90 ff 02 03 08 02 03 fb"},
        {"driver settings 2", B(pd::MakeDriverSettings2(p)),
         "23 23 00 2c 00 00 00 20 01 44 00 36 01 fe 01 fe fe 00 04 b0 03 84 00 fe fe fe fe fe fe "
         "01 "
         "fe fe fe fe fe fe fe fe fe fe"},
        {"driver settings 2 film", B(pd::MakeDriverSettings2(film)),
         "23 23 00 2c 00 00 00 20 01 44 00 36 00 00 02 fe fe 00 04 b0 03 84 02 fe fe fe fe fe fe "
         "01 "
         "fe fe fe fe fe fe fe fe fe fe"},
        {"platen", B(pd::MakePlaten(kPlatenValues)),
         "23 23 00 04 00 00 00 20 01 00 23 45 25 80 ff ff 00 00 z22"},
        {"with roll", B(pd::MakeWithRoll()), "23 23 00 2b 00 00 00 08 01 01 z6"},
        {"extra setting", B(pd::MakeExtraSetting(0x101)), "23 23 00 24 00 00 00 02 04 01"},
        {"platen height", B(pd::MakePlatenHeight(3)), "23 23 00 b5 00 00 00 08 03 z7"},
        {"print count capped", B(pd::MakePrintCount(1000)), "23 23 00 05 00 00 00 08 03 e7 z6"},
        {"print count", B(pd::MakePrintCount(2)), "23 23 00 05 00 00 00 08 00 02 z6"},
        {"fast mode white only", B(pd::MakeFastMode(1, 0)), "23 23 00 90 00 00 00 08 01 z7"},
        {"fast mode colour and white", B(pd::MakeFastMode(2, 0)), "23 23 00 90 00 00 00 08 00 z7"},
        {"head move", B(*pd::MakeHeadMove(1)), "23 23 00 08 00 00 00 08 01 z7"},
        {"compress", B(pd::MakeCompress(2)), "23 23 00 0b 00 00 00 08 02 z7"},
        {"graphics end", B(*pd::MakeGraphicsEnd(0x1234)),
         "23 23 00 51 00 00 00 10 00 00 12 34 z12"},
        {"line feed", B(*pd::MakeLineFeed(258)), "23 23 00 56 00 00 00 08 01 02 z6"},
        {"checksum", B(pd::MakeChecksumRecord(1, 0xDEADBEEF)),
         "23 23 00 31 00 00 00 08 00 00 00 01 de ad be ef"},
        {"directory header", B(*pd::MakeDirectoryHeader(3)), "23 23 00 54 00 00 00 60"},
        {"raster row header", B(*pd::MakeRasterRowHeader(0x63, 5, 16, 32)),
         "23 23 00 63 00 00 00 09 00 10 00 20"},
        // Second white channel (k = 1) of a colour and white page: w = 3 (two codes), two-layer
        // white interval, 1200 x 900 dpi, multi-pass replaces the code count by... nothing, as
        // the channel carries no colour and ink mode is 2.
        {"graphics start white", B(pd::MakeGraphicsStart(pd::MakeGraphicsPayload(p, white2, 1))),
         "23 23 00 50 00 00 00 10 00 03 00 02 00 00 04 b0 03 84 02 01 44 00 00 00"},
        // The first channel of the same page gets no two-layer interval (k = 0).
        {"graphics start white k0", B(pd::MakeGraphicsStart(pd::MakeGraphicsPayload(p, white2, 0))),
         "23 23 00 50 00 00 00 10 00 03 00 02 00 00 04 b0 03 84 02 00 00 00 00 00"},
        {"graphics start colour film",
         B(pd::MakeGraphicsStart(pd::MakeGraphicsPayload(film, colour, 0))),
         "23 23 00 50 00 00 00 10 01 00 00 01 00 00 04 b0 03 84 0a 00 00 01 00 00"},
        {"graphics start double printing",
         B(pd::MakeGraphicsStart(pd::MakeGraphicsPayload(dbl, colour, 0))),
         "23 23 00 50 00 00 00 10 01 00 00 01 01 00 04 b0 03 84 02 01 2d 05 01 00"},
        {"graphics start variant 4 setup bit",
         B(pd::MakeGraphicsStart(pd::MakeGraphicsPayload(variant4, white1, 0))),
         "23 23 00 50 00 00 00 10 00 01 3b 01 00 00 04 b0 03 84 00 00 00 00 00 00"},
        {"directory entry",
         B(*pd::MakeDirectoryEntry(pd::MakeGraphicsPayload(p, white2, 1), 0x01020304, 0x0506, 7)),
         "00 03 00 02 00 00 04 b0 03 84 02 01 44 00 00 00 01 02 03 04 00 00 05 06 00 00 00 07 z4"},
        {"dot count first set", B(pd::MakeDotCount(counts, false, {0x0102, 0x0304})),
         "23 23 00 53 00 00 00 88 "
         "00 00 00 00 00 00 03 00 00 00 00 00 7f ff ff ff "
         "01 00 00 00 00 00 03 00 00 00 00 00 7f ff ff ff "
         "02 00 00 00 00 00 03 00 00 00 00 00 7f ff ff ff "
         "03 00 00 00 00 00 03 00 00 00 00 00 7f ff ff ff "
         "04 00 00 00 00 00 00 01 00 00 00 02 00 00 00 03 "
         "05 00 00 00 00 00 00 0a 00 00 00 0b 00 00 00 0c "
         "06 00 00 00 00 00 00 07 00 00 00 08 00 00 00 09 "
         "07 00 00 00 00 00 00 04 00 00 00 05 00 00 00 06 "
         "00 00 01 02 00 00 03 04"},
        {"dot count second set", B(pd::MakeDotCount(counts, true, {0, 9})),
         "23 23 00 53 00 00 00 88 "
         "00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 03 "
         "01 00 00 00 00 00 00 0a 00 00 00 0b 00 00 00 0c "
         "02 00 00 00 00 00 00 07 00 00 00 08 00 00 00 09 "
         "03 00 00 00 00 00 00 04 00 00 00 05 00 00 00 06 "
         "04 z15 05 z15 06 z15 07 z15 00 00 00 00 00 00 00 09"},
        {"job name", *pd::JobNamePayload("T-shirt \xE2\x82\xAC"),
         "54 2d 73 68 69 72 74 20 e2 82 ac 00"},
    };
    // EXPECT_EQ lets every case run, and each mismatch is reported under its name.
    for (const auto& c : cases) {
        EXPECT_EQ(Dump(c.actual), Dump(Hex(c.expected))) << c.name;
    }
}

// Each row sets only the line option and the print mode's white ink and white mode, and gives the
// flag byte that InkFlags must return.
TEST(PrintDataFormat, InkFlagsFollowTheInkSet) {
    struct Case {
        std::int32_t lineOption, whiteInk, whiteMode;
        std::uint8_t flags;
    };
    // The last row's 0x14 is the 0x04 and 0x10 of the rows before it, combined.
    const Case cases[] = {{1, 0, 0, 0x04}, {0, 1, 3, 0x04}, {0, 0, 3, 0x10}, {0, 1, 1, 0x14}};
    for (const auto& c : cases) {
        pd::PageRecords p;
        p.job.lineOption = c.lineOption;
        p.settings.printMode.whiteInk = c.whiteInk;
        p.settings.printMode.whiteMode = c.whiteMode;
        EXPECT_EQ(pd::InkFlags(p), c.flags) << c.lineOption << c.whiteInk << c.whiteMode;
    }
}

// Only 0 and 1 give a record; 2 and -1 probe both sides of that range.
TEST(PrintDataFormat, HeadMoveOtherThanZeroOrOneHasNoRecord) {
    EXPECT_TRUE(pd::MakeHeadMove(0).has_value());
    EXPECT_FALSE(pd::MakeHeadMove(2).has_value());
    EXPECT_FALSE(pd::MakeHeadMove(-1).has_value());
}

// An empty name and a name over 128 bytes give no payload; a 128-byte name is kept as 127 bytes
// plus a terminating zero.
TEST(PrintDataFormat, JobNameIsCutOnACharacterBoundary) {
    EXPECT_FALSE(pd::JobNamePayload("").has_value());
    EXPECT_FALSE(pd::JobNamePayload(std::string(129, 'a')).has_value());
    const auto ascii = pd::JobNamePayload(std::string(128, 'a'));
    ASSERT_TRUE(ascii.has_value());
    EXPECT_EQ(ascii->size(), 128u);  // 127 bytes and the zero
    EXPECT_EQ(ascii->back(), 0);
    // 42 three-byte characters and two ASCII: byte 127 would split the 43rd character.
    std::string name = "ab";
    for (int i = 0; i < 42; ++i) {
        name += "\xE2\x82\xAC";
    }
    const auto cut = pd::JobNamePayload(name);
    ASSERT_TRUE(cut.has_value());
    // 126 = 2 + 41 × 3 text bytes plus the zero: the 42nd three-byte character is dropped whole
    // instead of being split.
    EXPECT_EQ(cut->size(), 2u + 41 * 3 + 1);
    // Bytes that are not UTF-8 are replaced, never passed on.
    const auto repaired = pd::JobNamePayload(
        "a\xFF"
        "b");
    ASSERT_TRUE(repaired.has_value());
    // The single 0xFF becomes one '?', and the payload still ends in a zero.
    EXPECT_EQ(Dump(*repaired), Dump({'a', '?', 'b', 0}));
}

// Every field the writer fills from a computed value takes the largest value it holds and
// refuses the next one, which would wrap.
TEST(PrintDataFormat, ComputedFieldsRefuseAValuePastTheirWidth) {
    // A default payload; only the numeric arguments of MakeDirectoryEntry vary.
    const pd::GraphicsPayload g{};
    constexpr std::uint64_t k8 = 0xFF, k16 = 0xFFFF, k32 = 0xFFFFFFFF;
    struct Case {
        const char* field;
        std::uint64_t edge;
        std::function<bool(std::uint64_t)> makes;
    };
    // Each case names a field, the largest value the test expects it to take and a call reporting
    // whether the builder made its record; directory length stops at k32 / 32 and raster length at
    // k32 - 4, below the raw 32-bit maximum.
    const Case cases[] = {
        {"start channels", k8, [](auto v) { return !!pd::MakeStartRecord(1, 0x14, v, 1, 0); }},
        {"start layers", k8, [](auto v) { return !!pd::MakeStartRecord(1, 0x14, 1, v, 0); }},
        {"end trailer length", k16, [](auto v) { return !!pd::MakeEndRecord(1, v); }},
        {"record length", k32, [](auto v) { return !!pd::MakeRecordHeader(0x65, v); }},
        {"directory length", k32 / 32, [](auto v) { return !!pd::MakeDirectoryHeader(v); }},
        {"directory bytes", k32, [&](auto v) { return !!pd::MakeDirectoryEntry(g, v, 0, 0); }},
        {"directory last line", k16, [&](auto v) { return !!pd::MakeDirectoryEntry(g, 0, v, 0); }},
        {"directory line feeds", k32, [&](auto v) { return !!pd::MakeDirectoryEntry(g, 0, 0, v); }},
        {"line feed line", k16, [](auto v) { return !!pd::MakeLineFeed(v); }},
        {"graphics end line", k16, [](auto v) { return !!pd::MakeGraphicsEnd(v); }},
        {"raster length", k32 - 4, [](auto v) { return !!pd::MakeRasterRowHeader(0x57, v, 0, 0); }},
        {"raster skipped", k16, [](auto v) { return !!pd::MakeRasterRowHeader(0x57, 0, v, 0); }},
        {"raster cut", k16, [](auto v) { return !!pd::MakeRasterRowHeader(0x57, 0, 0, v); }},
    };
    // Three probes per field: the edge is accepted, edge + 1 is refused and the largest 64-bit
    // value is refused too.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.makes(c.edge)) << c.field;
        EXPECT_FALSE(c.makes(c.edge + 1)) << c.field;
        EXPECT_FALSE(c.makes(UINT64_MAX)) << c.field;
    }
    // At the edge the value is there in full.
    EXPECT_EQ(Dump(B(*pd::MakeEndRecord(0, k16))),
              Dump(Hex("1b 7c 31 30 24 00 00 00 00 00 00 00 00 00 ff ff")));
    // The raster length field is written 4 above the value passed, so k32 - 4 appears as ff ff ff
    // ff.
    EXPECT_EQ(Dump(B(*pd::MakeRasterRowHeader(0x57, k32 - 4, k16, k16))),
              Dump(Hex("23 23 00 57 ff ff ff ff ff ff ff ff")));
    // The directory header writes its count times 32 (3 gives 0x60 above), so 0x7FFFFFF × 32 =
    // 0xFFFFFFE0 is the largest that fits.
    EXPECT_EQ(Dump(B(*pd::MakeDirectoryHeader(k32 / 32))), Dump(Hex("23 23 00 54 ff ff ff e0")));
}

// A trailing preview goes with the page while the trailer length fits its 16 bits; a picture
// that would take it past them is left out (n = 0) and the page keeps the rest.
TEST(PrintDataFormat, TrailingPreviewOnlyWhileTheTrailerLengthFits) {
    // 0xFFFF bytes, more than any channel count lets through.
    const Bytes png(0xFFFF, 0x55);
    for (std::size_t channels : {1u, 4u}) {
        // 152 + 32 x channels + 8 + n, padded, is at most 65532.
        const std::size_t most = 65532 - 152 - 32 * channels - 8;
        const std::span<const std::uint8_t> all(png);
        EXPECT_EQ(pd::TrailingPreview(channels, all.first(most)).size(), most) << channels;
        // A preview one byte over the limit, or the whole buffer, comes back empty instead of cut
        // short.
        EXPECT_TRUE(pd::TrailingPreview(channels, all.first(most + 1)).empty()) << channels;
        EXPECT_TRUE(pd::TrailingPreview(channels, all).empty()) << channels;
        // With the largest accepted preview the trailer lands exactly on 65532, so the edge itself
        // fits.
        EXPECT_EQ(pd::TrailerLength(channels, 8 + most), 65532u);
    }
}

TEST(PrintDataFormat, TrailerLengthAndFiller) {
    // One channel gives 152 + 32 = 184 and three give 152 + 96 = 248, so each channel adds 32.
    EXPECT_EQ(pd::TrailerLength(1, 0), 184u);
    EXPECT_EQ(pd::TrailerLength(3, 0), 248u);
    // 8 + 101 = 109 extra bytes grow the length by 112, padded up.
    EXPECT_EQ(pd::TrailerLength(1, 8 + 101), 184u + 112);
    // In all three cases the length plus filler is a multiple of 2048 and the filler is at least
    // 2048: 2048 + 2048 = 4096, 2049 + 4095 = 6144 and 4095 + 2049 = 6144.
    EXPECT_EQ(pd::FillerLength(2048), 2048u);
    EXPECT_EQ(pd::FillerLength(2049), 2047u + 2048);
    EXPECT_EQ(pd::FillerLength(4095), 1u + 2048);
}

TEST(PrintDataFormat, ChecksumAddsBigEndianWordsAndPadsTheLastOne) {
    const std::uint8_t rec[] = {0x23, 0x23, 0x00, 0x24, 0, 0, 0, 2, 4, 1};
    // 0x23230024 + 0x00000002 + 0x04010000
    EXPECT_EQ(pd::RecordChecksum(rec), 0x23230024u + 2u + 0x04010000u);
    const std::uint8_t ff[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(pd::RecordChecksum(ff), 0xFFFFFFFEu);  // modulo 2^32
    const std::uint8_t head[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::uint8_t data[] = {13, 14, 15};
    std::vector<std::uint8_t> whole(head, head + 12);
    whole.insert(whole.end(), data, data + 3);
    // The 12-byte head is three whole words, and the 3-byte tail is padded as the last word, so
    // splitting the record there must give the same sum as the joined 15 bytes.
    EXPECT_EQ(pd::RecordChecksum(head, data), pd::RecordChecksum(whole));
}

TEST(PrintDataFormat, InkAmountsRoundAsTheViewerExpects) {
    std::array<float, 8> vol{};
    // All-zero volumes give zero for both amounts.
    EXPECT_EQ(pd::ComputeInkAmounts(vol).white, 0u);
    EXPECT_EQ(pd::ComputeInkAmounts(vol).colour, 0u);
    vol[4] = 10.0f;
    vol[5] = 5.0f;   // (60 + 205) / 10 = 26.5
    vol[0] = 35.0f;  // (35 + 65) / 10 = 10
    const auto a = pd::ComputeInkAmounts(vol);
    // The 26.5 traced above is expected as 26, so a half is not rounded up.
    EXPECT_EQ(a.white, 26u);
    EXPECT_EQ(a.colour, 10u);
}

TEST(PrintDataFormat, RasterCodesPerSlotAndSet) {
    // First-set slots 0 to 3 take consecutive codes from 0x57, and slots 4 and 5 take 0x63 and
    // 0x64; second-set slot 2 is 0x5D, and second-set slot 4 or any slot above 5 has no code.
    EXPECT_EQ(pd::RasterRowCode(0, false), 0x57);
    EXPECT_EQ(pd::RasterRowCode(3, false), 0x5A);
    EXPECT_EQ(pd::RasterRowCode(4, false), 0x63);
    EXPECT_EQ(pd::RasterRowCode(5, false), 0x64);
    EXPECT_EQ(pd::RasterRowCode(2, true), 0x5D);
    EXPECT_FALSE(pd::RasterRowCode(4, true).has_value());
    EXPECT_FALSE(pd::RasterRowCode(6, false).has_value());
    // SlotOfRasterCode maps codes back to slots, and a code outside its ranges, such as 0x65,
    // gives none.
    EXPECT_EQ(pd::SlotOfRasterCode(0x61), 2);
    EXPECT_EQ(pd::SlotOfRasterCode(0x64), 5);
    EXPECT_FALSE(pd::SlotOfRasterCode(0x65).has_value());
}

// ---- PackBits ----

Bytes Encode(const Bytes& in, std::size_t cap) {
    // The buffer is exactly cap bytes; a refusal comes back as the two-byte marker, so the tests
    // can compare it as bytes.
    Bytes out(cap);
    auto n = imgprcs::PackBitsEncode(in, out);
    if (!n) {
        return {0xEE, 0xEE};  // marker: does not fit
    }
    out.resize(*n);
    return out;
}

Bytes EqualRun(std::size_t n, std::uint8_t v) {
    return Bytes(n, v);
}
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Neighbouring bytes differ by 7 mod 256, never 0, so a ramp of any length holds no run.
Bytes Ramp(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return b;
}

// Each case gives an input and the exact encoded bytes expected for it.
TEST(PackBits, EncoderEmitsTheFixedRunShapes) {
    struct Case {
        const char* name;
        Bytes in;
        std::string expected;
    };
    // A run of three or more becomes 1 - length and the value (three give fe, ten give f7, 127
    // give 82), and shorter stretches become literals with control length - 1. In a long run the
    // remainder after 127-byte pieces keeps the repeat form: 129 leaves 2 (ff), 128 leaves 1 (00),
    // 255 leaves 1 after two pieces.
    const Case cases[] = {
        {"empty", {}, ""},
        {"one byte", {5}, "00 05"},
        {"two equal", {5, 5}, "01 05 05"},
        {"three equal", EqualRun(3, 9), "fe 09"},
        {"ten equal", EqualRun(10, 9), "f7 09"},
        {"127 equal", EqualRun(127, 0), "82 00"},
        {"128 equal: 127 and a 1-byte literal", EqualRun(128, 0), "82 00 00 00"},
        {"129 equal: 127 and a 2-byte repeat", EqualRun(129, 0), "82 00 ff 00"},
        {"130 equal", EqualRun(130, 0), "82 00 fe 00"},
        {"255 equal", EqualRun(255, 1), "82 01 82 01 00 01"},
        {"literal then run", {1, 2, 3, 3, 3}, "01 01 02 fe 03"},
        {"run then two left", {3, 3, 3, 1, 2}, "fe 03 01 01 02"},
        {"run then one left", {3, 3, 3, 3, 1}, "fd 03 00 01"},
        {"pairs stay literal", {1, 1, 2, 2, 3, 3}, "05 01 01 02 02 03 03"},
        {"run reaches the end", {1, 2, 2, 2}, "00 01 fe 02"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Dump(Encode(c.in, 1024)), Dump(Hex(c.expected))) << c.name;
    }
    // A literal of 129 bytes is closed at 128.
    const Bytes lit = Encode(Ramp(129), 1024);
    // 129 bytes give a full 128-byte literal (control 127) and a 1-byte one (control 0 at index
    // 129): 129 + 2 = 131 bytes.
    ASSERT_EQ(lit.size(), 131u);
    EXPECT_EQ(lit[0], 127);
    EXPECT_EQ(lit[129], 0);
    // 130 distinct then the two trailing bytes join the second literal.
    const Bytes lit2 = Encode(Ramp(130), 1024);
    ASSERT_EQ(lit2.size(), 132u);
    // The second literal holds two bytes, so its control is 1: 129 + 3 = 132 bytes.
    EXPECT_EQ(lit2[129], 1);
}

TEST(PackBits, EncoderGivesUpWhenTheOutputDoesNotFit) {
    const Bytes ramp = Ramp(20);
    // A 20-byte ramp needs one control byte plus 20 literal bytes, so 20 bytes of room are refused
    // and 21 fit exactly; ten equal bytes need the two bytes f7 09.
    EXPECT_EQ(Dump(Encode(ramp, 20)), Dump({0xEE, 0xEE}));
    EXPECT_EQ(Encode(ramp, 21).size(), 21u);
    EXPECT_EQ(Dump(Encode(EqualRun(10, 9), 1)), Dump({0xEE, 0xEE}));
    EXPECT_EQ(Encode(EqualRun(10, 9), 2).size(), 2u);
}

TEST(PackBits, RoundTripOverEdgeAndRandomInputs) {
    std::vector<Bytes> inputs;
    // Sizes straddle the 127-byte repeat limit, the 128-byte literal limit and their multiples;
    // Ramp(3) starts with 1, so in the fourth input it lengthens the run of ones by one byte.
    for (std::size_t n : {1, 2, 3, 4, 126, 127, 128, 129, 130, 254, 255, 256, 257, 385}) {
        inputs.push_back(EqualRun(n, 0xAB));
        inputs.push_back(Ramp(n));
        inputs.push_back(Cat(Ramp(n), EqualRun(n, 0)));
        inputs.push_back(Cat(Cat(EqualRun(n, 1), Ramp(3)), EqualRun(n, 2)));
    }
    // A fixed seed keeps the random inputs the same on every run.
    std::mt19937 rng(12345);
    for (int k = 0; k < 400; ++k) {
        const std::size_t n = rng() % 700;
        Bytes b(n);
        const unsigned alphabet = 1 + rng() % 4;  // few symbols give many runs of all lengths
        for (auto& v : b) {
            v = static_cast<std::uint8_t>(rng() % alphabet);
        }
        // Splice in long runs now and then.
        if (n > 300 && rng() % 2) {
            // Runs of 129 to 278 bytes from index 10 end by index 288, inside any input over 300
            // bytes, and are always longer than one 127-byte repeat.
            std::fill(b.begin() + 10, b.begin() + 10 + 129 + rng() % 150, std::uint8_t{7});
        }
        inputs.push_back(b);
    }
    for (const auto& in : inputs) {
        // The buffer is sized by PackBitsMaxEncodedSize, so encoding must succeed for every input.
        Bytes enc(imgprcs::PackBitsMaxEncodedSize(in.size()));
        const auto n = imgprcs::PackBitsEncode(in, enc);
        ASSERT_TRUE(n.has_value());
        enc.resize(*n);
        Bytes dec(in.size());
        const auto r = imgprcs::PackBitsDecode(enc, dec);
        // The decoder must finish, use up the whole encoded stream and give back exactly the
        // input.
        ASSERT_EQ(r.status, imgprcs::PackBitsStatus::kComplete);
        EXPECT_EQ(r.consumed, enc.size());
        ASSERT_EQ(r.produced, in.size());
        EXPECT_EQ(dec, in);
        for (std::size_t i = 0; i < enc.size();) {  // never control 0x80
            ASSERT_NE(enc[i], 0x80);
            // A control below 0x80 is followed by control + 1 literal bytes; any other control is
            // followed by one value byte.
            i += enc[i] < 0x80 ? enc[i] + 2u : 2u;
        }
    }
}

// The encoding rule taken literally, one byte at a time: the fast encoder must give the same bytes.
Bytes ReferenceEncode(const Bytes& in) {
    Bytes out;
    // control is the index of the open literal's control byte; count is how many bytes that
    // literal holds, 0 when none is open.
    std::size_t control = 0;
    std::size_t count = 0;
    const auto close = [&] {
        if (count != 0) {
            // A literal's control byte is written only when it closes, as its length minus one.
            out[control] = static_cast<std::uint8_t>(count - 1);
            count = 0;
        }
    };
    const auto literal = [&](std::uint8_t b) {
        // A literal holds at most 128 bytes, so the 129th opens a new one.
        if (count == 128) {
            close();
        }
        if (count == 0) {
            control = out.size();
            out.push_back(0);
        }
        out.push_back(b);
        ++count;
    };
    std::size_t i = 0;
    // Runs are looked for only while three bytes remain, so the last one or two bytes always go to
    // literals.
    while (in.size() - i >= 3) {
        if (in[i] == in[i + 1] && in[i + 1] == in[i + 2]) {
            // The open literal is closed first, so its control byte is set before the run's bytes
            // follow.
            close();
            std::size_t j = i + 3;
            while (j < in.size() && in[j] == in[i]) {
                ++j;
            }
            std::size_t rest = j - i;
            // Each 127-byte piece is 0x82, that is 1 - 127 in 8 bits; the remainder of 1 to 127
            // gets 1 - rest, and for a single byte that is 0, the same as a one-byte literal.
            while (rest > 127) {
                out.push_back(0x82);
                out.push_back(in[i]);
                rest -= 127;
            }
            out.push_back(static_cast<std::uint8_t>(1 - static_cast<int>(rest)));
            out.push_back(in[i]);
            i = j;
        } else {
            literal(in[i++]);
        }
    }
    while (i < in.size()) {
        literal(in[i++]);
    }
    close();
    return out;
}

TEST(PackBits, FastEncoderGivesTheRuleBytes) {
    std::mt19937 rng(777);
    for (int k = 0; k < 3000; ++k) {
        const std::size_t n = rng() % 400;
        Bytes b(n);
        // Four input kinds: dense random bytes, mostly zeros, two symbols, and long runs of 0xAA
        // broken now and then.
        const unsigned mode = static_cast<unsigned>(rng() % 4);
        for (auto& v : b) {
            const unsigned r = static_cast<unsigned>(rng());
            v = mode == 0   ? static_cast<std::uint8_t>(r)                          // dense
                : mode == 1 ? static_cast<std::uint8_t>(r % 8 == 0 ? r >> 8 : 0)    // sparse
                : mode == 2 ? static_cast<std::uint8_t>(r % 2)                      // two symbols
                            : static_cast<std::uint8_t>((r % 64 == 0) ? r : 0xAA);  // long runs
        }
        const Bytes want = ReferenceEncode(b);
        // Eight bytes of slack keep any mismatch down to the encoding, not to a tight buffer.
        Bytes out(imgprcs::PackBitsMaxEncodedSize(n) + 8);
        const auto got = imgprcs::PackBitsEncode(b, out);
        ASSERT_TRUE(got.has_value());
        out.resize(*got);
        ASSERT_EQ(Dump(out), Dump(want)) << "input " << Dump(b);
        // With a bound, it either fits exactly as the rule says or gives up.
        if (!want.empty()) {
            Bytes tight(want.size() - 1);
            // One byte less than the rule's size must be refused, and the exact size must be
            // filled completely.
            EXPECT_FALSE(imgprcs::PackBitsEncode(b, tight).has_value());
            Bytes exact(want.size());
            EXPECT_EQ(imgprcs::PackBitsEncode(b, exact), want.size());
        }
    }
}

TEST(PackBits, DecoderStaysInsideItsSpans) {
    struct Case {
        const char* name;
        Bytes in;
        std::size_t cap;
        imgprcs::PackBitsControl80 c80;
        imgprcs::PackBitsStatus status;
        std::size_t produced;
    };
    using S = imgprcs::PackBitsStatus;
    using C = imgprcs::PackBitsControl80;
    // A literal with control 3 asks for four bytes but only two follow, so none are produced. 01 1
    // 2 yields two bytes before fe lacks its value. f0 asks for 1 - (-16) = 17 bytes into 16, and
    // 02 asks for three into 2. fd repeats 4 into exactly 4.
    const Case cases[] = {
        {"literal cut short", {0x03, 1, 2}, 10, C::kReject, S::kTruncated, 0},
        {"repeat without value", {0x01, 1, 2, 0xFE}, 10, C::kReject, S::kTruncated, 2},
        {"repeat overflows", {0xF0, 1}, 16, C::kReject, S::kOverflow, 0},
        {"literal overflows", {0x02, 1, 2, 3}, 2, C::kReject, S::kOverflow, 0},
        {"0x80 rejected", {0x80, 1}, 200, C::kReject, S::kBadControl, 0},
        {"0x80 skipped", {0x80, 0x00, 9}, 200, C::kSkip, S::kComplete, 1},
        {"0x80 repeats 129", {0x80, 9}, 200, C::kRepeat129, S::kComplete, 129},
        {"exact fit", {0xFD, 4}, 4, C::kReject, S::kComplete, 4},
    };
    for (const auto& c : cases) {
        Bytes out(c.cap);
        const auto r = imgprcs::PackBitsDecode(c.in, out, c.c80);
        // Each row checks both the status and how many bytes were produced before decoding
        // stopped.
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.produced, c.produced) << c.name;
    }
}

}  // namespace
