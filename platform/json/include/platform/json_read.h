// Reading JSON documents that come from disk: bounded in size and in nesting, so that a hostile
// file costs neither unbounded memory nor the stack of whoever walks or writes it back later.
#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace hv::json {

// Deeper documents are refused: serialising one recurses once per level.
inline constexpr std::size_t kMaxDepth = 64;
inline constexpr std::size_t kMaxBytes = 8u << 20;

struct Limits {
    std::size_t depth = kMaxDepth;
    std::size_t bytes = kMaxBytes;
};

enum class Problem {
    kNone,
    kMissing,     // no such file
    kUnreadable,  // not a regular file, or it cannot be opened or read
    kTooLarge,
    kTooDeep,
    kNotJson,
    kNotUtf8,
    kDuplicateKey,  // an object holds one key twice, which would read as the last value only
};

struct Document {
    nlohmann::json value;  // null unless problem is kNone
    Problem problem = Problem::kNone;
    // Where or what: "line 3, column 7" for text that is not JSON or not UTF-8, the key that an
    // object holds twice.
    std::string detail;

    bool ok() const { return problem == Problem::kNone; }
};

// How deeply the text's arrays and objects nest, counted outside strings; the count stops once it
// passes `stop`. Only meaningful for text that parses.
std::size_t NestingDepth(std::string_view text, std::size_t stop);

// The document of the text; refused when it is longer than limits.bytes, nests more than
// limits.depth arrays and objects, is not UTF-8, is not JSON or has an object with a key twice.
Document Parse(std::string_view text, const Limits& limits = {});

// The document of a whole file, reading at most limits.bytes + 1 bytes of it.
Document ReadFile(const std::filesystem::path& file, const Limits& limits = {});

// A short English text for a problem, for messages.
const char* Describe(Problem problem);
// What is wrong with a refused document, said of its file ("is not valid JSON at line 3, column
// 7", "has the key \"name\" twice"); the limits are those it was read with.
std::string Explain(const Document& document, const Limits& limits = {});

}  // namespace hv::json
