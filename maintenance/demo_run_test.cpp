// The whole wizard in demonstration mode on the headless host: every procedure of the start
// page's menu is chosen there and walked through to its end, as an operator would, without a
// printer call.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "circulation_pages.h"
#include "clock_page.h"
#include "headless_sheet_testing.h"
#include "humidify_pages.h"
#include "ip_pages.h"
#include "log_fetch_wait_testing.h"
#include "log_pages.h"
#include "main_page.h"
#include "page_driver_testing.h"
#include "platform/ui/control.h"
#include "platform/ui/host.h"
#include "platform/ui/sheet.h"
#include "start_page.h"

namespace maintenance {
namespace {

// Demonstration mode is enabled on the app before the sheet is created, so the sheet exists only
// with the mode on. A fatal failure in Create ends SetUp, and googletest then skips the test body.
class DemoRun : public ::testing::Test {
  protected:
    void SetUp() override {
        h_.app.EnableDemoMode();
        ASSERT_TRUE(sheet_.Create());
    }
    void TearDown() override { sheet_.DestroyWindow(); }

    // The active page's template id, which every check compares with a procedure's page numbers.
    // It dereferences the active page, so a page must be showing.
    int Active() const { return sheet_.activePage()->templateId(); }
    hv::ui::PropertyPage& Page() const { return *sheet_.activePage(); }
    // The wizard's buttons arrive 50 ms after a page asks for them.
    void Next() {
        // Advancing 60 ms clears the 50 ms delay, so Next is checked only after the page's
        // requested buttons are in place.
        h_.host.Advance(60);
        // Failing here names the page that withheld Next.
        ASSERT_TRUE(sheet_.Item(hv::ui::kIdWizNext)->enabled()) << "on page " << Active();
        sheet_.UserClick(hv::ui::kIdWizNext);
    }
    // Valid only on the start page. It clicks the procedure's radio on the CMainPage panel and
    // leaves through Next, so the next active page is the procedure's first page. If the page is
    // not a CMainPage, the reference dynamic_cast throws std::bad_cast.
    void Choose(int radio) {
        ASSERT_EQ(Active(), kStartPage);
        auto& start = dynamic_cast<CMainPage&>(Page());
        start.panel().UserClick(radio);
        Next();
    }
    // Walks the pages in order, pressing Next on each; ticks a confirmation box and answers
    // Yes on a result page first.
    void Walk(const std::vector<int>& pages) {
        // Each listed id must be the active page in turn, which also checks that every Next leads
        // to the expected page.
        for (const int id : pages) {
            ASSERT_EQ(Active(), id);
            h_.host.Advance(60);  // the page's own buttons first, as a person reads it
            // Both controls are optional. The null check covers pages that lack them and the
            // visibility check covers pages where they are hidden, so one loop serves every page.
            if (Page().Item(1181) != nullptr && Page().Item(1181)->visible()) {
                Page().UserClick(1181);
            }
            if (Page().Item(1017) != nullptr && Page().Item(1017)->visible()) {
                Page().UserClick(1017);
            }
            Next();
        }
    }
    // Each page of a procedure in order: what the operator does there, then Next.
    struct Step {
        int page;
        // An empty act means the operator only reads the page and presses Next, as with the clock
        // page, whose only step is {144}.
        std::function<void()> act = {};
    };
    // A fatal failure in an action or in Next ends the walk. An ASSERT inside a called function
    // returns only from that function, so without the check the loop would go on to compare later
    // pages.
    void Walk(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            ASSERT_EQ(Active(), step.page);
            h_.host.Advance(60);
            if (step.act) {
                // Turns a failed ASSERT inside the lambda into a fatal failure here, so the page
                // is not left through Next.
                ASSERT_NO_FATAL_FAILURE(step.act());
            }
            Next();
            if (HasFatalFailure()) {
                return;
            }
        }
    }
    // The cast needs the active page to be a CLog2Page, so this is called only while page 121 is
    // showing.
    void AwaitLogFetch() { maintenance::AwaitLogFetch(dynamic_cast<CLog2Page&>(Page())); }
    std::u16string LastMessage() const {
        return h_.prompts.boxes().empty() ? u"" : h_.prompts.boxes().back().text;
    }

