/*
 * Runs the two wizard pages for the printer's circulation schedule. The first page chooses between
 * setting and cancelling. Setting fetches the printer's schedule and opens the times page;
 * cancelling sends an empty schedule and finishes. The times page fills its rows once from the
 * shared state and keeps a clock label ticking. It rewrites complete entries as "HH:MM", and its
 * Next sorts and checks the times, sets the printer's clock, then sends them with the radio-marked
 * row flagged.
 */
#include "circulation_pages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "clock_page.h"
#include "lang.h"
#include "platform/ui/app.h"

namespace maintenance {
namespace {

namespace rs = hv::resources;
namespace wiz = hv::ui::wizard;

constexpr int kCirculationChoicePage = 145;
constexpr int kTimesPage = 146;
constexpr std::size_t kMinimumTimes = 6;
constexpr int kMinutesPerDay = 24 * 60;
// Stands for no radio being checked. An empty string instead means the checked row's field is
// empty, and Validate gives each case its own message.
constexpr char16_t kNoLongChoice[] = u"*";
// Beyond this a part is out of range whatever follows; stops the sum from overflowing.
constexpr std::int32_t kPartCap = 100000;

constexpr rs::ControlTemplate kCirculationChoiceControls[] = {
    {1309, rs::ControlKind::Static, 7, 7, 120, 10, 0, u"Step 1:"},
    {1310, rs::ControlKind::Static, 7, 22, 303, 18, 0, u"Set or cancel the schedule."},
    {1311, rs::ControlKind::Static, 7, 44, 303, 70, 0, u""},
    {kSetScheduleRadio, rs::ControlKind::RadioButton, 20, 124, 280, 12,
     rs::style::kGroup | rs::style::kTabStop, u"Set"},
    {kCancelScheduleRadio, rs::ControlKind::RadioButton, 20, 142, 280, 12, 0, u"Cancel"},
};
constexpr rs::DialogTemplate kCirculationChoiceTemplate{
    kCirculationChoicePage, 317, 193, rs::dialog_style::kChild, u"", 8, kCirculationChoiceControls};

// A radio and a time field per row; the radios first, so that they make one group.
constexpr auto kTimesControls = [] {
    constexpr std::uint32_t kField = rs::style::kTabStop | rs::style::kBorder;
    std::array<rs::ControlTemplate, 7 + 2 * kCirculationFields> c{{
        {1314, rs::ControlKind::Static, 7, 7, 120, 10, 0, u"Step 2:"},
        {1316, rs::ControlKind::Static, 7, 20, 303, 18, 0, u""},
        {1317, rs::ControlKind::Static, 7, 42, 70, 10, 0, u"Current time"},
        {kCirculationClock, rs::ControlKind::Static, 80, 42, 40, 10, 0, u"--:--"},
        {1318, rs::ControlKind::Static, 7, 56, 150, 10, 0, u"Start time"},
        {1319, rs::ControlKind::Static, 110, 70, 200, 70, 0, u""},
        {1320, rs::ControlKind::Static, 110, 144, 200, 40, 0, u""},
    }};
    for (int i = 0; i < kCirculationFields; ++i) {
        const auto y = static_cast<std::int16_t>(70 + 13 * i);
        c[static_cast<std::size_t>(7 + i)] = {static_cast<std::uint16_t>(kFirstLongRadio + i),
                                              rs::ControlKind::RadioButton,
                                              20,
                                              y,
                                              28,
                                              11,
                                              i == 0 ? rs::style::kGroup | rs::style::kTabStop : 0u,
                                              u""};
        c[static_cast<std::size_t>(7 + kCirculationFields + i)] = {
            static_cast<std::uint16_t>(kFirstCirculationField + i),
            rs::ControlKind::Edit,
            52,
            static_cast<std::int16_t>(y - 1),
            40,
            12,
            i == 0 ? kField | rs::style::kGroup : kField,
            nullptr};
    }
    return c;
}();
constexpr rs::DialogTemplate kTimesTemplate{
    kTimesPage, 317, 193, rs::dialog_style::kChild, u"", 8, kTimesControls};

// Expects digits only; an empty view gives 0. Clamping after each digit keeps value at most
// kPartCap, so value * 10 + 9 cannot overflow: "1234567" stops at 100000.
std::int32_t Decimal(std::u16string_view digits) {
    std::int32_t value = 0;
    for (const char16_t c : digits) {
        value = std::min(kPartCap, value * 10 + (c - u'0'));
    }
    return value;
}

// Packs the hour into the high byte and the minute into the low one: 7:30 gives 7 * 256 + 30 =
// 1822.
std::int32_t TimeValue(std::int32_t hour, std::int32_t minute) {
    return hour > 23 || minute > 59 ? -1 : hour * 256 + minute;
}

int Minutes(std::int32_t value) {
    return (value >> 8) * 60 + (value & 0xFF);
}

}  // namespace

// Returns a packed time or a negative code: -4 for empty text, -2 for a character other than a
// digit or colon, -3 for a second colon, and -1 for an hour or minute out of range.
std::int32_t ParseScheduleTime(std::u16string_view text) {
    if (text.empty()) {
        return -4;
    }
    if (std::all_of(text.begin(), text.end(), IsDecimalDigit)) {
        // Only the last four digits count: (n / 100) mod 100 and n mod 100.
        const std::u16string_view tail =
            text.substr(text.size() - std::min<std::size_t>(4, text.size()));
        // For example, "730" gives 7:30 and "5" gives 0:05. "123456" keeps only "3456", which is
        // hour 34, so the result is -1.
        const std::int32_t n = Decimal(tail);
        return TimeValue(n / 100, n % 100);
    }
    if (!std::all_of(text.begin(), text.end(),
                     [](char16_t c) { return IsDecimalDigit(c) || c == u':'; })) {
        return -2;
    }
    // The text has at least one colon here, since all-digit text returned above. Either side may
    // be empty and counts as 0, so ":30" is 0:30 and "7:" is 7:00.
    const std::size_t colon = text.find(u':');
    if (text.find(u':', colon + 1) != std::u16string_view::npos) {
        return -3;
    }
    return TimeValue(Decimal(text.substr(0, colon)), Decimal(text.substr(colon + 1)));
}

std::u16string FormatScheduleTime(std::int32_t value) {
    char text[8];
    // Parsed values keep the hour under 24 and the minute under 60, so the text is five
    // characters: 1822 gives "07:30".
    std::snprintf(text, sizeof text, "%02d:%02d", (value >> 8) & 0xFF, value & 0xFF);
    return hv::ui::FromUtf8(text);
}

bool IsValidCirculationInterval(std::u16string_view from, std::u16string_view to) {
    const std::int32_t a = ParseScheduleTime(from);
    const std::int32_t b = ParseScheduleTime(to);
    if (a < 0 || b < 0) {
        return false;
    }
    // The gap runs forward across midnight: 23:00 to 01:00 is -1320 + 1440 = 120 minutes. It must
    // be from one to six hours, so two equal times fail.
    int gap = Minutes(b) - Minutes(a);
    if (gap < 0) {
        gap += kMinutesPerDay;
    }
    return gap >= 60 && gap <= 6 * 60;
}

// Empty text is left as it is and counts as valid. Otherwise the field gets the canonical form, or
// is cleared and false is returned; only an out-of-range time shows message 503. While quiet is
// alive, changesSuppressed() holds, so the page's edit-change handler ignores these writes.
bool NormaliseTimeField(hv::ui::Dialog& page, int id) {
    const std::u16string text = page.ItemText(id);
    if (text.empty()) {
        return true;
    }
    const std::int32_t value = ParseScheduleTime(text);
    hv::ui::Dialog::SuppressChanges quiet(page);
    if (value < 0) {
        page.SetItemText(id, u"");
        if (value == -1) {
            ShowLangMessageWithCode(503, 0);
        }
        return false;
    }
    page.SetItemText(id, FormatScheduleTime(value));
    return true;
}

CCirculationSchedule1Page::CCirculationSchedule1Page(const PageContext& context)
    : CYuktPage(context, kCirculationChoiceTemplate) {
    for (const int id : {kSetScheduleRadio, kCancelScheduleRadio}) {
        OnClicked(id, [this] {
            radio_ = IsChecked(kCancelScheduleRadio) != 0 ? 1 : 0;
            AskButtons(wiz::kBack | wiz::kNext);
        });
    }
}

bool CCirculationSchedule1Page::OnInitDialog() {
    SetStepHeading(1309, 227);
    SetText(1310, 484);
    SetText(1311, 487);
    SetText(kSetScheduleRadio, 485);
    SetText(kCancelScheduleRadio, 486);
    return true;
}

bool CCirculationSchedule1Page::OnSetActive() {
    radio_ = 0;
    CheckRadioButton(kSetScheduleRadio, kCancelScheduleRadio, kSetScheduleRadio);
    AskButtons(wiz::kBack | wiz::kNext);
    return true;
}

int CCirculationSchedule1Page::OnWizardBack() {
    State().previousPage = kCirculationChoicePage;
    return kStartPage;
}

int CCirculationSchedule1Page::OnWizardNext() {
    if (radio_ == 0) {
        // A failed read leaves the times page with what it showed.
        Printer().FetchCirculationSchedule();
        return kTimesPage;
    }
    const std::array<std::int32_t, kCirculationSlots> none{};
    if (StayOnError(Printer().UpdateCirculationSchedule(0, none, none)) != 0) {
        return hv::ui::kStay;
    }
    return FinishProcedure(488);
}

CCirculationSchedule2Page::CCirculationSchedule2Page(const PageContext& context)
    : CYuktPage(context, kTimesTemplate) {
    On(hv::ui::Msg::Timer, kCirculationClock, [this](const hv::ui::Message&) {
        SetItemText(kCirculationClock, LocalHourMinute(PcTime()));
    });
    OnRange(hv::ui::Msg::EditChange, kFirstCirculationField,
            kFirstCirculationField + kCirculationFields - 1,
            [this](const hv::ui::Message& m) { OnFieldChange(m.id); });
    OnAny(hv::ui::Msg::LButtonUp, [this](const hv::ui::Message&) { NormaliseAll(); });
}

bool CCirculationSchedule2Page::OnInitDialog() {
    SetStepHeading(1314, 228);
    SetText(1316, 489);
    SetText(1317, 490);
    SetText(1318, 491);
    SetText(1319, 500);
    SetWarning(1320, 504);
    for (int i = 0; i < kCirculationFields; ++i) {
        SetText(kFirstLongRadio + i, static_cast<std::uint32_t>(492 + i));
        Item(kFirstCirculationField + i)->LimitText(kTimeFieldLimit);
    }
    SetTimer(kCirculationClock, kClockPeriod);
    return true;
}

bool CCirculationSchedule2Page::OnSetActive() {
    // Loads once, so coming back with Back keeps the operator's edits. Slots holding 0xFFFF are
    // skipped and the rest fill the first rows in order, with the radio checked on a flagged
    // slot's row.
    if (!loaded_) {
        std::uint32_t count = 0;
        std::array<std::int32_t, kCirculationSlots> times{}, longFlags{};
        CopyCirculationSchedule(State().circulation, count, times, longFlags);
        SuppressChanges quiet(*this);
        int field = 0;
        for (std::uint32_t i = 0; i < count && i < kCirculationSlots; ++i) {
            if (times[i] == 0xFFFF) {
                continue;
            }
            SetItemText(kFirstCirculationField + field, FormatScheduleTime(times[i]));
            if (longFlags[i] != 0) {
                CheckRadioButton(kFirstLongRadio, kFirstLongRadio + kCirculationFields - 1,
                                 kFirstLongRadio + field);
            }
            ++field;
        }
        loaded_ = true;
    }
    UpdateButtons();
    return true;
}

void CCirculationSchedule2Page::UpdateButtons() {
    bool any = false;
    for (int i = 0; i < kCirculationFields; ++i) {
        any = any || !ItemText(kFirstCirculationField + i).empty();
    }
    AskButtons(any ? wiz::kBack | wiz::kNext : wiz::kBack);
}

void CCirculationSchedule2Page::OnFieldChange(int id) {
    if (changesSuppressed()) {
        return;
    }
    const std::u16string text = ItemText(id);
    // Normalises as soon as an entry looks complete: four digits such as "0730" become "07:30", as
    // does five-character text that parses. Partial text such as "7:3" is left alone while typing.
    const bool fourDigits =
        text.size() == 4 && std::all_of(text.begin(), text.end(), IsDecimalDigit);
    if (fourDigits || (text.size() == 5 && ParseScheduleTime(text) >= 0)) {
        NormaliseTimeField(*this, id);
    }
    UpdateButtons();
}

bool CCirculationSchedule2Page::NormaliseAll() {
    // Returns the outcome of the last non-empty field normalised, and false when every field is
    // empty.
    bool outcome = false;
    for (int i = 0; i < kCirculationFields; ++i) {
        const int id = kFirstCirculationField + i;
        if (!ItemText(id).empty()) {
            outcome = NormaliseTimeField(*this, id);
        }
    }
    return outcome;
}

int CCirculationSchedule2Page::FieldIndex(int id) const {
    const int index = id - kFirstCirculationField;
    return index >= 0 && index < kCirculationFields ? index : -1;
}

// Tab and Enter move to the next field and Shift+Tab to the previous one, wrapping around. Adding
// kCirculationFields - 1 modulo the count steps back, so field 0 goes to the last. Returning true
// swallows the key; Shift+Enter, and keys pressed outside the fields, pass through.
bool CCirculationSchedule2Page::PreTranslateKey(const hv::ui::KeyEvent& key) {
    const bool forward =
        (key.key == hv::ui::vk::kTab || key.key == hv::ui::vk::kReturn) && !key.shift;
    const bool backward = key.key == hv::ui::vk::kTab && key.shift;
    const int index = FieldIndex(focus());
    if ((!forward && !backward) || index < 0) {
        return false;
    }
    NormaliseTimeField(*this, focus());
    const int next = (index + (forward ? 1 : kCirculationFields - 1)) % kCirculationFields;
    SetFocus(kFirstCirculationField + next);
    return true;
}

int CCirculationSchedule2Page::OnWizardBack() {
    State().previousPage = kTimesPage;
    return kCirculationChoicePage;
}

int CCirculationSchedule2Page::OnWizardNext() {
    const bool normalised = NormaliseAll();
    std::vector<std::u16string> times;
    std::u16string longChoice = kNoLongChoice;
    for (int i = 0; i < kCirculationFields; ++i) {
        std::u16string text = ItemText(kFirstCirculationField + i);
        // longChoice takes the checked row's text, which may be empty, and keeps the sentinel when
        // no row is checked.
        if (IsChecked(kFirstLongRadio + i) != 0) {
            longChoice = text;
        }
        if (!text.empty()) {
            times.push_back(std::move(text));
        }
    }
    // Two-digit hours and minutes: text order is time order.
    std::sort(times.begin(), times.end());
    // Duplicates collapse once sorted: "09:00", "07:30", "09:00" become "07:30", "09:00".
    times.erase(std::unique(times.begin(), times.end()), times.end());
    const int result = Validate(times, normalised, longChoice);
    // Runs whatever Validate decided, so the fields show the sorted, deduplicated list even when
    // the page stays.
    WriteBack(times, longChoice);
    return result;
}

int CCirculationSchedule2Page::Validate(const std::vector<std::u16string>& times, bool normalised,
                                        const std::u16string& longChoice) {
    // A failed normalisation or fewer than six times fails at once. Otherwise each time must lie
    // one to six hours before the next, with the last wrapping to the first; six times from 00:00
    // to 20:00 pass, the last gap being 240 minutes.
    bool intervals = normalised && times.size() >= kMinimumTimes;
    for (std::size_t i = 0; intervals && i < times.size(); ++i) {
        intervals = IsValidCirculationInterval(times[i], times[(i + 1) % times.size()]);
    }
    if (!intervals) {
        ShowLangMessageWithCode(times.size() < kMinimumTimes ? 505 : 501, 0);
        return hv::ui::kStay;
    }
    if (longChoice == kNoLongChoice) {
        ShowLangMessageWithCode(506, 0);
        return hv::ui::kStay;
    }
    if (longChoice.empty()) {
        ShowLangMessageWithCode(507, 0);
        return hv::ui::kStay;
    }
    // The printer runs the schedule by its own clock.
    if (StayOnError(Printer().UpdateLocalTime(PcTime())) != 0) {
        return hv::ui::kStay;
    }
    std::array<std::int32_t, kCirculationSlots> values{}, longFlags{};
    for (std::size_t i = 0; i < times.size(); ++i) {
        values[i] = ParseScheduleTime(times[i]);
        // The times are unique, so at most one row is flagged.
        longFlags[i] = times[i] == longChoice ? 1 : 0;
    }
    if (StayOnError(Printer().UpdateCirculationSchedule(static_cast<std::uint32_t>(times.size()),
                                                        values, longFlags)) != 0) {
        return hv::ui::kStay;
    }
    return FinishProcedure(502);
}

void CCirculationSchedule2Page::WriteBack(const std::vector<std::u16string>& times,
                                          const std::u16string& longChoice) {
    // Fills the rows in order and clears the rest. A radio is checked only where its row's
    // non-empty text equals the choice.
    SuppressChanges quiet(*this);
    for (int i = 0; i < kCirculationFields; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const std::u16string text = at < times.size() ? times[at] : std::u16string();
        SetItemText(kFirstCirculationField + i, text);
        CheckButton(kFirstLongRadio + i, !text.empty() && text == longChoice ? 1 : 0);
    }
}

std::unique_ptr<hv::ui::PropertyPage> MakeCirculationPage(std::uint16_t dialogId,
                                                          const PageContext& context) {
    // Maps the two page ids to their pages; any other id gives nullptr.
    if (dialogId == kCirculationChoicePage) {
        return std::make_unique<CCirculationSchedule1Page>(context);
    }
    if (dialogId == kTimesPage) {
        return std::make_unique<CCirculationSchedule2Page>(context);
    }
    return nullptr;
}

}  // namespace maintenance
