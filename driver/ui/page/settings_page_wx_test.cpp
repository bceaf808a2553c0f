// The settings page as a real window under Xvfb: a tabbed sheet with the page over a default
// DEVMODE and a small platen list, photographed in English and the language shots' languages.
#include <gtest/gtest.h>

#include <wx/window.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>

#include "platform/folders.h"
#include "platform/ui/wx_host.h"
#include "platform/ui/wx_layout.h"
#include "platform/ui/wx_shots_testing.h"
#include "settings_page/settings_page.h"
#include "testing/temp_root.h"

namespace {

using namespace hv::ui;

// The watchdog ends the page's sheet. `ink` (a position of the ink combo) is chosen before the
// picture.
class PhotographedPage : public shots::Photographed<settings_page::SettingsPage> {
  public:
    PhotographedPage(hv::resources::LangId language, int ink, std::string file)
        : Photographed({.stalled = "the sheet did not end"}),
          language_(language),
          ink_(ink),
          file_(std::move(file)) {}
    void OnShown() override {
        auto& host = static_cast<WxHost&>(CurrentHost());
        if (ink_ == 0) {
            for (int id : {1006, 1069, 1096, 1035, 1050, 1061, 1077, 1060, 1064, 1067, 1066}) {
                wxWindow* w = host.WidgetOf(*this, id);
                ASSERT_NE(w, nullptr) << id;
                EXPECT_TRUE(w->IsShownOnScreen()) << id;
            }
        } else {
            UserSelect(settings_page::ctl::kInkCombo, ink_);
            EXPECT_EQ(Item(settings_page::ctl::kInkCombo)->curSel(), ink_);
            // The controls the ink shows are drawn before the picture.
            EXPECT_TRUE(layout::Settle());
        }
        shot = shots::Take(*sheet(), file_, language_);
        EXPECT_FALSE(shot.empty());
        sheet()->EndDialog(kIdCancel);
    }
    std::filesystem::path shot;

  private:
    hv::resources::LangId language_;
    int ink_;
    std::string file_;
};

// The page in a sheet over a default DEVMODE, photographed in `ink`.
void PhotographPage(hv::resources::LangId language, int ink, const std::string& file) {
    hvtest::TempRoot root;
    hvtest::WriteFile(hv::folders::DriverDir() / "HVQ9.znpi",
                      "list\nNum:4\n200,10 x 12,1,2,3,4\n201,14 x 16,1,2,3,4\n"
                      "202,16 x 18,1,2,3,4\n203,16 x 21,1,2,3,4\n");
    auto devmode = drvcommon::OemPrivateDevMode::Defaults();
    devmode.SetU32(drvcommon::dm::kUiLanguage, language);
    settings_page::PageParamBlock params;
    params.devmode = &devmode;
    settings_page::SetCoreFormSelection(3);
    {
        shots::Windows windows(&settings_page::PageAssets());
        PropertySheet sheet(u"HVQ-9 Printing Preferences", PropertySheet::Mode::Tabbed);
        PhotographedPage page(language, ink, file);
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

class SettingsPageWindow : public shots::WindowTestWithParam<hv::resources::LangId> {};

TEST_P(SettingsPageWindow, OpensWithDefaultsAndIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    PhotographPage(GetParam(), 0, "HVQ9Ui_101.png");
}

// The page in each of the other inks, whose captions and controls differ.
struct InkShot {
    const char* kind;
    int ink;
};
constexpr InkShot kInkShots[] = {{"white_ink_only", settings_page::kWhiteOnly},
                                 {"colour_ink_only", settings_page::kColourOnly},
                                 {"black_ink_only", settings_page::kBlackOnly}};

struct ShotLanguage {
    const char* name;  // the test's name, which the test list filters by
    hv::resources::LangId language;
};
constexpr ShotLanguage kShotLanguages[] = {
    {"English", 1033}, {"German", 1031}, {"Japanese", 1041}, {"Russian", 1049}};

class SettingsPageInks : public shots::WindowTestWithParam<std::tuple<InkShot, ShotLanguage>> {};

TEST_P(SettingsPageInks, ArePhotographed) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    const auto& [shot, lang] = GetParam();
    PhotographPage(lang.language, shot.ink, std::string("HVQ9Ui_101_") + shot.kind + ".png");
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsPageWindow, ::testing::ValuesIn(shots::kShotLanguages),
                         shots::NumberOf);
INSTANTIATE_TEST_SUITE_P(Kinds, SettingsPageInks,
                         ::testing::Combine(::testing::ValuesIn(kInkShots),
                                            ::testing::ValuesIn(kShotLanguages)),
                         shots::KindInLanguage{});

}  // namespace
