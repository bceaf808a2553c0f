/*
 * Pins the behaviour of the byte-view readers, text formatters, enumeration tables, flag decoders
 * and JSON blocks with fixed byte patterns and expected strings. Inputs come from local vectors
 * through View or a sized hv::bytes::Bytes, so short and empty views are exercised next to full
 * ones. Expected JSON is compared either as values or as dump text, and dump comparisons also fix
 * the sorted key order. The last tests check the merge patch behind Extend and that dump rejects
 * text that is not valid UTF-8.
 */
#include "reports/values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "reports/record_view.h"

namespace HvBidi {
namespace {

using nlohmann::json;

// Borrows the vector's storage, so the vector must outlive every view made from it.
hv::bytes::Bytes View(const std::vector<std::uint8_t>& v) {
    return hv::bytes::Bytes(v.data(), v.size());
}

TEST(RecordViewTest, FromTheEndIsEmptyAndPastTheEndRaises) {
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    const hv::bytes::Bytes v = View(bytes);
    // RecordFrom(v, n) views bytes n onward; n equal to the size gives an empty view, and only an
    // n beyond the size throws, with what() text RecordFrom.
    EXPECT_EQ(RecordFrom(v, 0).size(), 3u);
    EXPECT_EQ(RecordFrom(v, 2).data()[0], 3);
    EXPECT_TRUE(RecordFrom(v, 3).empty());
    try {
        (void)RecordFrom(v, 4);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "RecordFrom");
    }
    // The same rules hold for an empty view: offset 0 is allowed and offset 1 throws.
    EXPECT_TRUE(RecordFrom(hv::bytes::Bytes(), 0).empty());
    EXPECT_THROW((void)RecordFrom(hv::bytes::Bytes(), 1), std::out_of_range);
}

TEST(FieldReadersTest, ShortViewsReadZero) {
    const std::vector<std::uint8_t> bytes{0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88};
    struct Case {
        std::size_t size;
        std::uint8_t byte;
        std::uint16_t be16;
        std::uint32_t be32;
        std::uint64_t be64;
    };
    // Each row views the first size bytes; a reader wider than the view returns 0 rather than the
    // bytes it has, so a 7-byte view still gives be64 0.
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {1, 0x81, 0, 0, 0},
        {2, 0x81, 0x8182, 0, 0},
        {3, 0x81, 0x8182, 0, 0},
        {4, 0x81, 0x8182, 0x81828384u, 0},
        {7, 0x81, 0x8182, 0x81828384u, 0},
        {8, 0x81, 0x8182, 0x81828384u, 0x8182838485868788ull},
    };
    for (const Case& c : cases) {
        const hv::bytes::Bytes v(bytes.data(), c.size);
        EXPECT_EQ(ReadByte(v), c.byte) << c.size;
        EXPECT_EQ(ReadBE16(v), c.be16) << c.size;
        EXPECT_EQ(ReadBE32(v), c.be32) << c.size;
        EXPECT_EQ(ReadBE64(v), c.be64) << c.size;
    }
    const std::vector<std::uint8_t> level{0xFF, 0xF6, 0xFF, 0xFF};
    // 0xFFF6 read as signed 16-bit is -10.
    EXPECT_EQ(ReadBE16Signed(View(level)), -10);
    // A two-byte view is too short for 32 bits and reads 0 even though both bytes are 0xFF.
    EXPECT_EQ(ReadBE32(hv::bytes::Bytes(level.data() + 2, 2)), 0u);
    const std::vector<std::uint8_t> count{0xFF, 0xFF, 0xFF, 0xFF};
    // The same four 0xFF bytes give 4294967295 unsigned and -1 signed.
    EXPECT_EQ(ReadBE32(View(count)), 4294967295u);
    EXPECT_EQ(ReadBE32Signed(View(count)), -1);
}

TEST(FieldReadersTest, TextStopsAtNulWidthOrEnd) {
    const std::vector<std::uint8_t> full(40, 'x');
    // The width caps the result at 32 of 40 bytes; a shorter view stops at its end, and the first
    // NUL ends the text.
    EXPECT_EQ(ReadText(View(full), 32), std::string(32, 'x'));
    EXPECT_EQ(ReadText(hv::bytes::Bytes(full.data(), 5), 32), "xxxxx");
    const std::vector<std::uint8_t> lead_nul{0, 'a', 'b'};
    EXPECT_EQ(ReadText(View(lead_nul), 3), "");
    const std::vector<std::uint8_t> mid{'a', 'b', 0, 'c'};
    EXPECT_EQ(ReadText(View(mid), 4), "ab");
    EXPECT_EQ(ReadText(hv::bytes::Bytes(), 12), "");
    const std::vector<std::uint8_t> raw{0xC3, 0x28};  // kept byte for byte, even when not UTF-8
    EXPECT_EQ(ReadText(View(raw), 2), "\xC3\x28");
}

