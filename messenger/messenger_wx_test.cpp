// Dialog 129 as a real window under Xvfb: it shows its text and OK, ends on OK, and is
// photographed.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>

#include "hv/ui/wx_host.h"
#include "messenger.h"

namespace {

using namespace hv::ui;

constexpr std::uintptr_t kShotTimer = 1;
constexpr std::uintptr_t kWatchdog = 2;

std::filesystem::path ShotFolder() {
    const char* dir = std::getenv("HVQ9_UI_SHOTS");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

class PhotographedDialog : public hvmsg::MessageDialog {
  public:
    PhotographedDialog() : MessageDialog(u"Copying the print file failed.") {
        On(Msg::Timer, static_cast<int>(kShotTimer), [this](const Message&) { Photograph(); });
        On(Msg::Timer, static_cast<int>(kWatchdog), [this](const Message&) {
            ADD_FAILURE() << "the dialog did not end";
            EndDialog(kModalFailed);
        });
    }
    bool OnInitDialog() override {
        const bool r = MessageDialog::OnInitDialog();
        SetTimer(kShotTimer, 200);
        SetTimer(kWatchdog, 20000);
        return r;
    }
    void Photograph() {
        // A few ticks first: without a window manager the window is mapped and painted late.
        if (++ticks < 3) {
            return;
        }
        KillTimer(kShotTimer);
        auto& host = static_cast<WxHost&>(CurrentHost());
        wxWindow* text = host.WidgetOf(*this, hvmsg::kMessageTextId);
        wxWindow* ok = host.WidgetOf(*this, kIdOk);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(text->IsShownOnScreen());
        EXPECT_EQ(text->GetLabel(), "Copying the print file failed.");
        EXPECT_EQ(host.WindowOf(*this)->GetLabel(), "Orvanta HV Printer");
        shot = ShotFolder() / "hvq9msg_129.png";
        EXPECT_TRUE(SaveScreenshot(*this, shot));
        wxCommandEvent e(wxEVT_BUTTON, ok->GetId());
        e.SetEventObject(ok);
        ok->ProcessWindowEvent(e);
    }
    std::filesystem::path shot;
    int ticks = 0;
};

TEST(MessengerWindows, MessageDialogOpensEndsOnOkAndIsPhotographed) {
    int argc = 1;
    static char name[] = "messenger_wx_test";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(StartWindowSystem(argc, argv)) << "no display: this test runs under xvfb-run";
    {
        WxHost host;
        host.SetAssets(&hvmsg::MessengerAssets());
        ScopedHost scoped(host);
        PhotographedDialog dialog;
        EXPECT_EQ(dialog.DoModal(), kIdOk);
        ASSERT_FALSE(dialog.shot.empty());
        EXPECT_GT(std::filesystem::file_size(dialog.shot), 0u);
    }
    StopWindowSystem();
}

}  // namespace
