// Dialog 129 as a real window under Xvfb: it shows its icon and text, centred, and is
// photographed while a run of the event loop paints it.
#include <gtest/gtest.h>

#include <wx/window.h>

#include <cstdlib>
#include <filesystem>

#include "copying_dialog.h"
#include "hv/ui/wx_host.h"
#include "hv/ui/wx_layout.h"
#include "hv/ui/wx_shots.h"

namespace {

using namespace hv::ui;

// A small window out of the way that runs the event loop until the progress window is painted.
class Photographer : public shots::Photographed<Dialog> {
  public:
    Photographer(drvinst::CCopyingDlg& target, hv::resources::LangId language)
        : Photographed({.stalled = "the screenshot was not taken"}),
          target_(target),
          language_(language) {}
    bool OnInitDialog() override {
        MoveWindow({0, 0, 40, 30});
        return Photographed::OnInitDialog();
    }
    void OnShown() override {
        auto& host = static_cast<WxHost&>(CurrentHost());
        wxWindow* text = host.WidgetOf(target_, drvinst::kCopyingTextId);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->IsShownOnScreen());
        if (language_ == 1033) {
            EXPECT_EQ(text->GetLabel(), "Copying Files...");
        }
        ASSERT_NE(host.WidgetOf(target_, drvinst::kCopyingIconId), nullptr);
        shot = shots::Take(target_, "DrvInst9_129.png", language_);
        EXPECT_FALSE(shot.empty());
        EndDialog(kIdOk);
    }
    std::filesystem::path shot;

  private:
    drvinst::CCopyingDlg& target_;
    hv::resources::LangId language_;
};

class InstallerWindows : public shots::WindowTestWithParam<hv::resources::LangId> {};

TEST_P(InstallerWindows, CopyingDialogShowsCentredAndIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows(&drvinst::InstallerAssets());
    WxHost& host = windows.host;
    drvinst::CCopyingDlg dialog(GetParam());
    ASSERT_TRUE(dialog.Create());
    const Rect desktop = host.Desktop();
    const Rect r = dialog.windowRect();
    EXPECT_GE(r.left, desktop.left);
    EXPECT_LE(r.right, desktop.right);
    EXPECT_NEAR((r.left + r.right) / 2, (desktop.left + desktop.right) / 2, 2);
    Photographer photographer(dialog, GetParam());
    EXPECT_EQ(photographer.DoModal(), kIdOk);
    EXPECT_TRUE(std::filesystem::exists(photographer.shot));
    dialog.DestroyWindow();
    EXPECT_FALSE(dialog.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Languages, InstallerWindows, ::testing::ValuesIn(shots::kShotLanguages),
                         shots::NumberOf);

// The layout check in every language the installer ships.
class InstallerLayout : public shots::WindowTest {};

TEST_F(InstallerLayout, FitsItsTextsInEveryLanguage) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows(&drvinst::InstallerAssets());
    const layout::Case cases[] = {{"129",
                                   [](hv::resources::LangId language) {
                                       return std::make_shared<drvinst::CCopyingDlg>(language);
                                   },
                                   {}}};
    constexpr hv::resources::LangId kInstallerLanguages[] = {1031, 1033, 1034, 1036, 1040,
                                                             1041, 1042, 1049, 1055, 2052};
    layout::Checker checker("DrvInst9");
    checker.RunAll(cases, kInstallerLanguages);
    EXPECT_TRUE(checker.findings().empty()) << checker.Report();
}

}  // namespace
