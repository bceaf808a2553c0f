// The layout check over every page of the maintenance wizard and its About box, in each
// language the tool ships: one run per language.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app.h"
#include "hv/ui/prompts.h"
#include "hv/ui/wx_host.h"
#include "hv/ui/wx_layout.h"
#include "hvtest/temp_root.h"
#include "hvtest/tool_double.h"
#include "pages.h"
#include "sheet.h"

namespace maintenance {
namespace {

namespace layout = hv::ui::layout;

// The program name's tag that chooses each language.
const char* TagOf(hv::resources::LangId language) {
    // Any language id not listed here gets "eng".
    switch (language) {
        case 1031:
            return "ger";
        case 1036:
            return "fre";
        case 1040:
            return "ita";
        case 3082:
            return "spa";
        case 1041:
            return "jpn";
        case 1042:
            return "kor";
        case 1049:
            return "rus";
        case 1055:
            return "tur";
        case 2052:
            return "chi";
        default:
            return "eng";
    }
}

// The wizard of one language, its application beside it.
struct Wizard {
    // The language comes from the program path's suffix. Demo mode lets every page open without a
    // printer, and the caption is loaded after Configure.
    explicit Wizard(hv::resources::LangId language) {
        app.Configure((std::string("/opt/hvq9/HVQ9Maintenance_") + TagOf(language)).c_str(), u"");
        app.EnableDemoMode();
        LoadLangString(258, caption);
        sheet = std::make_unique<CYuktSheet>(app, caption);
    }
    CYuktToolApp app;
    std::u16string caption;
    std::unique_ptr<CYuktSheet> sheet;
};

std::shared_ptr<hv::ui::Dialog> MakeWizard(hv::resources::LangId language) {
    auto wizard = std::make_shared<Wizard>(language);
    // This aliasing shared_ptr points at the sheet but owns the whole Wizard, so the application
    // and caption live as long as the dialog does.
    return std::shared_ptr<hv::ui::Dialog>(wizard, wizard->sheet.get());
}

// Every page in turn, reached as from the start page.
void VisitPages(hv::ui::Dialog& window, const std::function<void(std::string_view)>& check) {
    // The static_cast relies on the window being the sheet that MakeWizard returned.
    auto& sheet = static_cast<CYuktSheet&>(window);
    for (const PageEntry& entry : PageTable()) {
        // Resetting the previous page before each jump makes every page be reached from the start
        // page, not from the page before it in the table.
        sheet.SetPreviousPage(kStartPage);
        sheet.JumpToPage(entry.dialogId);
        EXPECT_EQ(sheet.activePage()->templateId(), entry.dialogId) << entry.className;
        check(std::string(entry.className) + " " + std::to_string(entry.dialogId));
    }
}

std::shared_ptr<hv::ui::Dialog> MakeAbout(hv::resources::LangId language) {
    struct About {
        explicit About(hv::resources::LangId lang) {
            app.Configure((std::string("/opt/hvq9/HVQ9Maintenance_") + TagOf(lang)).c_str(), u"");
        }
        CYuktToolApp app;
        CAboutDlg dialog;
    };
    auto about = std::make_shared<About>(language);
    // The About box uses the same aliasing, keeping its application alive. It does not use demo
    // mode.
    return std::shared_ptr<hv::ui::Dialog>(about, &about->dialog);
}

class MaintenanceLayout : public ::testing::TestWithParam<hv::resources::LangId> {
  protected:
    // The window system starts once per suite, and started_ records whether it did. Without a
    // display the test fails at its first ASSERT.
    static void SetUpTestSuite() {
        int argc = 1;
        static char name[] = "maintenance_layout_test";
        char* argv[] = {name, nullptr};
        started_ = hv::ui::StartWindowSystem(argc, argv);
    }
    static void TearDownTestSuite() { hv::ui::StopWindowSystem(); }
    static bool started_;
};
bool MaintenanceLayout::started_ = false;

TEST_P(MaintenanceLayout, EveryPageFitsItsTexts) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    hvtest::TempRoot root;
    hvtest::tool::ScopedDouble library;
    hv::ui::WxHost host;
    host.SetAssets(&MaintenanceAssets());
    // The host with the tool's assets, the scripted prompts and the tool double are in place for
    // this run only.
    hv::ui::ScopedHost scopedHost(host);
    hv::ui::ScriptedPrompts prompts;
    hv::ui::ScopedPrompts scopedPrompts(prompts);
    // The About box has no page visitor, so it is checked as one window.
    const layout::Case cases[] = {{"wizard", MakeWizard, VisitPages}, {"About", MakeAbout, {}}};
    layout::Checker checker("HVQ9Maintenance");
    for (const layout::Case& c : cases) {
        checker.Run(c, GetParam());
    }
    EXPECT_TRUE(checker.findings().empty()) << checker.Report();
}

// Every shipped language gets its own run, named by its numeric id.
INSTANTIATE_TEST_SUITE_P(Languages, MaintenanceLayout,
                         ::testing::ValuesIn(layout::kShippedLanguages),
                         [](const ::testing::TestParamInfo<hv::resources::LangId>& language) {
                             return std::to_string(language.param);
                         });

}  // namespace
}  // namespace maintenance
