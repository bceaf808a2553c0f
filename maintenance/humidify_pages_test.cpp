// The humidification pages: the day rows and their editing rules, Next's validation as a table,
// the record sent after the clock, the cancel path, demonstration values and the extension page
// with a printer value outside 1 to 3.
#include "humidify_pages.h"

#include <gtest/gtest.h>

#include "clock_page.h"
#include "page_driver_testing.h"

namespace maintenance {
namespace {

namespace wiz = hv::ui::wizard;
using Ints = std::vector<std::int64_t>;

// Day indices into the seven rows of check box, start field and end field. Row 0 is Sunday, as the
// "Sun." label checked in DayChecksEnableTheirFieldsAndNext shows.
constexpr int kMonday = 1;
constexpr int kWednesday = 3;

// Each test gets a fresh PageDriver and a clock pinned at 1700000000, so the local-time update can
// be compared as an exact number.
class HumidifyPageTest : public ::testing::Test {
  protected:
    // Page 148 reached from 147 with the printer's schedule.
    void OpenDays(const char* schedule = "{}") {
        // The schedule fetch is scripted before Open, so the Next from 147 finds it. The default
        // "{}" leaves every day unticked.
        d_.tools->Script("hvbidi_fetch_humidify_schedule", {0, schedule, 0});
        d_.Open(147);
        d_.Next();
        // An ASSERT inside a void helper returns only from the helper. The calling test then
        // carries on with whatever page is active.
        ASSERT_EQ(d_.active(), 148);
    }
    // The check box is clicked only when its state differs from `on`, so calling SetDay twice with
    // the same value never toggles the day back. Both fields are always overwritten, with empty
    // text when no time is given, and Settle follows the edits.
    void SetDay(int day, bool on, std::u16string_view start = u"", std::u16string_view end = u"") {
        auto& page = d_.page();
        if ((page.IsChecked(kFirstDayCheck + day) != 0) != on) {
            page.UserClick(kFirstDayCheck + day);
        }
        page.UserEditText(kFirstStartField + day, start);
        page.UserEditText(kFirstEndField + day, end);
        d_.Settle();
    }
    std::u16string Start(int day) const { return d_.page().ItemText(kFirstStartField + day); }
    std::u16string End(int day) const { return d_.page().ItemText(kFirstEndField + day); }

    // The local-time call must carry exactly this value, as the EXPECT on the local-time call in
    // the Next table test checks.
    ScopedClock clock_{[] { return std::int64_t{1700000000}; }};
    PageDriver d_;
};

// Case messages: 448 is a missing start or end, and 449 is an end not after its start. Equal times
// count as 449, so the end must be strictly later.
TEST_F(HumidifyPageTest, NextValidatesEveryTickedDayBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        std::u16string start, end;
        std::uint32_t message;
    };
    const Case cases[] = {
        {"no end", u"09:00", u"", 448},
        {"no start", u"", u"17:00", 448},
        {"end before start", u"18:00", u"08:00", 449},
        {"equal", u"12:00", u"12:00", 449},
        {"valid", u"09:00", u"17:59", 0},
    };
    OpenDays();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tool record and prompts are cleared, and 148 is reopened with 147 behind it, so no
        // case sees the calls or boxes of the one before.
        d_.tools->Reset();
        d_.prompts = {};
        d_.Open(148, 147);
        SetDay(kMonday, true, c.start, c.end);
        d_.Next();
        if (c.message != 0) {
            EXPECT_EQ(d_.active(), 148);
            EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(c.message)}));
            // A day that fails validation stops the whole Next: not even the local time is sent.
            EXPECT_TRUE(d_.tools->calls().empty());
            continue;
        }
        EXPECT_EQ(d_.active(), 149);
        EXPECT_TRUE(d_.Boxes().empty());
        // The order is clock first, then the schedule, then the extension fetch that prepares page
        // 149.
        EXPECT_EQ(d_.Operations(), (std::vector<std::string>{"hvbidi_update_local_time",
                                                             "hvbidi_update_humidify_schedule",
                                                             "hvbidi_fetch_humidify_extension"}));
        EXPECT_EQ(d_.tools->calls("hvbidi_update_local_time")[0].ints, (Ints{1700000000}));
        // The record is 68 bytes, with byte 0 holding the day count 7. Monday's entry starts at 4
        // + 8*1 = 12: its day index is at bytes 12..15 and its times at 16..19 are 9, 0, 17, 59.
        // The last entry ends at 4 + 8*7 = 60, and bytes 60..67 stay zero.
        const auto bytes = d_.tools->calls("hvbidi_update_humidify_schedule")[0].bytes;
        ASSERT_EQ(bytes.size(), 68u);
        EXPECT_EQ(bytes[0], 7);
        for (int day = 0; day < 7; ++day) {
            const std::uint8_t* e = &bytes[static_cast<std::size_t>(4 + 8 * day)];
            EXPECT_EQ(e[0], day);  // the day index, little-endian int32
            const std::vector<std::uint8_t> times(e + 4, e + 8);
            const std::vector<std::uint8_t> want = day == kMonday
                                                       ? std::vector<std::uint8_t>{9, 0, 17, 59}
                                                       : std::vector<std::uint8_t>(4, 0xFF);
            EXPECT_EQ(times, want);
        }
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 60, bytes.end()),
                  std::vector<std::uint8_t>(8, 0));
    }
}

