/*
 * Tests Parse, ReadFile, Explain and Describe, mostly through tables of rows, each with a text,
 * its limits and the Problem or message expected. The depth rows sit just either side of the
 * default limit of 64, so a change to how NestingDepth counts shows up at once. The key rows check
 * that keys are compared after escapes are decoded, and only within one object. Every refused
 * document must also carry a null value. The ReadFile test works in a temporary folder.
 */
#include "platform/json_read.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_root.h"

namespace {

using hv::json::Limits;
using hv::json::Problem;

// Balanced brackets `levels` deep: Nested(2) is "[[]]". Nested(64) sits exactly at kMaxDepth and
// passes, because only a depth greater than the limit is refused.
std::string Nested(std::size_t levels, char open = '[', char close = ']') {
    return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonRead, ParseRefusesWhatIsTooLargeTooDeepOrNotJson) {
    // Builds 65 objects, each the value of key "a", closed by 65 braces. This shows that braces
    // count toward the depth just as brackets do.
    const std::string deep_objects = [] {
        std::string s;
        for (int i = 0; i < 65; ++i) {
            s += "{\"a\":";
        }
        return s + "1" + std::string(65, '}');
    }();
    // Limits are given as {depth, bytes}. "[1,2]" is 5 bytes, so it passes a limit of 5, and
    // "[1,2] " (6 bytes) is refused. In the string row, the escaped quote must not end the string,
    // or the two '[' after it would count as nesting.
    struct Row {
        const char* name;
        std::string text;
        Limits limits;
        Problem problem;
    } rows[] = {
        {"an object", R"({"a": [1, {"b": "c"}]})", {}, Problem::kNone},
        {"64 arrays", Nested(64), {}, Problem::kNone},
        {"65 arrays", Nested(65), {}, Problem::kTooDeep},
        {"65 objects", deep_objects, {}, Problem::kTooDeep},
        {"100,000 arrays", Nested(100000), {}, Problem::kTooDeep},
        {"brackets inside strings do not count",
         "[\"" + std::string(100, '[') + "\\\"[[\"]",
         {},
         Problem::kNone},
        {"three levels within a limit of two", "[[[]]]", {2, 100}, Problem::kTooDeep},
        {"at the size limit", "[1,2]", {64, 5}, Problem::kNone},
        {"one byte over it", "[1,2] ", {64, 5}, Problem::kTooLarge},
        {"cut", "{\"a\": [1,", {}, Problem::kNotJson},
        {"empty", "", {}, Problem::kNotJson},
        {"a number out of range", "[1e400]", {}, Problem::kNotJson},
    };
    // "[1e400]" is refused as kNotJson, but through the catch for other json exceptions, not
    // parse_error, so it gets no position (see the Explain test below).
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const hv::json::Document d = hv::json::Parse(r.text, r.limits);
        EXPECT_EQ(d.problem, r.problem);
        if (!d.ok()) {
            EXPECT_TRUE(d.value.is_null());
        }
    }
    // A document that passes must still hold its values.
    EXPECT_EQ(hv::json::Parse(R"({"a": [1, 2]})").value["a"][1], 2);
}

