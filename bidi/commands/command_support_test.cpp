/*
 * Unit tests for the shared command helpers: zero-filled payloads and the maintenance-mode record,
 * bounded puts that refuse to write past a field, bounded caller and received texts, record lookup
 * across reply packets, result codes with their minimum lengths, and the additive checksum. Errors
 * are checked through CodeOf, which turns a thrown Error into its code and a normal return into 0.
 * Several cases place their data in heap blocks of exactly its size, so a memory checker would
 * flag any read past the end.
 */
#include "commands/command_support.h"

#include <gtest/gtest.h>

#include <memory>

#include "error/error.h"

namespace HvBidi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns 0 when f finishes normally, so an Error whose code is 0 would look like success; every
// code compared here is non-zero.
std::int32_t CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.code();
    }
    return 0;
}

TEST(CommandSupport, PayloadsAreZeroFilledToTheMinimum) {
    // Sizes below the 8-byte minimum grow to 8 zero bytes, so 0 and 5 both give 8, while 32 keeps
    // its size.
    EXPECT_EQ(ZeroPayload(0), Bytes(8, 0));
    EXPECT_EQ(ZeroPayload(5), Bytes(8, 0));
    EXPECT_EQ(ZeroPayload(32), Bytes(32, 0));
    Packet p = Packet::Request(3);
    // The record appended must be tag 22 with eight zero bytes and be marked as expecting a reply.
    AddMaintenanceMode(p);
    ASSERT_EQ(p.fields.size(), 1u);
    EXPECT_EQ(p.fields[0].command, (Command{22, Bytes(8, 0)}));
    EXPECT_TRUE(p.fields[0].expects_reply);
}

TEST(CommandSupport, PutsStayInsideTheirField) {
    Bytes b(8, 0);
    // Traced: PutBE16 at 0 writes 01 02, PutBE32 at 2 writes 03 04 05 06, PutU8 at 7 writes AA,
    // and byte 6 is left at 0.
    PutU8(b, 7, 0xAA);
    PutBE16(b, 0, 0x0102);
    PutBE32(b, 2, 0x03040506);
    EXPECT_EQ(b, (Bytes{1, 2, 3, 4, 5, 6, 0, 0xAA}));
    Bytes w(8, 0);
    PutBE64(w, 0, 0x0102030405060708ull);
    EXPECT_EQ(w, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // A text shorter than its field: "ab" lands in bytes 2-3 and the field's other two bytes, 4-5,
    // are zeroed.
    PutText(w, 2, 4, "ab");
    EXPECT_EQ(w, (Bytes{1, 2, 'a', 'b', 0, 0, 7, 8}));
    // A text longer than its 3-byte field is cut to "xyz"; byte 3 keeps the 'b' from before, so
    // nothing past the field is touched.
    PutText(w, 0, 3, "xyzzy");
    EXPECT_EQ(w, (Bytes{'x', 'y', 'z', 'b', 0, 0, 7, 8}));

    // Each row is a put whose last byte would fall outside the 8-byte buffer, e.g. BE32 at 5 needs
    // bytes 5-8; the huge offset checks that offset plus width cannot wrap around the end check.
    struct Row {
        const char* name;
        std::function<void()> put;
    } rows[] = {
        {"u8 at the end", [&] { PutU8(b, 8, 1); }},
        {"be16 across the end", [&] { PutBE16(b, 7, 1); }},
        {"be32 across the end", [&] { PutBE32(b, 5, 1); }},
        {"be64 across the end", [&] { PutBE64(b, 1, 1); }},
        {"offset far past", [&] { PutBE32(b, static_cast<std::size_t>(-2), 1); }},
        {"bytes too long", [&] { PutBytes(b, 4, Bytes(5, 1)); }},
        {"text field too long", [&] { PutText(b, 6, 3, "a"); }},
    };
    // Taken after the accepted puts, so the comparison below shows that the refused puts changed
    // nothing.
    const Bytes before = b;
    for (const auto& r : rows) {
        EXPECT_EQ(CodeOf(r.put), Error::kInvalidArgument) << r.name;
    }
    EXPECT_EQ(b, before) << "a refused put writes nothing";
}

TEST(CommandSupport, BoundedTextStopsAtTheNulOrTheBound) {
    // The text is in a block exactly as long as the caller owns, so ASan sees any over-read.
    auto owned = std::make_unique<char[]>(3);
    owned[0] = 'a';
    owned[1] = 'b';
    owned[2] = 'c';
    // The bound equals the block's length and the block holds no NUL, so the result must stop at 3
    // bytes without reading a fourth.
    EXPECT_EQ(BoundedText(owned.get(), 3), "abc");
    // The embedded NUL ends the text before the bound.
    EXPECT_EQ(BoundedText("ab\0cd", 5), "ab");
    // A bound shorter than the text cuts it to 4 bytes.
    EXPECT_EQ(BoundedText("abcdef", 4), "abcd");
    EXPECT_EQ(BoundedText("", 18), "");
    EXPECT_EQ(CodeOf([] { BoundedText(nullptr, 18); }), Error::kInvalidArgument);
}

TEST(CommandSupport, FindsTheFirstRecordOfATagAcrossPackets) {
    // Tag 0 appears in the first and second packets and tag 33 in the second and third, so the
    // expected answers prove first-match order both across and within packets.
    const std::vector<ReplyPacket> replies = {
        {{}, {{48, {1}}, {0, {2}}}, {}},
        {{}, {{33, {3}}, {0, {4}}}, {}},
        {{}, {{33, {5}}}, {}},
    };
    // Tag 0 is looked up as an ordinary tag, not read as "no tag".
    ASSERT_NE(FindFirstRecord(replies, 0), nullptr);
    EXPECT_EQ(FindFirstRecord(replies, 0)->data, Bytes{2});
    EXPECT_EQ(FindFirstRecord(replies, 33)->data, Bytes{3});
    EXPECT_EQ(FindFirstRecord(replies, 34), nullptr);
    // An empty reply list finds nothing rather than failing.
    EXPECT_EQ(FindFirstRecord({}, 0), nullptr);
    EXPECT_EQ(CodeOf([&] { AnswerRecord(replies, 34); }), Error::kInvalidReply);
}

TEST(CommandSupport, ResultCodesNeedTheirMinimumLength) {
    // Each row gives the answer bytes, the minimum length and the expected result or error code.
    struct Row {
        Bytes data;
        std::size_t minimum;
        std::int32_t want;
    } rows[] = {
        {{0, 0, 0, 5, 9, 9, 9, 9}, 8, 5},
        {{0, 0, 0, 5, 9, 9, 9}, 8, Error::kInvalidReply},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 4, -1},
        {{0xFF, 0xFF, 0xFF}, 0, Error::kInvalidReply},  // never fewer than the code's own bytes
        {{0x80, 0, 0, 0, 1}, 4, static_cast<std::int32_t>(0x80000000u)},
    };
    for (const auto& r : rows) {
        std::int32_t got = 0;
        const std::int32_t code = CodeOf([&] { got = ResultCode(Command{33, r.data}, r.minimum); });
        // When ResultCode throws, the thrown code takes the place of the parsed result in the
        // comparison.
        EXPECT_EQ(code != 0 ? code : got, r.want);
    }
    const std::vector<ReplyPacket> replies = {{{}, {{33, Bytes(16, 0)}}, {}}};
    // A 16-byte zero answer meets the default minimum and reads as result 0.
    EXPECT_EQ(ResultOfReply(replies, 33), 0);
    EXPECT_EQ(CodeOf([&] { ResultOfReply(replies, 34); }), Error::kInvalidReply);
}

