// A test dialog built from a template drives controls, dispatch, keys, timers on the fake clock
// and messages posted from another thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"

namespace hv::ui {
namespace {

namespace rs = hv::resources;

// Builds TestDialog from the static tables kControls and kTemplate under a HeadlessHost that the
// DialogTest fixture installs fresh for each test. Each test drives the dialog through the User*
// input calls and then checks control state and what the registered handlers recorded. Handlers
// are wired in the constructor and OnInitDialog runs inside Create, so both are in place before
// any input arrives. Later tests use the host's fake clock (Advance), its idle script to step
// DoModal loops, and a worker thread that posts to a window handle, to check ordering and which
// thread delivers messages.
enum : int {
    kLabel = 1000,
    kName = 1001,
    kWhite = 1002,
    kRadioA = 1010,
    kRadioB = 1011,
    kRadioC = 1012,
    kRadioX = 1020,
    kRadioY = 1021,
    kPlaten = 1030,
    kSlider = 1040,
    kHScroll = 1050,
    kProgress = 1060,
    kAddress = 1070,
    kSwatch = 1080,
    kApplyButton = 1090,
    kHidden = 1091,
};

// Each row gives id, kind, x, y, width and height in dialog units, style flags and text. Row order
// sets the tab order, and each kGroup row starts a new radio group, so A–C and X–Y are separate
// groups.
constexpr rs::ControlTemplate kControls[] = {
    {kLabel, ControlKind::Static, 7, 7, 40, 8, 0, u"Name :"},
    {kName, ControlKind::Edit, 50, 5, 60, 12, style::kTabStop, u""},
    {kWhite, ControlKind::CheckBox, 7, 20, 60, 10, style::kTabStop, u"White"},
    {kRadioA, ControlKind::RadioButton, 7, 32, 40, 10, style::kGroup | style::kTabStop, u"A"},
    {kRadioB, ControlKind::RadioButton, 7, 42, 40, 10, 0, u"B"},
    {kRadioC, ControlKind::RadioButton, 7, 52, 40, 10, 0, u"C"},
    {kRadioX, ControlKind::RadioButton, 60, 32, 40, 10, style::kGroup | style::kTabStop, u"X"},
    {kRadioY, ControlKind::RadioButton, 60, 42, 40, 10, 0, u"Y"},
    {kPlaten, ControlKind::ComboDropList, 110, 32, 60, 60, style::kTabStop | style::kGroup, u""},
    {kSlider, ControlKind::Slider, 7, 70, 100, 15, style::kTabStop, u""},
    {kHScroll, ControlKind::ScrollBar, 7, 90, 100, 10, 0, u""},
    {kProgress, ControlKind::Progress, 7, 105, 100, 8, 0, u""},
    {kAddress, ControlKind::IpAddress, 7, 118, 80, 12, style::kTabStop, u""},
    {kSwatch, ControlKind::ColorSwatch, 100, 118, 20, 12, 0, u""},
    {kApplyButton, ControlKind::PushButton, 130, 5, 50, 14, style::kTabStop | style::kDisabled,
     u"Apply"},
    {kHidden, ControlKind::PushButton, 130, 22, 50, 14, style::kTabStop | style::kHidden, u"?"},
    {kIdOk, ControlKind::PushButton, 130, 120, 50, 14, style::kTabStop | style::kDefault, u"OK"},
    {kIdCancel, ControlKind::PushButton, 130, 136, 50, 14, style::kTabStop, u"Cancel"},
};
constexpr rs::DialogTemplate kTemplate{300,     190, 156,      dialog_style::kCaption,
                                       u"Test", 8,   kControls};

// Records what reached it.
class TestDialog : public Dialog {
  public:
    // The handlers are registered before Create, so they also see the messages that Create and
    // OnInitDialog cause. OnRange covers kRadioA through kRadioC inclusive, which the log entries
    // "radio 1010" and "radio 1011" show.
    TestDialog() : Dialog(&kTemplate) {
        OnClicked(kWhite, [this] { log.push_back("white"); });
        OnRange(Msg::Clicked, kRadioA, kRadioC,
                [this](const Message& m) { log.push_back("radio " + std::to_string(m.id)); });
        On(Msg::EditChange, kName, [this](const Message&) { ++edits; });
        On(Msg::KillFocus, kName, [this](const Message&) { log.push_back("kill name"); });
        On(Msg::SelChange, kPlaten, [this](const Message&) {
            // This reads the selection at the moment the notice arrives, so UserSelect(kPlaten, 2)
            // logs "platen 2".
            log.push_back("platen " + std::to_string(Item(kPlaten)->curSel()));
        });
        On(Msg::HScroll, kSlider, [this](const Message& m) { scrolls.push_back(m); });
        On(Msg::HScroll, kHScroll, [this](const Message& m) { scrolls.push_back(m); });
        // OnAny catches timers of every id, so timers keeps the firing order across ids.
        OnAny(Msg::Timer, [this](const Message& m) { timers.push_back(m.id); });
    }

