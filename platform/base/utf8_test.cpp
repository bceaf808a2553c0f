/*
 * Tests the UTF-8 helpers and the quoting of names for messages, each as a table of inputs with
 * the expected byte length or output string. Utf8Prefix must cut to at most a byte budget without
 * ending inside a multibyte character, and IsValidUtf8 must accept or reject whole strings.
 * Utf8Repair replaces each byte that is not part of a valid character, and AppendUtf16 converts
 * either strictly or with substitution.
 */
#include "platform/utf8.h"

#include "platform/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PrefixCase {
    const char* name;
    std::string text;
    std::size_t max;
    std::size_t expected;
};

// Each case gives the bytes kept; for "abc" plus a two-byte character (5 bytes) a budget of 4
// stops before that character, leaving 3.
TEST(Utf8, PrefixNeverSplitsACharacter) {
    const std::string e_acute = "\xC3\xA9";        // 2 bytes
    const std::string euro = "\xE2\x82\xAC";       // 3 bytes
    const std::string emoji = "\xF0\x9F\x98\x80";  // 4 bytes
    const PrefixCase cases[] = {
        {"ascii shorter", "abc", 10, 3},
        {"ascii exact", "abcd", 4, 4},
        {"ascii cut", "abcdef", 4, 4},
        {"two-byte straddles", "abc" + e_acute, 4, 3},
        {"two-byte fits", "abc" + e_acute, 5, 5},
        {"three-byte straddles at 1", "ab" + euro, 3, 2},
        {"three-byte straddles at 2", "ab" + euro, 4, 2},
        {"four-byte straddles", "a" + emoji + "b", 4, 1},
        {"four-byte fits", "a" + emoji + "b", 5, 5},
        {"zero budget", "abc", 0, 0},
        {"stray continuation counts alone",
         "a\x80"
         "b",
         2, 2},
        {"truncated sequence counts bytewise", "a\xE2\x82", 2, 2},
        {"overlong form counts bytewise", "\xC0\xAF", 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hv::Utf8Prefix(c.text, c.max).size(), c.expected) << c.name;
    }
}

TEST(Utf8, PrefixOf127FromALongNameEndsOnABoundary) {
    // 63 two-byte characters plus one more: 128 bytes, so the last character cannot fit in 127.
    std::string name;
    for (int i = 0; i < 64; ++i) {
        name += "\xC3\xA9";
    }
    const auto cut = hv::Utf8Prefix(name, 127);
    // 63 whole two-byte characters make 126 bytes, one byte short of the budget.
    EXPECT_EQ(cut.size(), 126u);
    EXPECT_TRUE(hv::IsValidUtf8(cut));
}

TEST(Utf8, Validity) {
    EXPECT_TRUE(hv::IsValidUtf8(""));
    EXPECT_TRUE(hv::IsValidUtf8("plain \xE2\x82\xAC \xF0\x9F\x98\x80"));
    EXPECT_FALSE(hv::IsValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(hv::IsValidUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
    EXPECT_FALSE(hv::IsValidUtf8("\xE2\x28\xA1"));
    EXPECT_FALSE(hv::IsValidUtf8("\xFF"));
}

TEST(Utf8, RepairReplacesOnlyBrokenBytes) {
    EXPECT_EQ(hv::Utf8Repair("ok \xE2\x82\xAC"), "ok \xE2\x82\xAC");
    EXPECT_EQ(hv::Utf8Repair("a\xE2\x82"
                             "b\xFF"),
              "a??b?");
    // The second argument chooses the replacement character instead of the default '?'.
    EXPECT_EQ(hv::Utf8Repair("\xC0\xAF", '_'), "__");
}

}  // namespace

TEST(Utf8, AppendUtf16StrictAndLossy) {
    std::u16string out;
    EXPECT_TRUE(hv::AppendUtf16("a\xC3\xA9\xF0\x9F\x98\x80", out));
    EXPECT_EQ(out, u"a\u00e9\U0001F600");
    std::u16string strict;
    // The strict form returns false at the first bad byte and keeps only what it converted before
    // it.
    EXPECT_FALSE(hv::AppendUtf16("ok\xFFno", strict));
    EXPECT_EQ(strict, u"ok");
    std::u16string lossy;
    // Passing true replaces the bad byte with U+FFFD and carries on, so the call still succeeds.
    EXPECT_TRUE(hv::AppendUtf16("ok\xFFno", lossy, true));
    EXPECT_EQ(lossy, u"ok\uFFFDno");
}

// A name in a message cannot end the quotes, start a terminal's escape sequence or break the
// line; whole UTF-8 characters stay as they are.
TEST(Quoted, EscapesWhatCouldForgeOrGarbleALine) {
    // Control bytes and bytes outside a valid character are written as lowercase \xNN, while quote
    // and backslash get a backslash.
    const struct {
        std::string name, shown;
    } cases[] = {
        {"plain name.png", "\"plain name.png\""},
        {"tab\tand\nline", "\"tab\\x09and\\x0aline\""},
        {"\x1b[31mred\x7f", "\"\\x1b[31mred\\x7f\""},
        {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"caf\xe9 \xc3", "\"caf\\xe9 \\xc3\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hv::Quoted(c.name), c.shown) << c.shown;
}
