// The start page's logic against stand-in printers of the spooler: which printers are offered,
// how a selection survives a new search, the procedure menu's rules, Next and panel scrolling.
#include "start_page.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "headless_sheet_testing.h"
#include "main_page.h"
#include "platform/folders.h"
#include "platform/spooler.h"
#include "platform/ui/sheet.h"
#include "testing/tcp_port_printer.h"

namespace maintenance {
namespace {

constexpr const char* kDriver = "Orvanta HVQ-9";
constexpr std::uint32_t kLocal = 8 | hvcommon::kPortLocal;
constexpr std::uint32_t kTcp = 8 | hvcommon::kPortTcpIp;

class StartPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& api = hv::spooler::System();
        ASSERT_TRUE(api.AddDriver({kDriver}));
        ASSERT_TRUE(api.AddPort({"USB001", "Dynamic Print Monitor", "", {}, "USB\\USB001", {}}));
        ASSERT_TRUE(api.AddPort(hvtest::TcpPort("127.3.2.1", {.name = "IP_A"})));
        Add("HVQ-9 (Copy 1)", "USB001", 0);
        Add("HVQ-9", "USB001", 0);
        Add("HVQ-9 Checked", "USB001", 1);  // the check value says it is not ours to service
        Add("HVQ-9 Shared", "USB001", 0);
        RestrictToUse("HVQ-9 Shared");  // the user may print to it but not administer it
        Add("HVQ-9 Net", "IP_A", std::nullopt);
        // Hosts answer through the seam only; nothing leaves the machine.
        services_.ping = [](in_addr, hv::net::Milliseconds) {
            return hv::net::PingResult{true, hv::net::PingMethod::kTcpConnect};
        };
    }

    // An access rule of the spooler's stored state.
    static void RestrictToUse(const std::string& name) {
        const auto file = hv::folders::SpoolerDir() / "printers.json";
        nlohmann::json state = nlohmann::json::parse(hvtest::ReadFile(file));
        for (auto& p : state["printers"]) {
            if (p["name"] == name) {
                p["access"] = "use";
            }
        }
        hvtest::WriteFile(file, state.dump());
    }

    void Add(const std::string& name, const std::string& port, std::optional<std::uint32_t> check) {
        auto& api = hv::spooler::System();
        hv::spooler::PrinterInfo info;
        info.name = name;
        info.port = port;
        info.driver = kDriver;
        ASSERT_TRUE(api.AddPrinter(info)) << name;
        if (check) {
            auto h = api.OpenPrinter(name, hv::spooler::Access::Administer);
            ASSERT_TRUE(h) << name;
            ASSERT_TRUE(api.SetPrinterData(h.value(), hvcommon::kCheckValueName,
                                           hv::spooler::DataValue::Dword(*check)));
        }
    }