    // Runs once per Create, as inits checks. It caps typed input at five characters and rejects
    // spaces, and the edit test relies on both rules.
    bool OnInitDialog() override {
        ++inits;
        Item(kName)->LimitText(5);
        Item(kName)->SetCharFilter([](char16_t c) { return c != u' '; });
        return true;
    }
    // Returning true consumes the key before the dialog's own key handling, but only for Escape
    // and only while swallowEscape is set.
    bool PreTranslateKey(const KeyEvent& key) override {
        return swallowEscape && key.key == vk::kEscape;
    }
    // Logs first, then defers to the base, which ends the dialog with kIdOk as the click and Enter
    // tests expect.
    void OnOK() override {
        log.push_back("ok");
        Dialog::OnOK();
    }

    // Counters and logs that the tests read. edits counts EditChange notices from kName, and inits
    // counts OnInitDialog calls.
    int inits = 0;
    int edits = 0;
    bool swallowEscape = false;
    std::vector<std::string> log;
    std::vector<Message> scrolls;
    std::vector<int> timers;
};

class DialogTest : public ::testing::Test {
  protected:
    // scoped is declared after host, so it is built after host and destroyed before it, which
    // keeps the host current for the whole test.
    HeadlessHost host;
    ScopedHost scoped{host};
};

TEST_F(DialogTest, TemplateBuildsControlsInPixelsAtTheScreenScale) {
    struct Case {
        double scale;
        Rect name;  // control kName: 50,5 60x12 dialog units
        int fontHeight;
    };
    // At scale 1.0 the 60x12-unit edit becomes 90x20 pixels (165-75, 28-8). At 1.5 it becomes
    // 135x30, which is the same size times 1.5.
    const Case cases[] = {
        {1.0, {75, 8, 165, 28}, -11},
        {1.5, {113, 13, 248, 43}, -16},
    };
    for (const Case& c : cases) {
        host.SetDpiScale(c.scale);
        EXPECT_EQ(ScreenDpiScale(), c.scale);
        // 17 pixels at 1.0 and 26 at 1.5, where 17 × 1.5 = 25.5 comes out as 26.
        EXPECT_EQ(ScrollBarSize(), c.scale == 1.0 ? 17 : 26);
        TestDialog d;
        ASSERT_TRUE(d.Create());
        EXPECT_EQ(d.Item(kName)->rect(), c.name) << c.scale;
        EXPECT_EQ(d.font().height, c.fontHeight) << c.scale;
        EXPECT_EQ(d.Item(kName)->font().height, c.fontHeight);
        EXPECT_EQ(d.caption(), u"Test");
        EXPECT_EQ(d.inits, 1);
        // Each scale builds a fresh dialog, so the one from the previous pass is closed first.
        d.DestroyWindow();
        EXPECT_FALSE(d.isOpen());
    }
}

// For an unknown id, every call here is a no-op or returns null, an empty string or 0, and no
// handler fires.
TEST_F(DialogTest, MissingIdsAreHarmless) {
    TestDialog d;
    ASSERT_TRUE(d.Create());
    EXPECT_EQ(d.Item(4242), nullptr);
    d.SetItemText(4242, u"x");
    d.EnableItem(4242, false);
    d.UserClick(4242);
    EXPECT_EQ(d.ItemText(4242), u"");
    EXPECT_EQ(d.IsChecked(4242), 0);
    EXPECT_TRUE(d.log.empty());
}

TEST_F(DialogTest, ClicksReachTheirHandlersAndKeepButtonRules) {
    TestDialog d;
    ASSERT_TRUE(d.Create());
    d.UserClick(kWhite);
    EXPECT_EQ(d.IsChecked(kWhite), 1);
    d.UserClick(kWhite);
    EXPECT_EQ(d.IsChecked(kWhite), 0);
    // Radio groups: a click clears the others of its own group only.
    d.CheckButton(kRadioX, 1);
    d.UserClick(kRadioA);
    d.UserClick(kRadioB);
    EXPECT_EQ(d.IsChecked(kRadioA), 0);
    EXPECT_EQ(d.IsChecked(kRadioB), 1);
    EXPECT_EQ(d.IsChecked(kRadioX), 1);
    // CheckedRadioButton returns the id of the checked button within the inclusive id range.
    EXPECT_EQ(d.CheckedRadioButton(kRadioA, kRadioC), kRadioB);
    d.CheckRadioButton(kRadioA, kRadioC, kRadioC);
    EXPECT_EQ(d.CheckedRadioButton(kRadioA, kRadioC), kRadioC);
    // Disabled and hidden controls take no clicks.
    d.UserClick(kApplyButton);
    d.UserClick(kHidden);
    // Clicking a button takes the focus from the edit first.
    EXPECT_EQ(d.log, (std::vector<std::string>{"kill name", "white", "white", "radio 1010",
                                               "radio 1011"}));
    // Unhandled OK ends the dialog with IDOK.
    d.UserClick(kIdOk);
    // The click reaches the default OnOK through TestDialog::OnOK, so the dialog ends with kIdOk.
    EXPECT_TRUE(d.ended());
    EXPECT_EQ(d.endCode(), kIdOk);
}

TEST_F(DialogTest, EditHonoursLimitFilterAndSuppressGuard) {
    TestDialog d;
    ASSERT_TRUE(d.Create());
    // Eight keystrokes go in. The space is rejected, and 'f' and 'g' arrive after the
    // five-character limit is reached, so only a–e land and edits counts five.
    for (char16_t c : std::u16string(u"ab cdefg")) {
        d.UserType(kName, c);
    }
    EXPECT_EQ(d.ItemText(kName), u"abcde");  // space filtered, limit 5
    EXPECT_EQ(d.edits, 5);
    // Backspace removes the last character and still returns true.
    EXPECT_TRUE(d.UserType(kName, u'\b'));
    EXPECT_EQ(d.ItemText(kName), u"abcd");
    // With everything selected, a typed character replaces the whole selection.
    d.Item(kName)->SelectAll();
    EXPECT_TRUE(d.UserType(kName, u'z'));
    EXPECT_EQ(d.ItemText(kName), u"z");
    // The program is not bound by the limit; its change is announced unless suppressed.
    const int before = d.edits;
    // SetItemText from code may exceed the five-character limit and still sends one EditChange.
    d.SetItemText(kName, u"longer text");
    EXPECT_EQ(d.edits, before + 1);
    {
        // While the guard is in scope, change notices are held back; the text itself still
        // changes.
        Dialog::SuppressChanges guard(d);
        d.SetItemText(kName, u"quiet");
    }
    EXPECT_EQ(d.edits, before + 1);
    EXPECT_EQ(d.ItemText(kName), u"quiet");
}

TEST_F(DialogTest, KeysMoveFocusAndEnterEscapeFollowTheDialogRules) {
    TestDialog d;
    ASSERT_TRUE(d.Create());
    // kLabel has no kTabStop, so the first tab stop in template order is kName.
    EXPECT_EQ(d.focus(), kName);  // first tab stop
    d.UserKey({vk::kTab});
    EXPECT_EQ(d.focus(), kWhite);
    EXPECT_EQ(d.log, (std::vector<std::string>{"kill name"}));
    // With the second field set, Tab moves backward.
    d.UserKey({vk::kTab, true});
    EXPECT_EQ(d.focus(), kName);
    d.UserKey({vk::kTab, true});  // wraps to the last stop; skips the disabled and hidden
    EXPECT_EQ(d.focus(), kIdCancel);
    d.UserKey({vk::kTab, true});
    EXPECT_EQ(d.focus(), kIdOk);
    // Going backward from OK, Hidden (hidden), Apply (disabled) and Swatch (no tab stop) are
    // passed over, so focus lands on kAddress.
    d.UserKey({vk::kTab, true});
    EXPECT_EQ(d.focus(), kAddress);

    // With the key consumed in PreTranslateKey, Escape returns true but leaves the dialog open.
    d.swallowEscape = true;
    EXPECT_TRUE(d.UserKey({vk::kEscape}));
    EXPECT_FALSE(d.ended());
    d.SetFocus(kName);
    // Enter while the edit has focus presses the kDefault button, OK.
    d.UserKey({vk::kReturn});  // default button
    EXPECT_TRUE(d.ended());
    EXPECT_EQ(d.endCode(), kIdOk);

    // A second dialog keeps swallowEscape false, so Escape reaches the default handling and ends
    // it with kIdCancel.
    TestDialog e;
    ASSERT_TRUE(e.Create());
    e.UserKey({vk::kEscape});
    EXPECT_EQ(e.endCode(), kIdCancel);
}

TEST_F(DialogTest, ComboBoxItemsSelectionAndSearch) {
    TestDialog d;
    ASSERT_TRUE(d.Create());
    Control& c = *d.Item(kPlaten);
    for (const char16_t* t : {u"Standard", u"Large", u"Youth", u"Sleeve", u"large XL"}) {
        const int at = c.AddString(t);
        // Item data is 201 plus the index, so ItemData(1) is 202. An index past the end reads as
        // 0.
        c.SetItemData(at, static_cast<std::uintptr_t>(at) + 201);
    }
    EXPECT_EQ(c.ItemData(1), 202u);
    EXPECT_EQ(c.ItemData(9), 0u);
    struct Find {
        int start;
        const char16_t* text;
        bool exact;
        int found;
    };
    // The cases show FindString ignoring case, matching a prefix, starting after start and
    // wrapping. From -1, "LAR" finds Large (1). From 1, "lar" finds "large XL" (4). From 4, it
    // wraps back to 1. FindStringExact needs the whole text, so "larg" fails. An empty prefix
    // matches item 0.
    const Find finds[] = {
        {-1, u"LAR", false, 1},
        {1, u"lar", false, 4},
        {4, u"lar", false, 1},
        {-1, u"large", true, 1},
        {-1, u"larg", true, kListError},
        {-1, u"", false, 0},
        {-1, u"Zebra", false, kListError},
    };
    for (const Find& f : finds) {
        const int got =
            f.exact ? c.FindStringExact(f.start, f.text) : c.FindString(f.start, f.text);
        EXPECT_EQ(got, f.found) << static_cast<int>(f.start);
    }
    d.UserSelect(kPlaten, 2);
    EXPECT_EQ(c.text(), u"Youth");
    EXPECT_EQ(d.log.back(), "platen 2");
    // DeleteString returns the remaining count (4). The selection at index 2 shifts to 1 with its
    // item.
    EXPECT_EQ(c.DeleteString(0), 4);
    EXPECT_EQ(c.curSel(), 1);  // the selection follows its item
    // An out-of-range index fails and clears both the selection and the shown text.
    EXPECT_EQ(c.SetCurSel(7), kListError);
    EXPECT_EQ(c.curSel(), kListError);
    EXPECT_EQ(c.text(), u"");

    // With kSort, strings are placed in order ignoring case, giving "a", "b", "C".
    Control& sorted = d.AddControl(5000, ControlKind::ListBox, {}, style::kSort);
    for (const char16_t* t : {u"b", u"C", u"a"}) {
        sorted.AddString(t);
    }
    EXPECT_EQ(sorted.ItemText(0), u"a");
    EXPECT_EQ(sorted.ItemText(2), u"C");
}

TEST_F(DialogTest, ListViewColumnsRowsAndAutoSize) {
    // A Dialog without a template has only the controls added to it, which is why Item(kIdOk) is
    // null below.
    Dialog d;
    Control& list = d.AddControl(4071, ControlKind::ListView, {0, 0, 300, 200},
                                 style::kGridLines | style::kFullRowSelect);
    ASSERT_TRUE(d.Create());
    EXPECT_EQ(list.InsertColumn(0, u"Item", 100), 0);
    EXPECT_EQ(list.InsertColumn(5, u"Value", 100), 1);  // past the end appends
    // An index of -1 appends, and InsertItem returns the row the item landed at.
    const int a = list.InsertItem(-1, u"Job Name :");
    list.SetCellText(a, 1, u"sample");
    const int b = list.InsertItem(-1, u"");  // the empty separator row
    // Inserting at 0 pushes a to row 1 and b to row 2, hence the reads at row 1 and at b + 1.
    list.InsertItem(0, u"Date :");
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.CellText(1, 0), u"Job Name :");
    EXPECT_EQ(list.CellText(1, 1), u"sample");
    EXPECT_EQ(list.CellText(b + 1, 1), u"");
    EXPECT_EQ(list.CellText(9, 0), u"");
    // Only columns 0 and 1 exist, so the write fails.
    EXPECT_FALSE(list.SetCellText(0, 2, u"no such column"));
    // The headless host gives an 11-pixel font 6 pixels a character, plus the margins.
    EXPECT_TRUE(list.SetColumnWidth(0, Control::kAutoSize));
    // The longest text in column 0 is "Job Name :" at 10 characters: 10 × 6 = 60, plus 12 for the
    // margins, gives 72.
    EXPECT_EQ(list.columnWidth(0), 10 * 6 + 12);
    EXPECT_EQ(list.ColumnTitle(1), u"Value");
    // Only the rows are cleared; both columns stay.
    list.DeleteAllItems();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.columnCount(), 2);
    EXPECT_EQ(d.Item(kIdOk), nullptr);
    Control& combo = d.AddControl(1, ControlKind::ComboDropList, {});
    EXPECT_EQ(combo.InsertItem(0, u"x"), kListError);  // rows are for list views only
}