TEST(CommandSupport, BoundedGetsReadZeroOutsideTheData) {
    // Thirteen bytes, with "hi", a NUL and 'x' at offsets 9-12.
    const Bytes d{1, 2, 3, 4, 5, 6, 7, 8, 9, 'h', 'i', 0, 'x'};
    EXPECT_EQ(GetU8(d, 0), 1);
    EXPECT_EQ(GetU8(d, 13), 0);
    // Offset 11 reads 00 'x', which is 0x0078; at offset 12 only one byte remains, so the read
    // gives 0.
    EXPECT_EQ(GetBE16(d, 11), 0x0078);
    EXPECT_EQ(GetBE16(d, 12), 0);
    EXPECT_EQ(GetBE32(d, 0), 0x01020304u);
    EXPECT_EQ(GetBE32(d, 10), 0u);
    EXPECT_EQ(GetBE64(d, 1), 0x0203040506070809ull);
    EXPECT_EQ(GetBE64(d, 6), 0u);
    // An offset of -1 must not wrap back into range.
    EXPECT_EQ(GetBE64(d, static_cast<std::size_t>(-1)), 0u);
    // A 4-byte field at 9 stops at the NUL after "hi", a 1-byte field cuts to "h", at 12 the data
    // ends before the field does, and at 13 nothing is left.
    EXPECT_EQ(GetText(d, 9, 4), "hi");
    EXPECT_EQ(GetText(d, 9, 1), "h");
    EXPECT_EQ(GetText(d, 12, 10), "x");
    EXPECT_EQ(GetText(d, 13, 10), "");
}

TEST(CommandSupport, AdditiveChecksumFillsTheLastWordWithZeros) {
    struct Row {
        Bytes data;
        std::uint32_t want;
    } rows[] = {
        {{}, 0},
        {{0, 0, 0, 5}, 5},
        {{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, 0},  // the sum wraps
        {{1, 2, 3, 4, 5}, 0x06020304},
        {{0xAB}, 0xAB000000},
    };
    // Traced: {1,2,3,4,5} sums 0x01020304 and 0x05000000 into 0x06020304, and {0xAB} alone becomes
    // 0xAB000000.
    for (const auto& r : rows) {
        // Copied into a block of exactly its size, so that a read past the end shows.
        auto owned = std::make_unique<std::uint8_t[]>(r.data.size());
        std::copy(r.data.begin(), r.data.end(), owned.get());
        EXPECT_EQ(AdditiveChecksum({owned.get(), r.data.size()}), r.want);
    }
}

}  // namespace
}  // namespace HvBidi
