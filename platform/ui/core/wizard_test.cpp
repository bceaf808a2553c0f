// A three-page test wizard and a tabbed sheet: lazy page start, moves by dialog id, refusal,
// staying, button flags (also posted through a short timer) and the About entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/sheet.h"
#include "platform/ui/words.h"
#include "test_wizard.h"

namespace hv::ui {
namespace {

using namespace hv::ui::test_wizard;

// Members are built in declaration order: the host before its scope, and the trace before the
// pages that write to it. The pages come before the sheet, so they are destroyed after it.
class WizardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (TestPage* p : {&p1, &p2, &p3}) {
            sheet.AddPage(*p);
        }
        // Only the last page offers Finish; the other two keep the default Back and Next.
        p3.buttons = wizard::kBack | wizard::kFinish;
    }
    // Returns 0 when no page is active.
    int ActiveId() const { return sheet.activePage() ? sheet.activePage()->templateId() : 0; }

    HeadlessHost host;
    ScopedHost scoped{host};
    Trace trace;
    TestPage p1{kPage1, trace}, p2{kPage2, trace}, p3{kPage3, trace};
    PropertySheet sheet{u"Wizard", PropertySheet::Mode::Wizard};
};

// Only the first page starts with the sheet; the second starts on its first visit.
TEST_F(WizardTest, StartsOnTheFirstPageAndBuildsPagesOnFirstActivation) {
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ(ActiveId(), 201);
    EXPECT_TRUE(p1.isOpen());
    EXPECT_FALSE(p2.isOpen());
    EXPECT_EQ(p1.ItemText(1099), u"Step 1");
    // The page area holds the largest page; the pages sit at its corner.
    EXPECT_EQ(sheet.pageArea().Width(), p2.MapDialogRect({0, 0, 220, 140}).right);
    EXPECT_EQ(p1.windowRect().left, sheet.pageArea().left);
    sheet.UserClick(kIdWizNext);
    sheet.UserClick(kIdWizBack);
    sheet.UserClick(kIdWizNext);
    // 202 starts once, and going back to 201 does not start it again. No "kill" appears, because
    // wizard moves never call OnKillActive.
    EXPECT_EQ(trace, (Trace{"201 init", "201 active", "201 next", "202 init", "202 active",
                            "202 back", "201 active", "201 next", "202 active"}));
    EXPECT_TRUE(p2.shown());
    EXPECT_FALSE(p1.shown());
}

// Each case builds its own three pages and sheet. Each starts on 201 and presses Next once;
// refuse2 makes 202 refuse.
TEST_F(WizardTest, HandlerResultsChooseTheNextPage) {
    struct Case {
        const char* name;
        int next;
        bool jumpChecked;
        bool refuse2;
        int want;
    };
    // "own id stays" works because Activate returns at once for the active index. "unknown id
    // stays" works because the lookup gives -1.
    const Case cases[] = {
        {"neighbour", 0, false, false, 202},
        {"by dialog id", 203, false, false, 203},
        {"checked jump", 0, true, false, 203},
        {"stay", kStay, false, false, 201},
        {"unknown id stays", 999, false, false, 201},
        {"own id stays", 201, false, false, 201},
        {"refused neighbour is skipped", 0, false, true, 203},
        {"refused target is skipped onwards", 202, false, true, 203},
    };
    for (const Case& c : cases) {
        TestPage a{kPage1, trace}, b{kPage2, trace}, d{kPage3, trace};
        PropertySheet s(u"W", PropertySheet::Mode::Wizard);
        s.AddPage(a);
        s.AddPage(b);
        s.AddPage(d);
        a.next = c.next;
        b.refuse = c.refuse2;
        ASSERT_TRUE(s.Create());
        // The check box is on page a, which OnWizardNext reads.
        a.CheckButton(kJumpCheck, c.jumpChecked ? 1 : 0);
        s.UserClick(kIdWizNext);
        EXPECT_EQ(s.activePage()->templateId(), c.want) << c.name;
        // The sheet is destroyed before the case's pages go out of scope.
        s.DestroyWindow();
    }
}