TEST_F(DialogTest, ScrollBarKeepsWindowsClampingRules) {
    TestDialog d;
    ASSERT_TRUE(d.Create());
    Control& s = *d.Item(kHScroll);
    struct Case {
        int min, max, page, pos;
        int wantPage, wantPos;
    };
    // From these cases, page is clamped to the range size (max - min + 1), and pos is clamped to
    // [min, max - page + 1], or to max when page is 0. For example, {0, 9, 50, 5} clamps page to
    // 10 and then pos to 9 - 10 + 1 = 0. And {0, 999, 100, 1000} clamps pos to 900.
    const Case cases[] = {
        {0, 99, 10, 50, 10, 50},       {0, 99, 10, 95, 10, 90}, {0, 99, 10, -5, 10, 0},
        {0, 99, 0, 99, 0, 99},         {0, 9, 50, 5, 10, 0},    {10, 20, 1, 25, 1, 20},
        {0, 999, 100, 1000, 100, 900},
    };
    for (const Case& c : cases) {
        s.SetScrollInfo(c.min, c.max, c.page, c.pos);
        EXPECT_EQ(s.page(), c.wantPage) << c.max << " " << c.page << " " << c.pos;
        EXPECT_EQ(s.pos(), c.wantPos) << c.max << " " << c.page << " " << c.pos;
    }
    // A scroll bar reports the request and leaves the move to the dialog.
    s.SetScrollInfo(0, 99, 10, 90);
    d.UserScroll(kHScroll, sb::kPageDown);
    // The position stays at 90 because the kHScroll handler only records the message.
    EXPECT_EQ(s.pos(), 90);
    ASSERT_EQ(d.scrolls.size(), 1u);
    EXPECT_EQ(d.scrolls[0].scrollCode, sb::kPageDown);
    EXPECT_EQ(d.scrolls[0].msg, Msg::HScroll);
}

