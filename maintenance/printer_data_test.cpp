// What the tool reads from the library's documents and EEPROM blocks, and the records it hands
// back: exact values, and clean refusals of what does not fit.
#include "printer_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace maintenance {
namespace {

TEST(CirculationDocument, DecodesInKeyOrderAndRefusesWhatHasNoSlot) {
    CirculationSchedule s;
    // "18:30" comes first in the text but lands in slot 1, because keys are taken in sorted order;
    // 0x121E is 18 * 256 + 30.
    ASSERT_EQ(DecodeCirculationSchedule(R"({"18:30":"long","06:00":"normal"})", s), 0);
    EXPECT_EQ(s.count, 2u);
    EXPECT_EQ(s.times[0], 0x0600);
    EXPECT_EQ(s.times[1], 0x121E);
    EXPECT_EQ(s.longFlags[0], 0);
    EXPECT_EQ(s.longFlags[1], 1);
    // An empty object is a valid reply and resets the count to zero, because decoding builds a
    // fresh schedule.
    EXPECT_EQ(DecodeCirculationSchedule("{}", s), 0);
    EXPECT_EQ(s.count, 0u);

    // A marked starting value, so each refusal below can show that `out` kept count 1 and time
    // 0x0102.
    const CirculationSchedule before = [] {
        CirculationSchedule b;
        b.count = 1;
        b.times[0] = 0x0102;
        return b;
    }();
    // Each row fails a different check: nine keys against eight slots, a key too short for
    // positions 3-4, non-digit characters, a non-text value, an array, and two texts that do not
    // parse as JSON.
    const char* refused[] = {
        R"({"00:01":"","00:02":"","00:03":"","00:04":"","00:05":"","00:06":"","00:07":"",)"
        R"("00:08":"","00:09":""})",  // nine entries, eight slots
        R"({"6:00":"normal"})",       // shorter than its fixed positions
        R"({"ab:cd":"normal"})",
        R"({"06:00":1})",
        R"(["06:00"])",
        "not json",
        "",
    };
    for (const char* doc : refused) {
        SCOPED_TRACE(doc);
        CirculationSchedule t = before;
        EXPECT_EQ(DecodeCirculationSchedule(doc, t), kInvalidReply);
        EXPECT_EQ(t.count, 1u);
        EXPECT_EQ(t.times[0], 0x0102);
    }
}

TEST(HumidifyDocument, DaysZeroToSixOnlyAndEmptyPartsAreNoTime) {
    HumidifySchedule s;
    // Days are filled with kNoTime first, because the decoder keeps whatever days the document
    // leaves out.
    s.dayCount = 7;
    s.starts.fill(kNoTime);
    s.ends.fill(kNoTime);
    ASSERT_EQ(
        DecodeHumidifySchedule(R"({"0":"09:00,17:59","1":",17:00","2":"0900","6":"08:05,"})", s),
        0);
    EXPECT_EQ(s.starts[0], 0x0900);
    // 0x113B is 17 * 256 + 59, which is 17:59.
    EXPECT_EQ(s.ends[0], 0x113B);
    EXPECT_EQ(s.starts[1], kNoTime);
    EXPECT_EQ(s.ends[1], 0x1100);
    EXPECT_EQ(s.starts[2], kNoTime);  // no comma: nothing stored
    EXPECT_EQ(s.ends[2], kNoTime);
    EXPECT_EQ(s.starts[3], kNoTime);  // missing day keeps no time
    EXPECT_EQ(s.starts[6], 0x0805);
    EXPECT_EQ(s.ends[6], kNoTime);

    for (const char* doc :
         {R"({"7":"09:00,10:00"})", R"({"-1":"09:00,10:00"})", R"({"10":"09:00,10:00"})",
          R"({"1":"9:0,10:00"})", R"({"1":"09:00,1"})", R"({"1":5})", "[]", "{"}) {
        SCOPED_TRACE(doc);
        HumidifySchedule t = s;
        EXPECT_EQ(DecodeHumidifySchedule(doc, t), kInvalidReply);
        // These values come from the successful decode above, so they must survive every refused
        // document.
        EXPECT_EQ(t.starts[0], 0x0900);
        EXPECT_EQ(t.ends[1], 0x1100);
    }
}

TEST(IdentifiersDocument, TextsAreUtf8AndEveryKeyIsRequired) {
    Identifiers ids;
    ASSERT_EQ(DecodeIdentifiers(R"({"digits_18_code":"123","mac_address":"00:11:22:33:44:55",)"
                                R"("serial_number":"S\u00c41"})",
                                ids),
              0);
    EXPECT_EQ(ids.code18, u"123");
    EXPECT_EQ(ids.serial, u"S\u00C41");
    EXPECT_EQ(ids.mac, u"00:11:22:33:44:55");
    // The mac_address key is missing here. In the next case every key is present, yet the numeric
    // code alone is enough to refuse it.
    EXPECT_EQ(DecodeIdentifiers(R"({"digits_18_code":"1","serial_number":"2"})", ids),
              kInvalidReply);
    EXPECT_EQ(
        DecodeIdentifiers(R"({"digits_18_code":1,"serial_number":"2","mac_address":""})", ids),
        kInvalidReply);
}

// Copies the record's raw object bytes, so the tests check the layout the library itself receives.
template <class Record>
std::vector<std::uint8_t> BytesOf(const Record& r) {
    std::vector<std::uint8_t> b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    return b;
}

TEST(ScheduleRecords, CirculationAndHumidifyAsTheLibraryReadsThem) {
    const std::array<std::int32_t, 8> times{0x0600, 0x121E, 0x0700, 0, 0, 0, 0, 0x1700};
    const std::array<std::int32_t, 8> flags{0, 1, 1, 0, 0, 0, 0, 1};
    // A count of 2 encodes only the first two slots. The later non-zero times, such as 0x0700,
    // must not leak into the record.
    const std::vector<std::uint8_t> c = BytesOf(EncodeCirculationSchedule(2, times, flags));
    ASSERT_EQ(c.size(), 68u);
    EXPECT_EQ(c[0], 2);
    EXPECT_EQ(std::vector<std::uint8_t>(c.begin() + 4, c.begin() + 20),
              (std::vector<std::uint8_t>{6, 0, 0, 0, 1, 0, 0, 0, 18, 30, 0, 0, 2, 0, 0, 0}));
    EXPECT_TRUE(std::all_of(c.begin() + 20, c.end(), [](auto b) { return b == 0; }));
    // A count of twelve is cut to the eight slots.
    EXPECT_EQ(EncodeCirculationSchedule(12, times, flags).count, 8);

    std::array<std::int32_t, 7> starts;
    std::array<std::int32_t, 7> ends;
    starts.fill(kNoTime);
    ends.fill(kNoTime);
    starts[1] = 0x0900;
    ends[1] = 0x113B;
    const std::vector<std::uint8_t> h = BytesOf(EncodeHumidifySchedule(7, starts, ends));
    ASSERT_EQ(h.size(), 68u);  // the library copies the whole eight-entry record
    EXPECT_EQ(h[0], 7);
    EXPECT_EQ(
        std::vector<std::uint8_t>(h.begin() + 4, h.begin() + 20),
        (std::vector<std::uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 9, 0, 17, 59}));
    EXPECT_EQ(h[4 + 6 * 8], 6);  // the seventh entry is day 6
    // Everything after the seven day entries, including the eighth entry, must be zero.
    EXPECT_TRUE(std::all_of(h.begin() + 4 + 7 * 8, h.end(), [](auto b) { return b == 0; }));

