// Dialog 129 as a real window under Xvfb: it shows its text and OK, ends on OK, and is
// photographed. And the program itself: it serves until the terminal event, alone.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/window.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "hv/named_objects.h"
#include "hvtest/temp_root.h"

#include "hv/ui/app.h"
#include "hv/ui/wx_host.h"
#include "hv/ui/wx_layout.h"
#include "hv/ui/wx_shots.h"
#include "messenger.h"

namespace {

using namespace hv::ui;

class PhotographedDialog : public shots::Photographed<hvmsg::MessageDialog> {
  public:
    PhotographedDialog(std::u16string text, hv::resources::LangId language)
        : Photographed({.stalled = "the dialog did not end"}, text),
          text_(std::move(text)),
          language_(language) {}
    void OnShown() override {
        auto& host = static_cast<WxHost&>(CurrentHost());
        wxWindow* text = host.WidgetOf(*this, hvmsg::kMessageTextId);
        wxWindow* ok = host.WidgetOf(*this, kIdOk);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(text->IsShownOnScreen());
        EXPECT_EQ(text->GetLabel(), wxString::FromUTF8(ToUtf8(text_)));
        EXPECT_EQ(host.WindowOf(*this)->GetLabel(), "Orvanta HV Printer");
        shot = shots::Take(*this, "hvq9msg_129.png", language_);
        EXPECT_FALSE(shot.empty());
        wxCommandEvent e(wxEVT_BUTTON, ok->GetId());
        e.SetEventObject(ok);
        ok->ProcessWindowEvent(e);
    }
    std::filesystem::path shot;

  private:
    std::u16string text_;
    hv::resources::LangId language_;
};

// What the render plug-in hands over for a failed copy, as its tables word it in a language.
struct Box {
    hv::resources::LangId language;
    std::u16string text;
};
const Box kBoxes[] = {
    {1033, u"Copying the print file failed."},
    {1031, u"Die Druckdatei konnte nicht kopiert werden."},
    {1041,
     u"\u5370\u5237\u30d5\u30a1\u30a4\u30eb\u3092\u30b3\u30d4\u30fc\u3067\u304d\u307e"
     u"\u305b\u3093\u3067\u3057\u305f\u3002"},
    {1049,
     u"\u041d\u0435 \u0443\u0434\u0430\u043b\u043e\u0441\u044c \u0441\u043a\u043e"
     u"\u043f\u0438\u0440\u043e\u0432\u0430\u0442\u044c \u0444\u0430\u0439\u043b "
     u"\u043f\u0435\u0447\u0430\u0442\u0438."},
};

class MessengerWindows : public shots::WindowTestWithParam<Box> {};

TEST_P(MessengerWindows, MessageDialogOpensEndsOnOkAndIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows(&hvmsg::MessengerAssets());
    PhotographedDialog dialog(GetParam().text, GetParam().language);
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    ASSERT_FALSE(dialog.shot.empty());
    EXPECT_GT(std::filesystem::file_size(dialog.shot), 0u);
}

extern "C" char** environ;

pid_t StartMessenger() {
    pid_t pid = -1;
    char program[] = HVQ9MSG;
    char* argv[] = {program, nullptr};
    return ::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

int ExitCode(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

INSTANTIATE_TEST_SUITE_P(Languages, MessengerWindows, ::testing::ValuesIn(kBoxes),
                         [](const auto& box) { return std::to_string(box.param.language); });

// The layout check over the box with each of those texts and the longest the plug-in sends.
class MessengerLayout : public shots::WindowTest {};

TEST_F(MessengerLayout, TheBoxFitsItsTexts) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows(&hvmsg::MessengerAssets());
    layout::Checker checker("hvq9msg");
    for (const Box& box : kBoxes) {
        const layout::Case c{"129",
                             [&box](hv::resources::LangId) {
                                 return std::make_shared<hvmsg::MessageDialog>(box.text);
                             },
                             {}};
        checker.Run(c, box.language);
    }
    EXPECT_TRUE(checker.findings().empty()) << checker.Report();
}

TEST(MessengerProgram, ServesUntilTheTerminalEventAndRunsOnce) {
    hvtest::TempRoot root;
    const pid_t first = StartMessenger();
    ASSERT_GT(first, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!hv::kernel::PresenceLock::Probe(hvuni::kPresenceMutexName) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(hv::kernel::PresenceLock::Probe(hvuni::kPresenceMutexName));

    const pid_t second = StartMessenger();
    ASSERT_GT(second, 0);
    EXPECT_EQ(ExitCode(second), 0);  // ends at once, the first one still serves
    EXPECT_TRUE(hv::kernel::PresenceLock::Probe(hvuni::kPresenceMutexName));

    std::error_code ec;
    hv::kernel::NamedEvent::Open(hvuni::kTerminalEventName, ec).Set();
    EXPECT_EQ(ExitCode(first), 0);
    EXPECT_FALSE(hv::kernel::PresenceLock::Probe(hvuni::kPresenceMutexName));
}

}  // namespace
