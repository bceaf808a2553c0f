// The advanced dialog as a real window under Xvfb with a default record, photographed.
#include <gtest/gtest.h>

#include <wx/window.h>

#include <cstdlib>
#include <filesystem>

#include "adui/advanced_dialog.h"
#include "hv/ui/wx_host.h"
#include "hv/ui/wx_layout.h"
#include "hv/ui/wx_shots.h"
#include "hvcommon/setup.h"

namespace {

using namespace hv::ui;

std::filesystem::path Folder(const char* variable) {
    const char* dir = std::getenv(variable);
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

// What the page hands over for the default settings with Color+White ink at 1200 x 1200.
adui::AdvancedDialogRecord DefaultRecord() {
    adui::AdvancedDialogRecord r{};
    r[0] = r[1] = r[3] = r[4] = 1;
    r[adui::rec::kTolerancePlusOne] = 31;
    r[adui::rec::kChokeWidth] = 2;
    r[adui::rec::kMinWhiteness] = 1;
    r[14] = r[15] = r[16] = 5;
    return r;
}

class PhotographedDialog : public shots::Photographed<adui::CAdvancedDlg> {
  public:
    explicit PhotographedDialog(hv::resources::LangId language)
        : Photographed({.stalled = "the dialog did not end"}, DefaultRecord(), 0,
                       Folder("HVQ9_ADUI_TESTDATA")),
          language_(language) {}
    void OnShown() override {
        auto& host = static_cast<WxHost&>(CurrentHost());
        for (int id : {1003, 1012, 1023, 1085, 1088, 1091, 1092}) {
            wxWindow* w = host.WidgetOf(*this, id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_TRUE(w->IsShownOnScreen()) << id;
        }
        if (language_ == 1033) {
            EXPECT_EQ(host.WindowOf(*this)->GetLabel(), "Orvanta HVQ-9 Advanced menu");
        }
        shot = shots::Take(*this, "HVQ9AdUi_101.png", language_);
        EXPECT_FALSE(shot.empty());
        EndDialog(kIdCancel);
    }
    std::filesystem::path shot;

  private:
    hv::resources::LangId language_;
};

class AdvancedDialogWindow : public shots::WindowTestWithParam<hv::resources::LangId> {};

TEST_P(AdvancedDialogWindow, OpensWithDefaultsAndIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    hvcommon::SetStringModule(&adui::AdUiStrings());
    hvcommon::SetUiLanguage(GetParam());
    {
        shots::Windows windows(&adui::AdUiAssets());
        PhotographedDialog dialog(GetParam());
        EXPECT_EQ(dialog.DoModal(), kIdCancel);
        EXPECT_TRUE(std::filesystem::exists(dialog.shot)) << dialog.shot;
    }
    hvcommon::SetStringModule(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, AdvancedDialogWindow,
                         ::testing::ValuesIn(shots::kShotLanguages), shots::NumberOf);

// The layout check in every language the dialog ships, in both setup modes.
class AdvancedDialogLayout : public shots::WindowTest {};

TEST_F(AdvancedDialogLayout, FitsItsTextsInEveryLanguage) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    hvcommon::SetStringModule(&adui::AdUiStrings());
    {
        shots::Windows windows(&adui::AdUiAssets());
        const auto make = [](int setupMode) {
            return [setupMode](hv::resources::LangId language) {
                hvcommon::SetUiLanguage(language);
                return std::make_shared<adui::CAdvancedDlg>(DefaultRecord(), setupMode,
                                                            Folder("HVQ9_ADUI_TESTDATA"));
            };
        };
        const layout::Case cases[] = {{"101", make(0), {}}, {"101 setup mode 2", make(2), {}}};
        layout::Checker checker("HVQ9AdUi");
        checker.RunAll(cases);
        EXPECT_TRUE(checker.findings().empty()) << checker.Report();
    }
    hvcommon::SetStringModule(nullptr);
}

}  // namespace
