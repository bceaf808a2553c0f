// The platen list "HVQ9.znpi": an ignored first line, "Num:" and a count, then one line of six
// comma-separated fields per platen, each ended by a line feed.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "driver/common/engine_records.h"
#include "driver/common/platens.h"
#include "platform/folders.h"
#include "platform/read_only_file.h"

namespace drvcommon {

namespace {

constexpr std::int32_t kMaxPlatens = 999;
constexpr std::size_t kMaxNameLength = 31;
// No line of a well-formed list comes near this; a longer one is refused, not read on.
constexpr std::size_t kMaxLine = 256;
// 999 lines of at most 256 bytes, the header and room for blank lines between them.
constexpr std::size_t kMaxFileSize = 1 << 20;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void SkipBlanks(std::string_view& text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    text.remove_prefix(i);
}

// The next line without its line feed; false when no line feed ends it or it is too long.
bool TakeLine(std::string_view& text, std::string_view& line) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos || lf > kMaxLine) {
        return false;
    }
    line = text.substr(0, lf);
    text.remove_prefix(lf + 1);
    return true;
}

// A decimal number; spaces and tabs around it and carriage returns after it are ignored.
bool ParseNumber(std::string_view s, std::int32_t& value) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return false;
    }
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

bool ParseEntry(std::string_view line, std::int32_t& id, PlatenEntry& entry) {
    std::string_view fields[6];
    std::size_t n = 0;
    while (true) {
        const std::size_t comma = line.find(',');
        if (n == 6) {
            return false;  // a seventh field
        }
        fields[n++] = line.substr(0, comma);
        if (comma == std::string_view::npos) {
            break;
        }
        line.remove_prefix(comma + 1);
    }
    if (n != 6 || fields[1].size() > kMaxNameLength) {
        return false;
    }
    std::memcpy(entry.name.data(), fields[1].data(), fields[1].size());
    return ParseNumber(fields[0], id) && ParseNumber(fields[2], entry.width) &&
           ParseNumber(fields[3], entry.height) && ParseNumber(fields[4], entry.xOffset) &&
           ParseNumber(fields[5], entry.yOffset);
}

std::int32_t Parse(std::string_view text, PlatenList& out) {
    std::string_view line;
    if (!TakeLine(text, line)) {
        return kPlatenListBad;  // the first line is ignored, but it must end
    }
    SkipBlanks(text);
    constexpr std::string_view kNum = "Num:";
    if (text.substr(0, kNum.size()) != kNum) {
        return kPlatenListBad;
    }
    text.remove_prefix(kNum.size());
    std::int32_t count = 0;
    if (!TakeLine(text, line) || !ParseNumber(line, count) || count < 1 || count > kMaxPlatens) {
        return kPlatenListBad;
    }
    out.entries.reserve(static_cast<std::size_t>(count));
    out.ids.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        SkipBlanks(text);
        PlatenEntry entry;
        std::int32_t id = 0;
        if (!TakeLine(text, line) || !ParseEntry(line, id, entry)) {
            return kPlatenListBad;
        }
        out.entries.push_back(entry);
        out.ids.push_back(id);
    }
    return 0;
}

}  // namespace

std::string_view PlatenEntry::Name() const {
    return ArrayText(name);
}

std::int32_t ParsePlatenList(std::string_view text, PlatenList& out) {
    out = {};
    std::int32_t r = kPlatenListBad;
    try {
        r = Parse(text, out);
    } catch (const std::bad_alloc&) {
        r = kPlatenListNoMemory;
    }
    if (r != 0) {
        out = {};
    }
    return r;
}

std::int32_t ReadPlatenList(PlatenList& out) {
    out = {};
    const std::filesystem::path file = hv::folders::DriverDir() / kPlatenListFile;
    std::string text;
    try {
        // Never waits on a pipe or a device put where the list belongs.
        if (hv::ReadRegularFile(file, kMaxFileSize, text) != hv::FileProblem::kNone) {
            return kPlatenListBad;
        }
    } catch (const std::bad_alloc&) {
        return kPlatenListNoMemory;
    }
    return ParsePlatenList(text, out);
}

std::string PlatenListText() {
    std::string t = "HVQ-9 platen list\n";
    t += "Num:" + std::to_string(kPlatenCount) + "\n";
    for (std::size_t i = 0; i < kPlatenCount; ++i) {
        const PlatenRow& p = kPlatens[i];
        t += std::to_string(kPlatenIdBase + static_cast<std::int32_t>(i)) + "," +
             std::string(p.name) + "," + std::to_string(p.width) + "," + std::to_string(p.height) +
             "," + std::to_string(p.xOffset) + "," + std::to_string(p.yOffset) + "\n";
    }
    return t;
}

}  // namespace drvcommon
