// The check-pattern page kind's Next: reset, send, and what a failure of either leaves.
#include "check_pattern_page.h"

#include <gtest/gtest.h>

#include <vector>

#include "headless_sheet_testing.h"

namespace maintenance {
namespace {

using Reset = CheckPatternStep::Reset;

class CheckPatternPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sheet_.State().printerName = u"HVQ-9";
        // Records each sent id in events_ and answers with sendResult_, so a test can fail the
        // send by changing that value.
        sheet_.Printer().SetJobSender([this](const std::u16string&, std::uint16_t id) {
            events_.push_back(id);
            return sendResult_;
        });
    }
    // Job 173 with a reset that records 0 in events_ and returns resetResult, so the order of
    // reset and send shows in events_.
    CheckPatternStep Step(Reset reset, int resetResult) {
        return {173, reset, [this, resetResult](PrinterOperations&) {
                    events_.push_back(0);  // 0 stands for the reset
                    return resetResult;
                }};
    }

    HeadlessSheet h_;
    CYuktSheet& sheet_ = h_.sheet;
    hv::ui::ScriptedPrompts& prompts_ = h_.prompts;
    std::vector<int> events_;
    int sendResult_ = 0;
};

TEST_F(CheckPatternPageTest, ResetsWhenAskedThenSends) {
    struct Case {
        Reset reset;
        bool ticked;
        std::vector<int> events;
    };
    // Never ignores a ticked box, Always resets without one, and WhenTicked resets only when
    // ticked.
    const Case cases[] = {
        {Reset::Never, true, {173}},
        {Reset::Always, false, {0, 173}},
        {Reset::WhenTicked, false, {173}},
        {Reset::WhenTicked, true, {0, 173}},
    };
    for (const Case& c : cases) {
        events_.clear();
        EXPECT_EQ(CheckPatternNext(sheet_.Context(), Step(c.reset, 0), c.ticked), 0);
        EXPECT_EQ(events_, c.events);
    }
    EXPECT_TRUE(prompts_.boxes().empty());
}

TEST_F(CheckPatternPageTest, FailedResetSendsNothingAndFailedSendStays) {
    // The reset returns 1004, so only the reset event is recorded and nothing is sent.
    EXPECT_EQ(CheckPatternNext(sheet_.Context(), Step(Reset::Always, 1004), false), -1);
    EXPECT_EQ(events_, std::vector<int>{0});
    sendResult_ = -1;  // the job is missing
    EXPECT_EQ(CheckPatternNext(sheet_.Context(), Step(Reset::Never, 0), false), -1);
    // One message box per failure; the second ends with the send's code in parentheses.
    ASSERT_EQ(prompts_.boxes().size(), 2u);
    EXPECT_TRUE(prompts_.boxes()[1].text.ends_with(u"(-1)"));
}

}  // namespace
}  // namespace maintenance
