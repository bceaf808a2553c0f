#include "hv/json_read.h"

#include <gtest/gtest.h>

#include <string>

#include "hvtest/temp_root.h"

namespace {

using hv::json::Limits;
using hv::json::Problem;

std::string Nested(std::size_t levels, char open = '[', char close = ']') {
    return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonRead, ParseRefusesWhatIsTooLargeTooDeepOrNotJson) {
    const std::string deep_objects = [] {
        std::string s;
        for (int i = 0; i < 65; ++i) {
            s += "{\"a\":";
        }
        return s + "1" + std::string(65, '}');
    }();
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
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const hv::json::Document d = hv::json::Parse(r.text, r.limits);
        EXPECT_EQ(d.problem, r.problem);
        if (!d.ok()) {
            EXPECT_TRUE(d.value.is_null());
        }
    }
    EXPECT_EQ(hv::json::Parse(R"({"a": [1, 2]})").value["a"][1], 2);
}

TEST(JsonRead, ReadFileReadsNoMoreThanTheLimit) {
    hvtest::TempRoot root;
    const auto file = root.path() / "doc.json";
    const std::string big = "[" + std::string(200000, ' ') + "1]";
    hvtest::WriteFile(file, big);
    EXPECT_EQ(hv::json::ReadFile(file, {64, big.size() - 1}).problem, Problem::kTooLarge);
    const hv::json::Document d = hv::json::ReadFile(file, {64, big.size()});
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.value[0], 1);
    EXPECT_EQ(hv::json::ReadFile(root.path() / "none.json").problem, Problem::kMissing);
    EXPECT_EQ(hv::json::ReadFile(root.path()).problem, Problem::kUnreadable);
    hvtest::WriteFile(file, Nested(1000));
    EXPECT_EQ(hv::json::ReadFile(file).problem, Problem::kTooDeep);
    EXPECT_STREQ(hv::json::Describe(Problem::kTooDeep), "nested too deeply");
}

// A refusal says where the text breaks, or which key an object holds twice, so that the file can
// be mended; only ParseUniqueKeys refuses a key given twice.
TEST(JsonRead, FaultSaysWhereTheTextBreaksAndWhichKeyIsGivenTwice) {
    struct Row {
        const char* name;
        std::string text;
        std::string plain;   // Fault of Parse
        std::string unique;  // Fault of ParseUniqueKeys
    } rows[] = {
        {"fine", R"({"a": {"k": 1}, "b": {"k": 2}, "k": [{"k": 3}, {"k": 4}]})", "can be read",
         "can be read"},
        {"a bad token on line 3", "{\n \"a\": {\n  \"b\" x}}",
         "is not valid JSON at line 3, column 7", "is not valid JSON at line 3, column 7"},
        {"cut", "{\"a\": [1,", "is not valid JSON at line 1, column 10",
         "is not valid JSON at line 1, column 10"},
        {"empty", "", "is not valid JSON at line 1, column 1",
         "is not valid JSON at line 1, column 1"},
        {"a number out of range", "[1e400]", "is not valid JSON", "is not valid JSON"},
        {"a key twice", R"({"name": "HVQ-9 Demo", "name": "Other"})", "can be read",
         R"(has the key "name" twice)"},
        {"a key twice deep inside", R"({"p": [{"q": {"k": 1, "j": 2, "k": 3}}]})", "can be read",
         R"(has the key "k" twice)"},
        {"a control character in it", "{\"\\u001b[2J\": 1, \"\\u001b[2J\": 2}", "can be read",
         R"(has the key "\u001b[2J" twice)"},
        {"too deep", Nested(65), "is nested too deeply", "is nested too deeply"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(hv::json::Fault(hv::json::Parse(r.text)), r.plain);
        const hv::json::Document d = hv::json::ParseUniqueKeys(r.text);
        EXPECT_EQ(hv::json::Fault(d), r.unique);
        if (!d.ok()) {
            EXPECT_TRUE(d.value.is_null());
        }
    }
    EXPECT_EQ(hv::json::ParseUniqueKeys(R"({"a": {"k": [1, 2]}})").value["a"]["k"][1], 2);
}

}  // namespace
