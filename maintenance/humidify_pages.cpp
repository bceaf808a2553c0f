/*
 * Builds the three humidification wizard pages from constant dialog templates and runs their flow:
 * page 147 picks set or cancel, page 148 edits a start and end time per day, and page 149 picks
 * the extension value. Cancel on 147 writes an empty schedule and jumps straight to 149; Set reads
 * the schedule and opens 148. Page 148 validates the ticked days, then writes the local time and
 * the schedule, and reads the extension before moving on. State().previousPage is shared between
 * the pages and decides page 149's heading and where its Back goes. MakeHumidifyPage maps dialog
 * ids to these pages.
 */
#include "humidify_pages.h"

#include <algorithm>
#include <array>

#include "circulation_pages.h"
#include "clock_page.h"
#include "lang.h"

namespace maintenance {
namespace {

namespace rs = hv::resources;
namespace wiz = hv::ui::wizard;

constexpr int kHumidifyChoicePage = 147;
constexpr int kDaysPage = 148;
constexpr int kExtensionPage = 149;
// The radios 1277 to 1279 stand for extension values 1 to 3; the base id 1276 itself is used by a
// static text on the same page.
constexpr int kFirstExtensionRadio = kExtensionRadioBase + 1;
constexpr int kLastExtensionRadio = kExtensionRadioBase + 3;

constexpr rs::ControlTemplate kHumidifyChoiceControls[] = {
    {1238, rs::ControlKind::Static, 7, 7, 120, 10, 0, u"Step 1:"},
    {1239, rs::ControlKind::Static, 7, 20, 303, 10, 0, u"Set or cancel the schedule."},
    {1240, rs::ControlKind::Static, 7, 34, 303, 100, 0, u""},
    {kSetHumidifyRadio, rs::ControlKind::RadioButton, 20, 142, 280, 12,
     rs::style::kGroup | rs::style::kTabStop, u"Set"},
    {kCancelHumidifyRadio, rs::ControlKind::RadioButton, 20, 160, 280, 12, 0, u"Cancel"},
};
constexpr rs::DialogTemplate kHumidifyChoiceTemplate{
    kHumidifyChoicePage, 317, 193, rs::dialog_style::kChild, u"", 8, kHumidifyChoiceControls};

// A row per day: its checkbox, then its start and end fields, in tab order.
constexpr auto kDaysControls = [] {
    constexpr std::uint32_t kField = rs::style::kTabStop | rs::style::kBorder;
    // Nine fixed statics come first and the loop fills the remaining 3 * kDays slots, so with
    // kDays = 7 the array holds 30 controls.
    std::array<rs::ControlTemplate, 9 + 3 * kDays> c{{
        {1243, rs::ControlKind::Static, 7, 7, 120, 10, 0, u"Step 2:"},
        {1245, rs::ControlKind::Static, 7, 20, 170, 10, 0, u""},
        {1246, rs::ControlKind::Static, 7, 34, 70, 10, 0, u"Current time"},
        {kHumidifyClock, rs::ControlKind::Static, 80, 34, 40, 10, 0, u"--:--"},
        // The column heads take two lines where a language's words are long.
        {1247, rs::ControlKind::Static, 20, 46, 60, 14, 0, u"Day"},
        {1248, rs::ControlKind::Static, 84, 46, 44, 14, 0, u"Start"},
        {1249, rs::ControlKind::Static, 130, 46, 46, 14, 0, u"End"},
        {1250, rs::ControlKind::Static, 180, 20, 130, 124, 0, u""},
        {1251, rs::ControlKind::Static, 7, 150, 303, 36, 0, u""},
    }};
    for (int i = 0; i < kDays; ++i) {
        // Rows are 12 units apart from 62, so Saturday (i = 6) sits at 134, and its edits one unit
        // higher at 133; row 9 + 3 * i puts Sunday's checkbox, start and end at indices 9, 10 and
        // 11.
        const auto y = static_cast<std::int16_t>(62 + 12 * i);
        const auto row = static_cast<std::size_t>(9 + 3 * i);
        c[row] = {static_cast<std::uint16_t>(kFirstDayCheck + i),
                  rs::ControlKind::CheckBox,
                  20,
                  y,
                  60,
                  11,
                  rs::style::kTabStop,
                  u""};
        c[row + 1] = {static_cast<std::uint16_t>(kFirstStartField + i),
                      rs::ControlKind::Edit,
                      84,
                      static_cast<std::int16_t>(y - 1),
                      40,
                      12,
                      kField,
                      nullptr};
        c[row + 2] = {static_cast<std::uint16_t>(kFirstEndField + i),
                      rs::ControlKind::Edit,
                      130,
                      static_cast<std::int16_t>(y - 1),
                      40,
                      12,
                      kField,
                      nullptr};
    }
    return c;
}();
constexpr rs::DialogTemplate kDaysTemplate{kDaysPage, 317, 193,          rs::dialog_style::kChild,
                                           u"",       8,   kDaysControls};

constexpr rs::ControlTemplate kExtensionControls[] = {
    {kExtensionTitle, rs::ControlKind::Static, 7, 7, 120, 10, 0, u"Step 2:"},
    {1274, rs::ControlKind::Static, 7, 20, 303, 18, 0, u""},
    {1275, rs::ControlKind::Static, 7, 42, 303, 40, 0, u""},
    {1276, rs::ControlKind::Static, 7, 160, 303, 10, 0, u""},
    {kFirstExtensionRadio, rs::ControlKind::RadioButton, 20, 94, 280, 12,
     rs::style::kGroup | rs::style::kTabStop, u"30"},
    {kFirstExtensionRadio + 1, rs::ControlKind::RadioButton, 20, 112, 280, 12, 0, u"60"},
    {kFirstExtensionRadio + 2, rs::ControlKind::RadioButton, 20, 130, 280, 12, 0, u"120"},
};
constexpr rs::DialogTemplate kExtensionTemplate{
    kExtensionPage, 317, 193, rs::dialog_style::kChild, u"", 8, kExtensionControls};

// Only the characters are checked, not where a colon sits, so "1:2:3" passes as well as "12:30".
bool IsDigitOrColon(char16_t c) {
    return (c >= u'0' && c <= u'9') || c == u':';
}

}  // namespace

CHumid1Page::CHumid1Page(const PageContext& context)
    : CYuktPage(context, kHumidifyChoiceTemplate) {}

bool CHumid1Page::OnInitDialog() {
    SetStepHeading(1238, 227);
    SetText(1239, 444);
    SetText(1240, 445);
    SetText(kSetHumidifyRadio, 446);
    SetText(kCancelHumidifyRadio, 447);
    CheckRadioButton(kSetHumidifyRadio, kCancelHumidifyRadio, kSetHumidifyRadio);
    return true;
}

bool CHumid1Page::OnSetActive() {
    AskButtons(wiz::kBack | wiz::kNext);
    // Only an entry from the start page resets the choice to Set; coming back from page 148 or 149
    // keeps what the operator picked.
    if (State().previousPage == kStartPage) {
        CheckRadioButton(kSetHumidifyRadio, kCancelHumidifyRadio, kSetHumidifyRadio);
    }
    return true;
}

int CHumid1Page::OnWizardBack() {
    State().previousPage = kHumidifyChoicePage;
    return kStartPage;
}

int CHumid1Page::OnWizardNext() {
    // Any state where Cancel is not checked takes the Set path.
    if (IsChecked(kCancelHumidifyRadio) == 0) {
        // A failed read clears every day first, so the next page opens empty.
        Printer().FetchHumidifySchedule();
        return kDaysPage;
    }
    // Cancelling writes a count of 0 with every day at kNoTime; a failed write keeps the operator
    // here.
    std::array<std::int32_t, kHumidifyDays> none;
    none.fill(kNoTime);
    if (StayOnError(Printer().UpdateHumidifySchedule(0, none, none)) != 0) {
        return hv::ui::kStay;
    }
    // The read's result is ignored; previousPage = 147 makes page 149 show heading 228 and send
    // Back here.
    Printer().FetchHumidifyExtension();
    State().previousPage = kHumidifyChoicePage;
    return kExtensionPage;
}

CHumid2Page::CHumid2Page(const PageContext& context) : CYuktPage(context, kDaysTemplate) {
    // The clock label is refreshed on each tick of the timer that OnSetActive starts with
    // kClockPeriod.
    On(hv::ui::Msg::Timer, kHumidifyClock,
       [this](const hv::ui::Message&) { SetItemText(kHumidifyClock, LocalHourMinute(PcTime())); });
    OnRange(hv::ui::Msg::Clicked, kFirstDayCheck, kFirstDayCheck + kDays - 1,
            [this](const hv::ui::Message&) { ApplyDayChecks(); });
    // Start fields run 1259 to 1265 and end fields 1266 to 1272, so one contiguous range covers
    // all fourteen time fields.
    OnRange(hv::ui::Msg::EditChange, kFirstStartField, kFirstEndField + kDays - 1,
            [this](const hv::ui::Message& m) { OnFieldChange(m.id); });
    OnRange(hv::ui::Msg::KillFocus, kFirstStartField, kFirstEndField + kDays - 1,
            [this](const hv::ui::Message& m) { NormaliseTimeField(*this, m.id); });
}

// Same range as the handlers: 1259 to 1272 inclusive.
bool CHumid2Page::IsTimeField(int id) {
    return id >= kFirstStartField && id < kFirstEndField + kDays;
}

bool CHumid2Page::OnInitDialog() {
    SetStepHeading(1243, 228);
    SetText(1245, 450);
    SetText(1246, 480);
    // Column heads 1247, 1248 and 1249 get messages 451, 452 and 453.
    for (int id = 1247; id <= 1249; ++id) {
        SetText(id, static_cast<std::uint32_t>(451 + id - 1247));
    }
    SetText(1250, 454);
    SetWarning(1251, 455);
    SetText(kFirstDayCheck, 462);
    // Sunday gets message 462 above; Monday to Saturday get 456 to 461.
    for (int i = 1; i < kDays; ++i) {
        SetText(kFirstDayCheck + i, static_cast<std::uint32_t>(456 + i - 1));
    }
    for (int i = 0; i < kDays; ++i) {
        Item(kFirstStartField + i)->LimitText(kTimeFieldLimit);
        Item(kFirstEndField + i)->LimitText(kTimeFieldLimit);
    }
    return true;
}

bool CHumid2Page::OnSetActive() {
    // The printer's schedule is copied into the fields only on the first activation of this page
    // object, so later visits keep the operator's edits.
    if (!loaded_) {
        std::int32_t count = 0;
        std::array<std::int32_t, kHumidifyDays> starts{}, ends{};
        CopyHumidifySchedule(State().humidify, count, starts, ends);
        // Keeps the SetItemText calls below from reaching OnFieldChange, which returns early while
        // changes are suppressed.
        SuppressChanges quiet(*this);
        // Days at or beyond count keep their unticked, empty template state.
        for (int i = 0; i < count && i < kDays; ++i) {
            const auto day = static_cast<std::size_t>(i);
            // A day is unticked only when both times are kNoTime; if just one is, the day is
            // ticked with that field empty.
            const bool none = starts[day] == kNoTime && ends[day] == kNoTime;
            CheckButton(kFirstDayCheck + i, none ? 0 : 1);
            const auto show = [](std::int32_t t) {
                return t == kNoTime ? std::u16string() : FormatScheduleTime(t);
            };
            SetItemText(kFirstStartField + i, none ? u"" : show(starts[day]));
            SetItemText(kFirstEndField + i, none ? u"" : show(ends[day]));
        }
        loaded_ = true;
    }
    // Buttons follow the ticked days on every visit, not what the page before asked for.
    ApplyDayChecks();
    SetItemText(kHumidifyClock, LocalHourMinute(PcTime()));
    SetTimer(kHumidifyClock, kClockPeriod);
    return true;
}

void CHumid2Page::ApplyDayChecks() {
    bool any = false;
    for (int i = 0; i < kDays; ++i) {
        const bool on = IsChecked(kFirstDayCheck + i) != 0;
        EnableItem(kFirstStartField + i, on);
        EnableItem(kFirstEndField + i, on);
        any = any || on;
    }
    // Next is offered as soon as one day is ticked, whatever its fields hold; ReadDays checks them
    // on Next.
    AskButtons(any ? wiz::kBack | wiz::kNext : wiz::kBack);
}

void CHumid2Page::OnFieldChange(int id) {
    if (changesSuppressed()) {
        return;
    }
    const std::u16string text = ItemText(id);
    const bool digits =
        std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    const bool digitsOrColons = std::all_of(text.begin(), text.end(), IsDigitOrColon);
    // A field is normalised once it reaches a full time, such as "0930" (four digits) or "09:30"
    // (five digits or colons); shorter input waits for the focus to leave.
    if ((text.size() == 4 && digits) || (text.size() == 5 && digitsOrColons)) {
        NormaliseTimeField(*this, id);
    }
}

bool CHumid2Page::PreTranslateKey(const hv::ui::KeyEvent& key) {
    // Enter in a time field is turned into Tab so it moves to the next tab stop instead of
    // reaching the wizard; any other key or field returns false and is handled normally.
    if (key.key != hv::ui::vk::kReturn || !IsTimeField(focus())) {
        return false;
    }
    hv::ui::KeyEvent tab = key;
    tab.key = hv::ui::vk::kTab;
    return UserKey(tab);
}

int CHumid2Page::OnWizardBack() {
    State().previousPage = kDaysPage;
    return kHumidifyChoicePage;
}

std::uint32_t CHumid2Page::ReadDays(std::array<std::int32_t, kHumidifyDays>& starts,
                                    std::array<std::int32_t, kHumidifyDays>& ends) const {
    // Unticked days stay kNoTime in both arrays.
    starts.fill(kNoTime);
    ends.fill(kNoTime);
    for (int i = 0; i < kDays; ++i) {
        if (IsChecked(kFirstDayCheck + i) == 0) {
            continue;
        }
        const std::int32_t start = ParseScheduleTime(ItemText(kFirstStartField + i));
        const std::int32_t end = ParseScheduleTime(ItemText(kFirstEndField + i));
        // An empty field and one that holds no time are both a missing time.
        if (start < 0 || end < 0) {
            return 448;
        }
        if (start >= end) {
            return 449;
        }
        starts[static_cast<std::size_t>(i)] = start;
        ends[static_cast<std::size_t>(i)] = end;
    }
    return 0;
}

int CHumid2Page::OnWizardNext() {
    // The focused field has not lost the focus yet: what it holds counts.
    if (IsTimeField(focus())) {
        // Normalising here means a time typed but not yet left is read in its normalised form.
        NormaliseTimeField(*this, focus());
    }
    std::array<std::int32_t, kHumidifyDays> starts{}, ends{};
    if (const std::uint32_t message = ReadDays(starts, ends); message != 0) {
        ShowLangMessage(message, this);
        return hv::ui::kStay;
    }
    // The printer runs the schedule by its own clock.
    if (StayOnError(Printer().UpdateLocalTime(PcTime())) != 0 ||
        StayOnError(Printer().UpdateHumidifySchedule(kDays, starts, ends)) != 0 ||
        StayOnError(Printer().FetchHumidifyExtension()) != 0) {
        return hv::ui::kStay;
    }
    State().previousPage = kDaysPage;
    return kExtensionPage;
}

CHumid3Page::CHumid3Page(const PageContext& context) : CYuktPage(context, kExtensionTemplate) {
    OnRange(hv::ui::Msg::Clicked, kFirstExtensionRadio, kLastExtensionRadio,
            [this](const hv::ui::Message&) { UpdateButtons(); });
}

bool CHumid3Page::OnInitDialog() {
    SetText(1274, 463);
    SetText(1275, 464);
    SetText(1276, 241);
    for (int id = kFirstExtensionRadio; id <= kLastExtensionRadio; ++id) {
        SetText(id, static_cast<std::uint32_t>(465 + id - kFirstExtensionRadio));
    }
    return true;
}

bool CHumid3Page::OnSetActive() {
    // Kept in a member because Back needs it later and this page does not set previousPage itself;
    // heading 228 after page 147, 229 after page 148.
    cameFrom_ = State().previousPage;
    SetStepHeading(kExtensionTitle, cameFrom_ == kHumidifyChoicePage ? 228 : 229);
    const std::uint8_t value = State().humidifyExtension;
    for (int id = kFirstExtensionRadio; id <= kLastExtensionRadio; ++id) {
        // A stored value of 2 checks radio 1278; 0 or anything above 3 checks none.
        CheckButton(id, id == kExtensionRadioBase + value ? 1 : 0);
    }
    UpdateButtons();
    return true;
}

void CHumid3Page::UpdateButtons() {
    // A value the printer gave outside 1 to 3 selects nothing; Next waits for a choice.
    const bool chosen = CheckedRadioButton(kFirstExtensionRadio, kLastExtensionRadio) != 0;
    AskButtons(chosen ? wiz::kBack | wiz::kNext : wiz::kBack);
}

int CHumid3Page::OnWizardBack() {
    // The extension is read again before going back; the read's result is ignored.
    Printer().FetchHumidifyExtension();
    return cameFrom_ == kHumidifyChoicePage ? kHumidifyChoicePage : kDaysPage;
}

int CHumid3Page::OnWizardNext() {
    const int radio = CheckedRadioButton(kFirstExtensionRadio, kLastExtensionRadio);
    if (radio == 0) {
        return hv::ui::kStay;
    }
    // Radio 1279 gives value 3.
    const auto value = static_cast<std::uint8_t>(radio - kExtensionRadioBase);
    if (StayOnError(Printer().UpdateHumidifyExtension(value)) != 0) {
        return hv::ui::kStay;
    }
    return FinishProcedure(468);
}

std::unique_ptr<hv::ui::PropertyPage> MakeHumidifyPage(std::uint16_t dialogId,
                                                       const PageContext& context) {
    switch (dialogId) {
        case kHumidifyChoicePage:
            return std::make_unique<CHumid1Page>(context);
        case kDaysPage:
            return std::make_unique<CHumid2Page>(context);
        case kExtensionPage:
            return std::make_unique<CHumid3Page>(context);
        // Any other dialog id gets no page.
        default:
            return nullptr;
    }
}

}  // namespace maintenance
