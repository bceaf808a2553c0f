// The white-ink circulation pages: the time-field reading and the interval rule as tables, the
// second page's field handling, its seven-step Next with the examples operators meet, and the
// cancel path.
#include "circulation_pages.h"

#include <gtest/gtest.h>

#include <array>

#include "clock_page.h"
#include "page_driver_testing.h"

namespace maintenance {
namespace {

namespace wiz = hv::ui::wizard;
using hv::ui::KeyEvent;
namespace vk = hv::ui::vk;

// The header's rule gives each expected value. "800" is 8 * 256 + 0 = 0x0800. "2359" is 23 * 256 +
// 59 = 0x173B. ":" has two empty parts, so it is 0:00. Each negative value is one of the four
// fault codes.
TEST(ParseScheduleTime, DigitsColonsAndFaults) {
    struct Case {
        std::u16string text;
        std::int32_t value;
    };
    const Case cases[] = {
        {u"", -4},
        {u"800", 0x0800},
        {u"0800", 0x0800},
        {u"2359", 0x173B},
        {u"12", 0x000C},  // minutes only
        {u"2400", -1},
        {u"2460", -1},
        {u"123456782359", 0x173B},  // only the last four digits count
        {u"99999", -1},
        {u"12:30", 0x0C1E},
        {u"9:3", 0x0903},
        {u":", 0},
        {u"0000012:30", 0x0C1E},
        {u"99999999999:00", -1},  // no overflow into a valid hour
        {u"23:60", -1},
        {u"12:3:4", -3},
        {u"1:2:", -3},
        {u"12a0", -2},
        {u"-1:00", -2},
        {u"\uFF11\uFF12:00", -2},  // full-width digits are not digits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseScheduleTime(c.text), c.value) << std::string(c.text.begin(), c.text.end());
    }
    // FormatScheduleTime splits the packed value again: 0x0903 is hour 9 and minute 3, padded to
    // "09:03".
    EXPECT_EQ(FormatScheduleTime(0x0903), u"09:03");
}

// A second time that lies before the first is taken on the next day. So "20:00" to "00:00" is 4
// hours and valid, and "06:00" to "01:00" is 19 hours and too long. Equal times are 0 hours apart,
// so they are invalid. Text that is not a normalised time on either side is also invalid.
TEST(IsValidCirculationInterval, OneToSixHoursAcrossMidnight) {
    struct Case {
        const char16_t* from;
        const char16_t* to;
        bool valid;
    };
    const Case cases[] = {
        {u"00:00", u"01:00", true},  {u"00:00", u"00:59", false}, {u"00:00", u"06:00", true},
        {u"00:00", u"06:01", false}, {u"20:00", u"00:00", true},  {u"23:30", u"00:30", true},
        {u"06:00", u"01:00", false}, {u"12:00", u"12:00", false}, {u"xx", u"01:00", false},
        {u"01:00", u"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidCirculationInterval(c.from, c.to), c.valid)
            << std::string(c.from, c.from + 5) << " " << std::string(c.to, c.to + 2);
    }
}

// Each test drives the real pages through PageDriver while the PC clock is held at one fixed
// second.
class CirculationPageTest : public ::testing::Test {
  protected:
    void OpenTimes() { d_.Open(146, 145); }
    // All eight fields are written, and fields past the given times are emptied. Every long radio
    // is then cleared, and one is clicked only for an index of 0 or more, so -1 leaves none
    // checked.
    void Fill(std::vector<std::u16string> times, int longField = -1) {
        for (int i = 0; i < kCirculationFields; ++i) {
            const auto at = static_cast<std::size_t>(i);
            d_.page().UserEditText(kFirstCirculationField + i, at < times.size() ? times[at] : u"");
        }
        for (int i = 0; i < kCirculationFields; ++i) {
            d_.page().CheckButton(kFirstLongRadio + i, 0);
        }
        if (longField >= 0) {
            d_.page().UserClick(kFirstLongRadio + longField);
        }
        d_.Settle();
    }
    std::vector<std::u16string> Fields() const {
        std::vector<std::u16string> out;
        for (int i = 0; i < kCirculationFields; ++i) {
            out.push_back(d_.page().ItemText(kFirstCirculationField + i));
        }
        return out;
    }
    // CheckedRadioButton yields 0 when no radio in the range is checked, which is mapped to -1.
    // Otherwise the result is the radio's offset from the first.
    int CheckedLong() const {
        const int id = d_.page().CheckedRadioButton(kFirstLongRadio, kFirstLongRadio + 7);
        return id == 0 ? -1 : id - kFirstLongRadio;
    }

    ScopedClock clock_{[] { return std::int64_t{1700000000}; }};
    PageDriver d_;
};

// An empty message means the schedule must be sent. Otherwise Next must stay on page 146, show
// that message last and make no printer call. For the midnight case, 6:00 back to 1:00 is 19
// hours, so 501 is shown. A repeated time is dropped, so 22, 06, 02, 06, 10, 14, 18 still gives
// six times four hours apart. In the last case, 25:0 is the last non-empty field and fails to
// normalise, so 501 is reported although the other six times are valid.
TEST_F(CirculationPageTest, NextChecksTheTimesThenSetsTheClockAndTheSchedule) {
    struct Case {
        const char* name;
        std::vector<std::u16string> times;
        int longField;
        std::u16string message;  // empty: sent
    };
    const Case cases[] = {
        {"six every four hours", {u"0:00", u"4:00", u"8:00", u"12:00", u"16:00", u"20:00"}, 2, u""},
        {"the gap over midnight",
         {u"1:00", u"2:00", u"3:00", u"4:00", u"5:00", u"6:00"},
         0,
         d_.Text(501)},
        {"five times", {u"0:00", u"4:00", u"8:00", u"12:00", u"16:00"}, 0, d_.Text(505)},
        {"a repeated time counts once",
         {u"22:00", u"06:00", u"02:00", u"06:00", u"10:00", u"14:00", u"18:00"},
         4,
         u""},
        {"a repeat leaves five",
         {u"06:00", u"06:00", u"10:00", u"14:00", u"18:00", u"22:00"},
         0,
         d_.Text(505)},
        {"no radio", {u"0:00", u"4:00", u"8:00", u"12:00", u"16:00", u"20:00"}, -1, d_.Text(506)},
        {"the radio of an empty field",
         {u"0:00", u"4:00", u"8:00", u"12:00", u"16:00", u"20:00"},
         7,
         d_.Text(507)},
        {"a last field out of range",
         {u"0:00", u"4:00", u"8:00", u"12:00", u"16:00", u"20:00", u"25:0"},
         0,
         d_.Text(501)},
    };
    // Each case clears the recorded calls and prompts and reopens the page, so nothing from an
    // earlier case is counted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d_.tools->Reset();
        d_.prompts = {};
        OpenTimes();
        Fill(c.times, c.longField);
        d_.Next();
        if (!c.message.empty()) {
            EXPECT_EQ(d_.active(), 146);
            ASSERT_FALSE(d_.Boxes().empty());
            EXPECT_EQ(d_.Boxes().back(), c.message);
            EXPECT_TRUE(d_.tools->calls().empty());
            continue;
        }
        EXPECT_EQ(d_.active(), kStartPage);
        EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(502)}));
        // The printer runs the schedule by its clock: the clock goes first.
        EXPECT_EQ(d_.Operations(),
                  (std::vector<std::string>{"hvbidi_update_local_time",
                                            "hvbidi_update_circulation_schedule"}));
        // The schedule payload checked here is 68 bytes. Byte 0 holds the count, 6. Eight-byte
        // entries follow from byte 4, with the hour at offset 0, the minute at offset 1, and at
        // offset 4 a 2 for the long entry and 1 for the others. Byte 52, right after the sixth
        // entry, is 0.
        const auto bytes = d_.tools->calls("hvbidi_update_circulation_schedule")[0].bytes;
        ASSERT_EQ(bytes.size(), 68u);
        ASSERT_EQ(bytes[0], 6);
        // Entries come out sorted. In the first case the long radio is on field 2 (08:00). The
        // repeated-time case has its radio on field 4 (10:00), which sorts to third among 02 to
        // 22.
        const std::array<int, 6> hours =
            c.longField == 2 ? std::array{0, 4, 8, 12, 16, 20} : std::array{2, 6, 10, 14, 18, 22};
        for (std::size_t i = 0; i < 6; ++i) {
            const std::uint8_t* e = &bytes[4 + 8 * i];
            EXPECT_EQ(e[0], hours[i]);
            EXPECT_EQ(e[1], 0);
            EXPECT_EQ(e[4], i == 2 ? 2 : 1) << "entry " << i;  // the third is the long one
        }
        EXPECT_EQ(bytes[4 + 8 * 6], 0);
    }
}

