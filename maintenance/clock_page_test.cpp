// The printer clock page: the PC's local time on a one-second timer, and Next setting the
// printer's clock with the full 64-bit time.
#include "clock_page.h"

#include <gtest/gtest.h>

#include "page_driver_testing.h"

namespace maintenance {
namespace {

namespace wiz = hv::ui::wizard;

// 2100-01-01 00:00:00 UTC: past 32 bits.
constexpr std::int64_t kFarTime = 4102444800;

// TZ "JST-9" puts local time nine hours ahead of UTC, so kFarTime, which is midnight UTC, shows as
// 09:00. The clock returns now_, which the tests advance by hand.
class ClockPageTest : public ::testing::Test {
  protected:
    ScopedEnv zone_{"TZ", "JST-9"};
    std::int64_t now_ = kFarTime;
    ScopedClock clock_{[this] { return now_; }};
    PageDriver d_;
};

TEST_F(ClockPageTest, ShowsLocalHoursAndMinutesEverySecond) {
    d_.Open(144);
    EXPECT_EQ(d_.page().ItemText(kClockText), u"09:00");
    EXPECT_EQ(d_.page().ItemText(1285), d_.Text(482));
    EXPECT_EQ(d_.page().Item(1285)->textColor(), hv::ui::Rgb(255, 0, 0));
    EXPECT_EQ(d_.buttons(), wiz::kBack | wiz::kNext);
    // After 59 more seconds the clock still shows 09:00; one more second reaches 09:01.
    now_ += 59;
    d_.host.Advance(kClockPeriod);
    EXPECT_EQ(d_.page().ItemText(kClockText), u"09:00");  // seconds are not shown
    now_ += 1;
    d_.host.Advance(kClockPeriod);
    EXPECT_EQ(d_.page().ItemText(kClockText), u"09:01");
}

TEST_F(ClockPageTest, NextSetsThePrinterClockOrStaysOnTheError) {
    d_.Open(144);
    // The first update fails once with code 19. The page stays and shows text 224 with the code.
    // The retry succeeds and passes kFarTime as a single 64-bit integer.
    d_.tools->ScriptOnce("hvbidi_update_local_time", {19, std::nullopt, 0});
    d_.Next();
    EXPECT_EQ(d_.active(), 144);
    ASSERT_EQ(d_.Boxes().size(), 1u);
    EXPECT_EQ(d_.Boxes()[0], d_.Text(224) + u" (19)");

    d_.Next();
    EXPECT_EQ(d_.active(), kStartPage);
    ASSERT_EQ(d_.Boxes().size(), 2u);
    EXPECT_EQ(d_.Boxes()[1], u"Time has been set.\nReturn to Main screen.");
    const auto calls = d_.tools->calls("hvbidi_update_local_time");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].ints, (std::vector<std::int64_t>{kFarTime}));
}

TEST_F(ClockPageTest, DemonstrationSetsNothingAndBackReturnsToTheStart) {
    // In demo mode Next shows text 483 without any printer call. Back records 144 as the previous
    // page.
    d_.app.EnableDemoMode();
    d_.Open(144);
    d_.Next();
    EXPECT_EQ(d_.active(), kStartPage);
    EXPECT_EQ(d_.Boxes(), (std::vector<std::u16string>{d_.Text(483)}));
    EXPECT_TRUE(d_.tools->calls().empty());

    d_.Open(144);
    d_.Back();
    EXPECT_EQ(d_.active(), kStartPage);
    EXPECT_EQ(d_.sheet.State().previousPage, 144);
}

}  // namespace
}  // namespace maintenance