TEST(FieldReadersTest, CompoundFields) {
    const std::vector<std::uint8_t> b{0x12, 0xAB, 0xCD, 0xEF};
    // Bytes 12 AB CD EF decode as major 0x12, minor 0xAB, build 0xCDEF; with three bytes the build
    // is 0 because one trailing byte is too short for ReadBE16.
    EXPECT_EQ(ReadVersionNumber(View(b)), (VersionNumber{0x12, 0xAB, 0xCDEF}));
    EXPECT_EQ(ReadVersionNumber(hv::bytes::Bytes(b.data(), 3)), (VersionNumber{0x12, 0xAB, 0}));
    EXPECT_EQ(ReadVersionNumber(hv::bytes::Bytes(b.data(), 2)), (VersionNumber{0x12, 0xAB, 0}));
    // Fewer than two bytes throw from RecordFrom instead of indexing past the view.
    EXPECT_THROW(ReadVersionNumber(hv::bytes::Bytes(b.data(), 1)), std::out_of_range);
    EXPECT_THROW(ReadVersionNumber(hv::bytes::Bytes()), std::out_of_range);
    EXPECT_EQ(ReadFpgaVersion(View(b)), (FpgaVersion{0x12AB, 0xCDEF}));
    EXPECT_EQ(ReadFpgaVersion(hv::bytes::Bytes(b.data(), 3)), (FpgaVersion{0x12AB, 0}));
    // One byte is too short even for first, so both halves are 0.
    EXPECT_EQ(ReadFpgaVersion(hv::bytes::Bytes(b.data(), 1)), (FpgaVersion{0, 0}));
    EXPECT_EQ(ReadIpv4Address(hv::bytes::Bytes(b.data(), 2)).bytes,
              (std::array<std::uint8_t, 4>{0x12, 0xAB, 0, 0}));
    // Big-endian: the first byte is the most significant.
    EXPECT_EQ(ReadPrinterTime(View(b)).raw, 0x12ABCDEFu);

    std::vector<std::uint8_t> codes(40);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Bytes run 1 to 40, so code i is built from bytes 2i+1 and 2i+2, and slot 19 holds 0x27
        // 0x28.
        codes[i] = static_cast<std::uint8_t>(i + 1);
    }
    const StatusCodeList all = ReadStatusCodeList(View(codes));
    EXPECT_EQ(all.codes[0], 0x0102);
    EXPECT_EQ(all.codes[19], 0x2728);
    // Five bytes hold two whole codes; the rest stay 0.
    const StatusCodeList part = ReadStatusCodeList(hv::bytes::Bytes(codes.data(), 5));
    EXPECT_EQ(part.codes[0], 0x0102);
    EXPECT_EQ(part.codes[1], 0x0304);
    EXPECT_EQ(part.codes[2], 0);
}

TEST(TextFormsTest, PrinterTimes) {
    // Raw values are signed seconds from 2000: 0xFFFFFFFF is -1, 0xC792BC80 is -946684800 and
    // lands on the POSIX epoch, 0x7FFFFFFF and 0x80000000 are the latest and earliest reachable
    // times, 63158400 is 731 days because 2000 is a leap year, and 5097600 is 59 days, reaching
    // February 29.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "2000-01-01T00:00:00Z"},
        {1, "2000-01-01T00:00:01Z"},
        {0xFFFFFFFF, "1999-12-31T23:59:59Z"},
        {0xC792BC80, "1970-01-01T00:00:00Z"},
        {0x7FFFFFFF, "2068-01-19T03:14:07Z"},
        {700000000, "2022-03-07T20:26:40Z"},
        {63158400, "2002-01-01T00:00:00Z"},
        {5097600, "2000-02-29T00:00:00Z"},
        // Before 1970: the proleptic calendar continues; no failure.
        {0xC792BC7F, "1969-12-31T23:59:59Z"},
        {0x80000000, "1931-12-13T20:45:52Z"},
    };
    for (const auto& [raw, text] : cases) {
        EXPECT_EQ(FormatPrinterTime(PrinterTime{raw}), text) << raw;
        json j;
        to_json(j, PrinterTime{raw});
        // The JSON form must match the text exactly.
        EXPECT_EQ(j, text);
    }
}

