// Dialog 129 as a real window under Xvfb: it shows its icon and text, centred, and is
// photographed while a run of the event loop paints it.
#include <gtest/gtest.h>

#include <wx/window.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "copying_dialog.h"
#include "platform/ui/wx_host.h"
#include "platform/ui/wx_layout.h"
#include "platform/ui/wx_shots_testing.h"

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

// Where each of the installer's strings shows: in dialog 129, measured here in every language,
// or in a message box, which the toolkit lays out to fit its text. A string of the installer's
// tables without a row fails the layout run.
struct InstallerText {
    const char* name;
    std::uint32_t id;
    bool inDialog;
};
constexpr InstallerText kInstallerTexts[] = {
    {"unsupported system", drvinst::kStrUnsupportedSystem, false},
    {"install failed", drvinst::kStrInstallFailed, false},
    {"start again", drvinst::kStrStartAgain, false},
    {"missing modules", drvinst::kStrMissingModules, false},
    {"file mismatch", drvinst::kStrFileMismatch, false},
    {"manifest unreadable", drvinst::kStrManifestUnreadable, false},
    {"file lacking", drvinst::kStrFileLacking, false},
    {"error caption", drvinst::kStrErrorCaption, false},
    {"copying", drvinst::kStrCopying, true},
};

void ExpectEveryTextListed() {
    for (const hv::resources::StringTable& table :
         hv::resources::StringTables(drvinst::InstallerStrings())) {
        for (std::size_t i = 0; i < table.count; ++i) {
            const std::uint32_t id = table.entries[i].id;
            EXPECT_TRUE(std::any_of(std::begin(kInstallerTexts), std::end(kInstallerTexts),
                                    [id](const InstallerText& t) { return t.id == id; }))
                << "string " << id << " (" << table.lang << ") is not in kInstallerTexts";
        }
    }
}

// The progress dialog in a language, given each text it shows in turn.
class VisitedDialog : public drvinst::CCopyingDlg {
  public:
    explicit VisitedDialog(hv::resources::LangId lang) : CCopyingDlg(lang), language(lang) {}
    hv::resources::LangId language;
};

void VisitTexts(Dialog& window, const std::function<void(std::string_view)>& check) {
    auto& dialog = static_cast<VisitedDialog&>(window);
    for (const InstallerText& t : kInstallerTexts) {
        if (!t.inDialog) {
            continue;
        }
        std::u16string text;
        EXPECT_TRUE(drvinst::LoadInstallerString(t.id, dialog.language, text)) << t.id;
        dialog.SetItemText(drvinst::kCopyingTextId, text);
        check(std::string("129, ") + t.name);
    }
}

// The layout check with each text in every language the installer ships, in one run.
class InstallerLayout : public shots::WindowTest {};

TEST_F(InstallerLayout, FitsItsTextsInEveryLanguage) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    ExpectEveryTextListed();
    shots::Windows windows(&drvinst::InstallerAssets());
    const layout::Case cases[] = {
        {"129",
         [](hv::resources::LangId language) { return std::make_shared<VisitedDialog>(language); },
         VisitTexts}};
    layout::Checker checker("DrvInst9");
    checker.RunAll(cases, drvinst::kInstallerLanguages);
    EXPECT_TRUE(checker.findings().empty()) << checker.Report();
}

}  // namespace
