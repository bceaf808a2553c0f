#include "transport/text.h"

#include <gtest/gtest.h>

using HvBidi::Utf8ToWide;
using HvBidi::WideToUtf8;

TEST(WideToUtf8, ConvertsPairsAndReplacesUnpairedSurrogates) {
    struct Row {
        std::u16string wide;
        std::string utf8;
    };
    const Row rows[] = {
        {u"", ""},
        {u"HVQ-9 Drucker", "HVQ-9 Drucker"},
        {u"\u00e9\u4e2d", "\xC3\xA9\xE4\xB8\xAD"},
        {u"\U0001F5A8", "\xF0\x9F\x96\xA8"},                  // astral: one pair, four bytes
        {std::u16string(1, 0xD83D) + u"x", "\xEF\xBF\xBDx"},  // lone high surrogate
        {u"x" + std::u16string(1, 0xDCA8), "x\xEF\xBF\xBD"},  // lone low surrogate
        {std::u16string{0xDCA8, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed pair
        {std::u16string(1, 0xD83D), "\xEF\xBF\xBD"},  // high surrogate at the very end
        {std::u16string(u"ab\0cd", 5), "ab"},         // an embedded NUL ends the text
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WideToUtf8(row.wide), row.utf8);
    }
}

TEST(Utf8ToWide, ConvertsAndReplacesEachIllFormedSubsequenceOnce) {
    struct Row {
        std::string utf8;
        std::u16string wide;
    };
    const char16_t r = 0xFFFD;
    const Row rows[] = {
        {"", u""},
        {"printer", u"printer"},
        {"\xC3\xA9\xE4\xB8\xAD", u"\u00e9\u4e2d"},
        {"\xF0\x9F\x96\xA8", u"\U0001F5A8"},
        {"a\x80"
         "b",
         {u'a', r, u'b'}},                   // stray continuation byte
        {"\xC0\xAF", {r, r}},                // overlong form: two bad bytes
        {"\xED\xA0\x80", {r, r, r}},         // encoded surrogate
        {"\xF4\x90\x80\x80", {r, r, r, r}},  // beyond U+10FFFF
        {"\xE4\xB8"
         "x",
         {r, u'x'}},            // cut three-byte sequence
        {"\xF0\x9F\x96", {r}},  // cut at the end
        {"\xFF\xFE", {r, r}},
        {std::string("ab\0cd", 5), u"ab"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Utf8ToWide(row.utf8), row.wide) << row.utf8;
    }
}

TEST(Text, RoundTripKeepsEveryWellFormedText) {
    const std::u16string wide = u"Orvanta HVQ-9 \u00c4\u00df \u65e5\u672c \U0001F5A8 \U0010FFFF";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(wide)), wide);
}