// Only the End field's text changes while it has focus; Next must still read and normalise it, so
// "9:3" becomes "09:03". A reply of 19 to the local time then shows message 224 with "(19)" and
// sends no schedule.
TEST_F(HumidifyPageTest, TheFocusedFieldIsReadBeforeNextAndJunkCountsAsMissing) {
    OpenDays();
    SetDay(kWednesday, true, u"08:00", u"");
    auto& page = d_.page();
    page.SetFocus(kFirstEndField + kWednesday);
    page.UserEditText(kFirstEndField + kWednesday, u"9:3");
    d_.Settle();
    // ScriptOnce fails only the next local-time call. The second Next never reaches it, because
    // the junk time fails validation first.
    d_.tools->ScriptOnce("hvbidi_update_local_time", {19, std::nullopt, 0});
    d_.Next();
    EXPECT_EQ(End(kWednesday), u"09:03");
    EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(224) + u" (19)"}));
    EXPECT_TRUE(d_.tools->calls("hvbidi_update_humidify_schedule").empty());

    d_.prompts = {};
    // Three colon-separated parts are not a time: the field is cleared and reported with 448, the
    // same as a missing time.
    page.UserEditText(kFirstEndField + kWednesday, u"1:2:3");
    d_.Settle();
    d_.Next();
    EXPECT_EQ(End(kWednesday), u"");
    EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(448)}));
}

// Typed digits stay raw until the fourth, which makes "12:30". A fifth character is refused, and
// "2400" is rejected with message 503, leaving the field empty.
TEST_F(HumidifyPageTest, TypingAndLeavingAFieldNormaliseIt) {
    OpenDays();
    SetDay(kMonday, true);
    auto& page = d_.page();
    const int field = kFirstStartField + kMonday;
    page.SetFocus(field);
    for (const char16_t c : std::u16string(u"123")) {
        page.UserType(field, c);
    }
    EXPECT_EQ(page.ItemText(field), u"123");
    page.UserType(field, u'0');
    EXPECT_EQ(page.ItemText(field), u"12:30");
    EXPECT_FALSE(page.UserType(field, u'0'));  // at most five characters

    page.UserEditText(field, u"2400");
    EXPECT_EQ(page.ItemText(field), u"");
    EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(503)}));

    // Enter moves on like Tab; the field left behind is normalised.
    page.UserEditText(field, u"7:5");
    EXPECT_TRUE(page.UserKey(hv::ui::KeyEvent{hv::ui::vk::kReturn}));
    EXPECT_EQ(page.focus(), kFirstEndField + kMonday);
    EXPECT_EQ(page.ItemText(field), u"07:05");
}

TEST_F(HumidifyPageTest, DayChecksEnableTheirFieldsAndNext) {
    // The schedule keys are day indices and the values are "start,end". ",17:00" ticks day 2 with
    // only an end time, and day 1, absent from the schedule, stays unticked with its fields
    // disabled.
    OpenDays(R"({"0":"06:00,07:30","2":",17:00"})");
    auto& page = d_.page();
    EXPECT_EQ(page.IsChecked(kFirstDayCheck), 1);
    EXPECT_EQ(Start(0), u"06:00");
    EXPECT_EQ(End(0), u"07:30");
    EXPECT_EQ(page.IsChecked(kFirstDayCheck + 2), 1);
    EXPECT_EQ(Start(2), u"");
    EXPECT_EQ(End(2), u"17:00");
    EXPECT_EQ(page.IsChecked(kFirstDayCheck + 1), 0);
    EXPECT_FALSE(page.Item(kFirstStartField + 1)->enabled());
    EXPECT_EQ(page.ItemText(kFirstDayCheck), u"Sun.");
    EXPECT_EQ(page.ItemText(kFirstDayCheck + 6), u"Sat.");
    EXPECT_EQ(d_.buttons(), wiz::kBack | wiz::kNext);

    // The same times are rewritten while unticking, so day 0 keeps its text in disabled fields.
    SetDay(0, false, u"06:00", u"07:30");
    SetDay(2, false);
    EXPECT_FALSE(page.Item(kFirstEndField)->enabled());
    EXPECT_EQ(d_.buttons(), wiz::kBack);
    // Back to 147 and on again: the page keeps what the operator left.
    d_.Back();
    EXPECT_EQ(d_.active(), 147);
    // The new schedule names day 4, yet after coming back the page still shows what the operator
    // left: day 4 unticked and day 0's start unchanged.
    d_.tools->Script("hvbidi_fetch_humidify_schedule", {0, R"({"4":"01:00,02:00"})", 0});
    d_.Next();
    EXPECT_EQ(page.IsChecked(kFirstDayCheck + 4), 0);
    EXPECT_EQ(Start(0), u"06:00");
    EXPECT_EQ(d_.buttons(), wiz::kBack);
}