// "12:3:4" has three parts and is emptied. The six remaining times are written back sorted into
// the first six fields, and the radio follows its time. ScriptOnce makes the schedule call fail
// once with 1003, so the page stays and shows text 217 with the code.
TEST_F(CirculationPageTest, NextWritesTheSortedListBackWithTheLongRadio) {
    OpenTimes();
    Fill({u"20:00", u"0:00", u"16:00", u"12:3:4", u"8:00", u"4:00", u"12:00"}, 4);
    d_.tools->ScriptOnce("hvbidi_update_circulation_schedule", {1003, std::nullopt, 0});
    d_.Next();
    EXPECT_EQ(d_.active(), 146);
    // 12:3:4 is emptied without a message; the printer's refusal is the one box.
    EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(217) + u" (1003)"}));
    EXPECT_EQ(Fields(), (std::vector<std::u16string>{u"00:00", u"04:00", u"08:00", u"12:00",
                                                     u"16:00", u"20:00", u"", u""}));
    EXPECT_EQ(CheckedLong(), 2);  // 08:00 moved from the fifth field to the third
    // The clock was set before the schedule failed.
    EXPECT_EQ(d_.tools->calls("hvbidi_update_local_time").size(), 1u);
}

// Before any typing only Back is offered. Three digits stay as typed but enable Next once settled.
// The fourth digit normalises the field to "08:00", and kTimeFieldLimit then refuses a sixth
// character. "2460" gives -1, so the field is emptied with message 503.
TEST_F(CirculationPageTest, TypingNormalisesAtTheFourthDigitAndOutOfRangeIsReported) {
    OpenTimes();
    EXPECT_EQ(d_.buttons(), wiz::kBack);
    auto& page = d_.page();
    for (const char16_t c : std::u16string(u"080")) {
        page.UserType(kFirstCirculationField, c);
    }
    EXPECT_EQ(page.ItemText(kFirstCirculationField), u"080");
    d_.Settle();
    EXPECT_EQ(d_.buttons(), wiz::kBack | wiz::kNext);
    page.UserType(kFirstCirculationField, u'0');
    EXPECT_EQ(page.ItemText(kFirstCirculationField), u"08:00");
    EXPECT_FALSE(page.UserType(kFirstCirculationField, u'1'));  // five characters at most

    for (const char16_t c : std::u16string(u"2460")) {
        page.UserType(kFirstCirculationField + 1, c);
    }
    EXPECT_EQ(page.ItemText(kFirstCirculationField + 1), u"");
    EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(503)}));
}

