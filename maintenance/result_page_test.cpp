// The result page kind's answers and the value entry's way back.
#include "result_page.h"

#include <gtest/gtest.h>

#include "hv/ui/sheet.h"

namespace maintenance {
namespace {

namespace wiz = hv::ui::wizard;

TEST(ResultPage, YesThenNoLeavesOnlyBackAndOffersReAdjust) {
    ResultPageState page;
    EXPECT_EQ(page.OnSetActive(), wiz::kBack);
    EXPECT_FALSE(page.yes() || page.no() || page.reAdjustShown() || page.hintShown());

    EXPECT_EQ(page.OnYes(), wiz::kBack | wiz::kNext);
    EXPECT_TRUE(page.hintShown());
    EXPECT_FALSE(page.reAdjustShown());

    EXPECT_EQ(page.OnNo(), wiz::kBack);
    EXPECT_FALSE(page.yes());
    EXPECT_FALSE(page.hintShown());
    EXPECT_TRUE(page.reAdjustShown());

    // Coming back clears the answer the operator gave last time.
    EXPECT_EQ(page.OnSetActive(), wiz::kBack);
    EXPECT_FALSE(page.no() || page.reAdjustShown());
}

TEST(ResultPage, ValueEntryBackReturnsToTheResultOnlyAfterReAdjust) {
    EXPECT_EQ(ValueEntryBack(164, 164), 164);  // reached with Re-adjust
    EXPECT_EQ(ValueEntryBack(161, 164), 0);    // reached in the ordinary order
    EXPECT_EQ(ValueEntryBack(-1, 164), 0);
}

}  // namespace
}  // namespace maintenance
