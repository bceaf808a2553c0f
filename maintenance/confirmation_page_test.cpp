// The confirmation page kind entered from the start page and again by Back.
#include "confirmation_page.h"

#include <gtest/gtest.h>

#include "platform/ui/sheet.h"

namespace maintenance {
namespace {

namespace wiz = hv::ui::wizard;

TEST(ConfirmationPage, FromTheStartPageStartsClearAndBackKeepsTheTick) {
    ConfirmationPageState page;
    EXPECT_EQ(page.OnSetActive(101), wiz::kBack);
    EXPECT_FALSE(page.ticked());
    EXPECT_EQ(page.OnToggle(true), wiz::kBack | wiz::kNext);
    // Back from the next page: the tick and Next stay.
    EXPECT_EQ(page.OnSetActive(-1), std::nullopt);
    EXPECT_TRUE(page.ticked());
    EXPECT_EQ(page.OnToggle(false), wiz::kBack);
    EXPECT_EQ(page.OnToggle(true), wiz::kBack | wiz::kNext);
    // A new visit from the start page clears it again.
    EXPECT_EQ(page.OnSetActive(101), wiz::kBack);
    EXPECT_FALSE(page.ticked());
}

}  // namespace
}  // namespace maintenance