TEST_F(DialogTest, SliderMovesItselfAndStopsAtTheEnds) {
    TestDialog d;
    ASSERT_TRUE(d.Create());
    Control& s = *d.Item(kSlider);
    s.SetRange(1, 13);
    // In the range 1..13, PageDown from 12 stops at 13 and LineDown cannot pass it.
    s.SetPos(12);
    d.UserScroll(kSlider, sb::kPageDown);
    EXPECT_EQ(s.pos(), 13);
    d.UserScroll(kSlider, sb::kLineDown);
    EXPECT_EQ(s.pos(), 13);
    // The third argument carries the thumb position, 4, which the slider takes directly.
    d.UserScroll(kSlider, sb::kThumbTrack, 4);
    EXPECT_EQ(s.pos(), 4);
    // Top moves to the minimum, 1, and LineUp from there stays at 1.
    d.UserScroll(kSlider, sb::kTop);
    d.UserScroll(kSlider, sb::kLineUp);
    EXPECT_EQ(s.pos(), 1);
    // Five UserScroll calls give five messages, including the ones clamped at the ends. Index 2 is
    // the thumb-track message carrying 4.
    ASSERT_EQ(d.scrolls.size(), 5u);
    EXPECT_EQ(d.scrolls[2].scrollPos, 4);
    s.SetRange(5, 3);  // an inverted range collapses to its minimum
    EXPECT_EQ(s.pos(), 5);
}

