// The selection page kind over the firing heads of the wizard state.
#include "selection_page.h"

#include <gtest/gtest.h>

#include "headless_sheet_testing.h"
#include "platform/ui/sheet.h"

namespace maintenance {
namespace {

TEST(SelectionPage, LabelsFollowTheDoneFlagsAndNextStoresTheChoice) {
    WizardState state;

    SelectionPageState page(
        {4, [](const WizardState& s, int head) { return HeadFlag(s.firingDone, head); },
         // The first head not done yet.
         [](const WizardState& s, int) {
             for (int h = 0; h < 4; ++h) {
                 if (!HeadFlag(s.firingDone, h)) {
                     return h;
                 }
             }
             return 0;
         },
         [](WizardState& s, int head) { s.firingHead = head; }});

    state.firingHead = 0;
    SetHeadFlag(state.firingDone, state.firingHead, true);
    EXPECT_EQ(page.OnSetActive(state, 103), hv::ui::wizard::kBack | hv::ui::wizard::kNext);
    EXPECT_EQ(page.labels(),
              (std::vector<unsigned>{kDoneText, kNotDoneText, kNotDoneText, kNotDoneText}));
    EXPECT_EQ(page.choice(), 1);
    EXPECT_EQ(page.cameFrom(), 103);
    page.Choose(3);
    page.Choose(4);  // no such radio
    EXPECT_EQ(page.OnWizardNext(state), 0);
    EXPECT_EQ(state.firingHead, 3);
}

}  // namespace
}  // namespace maintenance
