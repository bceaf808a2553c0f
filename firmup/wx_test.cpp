// The firmware wizard as real windows under Xvfb in demonstration mode: the first page and
// the finish page photographed, then the sheet closed with Finish.
#include <gtest/gtest.h>

#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <tuple>

#include "firmup_sheet.h"
#include "platform/ui/prompts.h"
#include "platform/ui/wx_host.h"
#include "platform/ui/wx_layout.h"
#include "platform/ui/wx_shots_testing.h"
#include "testing/temp_root.h"
#include "testing/tool_double.h"

namespace firmup {
namespace {

// One sheet per shot, opened on the page it photographs.
// The window is on screen and the deferred buttons have arrived before the picture.
class PhotographedSheet : public hv::ui::shots::Photographed<CFirmUpSheet> {
  public:
    PhotographedSheet(CHVFirmUpApp& app, int page, std::string shot, hv::resources::LangId language)
        : Photographed({.period = 25, .settle = 1}, app, u"HVQ-9 Update"),
          page_(page),
          shot_(std::move(shot)),
          language_(language) {
        SetStartPage(IndexOfTemplate(page));
    }
    bool Ready() override {
        if (script().ticks() == 1) {
            buttons_.Restart();  // the page was entered after the dialog's init, before this tick
        }
        return buttons_() && hv::ui::shots::OnScreen(*this);
    }
    // The sheet's init clears the failure flag, as a new run of the wizard does: the finish
    // text is set after it, before the start page is entered.
    bool OnInitDialog() override {
        const bool r = Photographed::OnInitDialog();
        if (finishText != 0) {
            SetFinishMessage(finishText, finishFailure);
        }
        return r;
    }
    void OnShown() override {
        auto& host = static_cast<hv::ui::WxHost&>(hv::ui::CurrentHost());
        EXPECT_EQ(activePage()->templateId(), page_);
        // A failed update offers Next, to a new pass, where a finished one offers Finish.
        const int shown =
            page_ == kFinishPage && finishFailure == 0 ? hv::ui::kIdWizFinish : hv::ui::kIdWizNext;
        if (offered) {
            EXPECT_TRUE(host.WidgetOf(*this, shown)->IsEnabled());
        }
        photographed = !hv::ui::shots::Take(*this, shot_, language_).empty();
        EndDialog(hv::ui::kIdCancel);
    }
    bool photographed = false;
    bool offered = true;
    std::uint32_t finishText = 0;  // 0: the success text
    int finishFailure = 0;

