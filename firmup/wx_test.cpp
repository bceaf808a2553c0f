// The firmware wizard as real windows under Xvfb in demonstration mode: the first page and
// the finish page photographed, then the sheet closed with Finish.
#include <gtest/gtest.h>

#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "hv/ui/prompts.h"
#include "hv/ui/wx_host.h"
#include "hv/ui/wx_shots.h"
#include "hvtest/temp_root.h"
#include "hvtest/tool_double.h"
#include "sheet.h"

namespace firmup {
namespace {

constexpr std::uintptr_t kStepTimer = 900;
constexpr std::uintptr_t kWatchdog = 901;

// One sheet per shot, opened on the page it photographs.
class PhotographedSheet : public CFirmUpSheet {
  public:
    PhotographedSheet(CHVFirmUpApp& app, int page, std::string shot)
        : CFirmUpSheet(app, u"HVQ-9 Update"), page_(page), shot_(std::move(shot)) {
        SetStartPage(IndexOfTemplate(page));
    }
    bool OnInitDialog() override {
        On(hv::ui::Msg::Timer, static_cast<int>(kStepTimer),
           [this](const hv::ui::Message&) { Step(); });
        On(hv::ui::Msg::Timer, static_cast<int>(kWatchdog), [this](const hv::ui::Message&) {
            ADD_FAILURE() << "the script did not finish";
            EndDialog(hv::ui::kModalFailed);
        });
        SetTimer(kStepTimer, 300);
        SetTimer(kWatchdog, 20000);
        return CFirmUpSheet::OnInitDialog();
    }
    void Step() {
        auto& host = static_cast<hv::ui::WxHost&>(hv::ui::CurrentHost());
        const int now = step_++;
        if (now < 2)
            return;  // the windows settle and the deferred buttons arrive
        KillTimer(kStepTimer);
        EXPECT_EQ(activePage()->templateId(), page_);
        const int shown = page_ == kFinishPage ? hv::ui::kIdWizFinish : hv::ui::kIdWizNext;
        EXPECT_TRUE(host.WidgetOf(*this, shown)->IsEnabled());
        photographed = !hv::ui::shots::Take(*this, shot_).empty();
        EndDialog(hv::ui::kIdCancel);
    }
    bool photographed = false;

  private:
    int page_;
    std::string shot_;
    int step_ = 0;
};

class FirmUpWindows : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { started_ = hv::ui::shots::StartWindows("firmup_wx_test"); }
    static void TearDownTestSuite() { hv::ui::StopWindowSystem(); }
    static bool started_;
};
bool FirmUpWindows::started_ = false;

void Photograph(int page, const char* file) {
    hvtest::TempRoot root;
    hvtest::tool::ScopedDouble library;
    hv::ui::WxHost host;
    host.SetAssets(&FirmUpAssets());
    hv::ui::ScopedHost scopedHost(host);
    hv::ui::ScriptedPrompts prompts;
    hv::ui::ScopedPrompts scopedPrompts(prompts);
    CHVFirmUpApp app;
    app.Configure("/opt/hvq9/HVQ9FirmwareUpdate", u"-demo");
    PhotographedSheet sheet(app, page, file);
    sheet.DoModal();
    EXPECT_TRUE(sheet.photographed);
    EXPECT_GT(std::filesystem::file_size(hv::ui::shots::PathOf(file)), 0u);
    EXPECT_TRUE(library->calls().empty());
}

TEST_F(FirmUpWindows, FilePageIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    Photograph(kFilePage, "firmup_file_page.png");
}

TEST_F(FirmUpWindows, FinishPageIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    Photograph(kFinishPage, "firmup_finish_page.png");
}

}  // namespace
}  // namespace firmup
