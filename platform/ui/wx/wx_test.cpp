// The test wizard as real windows under Xvfb: it opens, a simulated Next on the real button
// moves the page, a message posted from another thread arrives, and a screenshot is written.
// And screenshots hold what the window shows now: a known picture, repainted, under a second
// window.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/ui/sheet.h"
#include "platform/ui/words.h"
#include "platform/ui/wx_host.h"
#include "platform/ui/wx_layout.h"
#include "platform/ui/wx_shots_testing.h"
#include "test_wizard.h"
#include "wx_gtk.h"

namespace hv::ui {
namespace {

using namespace hv::ui::test_wizard;

// Presses a real button the way a click does: through the window's own event.
void PressWidget(wxWindow* w) {
    ASSERT_NE(w, nullptr);
    wxCommandEvent e(wxEVT_BUTTON, w->GetId());
    e.SetEventObject(w);
    w->ProcessWindowEvent(e);
}

// A sheet that runs its own script on a short timer and ends itself if the script stalls.
class ScriptedSheet : public PropertySheet {
  public:
    ScriptedSheet() : PropertySheet(u"HVQ-9 Test Wizard", Mode::Wizard) {
        On(AppMessage(5), 0, [this](const Message& m) {
            posted = static_cast<int>(m.wParam);
            onUiThread = std::this_thread::get_id() == ui;
        });
    }
    bool OnInitDialog() override {
        script_.Start([this](int) { Step(); });
        return true;
    }
    void Step() {
        auto& host = static_cast<WxHost&>(CurrentHost());
        PropertyPage& first = *pages()[0];
        PropertyPage& second = *pages()[1];
        switch (step++) {
            case 0: {
                wxWindow* w = host.WindowOf(*this);
                ASSERT_NE(w, nullptr);
                EXPECT_TRUE(w->IsShownOnScreen());
                ASSERT_NE(host.WidgetOf(first, 1099), nullptr);
                EXPECT_TRUE(host.WidgetOf(first, 1099)->IsShownOnScreen());
                EXPECT_EQ(host.WidgetOf(first, 1099)->GetLabel(), "Step 1");
                EXPECT_FALSE(host.WidgetOf(*this, kIdWizBack)->IsEnabled());
                PressWidget(host.WidgetOf(*this, kIdWizNext));
                worker = std::thread([h = handle()] {
                    Message m;
                    m.msg = AppMessage(5);
                    m.wParam = 77;
                    PostMessage(h, m);
                });
                break;
            }
            case 1:
                EXPECT_EQ(activePage(), &second);
                ASSERT_NE(host.WindowOf(second), nullptr);
                EXPECT_TRUE(host.WindowOf(second)->IsShownOnScreen());
                EXPECT_FALSE(host.WindowOf(first)->IsShownOnScreen());
                EXPECT_TRUE(host.WidgetOf(*this, kIdWizBack)->IsEnabled());
                // Model changes reach the windows.
                second.Item(1102)->AddString(u"Standard");
                second.Item(1102)->SetCurSel(0);
                second.Item(1103)->SetRange(1, 13);
                second.Item(1103)->SetPos(5);
                second.Item(1104)->SetPos(60);
                second.Item(1107)->SetAddress(0xC0A80001u);
                second.Item(1108)->SetColor(Rgb(200, 30, 30));
                second.SetItemText(1101, u"Typed in the model");
                second.Item(1109)->InsertColumn(0, u"Item", 50);
                second.Item(1109)->InsertColumn(1, u"Value", 50);
                second.Item(1109)->SetCellText(second.Item(1109)->InsertItem(-1, u"Ink"), 1, u"W");
                SetCancelText(u"Close");
                break;
            case 2: {
                EXPECT_EQ(host.WidgetOf(*this, kIdCancel)->GetLabel(), "Close");
                auto* edit = static_cast<wxTextCtrl*>(host.WidgetOf(second, 1101));
                EXPECT_EQ(edit->GetValue(), "Typed in the model");
                // Window events reach the model.
                edit->SetValue("Typed in the window");
                EXPECT_EQ(second.ItemText(1101), u"Typed in the window");
                wxWindow* check = host.WidgetOf(second, kJumpCheck);
                wxCommandEvent click(wxEVT_CHECKBOX, check->GetId());
                click.SetEventObject(check);
                check->ProcessWindowEvent(click);
                EXPECT_EQ(second.IsChecked(kJumpCheck), 1);
                EXPECT_TRUE(static_cast<wxCheckBox*>(check)->GetValue());
                EXPECT_EQ(static_cast<wxListCtrl*>(host.WidgetOf(second, 1109))->GetItemCount(), 1);
                shot = shots::Take(*this, "platform_ui_wx_wizard.png");
                EXPECT_FALSE(shot.empty());
                break;
            }
            default:
                if (posted == 0) {
                    break;  // the message from the other thread is still on its way
                }
                script_.Stop();
                PressWidget(host.WidgetOf(*this, kIdCancel));
                break;
        }
    }