  private:
    int page_;
    std::string shot_;
    hv::resources::LangId language_;
    hv::ui::shots::Quiet buttons_{std::chrono::milliseconds(2 * kDeferredButtonsDelay)};
};

class FirmUpWindows : public hv::ui::shots::WindowTest {};

// The program's name with the tag that chooses the language.
std::string ProgramIn(hv::resources::LangId language) {
    return "/opt/hvq9/HVQ9FirmwareUpdate_" + std::string(wizard::NameTagOf(language));
}

// What a window of the updater runs in: a fresh root, the library's double, the real host with
// the updater's assets and scripted prompts.
struct WindowEnvironment {
    hvtest::TempRoot root;
    hvtest::tool::ScopedDouble library;
    hv::ui::shots::Windows windows{&FirmUpAssets()};
};

// The finish page's texts: the success text when none was set, and each end the update
// reports (with whether it is a failure, which offers Next instead of Finish).
struct FinishVisit {
    const char* kind;
    std::uint32_t text;  // 0: none set
    int failure;
};
constexpr FinishVisit kFinishVisits[] = {
    {"updated", 0, 0},
    {"check the connection", msg::kCheckConnection, 1},
    {"update failed", msg::kUpdateFailed, 1},
    {"nothing older", msg::kNothingOlder, 0},
    {"printer failed", msg::kPrinterFailed, 1},
    {"setting failed", msg::kSettingFailed, 1},
    {"unexpected error", msg::kUnexpectedError, 1},
};

// `offered`: the page's Next (Finish on the last page) is enabled in the picture.
// `finish`: the finish page's text, as the update ends with it.
void Photograph(int page, const char* file, hv::resources::LangId language = 1033,
                bool offered = true, const FinishVisit* finish = nullptr) {
    WindowEnvironment env;
    CHVFirmUpApp app;
    app.Configure(ProgramIn(language), u"-demo");
    ASSERT_EQ(app.GetUiLangId(), language);
    PhotographedSheet sheet(app, page, file, language);
    sheet.offered = offered;
    if (finish != nullptr) {
        sheet.finishText = finish->text;
        sheet.finishFailure = finish->failure;
    }
    sheet.DoModal();
    EXPECT_TRUE(sheet.photographed);
    EXPECT_GT(std::filesystem::file_size(hv::ui::shots::PathOf(file, language)), 0u);
    EXPECT_TRUE(env.library->calls().empty());
}

TEST_F(FirmUpWindows, FilePageIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    Photograph(kFilePage, "firmup_file_page.png");
}

TEST_F(FirmUpWindows, FinishPageIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    Photograph(kFinishPage, "firmup_finish_page.png");
}

// Every page in English, German, Japanese and Russian, one run each.
struct PageShot {
    const char* kind;
    int page;
};
constexpr PageShot kPageShots[] = {{"file", kFilePage},       {"first", kFirstPage},
                                   {"printer", kPrinterPage}, {"confirm", kConfirmPage},
                                   {"finish", kFinishPage},   {"restart", kRestartPage}};
struct ShotLanguage {
    const char* name;  // the test's name, which the test list filters by
    hv::resources::LangId language;
};
constexpr ShotLanguage kShotLanguages[] = {
    {"English", 1033}, {"German", 1031}, {"Japanese", 1041}, {"Russian", 1049}};

class LocalisedPages : public FirmUpWindows,
                       public ::testing::WithParamInterface<std::tuple<PageShot, ShotLanguage>> {};

TEST_P(LocalisedPages, ArePhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    const auto& [shot, lang] = GetParam();
    Photograph(shot.page, (std::string("firmup_kind_") + shot.kind + ".png").c_str(), lang.language,
               false);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LocalisedPages,
                         ::testing::Combine(::testing::ValuesIn(kPageShots),
                                            ::testing::ValuesIn(kShotLanguages)),
                         hv::ui::shots::KindInLanguage{});

// The finish page with each other text it ends with, in the same four languages.
class LocalisedFinishTexts
    : public FirmUpWindows,
      public ::testing::WithParamInterface<std::tuple<FinishVisit, ShotLanguage>> {};

TEST_P(LocalisedFinishTexts, ArePhotographed) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    const auto& [finish, lang] = GetParam();
    std::string file = std::string("firmup_kind_finish_") + finish.kind + ".png";
    std::replace(file.begin(), file.end(), ' ', '_');
    Photograph(kFinishPage, file.c_str(), lang.language, true, &finish);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LocalisedFinishTexts,
    ::testing::Combine(::testing::ValuesIn(std::span(kFinishVisits).subspan(1)),
                       ::testing::ValuesIn(kShotLanguages)),
    [](const auto& shot) {
        std::string name = hv::ui::shots::KindInLanguage{}(shot);
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Every text the update can end on the finish page with has a visit: the result codes' texts,
// the failed update's and the one for a printer that has nothing older.
TEST(FirmUpFinishVisits, CoverEveryFinishText) {
    std::set<std::uint32_t> visited;
    for (const FinishVisit& v : kFinishVisits) {
        visited.insert(v.text);
    }
    std::set<std::uint32_t> shown{0, msg::kUpdateFailed, msg::kNothingOlder};
    for (std::int32_t code = -1; code <= 2000; ++code) {
        shown.insert(FatalErrorMessage(code));
    }
    EXPECT_EQ(visited, shown);
}

// Every page, the finish page with each of its texts.
void VisitPages(hv::ui::Dialog& window, const std::function<void(std::string_view)>& check) {
    auto& sheet = static_cast<CFirmUpSheet&>(window);
    for (std::size_t i = 0; i < sheet.pages().size(); ++i) {
        const int id = sheet.pages()[i]->templateId();
        if (id != kFinishPage) {
            sheet.SetActivePage(static_cast<int>(i));
            check(std::to_string(id));
            continue;
        }
        for (const FinishVisit& finish : kFinishVisits) {
            sheet.SetActivePage(0);  // away, so that the finish page is entered again
            if (finish.text == 0) {
                sheet.ResetFinishState();
            } else {
                sheet.SetFinishMessage(finish.text, finish.failure);
            }
            sheet.SetActivePage(static_cast<int>(i));
            check(std::to_string(id) + ", " + finish.kind);
        }
        sheet.ResetFinishState();
    }
}

// The layout check over every page of the updater in every variant and every language it ships.
TEST_F(FirmUpWindows, LayoutOfEveryPageInEveryLanguage) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";
    WindowEnvironment env;
    struct Wizard {
        explicit Wizard(hv::resources::LangId language) {
            app.Configure(ProgramIn(language), u"-demo");
            sheet = std::make_unique<CFirmUpSheet>(app, u"HVQ-9 Update");
        }
        CHVFirmUpApp app;
        std::unique_ptr<CFirmUpSheet> sheet;
    };
    const hv::ui::layout::Case wizard{"wizard",
                                      [](hv::resources::LangId language) {
                                          auto w = std::make_shared<Wizard>(language);
                                          return std::shared_ptr<hv::ui::Dialog>(w, w->sheet.get());
                                      },
                                      VisitPages};
    hv::ui::layout::Checker checker("HVQ9FirmwareUpdate");
    checker.RunAll(std::span(&wizard, 1));
    EXPECT_TRUE(checker.findings().empty()) << checker.Report();
}

}  // namespace
}  // namespace firmup