// Tab from the last field wraps to the first and Shift+Tab wraps back. Return moves forward like
// Tab. The field being left is normalised, so "930" becomes "09:30".
TEST_F(CirculationPageTest, TabEnterAndShiftTabCycleThroughTheFieldsNormalisingTheLeftOne) {
    OpenTimes();
    auto& page = d_.page();
    page.SetFocus(kFirstCirculationField + 7);
    page.UserEditText(kFirstCirculationField + 7, u"930");
    EXPECT_TRUE(page.UserKey(KeyEvent{vk::kTab}));
    EXPECT_EQ(page.focus(), kFirstCirculationField);
    EXPECT_EQ(page.ItemText(kFirstCirculationField + 7), u"09:30");
    EXPECT_TRUE(page.UserKey(KeyEvent{vk::kTab, true}));
    EXPECT_EQ(page.focus(), kFirstCirculationField + 7);
    page.SetFocus(kFirstCirculationField + 2);
    EXPECT_TRUE(page.UserKey(KeyEvent{vk::kReturn}));
    EXPECT_EQ(page.focus(), kFirstCirculationField + 3);

    // Releasing the mouse anywhere normalises every field.
    page.UserEditText(kFirstCirculationField + 4, u"7:5");
    page.UserMouse(hv::ui::Msg::LButtonUp, {5, 5});
    EXPECT_EQ(page.ItemText(kFirstCirculationField + 4), u"07:05");
}

// The fetched JSON maps each time to "normal" or "long". It fills the fields in order and checks
// the radio of the long time, here 18:30 at index 1. After an edit and Back, the next visit keeps
// the fields, and the second scripted fetch result does not replace them.
TEST_F(CirculationPageTest, TheStoredScheduleFillsTheFieldsOnTheFirstVisitOnly) {
    d_.tools->Script("hvbidi_fetch_circulation_schedule",
                     {0, R"({"06:00":"normal","18:30":"long"})", 0});
    d_.Open(145);
    d_.Next();
    ASSERT_EQ(d_.active(), 146);
    EXPECT_EQ(Fields(),
              (std::vector<std::u16string>{u"06:00", u"18:30", u"", u"", u"", u"", u"", u""}));
    EXPECT_EQ(CheckedLong(), 1);
    EXPECT_EQ(d_.buttons(), wiz::kBack | wiz::kNext);

    d_.page().UserEditText(kFirstCirculationField, u"07:00");
    d_.Settle();
    d_.Back();
    EXPECT_EQ(d_.active(), 145);
    d_.tools->Script("hvbidi_fetch_circulation_schedule", {0, R"({"01:00":"long"})", 0});
    d_.Next();
    EXPECT_EQ(Fields()[0], u"07:00");
    EXPECT_EQ(Fields()[1], u"18:30");
}

// On the cancel path, the first send fails with code 7, so the page stays and shows text 221 with
// the code. The second Next sends 68 zero bytes and returns to the start page with text 488.
TEST_F(CirculationPageTest, CancellingSendsAnEmptySchedule) {
    d_.Open(145);
    d_.page().UserClick(kCancelScheduleRadio);
    d_.Settle();
    d_.tools->ScriptOnce("hvbidi_update_circulation_schedule", {7, std::nullopt, 0});
    d_.Next();
    EXPECT_EQ(d_.active(), 145);
    EXPECT_EQ(d_.Boxes().back(), d_.Text(221) + u" (7)");
    d_.Next();
    EXPECT_EQ(d_.active(), kStartPage);
    EXPECT_EQ(d_.Boxes().back(), d_.Text(488));
    const auto calls = d_.tools->calls("hvbidi_update_circulation_schedule");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].bytes, std::vector<std::uint8_t>(68, 0));
    // A new visit starts on "set" again.
    d_.Open(145);
    EXPECT_EQ(d_.page().IsChecked(kSetScheduleRadio), 1);
}

}  // namespace
}  // namespace maintenance
