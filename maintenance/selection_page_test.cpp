// The selection page kind over the firing heads of the wizard state.
#include "selection_page.h"

#include <gtest/gtest.h>

#include "headless_sheet.h"
#include "hv/ui/sheet.h"

namespace maintenance {
namespace {

TEST(SelectionPage, LabelsFollowTheDoneFlagsAndNextStoresTheChoice) {
    HeadlessSheet fixture;
    CYuktSheet& sheet = fixture.sheet;

    SelectionPageState page({4,
                             [](const CYuktSheet& s, int head) { return s.IsFiringHeadDone(head); },
                             // The first head not done yet.
                             [](const CYuktSheet& s, int) {
                                 for (int h = 0; h < 4; ++h) {
                                     if (!s.IsFiringHeadDone(h)) {
                                         return h;
                                     }
                                 }
                                 return 0;
                             },
                             [](CYuktSheet& s, int head) { s.SetFiringHeadIndex(head); }});

    sheet.SetFiringHeadIndex(0);
    sheet.MarkFiringHeadDone();
    EXPECT_EQ(page.OnSetActive(sheet, 103), hv::ui::wizard::kBack | hv::ui::wizard::kNext);
    EXPECT_EQ(page.labels(),
              (std::vector<unsigned>{kDoneText, kNotDoneText, kNotDoneText, kNotDoneText}));
    EXPECT_EQ(page.choice(), 1);
    EXPECT_EQ(page.cameFrom(), 103);
    page.Choose(3);
    page.Choose(4);  // no such radio
    EXPECT_EQ(page.OnWizardNext(sheet), 0);
    EXPECT_EQ(sheet.GetFiringHeadIndex(), 3);
}

}  // namespace
}  // namespace maintenance
