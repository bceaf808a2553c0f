/*
 * Exercises hv::bytes: the Reader with its sticky failure, the appending Writer with padding and
 * patching, the overflow-proof Fits check, FixedText, and the offset loads that read zero outside
 * the data.
 */
#include "platform/bytes.h"

#include <gtest/gtest.h>

using namespace hv::bytes;

TEST(Bytes, ReaderDecodesBothByteOrdersAndFailsPastTheEnd) {
    const std::uint8_t raw[] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde};
    Reader r{Bytes{raw}};
    EXPECT_EQ(r.BE16(), 0x1234);
    EXPECT_EQ(r.LE16(), 0x7856);
    EXPECT_TRUE(r.ok());
    // The two 16-bit reads consumed four bytes, so a 32-bit read needs one byte more than is left.
    // It fails, and pos stays at 4 because failed reads never advance.
    EXPECT_EQ(r.BE32(), 0u);  // only three bytes left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.U8(), 0u);  // failure is sticky
    EXPECT_EQ(r.pos(), 4u);
}

TEST(Bytes, ReaderSpanAndSeekStayInside) {
    const std::uint8_t raw[] = {1, 2, 3, 4};
    Reader r{Bytes{raw}};
    EXPECT_EQ(r.Span(4).size(), 4u);
    EXPECT_TRUE(r.Seek(4));
    EXPECT_TRUE(r.ok());
    EXPECT_FALSE(r.Seek(5));
    EXPECT_FALSE(r.ok());
    Reader big{Bytes{raw}};
    // SIZE_MAX cannot overflow the check, because Take compares n with the bytes remaining instead
    // of adding it to pos.
    EXPECT_TRUE(big.Span(SIZE_MAX).empty());
    EXPECT_FALSE(big.ok());
}

TEST(Bytes, WriterPadsAndPatches) {
    std::vector<std::uint8_t> out;
    Writer w{out};
    w.BE32(0);
    w.LE32(0x01020304);
    w.U8(0xff);
    w.PadTo(4);
    w.PatchBE32(0, 0xa1b2c3d4);
    // Trace: four zero bytes later patched to a1 b2 c3 d4, the little-endian value reversed as 04
    // 03 02 01, ff at offset 8, then three zeros pad 9 bytes to 12.
    const std::vector<std::uint8_t> want = {0xa1, 0xb2, 0xc3, 0xd4, 4, 3, 2, 1, 0xff, 0, 0, 0};
    EXPECT_EQ(out, want);
    // The size is already a multiple of 4, so nothing is added.
    w.PadTo(4);
    EXPECT_EQ(out.size(), 12u);
}

TEST(Bytes, FitsRejectsOverflowingOffsets) {
    const std::uint8_t raw[8] = {};
    EXPECT_TRUE(Fits(Bytes{raw}, 4, 4));
    EXPECT_FALSE(Fits(Bytes{raw}, 5, 4));
    // Fits subtracts the offset from the size instead of adding offset and size, so neither huge
    // value can wrap round and pass.
    EXPECT_FALSE(Fits(Bytes{raw}, SIZE_MAX, 2));
    EXPECT_FALSE(Fits(Bytes{raw}, 2, SIZE_MAX));
}

TEST(Bytes, FixedTextStopsAtNulOrField) {
    const std::uint8_t a[] = {'a', 'b', 0, 'c'};
    const std::uint8_t b[] = {'x', 'y'};
    EXPECT_EQ(FixedText(Bytes{a}), "ab");
    EXPECT_EQ(FixedText(Bytes{b}), "xy");
    EXPECT_EQ(FixedText(Bytes{}), "");
}

TEST(Bytes, LoadsAtAnOffsetReadZeroUnlessWhollyInside) {
    const std::uint8_t raw[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    const Bytes b{raw};
    struct Case {
        std::size_t offset;
        std::uint8_t u8;
        std::uint16_t be16;
        std::uint32_t be32;
        std::uint64_t be64;
    };
    // With 9 bytes, a value at offset o fits only when o plus its width is at most 9. The 64-bit
    // load at 2, for example, would need bytes 2 to 9.
    const Case cases[] = {
        {0, 0x01, 0x0102, 0x01020304, 0x0102030405060708},
        {1, 0x02, 0x0203, 0x02030405, 0x0203040506070809},
        {2, 0x03, 0x0304, 0x03040506, 0},  // the 64-bit value would end past the data
        {6, 0x07, 0x0708, 0, 0},
        {8, 0x09, 0, 0, 0},
        {9, 0, 0, 0, 0},
        {SIZE_MAX, 0, 0, 0, 0},  // an offset that would wrap around
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U8At(b, c.offset), c.u8) << c.offset;
        EXPECT_EQ(BE16At(b, c.offset), c.be16) << c.offset;
        EXPECT_EQ(BE32At(b, c.offset), c.be32) << c.offset;
        EXPECT_EQ(BE64At(b, c.offset), c.be64) << c.offset;
    }
    EXPECT_EQ(BE32At(Bytes{}, 0), 0u);
}
