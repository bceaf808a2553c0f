// The advanced dialog's rules and its transparent-colour list.
#include "driver/adui/advanced_model.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "common/setup.h"
#include "platform/read_only_file.h"

namespace adui {

namespace {

// Bounds what one read of the list may hold; the real list is a few hundred bytes.
constexpr std::size_t kMaxListBytes = std::size_t{1} << 20;

// Splits off the next line (without its line feed) and reads at most `limit` bytes of it; the
// rest of an overlong line is dropped.
std::string_view NextLine(std::string_view& text, std::size_t limit) {
    // Without a line feed the rest of the text is taken. For example "12\r\nab" yields "12" and
    // leaves "ab".
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line.substr(0, std::min(line.size(), limit));
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Spaces and tabs around the digits are allowed. Empty text, trailing characters and values that
// overflow int all give nullopt: " 7 " is 7, "7a" is nothing.
std::optional<int> Number(std::string_view s) {
    s = Trim(s);
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) {
        return std::nullopt;
    }
    return v;
}

// Three comma-terminated numbers from 0 to 255 come first, and the rest of the line is the name.
// "10,20,30,Dark" gives colour 0x1E140A and text "Dark (10,20,30)", cut to the text array's size.
std::optional<TransparentColour> ParseEntry(std::string_view line) {
    std::array<int, 3> rgb{};
    for (int& c : rgb) {
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        const auto v = Number(line.substr(0, comma));
        if (!v || *v < 0 || *v > 255) {
            return std::nullopt;
        }
        c = *v;
        line.remove_prefix(comma + 1);
    }
    TransparentColour e;
    e.colour = static_cast<ColorRef>(rgb[0]) | static_cast<ColorRef>(rgb[1]) << 8 |
               static_cast<ColorRef>(rgb[2]) << 16;
    const std::string name(line);
    std::snprintf(e.text.data(), e.text.size(), "%s (%d,%d,%d)", name.c_str(), rgb[0], rgb[1],
                  rgb[2]);
    return e;
}

bool InRange(int id, int first, int last) {
    return id >= first && id <= last;
}

// The highest minimum whiteness of the Normal mode; Special reaches the row's highest.
constexpr int kNormalWhitenessHigh = 2;

// A record value as the dialog shows it: a switch is on for any non-zero value, a value is kept
// in its row's range, and 0 where it is no stored form of a value (the tolerance plus one of a
// record never filled) opens at the default.
int LoadValue(const drvcommon::SettingRow& row, std::int32_t stored) {
    // Two-valued rows are switches, so any non-zero entry is on.
    if (row.low == 0 && row.high == 1) {
        return stored != 0 ? 1 : 0;
    }
    // FromDevModeForm's 64-bit result is clamped before narrowing to int. A stored 0 that maps
    // below the row's low means an unfilled entry and opens at the default, as the tolerance does
    // at 30 in the tests.
    const std::int64_t v = FromDevModeForm(row.form, stored);
    if (stored == 0 && v < row.low) {
        return row.def;
    }
    return static_cast<int>(std::clamp<std::int64_t>(v, row.low, row.high));
}

}  // namespace

// The text runs to the first NUL, or through the whole array if it has none.
std::string_view TransparentColour::Text() const {
    return {text.data(),
            static_cast<std::size_t>(std::find(text.begin(), text.end(), '\0') - text.begin())};
}

std::optional<std::vector<TransparentColour>> ParseColourList(std::string_view text) {
    // The first line must be a positive count, and at most kMaxColourEntries entries are kept. Bad
    // lines are skipped without counting, and running out of text early gives fewer entries.
    const auto count = Number(NextLine(text, kMaxColourLine));
    if (!count || *count <= 0) {
        return std::nullopt;
    }
    std::vector<TransparentColour> list;
    const auto wanted = std::min(static_cast<std::size_t>(*count), kMaxColourEntries);
    list.reserve(wanted);
    while (list.size() < wanted && !text.empty()) {
        if (auto e = ParseEntry(NextLine(text, kMaxColourLine))) {
            list.push_back(*e);
        }
    }
    return list;
}

std::optional<std::vector<TransparentColour>> ReadColourList(const std::filesystem::path& folder) {
    // Never waits on a pipe or a device put where the list belongs.
    std::string text;
    if (hv::ReadRegularFile(folder / kColourListFile, kMaxListBytes, text) !=
        hv::FileProblem::kNone) {
        return std::nullopt;
    }
    return ParseColourList(text);
}

// An empty or inverted range puts every label at firstLeft. Otherwise positions interpolate with
// truncating division: value 1 over range 0..2 between 10 and 70 sits at 40.
int TickLeft(int value, Range range, int firstLeft, int lastLeft) {
    if (range.high <= range.low) {
        return firstLeft;
    }
    return firstLeft + (value - range.low) * (lastLeft - firstLeft) / (range.high - range.low);
}

// Each record entry covered by in_ becomes a flag that is set when the entry is non-zero. special
// follows from a loaded minimum whiteness above 2.
AdvancedDialogModel::AdvancedDialogModel(const AdvancedDialogRecord& r, std::uint32_t setupMode)
    : setupMode_(setupMode) {
    for (std::size_t i = 0; i < in_.size(); ++i) {
        in_[i] = r[i] != 0;
    }
    for (std::size_t i = 0; i < drvcommon::kAdvancedSettingCount; ++i) {
        values[i] =
            LoadValue(drvcommon::kAdvancedSettingRows[i],
                      r[static_cast<std::size_t>(drvcommon::kAdvancedSettingRows[i].control)]);
    }
    position = r[rec::kPosition];
    if (r[rec::kCustomDefined] != 0) {
        custom_ = static_cast<ColorRef>(r[rec::kCustomColour]);
        customDefined_ = true;
    }
    special = (*this)[AdvancedSetting::kMinWhiteness] > kNormalWhitenessHigh;
}

void AdvancedDialogModel::SetColourList(std::optional<std::vector<TransparentColour>> list) {
    list_ = std::move(list);
}

int AdvancedDialogModel::ComboCount() const {
    return static_cast<int>(list_ ? list_->size() : 0) + (customDefined_ ? 1 : 0);
}

// A defined custom colour takes index 0 and shifts list entries up by one; any index outside both
// gives nullopt.
std::optional<ColorRef> AdvancedDialogModel::EntryColour(int p) const {
    if (IsCustomEntry(p)) {
        return custom_;
    }
    const int entry = customDefined_ ? p - 1 : p;
    if (!list_ || entry < 0 || entry >= static_cast<int>(list_->size())) {
        return std::nullopt;
    }
    return (*list_)[static_cast<std::size_t>(entry)].colour;
}

// The low end is 0 with the whiteness-zero setup bit and 1 without it. The high end is the row's
// highest for Special and 2 for Normal.
Range AdvancedDialogModel::WhitenessRange() const {
    return {(setupMode_ & znp::kSetupModeWhitenessZero) != 0 ? 0 : 1,
            special ? drvcommon::Row(AdvancedSetting::kMinWhiteness).high : kNormalWhitenessHigh};
}

void AdvancedDialogModel::SetSpecial(bool on) {
    special = on;
    const Range r = WhitenessRange();
    (*this)[AdvancedSetting::kMinWhiteness] = std::clamp(1, r.low, r.high);
}

void AdvancedDialogModel::ChooseCustom(ColorRef c) {
    custom_ = c;
    customDefined_ = true;
    // Position 0 because FillCombo lists the custom entry first.
    position = 0;
}

// The white-ink controls depend on white ink, and the transparent ones also on the switch. Minimum
// whiteness also needs colour ink and a no-black-background record, and the cyan, magenta and
// yellow rows need colour ink without black only. Any control not matched, such as OK or the help
// text, stays enabled.
bool AdvancedDialogModel::Enabled(int id) const {
    const bool white = in_[rec::kWhiteUsed];
    const bool colourInk = in_[rec::kColourUsed];
    if (id == ctl::kWhiteGroup || id == ctl::kTransparentCheck) {
        return white;
    }
    if (InRange(id, ctl::kColourCombo, ctl::kToleranceSlider) || id == ctl::kToleranceValue) {
        return white && (*this)[AdvancedSetting::kTransparentOn] != 0;
    }
    if (InRange(id, ctl::kMinWhitenessTick0, ctl::kMinWhitenessSlider) ||
        id == ctl::kMinWhitenessValue || id == ctl::kNormal || id == ctl::kSpecial) {
        return white && colourInk && in_[rec::kNoBlackBackground];
    }
    if (InRange(id, ctl::kChokeLabel, ctl::kChokeSlider) || id == ctl::kChokeValue) {
        return white && colourInk;
    }
    if (InRange(id, ctl::kBalanceGroup, ctl::kCyanLabel - 1)) {
        return colourInk;
    }
    if (InRange(id, ctl::kCyanLabel, ctl::kYellowValue) && id != ctl::kCyanArea &&
        id != ctl::kMagentaArea && id != ctl::kYellowArea) {
        return colourInk && !in_[rec::kBlackOnly];
    }
    if (id == ctl::kBlackLabel || id == ctl::kBlackSlider || id == ctl::kBlackValue) {
        return colourInk;
    }
    if (id == ctl::kUniDirectional) {
        return in_[rec::kHighResolution];
    }
    return true;
}

AdvancedDialogRecord AdvancedDialogModel::Written(const AdvancedDialogRecord& before) const {
    // Starts from the record the dialog opened with, so entries the model does not own are kept.
    AdvancedDialogRecord r = before;
    for (std::size_t i = 0; i < drvcommon::kAdvancedSettingCount; ++i) {
        const drvcommon::SettingRow& row = drvcommon::kAdvancedSettingRows[i];
        // The transparent colour row is skipped here, because that colour follows from the
        // selected position below.
        if (static_cast<AdvancedSetting>(i) != AdvancedSetting::kTransparentColour) {
            r[static_cast<std::size_t>(row.control)] =
                static_cast<std::int32_t>(ToDevModeForm(row.form, values[i]));
        }
    }
    const bool customSelected = IsCustomEntry(position);
    r[rec::kPosition] = position;
    // A chosen custom colour is the outcome even without a list; a list entry only with one.
    if (customSelected) {
        r[rec::kTransparentColour] = static_cast<std::int32_t>(custom_);
    } else if (const auto c = EntryColour(position)) {
        r[rec::kTransparentColour] = static_cast<std::int32_t>(*c);
    }
    r[rec::kCustomSelected] = customSelected ? 1 : 0;
    r[rec::kCustomDefined] = customDefined_ ? 1 : 0;
    r[rec::kCustomColour] = customDefined_ ? static_cast<std::int32_t>(custom_) : 0;
    return r;
}

}  // namespace adui