    EXPECT_EQ(EncodeIpv4Settings({0xC0A80007u, 0xFFFFFF00u, 0xC0A800FEu}),
              (std::array<std::uint8_t, 12>{192, 168, 0, 7, 255, 255, 255, 0, 192, 168, 0, 254}));
}

TEST(EepromFields, ReadOnlyWhenTheBlockHoldsThem) {
    // Each byte equals its offset modulo 256, so an expected value shows where it was read. For
    // example, the address from bytes 60-63 is 0x3C3D3E3F, and byte 432 holds 176.
    std::vector<std::uint8_t> block(438, 0);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i);
    }
    // Overwriting bytes 50-51 with 0xFF 0xFE gives the signed value -2, while bytes 42-43 keep
    // 0x2A2B.
    block[50] = 0xFF;
    block[51] = 0xFE;
    const std::span<const std::uint8_t> all(block);
    struct Row {
        std::size_t size;
        bool ipv4, alignment, vratings;
    } rows[] = {{0, false, false, false}, {51, false, false, false}, {52, false, true, false},
                {71, false, true, false}, {72, true, true, false},   {437, true, true, false},
                {438, true, true, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size);
        EXPECT_EQ(ReadIpv4Settings(all.first(r.size)).has_value(), r.ipv4);
        EXPECT_EQ(ReadWhiteColorAlignment(all.first(r.size)).has_value(), r.alignment);
        EXPECT_EQ(ReadVRatings(all.first(r.size)).has_value(), r.vratings);
    }
    const Ipv4Settings s = *ReadIpv4Settings(all);
    EXPECT_EQ(s.address, 0x3C3D3E3Fu);
    EXPECT_EQ(s.mask, 0x40414243u);
    EXPECT_EQ(s.gateway, 0x44454647u);
    EXPECT_EQ(*ReadWhiteColorAlignment(all), (std::array<std::int16_t, 2>{-2, 0x2A2B}));
    EXPECT_EQ(*ReadVRatings(all), (std::array<std::uint8_t, 6>{176, 177, 178, 179, 180, 181}));
}

TEST(PrinterErrors, EveryCodeHasItsMessage) {
    const std::pair<std::int32_t, std::uint32_t> rows[] = {
        {0, 0},      {1, 223},    {14, 223},   {18, 223},   {6, 220},    {7, 221},    {12, 378},
        {13, 379},   {19, 224},   {-223, 225}, {-210, 389}, {1001, 217}, {1003, 217}, {1005, 217},
        {1006, 217}, {1011, 217}, {1002, 222}, {1004, 222}, {1007, 222}, {1010, 222}, {1008, 218},
        {1009, 219}, {5, 218},    {-1, 218},   {-3, 218},   {1000, 218}, {2, 218}};
    for (const auto& [code, id] : rows) {
        EXPECT_EQ(PrinterErrorMessageId(code), id) << code;
    }
}

}  // namespace
}  // namespace maintenance
