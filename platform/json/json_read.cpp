#include "hv/json_read.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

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

namespace {

// "at line L, column C" of the character at a parser's 1-based byte count.
std::string Position(std::string_view text, std::size_t byte) {
    const std::size_t at = std::min(byte == 0 ? 0 : byte - 1, text.size());
    const std::string_view before = text.substr(0, at);
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t newline = before.rfind('\n');
    const std::size_t column = newline == std::string_view::npos ? at + 1 : at - newline;
    return "at line " + std::to_string(line) + ", column " + std::to_string(column);
}

Document ParseText(std::string_view text, const Limits& limits, bool uniqueKeys) {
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
    // The keys seen in each open object; an array is an entry without keys.
    std::vector<std::set<std::string>> open;
    std::optional<std::string> twice;
    const nlohmann::json::parser_callback_t track = [&](int, nlohmann::json::parse_event_t event,
                                                        nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start || event == Event::array_start) {
            open.emplace_back();
        } else if ((event == Event::object_end || event == Event::array_end) && !open.empty()) {
            open.pop_back();
        } else if (event == Event::key && !open.empty() && !twice) {
            std::string key = parsed.get<std::string>();
            if (!open.back().insert(key).second) {
                twice = std::move(key);
            }
        }
        return true;
    };
    try {
        d.value =
            nlohmann::json::parse(text.begin(), text.end(), uniqueKeys ? track : nullptr, true);
    } catch (const nlohmann::json::parse_error& e) {
        d.problem = Problem::kNotJson;
        d.detail = Position(text, e.byte);
    } catch (const nlohmann::json::exception&) {
        d.problem = Problem::kNotJson;  // a number out of range: the parser keeps no position
    }
    if (d.problem == Problem::kNone && twice) {
        d.problem = Problem::kDuplicateKey;
        // Quoted and escaped as JSON, so that no control character reaches a terminal.
        d.detail =
            nlohmann::json(*twice).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    if (!d.ok()) {
        d.value = nullptr;
    }
    return d;
}

}  // namespace

Document Parse(std::string_view text, const Limits& limits) {
    return ParseText(text, limits, false);
}

Document ParseUniqueKeys(std::string_view text, const Limits& limits) {
    return ParseText(text, limits, true);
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
        case Problem::kDuplicateKey:
            return "a key given twice";
    }
    return "unknown problem";
}

std::string Fault(const Document& document) {
    switch (document.problem) {
        case Problem::kNone:
            return "can be read";
        case Problem::kMissing:
            return "does not exist";
        case Problem::kUnreadable:
            return "cannot be read";
        case Problem::kTooLarge:
            return "is too large";
        case Problem::kTooDeep:
            return "is nested too deeply";
        case Problem::kNotJson:
            return document.detail.empty() ? "is not valid JSON"
                                           : "is not valid JSON " + document.detail;
        case Problem::kDuplicateKey:
            return "has the key " + document.detail + " twice";
    }
    return "cannot be read";
}

}  // namespace hv::json