TEST_F(WizardTest, BackIntoARefusingPageSkipsToTheOneBefore) {
    ASSERT_TRUE(sheet.Create());
    // Jumping straight to 203 leaves 202 never started.
    p1.next = 203;
    sheet.UserClick(kIdWizNext);
    ASSERT_EQ(ActiveId(), 203);
    p2.refuse = true;
    // 202 refuses, so the backward walk goes on to 201.
    sheet.UserClick(kIdWizBack);
    EXPECT_EQ(ActiveId(), 201);
    // When every page in the direction refuses, the current page stays.
    p1.refuse = true;
    // In wizard mode this goes direct, without asking 201 to let go.
    sheet.SetActivePageById(203);
    ASSERT_EQ(ActiveId(), 203);
    sheet.UserClick(kIdWizBack);
    // 202 and 201 both refuse, so the walk runs off the start, returns false, and 203 stays.
    EXPECT_EQ(ActiveId(), 203);
    // An unknown id maps to -1, which SetActivePage rejects.
    EXPECT_FALSE(sheet.SetActivePageById(999));
    EXPECT_EQ(ActiveId(), 203);
}

TEST_F(WizardTest, ButtonFlagsSetTheButtonRow) {
    ASSERT_TRUE(sheet.Create());
    struct Case {
        unsigned flags;
        bool backOn, nextShown, nextOn, finishShown, finishOn;
    };
    // Whether Next is enabled is independent of whether it is shown. kDisabledFinish alone shows
    // Finish disabled, with Next hidden.
    const Case cases[] = {
        {0, false, true, false, false, false},
        {wizard::kBack, true, true, false, false, false},
        {wizard::kNext, false, true, true, false, false},
        {wizard::kBack | wizard::kNext, true, true, true, false, false},
        {wizard::kBack | wizard::kFinish, true, false, false, true, true},
        {wizard::kDisabledFinish, false, false, false, true, false},
        {wizard::kNext | wizard::kDisabledFinish, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        sheet.SetWizardButtons(c.flags);
        EXPECT_EQ(sheet.Item(kIdWizBack)->enabled(), c.backOn) << c.flags;
        EXPECT_EQ(sheet.Item(kIdWizNext)->visible(), c.nextShown) << c.flags;
        EXPECT_EQ(sheet.Item(kIdWizNext)->enabled(), c.nextOn) << c.flags;
        EXPECT_EQ(sheet.Item(kIdWizFinish)->visible(), c.finishShown) << c.flags;
        EXPECT_EQ(sheet.Item(kIdWizFinish)->enabled(), c.finishOn) << c.flags;
    }
    // Disabled buttons take no clicks and Enter goes to the default (Next) only when enabled.
    sheet.SetWizardButtons(wizard::kBack);
    // Next is disabled, so Enter does nothing and the first page stays.
    sheet.UserKey({vk::kReturn});
    EXPECT_EQ(ActiveId(), 201);
    sheet.SetWizardButtons(wizard::kNext);
    sheet.UserKey({vk::kReturn});
    EXPECT_EQ(ActiveId(), 202);
}

TEST_F(WizardTest, ButtonsPostedNowAndAgainFromAShortTimer) {
    // Disable at once, then set the wanted buttons from a 50 ms timer whose id is the set.
    sheet.OnAny(Msg::Timer, [&](const Message& m) {
        // The timer's id is the wanted flags. Killing it first makes it fire only once.
        sheet.KillTimer(static_cast<std::uintptr_t>(m.id));
        // The flags travel as wParam, so the handler on the sheet applies them.
        sheet.Post(Msg::SetWizardButtons, 0, m.id);
    });
    ASSERT_TRUE(sheet.Create());
    const unsigned wanted = wizard::kBack | wizard::kFinish;
    sheet.Post(Msg::SetWizardButtons, 0, wizard::kDisabledFinish);
    sheet.SetTimer(wanted, 50);
    // Delivers only the immediate post; the timer has not fired yet.
    DeliverPostedMessages();
    EXPECT_EQ(sheet.wizardButtons(), wizard::kDisabledFinish);
    // After the host advances 50 ms, the wanted flags are in place and the timer is gone.
    host.Advance(50);
    EXPECT_EQ(sheet.wizardButtons(), wanted);
    EXPECT_FALSE(host.HasTimer(sheet, wanted));
    // wParam 2 is the index of the third page.
    sheet.Post(Msg::SelectPage, 0, 2);
    DeliverPostedMessages();
    EXPECT_EQ(ActiveId(), 203);
}

TEST_F(WizardTest, CancelCaptionStateAndEnds) {
    ASSERT_TRUE(sheet.Create());
    sheet.SetCancelText(u"Close");
    EXPECT_EQ(sheet.ItemText(kIdCancel), u"Close");
    sheet.EnableCancel(false);
    sheet.UserKey({vk::kEscape});  // a disabled Cancel also stops Escape
    EXPECT_FALSE(sheet.ended());
    // keep makes the first page refuse OnQueryCancel, so this click does not end the sheet.
    p1.keep = true;
    sheet.EnableCancel(true);
    sheet.UserClick(kIdCancel);
    EXPECT_FALSE(sheet.ended());
    p1.keep = false;
    sheet.UserClick(kIdCancel);
    EXPECT_TRUE(sheet.ended());
    EXPECT_EQ(sheet.endCode(), kIdCancel);
}

TEST_F(WizardTest, ModalRunThroughToFinishWithAbout) {
    int abouts = 0;
    sheet.SetAbout(u"About HVQ-9 Maintenance...", [&] { ++abouts; });
    ASSERT_EQ(sheet.systemMenu().size(), 2u);
    EXPECT_EQ(sheet.systemMenu()[1].command, 16);
    // Negative steps are system commands. 16 and 17 both show About, while 0xF000 lies outside
    // 16–31, so About is counted twice.
    std::vector<int> script{kIdWizNext, -16, -17, -0xF000, kIdWizNext, kIdWizFinish};
    std::size_t step = 0;
    // Returning false tells the host the script has nothing more to do.
    host.SetIdleScript([&](Dialog& top) {
        if (step == script.size()) {
            return false;
        }
        const int s = script[step++];
        if (s < 0) {
            top.UserSysCommand(-s);
        } else {
            top.UserClick(s);
        }
        return true;
    });
    EXPECT_EQ(sheet.DoModal(), kIdWizFinish);
    EXPECT_EQ(abouts, 2);
    // Finish was asked of the last page before the sheet ended with kIdWizFinish.
    EXPECT_EQ(trace.back(), "203 finish");
    // Pages are closed with their sheet.
    EXPECT_FALSE(p1.isOpen());
}

// Data published before Create is readable by a page through its sheet. An id never published
// gives nullopt.
TEST_F(WizardTest, PagesQueryTheDataTheSheetPublished) {
    sheet.PublishData(1, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(sheet.Create());
    const auto block = p1.sheet()->QueryData(1);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->size(), 8u);
    EXPECT_FALSE(p1.sheet()->QueryData(2).has_value());
}

// The focus starts on the check box, the page's first tab stop. Tab and Shift+Tab move within the
// page, while Enter presses Next and Escape cancels the sheet.
TEST_F(WizardTest, TabStaysInsideThePageWhileEnterAndEscapeReachTheSheet) {
    ASSERT_TRUE(sheet.Create());
    p1.UserKey({vk::kTab});
    EXPECT_EQ(p1.focus(), 1101);  // from the check box to the edit
    p1.UserKey({vk::kTab, true});
    EXPECT_EQ(p1.focus(), kJumpCheck);
    p1.UserKey({vk::kReturn});  // the sheet's default button: Next
    EXPECT_EQ(ActiveId(), 202);
    p2.UserKey({vk::kEscape});
    EXPECT_EQ(sheet.endCode(), kIdCancel);
}

TEST_F(WizardTest, EmptyAboutTextAddsNothing) {
    sheet.SetAbout(u"", [] {});
    EXPECT_TRUE(sheet.systemMenu().empty());
}

// The tabbed sheet starts on index 1, has no Next button, and starts with Apply disabled.
TEST(TabbedSheet, KillActiveGuardsTabChangesAndOkAppliesEveryStartedPage) {
    HeadlessHost host;
    ScopedHost scoped(host);
    Trace trace;
    TestPage a{kPage1, trace}, b{kPage2, trace}, c{kPage3, trace};
    PropertySheet sheet(u"Printing Preferences", PropertySheet::Mode::Tabbed);
    for (TestPage* p : {&a, &b, &c}) {
        sheet.AddPage(*p);
    }
    sheet.SetStartPage(1);
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ(sheet.activeIndex(), 1);
    EXPECT_EQ(sheet.Item(kIdWizNext), nullptr);
    EXPECT_FALSE(sheet.Item(kIdApplyNow)->enabled());
    b.keep = true;
    // The second page refuses OnKillActive, so it stays active until keep is cleared.
    EXPECT_FALSE(sheet.SetActivePage(0));
    b.keep = false;
    EXPECT_TRUE(sheet.SetActivePage(0));
    trace.clear();
    sheet.UserClick(kIdOk);
    // Only the active page is asked to let go, then each started page applies, in page order.
    EXPECT_EQ(trace, (Trace{"201 kill", "201 apply", "202 apply"}));  // 203 never started
    EXPECT_EQ(sheet.endCode(), kIdOk);
}

// The button rows speak the language the program chose, English where the layer has no table.
TEST(SheetWords, ButtonRowsFollowTheUiLanguage) {
    struct Row {
        resources::LangId language;
        PropertySheet::Mode mode;
        std::vector<std::pair<int, std::u16string>> buttons;
    };
    // In the row marked "another sort" the language has no table of its own but shares a primary
    // language with one that has. In the last row no table matches, so English shows.
    const Row rows[] = {
        {1031,
         PropertySheet::Mode::Wizard,
         {{kIdWizBack, u"< Zur\u00fcck"},
          {kIdWizNext, u"Weiter >"},
          {kIdWizFinish, u"Fertig stellen"},
          {kIdCancel, u"Abbrechen"}}},
        {1041,
         PropertySheet::Mode::Wizard,
         {{kIdWizNext, u"\u6b21\u3078 >"}, {kIdCancel, u"\u30ad\u30e3\u30f3\u30bb\u30eb"}}},
        {1049,
         PropertySheet::Mode::Tabbed,
         {{kIdOk, u"\u041e\u041a"},
          {kIdCancel, u"\u041e\u0442\u043c\u0435\u043d\u0430"},
          {kIdApplyNow, u"\u041f\u0440\u0438\u043c\u0435\u043d\u0438\u0442\u044c"}}},
        {1034, PropertySheet::Mode::Tabbed, {{kIdOk, u"Aceptar"}}},  // Spanish of another sort
        {1043, PropertySheet::Mode::Tabbed, {{kIdOk, u"OK"}, {kIdApplyNow, u"Apply"}}},
    };
    HeadlessHost host;
    ScopedHost scoped(host);
    for (const Row& row : rows) {
        // A fresh App per row; its SetLanguage also sets the UI language that the buttons read.
        App app;
        app.SetLanguage(row.language);
        EXPECT_EQ(UiLanguage(), row.language);
        Trace trace;
        TestPage page{kPage1, trace};
        PropertySheet sheet(u"Sheet", row.mode);
        sheet.AddPage(page);
        ASSERT_TRUE(sheet.Create());
        for (const auto& [id, text] : row.buttons) {
            EXPECT_EQ(sheet.ItemText(id), text) << row.language << " " << id;
        }
        // The sheet is destroyed before its page goes out of scope.
        sheet.DestroyWindow();
    }
    // Restores the default so that later tests see English.
    SetUiLanguage(1033);
    // WordIn reads any language's table without changing the UI language.
    EXPECT_EQ(WordIn(Word::DeviceSettings, 1031), u"Ger\u00e4teeinstellungen");
    EXPECT_EQ(WordIn(Word::Advanced, 2052), u"\u9ad8\u7ea7");
}

}  // namespace
}  // namespace hv::ui
