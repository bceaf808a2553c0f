/*
 * Checks the ink decoders against records built field by field with hv::bytes::Writer. A
 * six-cartridge record is decoded, written and compared with a hand-written document. Further
 * tests cover an all-zero record with a non-zero result, every length short of the layout, and
 * both text tables including unknown numbers. The last test covers the length limit and the
 * document of ink versions.
 */
#include "reports/ink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "error/error.h"
#include "platform/bytes.h"
#include "reports/test_records.h"

namespace HvBidi {
namespace {

using hvtest::Cut;
using hvtest::Ref;
using nlohmann::json;

// One cartridge in wire widths: three 32-bit words and a 64-bit amount, 20 bytes in all, written
// big-endian by Put.
struct WireCartridge {
    std::uint32_t exists;
    std::uint32_t state;
    std::uint32_t capacity;
    std::uint64_t remain;
};

void Put(hv::bytes::Writer& w, const WireCartridge& c) {
    w.BE32(c.exists);
    w.BE32(c.state);
    w.BE32(c.capacity);
    w.BE64(c.remain);
}

// Wire order black, yellow, cyan, magenta, white12, white34; each remaining amount names its
// cartridge's wire slot, and state and capacity differ per slot.
std::vector<std::uint8_t> CartridgeRecord() {
    std::vector<std::uint8_t> r;
    hv::bytes::Writer w(r);
    // The result word, zero here, comes first, then the six cartridges: 4 + 6 × 20 = 124 bytes.
    w.BE32(0);
    // Only byte 2 of exists is set, yet it must still read as present, as must magenta's
    // top-bit-only value.
    Put(w, {0x00000100, 0, 1, 0x0101010101010101ull});  // black
    // An exists of 0 gives the only false in the golden document.
    Put(w, {0, 1, 2, 0x0202020202020202ull});           // yellow
    Put(w, {1, 2, 3, 0x0303030303030303ull});           // cyan
    Put(w, {0x80000000, 3, 4, 0x0404040404040404ull});  // magenta
    Put(w, {1, 4, 5, 0x0505050505050505ull});           // white12
    Put(w, {1, 7, 0, 0xFFFFFFFFFFFFFFFFull});           // white34: unknown texts, full range
    return r;
}

TEST(InkCartridgeStatusTest, GoldenDocument) {
    const auto record = CartridgeRecord();
    // A different record size here would shift every offset the golden document depends on.
    ASSERT_EQ(record.size(), kInkCartridgeStatusSize);
    const InkCartridgeStatus status = ParseInkCartridgeStatus(Ref(record));
    EXPECT_EQ(status.result, 0);
    // Hand-written from the record above: keys sorted, decoded order differs from wire order.
    const char* golden =
        R"({"black":{"capacity":"pouch_200cc","exists":true,"remain":72340172838076673,"status":"normal"},)"
        R"("cyan":{"capacity":"pouch_700cc","exists":true,"remain":217020518514230019,"status":"filter_pouch"},)"
        R"("magenta":{"capacity":"bulk_10l","exists":true,"remain":289360691352306692,"status":"error"},)"
        R"("white12":{"capacity":"bulk_60l","exists":true,"remain":361700864190383365,"status":"bulk_pouch_life_is_over"},)"
        R"("white34":{"capacity":"","exists":true,"remain":18446744073709551615,"status":""},)"
        R"("yellow":{"capacity":"pouch_500cc","exists":false,"remain":144680345676153346,"status":"maintenance_solution_pouch"}})";
    EXPECT_EQ(InkCartridgeStatusToJson(status).dump(), golden);
}

TEST(InkCartridgeStatusTest, ZeroRecordAndResult) {
    std::vector<std::uint8_t> record(kInkCartridgeStatusSize, 0);
    // Byte 3 is the low byte of the big-endian result word, so the result reads 5.
    record[3] = 5;
    const InkCartridgeStatus status = ParseInkCartridgeStatus(Ref(record));
    EXPECT_EQ(status.result, 5);  // the caller decides what a non-zero result means
    // An all-zero cartridge: state 0 is "normal", but capacity 0 has no text because that table
    // starts at 1.
    const json cart = {{"capacity", ""}, {"exists", false}, {"remain", 0}, {"status", "normal"}};
    const json doc = InkCartridgeStatusToJson(status);
    EXPECT_EQ(doc.size(), 6u);
    for (const char* key : {"black", "cyan", "magenta", "white12", "white34", "yellow"}) {
        EXPECT_EQ(doc.at(key), cart) << key;
    }
}

TEST(InkCartridgeStatusTest, ShortRecordsReadZeroNeverPastTheEnd) {
    const auto full = CartridgeRecord();
    // Every length below the layout: fields not wholly inside read 0.
    for (std::size_t n = 0; n < full.size(); ++n) {
        const auto record = Cut(full, n);
        const InkCartridgeStatus s = ParseInkCartridgeStatus(Ref(record));
        // white34.remain spans bytes 116 to 123, so no cut length holds it whole.
        EXPECT_EQ(s.white34.remain, 0u) << n;
        // black.remain spans bytes 16 to 23, so it appears from n = 24. black.exists spans bytes 4
        // to 7, so it is true from n = 8.
        if (n < 24) {
            EXPECT_EQ(s.black.remain, 0u) << n;
        } else {
            EXPECT_EQ(s.black.remain, 0x0101010101010101ull) << n;
        }
        EXPECT_EQ(s.black.exists, n >= 8) << n;
    }
    // A cartridge cut by its end reads its whole fields only.
    const auto cart = Cut(full, 4 + 16);
    const InkCartridge c = ParseInkCartridge(RecordFrom(Ref(cart), 4));
    EXPECT_TRUE(c.exists);
    EXPECT_EQ(c.capacity, 1u);
    EXPECT_EQ(c.remain, 0u);
}

TEST(InkCartridgeTextsTest, Tables) {
    // Negative, just-above-range and gap values all give the empty text.
    const std::pair<std::int32_t, const char*> states[] = {
        {0, "normal"},
        {1, "maintenance_solution_pouch"},
        {2, "filter_pouch"},
        {3, "error"},
        {4, "bulk_pouch_life_is_over"},
        {5, ""},
        {-1, ""},
        {7, ""},
    };
    for (const auto& [v, text] : states) {
        EXPECT_STREQ(InkCartridgeStateText(v), text) << v;
    }
    const std::pair<std::uint32_t, const char*> capacities[] = {
        {0, ""},
        {1, "pouch_200cc"},
        {2, "pouch_500cc"},
        {3, "pouch_700cc"},
        {4, "bulk_10l"},
        {5, "bulk_60l"},
        {6, "bottle_2l"},
        {7, "bottle_20l"},
        {8, "pouch_350cc"},
        {9, ""},
        {0xFFFFFFFF, ""},
    };
    for (const auto& [v, text] : capacities) {
        EXPECT_STREQ(InkCartridgeCapacityText(v), text) << v;
    }
    // A cartridge with unknown numbers still produces both keys, each with an empty text.
    const json c = InkCartridgeToJson({false, 7, 0, 0});
    EXPECT_EQ(c.at("status"), "");
    EXPECT_EQ(c.at("capacity"), "");
}

TEST(InkVersionsTest, LengthsAndDocument) {
    // The shortest accepted record: a result byte, three ignored bytes and two data bytes.
    const std::vector<std::uint8_t> six{0, 9, 9, 9, 0xAB, 0x01};
    const InkVersions v = ParseInkVersions(Ref(six));
    EXPECT_EQ(v.result, 0);  // bytes 1-3 are not part of the result
    EXPECT_EQ(v.data, (std::vector<std::uint8_t>{0xAB, 0x01}));
    EXPECT_EQ(InkVersionsToJson(v).dump(), "[171,1]");

    const std::vector<std::uint8_t> failed{0xFE, 0, 0, 0, 1, 2, 3};
    const InkVersions f = ParseInkVersions(Ref(failed));
    EXPECT_EQ(f.result, 254);  // one unsigned byte
    EXPECT_EQ(InkVersionsToJson(f).dump(), "[1,2,3]");

    // Every shorter length, 0 to 5, must raise kInvalidReply; returning normally counts as a
    // failure.
    for (std::size_t n = 0; n < kInkVersionsMinSize; ++n) {
        const auto record = Cut(six, n);
        try {
            (void)ParseInkVersions(Ref(record));
            ADD_FAILURE() << n;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), Error::kInvalidReply) << n;
        }
    }
}

}  // namespace
}  // namespace HvBidi
