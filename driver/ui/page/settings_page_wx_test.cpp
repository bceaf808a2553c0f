// The settings page as a real window under Xvfb: a tabbed sheet with the page over a default
// DEVMODE and a small platen list, photographed in English and the language shots' languages.
#include <gtest/gtest.h>

#include <wx/window.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "hv/folders.h"
#include "hv/ui/wx_host.h"
#include "hv/ui/wx_shots.h"
#include "hvtest/temp_root.h"
#include "settings_page/settings_page.h"

namespace {

using namespace hv::ui;

// The watchdog ends the page's sheet.
class PhotographedPage : public shots::Photographed<settings_page::SettingsPage> {
  public:
    explicit PhotographedPage(hv::resources::LangId language)
        : Photographed({.stalled = "the sheet did not end"}), language_(language) {}
    void OnShown() override {
        auto& host = static_cast<WxHost&>(CurrentHost());
        for (int id : {1006, 1069, 1096, 1035, 1050, 1061, 1077, 1060, 1064, 1067, 1066}) {
            wxWindow* w = host.WidgetOf(*this, id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_TRUE(w->IsShownOnScreen()) << id;
        }
        shot = shots::Take(*sheet(), "HVQ9Ui_101.png", language_);
        EXPECT_FALSE(shot.empty());
        sheet()->EndDialog(kIdCancel);
    }
    std::filesystem::path shot;

  private:
    hv::resources::LangId language_;
};

class SettingsPageWindow : public shots::WindowTestWithParam<hv::resources::LangId> {};

TEST_P(SettingsPageWindow, OpensWithDefaultsAndIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    hvtest::TempRoot root;
    hvtest::WriteFile(hv::folders::DriverDir() / "HVQ9.znpi",
                      "list\nNum:4\n200,10 x 12,1,2,3,4\n201,14 x 16,1,2,3,4\n"
                      "202,16 x 18,1,2,3,4\n203,16 x 21,1,2,3,4\n");
    auto devmode = drvcommon::OemPrivateDevMode::Defaults();
    devmode.SetU32(drvcommon::dm::kUiLanguage, GetParam());
    settings_page::PageParamBlock params;
    params.devmode = &devmode;
    settings_page::SetCoreFormSelection(3);
    {
        shots::Windows windows(&settings_page::PageAssets());
        PropertySheet sheet(u"HVQ-9 Printing Preferences", PropertySheet::Mode::Tabbed);
        PhotographedPage page(GetParam());
        page.SetTitle(u"Main Setting");
        sheet.AddPage(page);
        const void* address = &params;
        std::vector<std::uint8_t> bytes(sizeof address);
        std::memcpy(bytes.data(), &address, sizeof address);
        sheet.PublishData(settings_page::kParamDataBlock, bytes);
        EXPECT_EQ(sheet.DoModal(), kIdCancel);
        EXPECT_TRUE(std::filesystem::exists(page.shot)) << page.shot;
    }
    settings_page::SetCoreFormSelection(std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsPageWindow, ::testing::ValuesIn(shots::kShotLanguages),
                         shots::NumberOf);

}  // namespace