    int step = 0;
    int posted = 0;
    bool onUiThread = false;
    std::thread::id ui = std::this_thread::get_id();
    std::thread worker;
    std::filesystem::path shot;

  private:
    shots::Script script_{*this, {.period = 150, .settle = 1}};
};

class WxWindows : public shots::WindowTest {};

TEST_F(WxWindows, WizardOpensMovesOnNextAndIsPhotographed) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows;
    WxHost& host = windows.host;
    Trace trace;
    TestPage p1{kPage1, trace}, p2{kPage2, trace}, p3{kPage3, trace};
    p1.buttons = wizard::kNext;  // the first page offers no way back
    p3.buttons = wizard::kBack | wizard::kFinish;
    ScriptedSheet sheet;
    for (TestPage* p : {&p1, &p2, &p3}) {
        sheet.AddPage(*p);
    }
    EXPECT_EQ(sheet.DoModal(), kIdCancel);
    if (sheet.worker.joinable()) {
        sheet.worker.join();
    }
    EXPECT_EQ(sheet.posted, 77);
    EXPECT_TRUE(sheet.onUiThread);
    EXPECT_EQ(trace, (Trace{"201 init", "201 active", "201 next", "202 init", "202 active",
                            "202 cancel?"}));
    ASSERT_FALSE(sheet.shot.empty());
    EXPECT_TRUE(std::filesystem::exists(sheet.shot));
    EXPECT_GT(std::filesystem::file_size(sheet.shot), 0u);
    EXPECT_EQ(host.WindowOf(sheet), nullptr);  // the windows went with the run
}

TEST_F(WxWindows, ModelessDialogClosedFromItsOwnButton) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows;
    WxHost& host = windows.host;
    static constexpr rs::ControlTemplate kControls[] = {
        {1003, ControlKind::Static, 7, 7, 120, 10, 0, u"Copying Files..."},
        {kIdOk, ControlKind::PushButton, 7, 24, 50, 14, style::kDefault, u"OK"},
    };
    static constexpr rs::DialogTemplate kCopying{129, 140, 45,       dialog_style::kCaption,
                                                 u"", 8,   kControls};
    Dialog d(&kCopying);
    d.OnClicked(kIdOk, [&] { d.DestroyWindow(); });
    ASSERT_TRUE(d.Create());
    d.CenterWindow();
    d.SetTopmost(true);
    ASSERT_NE(host.WindowOf(d), nullptr);
    EXPECT_EQ(host.WidgetOf(d, 1003)->GetLabel(), "Copying Files...");
    PressWidget(host.WidgetOf(d, kIdOk));
    EXPECT_FALSE(d.isOpen());
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(host.WindowOf(d), nullptr);
}