TEST_F(DialogTest, ProgressAddressAndSwatch) {
    TestDialog d;
    ASSERT_TRUE(d.Create());
    Control& p = *d.Item(kProgress);
    p.SetRange(0, 10);
    p.SetStep(4);
    // With step 4, two steps reach 8. The third would make 12, past the maximum of 10, and it
    // lands on 2.
    p.StepIt();
    p.StepIt();
    EXPECT_EQ(p.pos(), 8);
    p.StepIt();  // past the maximum it starts over
    EXPECT_EQ(p.pos(), 2);
    // SetPos returns the previous position (2) and clamps 50 to the maximum of 10.
    EXPECT_EQ(p.SetPos(50), 2);
    EXPECT_EQ(p.pos(), 10);

    Control& a = *d.Item(kAddress);
    std::uint32_t v = 1;
    EXPECT_TRUE(a.IsBlank());
    // A blank address reports 0 filled fields and still writes 0 into v, overwriting the 1.
    EXPECT_EQ(a.GetAddress(v), 0);
    EXPECT_EQ(v, 0u);
    a.SetAddress(0xC0A80001u);
    EXPECT_EQ(a.field(0), 192);
    // The return value counts the filled fields: 4 here.
    EXPECT_EQ(a.GetAddress(v), 4);
    EXPECT_EQ(v, 0xC0A80001u);
    // Clearing field 3 leaves 3 filled fields, and the value reads with that byte as zero.
    a.SetField(3, std::nullopt);
    EXPECT_EQ(a.GetAddress(v), 3);
    EXPECT_EQ(v, 0xC0A80000u);
    // Only fields 0–3 exist, so this write is ignored.
    a.SetField(4, 1);  // no fifth field
    EXPECT_EQ(a.field(4), std::nullopt);

    d.Item(kSwatch)->SetColor(Rgb(10, 20, 30));
    // Rgb packs red into the low byte: 30, 20, 10 are 0x1E, 0x14, 0x0A, so the value is 0x1E140A.
    EXPECT_EQ(d.Item(kSwatch)->color(), 0x1E140Au);
}

