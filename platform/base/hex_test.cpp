/*
 * Tests the hex helpers: encoding in lower or upper case, decoding that accepts only whole pairs
 * of hex digits, a round trip over all 256 byte values, and decoding into a fixed-size buffer.
 */
#include "platform/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Hex, EncodesInEitherCase) {
    const Bytes bytes = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(hv::ToHex(bytes), "000fa5ff");
    EXPECT_EQ(hv::ToHex(bytes, hv::HexCase::Upper), "000FA5FF");
    EXPECT_EQ(hv::ToHex(Bytes{}), "");
}

TEST(Hex, DecodesOnlyPairsOfDigits) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<Bytes> expected;
    };
    // Anything but pairs of hex digits is refused, including a sign, a blank, a 0x prefix and an
    // embedded NUL, and no partial result is given.
    const Case cases[] = {
        {"empty", "", Bytes{}},
        {"lower", "00a5ff", Bytes{0x00, 0xa5, 0xff}},
        {"upper", "00A5FF", Bytes{0x00, 0xa5, 0xff}},
        {"mixed", "aBcD", Bytes{0xab, 0xcd}},
        {"odd length", "abc", std::nullopt},
        {"one digit", "a", std::nullopt},
        {"letter past f", "0g", std::nullopt},
        {"blank", " f", std::nullopt},
        {"sign", "+f", std::nullopt},
        {"minus", "-1", std::nullopt},
        {"prefix", "0x12", std::nullopt},
        {"nul", std::string("1\0", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hv::FromHex(c.text), c.expected) << c.name;
    }
}

TEST(Hex, RoundTripsEveryByte) {
    Bytes all(256);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(hv::FromHex(hv::ToHex(all)), all);
    EXPECT_EQ(hv::FromHex(hv::ToHex(all, hv::HexCase::Upper)), all);
}

// The text must be exactly twice the buffer length: two digits for two bytes is too short, and six
// is too long.
TEST(Hex, FixedSizeDecodeWantsTheExactLength) {
    std::uint8_t out[2] = {};
    EXPECT_TRUE(hv::FromHexInto("12aB", out));
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0xab);
    EXPECT_FALSE(hv::FromHexInto("12", out));
    EXPECT_FALSE(hv::FromHexInto("12ab00", out));
    EXPECT_FALSE(hv::FromHexInto("12az", out));
}

}  // namespace