    int Index(const std::string& name) const {
        for (std::size_t i = 0; i < page_.printers().size(); ++i) {
            if (page_.printers()[i].name == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    HeadlessSheet h_;
    CYuktSheet& sheet_ = h_.sheet;
    hvcommon::PrinterServices services_;
    StartPage page_;
};

TEST_F(StartPageTest, OffersOnlyServiceablePrintersAndKeepsTheSelectionByExactName) {
    EXPECT_EQ(page_.SearchPrinters(false, services_), 0);
    const std::vector<hvcommon::FoundPrinter> offered = {
        {"HVQ-9 (Copy 1)", kLocal}, {"HVQ-9", kLocal}, {"HVQ-9 Net", kTcp}};
    EXPECT_EQ(page_.printers(), offered);
    EXPECT_EQ(page_.selected(), 0);  // nothing chosen yet: the first entry

    page_.SelectPrinter(Index("HVQ-9"));
    page_.SearchPrinters(false, services_);
    EXPECT_EQ(page_.selected(), Index("HVQ-9"));

    // The chosen printer is gone: back to the first entry.
    ASSERT_TRUE(hv::spooler::System().DeletePrinter("HVQ-9"));
    page_.SearchPrinters(false, services_);
    EXPECT_EQ(page_.selected(), 0);
}

TEST_F(StartPageTest, DemonstrationListsTheVirtualPrinterOnly) {
    page_.SearchPrinters(true, services_);
    ASSERT_EQ(page_.printers().size(), 1u);
    EXPECT_EQ(page_.printers()[0].name, "Virtual printer");
    EXPECT_EQ(page_.printers()[0].printerClass, 0u);
    // The demonstration entry has no port kind: the selection rule changes nothing.
    EXPECT_EQ(page_.OnSelectionChange(), std::nullopt);
}

TEST_F(StartPageTest, NetworkPrinterTakesAwayTheIpProcedure) {
    page_.SearchPrinters(false, services_);
    page_.SelectProcedure(kIpRadio);
    EXPECT_EQ(page_.procedure(), kIpRadio);
    page_.SelectPrinter(Index("HVQ-9 Net"));
    EXPECT_FALSE(page_.IsEnabled(kIpRadio));
    EXPECT_EQ(page_.procedure(), kHeadReplacementRadio);
    page_.SelectProcedure(kIpRadio);  // a disabled radio takes no click
    EXPECT_EQ(page_.procedure(), kHeadReplacementRadio);
    EXPECT_EQ(page_.OnSelectionChange(), hv::ui::wizard::kNext);

    page_.SelectPrinter(Index("HVQ-9"));
    EXPECT_TRUE(page_.IsEnabled(kIpRadio));
    page_.SelectProcedure(kIpRadio);
    EXPECT_EQ(page_.procedure(), kIpRadio);
}

TEST_F(StartPageTest, EmptyListPostsNoButtons) {
    for (const char* name : {"HVQ-9 (Copy 1)", "HVQ-9", "HVQ-9 Net"}) {
        ASSERT_TRUE(hv::spooler::System().DeletePrinter(name));
    }
    page_.SearchPrinters(false, services_);
    EXPECT_TRUE(page_.printers().empty());
    EXPECT_EQ(page_.OnSelectionChange(), 0u);
    EXPECT_EQ(page_.OnWizardNext(sheet_.Context()), -1);
}

TEST_F(StartPageTest, VariantKHidesTheAlignmentProcedure) {
    page_.SelectProcedure(kAlignmentRadio);
    page_.ApplyVariant(true);
    EXPECT_FALSE(page_.IsEnabled(kAlignmentRadio));
    EXPECT_EQ(page_.procedure(), kFiringRadio);
    page_.ApplyVariant(false);
    page_.SelectProcedure(kAlignmentRadio);
    EXPECT_EQ(page_.procedure(), kAlignmentRadio);
}

TEST_F(StartPageTest, NextGoesToTheFirstPageAndKeepsProgressOnlyForTheSamePrinter) {
    page_.SearchPrinters(false, services_);
    page_.SelectPrinter(Index("HVQ-9"));
    struct Case {
        int radio;
        int page;
    };
    for (const Case c : {Case{kFiringRadio, 103}, Case{1053, 159}, Case{1050, 156}}) {
        page_.SelectProcedure(c.radio);
        EXPECT_EQ(page_.OnWizardNext(sheet_.Context()), c.page) << c.radio;
    }
    EXPECT_EQ(sheet_.State().previousPage, 101);
    EXPECT_EQ(sheet_.State().printerName, u"HVQ-9");
    EXPECT_EQ(sheet_.State().printerClass, kLocal);

    sheet_.State().firingHead = 1;
    SetHeadFlag(sheet_.State().firingDone, sheet_.State().firingHead, true);
    page_.OnWizardNext(sheet_.Context());
    EXPECT_TRUE(HeadFlag(sheet_.State().firingDone, 1));  // same printer, same class
    page_.SelectPrinter(Index("HVQ-9 (Copy 1)"));
    page_.OnWizardNext(sheet_.Context());
    EXPECT_FALSE(HeadFlag(sheet_.State().firingDone, 1));
    EXPECT_EQ(sheet_.State().hasWhiteHeads, 1);
}

// The page as the sheet shows it: list, Search, panel and the sheet's buttons.
class StartWindowTest : public StartPageTest {
  protected:
    void SetUp() override {
        StartPageTest::SetUp();
        window_ = dynamic_cast<CMainPage*>(sheet_.pages()[0]);
        ASSERT_NE(window_, nullptr);
        window_->SetPrinterServices(services_);
    }
    void Open() {
        ASSERT_TRUE(sheet_.Create());
        h_.host.Advance(50);  // the deferred buttons
    }
    hv::ui::Control& List() { return *window_->Item(kPrinterList); }
    hv::ui::Control& Panel() { return *window_->Item(kPanelPlace); }
    CMainPage* window_ = nullptr;
};

TEST_F(StartWindowTest, ListsThePrintersAndSendsTheChoiceToTheProcedure) {
    Open();
    EXPECT_EQ(List().count(), 3);
    EXPECT_EQ(List().ItemText(2), u"HVQ-9 Net");
    EXPECT_EQ(List().ItemData(2), kTcp);
    EXPECT_EQ(sheet_.wizardButtons(), hv::ui::wizard::kNext);
    EXPECT_EQ(sheet_.ItemText(hv::ui::kIdCancel), u"Close");
    EXPECT_FALSE(window_->Item(kVariantK)->visible());
    EXPECT_FALSE(window_->Item(kVariantM)->visible());
    EXPECT_EQ(window_->panel().IsChecked(kHeadReplacementRadio), 1);
    EXPECT_EQ(window_->ItemText(kSearchButton), u"Search");
    EXPECT_EQ(window_->Item(1058)->font().weight, 600);
    EXPECT_EQ(window_->panel().ItemText(1053), u"Color adjustments between the two color heads");
    EXPECT_EQ(window_->panel().Item(1069)->font(), sheet_.fonts().smallFont());

    // The IP procedure on a local printer, then the network printer takes it away.
    window_->panel().UserClick(kIpRadio);
    EXPECT_EQ(window_->panel().IsChecked(kIpRadio), 1);
    sheet_.SetWizardButtons(0);
    window_->UserSelect(kPrinterList, 2);
    EXPECT_EQ(sheet_.wizardButtons(), hv::ui::wizard::kNext);  // posted at once
    EXPECT_FALSE(window_->panel().Item(kIpRadio)->enabled());
    EXPECT_FALSE(window_->panel().Item(1061)->enabled());
    EXPECT_EQ(window_->panel().IsChecked(kIpRadio), 0);
    EXPECT_EQ(window_->panel().IsChecked(kHeadReplacementRadio), 1);

    window_->panel().UserClick(kFiringRadio);
    sheet_.UserClick(hv::ui::kIdWizNext);
    EXPECT_EQ(sheet_.activePage()->templateId(), 103);
    EXPECT_EQ(sheet_.State().printerName, u"HVQ-9 Net");
    EXPECT_EQ(sheet_.ItemText(hv::ui::kIdCancel), u"Cancel");

    // Back on the start page: a fresh search keeps the printer and asks for Close again.
    sheet_.JumpToPage(kStartPage);
    EXPECT_EQ(List().curSel(), 2);
    EXPECT_EQ(sheet_.ItemText(hv::ui::kIdCancel), u"Close");
}

TEST_F(StartWindowTest, IpProcedureStaysWhenTheConfigurationCannotBeRead) {
    Open();
    window_->UserSelect(kPrinterList, 1);  // "HVQ-9", a local port
    window_->panel().UserClick(kIpRadio);
    h_.tools->ScriptOnce("hvbidi_fetch_ip_address_configuration", {1004, std::nullopt, 0});
    sheet_.UserClick(hv::ui::kIdWizNext);
    EXPECT_EQ(sheet_.activePage()->templateId(), kStartPage);
    ASSERT_EQ(h_.prompts.boxes().size(), 1u);
    EXPECT_TRUE(h_.prompts.boxes()[0].text.ends_with(u"(1004)"));
    EXPECT_EQ(sheet_.ItemText(hv::ui::kIdCancel), u"Close");
    sheet_.UserClick(hv::ui::kIdWizNext);  // the read succeeds now
    EXPECT_EQ(sheet_.activePage()->templateId(), 142);
}

TEST_F(StartWindowTest, WithoutPrintersCtrlShiftSearchSwitchesToDemonstration) {
    for (const char* name : {"HVQ-9 (Copy 1)", "HVQ-9", "HVQ-9 Net"}) {
        ASSERT_TRUE(hv::spooler::System().DeletePrinter(name));
    }
    Open();
    EXPECT_EQ(List().count(), 0);
    EXPECT_EQ(sheet_.wizardButtons(), 0u);
    window_->UserClick(kSearchButton);  // no keys held: still nothing
    EXPECT_EQ(sheet_.wizardButtons(), 0u);
    EXPECT_FALSE(h_.app.IsDemoMode());

    h_.host.SetKeyDown(hv::ui::vk::kControl, true);
    h_.host.SetKeyDown(hv::ui::vk::kShift, true);
    window_->UserClick(kSearchButton);
    EXPECT_TRUE(h_.app.IsDemoMode());
    ASSERT_EQ(List().count(), 1);
    EXPECT_EQ(List().ItemText(0), u"Virtual printer");
    EXPECT_EQ(List().curSel(), 0);
    EXPECT_EQ(sheet_.wizardButtons(), hv::ui::wizard::kNext);
}

TEST_F(StartWindowTest, PanelScrollsARowPerLineAndShowsTheSelectedProcedure) {
    Open();
    const int last = Panel().virtualSize().cy - Panel().rect().Height();
    ASSERT_GT(last, 0);  // the procedures do not fit: the panel scrolls
    const auto& panel = window_->panel();
    const int row = panel.Item(Procedures()[1].radio)->rect().top -
                    panel.Item(Procedures()[0].radio)->rect().top;
    // The selected procedure (head replacement, low in the panel) is in view at the start.
    EXPECT_GT(Panel().scrollOffset().y, 0);
    window_->UserScroll(kPanelPlace, hv::ui::sb::kTop);
    EXPECT_EQ(Panel().scrollOffset().y, 0);
    window_->UserScroll(kPanelPlace, hv::ui::sb::kLineDown);  // a notch of the wheel
    EXPECT_EQ(Panel().scrollOffset().y, row) << window_->scroll()->position();
    window_->UserScroll(kPanelPlace, hv::ui::sb::kThumbTrack, 100000);
    EXPECT_EQ(Panel().scrollOffset().y, last);

    // Coming back, the selected procedure's row (radio and description) is in view, wherever
    // it sits in the panel.
    for (const Procedure& p : Procedures()) {
        if (!panel.Item(p.radio)->enabled()) {
            continue;
        }
        window_->panel().UserClick(p.radio);
        window_->UserScroll(kPanelPlace, hv::ui::sb::kTop);
        sheet_.JumpToPage(103);
        sheet_.JumpToPage(kStartPage);
        const int top = Panel().scrollOffset().y;
        EXPECT_LE(top, panel.Item(p.radio)->rect().top) << p.radio;
        EXPECT_GE(top + Panel().rect().Height(), panel.Item(p.description)->rect().bottom)
            << p.radio;
    }
    window_->panel().UserClick(kFiringRadio);
    sheet_.JumpToPage(103);
    sheet_.JumpToPage(kStartPage);
    EXPECT_EQ(Panel().scrollOffset().y, 0);  // a procedure of the first rows: the top

    window_->panel().UserKey({hv::ui::vk::kEscape});
    EXPECT_TRUE(sheet_.ended());
}

TEST(PanelScrollTest, MovesAndClampsToTheLastPage) {
    using C = PanelScroll::Code;
    PanelScroll s(300, 100);
    struct Step {
        C code;
        int thumb;
        int moved;
        int position;
    };
    const Step steps[] = {
        {C::LineUp, 0, 0, 0},
        {C::LineDown, 0, 1, 1},
        {C::PageDown, 0, 100, 101},
        {C::PageDown, 0, 99, 200},  // at range minus a page
        {C::LineDown, 0, 0, 200},
        {C::Top, 0, -200, 0},
        {C::Bottom, 0, 200, 200},
        {C::PageUp, 0, -100, 100},
        {C::ThumbTrack, 150, 50, 150},
        {C::ThumbPosition, 999, 50, 200},
        {C::ThumbPosition, -5, -200, 0},
    };
    for (const Step& st : steps) {
        EXPECT_EQ(s.Scroll(st.code, st.thumb), st.moved) << static_cast<int>(st.code);
        EXPECT_EQ(s.position(), st.position) << static_cast<int>(st.code);
    }
    // A panel that fits has nothing to scroll.
    PanelScroll fits(80, 100);
    EXPECT_EQ(fits.Scroll(C::Bottom), 0);

    // Lines of a row's height; a band is shown by the fewest whole lines, a tall one by its top.
    PanelScroll rows(300, 100, 30);
    EXPECT_EQ(rows.Scroll(C::LineDown), 30);
    EXPECT_EQ(rows.Show(40, 90), 0);     // in view already
    EXPECT_EQ(rows.Show(150, 180), 60);  // its bottom in view, on a line
    EXPECT_EQ(rows.position(), 90);
    EXPECT_EQ(rows.Show(10, 40), -90);  // the line that holds its top
    EXPECT_EQ(rows.Show(100, 250), 90);
    EXPECT_EQ(rows.Show(280, 300), 110);  // clamped to the last page
    EXPECT_EQ(rows.position(), 200);
}

}  // namespace
}  // namespace maintenance
