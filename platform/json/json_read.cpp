#include "platform/json_read.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/utf8.h"

namespace hv::json {

namespace {

// "line L, column C" of the byte at `offset` (0-based), both counted from 1.
std::string Position(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t start = before.rfind('\n');
    const std::size_t column = offset - (start == std::string_view::npos ? 0 : start + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The offset of the first byte that is no part of a UTF-8 character, or none.
std::optional<std::size_t> FirstNonUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = hv::Utf8SequenceLength(text, i);
        if (n == 0)
            return i;
        i += n;
    }
    return std::nullopt;
}

}  // namespace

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
    if (const auto bad = FirstNonUtf8(text)) {
        d.problem = Problem::kNotUtf8;
        d.detail = Position(text, *bad);
        return d;
    }
    // The keys of every object still open, so that a key given twice is seen: the parser itself
    // would keep the last value only, and an entry could vanish without a word.
    std::vector<std::set<std::string>> open;
    std::optional<std::string> twice;
    const auto check = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            open.emplace_back();
        } else if (event == Event::object_end && !open.empty()) {
            open.pop_back();
        } else if (event == Event::key && !open.empty() && !twice &&
                   !open.back().insert(parsed.get<std::string>()).second) {
            twice = parsed.get<std::string>();
        }
        return true;
    };
    try {
        d.value = nlohmann::json::parse(text.begin(), text.end(), check, true);
    } catch (const nlohmann::json::parse_error& e) {
        // The error's byte counts from 1 and names the byte where reading stopped.
        d.problem = Problem::kNotJson;
        d.detail = Position(text, e.byte > 0 ? e.byte - 1 : 0);
    } catch (const nlohmann::json::exception&) {
        d.problem = Problem::kNotJson;
    }
    if (d.problem == Problem::kNone && twice) {
        d.problem = Problem::kDuplicateKey;
        d.detail = *twice;
    }
    if (d.problem != Problem::kNone)
        d.value = nullptr;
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
        case Problem::kNotUtf8:
            return "not UTF-8";
        case Problem::kDuplicateKey:
            return "a key twice in one object";
    }
    return "unknown problem";
}

std::string Explain(const Document& document, const Limits& limits) {
    const std::string at = document.detail.empty() ? "" : " at " + document.detail;
    switch (document.problem) {
        case Problem::kNone:
            return "can be read";
        case Problem::kMissing:
            return "does not exist";
        case Problem::kUnreadable:
            return "cannot be read";
        case Problem::kTooLarge:
            return "is larger than " + std::to_string(limits.bytes) + " bytes";
        case Problem::kTooDeep:
            return "nests arrays and objects deeper than " + std::to_string(limits.depth) +
                   " levels";
        case Problem::kNotJson:
            return "is not valid JSON" + at;
        case Problem::kNotUtf8:
            return "is not UTF-8 text" + at;
        case Problem::kDuplicateKey: {
            // Quoted and escaped as JSON writes it, and cut short, so that a strange key cannot
            // garble the message.
            const std::string key = nlohmann::json(std::string(hv::Utf8Prefix(document.detail, 80)))
                                        .dump(-1, ' ', false);
            return "has the key " + key + " twice";
        }
    }
    return "cannot be read";
}

}  // namespace hv::json
