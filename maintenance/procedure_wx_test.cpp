// One page of each adjustment procedure as real windows under Xvfb, photographed, then closed
// with the sheet's Cancel button. One window per process: each procedure is a test of its own.
#include <gtest/gtest.h>

#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app.h"
#include "hv/ui/prompts.h"
#include "hv/ui/wx_host.h"
#include "hvtest/temp_root.h"
#include "hvtest/tool_double.h"
#include "pages.h"
#include "sheet.h"

namespace maintenance {
namespace {

constexpr std::uintptr_t kStepTimer = 900;
constexpr std::uintptr_t kWatchdog = 901;

std::filesystem::path ShotFolder() {
    const char* dir = std::getenv("HVQ9_UI_SHOTS");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

// Shows one procedure page as the operator reaches it, photographs it and cancels.
class ProcedureSheet : public CYuktSheet {
  public:
    ProcedureSheet(CYuktToolApp& app, std::u16string_view caption, int page, std::string name)
        : CYuktSheet(app, caption), page_(page), name_(std::move(name)) {}
    bool OnInitDialog() override {
        On(hv::ui::Msg::Timer, static_cast<int>(kStepTimer),
           [this](const hv::ui::Message&) { Step(); });
        On(hv::ui::Msg::Timer, static_cast<int>(kWatchdog), [this](const hv::ui::Message&) {
            ADD_FAILURE() << "the script did not finish";
            EndDialog(hv::ui::kModalFailed);
        });
        SetTimer(kStepTimer, 300);
        SetTimer(kWatchdog, 20000);
        return CYuktSheet::OnInitDialog();
    }
    void Step() {
        auto& host = static_cast<hv::ui::WxHost&>(hv::ui::CurrentHost());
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
            wxWindow* window = host.WindowOf(*activePage());
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->IsShownOnScreen());
            shot = ShotFolder() / ("maintenance_" + name_ + ".png");
            EXPECT_TRUE(hv::ui::SaveScreenshot(*this, shot));
            return;
        }
        KillTimer(kStepTimer);
        wxWindow* cancel = host.WidgetOf(*this, hv::ui::kIdCancel);
        ASSERT_NE(cancel, nullptr);
        wxCommandEvent e(wxEVT_BUTTON, cancel->GetId());
        e.SetEventObject(cancel);
        cancel->ProcessWindowEvent(e);
    }
    std::filesystem::path shot;

  private:
    int page_;
    std::string name_;
    int step_ = 0;
};

class ProcedureWindows : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        int argc = 1;
        static char name[] = "maintenance_procedure_wx_test";
        char* argv[] = {name, nullptr};
        started_ = hv::ui::StartWindowSystem(argc, argv);
    }
    static void TearDownTestSuite() { hv::ui::StopWindowSystem(); }

    void Photograph(int page, const std::string& name) {
        ASSERT_TRUE(started_) << "no display: run under xvfb-run";
        hvtest::TempRoot root;
        hvtest::tool::ScopedDouble library;
        hv::ui::WxHost host;
        host.SetAssets(&MaintenanceAssets());
        hv::ui::ScopedHost scopedHost(host);
        hv::ui::ScriptedPrompts prompts;
        hv::ui::ScopedPrompts scopedPrompts(prompts);
        CYuktToolApp app;
        app.Configure("/opt/hvq9/HVQ9Maintenance", u"");
        app.EnableDemoMode();
        std::u16string caption;
        LoadLangString(258, caption);
        ProcedureSheet sheet(app, caption, page, name);
        sheet.DoModal();
        ASSERT_FALSE(sheet.shot.empty());
        EXPECT_TRUE(std::filesystem::exists(sheet.shot));
        EXPECT_GT(std::filesystem::file_size(sheet.shot), 0u);
    }
    static bool started_;
};
bool ProcedureWindows::started_ = false;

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
