// The value-entry page kind: middle items on every visit, the update it calls, and Back after
// Re-adjust.
#include "value_entry_page.h"

#include <gtest/gtest.h>

#include <vector>

#include "headless_sheet_testing.h"

namespace maintenance {
namespace {

class ValueEntryPageTest : public ::testing::Test {
  protected:
    HeadlessSheet h_;
    CYuktSheet& sheet_ = h_.sheet;
    hv::ui::ScriptedPrompts& prompts_ = h_.prompts;
    std::vector<int> sent_;
    int result_ = 0;
};

TEST_F(ValueEntryPageTest, MiddleItemsAgainOnEveryVisitAndNextUpdatesWithTheChoice) {
    ValueEntryPageState page(
        {{9, 9, 5}, 164, [this](PrinterOperations&, std::span<const int> picked) {
             sent_.assign(picked.begin(), picked.end());
             return result_;
         }});
    page.OnSetActive(162);
    EXPECT_EQ(std::vector<int>(page.selection().begin(), page.selection().end()),
              (std::vector<int>{4, 4, 2}));
    page.Select(0, 8);
    page.Select(2, 5);  // outside the list: ignored
    page.Select(7, 1);  // no such combo box
    EXPECT_EQ(page.OnWizardNext(sheet_.Context()), 0);
    EXPECT_EQ(sent_, (std::vector<int>{8, 4, 2}));
    EXPECT_EQ(page.OnWizardBack(), 0);  // entered in the ordinary order

    result_ = 1004;
    EXPECT_EQ(page.OnWizardNext(sheet_.Context()), -1);
    EXPECT_EQ(prompts_.boxes().size(), 1u);

    // Re-adjust from the result page: back returns there, and the choice starts afresh.
    page.OnSetActive(164);
    EXPECT_EQ(page.OnWizardBack(), 164);
    EXPECT_EQ(page.selection()[0], 4);
}

}  // namespace
}  // namespace maintenance