// The toolkit always shows one button of a radio group checked; the model may check none.
TEST_F(WxWindows, RadioGroupShowsNoneCheckedUntilTheModelChecksOne) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows;
    WxHost& host = windows.host;
    static constexpr rs::ControlTemplate kControls[] = {
        {1011, ControlKind::RadioButton, 7, 7, 60, 10, style::kGroup, u"Yes"},
        {1012, ControlKind::RadioButton, 7, 20, 60, 10, 0, u"No"},
        {kIdOk, ControlKind::PushButton, 7, 34, 50, 14, style::kDefault | style::kGroup, u"OK"},
    };
    static constexpr rs::DialogTemplate kChoice{130, 80, 55,       dialog_style::kCaption,
                                                u"", 8,  kControls};
    Dialog d(&kChoice);
    ASSERT_TRUE(d.Create());
    const auto shown = [&](int id) {
        return static_cast<wxRadioButton*>(host.WidgetOf(d, id))->GetValue();
    };
    struct Step {
        int check;  // the button the model checks, 0 for none
        bool yes, no;
    };
    for (const Step step : {Step{0, false, false}, Step{1012, false, true}, Step{1011, true, false},
                            Step{0, false, false}}) {
        d.CheckRadioButton(1011, 1012, step.check);
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(shown(1011), step.yes) << "after checking " << step.check;
        EXPECT_EQ(shown(1012), step.no) << "after checking " << step.check;
    }
    d.DestroyWindow();
}

// A plain drop list and a list box from a keyboard through the X server, as the toolkit's own
// lists take it: the choice each key leaves in the model after it, and Return, with no list open,
// pressing the default button.
constexpr rs::ControlTemplate kListsControls[] = {
    {1001, ControlKind::ComboDropList, 7, 7, 80, 60, style::kTabStop, nullptr},
    {1002, ControlKind::ListBox, 7, 24, 80, 64, style::kTabStop | style::kBorder, nullptr},
    {kIdOk, ControlKind::PushButton, 100, 7, 50, 14, style::kDefault | style::kTabStop, u"OK"},
    {kIdCancel, ControlKind::PushButton, 100, 24, 50, 14, style::kTabStop, u"Cancel"},
};
constexpr rs::DialogTemplate kLists{131, 160,           96, dialog_style::kCaption, u"Lists",
                                    8,   kListsControls};

struct ListKey {
    int focus;  // the control given the focus first, 0 for none
    int key;
    int modifiers;
    int list;      // the control whose choice is read after the key, 0 for none
    int expected;  // its choice then
};
constexpr ListKey kListKeys[] = {
    {1001, WXK_DOWN, 0, 1001, 1},    // closed: Down chooses the next entry
    {0, WXK_DOWN, wxMOD_ALT, 0, 0},  // Alt+Down opens the list
    {0, WXK_DOWN, 0, 0, 0},          // open: Down moves the highlight
    {0, WXK_RETURN, 0, 1001, 2},     // Return chooses it and closes the list alone
    {0, WXK_DOWN, wxMOD_ALT, 0, 0},  //
    {0, WXK_DOWN, 0, 0, 0},          //
    {0, WXK_ESCAPE, 0, 1001, 2},     // Escape closes it and keeps the choice
    {1002, WXK_DOWN, 0, 1002, 1},    // the list box
    {0, WXK_END, 0, 1002, 5},        //
    {0, WXK_HOME, 0, 1002, 0},       //
    {0, WXK_PAGEDOWN, 0, 0, 0},      // a page on: read below
    {0, WXK_END, 0, 0, 0},           //
    {0, WXK_UP, 0, 1002, 4},         //
};

class KeyedLists : public Dialog {
  public:
    KeyedLists() : Dialog(&kLists), script_(*this, {.period = 150, .stalled = "keys not taken"}) {}
    bool OnInitDialog() override {
        for (const char16_t* item : {u"One", u"Two", u"Three", u"Four"}) {
            Item(1001)->AddString(item);
        }
        for (const char16_t* item : {u"a", u"b", u"c", u"d", u"e", u"f"}) {
            Item(1002)->AddString(item);
        }
        Item(1001)->SetCurSel(0);
        Item(1002)->SetCurSel(0);
        script_.Start([this](int) { Step(); });
        return true;
    }
    std::vector<int> seen, expected;
    int pageDownAt = -1;

