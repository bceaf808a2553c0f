// The maintenance wizard's start page and a check-pattern page as real windows under Xvfb,
// photographed, then closed with the sheet's Cancel button; and the About box.
#include <gtest/gtest.h>

#include <wx/ctrlsub.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>

#include "app.h"
#include "check_pattern_page.h"
#include "hv/ui/prompts.h"
#include "hv/ui/wx_host.h"
#include "hv/ui/wx_layout.h"
#include "hv/ui/wx_shots.h"
#include "hvtest/temp_root.h"
#include "hvtest/tool_double.h"
#include "main_page.h"
#include "maintenance_sheet.h"
#include "pages.h"
#include "wizard/wizard_program.h"

namespace maintenance {
namespace {

// Shows one page, photographs the sheet and closes it with Cancel; the page's own checks run
// on the window before the picture.
class PhotographedSheet : public CYuktSheet {
  public:
    PhotographedSheet(CYuktToolApp& app, std::u16string_view caption, int page, std::string name)
        : CYuktSheet(app, caption), page_(page), name_(std::move(name)) {}
    bool OnInitDialog() override {
        script_.Start([this](int) { Step(); });
        return CYuktSheet::OnInitDialog();
    }
    void Step() {
        auto& host = static_cast<hv::ui::WxHost&>(hv::ui::CurrentHost());
        const int now = step++;
        if (now == 0) {
            if (page_ != kStartPage) {
                State().previousPage = kStartPage;
                JumpToPage(page_);
            }
            if (prepare) {
                prepare(*this);
            }
            return;  // the windows settle and the deferred buttons arrive
        }
        if (now < settle) {
            return;  // a page with a clock lets it tick first
        }
        if (now == settle) {
            wxWindow* page = host.WindowOf(*activePage());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(activePage()->templateId(), page_);
            EXPECT_TRUE(page->IsShownOnScreen());
            if (check) {
                check(*this, host);
            }
            shot = hv::ui::shots::Take(*this, name_, language);
            EXPECT_FALSE(shot.empty());
            return;
        }
        script_.Stop();
        wxWindow* cancel = host.WidgetOf(*this, hv::ui::kIdCancel);
        ASSERT_NE(cancel, nullptr);
        wxCommandEvent e(wxEVT_BUTTON, cancel->GetId());
        e.SetEventObject(cancel);
        cancel->ProcessWindowEvent(e);
    }
    std::function<void(PhotographedSheet&, hv::ui::WxHost&)> check;
    std::function<void(PhotographedSheet&)> prepare;  // on the first step, before the picture
    int settle = 1;                                   // timer steps before the picture
    int step = 0;
    std::filesystem::path shot;
    hv::resources::LangId language = 1033;