TEST(TextFormsTest, VersionsAndAddresses) {
    EXPECT_EQ(FormatVersionNumber({1, 2, 0x0034}), "1.02.0034");
    EXPECT_EQ(FormatVersionNumber({0x12, 0xAB, 0xCDEF}), "12.ab.cdef");
    EXPECT_EQ(FormatVersionNumber({0, 0, 0}), "0.00.0000");
    EXPECT_EQ(FormatVersionNumber({0xFF, 0xFF, 0xFFFF}), "ff.ff.ffff");
    EXPECT_EQ(FormatFpgaVersion({1, 0x0A0B}), "0001.0a0b");
    EXPECT_EQ(FormatFpgaVersion({0xFFFF, 0}), "ffff.0000");
    EXPECT_EQ(FormatIpv4Address({{192, 168, 0, 10}}), "192.168.0.10");
    EXPECT_EQ(FormatIpv4Address({{0, 0, 0, 0}}), "0.0.0.0");
    EXPECT_EQ(FormatIpv4Address({{255, 255, 255, 255}}), "255.255.255.255");
}

// One table per enumeration: every byte value, known texts and null for all others.
template <class Enum>
void ExpectTable(const std::map<int, std::string>& known) {
    // Every byte value is cast into the enum, which its uint8_t base allows, so unnamed values
    // such as PrintDirection 1 are checked too.
    for (int v = 0; v < 256; ++v) {
        json j;  // the library's own enum conversion would give a number, never null
        to_json(j, static_cast<Enum>(v));
        // Implicit conversion must find the HvBidi to_json through argument-dependent lookup and
        // give the same result as the direct call.
        json implicit = static_cast<Enum>(v);
        const auto it = known.find(v);
        if (it == known.end()) {
            EXPECT_TRUE(j.is_null()) << v;
            EXPECT_TRUE(implicit.is_null()) << v;
        } else {
            EXPECT_EQ(j, it->second) << v;
            EXPECT_EQ(implicit, it->second) << v;
        }
    }
}

TEST(EnumerationTextsTest, EveryByteValue) {
    // PrintDirection has gaps: only 0, 2 and 6 are named, so 1 and 3 to 5 must come out null.
    ExpectTable<PrintDirection>({{0, "bidirectional"}, {2, "unidirectional"}, {6, "auto"}});
    ExpectTable<ScreenTimeout>({{0, "none"},
                                {1, "after_5_minutes"},
                                {2, "after_10_minutes"},
                                {3, "after_15_minutes"},
                                {4, "after_30_minutes"}});
    ExpectTable<MenuTimeout>(
        {{0, "after_a_minute"}, {1, "after_3_minutes"}, {2, "after_5_minutes"}});
    ExpectTable<TemperatureUnit>({{0, "fahrenheit"}, {1, "celsius"}});
    ExpectTable<AutoCleaningStartTiming>(
        {{0, "conduct_before_printing"}, {1, "conduct_after_printing"}});
}

TEST(FlagBlocksTest, BitsAndSortedKeys) {
    // 0x80 sets no known bit, so every flag is false; the expected text also fixes the sorted key
    // order.
    json flags = PrinterStatusFlagsFromByte(0x80);
    EXPECT_EQ(
        flags.dump(),
        R"({"error":false,"initialized":false,"menu_active":false,)"
        R"("platen_operation_completed":false,"printing":false,"ready":false,"standby":false})");
    // 0x7F sets the seven low bits, one per flag.
    flags = PrinterStatusFlagsFromByte(0x7F);
    for (const auto& [key, value] : flags.items()) {
        EXPECT_TRUE(value.get<bool>()) << key;
    }
    const PrinterStatusFlags one = PrinterStatusFlagsFromByte(0x21);
    EXPECT_TRUE(one.initialized && one.error);
    EXPECT_FALSE(one.standby || one.ready || one.printing || one.menu_active ||
                 one.platen_operation_completed);

    struct PlatenCase {
        std::uint32_t word;
        PlatenStatus expected;
    };
    // Only word 0 sets stopping; 0x20 and 0xFFFFFFE0 carry only unnamed bits and give all false,
    // while 0x1C sets loading, unloading and settling.
    const PlatenCase platen[] = {
        {0, {true, false, false, false, false, false}},
        {0x20, {false, false, false, false, false, false}},
        {0xFFFFFFE0, {false, false, false, false, false, false}},
        {0x03, {false, true, true, false, false, false}},
        {0x1C, {false, false, false, true, true, true}},
    };
    for (const auto& c : platen) {
        EXPECT_EQ(PlatenStatusFromWord(c.word), c.expected) << c.word;
    }

    struct Hvq9PlatenCase {
        std::uint8_t last;
        PlatenStatusHvq9 expected;
    };
    // 0x01 and 0x70 hit no member; 0xFF sets all four.
    const Hvq9PlatenCase hvq9[] = {
        {0x01, {false, false, false, false}}, {0x70, {false, false, false, false}},
        {0x80, {false, false, false, true}},  {0x02, {true, false, false, false}},
        {0x0C, {false, true, true, false}},   {0xFF, {true, true, true, true}},
    };
    for (const auto& c : hvq9) {
        EXPECT_EQ(PlatenStatusHvq9FromByte(c.last), c.expected) << int{c.last};
    }

    struct MaintCase {
        std::uint64_t word;
        MaintainingStatus expected;
    };
    // Unnamed bits such as 0x40 or bit 48 still mark under_maintenance; 0x21 sets auto_cleaning
    // and white_ink_refill.
    const MaintCase maint[] = {
        {0, {false, false, false, false, false, false, false}},
        {0x40, {true, false, false, false, false, false, false}},
        {0x0001000000000000ull, {true, false, false, false, false, false, false}},
        {0x21, {true, true, false, false, false, false, true}},
        {0x1E, {true, false, true, true, true, true, false}},
    };
    for (const auto& c : maint) {
        EXPECT_EQ(MaintainingStatusFromWord(c.word), c.expected) << c.word;
    }
    EXPECT_EQ(json(PlatenStatusHvq9{}).dump(),
              R"({"line_feeding":false,"loading":false,"stopping_at_unload_position":false,)"
              R"("unloading":false})");
    // The size checks count members, so adding or dropping a key breaks them.
    EXPECT_EQ(json(MaintainingStatus{}).size(), 7u);
    EXPECT_EQ(json(PlatenStatus{}).size(), 6u);
}