  private:
    void Step() {
        auto& host = static_cast<WxHost&>(CurrentHost());
        const int step = step_++;
        if (step > 0 && step <= static_cast<int>(std::size(kListKeys))) {
            const ListKey& last = kListKeys[step - 1];
            if (last.list != 0) {
                seen.push_back(Item(last.list)->curSel());
                expected.push_back(last.expected);
            }
            if (last.key == WXK_PAGEDOWN) {
                pageDownAt = Item(1002)->curSel();
            }
        }
        if (step == static_cast<int>(std::size(kListKeys))) {
            keys_.Press(WXK_RETURN);
            return;
        }
        if (step > static_cast<int>(std::size(kListKeys))) {
            ADD_FAILURE() << "Return with no list open did not press OK";
            EndDialog(kModalFailed);
            return;
        }
        const ListKey& key = kListKeys[step];
        if (key.focus != 0) {
            host.WidgetOf(*this, key.focus)->SetFocus();
        }
        keys_.Press(key.key, key.modifiers);
    }
    int step_ = 0;
    shots::Script script_;
    shots::Keyboard keys_{*this};
};

TEST_F(WxWindows, ListsTakeTheKeysOfTheKeyboard) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows;
    KeyedLists d;
    EXPECT_EQ(d.DoModal(), kIdOk);
    EXPECT_EQ(d.seen, d.expected);
    EXPECT_GT(d.pageDownAt, 0);
}

// A dialog that paints a known picture: a flat field on the left, and on the right a 2 x 2
// bitmap stretched as the viewer stretches its preview (red, green over blue, white).
constexpr rs::ControlTemplate kPaintedControls[] = {
    {1001, ControlKind::Static, 4, 60, 60, 10, 0, u"Painted"},
};
constexpr rs::DialogTemplate kPainted{
    130, 160, 72, dialog_style::kCaption, u"Painted", 8, kPaintedControls};
constexpr std::uint8_t kQuadrants[] = {255, 0, 0,   255, 255, 255, 0, 0,   // bottom: blue, white
                                       0,   0, 255, 0,   255, 0,   0, 0};  // top: red, green

struct Rgb8 {
    int r, g, b;
    bool operator==(const Rgb8&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb8& c) {
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}
Rgb8 PixelOf(const wxImage& im, Point p) {
    return {im.GetRed(p.x, p.y), im.GetGreen(p.x, p.y), im.GetBlue(p.x, p.y)};
}

class PaintedDialog : public shots::Photographed<Dialog> {
  public:
    PaintedDialog(ColorRef colour, std::string name, Dialog* over = nullptr)
        : Photographed({.period = 150, .stalled = "the painted dialog did not end"}, &kPainted),
          field(colour),
          name_(std::move(name)),
          over_(over) {
        SetOwner(over);
        On(Msg::Paint, 0, [this](const Message& m) {
            if (m.dc != nullptr)
                Paint(*m.dc);
        });
    }
    bool OnInitDialog() override {
        const Rect r = windowRect();
        MoveWindow(
            {40, 40, 40 + r.Width(), 40 + r.Height()});  // the second one lies over the first
        return Photographed::OnInitDialog();
    }
    Rect FieldRect() const { return {0, 0, clientRect().Width() / 2, clientRect().Height()}; }
    Rect BitmapRect() const {
        return {clientRect().Width() / 2, 0, clientRect().Width(), clientRect().Height()};
    }
    void Paint(DC& dc) {
        dc.FillRect(FieldRect(), field);
        const BitmapView view{2, 2, 8, kQuadrants};
        dc.StretchBitmap(BitmapRect(), view, 0, 0, 2, 2, StretchMode::Plain);
    }
    // The shot as written, read back from its file.
    wxImage Photograph(const std::string& suffix) {
        const auto file = shots::Take(*this, name_ + suffix + ".png");
        EXPECT_FALSE(file.empty()) << name_ << suffix;
        return file.empty() ? wxImage() : wxImage(wxString::FromUTF8(file.string()));
    }
    void ExpectPicture(const wxImage& shot, Rgb8 fieldColour, const char* when) {
        ASSERT_TRUE(shot.IsOk()) << when;
        ASSERT_EQ(shot.GetWidth(), clientRect().Width()) << when;
        ASSERT_EQ(shot.GetHeight(), clientRect().Height()) << when;
        const Rect f = FieldRect(), b = BitmapRect();
        const int qx = b.Width() / 4, qy = b.Height() / 4;
        struct Probe {
            Point at;
            Rgb8 colour;
        } probes[] = {
            {{f.Width() / 2, f.Height() / 4}, fieldColour},
            {{b.left + qx, qy}, {255, 0, 0}},
            {{b.right - qx, qy}, {0, 255, 0}},
            {{b.left + qx, b.bottom - qy}, {0, 0, 255}},
            {{b.right - qx, b.bottom - qy}, {255, 255, 255}},
        };
        for (const Probe& p : probes) {
            EXPECT_EQ(PixelOf(shot, p.at), p.colour) << when << " at " << p.at.x << "," << p.at.y;
        }
    }
    // Once mapped and painted.
    void OnShown() override {
        ticks = script().ticks();
        // A lone control keeps its own rectangle: the toolkit would stretch it over the dialog.
        wxWindow* label = static_cast<WxHost&>(CurrentHost()).WidgetOf(*this, 1001);
        ASSERT_NE(label, nullptr);
        const Rect r = Item(1001)->rect();
        EXPECT_EQ(label->GetRect(), wxRect(r.left, r.top, r.Width(), r.Height()));
        ExpectPicture(Photograph(""), Rgb8{RedOf(field), GreenOf(field), BlueOf(field)},
                      "as opened");
        if (over_ != nullptr) {
            // The first window, photographed while this one lies over it, shows its own picture.
            auto* first = static_cast<PaintedDialog*>(over_);
            first->ExpectPicture(first->Photograph("_covered"), {0, 0, 255}, "covered");
        } else {
            // Repainted at once: the shot right after the change shows it.
            field = Rgb(0, 0, 255);
            Invalidate();
            ExpectPicture(Photograph("_repainted"), {0, 0, 255}, "repainted");
            PaintedDialog second(Rgb(0, 160, 0), name_ + "_over", this);
            second.DoModal();
            // The second window is gone; the first shows its own picture again.
            ExpectPicture(Photograph("_after"), {0, 0, 255}, "after the second");
        }
        EndDialog(kIdOk);
    }

