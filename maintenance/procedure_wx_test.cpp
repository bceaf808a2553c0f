// One page of each adjustment procedure as real windows under Xvfb, photographed, then closed
// with the sheet's Cancel button. One window per process: each procedure is a test of its own.
#include <gtest/gtest.h>

#include <string>

#include "app.h"
#include "hv/ui/prompts.h"
#include "hvtest/temp_root.h"
#include "hvtest/tool_double.h"
#include "pages.h"
#include "sheet.h"
#include "wx_shots.h"

namespace maintenance {
namespace {

// Shows one procedure page as the operator reaches it, photographs it and cancels.
class ProcedureSheet : public CYuktSheet {
  public:
    ProcedureSheet(CYuktToolApp& app, std::u16string_view caption, int page, std::string name)
        : CYuktSheet(app, caption), page_(page), name_(std::move(name)) {}
    bool OnInitDialog() override {
        shots::Script(*this, [this] { Step(); });
        return CYuktSheet::OnInitDialog();
    }
    void Step() {
        const int now = step_++;
        if (now == 0) {
            SetPreviousPage(kStartPage);
            JumpToPage(page_);
            return;
        }
        if (now == 1) {
            return;  // the page is laid out and painted, the deferred buttons arrive
        }
        if (now == 2) {
            ASSERT_EQ(activePage()->templateId(), page_);
            wxWindow* window = shots::Host().WindowOf(*activePage());
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->IsShownOnScreen());
            shot = shots::Folder() / ("maintenance_" + name_ + ".png");
            EXPECT_TRUE(hv::ui::SaveScreenshot(*this, shot));
            return;
        }
        shots::PressCancel(*this);
    }
    std::filesystem::path shot;

  private:
    int page_;
    std::string name_;
    int step_ = 0;
};

class ProcedureWindows : public shots::Windows {
  protected:
    void Photograph(int page, const std::string& name) {
        ASSERT_TRUE(started_) << "no display: run under xvfb-run";
        shots::SheetEnvironment env;
        ProcedureSheet sheet(env.app, env.caption, page, name);
        sheet.DoModal();
        ASSERT_FALSE(sheet.shot.empty());
        EXPECT_TRUE(std::filesystem::exists(sheet.shot));
        EXPECT_GT(std::filesystem::file_size(sheet.shot), 0u);
    }
};

TEST_F(ProcedureWindows, ColourHeadsCheckPattern) {
    Photograph(160, "colour_check_pattern");
}
TEST_F(ProcedureWindows, FiringHeadSelection) {
    Photograph(104, "firing_head_selection");
}
TEST_F(ProcedureWindows, AlignmentValues) {
    Photograph(115, "alignment_values");
}
TEST_F(ProcedureWindows, PlatenRollingResult) {
    Photograph(130, "platen_result");
}
TEST_F(ProcedureWindows, HeadPositionValues) {
    Photograph(153, "head_position_values");
}
TEST_F(ProcedureWindows, HeadReplacementInformation) {
    Photograph(123, "head_information");
}

}  // namespace
}  // namespace maintenance