  private:
    int page_;
    std::string name_;
    hv::ui::shots::Script script_{*this, {.period = 300, .settle = 1}};
};

// The About box closes itself once it has been photographed.
class PhotographedAbout : public hv::ui::shots::Photographed<CAboutDlg> {
  public:
    // The window is painted first.
    PhotographedAbout() : Photographed({.period = 400, .settle = 4, .watchdog = 0}) {}
    void OnShown() override {
        auto& host = static_cast<hv::ui::WxHost&>(hv::ui::CurrentHost());
        wxWindow* version = host.WidgetOf(*this, kAboutVersion);
        EXPECT_NE(version, nullptr);
        if (version != nullptr) {
            EXPECT_EQ(version->GetLabel(), "HVQ-9 Maintenance  Version 4.0.0");
            EXPECT_TRUE(version->IsShownOnScreen());
        }
        shot = hv::ui::shots::Take(*this, "maintenance_about.png");
        EXPECT_FALSE(shot.empty());
        EndDialog(hv::ui::kIdOk);
    }
    std::filesystem::path shot;
};

// A procedure page photographed once its clock has ticked, with Back and Next offered.
void ExpectBackAndNext(PhotographedSheet& sheet) {
    sheet.settle = 4;
    sheet.check = [](PhotographedSheet& s, hv::ui::WxHost& host) {
        EXPECT_EQ(s.wizardButtons(), hv::ui::wizard::kBack | hv::ui::wizard::kNext);
        EXPECT_TRUE(host.WidgetOf(s, hv::ui::kIdWizNext)->IsEnabled());
    };
}

class MaintenanceWindows : public hv::ui::shots::WindowTest {};

// What a window of the tool runs in: a fresh root, the library's double, the real host with the
// tool's assets and scripted prompts.
struct WindowEnvironment {
    hvtest::TempRoot root;
    hvtest::tool::ScopedDouble library;
    hv::ui::shots::Windows windows{&MaintenanceAssets()};
};

// The sheet on the library's double in a root of its own, with the demonstration printer.
struct WindowFixture : WindowEnvironment {
    // The program's name carries the UI language's tag, as an installed copy's may.
    explicit WindowFixture(const char* program = "/opt/hvq9/HVQ9Maintenance") {
        app.Configure(program, u"");
        app.EnableDemoMode();  // the start page lists its one printer and offers Next
        LoadLangString(258, caption);
    }
    CYuktToolApp app;
    std::u16string caption;
};

TEST_F(MaintenanceWindows, StartPageIsShownAndPhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    WindowFixture f;
    PhotographedSheet sheet(f.app, f.caption, kStartPage, "maintenance_start_page.png");
    sheet.check = [](PhotographedSheet& s, hv::ui::WxHost& host) {
        EXPECT_EQ(s.wizardButtons(), hv::ui::wizard::kNext);
        EXPECT_TRUE(host.WidgetOf(s, hv::ui::kIdWizNext)->IsEnabled());
        EXPECT_FALSE(host.WidgetOf(s, hv::ui::kIdWizBack)->IsEnabled());
        auto& start = static_cast<CMainPage&>(*s.activePage());
        auto* list = dynamic_cast<wxItemContainer*>(host.WidgetOf(start, kPrinterList));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetStringSelection(), "Virtual printer");
        wxWindow* radio = host.WidgetOf(start.panel(), kHeadReplacementRadio);
        ASSERT_NE(radio, nullptr);
        EXPECT_TRUE(radio->IsShownOnScreen());
        EXPECT_FALSE(host.WidgetOf(start, kVariantM)->IsShown());
        // A notch of the wheel up moves the panel by one procedure's row.
        const hv::ui::Control& place = *start.Item(kPanelPlace);
        const int before = place.scrollOffset().y;
        const int row = start.panel().Item(Procedures()[1].radio)->rect().top -
                        start.panel().Item(Procedures()[0].radio)->rect().top;
        ASSERT_GE(before, row);  // opened showing head replacement, low in the panel
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.m_wheelRotation = 120;
        wheel.m_wheelDelta = 120;
        wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        host.WidgetOf(start, kPanelPlace)->ProcessWindowEvent(wheel);
        EXPECT_EQ(place.scrollOffset().y, before - row);
    };
    sheet.DoModal();
    ASSERT_FALSE(sheet.shot.empty());
    EXPECT_GT(std::filesystem::file_size(sheet.shot), 0u);
    EXPECT_TRUE(f.library->calls().empty());  // the start page reads nothing from a printer
}

// The start page in the languages whose texts run longest or need other glyphs.
struct LocalisedShot {
    const char* name;  // the test's name, which the test list filters by
    const char* program;
    hv::resources::LangId language;
};

class LocalisedStart : public MaintenanceWindows,
                       public ::testing::WithParamInterface<LocalisedShot> {};

TEST_P(LocalisedStart, IsPhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    WindowFixture f(GetParam().program);
    ASSERT_EQ(f.app.GetLanguageId(), GetParam().language);
    PhotographedSheet sheet(f.app, f.caption, kStartPage, "maintenance_start_page.png");
    sheet.language = GetParam().language;
    sheet.DoModal();
    ASSERT_FALSE(sheet.shot.empty());
    EXPECT_GT(std::filesystem::file_size(sheet.shot), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LocalisedStart,
    ::testing::Values(LocalisedShot{"German", "/opt/hvq9/HVQ9Maintenance_ger", 1031},
                      LocalisedShot{"Japanese", "/opt/hvq9/HVQ9Maintenance_jpn", 1041},
                      LocalisedShot{"Russian", "/opt/hvq9/HVQ9Maintenance_rus", 1049}),
    [](const ::testing::TestParamInfo<LocalisedShot>& shot) {
        return std::string(shot.param.name);
    });

TEST_F(MaintenanceWindows, CheckPatternPageIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    WindowFixture f;
    constexpr int kPage = 950;
    CheckPatternTable table;
    table.content = {.dialogId = kPage,
                     .title = 229,
                     .texts = {{1114, {297}}, {1115, {326}, 4}, {1117, {305}, 2}},
                     .below = {{1118, {246}, 2, TextLook::Bold}}};
    table.content.picture.bitmaps = {199, 201};
    table.content.variant = [](const WizardState& s) { return IsWhiteHead(s.firingHead) ? 1 : 0; };
    table.step.reset = CheckPatternStep::Reset::WhenTicked;
    table.jobs = {167, 169};
    PhotographedSheet sheet(f.app, f.caption, kPage, "maintenance_check_pattern.png");
    CCheckPatternPage page(sheet, table);
    sheet.AddPage(page);
    sheet.State().firingHead = 2;
    sheet.check = [](PhotographedSheet& s, hv::ui::WxHost& host) {
        EXPECT_EQ(s.wizardButtons(), hv::ui::wizard::kBack | hv::ui::wizard::kNext);
        wxWindow* picture = host.WidgetOf(*s.activePage(), kPictureControl);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->IsShownOnScreen());
        EXPECT_TRUE(host.WidgetOf(*s.activePage(), kResetCheck)->IsShownOnScreen());
    };
    sheet.DoModal();
    ASSERT_FALSE(sheet.shot.empty());
    EXPECT_GT(std::filesystem::file_size(sheet.shot), 0u);
}

TEST_F(MaintenanceWindows, AboutBoxIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    hv::ui::shots::Windows windows(&MaintenanceAssets());
    CYuktToolApp app;
    app.Configure("/opt/hvq9/HVQ9Maintenance", u"");
    PhotographedAbout about;
    EXPECT_EQ(about.DoModal(), hv::ui::kIdOk);
    EXPECT_EQ(about.caption(), u"HVQ9Maintenance");
    ASSERT_FALSE(about.shot.empty());
    EXPECT_TRUE(std::filesystem::exists(about.shot));
}

// The white-ink circulation times with a stored schedule.
TEST_F(MaintenanceWindows, CirculationTimesPageIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    WindowEnvironment env;
    env.library->Script("hvbidi_fetch_circulation_schedule",
                        {0,
                         R"({"02:00":"normal","06:00":"normal","10:00":"long","14:00":"normal",)"
                         R"("18:00":"normal","22:00":"normal"})",
                         0});
    CYuktToolApp app;
    app.Configure("/opt/hvq9/HVQ9Maintenance", u"");
    PhotographedSheet sheet(app, u"HVQ9Maintenance", 146, "maintenance_circulation.png");
    ExpectBackAndNext(sheet);
    sheet.State().printerName = u"HVQ-9";
    ASSERT_EQ(sheet.Printer().FetchCirculationSchedule(), 0);
    sheet.DoModal();
    ASSERT_FALSE(sheet.shot.empty());
    EXPECT_TRUE(std::filesystem::exists(sheet.shot));
}

// The humidification days with the demonstration schedule.
TEST_F(MaintenanceWindows, HumidificationDaysPageIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    WindowEnvironment env;
    CYuktToolApp app;
    app.Configure("/opt/hvq9/HVQ9Maintenance", u"-demo");
    PhotographedSheet sheet(app, u"HVQ9Maintenance", 148, "maintenance_humidification.png");
    ExpectBackAndNext(sheet);
    ASSERT_EQ(sheet.Printer().FetchHumidifySchedule(), 0);
    sheet.DoModal();
    ASSERT_FALSE(sheet.shot.empty());
    EXPECT_TRUE(std::filesystem::exists(sheet.shot));
}

// One page of each adjustment procedure, reached as from the start page.
struct ProcedureShot {
    const char* name;  // the test's name, which the test list filters by
    int page;
    const char* file;
};

class ProcedurePages : public MaintenanceWindows,
                       public ::testing::WithParamInterface<ProcedureShot> {};

TEST_P(ProcedurePages, ArePhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    WindowFixture f;
    PhotographedSheet sheet(f.app, f.caption, GetParam().page, GetParam().file);
    sheet.DoModal();
    ASSERT_FALSE(sheet.shot.empty());
    EXPECT_GT(std::filesystem::file_size(sheet.shot), 0u);
    EXPECT_TRUE(f.library->calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Adjustments, ProcedurePages,
    ::testing::Values(
        ProcedureShot{"ColourHeadsCheckPattern", 160, "maintenance_colour_check_pattern.png"},
        ProcedureShot{"FiringHeadSelection", 104, "maintenance_firing_head_selection.png"},
        ProcedureShot{"AlignmentValues", 115, "maintenance_alignment_values.png"},
        ProcedureShot{"PlatenRollingResult", 130, "maintenance_platen_result.png"},
        ProcedureShot{"HeadPositionValues", 153, "maintenance_head_position_values.png"},
        ProcedureShot{"HeadReplacementInformation", 123, "maintenance_head_information.png"}),
    [](const ::testing::TestParamInfo<ProcedureShot>& shot) {
        return std::string(shot.param.name);
    });

// Every kind of page in English, German, Japanese and Russian, as reached from the start page:
// confirmation, selection, check pattern, printing, value entry, reprint, result, and the start
// page scrolled to a procedure low in its panel.
struct KindShot {
    const char* kind;
    int page;
};
constexpr KindShot kKindShots[] = {
    {"confirmation", 103}, {"selection", 104}, {"check_pattern", 105}, {"printing", 106},
    {"value_entry", 107},  {"reprint", 108},   {"result", 109},        {"start_scrolled", 0},
};
struct KindLanguage {
    const char* name;
    const char* program;
    hv::resources::LangId language;
};
constexpr KindLanguage kKindLanguages[] = {
    {"English", "/opt/hvq9/HVQ9Maintenance", 1033},
    {"German", "/opt/hvq9/HVQ9Maintenance_ger", 1031},
    {"Japanese", "/opt/hvq9/HVQ9Maintenance_jpn", 1041},
    {"Russian", "/opt/hvq9/HVQ9Maintenance_rus", 1049},
};

class PageKinds : public MaintenanceWindows,
                  public ::testing::WithParamInterface<std::tuple<KindShot, KindLanguage>> {};

TEST_P(PageKinds, ArePhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    const auto& [kind, lang] = GetParam();
    WindowFixture f(lang.program);
    ASSERT_EQ(f.app.GetLanguageId(), lang.language);
    const int page = kind.page != 0 ? kind.page : kStartPage;
    PhotographedSheet sheet(f.app, f.caption, page,
                            std::string("maintenance_kind_") + kind.kind + ".png");
    sheet.language = lang.language;
    if (kind.page == 0) {
        sheet.settle = 3;
        sheet.prepare = [](PhotographedSheet& s) {
            // The log procedure, then back to the start page: its row is shown.
            auto& start = static_cast<CMainPage&>(*s.activePage());
            start.panel().UserClick(kLogRadio);
            s.JumpToPage(103);
            s.JumpToPage(kStartPage);
            EXPECT_GT(start.Item(kPanelPlace)->scrollOffset().y, 0);
        };
    }
    sheet.DoModal();
    ASSERT_FALSE(sheet.shot.empty());
    EXPECT_GT(std::filesystem::file_size(sheet.shot), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PageKinds,
                         ::testing::Combine(::testing::ValuesIn(kKindShots),
                                            ::testing::ValuesIn(kKindLanguages)),
                         hv::ui::shots::KindInLanguage{});

// The program's name with the tag that chooses the language.
std::string ProgramIn(hv::resources::LangId language) {
    return "/opt/hvq9/HVQ9Maintenance_" + std::string(wizard::NameTagOf(language));
}

// The wizard of one language, its application beside it.
struct Wizard {
    explicit Wizard(hv::resources::LangId language) {
        app.Configure(ProgramIn(language).c_str(), u"");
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
    return std::shared_ptr<hv::ui::Dialog>(wizard, wizard->sheet.get());
}

// Every page in turn, reached as from the start page.
void VisitPages(hv::ui::Dialog& window, const std::function<void(std::string_view)>& check) {
    auto& sheet = static_cast<CYuktSheet&>(window);
    for (const PageEntry& entry : PageTable()) {
        sheet.State().previousPage = kStartPage;
        sheet.JumpToPage(entry.dialogId);
        EXPECT_EQ(sheet.activePage()->templateId(), entry.dialogId) << entry.className;
        check(std::string(entry.className) + " " + std::to_string(entry.dialogId));
    }
}

std::shared_ptr<hv::ui::Dialog> MakeAbout(hv::resources::LangId language) {
    struct About {
        explicit About(hv::resources::LangId lang) { app.Configure(ProgramIn(lang).c_str(), u""); }
        CYuktToolApp app;
        CAboutDlg dialog;
    };
    auto about = std::make_shared<About>(language);
    return std::shared_ptr<hv::ui::Dialog>(about, &about->dialog);
}

// The layout check over every page of the wizard and its About box, in each language the tool
// ships: one run per language.
class MaintenanceLayout : public MaintenanceWindows,
                          public ::testing::WithParamInterface<hv::resources::LangId> {};

TEST_P(MaintenanceLayout, EveryPageFitsItsTexts) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    WindowFixture f;  // the root, the library's double, the host; each case has its own app
    const hv::ui::layout::Case cases[] = {{"wizard", MakeWizard, VisitPages},
                                          {"About", MakeAbout, {}}};
    hv::ui::layout::Checker checker("HVQ9Maintenance");
    for (const hv::ui::layout::Case& c : cases) {
        checker.Run(c, GetParam());
    }
    EXPECT_TRUE(checker.findings().empty()) << checker.Report();
}

INSTANTIATE_TEST_SUITE_P(Languages, MaintenanceLayout,
                         ::testing::ValuesIn(hv::ui::layout::kShippedLanguages),
                         [](const ::testing::TestParamInfo<hv::resources::LangId>& language) {
                             return std::to_string(language.param);
                         });

}  // namespace
}  // namespace maintenance