// A key given twice would read as its last value only: refused wherever the object sits, and
// every refusal says where or what.
TEST(JsonRead, RefusalsSayWhereAndWhat) {
    struct Row {
        const char* name;
        std::string text;
        Problem problem;
        std::string explained;
    } rows[] = {
        {"a key twice at the top", R"({"name": "A", "name": "B"})", Problem::kDuplicateKey,
         R"(has the key "name" twice)"},
        {"twice in an object in an array", "{\"jobs\": [{\"id\": 1}, {\"id\": 2,\n \"id\": 3}]}",
         Problem::kDuplicateKey, R"(has the key "id" twice)"},
        {"twice once escaped", R"({"a": {"name": 1, "n\u0061me": 2}})", Problem::kDuplicateKey,
         R"(has the key "name" twice)"},
        {"a quote and a control character in the key", "{\"a\\\"\\u001b\": 1, \"a\\\"\\u001b\": 2}",
         Problem::kDuplicateKey, R"(has the key "a\"\u001b" twice)"},
        {"the same key in sibling objects", R"([{"a": 1}, {"a": 2}, {"b": {"a": 3}}])",
         Problem::kNone, "can be read"},
        {"cut on the third line", "{\n  \"a\": 1,\n  \"b\": tru", Problem::kNotJson,
         "is not valid JSON at line 3, column 11"},
        {"a stray character", "{\"a\": 1,\n x}", Problem::kNotJson,
         "is not valid JSON at line 2, column 2"},
        {"a byte of no UTF-8 character", "{\"a\":\n \"\xff\"}", Problem::kNotUtf8,
         "is not UTF-8 text at line 2, column 3"},
        {"too deep", Nested(65), Problem::kTooDeep,
         "nests arrays and objects deeper than 64 levels"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const hv::json::Document d = hv::json::Parse(r.text);
        EXPECT_EQ(d.problem, r.problem);
        EXPECT_EQ(hv::json::Explain(d), r.explained);
        // Every row that passes here yields an object or array, so ok() must match a non-null
        // value.
        EXPECT_EQ(d.ok(), !d.value.is_null());
    }
    // Explain must be given the limits the document was read with, or the size in the message is
    // wrong.
    EXPECT_EQ(hv::json::Explain(hv::json::Parse("[1,2] ", {64, 5}), {64, 5}),
              "is larger than 5 bytes");
}

TEST(JsonRead, ReadFileReadsNoMoreThanTheLimit) {
    hvtest::TempRoot root;
    const auto file = root.path() / "doc.json";
    // 200003 bytes, more than three 64 KiB steps, so ReadFile's read loop runs several times. With
    // a limit one byte short, it reads limit + 1 bytes and Parse sees too many. With the exact
    // size, it reaches the end of the file.
    const std::string big = "[" + std::string(200000, ' ') + "1]";
    hvtest::WriteFile(file, big);
    EXPECT_EQ(hv::json::ReadFile(file, {64, big.size() - 1}).problem, Problem::kTooLarge);
    const hv::json::Document d = hv::json::ReadFile(file, {64, big.size()});
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.value[0], 1);
    EXPECT_EQ(hv::json::ReadFile(root.path() / "none.json").problem, Problem::kMissing);
    // A folder exists but is not a regular file, so it is kUnreadable, not kMissing.
    EXPECT_EQ(hv::json::ReadFile(root.path()).problem, Problem::kUnreadable);
    // 1000 levels are refused by the depth count, before any tree is built.
    hvtest::WriteFile(file, Nested(1000));
    EXPECT_EQ(hv::json::ReadFile(file).problem, Problem::kTooDeep);
    EXPECT_STREQ(hv::json::Describe(Problem::kTooDeep), "nested too deeply");
}

// A refusal says where the text breaks, or which key an object holds twice, so that the file can
// be mended.
TEST(JsonRead, ExplainSaysWhereTheTextBreaksAndWhichKeyIsGivenTwice) {
    // Keys are tracked per open object, so "k" in sibling and nested objects is fine in the first
    // row. For "{\"a\": [1," (9 bytes), column 10 is just past the end, and empty text reports
    // column 1.
    struct Row {
        const char* name;
        std::string text;
        std::string fault;  // Explain of Parse
    } rows[] = {
        {"fine", R"({"a": {"k": 1}, "b": {"k": 2}, "k": [{"k": 3}, {"k": 4}]})", "can be read"},
        {"a bad token on line 3", "{\n \"a\": {\n  \"b\" x}}",
         "is not valid JSON at line 3, column 7"},
        {"cut", "{\"a\": [1,", "is not valid JSON at line 1, column 10"},
        {"empty", "", "is not valid JSON at line 1, column 1"},
        {"a number out of range", "[1e400]", "is not valid JSON"},
        {"a key twice", R"({"name": "HVQ-9 Demo", "name": "Other"})",
         R"(has the key "name" twice)"},
        {"a key twice deep inside", R"({"p": [{"q": {"k": 1, "j": 2, "k": 3}}]})",
         R"(has the key "k" twice)"},
        {"a control character in it", "{\"\\u001b[2J\": 1, \"\\u001b[2J\": 2}",
         R"(has the key "\u001b[2J" twice)"},
        {"too deep", Nested(65), "nests arrays and objects deeper than 64 levels"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const hv::json::Document d = hv::json::Parse(r.text);
        EXPECT_EQ(hv::json::Explain(d), r.fault);
        if (!d.ok()) {
            EXPECT_TRUE(d.value.is_null());
        }
    }
    EXPECT_EQ(hv::json::Parse(R"({"a": {"k": [1, 2]}})").value["a"]["k"][1], 2);
}

}  // namespace