// In demo mode no printer call is made. Monday and Wednesday show 09:00 to 17:59, and page 149
// preselects extension 2 under "Step 3:".
TEST_F(HumidifyPageTest, DemonstrationShowsMondayAndWednesdayAndOneHour) {
    d_.app.EnableDemoMode();
    d_.Open(147);
    d_.Next();
    ASSERT_EQ(d_.active(), 148);
    for (int day = 0; day < 7; ++day) {
        const bool on = day == kMonday || day == kWednesday;
        EXPECT_EQ(d_.page().IsChecked(kFirstDayCheck + day), on ? 1 : 0) << day;
        EXPECT_EQ(Start(day), on ? u"09:00" : u"");
        EXPECT_EQ(End(day), on ? u"17:59" : u"");
    }
    d_.Next();
    ASSERT_EQ(d_.active(), 149);
    EXPECT_EQ(d_.page().IsChecked(kExtensionRadioBase + 2), 1);
    EXPECT_EQ(d_.page().ItemText(kExtensionTitle), u"Step 3:");
    EXPECT_TRUE(d_.tools->calls().empty());
}

// The cancel choice on 147 sends the schedule update. The scripted 1009 keeps the page with
// message 219 "(1009)". The retry sends 68 zero bytes and jumps straight to 149, titled "Step 2:",
// with the fetched extension 3 checked.
TEST_F(HumidifyPageTest, CancellingIsCheckedAndGoesStraightToTheExtension) {
    d_.Open(147);
    d_.page().UserClick(kCancelHumidifyRadio);
    d_.tools->ScriptOnce("hvbidi_update_humidify_schedule", {1009, std::nullopt, 0});
    d_.Next();
    EXPECT_EQ(d_.active(), 147);
    EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(219) + u" (1009)"}));

    d_.tools->Script("hvbidi_fetch_humidify_extension", {0, std::nullopt, 3});
    d_.Next();
    ASSERT_EQ(d_.active(), 149);
    EXPECT_EQ(d_.page().ItemText(kExtensionTitle), u"Step 2:");
    EXPECT_EQ(d_.page().IsChecked(kExtensionRadioBase + 3), 1);
    const auto sent = d_.tools->calls("hvbidi_update_humidify_schedule");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].bytes, std::vector<std::uint8_t>(68, 0));

    // Back reads the extension again and returns to where the page was reached from.
    d_.Back();
    EXPECT_EQ(d_.active(), 147);
    EXPECT_EQ(d_.tools->calls("hvbidi_fetch_humidify_extension").size(), 2u);
    EXPECT_EQ(d_.page().IsChecked(kCancelHumidifyRadio), 1);  // the choice is kept
}

// A fetched extension of 7 matches none of the radios 1 to 3. Nothing is checked and Next is
// disabled, and even the Next command neither advances nor sends anything.
TEST_F(HumidifyPageTest, AnExtensionOutsideOneToThreeWaitsForAChoiceAndTheUpdateIsChecked) {
    d_.tools->Script("hvbidi_fetch_humidify_extension", {0, std::nullopt, 7});
    OpenDays();
    SetDay(kMonday, true, u"09:00", u"10:00");
    d_.Next();
    ASSERT_EQ(d_.active(), 149);
    auto& page = d_.page();
    EXPECT_EQ(page.CheckedRadioButton(kExtensionRadioBase + 1, kExtensionRadioBase + 3), 0);
    EXPECT_EQ(d_.buttons(), wiz::kBack);
    d_.sheet.Command(hv::ui::kIdWizNext);  // Next as a command, past the disabled button
    EXPECT_EQ(d_.active(), 149);
    EXPECT_TRUE(d_.tools->calls("hvbidi_update_humidify_extension").empty());

    // Choosing 3 enables Next. The scripted 1003 keeps 149 with message 217 "(1003)", and the
    // retry reaches the start page with message 468, the second call carrying 3.
    page.UserClick(kExtensionRadioBase + 3);
    d_.Settle();
    EXPECT_EQ(d_.buttons(), wiz::kBack | wiz::kNext);
    d_.tools->ScriptOnce("hvbidi_update_humidify_extension", {1003, std::nullopt, 0});
    d_.Next();
    EXPECT_EQ(d_.active(), 149);
    EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(217) + u" (1003)"}));
    d_.Next();
    EXPECT_EQ(d_.active(), kStartPage);
    EXPECT_EQ(d_.Boxes().back(), d_.Text(468));
    const auto sent = d_.tools->calls("hvbidi_update_humidify_extension");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].ints, (Ints{3}));
}

}  // namespace
}  // namespace maintenance