TEST_F(DialogTest, TimersFireOnTheFakeClockUntilKilled) {
    TestDialog d;
    ASSERT_TRUE(d.Create());
    d.SetTimer(1, 100);
    d.SetTimer(2, 50);
    host.Advance(49);
    EXPECT_TRUE(d.timers.empty());
    host.Advance(1);
    // Timer 2, with a 50 ms period, fires first at 50. Timer 1 waits until 100.
    EXPECT_EQ(d.timers, (std::vector<int>{2}));
    host.Advance(50);  // both due at 100: the earlier-started first
    EXPECT_EQ(d.timers, (std::vector<int>{2, 1, 2}));
    EXPECT_TRUE(d.KillTimer(2));
    EXPECT_FALSE(d.KillTimer(2));
    // Advancing from 100 to 300 fires timer 1 at 200 and 300; timer 2 is gone.
    host.Advance(200);
    EXPECT_EQ(d.timers, (std::vector<int>{2, 1, 2, 1, 1}));
    // After the restart at 300, the next firing is at 330, so 29 ms later nothing has fired.
    d.SetTimer(1, 30);  // setting again restarts the period
    host.Advance(29);
    EXPECT_EQ(d.timers.size(), 5u);
    d.DestroyWindow();  // a closed dialog keeps no timers
    EXPECT_FALSE(host.HasTimer(d, 1));
}

// The usual one-shot batching pattern: a timer that kills itself ends a modal run.
class OneShotDialog : public Dialog {
  public:
    OneShotDialog() : Dialog(&kTemplate) {
        // The timer kills itself before ending the dialog, so it fires exactly once.
        On(Msg::Timer, 7, [this](const Message&) {
            KillTimer(7);
            EndDialog(42);
        });
    }
    // Init reports whether SetTimer succeeded.
    bool OnInitDialog() override { return SetTimer(7, 100); }
};

TEST_F(DialogTest, ModalRunsEndByTimerScriptOrStall) {
    OneShotDialog timed;
    // The modal loop advances the fake clock until the timer fires at 100, which host.now() then
    // shows.
    EXPECT_EQ(timed.DoModal(), 42);
    EXPECT_EQ(host.now(), 100u);

    TestDialog scripted;
    int steps = 0;
    // The script runs with the topmost modal dialog. It clicks OK on its first call, so steps
    // stays at 1.
    host.SetIdleScript([&](Dialog& top) {
        ++steps;
        top.UserClick(kIdOk);
        return true;
    });
    EXPECT_EQ(scripted.DoModal(), kIdOk);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(scripted.log.back(), "ok");

    host.SetIdleScript(nullptr);
    TestDialog idle;
    // With no script and no timer, the loop has nothing to wait for. DoModal returns kModalFailed,
    // closes the dialog and leaves the modal stack empty.
    EXPECT_EQ(idle.DoModal(), kModalFailed);
    EXPECT_FALSE(idle.isOpen());
    EXPECT_TRUE(host.modalStack().empty());
}