    HeadlessSheet h_;
    // A reference into h_, which is declared first; members are initialized in declaration order,
    // so h_ exists before the reference binds.
    CYuktSheet& sheet_ = h_.sheet;
};

// The six procedures run one after another on the same sheet, so the state checks at the end see
// the results of all of them.
TEST_F(DemoRun, EveryAdjustmentProcedureRunsToItsEnd) {
    struct Procedure {
        const char* name;
        int radio;
        std::vector<std::vector<int>> rounds;  // the pages of each head or pair
        const char16_t* completion;
    };
    // Firing starts at 103 only in its first round, and its later three rounds begin at 104. Head
    // replacement's four rounds of 122 and 123 follow its information page, which returns to 122
    // until every head's flag is set.
    const std::vector<Procedure> procedures = {
        {"colour heads",
         1053,
         {{159, 160, 161, 162, 163, 164}},
         u"Color adjustments between the two color heads have been completed.\nReturn to Main "
         u"screen."},
        {"firing",
         1051,
         {{103, 104, 105, 106, 107, 108, 109},
          {104, 105, 106, 107, 108, 109},
          {104, 105, 106, 107, 108, 109},
          {104, 105, 106, 107, 108, 109}},
         u"All combinations of firing adjustment are done.\nGo back to the Main Menu."},
        {"white/colour alignment",
         1052,
         {{112, 113, 114, 115, 116, 117}},
         u"White/Color alignments are done.\nReturn to Main screen."},
        {"head replacement",
         1045,
         {{122, 123}, {122, 123}, {122, 123}, {122, 123}},
         u"All initial settings have been completed after head replacement.\nReturning to the "
         u"main screen."},
        {"platen rolling",
         1054,
         {{131, 124, 125, 126, 127, 130, 135, 136, 132}},
         u"Platen-rolling adjustments are done.\nReturn to Main screen."},
        {"same-colour heads",
         1050,
         {{156, 150, 151, 152, 153, 154, 155}, {150, 151, 152, 153, 154, 155}},
         u"All combinations of 2 same color heads position adjustment are done.\nGo back to the "
         u"Main Menu."},
    };
    for (const Procedure& p : procedures) {
        SCOPED_TRACE(p.name);
        // Counting the boxes beforehand lets the check below require exactly one new box, the
        // completion message, per procedure.
        const std::size_t boxes = h_.prompts.boxes().size();
        Choose(p.radio);
        for (const auto& round : p.rounds) {
            // Each round begins on the page where the previous round's last Next landed.
            Walk(round);
        }
        EXPECT_EQ(Active(), kStartPage);
        ASSERT_EQ(h_.prompts.boxes().size(), boxes + 1);
        EXPECT_EQ(LastMessage(), p.completion);
    }
    // After four rounds of firing and of head replacement, the flags up to head 3 must be set.
    EXPECT_TRUE(HeadFlag(sheet_.State().firingDone, 3));
    EXPECT_TRUE(HeadFlag(sheet_.State().replacementDone, 3));
    EXPECT_TRUE(AllHeadPositionsDone(sheet_.State()));
    EXPECT_NE(sheet_.State().alignmentOnPaper, 0);
    // Demonstration mode reaches no printer and sends no job.
    EXPECT_TRUE(h_.tools->calls().empty());
}

// The rest of the menu: each procedure from the start page to its completion message, with
// what an operator types on the way. Demonstration mode answers every fetch with its own values
// and writes no log file.
TEST_F(DemoRun, EveryOtherProcedureOfTheMenuRunsToItsEnd) {
    namespace fs = std::filesystem;
    // The folder lives under the test's temporary root; XDG_DOCUMENTS_DIR is set to it so the log
    // page's folder edit can be compared with it and the final emptiness check covers it.
    const fs::path documents = h_.root.path() / "Documents";
    fs::create_directories(documents);
    ScopedEnv folder("XDG_DOCUMENTS_DIR", documents.c_str());
    // A fixed clock makes the expected log file name below a constant.
    ScopedClock clock([] { return std::int64_t{1773479130}; });  // 2026-03-14 09:05:30 UTC
    const std::u16string logFile =
        hv::ui::FromUtf8((documents / "HVQ9_xxxx0000_260314_0905.log").string());

    // The helpers act on whichever page is active when they are called, not when they are defined.
    const auto text = [this](int id) { return Page().ItemText(id); };
    const auto type = [this](int id, std::u16string_view t) { Page().UserEditText(id, t); };
    const auto click = [this](int id) { Page().UserClick(id); };
    struct Procedure {
        const char* name;
        int radio;
        std::vector<Step> steps;
        const char16_t* completion;  // null: back on the start page without a box
    };
    // The procedures share one sheet, so values entered by one stay in the state through the later
    // ones. The humidification cancel goes from 147 straight to 149, while setting a schedule
    // passes through 148.
    const std::vector<Procedure> procedures = {
        {"log retrieval",
         1047,
         {{120, [&] { EXPECT_EQ(text(kLogFolderEdit), hv::ui::FromUtf8(documents.string())); }},
          {121,
           [&] {
               // Waits for the demonstration fetch to finish before the path, status text and
               // progress are read.
               AwaitLogFetch();
               EXPECT_EQ(sheet_.State().logFilePath, logFile);
               EXPECT_EQ(text(kLogStatus), logFile +
                                               u"\nA Log File was successfully created. "
                                               u"Thanks for your cooperation.");
               // A full progress bar reads kLogSteps, the same position the fake printer test
               // expects after a real fetch.
               EXPECT_EQ(Page().Item(kLogProgress)->pos(), kLogSteps);
           }}},
         nullptr},
        {"IP address by hand",
         1046,
         {{142, [&] { click(kManualRadio); }},
          {140,
           [&] {
               // The addresses are set on the address controls directly, and the final checks find
               // the same three values in the sheet's state.
               Page().Item(kAddressField)->SetAddress(0xC0A80A14);
               Page().Item(kMaskField)->SetAddress(0xFFFFFF00);
               Page().Item(kGatewayField)->SetAddress(0xC0A80A01);
           }}},
         u"IP address has been assigned.\nReturn to Main screen."},
        {"IP address from a host name",
         1046,
         {{142, [&] { click(kAutomaticRadio); }},
          {143, [&] { type(kHostNameEdit, u"hvq9-demo.local"); }}},
         u"IP address has been assigned.\nReturn to Main screen."},
        {"printer clock", 1048, {{144}}, u"Time has been set.\nReturn to Main screen."},
        {"circulation schedule set",
         1049,
         {{145},
          {146,
           [&] {
               // Six times in mixed forms, with and without a colon and with a one-digit hour, one
               // for each field from kFirstCirculationField on; the expected completion message
               // requires the page to take them all.
               const char16_t* times[] = {u"0000", u"4:00", u"08:00", u"1200", u"16:00", u"20:00"};
               for (int i = 0; i < 6; ++i) {
                   type(kFirstCirculationField + i, times[i]);
               }
               click(kFirstLongRadio + 2);
           }}},
         u"The scheduled time for white ink circulation has been set.\nReturn to Main screen."},
        {"circulation schedule cancelled",
         1049,
         {{145, [&] { click(kCancelScheduleRadio); }}},
         u"The scheduled time for white ink circulation has been cancelled.\nReturn to Main "
         u"screen."},
        {"humidification schedule cancelled",
         1055,
         {{147, [&] { click(kCancelHumidifyRadio); }},
          {149, [&] { EXPECT_EQ(Page().IsChecked(kExtensionRadioBase + 2), 1); }}},
         u"Humidification Schedule has been set.\nReturn to Main screen."},
        {"humidification schedule set",
         1055,
         {{147},
          {148,
           [&] {
               // The demonstration schedule: Monday and Wednesday.
               EXPECT_EQ(text(kFirstStartField + 1), u"09:00");
               EXPECT_EQ(text(kFirstEndField + 3), u"17:59");
               // The page starts with the demonstration values; the first day's box is unticked,
               // and the sixth day is then ticked and given times.
               EXPECT_EQ(Page().IsChecked(kFirstDayCheck), 0);
               click(kFirstDayCheck + 5);
               // The start time is typed without a colon and the end time with one.
               type(kFirstStartField + 5, u"0730");
               type(kFirstEndField + 5, u"12:15");
           }},
          {149,
           [&] {
               // Extension radio 2 starts checked, and choosing 3 is what the final
               // humidifyExtension check of 3 expects.
               EXPECT_EQ(Page().IsChecked(kExtensionRadioBase + 2), 1);
               click(kExtensionRadioBase + 3);
           }}},
         u"Humidification Schedule has been set.\nReturn to Main screen."},
    };
    for (const Procedure& p : procedures) {
        SCOPED_TRACE(p.name);
        const std::size_t boxes = h_.prompts.boxes().size();
        // A fatal failure ends the loop, so no later procedure starts from an unexpected page.
        ASSERT_NO_FATAL_FAILURE(Choose(p.radio));
        ASSERT_NO_FATAL_FAILURE(Walk(p.steps));
        EXPECT_EQ(Active(), kStartPage);
        if (p.completion == nullptr) {
            // Log retrieval ends on the start page with no new box.
            EXPECT_EQ(h_.prompts.boxes().size(), boxes);
        } else {
            ASSERT_EQ(h_.prompts.boxes().size(), boxes + 1);
            EXPECT_EQ(LastMessage(), p.completion);
        }
    }
    // What was typed stays with the sheet; nothing went to a printer or into the folder.
    EXPECT_EQ(sheet_.State().ipv4.address, 0xC0A80A14u);
    EXPECT_EQ(sheet_.State().ipv4.mask, 0xFFFFFF00u);
    EXPECT_EQ(sheet_.State().ipv4.gateway, 0xC0A80A01u);
    EXPECT_EQ(sheet_.State().hostName, u"hvq9-demo.local");
    const std::uint8_t extension = sheet_.State().humidifyExtension;
    EXPECT_EQ(extension, 3);
    // The folder is still empty: demonstration log retrieval reported a path but wrote no file
    // there.
    EXPECT_TRUE(fs::is_empty(documents));
    EXPECT_TRUE(h_.tools->calls().empty());
}

}  // namespace
}  // namespace maintenance