TEST(RecordBlocksTest, KeysAndValues) {
    // One time shared by every block, so each expected time key carries the same text.
    const PrinterTime t{700000000};
    const std::string at = "2022-03-07T20:26:40Z";
    EXPECT_EQ(json(LastMaintained{t}), json({{"last_maintained_at", at}}));
    EXPECT_EQ(json(PrintsSinceMaintained{7, t}),
              json({{"prints_since_last_maintained", 7}, {"last_maintained_at", at}}));
    EXPECT_EQ(json(PrintsSinceCleaned{8, t}),
              json({{"prints_since_last_cleaned", 8}, {"last_cleaned_at", at}}));
    EXPECT_EQ(json(PrintsSinceReplaced{9, t}),
              json({{"prints_since_last_replaced", 9}, {"last_replaced_at", at}}));
    EXPECT_EQ(json(UsagesSinceReplaced{10, t}),
              json({{"usages_since_last_replaced", 10}, {"last_replaced_at", at}}));
    EXPECT_EQ(json(UsageCount{11}), json({{"usages_since_last_replaced", 11}}));
    // 4294967295 stays a positive integer in the output, not -1.
    EXPECT_EQ(json(PrintCount{4294967295u}).dump(), R"({"prints_since_last_replaced":4294967295})");
    EXPECT_EQ(json(LastUpdated{t}), json({{"last_updated_at", at}}));
    EXPECT_EQ(json(JobInfo{"job", 4294967295u}).dump(), R"({"job_id":4294967295,"name":"job"})");
    // Signed readings keep their sign, and keys come out sorted.
    EXPECT_EQ(json(Environment{-10, -2}).dump(), R"({"humidity":-2,"temperature":-10})");

    StatusCodeList zeros;
    const json list = zeros;
    ASSERT_TRUE(list.is_array());
    EXPECT_EQ(list.size(), 20u);
    // A default list still prints all twenty zero slots.
    EXPECT_EQ(list.dump(), "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]");
}

TEST(ExtendTest, MergePatchRules) {
    // kept_null is null in the base, not in the patch, so it stays; the patch's nulls remove x,
    // skip gone and drop inner from the new object b.
    const json base = {{"a", 1}, {"kept_null", nullptr}, {"obj", {{"x", 1}}}};
    const json added = {{"b", {{"inner", nullptr}, {"y", 2}}},
                        {"gone", nullptr},
                        {"obj", {{"z", 3}, {"x", nullptr}}}};
    const json out = Extend(base, added);
    EXPECT_EQ(out.dump(), R"({"a":1,"b":{"y":2},"kept_null":null,"obj":{"z":3}})");
    // An added key that matches a plain member replaces it.
    EXPECT_EQ(Extend(json{{"a", 1}}, json{{"a", "s"}}).dump(), R"({"a":"s"})");
}

TEST(SerialisationTest, InvalidUtf8FailsDump) {
    json j = json::object();
    // Bytes that are not valid UTF-8, which ReadText passes through unchanged, make dump throw
    // type_error 316 instead of emitting them.
    j["hostname"] = std::string("\xFF\xFE", 2);
    try {
        (void)j.dump();
        FAIL() << "no exception";
    } catch (const json::type_error& e) {
        EXPECT_EQ(e.id, 316);
    }
    j["hostname"] = "h\xC3\xA9";
    // Valid two-byte UTF-8 is emitted as is, not escaped.
    EXPECT_EQ(j.dump(), "{\"hostname\":\"h\xC3\xA9\"}");
}

}  // namespace
}  // namespace HvBidi
