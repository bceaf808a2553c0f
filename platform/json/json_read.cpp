#include "hv/json_read.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

namespace hv::json {

std::size_t NestingDepth(std::string_view text, std::size_t stop) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > stop) {
                    return deepest;
                }
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

Document Parse(std::string_view text, const Limits& limits) {
    Document d;
    if (text.size() > limits.bytes) {
        d.problem = Problem::kTooLarge;
        return d;
    }
    // Checked before parsing, so that no deep tree is ever built.
    if (NestingDepth(text, limits.depth) > limits.depth) {
        d.problem = Problem::kTooDeep;
        return d;
    }
    d.value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (d.value.is_discarded()) {
        d.value = nullptr;
        d.problem = Problem::kNotJson;
    }
    return d;
}

Document ReadFile(const std::filesystem::path& file, const Limits& limits) {
    Document d;
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        d.problem = Problem::kMissing;
        return d;
    }
    if (ec || status.type() != std::filesystem::file_type::regular) {
        d.problem = Problem::kUnreadable;
        return d;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        d.problem = Problem::kUnreadable;
        return d;
    }
    // Read in steps up to one byte past the limit: a file that grows after a size check cannot
    // make us hold more, and a small file costs no large buffer.
    constexpr std::size_t kStep = 64 * 1024;
    std::string text;
    while (text.size() <= limits.bytes) {
        const std::size_t at = text.size();
        text.resize(at + std::min(kStep, limits.bytes + 1 - at));
        in.read(text.data() + at, static_cast<std::streamsize>(text.size() - at));
        text.resize(at + static_cast<std::size_t>(in.gcount()));
        if (!in) {
            break;
        }
    }
    if (in.bad()) {
        d.problem = Problem::kUnreadable;
        return d;
    }
    return Parse(text, limits);
}

const char* Describe(Problem problem) {
    switch (problem) {
        case Problem::kNone:
            return "no problem";
        case Problem::kMissing:
            return "no such file";
        case Problem::kUnreadable:
            return "cannot be read";
        case Problem::kTooLarge:
            return "too large";
        case Problem::kTooDeep:
            return "nested too deeply";
        case Problem::kNotJson:
            return "not JSON";
    }
    return "unknown problem";
}

}  // namespace hv::json