    ColorRef field;
    int ticks = 0;

  private:
    std::string name_;
    Dialog* over_;
};

TEST_F(WxWindows, ScreenshotsShowTheWindowsOwnCurrentPicture) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows;
    PaintedDialog dialog(Rgb(200, 30, 30), "platform_ui_wx_painted");
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(dialog.ticks, 3);
    // Nothing to photograph once the window is gone.
    EXPECT_TRUE(shots::Take(dialog, "platform_ui_wx_gone.png").empty());
}

// The layout check finds what an operator would see: a one-line check box whose text runs off,
// two controls on top of each other, a control outside its window, an entry and an address
// field lower than the theme draws them, a combo (plain or owner-drawn) narrower than its widest
// item, a list box item wider than its box, a list view's title and cell wider than their
// column, and a panel, vertical or unmarked, whose content is wider than the panel shows. A
// multi-line check box wraps its text and fits; hidden controls, a group box's contents and
// entries, lists and bars of their full size are no finding.
class Wide : public Dialog {
  public:
    bool OnInitDialog() override {
        MoveWindow({0, 0, 400, 40});
        AddControl(1, ControlKind::Static, {4, 4, 390, 20}, 0, u"Wider than the panel shows");
        return true;
    }
};

class Crowded : public Dialog {
  public:
    bool OnInitDialog() override {
        MoveWindow({0, 0, 300, 480});
        constexpr std::u16string_view kLong =
            u"The initial settings after head replacement have been completed.";
        AddControl(1, ControlKind::CheckBox, {10, 10, 160, 26}, 0, kLong);
        AddControl(2, ControlKind::CheckBox, {10, 30, 160, 110}, style::kMultiline, kLong);
        AddControl(3, ControlKind::PushButton, {180, 120, 260, 143}, 0, u"OK");
        AddControl(4, ControlKind::Static, {240, 125, 290, 138}, 0, u"Over");
        AddControl(5, ControlKind::Static, {250, 320, 330, 333}, 0, u"Outside");
        AddControl(6, ControlKind::PushButton, {10, 150, 20, 160}, style::kHidden, kLong);
        AddControl(7, ControlKind::GroupBox, {170, 5, 295, 100}, 0, u"Group");
        AddControl(8, ControlKind::RadioButton, {180, 30, 280, 46}, style::kGroup, u"Inside");
        AddControl(9, ControlKind::Edit, {10, 150, 110, 158}, 0, u"Low");
        AddControl(10, ControlKind::IpAddress, {120, 150, 220, 158});
        Control& combo = AddControl(11, ControlKind::ComboDropList, {10, 170, 70, 194});
        combo.AddString(u"A");
        combo.AddString(u"The widest item of the list");
        combo.SetCurSel(0);
        AddControl(12, ControlKind::Edit, {10, 200, 110, 224}, 0, u"Tall enough");
        AddControl(13, ControlKind::IpAddress, {120, 200, 220, 224});
        Control& fits = AddControl(14, ControlKind::ComboDropList, {120, 170, 290, 194});
        fits.AddString(u"The widest item of the list");
        AddControl(15, ControlKind::ListBox, {10, 230, 110, 280});
        AddControl(16, ControlKind::Progress, {120, 230, 290, 244});
        Control& panel = AddControl(17, ControlKind::Panel, {10, 285, 210, 305}, style::kVertical);
        panel.AttachChild(wide_);
        wide_.Show(true);
        // A panel not marked at all scrolls no more sideways than a vertical one; one marked to
        // scroll sideways may hold a wider content.
        AddControl(18, ControlKind::Panel, {10, 340, 140, 360}).AttachChild(unmarked_);
        unmarked_.Show(true);
        AddControl(19, ControlKind::Panel, {150, 340, 290, 360}, style::kHScroll)
            .AttachChild(sideways_);
        sideways_.Show(true);
        Control& view = AddControl(20, ControlKind::ListView, {10, 370, 140, 430});
        view.InsertColumn(0, u"Item", 60);
        view.InsertColumn(1, u"A title wider than its column", 60);
        view.InsertItem(-1, u"Ink");
        view.SetCellText(view.InsertItem(-1, u"A cell far wider than its column"), 1, u"W");
        AddControl(21, ControlKind::ListBox, {150, 370, 290, 430})
            .AddString(u"An item that is far wider than the box");
        Control& drawn =
            AddControl(22, ControlKind::ComboDropList, {10, 440, 140, 464}, style::kOwnerDraw);
        drawn.AddString(u"A");
        drawn.AddString(u"The widest entry of an owner-drawn list");
        drawn.SetCurSel(0);
        return true;
    }

