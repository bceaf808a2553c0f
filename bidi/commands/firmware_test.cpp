/*
 * Tests the firmware part encoding byte for byte, the type range each update variant accepts, and
 * the refusal of invalid parts and oversized updates. It also checks the packet layout of an
 * update. Then it runs UpdateFirmware against a scripted printer: the test whose name says an
 * invalid part sends nothing finds that nothing is sent, no stream is opened and no connector is
 * created, and another test shows the answer to the maintenance-mode record alone decides the
 * result.
 */
#include "commands/firmware.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "commands/bidi.h"
#include "error/error.h"
#include "testing/bidi_harness.h"
#include "testing/scripted_printer.h"

namespace HvBidi {
namespace {

using namespace hvtest::bidi;

// The data lives in a block of exactly its size, so that a read past it trips the sanitizer.
struct Data {
    // Copies the bytes into a heap block of exactly their size, so the part's data pointer has
    // nothing after it.
    explicit Data(Bytes bytes) : size(bytes.size()), block(new std::uint8_t[bytes.size()]) {
        std::copy(bytes.begin(), bytes.end(), block.get());
    }
    std::size_t size;
    std::unique_ptr<std::uint8_t[]> block;
};

// Reserved is always 0 here, and the size comes from the data, so only the type and version vary.
hvbidi_firmware_part Part(std::int32_t type, const Data& data, std::uint32_t version = 0) {
    return hvbidi_firmware_part{type, 0, version, static_cast<std::uint32_t>(data.size),
                                data.block.get()};
}

// Traced rows: the type byte, a zero reserved byte and two zero bytes come first, then the size,
// the version, the data and the checksum. 0x00000001 + 0xFFFFFFFF wraps to 0. In the partial row,
// 0x01020304 + 0xAA000000 gives 0xAB020304. A single 0x80 byte counts as the word 0x80000000.
TEST(FirmwarePartTest, EncodedToTheByte) {
    const struct {
        const char* name;
        std::int32_t type;
        std::uint32_t version;
        Bytes data;
        Bytes want;
    } rows[] = {
        {"one word", 3, 0x01020034, {0, 0, 0, 5}, {3, 0,    0, 0, 0, 0, 0, 4, 1, 2,
                                                   0, 0x34, 0, 0, 0, 5, 0, 0, 0, 5}},
        {"the sum wraps",
         7,
         0xFFFFFFFF,
         {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF},
         {7, 0, 0, 0, 0,    0,    0,    8,    0xFF, 0xFF, 0xFF, 0xFF,
          0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0}},
        {"a last partial word is zero-filled and the record is not padded",
         1,
         0x00010002,
         {1, 2, 3, 4, 0xAA},
         {1, 0, 0, 0, 0, 0, 0, 5, 0, 1, 0, 2, 1, 2, 3, 4, 0xAA, 0xAB, 0x02, 0x03, 0x04}},
        {"a single byte", 8, 0, {0x80}, {8, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0x80, 0x80, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        const Data data(r.data);
        const auto part = Part(r.type, data, r.version);
        EXPECT_EQ(EncodeFirmwarePart(part), r.want) << r.name;
        // Every row's type lies in 1..8, which both variants accept, so both encoders must give
        // the same bytes.
        EXPECT_EQ(EncodeFirmwarePartHvq500(part), r.want) << r.name;
    }
}

// Type 9 is valid only for HVQ500. Type 0x101 is refused even though its low byte would encode as
// 1, because the whole int32 is range-checked. INT_MIN minus 1, taken unsigned, is 0x7FFFFFFF,
// which is refused.
TEST(FirmwarePartTest, TypeRangeOfEachVariant) {
    const Data data({1, 2, 3, 4});
    const struct {
        std::int32_t type;
        bool base;
        bool hvq500;
    } rows[] = {{0, false, false},       {1, true, true},      {8, true, true},
                {9, false, true},        {10, false, false},   {-1, false, false},
                {INT_MIN, false, false}, {0x101, false, false}};
    for (const auto& r : rows) {
        const auto part = Part(r.type, data);
        EXPECT_EQ(CodeOf([&] { EncodeFirmwarePart(part); }), r.base ? 0 : 1000) << r.type;
        EXPECT_EQ(CodeOf([&] { EncodeFirmwarePartHvq500(part); }), r.hvq500 ? 0 : 1000) << r.type;
    }
}

TEST(FirmwarePartTest, InvalidPartsAreRefused) {
    const Data data({1, 2, 3, 4});
    const struct {
        const char* name;
        hvbidi_firmware_part part;
    } rows[] = {
        {"reserved not 0", {1, 1, 0, 4, data.block.get()}},
        {"reserved high bits", {1, 0x100, 0, 4, data.block.get()}},
        {"size 0", {1, 0, 0, 0, data.block.get()}},
        {"no data", {1, 0, 0, 4, nullptr}},
        // Not read: the size check comes before the data is touched.
        {"too large for its record", {1, 0, 0, 0xFFFFFFF0u, data.block.get()}},
        {"largest size", {1, 0, 0, 0xFFFFFFFFu, data.block.get()}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(CodeOf([&] { EncodeFirmwarePart(r.part); }), 1000) << r.name;
        // CheckFirmwareParts with max type 9 reports the same code, so each refusal holds for the
        // HVQ500 range too.
        EXPECT_EQ(CodeOf([&] { CheckFirmwareParts(&r.part, 1, 9); }), 1000) << r.name;
    }
}

TEST(FirmwarePartTest, SizeLimitsOfTheWholeUpdate) {
    // CheckFirmwareParts reads no data, so the sizes here need no buffers behind them.
    const Data byte({0});
    const auto sized = [&](std::uint32_t size) {
        return hvbidi_firmware_part{2, 0, 0, size, byte.block.get()};
    };
    // Each part record costs size + 16, so two of these records total exactly the cap, which is
    // still allowed because only a total above the cap is refused.
    constexpr std::uint32_t kHalf = (128u << 20) - 16;  // two of these make exactly 256 MiB
    const hvbidi_firmware_part at_limit[] = {sized(kHalf), sized(kHalf)};
    const hvbidi_firmware_part over_limit[] = {sized(kHalf), sized(kHalf + 1)};
    // (256 MiB - 15) + 16 is one byte over the cap, while the next line's single part lands
    // exactly on it.
    const hvbidi_firmware_part one_too_large[] = {sized((256u << 20) - 15)};
    const hvbidi_firmware_part largest_single[] = {sized((256u << 20) - 16)};
    EXPECT_EQ(CheckFirmwareParts(at_limit, 2, 8), std::size_t{256} << 20);
    EXPECT_EQ(CodeOf([&] { CheckFirmwareParts(over_limit, 2, 8); }), 1000);
    EXPECT_EQ(CodeOf([&] { CheckFirmwareParts(one_too_large, 1, 8); }), 1000);
    EXPECT_EQ(CheckFirmwareParts(largest_single, 1, 8), std::size_t{256} << 20);

    EXPECT_EQ(CheckFirmwareParts(nullptr, 0, 8), 0u);
    EXPECT_EQ(CodeOf([] { CheckFirmwareParts(nullptr, 1, 8); }), 1000);
    // The null check runs before the loop, so a huge count with a null list fails at once without
    // walking anything.
    EXPECT_EQ(CodeOf([] { CheckFirmwareParts(nullptr, UINT64_MAX, 8); }), 1000);
}

// Record 0 is the maintenance-mode record: tag 22, eight zero bytes, and it expects a reply. The
// two part records under tag 26 expect none, so the packet waits for one reply only.
TEST(FirmwareUpdatePacketTest, ModeRecordThenOnePartRecordEachWithoutReply) {
    const Data a({1, 2, 3, 4, 5, 6});
    const Data b({9});
    const hvbidi_firmware_part parts[] = {Part(1, a, 0x02000001), Part(9, b, 0x02000001)};
    const Packet p = MakeUpdateFirmwareHvq500Command(parts, 2, 77);
    EXPECT_EQ(p.header.id, 77u);
    EXPECT_EQ(p.trailer.id, 77u);
    ASSERT_EQ(p.fields.size(), 3u);
    EXPECT_EQ(p.fields[0].command.tag, 22);
    EXPECT_EQ(p.fields[0].command.data, Bytes(8, 0));
    EXPECT_TRUE(p.fields[0].expects_reply);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(p.fields[i + 1].command.tag, 26);
        EXPECT_FALSE(p.fields[i + 1].expects_reply);
        EXPECT_EQ(p.fields[i + 1].command.data, EncodeFirmwarePartHvq500(parts[i]));
    }
    EXPECT_EQ(p.ExpectedReplies(), 1u);
    // Type 9 is an HVQ500 part only: the base update refuses the whole list.
    EXPECT_EQ(CodeOf([&] { MakeUpdateFirmwareCommand(parts, 2, 77); }), 1000);
    // Count 0 still builds a packet holding only the mode record.
    EXPECT_EQ(MakeUpdateFirmwareCommand(parts, 0, 77).fields.size(), 1u);
}

class FirmwareUpdateTest : public ScriptedPrinterTest {};

TEST_F(FirmwareUpdateTest, CountZeroSendsTheModeRecordAlone) {
    // The scripted printer answers under tag 48 with a result of 0, which the
    // AnswerOfTheModeRecordDecides rows show is accepted.
    device_.responder = AnswerRecords({{48, ResultData(0, 16)}});
    Bidi(*printer_).UpdateFirmware(nullptr, 0);
    ASSERT_EQ(device_.sent.size(), 1u);
    EXPECT_EQ(ParseRequest(device_.sent[0]).records, (std::vector<Record>{{22, Bytes(8, 0)}}));
}

TEST_F(FirmwareUpdateTest, PartsTravelWholeAndUnpadded) {
    const Data a(Bytes(13, 0x11));
    const Data b(Bytes(1000, 0x22));
    const hvbidi_firmware_part parts[] = {Part(6, a), Part(7, b)};
    device_.responder = AnswerRecords({{48, ResultData(0, 16)}});
    Bidi(*printer_).UpdateFirmware(parts, 2);
    ASSERT_EQ(device_.sent.size(), 1u);
    const auto request = ParseRequest(device_.sent[0]);
    ASSERT_EQ(request.records.size(), 3u);
    // 13 + 16 = 29 and 1000 + 16 = 1016; nothing is padded to a word boundary.
    EXPECT_EQ(request.records[1].data.size(), 29u);
    EXPECT_EQ(request.records[2].data.size(), 1016u);
    EXPECT_EQ(request.records[2].data, EncodeFirmwarePart(parts[1]));
}

TEST_F(FirmwareUpdateTest, AnInvalidPartAnywhereSendsNothing) {
    const Data a({1, 2, 3, 4});
    // The third part has null data, so the first two valid parts are never sent either.
    const hvbidi_firmware_part parts[] = {Part(1, a), Part(2, a), {3, 0, 0, 4, nullptr}};
    device_.responder = AnswerRecords({{48, ResultData(0, 16)}});
    EXPECT_EQ(CodeOf([&] { Bidi(*printer_).UpdateFirmware(parts, 3); }), 1000);
    EXPECT_EQ(CodeOf([&] { Bidi(*printer_).UpdateFirmwareHvq500(nullptr, 2); }), 1000);
    EXPECT_TRUE(device_.sent.empty());
    // Validation happens before any connection: no stream and no connector exist.
    EXPECT_EQ(device_.opened_streams, 0);
    EXPECT_EQ(connectors_, 0);
}

// The printer's code is raised as it is. An answer of 15 bytes, or one under a tag other than 48,
// is an invalid reply, while a 40-byte answer is accepted.
TEST_F(FirmwareUpdateTest, AnswerOfTheModeRecordDecides) {
    const struct {
        const char* name;
        std::vector<Record> answer;
        std::int32_t want;
    } rows[] = {
        {"accepted", {{48, ResultData(0, 16)}}, 0},
        {"accepted, long answer", {{48, ResultData(0, 40)}}, 0},
        {"printer code", {{48, ResultData(12, 16)}}, 12},
        {"all bits set", {{48, ResultData(-1, 16)}}, -1},
        {"answer of 15 bytes", {{48, ResultData(0, 15)}}, Error::kInvalidReply},
        {"answer under another tag", {{49, ResultData(0, 16)}}, Error::kInvalidReply},
    };
    const Data a({1, 2, 3, 4});
    const hvbidi_firmware_part part = Part(5, a);
    for (const auto& r : rows) {
        device_.responder = AnswerRecords(r.answer);
        EXPECT_EQ(CodeOf([&] { Bidi(*printer_).UpdateFirmware(&part, 1); }), r.want) << r.name;
        EXPECT_EQ(CodeOf([&] { Bidi(*printer_).UpdateFirmwareHvq500(&part, 1); }), r.want)
            << r.name;
    }
}

}  // namespace
}  // namespace HvBidi
