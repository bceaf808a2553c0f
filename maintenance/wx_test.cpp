// The maintenance wizard's first page as real windows under Xvfb, photographed, then closed
// with its Cancel button.
#include <gtest/gtest.h>

#include "app.h"
#include "hv/ui/prompts.h"
#include "hvtest/temp_root.h"
#include "hvtest/tool_double.h"
#include "pages.h"
#include "sheet.h"
#include "wx_shots.h"

namespace maintenance {
namespace {

using shots::kStepTimer;

class PhotographedSheet : public CYuktSheet {
  public:
    using CYuktSheet::CYuktSheet;
    bool OnInitDialog() override {
        shots::Script(*this, [this] { Step(); });
        return CYuktSheet::OnInitDialog();
    }
    void Step() {
        auto& host = shots::Host();
        const int now = step++;
        if (now == 0) {
            return;  // the windows settle and the deferred buttons arrive
        }
        if (now == 1) {
            wxWindow* page = host.WindowOf(*pages()[0]);
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(page->IsShownOnScreen());
            EXPECT_EQ(wizardButtons(), hv::ui::wizard::kNext);
            EXPECT_TRUE(Item(hv::ui::kIdWizNext)->enabled());
            EXPECT_TRUE(host.WidgetOf(*this, hv::ui::kIdWizNext)->IsEnabled());
            EXPECT_FALSE(host.WidgetOf(*this, hv::ui::kIdWizBack)->IsEnabled());
            shot = shots::Folder() / "maintenance_sheet.png";
            EXPECT_TRUE(hv::ui::SaveScreenshot(*this, shot));
            return;
        }
        shots::PressCancel(*this);
    }
    int step = 0;
    std::filesystem::path shot;
};

// The About box closes itself once it has been photographed.
class PhotographedAbout : public CAboutDlg {
  public:
    bool OnInitDialog() override {
        On(hv::ui::Msg::Timer, static_cast<int>(kStepTimer), [this](const hv::ui::Message&) {
            if (ticks++ < 3) {
                return;  // the window is painted first
            }
            KillTimer(kStepTimer);
            auto& host = shots::Host();
            wxWindow* version = host.WidgetOf(*this, kAboutVersion);
            EXPECT_NE(version, nullptr);
            if (version != nullptr) {
                EXPECT_EQ(version->GetLabel(), "HVQ-9 Maintenance  Version 4.0.0");
                EXPECT_TRUE(version->IsShownOnScreen());
            }
            shot = shots::Folder() / "maintenance_about.png";
            EXPECT_TRUE(hv::ui::SaveScreenshot(*this, shot));
            EndDialog(hv::ui::kIdOk);
        });
        SetTimer(kStepTimer, 400);
        return CAboutDlg::OnInitDialog();
    }
    int ticks = 0;
    std::filesystem::path shot;
};

using MaintenanceWindows = shots::Windows;

TEST_F(MaintenanceWindows, SheetFirstPageIsShownAndPhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    {
        shots::SheetEnvironment env;
        PhotographedSheet sheet(env.app, env.caption);
        sheet.DoModal();
        ASSERT_FALSE(sheet.shot.empty());
        EXPECT_TRUE(std::filesystem::exists(sheet.shot));
        EXPECT_GT(std::filesystem::file_size(sheet.shot), 0u);
        EXPECT_TRUE(env.library->calls().empty());  // the first page reads nothing from a printer
    }
}

TEST_F(MaintenanceWindows, AboutBoxIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    hv::ui::WxHost host;
    host.SetAssets(&MaintenanceAssets());
    hv::ui::ScopedHost scopedHost(host);
    CYuktToolApp app;
    app.Configure("/opt/hvq9/HVQ9Maintenance", u"");
    PhotographedAbout about;
    EXPECT_EQ(about.DoModal(), hv::ui::kIdOk);
    EXPECT_EQ(about.caption(), u"HVQ9Maintenance");
    ASSERT_FALSE(about.shot.empty());
    EXPECT_TRUE(std::filesystem::exists(about.shot));
}

}  // namespace
}  // namespace maintenance