  private:
    Wide wide_;
    Wide unmarked_;
    Wide sideways_;
};

TEST_F(WxWindows, LayoutCheckNamesTextsThatRunOffOverlapsAndStrays) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows;
    const layout::Case crowded{
        "crowded", [](resources::LangId) { return std::make_shared<Crowded>(); }, {}};
    layout::Checker checker("test");
    checker.Run(crowded, 1031);
    std::set<std::pair<int, std::string>> found;
    for (const layout::Finding& f : checker.findings()) {
        EXPECT_EQ(f.module, "test");
        EXPECT_EQ(f.dialog.substr(0, 7), "crowded");
        EXPECT_EQ(f.language, 1031);
        found.insert({f.control, f.problem.substr(0, f.problem.find(' '))});
    }
    // The check box cut short also makes the toolkit complain; the wide content lies outside
    // what the panel shows.
    const std::set<std::pair<int, std::string>> expected = {
        {0, "toolkit"}, {1, "text"},  {3, "overlaps"}, {5, "lies"}, {9, "drawn"},
        {10, "drawn"},  {11, "text"}, {17, "scrolls"}, {1, "lies"}, {18, "scrolls"},
        {20, "column"}, {20, "cell"}, {21, "item"},    {22, "text"}};
    EXPECT_EQ(found, expected) << checker.Report();
    EXPECT_NE(checker.Report().find("test crowded (1031) control 1 \"The initial settings"),
              std::string::npos)
        << checker.Report();
    EXPECT_NE(checker.Report().find("test crowded/panel (1031) control 1 \"Wider"),
              std::string::npos)
        << checker.Report();
}

