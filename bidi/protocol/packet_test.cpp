/*
 * Checks the bytes the request encoder writes, decoding its output with the test harness's
 * ParseRequest. It covers the whole-packet layout against a hand-built example, the padded size
 * for each printer model, the order of records, the byte form of records, headers and trailers,
 * the refusal of padded lengths past 32 bits, and the network frame. It also checks the
 * exact-match model name tables and the JSON text of model codes.
 */
#include "protocol/packet.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "error/error.h"
#include "protocol/model.h"
#include "testing/bidi_harness.h"
#include "testing/error_code.h"

namespace HvBidi {
namespace {

using hvtest::bidi::Bytes;
using hvtest::bidi::ParseRequest;

using hvtest::bidi::CodeOf;

// A request with the given id and a single record: tag 22, which is 0x0016 in the record bytes
// below, carrying eight zero bytes.
Packet MaintenanceQuery(std::uint32_t id) {
    return Packet::Request(id).Add(22, Bytes(8, 0));
}

// The maintenance-mode query with id 7, written out by hand.
Bytes WorkedExample() {
    // The parts add up to 2496 bytes: 2432 zero lead-in bytes, a 32-byte header (12 given bytes
    // then 20 zeros), an 8-byte record head and 8 data bytes, and a 16-byte trailer.
    Bytes b(2432, 0);
    const Bytes header{0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0C, 0x43, 0x00, 0x00, 0x00, 0x00, 0x07};
    b.insert(b.end(), header.begin(), header.end());
    b.resize(b.size() + 20, 0);
    const Bytes record{0x23, 0x23, 0x00, 0x16, 0x00, 0x00, 0x00, 0x08};
    b.insert(b.end(), record.begin(), record.end());
    b.resize(b.size() + 8, 0);
    const Bytes trailer{0x1B, 0x7C, 0x31, 0x30, 0x24, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00};
    b.insert(b.end(), trailer.begin(), trailer.end());
    return b;
}

// Codes 0, 42 and -1 name no listed model, yet each is padded like code 8 to 10240. Every row must
// start with the same 2496 bytes and may differ only in how many zero bytes follow.
TEST(EncodePacket, WorkedExampleToTheByte) {
    const Bytes unpadded = WorkedExample();
    ASSERT_EQ(unpadded.size(), 2496u);
    struct Row {
        std::int32_t model;
        std::size_t size;
    } rows[] = {{3, 6144}, {8, 10240}, {0, 10240}, {42, 10240}, {-1, 10240}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.model);
        const Bytes out = EncodePacket(MaintenanceQuery(7), static_cast<PrinterModel>(r.model));
        ASSERT_EQ(out.size(), r.size);
        EXPECT_TRUE(std::equal(unpadded.begin(), unpadded.end(), out.begin()));
        EXPECT_TRUE(
            std::all_of(out.begin() + 2496, out.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

TEST(EncodePacket, PaddingPerModel) {
    // Data sizes chosen so that the packet before padding (2488 + data) is, in turn, typical,
    // already a multiple of 2048, and a multiple of 10240 once the tail is added or before it.
    struct Row {
        std::int32_t model;
        std::size_t data;
        std::size_t size;
    } rows[] = {
        {1, 8, 6144},     {2, 8, 6144},     {7, 8, 6144},     {3, 1608, 8192},  {5, 1608, 8192},
        {0, 8, 10240},    {8, 8, 10240},    {0, 5704, 20480}, {8, 5704, 20480}, {9, 5704, 20480},
        {0, 7752, 20480}, {8, 7752, 20480}, {4, 3656, 10240},
    };
    for (const auto& r : rows) {
        // A fixed 2488 bytes of lead-in, header, record head and trailer are added to each
        // record's data, so the padding the harness reports is size - 2488 - data. For model 3
        // with 1608 data bytes that is 8192 - 2488 - 1608 = 4096.
        SCOPED_TRACE(testing::Message() << "model " << r.model << " data " << r.data);
        Bytes data(r.data);
        // The bytes vary from one position to the next, so any misplaced or shortened copy of the
        // data fails the record comparison.
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        const Bytes out =
            EncodePacket(Packet::Request(99).Add(0x1234, data), static_cast<PrinterModel>(r.model));
        EXPECT_EQ(out.size(), r.size);
        const auto view = ParseRequest(out);
        EXPECT_FALSE(view.framed);
        EXPECT_EQ(view.lead_in, 2432u);
        EXPECT_EQ(view.padding, r.size - 2488 - r.data);
        ASSERT_EQ(view.records.size(), 1u);
        EXPECT_EQ(view.records[0].tag, 0x1234);
        EXPECT_EQ(view.records[0].data, data);
    }
}

TEST(EncodePacket, EmptyListStillHasHeaderAndTrailer) {
    const Bytes out = EncodePacket(Packet::Request(5), PrinterModel::kHvq880);
    const auto view = ParseRequest(out);
    EXPECT_TRUE(view.records.empty());
    // Without records the packet is 2432 + 32 + 16 = 2480 bytes before padding, and the id still
    // appears in both header and trailer.
    EXPECT_EQ(out.size() - view.padding, 2480u);
    EXPECT_EQ(view.type, kRequestType);
    EXPECT_EQ(view.kind, kRequestKind);
    EXPECT_EQ(view.id, 5u);
    EXPECT_EQ(view.trailer_id, 5u);
}

TEST(EncodePacket, RecordsInListOrderAndReplyFlagNotSent) {
    // The third argument of Add clears the reply flag on record 2 only. ExpectedReplies therefore
    // counts the two records left at their default.
    Packet a = Packet::Request(0xA1B2C3D4).Add(1, {9}).Add(2, {}, false).Add(3, {7, 7});
    Packet b = a;
    for (auto& f : b.fields) {
        f.expects_reply = !f.expects_reply;
    }
    const Bytes out = EncodePacket(a, PrinterModel::kHvq500);
    // Flipping every reply flag must leave the bytes unchanged, because the flag is never encoded.
    EXPECT_EQ(out, EncodePacket(b, PrinterModel::kHvq500));
    const auto view = ParseRequest(out);
    ASSERT_EQ(view.records.size(), 3u);
    EXPECT_EQ(view.records[0], (hvtest::bidi::Record{1, {9}}));
    EXPECT_EQ(view.records[1], (hvtest::bidi::Record{2, {}}));
    EXPECT_EQ(view.records[2], (hvtest::bidi::Record{3, {7, 7}}));
    EXPECT_EQ(view.id, 0xA1B2C3D4u);
    EXPECT_EQ(a.ExpectedReplies(), 2u);
}

TEST(EncodePacket, PartsAsBytes) {
    // A record is two marker bytes, a big-endian 16-bit tag and a big-endian 32-bit length, then
    // the data. A record with no data is exactly 8 bytes.
    EXPECT_EQ(Field::Encode(Field{Command{5, {}}, true}), (Bytes{0x23, 0x23, 0, 5, 0, 0, 0, 0}));
    EXPECT_EQ(Field::Encode(Field{Command{0x0102, {0xEE}}, false}),
              (Bytes{0x23, 0x23, 1, 2, 0, 0, 0, 1, 0xEE}));
    const auto h = Packet::EncodeHeader(PacketHeader{0x11, 0x22, 0x01020304});
    const Bytes header(h.begin(), h.end());
    // The header is 5 fixed bytes, the two single-byte values, a zero byte and the big-endian id,
    // zero-filled to 32 bytes.
    Bytes want{0x1B, 0x7C, 0x31, 0x30, 0x40, 0x11, 0x22, 0, 1, 2, 3, 4};
    want.resize(32, 0);
    EXPECT_EQ(header, want);
    const auto t = Packet::EncodeTrailer(PacketTrailer{0x33, 0x0A0B0C0D});
    // The trailer puts its type byte at offset 5 and the big-endian id at offsets 8 to 11, the
    // offsets that ReadTrailer reads back.
    EXPECT_EQ(Bytes(t.begin(), t.end()), (Bytes{0x1B, 0x7C, 0x31, 0x30, 0x24, 0x33, 0, 0, 0x0A,
                                                0x0B, 0x0C, 0x0D, 0, 0, 0, 0}));
}

TEST(EncodePacket, LengthsBeyondThirtyTwoBitsAreRefused) {
    const auto& small = TransferSettingsFor(PrinterModel::kHvq880);
    const auto& large = TransferSettingsFor(PrinterModel::kUnknown);
    // 0xFFFFD800 still pads to 0xFFFFE800. A result past 32 bits raises 1000, and so does an input
    // already wider than 32 bits.
    EXPECT_EQ(PaddedLength(0xFFFFE000u - 2048, small), 0xFFFFE800u);
    EXPECT_EQ(CodeOf([&] { PaddedLength(0xFFFFF000u, small); }), 1000);
    EXPECT_EQ(CodeOf([&] { PaddedLength(0xFFFFFFFFu, large); }), 1000);
    EXPECT_EQ(CodeOf([&] { PaddedLength(0x100000000ull, small); }), 1000);
}

TEST(WrapNetworkFrame, PrefixesMarkerAndLength) {
    const Bytes packet{1, 2, 3};
    // Two 0x40 bytes, then six bytes whose last four hold the payload length big-endian, then the
    // payload itself.
    EXPECT_EQ(WrapNetworkFrame(packet), (Bytes{0x40, 0x40, 0, 0, 0, 0, 0, 3, 1, 2, 3}));
    const Bytes framed = WrapNetworkFrame(EncodePacket(MaintenanceQuery(1), PrinterModel::kHvq880));
    const auto view = ParseRequest(framed);
    EXPECT_TRUE(view.framed);
    EXPECT_EQ(view.frame_length, 6144u);
}

TEST(ReadUint32BE, NeedsFourBytes) {
    // Fewer than four bytes read as 0, bytes past the fourth are ignored, and a set top bit is
    // kept as part of an unsigned value.
    EXPECT_EQ(ReadUint32BE(Bytes{}), 0u);
    EXPECT_EQ(ReadUint32BE(Bytes{1, 2, 3}), 0u);
    EXPECT_EQ(ReadUint32BE(Bytes{0x80, 2, 3, 4}), 0x80020304u);
    EXPECT_EQ(ReadUint32BE(Bytes{1, 2, 3, 4, 5}), 0x01020304u);
}

// Matching is exact: case, leading or trailing spaces and prefixes all fail, and any name that
// fails maps to code 0.
TEST(ModelTables, InternalNamesMatchExactly) {
    struct Row {
        const char* name;
        std::int32_t code;
    } rows[] = {
        {"HVQ-2xx", 1},   {"HVQ max", 2},   {"HVQ880", 3}, {"HVQ880 VVPL", 4}, {"HVQ9KEGTANK", 5},
        {"HVQ880NBA", 6}, {"HVQ880SBA", 7}, {"HVQ500", 8}, {"hvq880", 0},      {"HVQ880 ", 0},
        {" HVQ880", 0},   {"HVQ88", 0},     {"", 0},       {"HVQ Max", 0},     {"unknown", 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(static_cast<std::int32_t>(ModelCodeFromName(r.name)), r.code) << r.name;
    }
}

// Driver names follow the same exact rule, and a name that does not match gives an empty internal
// name.
TEST(ModelTables, DriverNamesMatchExactly) {
    struct Row {
        const char* driver;
        const char* internal;
    } rows[] = {
        {"Orvanta HVQ-2", "HVQ-2xx"},
        {"Orvanta HVQ max", "HVQ max"},
        {"Orvanta HVQ-9", "HVQ880"},
        {"Orvanta HVQ-9 Vivid Plus", "HVQ880 VVPL"},
        {"Orvanta HVQ-9 Keg Tank", "HVQ9KEGTANK"},
        {"Orvanta HVQ-9r", "HVQ880NBA"},
        {"Orvanta HVQ-9r Vivid Plus", "HVQ880SBA"},
        {"Orvanta HVQ500", "HVQ500"},
        {"Orvanta HVQ-9 ", ""},
        {"orvanta HVQ-9", ""},
        {"Orvanta HVQ-9R", ""},
        {"Orvanta HVQ-9 vivid plus", ""},
        {"", ""},
        {"HVQ880", ""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(InternalModelNameFromDriverName(r.driver), r.internal) << r.driver;
    }
}

// Codes 1 to 8 serialize as their internal names. Code 0 and every code outside 0..8 serialize as
// "unknown".
TEST(ModelTables, JsonTextOfModelCodes) {
    const char* names[] = {"unknown",     "HVQ-2xx",   "HVQ max",   "HVQ880", "HVQ880 VVPL",
                           "HVQ9KEGTANK", "HVQ880NBA", "HVQ880SBA", "HVQ500"};
    for (std::int32_t code = 0; code <= 8; ++code) {
        const nlohmann::json j = static_cast<PrinterModel>(code);
        EXPECT_EQ(j, names[code]);
    }
    for (std::int32_t code : {9, -1, 1000}) {
        const nlohmann::json j = static_cast<PrinterModel>(code);
        EXPECT_EQ(j, "unknown");
    }
}

}  // namespace
}  // namespace HvBidi
