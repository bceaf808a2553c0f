// The check-pattern page kind's Next: reset, send, and what a failure of either leaves.
#include "check_pattern_page.h"

#include <gtest/gtest.h>

#include <vector>

#include "app.h"
#include "hv/ui/host.h"
#include "hv/ui/prompts.h"
#include "hvtest/temp_root.h"
#include "hvtest/tool_double.h"
#include "sheet.h"

namespace maintenance {
namespace {

using Reset = CheckPatternStep::Reset;

class CheckPatternPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app_.Configure("/opt/hvq9/HVQ9Maintenance", u"");
        sheet_.SetPrinterName(u"HVQ-9");
        sheet_.SetJobSender([this](const std::u16string&, std::uint16_t id) {
            events_.push_back(id);
            return sendResult_;
        });
    }
    CheckPatternStep Step(Reset reset, int resetResult) {
        return {173, reset, [this, resetResult](CYuktSheet&) {
                    events_.push_back(0);  // 0 stands for the reset
                    return resetResult;
                }};
    }

    hvtest::TempRoot root_;
    hvtest::tool::ScopedDouble double_;
    hv::ui::HeadlessHost host_;
    hv::ui::ScopedHost scopedHost_{host_};
    hv::ui::ScriptedPrompts prompts_;
    hv::ui::ScopedPrompts scopedPrompts_{prompts_};
    CYuktToolApp app_;
    CYuktSheet sheet_{app_, u"HVQ9Maintenance"};
    std::vector<int> events_;
    int sendResult_ = 0;
};

TEST_F(CheckPatternPageTest, ResetsWhenAskedThenSends) {
    struct Case {
        Reset reset;
        bool ticked;
        std::vector<int> events;
    };
    const Case cases[] = {
        {Reset::Never, true, {173}},
        {Reset::Always, false, {0, 173}},
        {Reset::WhenTicked, false, {173}},
        {Reset::WhenTicked, true, {0, 173}},
    };
    for (const Case& c : cases) {
        events_.clear();
        EXPECT_EQ(CheckPatternNext(sheet_, Step(c.reset, 0), c.ticked), 0);
        EXPECT_EQ(events_, c.events);
    }
    EXPECT_TRUE(prompts_.boxes().empty());
}

TEST_F(CheckPatternPageTest, FailedResetSendsNothingAndFailedSendStays) {
    EXPECT_EQ(CheckPatternNext(sheet_, Step(Reset::Always, 1004), false), -1);
    EXPECT_EQ(events_, std::vector<int>{0});
    sendResult_ = -1;  // the job is missing
    EXPECT_EQ(CheckPatternNext(sheet_, Step(Reset::Never, 0), false), -1);
    ASSERT_EQ(prompts_.boxes().size(), 2u);
    EXPECT_TRUE(prompts_.boxes()[1].text.ends_with(u"(-1)"));
}

}  // namespace
}  // namespace maintenance