TEST_F(DialogTest, NestedModalFromSystemCommand) {
    TestDialog outer;
    TestDialog about;
    outer.AppendSystemMenu(16, u"About...");
    // Any system command from 16 to 31 opens about modally from inside outer's own modal loop.
    outer.OnRange(Msg::SysCommand, 16, 31, [&](const Message&) { about.DoModal(); });
    std::vector<std::size_t> depths;
    host.SetIdleScript([&](Dialog& top) {
        depths.push_back(host.modalStack().size());
        // The first idle step at depth 1 sends the system command. About's step at depth 2 cancels
        // about, and outer's next step at depth 1 cancels outer, giving the trace {1, 2, 1}.
        if (&top == &outer && depths.size() == 1) {
            top.UserSysCommand(16);
        } else {
            top.UserClick(kIdCancel);
        }
        return true;
    });
    EXPECT_EQ(outer.DoModal(), kIdCancel);
    EXPECT_EQ(depths, (std::vector<std::size_t>{1, 2, 1}));
    EXPECT_EQ(about.endCode(), kIdCancel);
}

TEST_F(DialogTest, PostedMessagesFromAnotherThreadArriveInOrderOnTheUiThread) {
    constexpr int kCount = 200;
    TestDialog d;
    std::vector<std::intptr_t> got;
    bool otherThread = false;
    const auto ui = std::this_thread::get_id();
    // The last message is marked with lParam 1. Its wParam is kCount, so the dialog ends with
    // kCount.
    d.On(AppMessage(10), 0, [&](const Message& m) {
        otherThread |= std::this_thread::get_id() != ui;
        got.push_back(m.wParam);
        if (m.lParam == 1) {
            d.EndDialog(static_cast<int>(m.wParam));
        }
    });
    host.WaitForOtherThreads(std::chrono::seconds(30));
    std::thread worker;
    host.SetIdleScript([&](Dialog&) {
        // The worker starts only on the first idle step. Each later step returns false once it
        // exists.
        if (worker.joinable()) {
            return false;
        }
        // The thread captures only the handle, and all posting goes through PostMessage.
        worker = std::thread([handle = d.handle()] {
            for (int i = 1; i <= kCount; ++i) {
                Message m;
                m.msg = AppMessage(10);
                m.wParam = i;
                m.lParam = i == kCount ? 1 : 0;
                PostMessage(handle, m);
            }
        });
        return true;
    });
    EXPECT_EQ(d.DoModal(), kCount);
    // DoModal returned only after the last post was delivered, so the worker has finished posting
    // by now.
    worker.join();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(got[static_cast<std::size_t>(i)], i + 1);
    }
    // The handler never ran on any thread but the UI thread.
    EXPECT_FALSE(otherThread);
}

TEST_F(DialogTest, MessagesForGoneDialogsAreDropped) {
    WindowHandle handle = 0;
    {
        TestDialog d;
        ASSERT_TRUE(d.Create());
        handle = d.handle();
        // The message is still queued when the dialog is destroyed at the end of this scope.
        d.Post(AppMessage(1));
    }
    EXPECT_EQ(FromHandle(handle), nullptr);
    // The first call finds the one queued message and drops it, since no dialog owns the handle.
    // The second call finds the queue empty.
    EXPECT_TRUE(DeliverPostedMessages());  // delivered nowhere, without a crash
    EXPECT_FALSE(DeliverPostedMessages());
}

TEST_F(DialogTest, ProcedureSeesEveryMessage) {
    std::vector<Msg> seen;
    ProcDialog d(&kTemplate, [&](Dialog& self, const Message& m) {
        seen.push_back(m.msg);
        if (m.msg == Msg::InitDialog) {
            self.SetItemText(kLabel, u"ready");
        }
        // Returning true marks Cancel as handled, so the default ending never runs.
        return m.msg == Msg::Clicked && m.id == kIdCancel;  // Cancel handled: stays open
    });
    ASSERT_TRUE(d.Create());
    EXPECT_EQ(d.ItemText(kLabel), u"ready");
    d.UserClick(kIdCancel);
    EXPECT_FALSE(d.ended());
    d.UserMouse(Msg::MouseMove, {5, 6});
    d.DestroyWindow();
    // KillFocus and SetFocus come from the click moving focus from the edit to Cancel, and they
    // arrive before Clicked.
    EXPECT_EQ(seen, (std::vector<Msg>{Msg::InitDialog, Msg::KillFocus, Msg::SetFocus, Msg::Clicked,
                                      Msg::MouseMove, Msg::Destroy}));
}

