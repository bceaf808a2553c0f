// The maintenance wizard's start page and a check-pattern page as real windows under Xvfb,
// photographed, then closed with the sheet's Cancel button; and the About box.
#include <gtest/gtest.h>

#include <wx/ctrlsub.h>
#include <wx/window.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "adjustment_pages.h"
#include "app.h"
#include "assets.h"
#include "check_pattern_page.h"
#include "clock_page.h"
#include "example_dialog.h"
#include "log_fetch_wait_testing.h"
#include "log_pages.h"
#include "main_page.h"
#include "maintenance_sheet.h"
#include "page_kind.h"
#include "pages.h"
#include "platform/ui/prompts.h"
#include "platform/ui/wx_host.h"
#include "platform/ui/wx_layout.h"
#include "platform/ui/wx_shots_testing.h"
#include "testing/temp_root.h"
#include "testing/tool_double.h"
#include "wizard/wizard_program.h"

namespace maintenance {
namespace {

// Shows one page, photographs the sheet and closes it with Cancel; the page's own checks run
// on the window before the picture, once it is on screen and its timers have run.
class PhotographedSheet : public CYuktSheet {
  public:
    PhotographedSheet(CYuktToolApp& app, std::u16string_view caption, int page, std::string name)
        : CYuktSheet(app.demoMode(), caption), page_(page), name_(std::move(name)) {}
    bool OnInitDialog() override {
        script_.Start([this](int) { Step(); });
        return CYuktSheet::OnInitDialog();
    }
    void Step() {
        auto& host = static_cast<hv::ui::WxHost&>(hv::ui::CurrentHost());
        if (!entered_) {
            entered_ = true;
            if (page_ != kStartPage) {
                State().previousPage = kStartPage;
                JumpToPage(page_);
            }
            if (prepare) {
                prepare(*this);
            }
            quiet_ = hv::ui::shots::Quiet(wait);
            return;  // the windows settle and the deferred buttons arrive
        }
        if (!taken_) {
            if (!quiet_() || !hv::ui::shots::OnScreen(*this)) {
                return;
            }
            taken_ = true;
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
    // From the page's entry to the picture: its deferred buttons arrive meanwhile.
    std::chrono::milliseconds wait{2 * kDeferredButtonsDelay};
    std::filesystem::path shot;
    hv::resources::LangId language = 1033;

  private:
    int page_;
    std::string name_;
    bool entered_ = false;
    bool taken_ = false;
    hv::ui::shots::Quiet quiet_{wait};
    hv::ui::shots::Script script_{*this, {.period = 25, .settle = 1}};
};

// The About box closes itself once it has been photographed.
class PhotographedAbout : public hv::ui::shots::Photographed<CAboutDlg> {
  public:
    // The window is on screen first; the picture waits for it to be painted.
    PhotographedAbout() : Photographed({.period = 25, .settle = 1}) {}
    bool Ready() override { return hv::ui::shots::OnScreen(*this); }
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
    sheet.wait = std::chrono::milliseconds(kClockPeriod + kDeferredButtonsDelay);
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
    CCheckPatternPage page(sheet.Context(), table);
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
// page scrolled to a procedure low in its panel. The kinds whose texts follow a variant are
// photographed in it too: a white head, the white pair, paper.
struct KindShot {
    const char* kind;
    int page;
    void (*set)(WizardState&) = nullptr;  // the variant, before the page is entered
};
constexpr KindShot kKindShots[] = {
    {"confirmation", 103},
    {"selection", 104},
    {"check_pattern", 105},
    {"check_pattern_white_head", 105, [](WizardState& s) { s.firingHead = 2; }},
    {"check_pattern_paper", 113, [](WizardState& s) { s.alignmentOnPaper = 1; }},
    {"printing", 106},
    {"printing_white_head", 106, [](WizardState& s) { s.firingHead = 2; }},
    {"value_entry", 107},
    {"reprint", 108},
    {"reprint_white_pair", 154, [](WizardState& s) { s.positionHead = 2; }},
    {"result", 109},
    {"start_scrolled", 0},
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
    if (kind.set != nullptr) {
        kind.set(sheet.State());
    }
    if (kind.page == 0) {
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
    explicit Wizard(hv::resources::LangId language, bool demo = true) {
        app.Configure(ProgramIn(language).c_str(), u"");
        if (demo) {
            app.EnableDemoMode();
        }
        LoadLangString(258, caption);
        sheet = std::make_unique<CYuktSheet>(app.demoMode(), caption);
    }
    CYuktToolApp app;
    std::u16string caption;
    std::unique_ptr<CYuktSheet> sheet;
};

std::shared_ptr<hv::ui::Dialog> MakeWizard(hv::resources::LangId language) {
    auto wizard = std::make_shared<Wizard>(language);
    return std::shared_ptr<hv::ui::Dialog>(wizard, wizard->sheet.get());
}

// The states whose texts a page follows: the head a procedure works on (colour, white and
// special heads, A and B; the pair of the same-colour procedure follows it), the background of
// the alignment, the heads' progress. Each visit starts from the first row (colour head A on a
// T-shirt, nothing done) and changes one thing.
struct VariantVisit {
    const char* name;
    void (*set)(WizardState& state);
};
void OnHead(WizardState& s, int head) {
    s.firingHead = head;
    s.positionHead = head;
    s.replacementHead = head;
}
constexpr VariantVisit kVariantVisits[] = {
    {"colour head A", [](WizardState&) {}},
    {"colour head B", [](WizardState& s) { OnHead(s, 1); }},
    {"white head A", [](WizardState& s) { OnHead(s, 2); }},
    {"white head B", [](WizardState& s) { OnHead(s, 3); }},
    {"special head A", [](WizardState& s) { OnHead(s, 4); }},
    {"special head B", [](WizardState& s) { OnHead(s, 5); }},
    {"on paper", [](WizardState& s) { s.alignmentOnPaper = 1; }},
    {"every head done",
     [](WizardState& s) {
         s.firingDone.fill(1);
         s.positionDone.fill(1);
         s.replacementDone.fill(1);
     }},
};

constexpr int kLogFetchPage = 121;

// The variants a kind page's tables hold: the longest list by variant.
int VariantsOf(const PageContent& content) {
    std::size_t n = content.picture.bitmaps.size();
    for (const auto* texts : {&content.texts, &content.below}) {
        for (const PageText& t : *texts) {
            n = std::max({n, t.texts.size(), t.literals.size()});
        }
    }
    return static_cast<int>(std::max<std::size_t>(n, 1));
}

// Every page in every variant, reached as from the start page; a kind page whose tables hold a
// variant no visit shows fails the test.
void VisitPages(hv::ui::Dialog& window, const std::function<void(std::string_view)>& check) {
    auto& sheet = static_cast<CYuktSheet&>(window);
    const WizardState first = sheet.State();
    std::map<int, std::set<int>> shown;  // variants shown, by page
    for (const VariantVisit& visit : kVariantVisits) {
        for (const PageEntry& entry : PageTable()) {
            // Its demonstration fetch posts 42001 progress messages: VisitLogFetch shows it.
            if (entry.dialogId == kLogFetchPage) {
                continue;
            }
            sheet.State() = first;
            visit.set(sheet.State());
            sheet.State().previousPage = kStartPage;
            sheet.JumpToPage(entry.dialogId);
            ASSERT_EQ(sheet.activePage()->templateId(), entry.dialogId) << entry.className;
            const std::string name =
                std::string(entry.className) + " " + std::to_string(entry.dialogId);
            if (const auto* page = dynamic_cast<const CKindPage*>(sheet.activePage())) {
                shown[entry.dialogId].insert(page->variant());
            }
            check(name + ", " + visit.name);
        }
        // Away from the last page, so that the first one is entered again.
        sheet.JumpToPage(kStartPage);
    }
    sheet.State() = first;
    for (const PageEntry& entry : PageTable()) {
        const auto* page = dynamic_cast<const CKindPage*>(
            sheet.pages()[static_cast<std::size_t>(sheet.IndexOfTemplate(entry.dialogId))]);
        if (page == nullptr) {
            continue;
        }
        for (int v = 0; v < VariantsOf(page->content()); ++v) {
            EXPECT_TRUE(shown[entry.dialogId].contains(v))
                << entry.className << " shows variant " << v << " that no visit reaches";
        }
    }
}

// The texts the log page shows in its status line: while the fetch runs (held open until the
// page is measured), and each end, reached by the code the fetch ends with.
struct StatusVisit {
    const char* name;
    int result;
    bool held = false;
};
constexpr StatusVisit kLogStatusVisits[] = {
    {"in progress", 0, true}, {"log saved", 0}, {"log failed", 1}};

// The log page with a file to write (out of demonstration mode), its fetch from a source the
// visit sets.
std::shared_ptr<hv::ui::Dialog> MakeLogWizard(hv::resources::LangId language) {
    auto wizard = std::make_shared<Wizard>(language, false);
    return std::shared_ptr<hv::ui::Dialog>(wizard, wizard->sheet.get());
}

// Holds a fetch open until the test opens it; opened when it goes, so that no worker is left
// waiting when a check stops the visit early.
struct LogGate {
    LogGate() = default;
    LogGate(const LogGate&) = delete;
    LogGate& operator=(const LogGate&) = delete;
    ~LogGate() { Open(); }
    void Open() {
        if (!open) {
            open = true;
            promise.set_value();
        }
    }
    std::promise<void> promise;
    std::shared_future<void> opened = promise.get_future().share();
    bool open = false;
};

void VisitLogFetch(hv::ui::Dialog& window, const std::function<void(std::string_view)>& check) {
    auto& sheet = static_cast<CYuktSheet&>(window);
    auto* page = dynamic_cast<CLog2Page*>(
        sheet.pages()[static_cast<std::size_t>(sheet.IndexOfTemplate(kLogFetchPage))]);
    ASSERT_NE(page, nullptr);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "HVQ-9_6CA1234_20261216_101500.log";
    sheet.State().logFilePath = hv::ui::FromUtf8(file.string());
    for (const StatusVisit& status : kLogStatusVisits) {
        LogGate gate;
        page->SetLogSource([code = status.result, opened = gate.opened, held = status.held](
                               hvbidi_data_callback, void*) {
            if (held) {
                opened.wait();
            }
            return code;
        });
        sheet.JumpToPage(kStartPage);
        sheet.JumpToPage(kLogFetchPage);
        ASSERT_EQ(sheet.activePage(), page);
        if (status.held) {
            EXPECT_TRUE(page->running());
            check(std::string("CLog2Page 121, ") + status.name);
            gate.Open();
            AwaitLogFetch(*page);
            continue;
        }
        // The fetch's end arrives as a posted message.
        AwaitLogFetch(*page);
        check(std::string("CLog2Page 121, ") + status.name);
    }
    sheet.JumpToPage(kStartPage);
    std::filesystem::remove(file);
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

// The example dialogs, each in every variant of the wizard state it follows.
constexpr std::uint16_t kExampleDialogs[] = {165, 110, 111, 118, 119, 128, 129, 134, 157};

std::vector<hv::ui::layout::Case> ExampleCases() {
    std::vector<hv::ui::layout::Case> cases;
    Wizard probe(1033);  // tells which visits give a table another variant
    const WizardState first = probe.sheet->State();
    for (const std::uint16_t id : kExampleDialogs) {
        const ExampleTable* table = AdjustmentExample(id);
        EXPECT_NE(table, nullptr) << id;
        if (table == nullptr) {
            continue;
        }
        std::set<int> variants;
        for (const VariantVisit& visit : kVariantVisits) {
            probe.sheet->State() = first;
            visit.set(probe.sheet->State());
            if (!variants.insert(table->variant ? table->variant(probe.sheet->State()) : 0)
                     .second) {
                continue;
            }
            cases.push_back({"example " + std::to_string(id) + ", " + visit.name,
                             [table, set = visit.set](hv::resources::LangId language) {
                                 struct Example {
                                     Example(hv::resources::LangId lang, const ExampleTable& t,
                                             void (*set)(WizardState&))
                                         : wizard(lang) {
                                         set(wizard.sheet->State());
                                         dialog = std::make_unique<CExampleDlg>(
                                             t, &wizard.sheet->Context());
                                     }
                                     Wizard wizard;
                                     std::unique_ptr<CExampleDlg> dialog;
                                 };
                                 auto e = std::make_shared<Example>(language, *table, set);
                                 return std::shared_ptr<hv::ui::Dialog>(e, e->dialog.get());
                             },
                             {}});
        }
    }
    return cases;
}

// The layout check over every page of the wizard in every variant, its example dialogs and its
// About box, in each language the tool ships, in one run.
class MaintenanceLayout : public MaintenanceWindows {};

TEST_F(MaintenanceLayout, EveryPageFitsItsTextsInEveryVariantAndLanguage) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    WindowFixture f;  // the root, the library's double, the host; each case has its own app
    std::vector<hv::ui::layout::Case> cases = {{"wizard", MakeWizard, VisitPages},
                                               {"log", MakeLogWizard, VisitLogFetch},
                                               {"About", MakeAbout, {}}};
    for (hv::ui::layout::Case& c : ExampleCases()) {
        cases.push_back(std::move(c));
    }
    hv::ui::layout::Checker checker("HVQ9Maintenance");
    checker.RunAll(cases);
    EXPECT_TRUE(checker.findings().empty()) << checker.Report();
}

// Return from a keyboard, through the X server, on the start page and then on the page it leads
// to, each once its deferred buttons have arrived: the wizard moves on each time, as Next does.
class KeyedSheet : public CYuktSheet {
  public:
    KeyedSheet(CYuktToolApp& app, std::u16string_view caption)
        : CYuktSheet(app.demoMode(), caption) {}
    bool OnInitDialog() override {
        script_.Start([this](int) { Step(); });
        return CYuktSheet::OnInitDialog();
    }
    std::vector<int> visited;

  private:
    void Step() {
        const int page = activePage()->templateId();
        if (visited.empty() || visited.back() != page) {
            visited.push_back(page);
            quiet_.Restart();
            returns_ = 0;
            return;
        }
        if (!quiet_() || !hv::ui::shots::OnScreen(*this)) {
            return;
        }
        if (visited.size() == 3 || returns_ == 3) {
            script_.Stop();
            EndDialog(hv::ui::kIdCancel);
            return;
        }
        ++returns_;
        keys_.Press(WXK_RETURN);
        quiet_.Restart();
    }
    int returns_ = 0;
    hv::ui::shots::Keyboard keys_{*this};
    hv::ui::shots::Quiet quiet_{std::chrono::milliseconds(4 * kDeferredButtonsDelay)};
    hv::ui::shots::Script script_{*this, {.period = 25, .settle = 1}};
};

TEST_F(MaintenanceWindows, ReturnPressesNextOnPagesWithDeferredButtons) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    WindowFixture f;
    KeyedSheet sheet(f.app, f.caption);
    EXPECT_EQ(sheet.DoModal(), hv::ui::kIdCancel);
    ASSERT_EQ(sheet.visited.size(), 3u)
        << "Return left the wizard on page " << sheet.visited.back();
    EXPECT_EQ(sheet.visited[0], kStartPage);
}

}  // namespace
}  // namespace maintenance