// A window whose events never stop (a timer that takes longer than its period, so that it is
// always due again) is named, and the check goes on after the bounded wait.
class Restless : public Dialog {
  public:
    bool OnInitDialog() override {
        MoveWindow({0, 0, 120, 60});
        AddControl(1, ControlKind::Static, {4, 4, 110, 20}, 0, u"Restless");
        On(Msg::Timer, 1,
           [](const Message&) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
        SetTimer(1, 1);
        return true;
    }
};

TEST_F(WxWindows, LayoutCheckNamesAWindowThatDoesNotSettle) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows;
    const layout::Case restless{
        "restless", [](resources::LangId) { return std::make_shared<Restless>(); }, {}};
    layout::Checker checker("test");
    checker.settleLimit = std::chrono::milliseconds(200);
    checker.Run(restless, 1033);
    ASSERT_FALSE(checker.findings().empty());
    EXPECT_EQ(checker.findings().front().dialog, "restless");
    EXPECT_EQ(checker.findings().front().problem.substr(0, 15), "did not settle:")
        << checker.Report();
}

// A state whose texts alone changed in place (a hover's help text) is measured in those texts:
// one too long for its box is named with the state, one that fits is not.
class HelpBox : public Dialog {
  public:
    bool OnInitDialog() override {
        MoveWindow({0, 0, 220, 80});
        AddControl(1, ControlKind::Static, {4, 4, 214, 24}, 0, u"Pick one");
        AddControl(2, ControlKind::Static, {4, 30, 214, 45}, 0, u"A short help.");
        return true;
    }
};

TEST_F(WxWindows, LayoutCheckMeasuresATextChangedInPlace) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows;
    const layout::Case help{"help", [](resources::LangId) { return std::make_shared<HelpBox>(); },
                            [](Dialog& d, const std::function<void(std::string_view)>& check) {
                                check("short");
                                d.SetItemText(2,
                                              u"A help text far too long to fit in one line "
                                              u"of its small box, so it runs off.");
                                check("long");
                                d.SetItemText(2, u"Another short one.");
                                check("short again");
                            }};
    layout::Checker checker("test");
    checker.Run(help, 1033);
    ASSERT_EQ(checker.findings().size(), 1u) << checker.Report();
    EXPECT_EQ(checker.findings().front().dialog, "long");
    EXPECT_EQ(checker.findings().front().control, 2);
    EXPECT_EQ(checker.findings().front().problem.substr(0, 10), "text needs") << checker.Report();
}

// The toolkit's own dialogs speak the UI language while one is open, and the process's
// message locale is put back afterwards.
TEST_F(WxWindows, ToolkitDialogsSpeakTheUiLanguage) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    const std::string english = ToolkitText("_Cancel");
    SetUiLanguage(1031);
    {
        const ScopedToolkitLanguage german;
        EXPECT_EQ(ToolkitText("_Cancel"), "_Abbrechen");
    }
    SetUiLanguage(1041);
    {
        const ScopedToolkitLanguage japanese;
        EXPECT_EQ(ToolkitText("_Cancel"), "\u30ad\u30e3\u30f3\u30bb\u30eb(_C)");
    }
    SetUiLanguage(1033);
    EXPECT_EQ(ToolkitText("_Cancel"), english);
}

// A script that never ends its window: the watchdog fails the test with the script's words and
// ends the window the scripted page belongs to.
class StalledPage : public TestPage {
  public:
    using TestPage::TestPage;
    bool OnInitDialog() override {
        script_.Start([](int) {});
        return TestPage::OnInitDialog();
    }

  private:
    shots::Script script_{*this, {.period = 50, .watchdog = 500, .stalled = "the page stalled"}};
};

TEST_F(WxWindows, AStalledScriptFailsTheTestAndEndsItsSheet) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    shots::Windows windows;
    Trace trace;
    StalledPage page{kPage1, trace};
    PropertySheet sheet(u"Stalled", PropertySheet::Mode::Tabbed);
    sheet.AddPage(page);
    int code = 0;
    EXPECT_NONFATAL_FAILURE(code = sheet.DoModal(), "the page stalled");
    EXPECT_EQ(code, kModalFailed);
}

}  // namespace
}  // namespace hv::ui