TEST_F(DialogTest, WindowPlacementDropsCaptureAndCursor) {
    host.SetDesktop({0, 0, 1000, 800});
    TestDialog d;
    ASSERT_TRUE(d.Create());
    const int w = d.windowRect().Width();
    const int h = d.windowRect().Height();
    d.CenterWindow();
    EXPECT_EQ(d.windowRect(),
              (Rect{(1000 - w) / 2, (800 - h) / 2, (1000 - w) / 2 + w, (800 - h) / 2 + h}));
    d.SetTopmost(true);
    EXPECT_TRUE(d.topmost());

    std::vector<std::u16string> dropped;
    d.OnAny(Msg::DropFiles, [&](const Message& m) { dropped = m.files; });
    // The drop is ignored until DragAcceptFiles(true) is called.
    d.UserDropFiles({u"/tmp/a.znx9"});
    EXPECT_TRUE(dropped.empty());  // not accepted yet
    d.DragAcceptFiles(true);
    d.UserDropFiles({u"/tmp/a.znx9", u"/tmp/b"});
    EXPECT_EQ(dropped.size(), 2u);

    std::vector<Point> moves;
    d.OnAny(Msg::LButtonDown, [&](const Message&) { d.SetCapture(); });
    d.OnAny(Msg::MouseMove, [&](const Message& m) {
        if (d.hasCapture()) {
            moves.push_back(m.point);
        }
    });
    d.OnAny(Msg::LButtonUp, [&](const Message&) { d.ReleaseCapture(); });
    d.UserMouse(Msg::MouseMove, {1, 1});
    d.UserMouse(Msg::LButtonDown, {2, 2}, mk::kLeftButton);
    d.UserMouse(Msg::MouseMove, {3, 4}, mk::kLeftButton);
    d.UserMouse(Msg::LButtonUp, {3, 4});
    d.UserMouse(Msg::MouseMove, {9, 9});
    // Only the move between button down and button up happens with capture held, so only {3, 4} is
    // kept.
    EXPECT_EQ(moves, (std::vector<Point>{{3, 4}}));

    {
        // The wait cursors nest: the host stays busy until both are destroyed.
        WaitCursor outer;
        WaitCursor inner;
        EXPECT_TRUE(host.busy());
    }
    EXPECT_FALSE(host.busy());

    host.SetKeyDown(vk::kLeftShift, true);
    // A pressed left Shift also counts as the generic Shift key.
    EXPECT_TRUE(IsKeyDown(vk::kShift));
    EXPECT_TRUE(IsKeyDown(vk::kLeftShift));
    EXPECT_FALSE(IsKeyDown(vk::kControl));
}

TEST_F(DialogTest, PanelHostsAScrollableChildDialog) {
    static constexpr rs::ControlTemplate kPanelControls[] = {
        {500, ControlKind::Panel, 0, 0, 100, 50, 0, nullptr},
    };
    static constexpr rs::DialogTemplate kOuter{310, 120, 60, 0, u"Outer", 8, kPanelControls};
    Dialog outer(&kOuter);
    TestDialog inner;
    ASSERT_TRUE(outer.Create());
    Control& panel = *outer.Item(500);
    panel.AttachChild(inner);
    EXPECT_TRUE(inner.isOpen());
    EXPECT_EQ(inner.parent(), &outer);
    // The panel's virtual size is the attached child's window size.
    EXPECT_EQ(panel.virtualSize(), (Size{inner.windowRect().Width(), inner.windowRect().Height()}));
    // Scrolling is clamped to 0 at the low end and to the child's height minus the panel's height
    // at the high end.
    panel.ScrollTo({0, 10000});
    EXPECT_EQ(panel.scrollOffset().y, inner.windowRect().Height() - panel.rect().Height());
    panel.ScrollTo({-3, -3});
    EXPECT_EQ(panel.scrollOffset(), (Point{0, 0}));
    // Keys in the child go to the dialog that holds it.
    inner.UserKey({vk::kEscape});
    EXPECT_TRUE(outer.ended());
    outer.DestroyWindow();
    // Destroying the outer dialog also closes the attached child.
    EXPECT_FALSE(inner.isOpen());
}

}  // namespace
}  // namespace hv::ui
