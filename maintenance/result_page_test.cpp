// The result page kind's answers.
#include "result_page.h"

#include <gtest/gtest.h>

#include "platform/ui/sheet.h"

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

}  // namespace
}  // namespace maintenance
