// Dialog 129 as a real window under Xvfb: it shows its icon and text, centred, and is
// photographed while a run of the event loop paints it.
#include <gtest/gtest.h>

#include <wx/window.h>

#include <cstdlib>
#include <filesystem>

#include "copying_dialog.h"
#include "hv/ui/wx_host.h"
#include "hv/ui/wx_shots.h"

namespace {

using namespace hv::ui;

constexpr std::uintptr_t kShotTimer = 1;
constexpr std::uintptr_t kWatchdog = 2;

// A small window out of the way that runs the event loop until the progress window is painted.
class Photographer : public Dialog {
  public:
    explicit Photographer(drvinst::CCopyingDlg& target) : target_(target) {
        On(Msg::Timer, static_cast<int>(kShotTimer), [this](const Message&) { Tick(); });
        On(Msg::Timer, static_cast<int>(kWatchdog), [this](const Message&) {
            ADD_FAILURE() << "the screenshot was not taken";
            EndDialog(kModalFailed);
        });
    }
    bool OnInitDialog() override {
        MoveWindow({0, 0, 40, 30});
        SetTimer(kShotTimer, 200);
        SetTimer(kWatchdog, 20000);
        return true;
    }
    void Tick() {
        // Without a window manager the window is mapped and painted a little late.
        if (++ticks_ < 3)
            return;
        KillTimer(kShotTimer);
        auto& host = static_cast<WxHost&>(CurrentHost());
        wxWindow* text = host.WidgetOf(target_, drvinst::kCopyingTextId);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->IsShownOnScreen());
        EXPECT_EQ(text->GetLabel(), "Copying Files...");
        ASSERT_NE(host.WidgetOf(target_, drvinst::kCopyingIconId), nullptr);
        shot = shots::Take(target_, "DrvInst9_129.png");
        EXPECT_FALSE(shot.empty());
        EndDialog(kIdOk);
    }
    std::filesystem::path shot;

  private:
    drvinst::CCopyingDlg& target_;
    int ticks_ = 0;
};

TEST(InstallerWindows, CopyingDialogShowsCentredAndIsPhotographed) {
    ASSERT_TRUE(shots::StartWindows("drvinst_wx_test"))
        << "no display: this test runs under xvfb-run";
    {
        WxHost host;
        host.SetAssets(&drvinst::InstallerAssets());
        ScopedHost scopedHost(host);
        drvinst::CCopyingDlg dialog(1033);
        ASSERT_TRUE(dialog.Create());
        const Rect desktop = host.Desktop();
        const Rect r = dialog.windowRect();
        EXPECT_GE(r.left, desktop.left);
        EXPECT_LE(r.right, desktop.right);
        EXPECT_NEAR((r.left + r.right) / 2, (desktop.left + desktop.right) / 2, 2);
        Photographer photographer(dialog);
        EXPECT_EQ(photographer.DoModal(), kIdOk);
        EXPECT_TRUE(std::filesystem::exists(photographer.shot));
        dialog.DestroyWindow();
        EXPECT_FALSE(dialog.isOpen());
    }
    StopWindowSystem();
}

}  // namespace
