// The firmware update as a user walks it, in real windows under Xvfb: a package made by the
// package writer chosen with Browse, the fake printer behind a spooler printer on a TCP/IP port
// (the state it starts with), Next on every page through the communication library over TCP,
// the restart confirmed, and the finish page's success text; the printer then reports the
// package's versions.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/window.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "firmup_sheet.h"
#include "hvbidi.h"
#include "package_writer.h"
#include "platform/ui/control.h"
#include "platform/ui/prompts.h"
#include "platform/ui/wx_host.h"
#include "platform/ui/wx_shots_testing.h"
#include "testing/fake_printer.h"
#include "testing/tcp_port_printer.h"
#include "testing/temp_root.h"

namespace firmup {
namespace {

constexpr const char* kPrinter = "HVQ-9 Shop";
constexpr std::uint32_t kTarget = 0x01020003;

// What a click does to a button or a checkbox: the window's own event.
void Click(wxWindow* w, wxEventType type = wxEVT_BUTTON) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->IsEnabled());
    wxCommandEvent e(type, w->GetId());
    e.SetEventObject(w);
    w->ProcessWindowEvent(e);
}

// A sheet that walks itself from its own timer: Act runs on each page once the page is on screen
// and has been quiet (its deferred buttons arrived) for `quiet`.
class SelfWalkingSheet : public CFirmUpSheet {
  public:
    SelfWalkingSheet(CHVFirmUpApp& app, std::u16string_view caption, int quiet)
        : CFirmUpSheet(app, caption), quiet_(std::chrono::milliseconds(quiet)) {}
    bool OnInitDialog() override {
        const bool r = CFirmUpSheet::OnInitDialog();
        script_.Start([this](int) { Step(); });
        return r;
    }

    std::vector<int> visited;

  protected:
    virtual void Act(int page) = 0;

    bool acted_ = false;
    hv::ui::shots::Quiet quiet_;
    // Each Next that asks the printer waits for its answers; a loaded machine takes its time.
    hv::ui::shots::Script script_{*this, {.period = 25, .settle = 1, .watchdog = 60000}};

  private:
    void Step() {
        const int page = activePage()->templateId();
        if (visited.empty() || visited.back() != page) {
            visited.push_back(page);
            acted_ = false;
            quiet_.Restart();
            return;
        }
        if (quiet_() && hv::ui::shots::OnScreen(*this)) {
            Act(page);
        }
    }
};

// The mouse's walk: on each page it checks what the page shows, does what a user does there
// and presses Next (Finish on the finish page).
class WalkedSheet : public SelfWalkingSheet {
  public:
    WalkedSheet(CHVFirmUpApp& app, std::u16string_view caption)
        : SelfWalkingSheet(app, caption, 2 * kDeferredButtonsDelay) {}

    std::u16string finishText;
    bool finishOffered = false;
    std::u16string updateList;

  private:
    void Act(int page) override {
        auto& host = static_cast<hv::ui::WxHost&>(hv::ui::CurrentHost());
        // A walk clicks eight times; a page that keeps the wizard, or a loop, is given up.
        if (++clicks_ > 16) {
            ADD_FAILURE() << "still on page " << page << " after " << clicks_ << " clicks";
            script_.Stop();
            Click(host.WidgetOf(*this, hv::ui::kIdCancel));
            return;
        }
        hv::ui::PropertyPage& p = *activePage();
        switch (page) {
            case kFilePage:
                if (p.ItemText(kIdPath).empty()) {
                    Click(host.WidgetOf(p, kIdBrowse));  // the scripted dialog picks the package
                    return;
                }
                break;
            case kFirstPage:
                EXPECT_EQ(p.ItemText(1005), u"This wizard upgrades Printer firmware to 1.02.0003.");
                break;
            case kPrinterPage:
                EXPECT_EQ(p.Item(kIdPrinters)->ItemText(p.Item(kIdPrinters)->curSel()),
                          hv::ui::FromUtf8(kPrinter));
                break;
            case kConfirmPage:
                updateList = p.ItemText(1010);
                break;
            case kRestartPage:
                if (!acted_) {
                    EXPECT_FALSE(host.WidgetOf(*this, hv::ui::kIdWizNext)->IsEnabled());
                    Click(host.WidgetOf(p, kIdConfirm), wxEVT_CHECKBOX);
                    acted_ = true;
                    quiet_.Restart();
                    return;
                }
                break;
            case kFinishPage:
                script_.Stop();
                finishText = p.ItemText(1005);
                finishOffered = host.WidgetOf(*this, hv::ui::kIdWizFinish)->IsEnabled();
                Click(
                    host.WidgetOf(*this, finishOffered ? hv::ui::kIdWizFinish : hv::ui::kIdCancel));
                return;
            default:
                ADD_FAILURE() << "page " << page;
                script_.Stop();
                Click(host.WidgetOf(*this, hv::ui::kIdCancel));
                return;
        }
        Click(host.WidgetOf(*this, hv::ui::kIdWizNext));
    }

    int clicks_ = 0;
};

// The same walk from the keyboard alone, through the X server: the package's path typed into
// the file page's edit, Space on the restart page's "Confirm" box, Return for every Next and for
// Finish. Each key goes to the window once the page's deferred buttons have arrived.
class KeyedSheet : public SelfWalkingSheet {
  public:
    KeyedSheet(CHVFirmUpApp& app, std::u16string_view caption, std::string path)
        : SelfWalkingSheet(app, caption, 4 * kDeferredButtonsDelay),
          path_(std::move(path)),
          keys_(*this) {}

    std::u16string typed;
    std::u16string finishText;

  private:
    void Act(int page) override {
        if (keys > 24) {
            ADD_FAILURE() << "still on page " << page << " after " << keys << " keys";
            script_.Stop();
            EndDialog(hv::ui::kModalFailed);
            return;
        }
        hv::ui::PropertyPage& p = *activePage();
        if (!acted_ && (page == kFilePage || page == kRestartPage)) {
            acted_ = true;
            quiet_.Restart();
            if (page == kFilePage) {
                keys_.Type(path_);
            } else {
                EXPECT_FALSE(Item(hv::ui::kIdWizNext)->enabled());
                EXPECT_EQ(p.focus(), kIdConfirm);
                keys_.Press(' ');
            }
            return;
        }
        if (page == kFilePage) {
            typed = p.ItemText(kIdPath);
            // The typed keys come a round of the loop each; the edit has them all first.
            if (typed != hv::ui::FromUtf8(path_) && ++waits_ < 200) {
                return;
            }
        }
        if (page == kFinishPage) {
            finishText = p.ItemText(1005);
        }
        ++keys;
        keys_.Press(WXK_RETURN);
        quiet_.Restart();
    }

  public:
    int keys = 0;

  private:
    std::string path_;
    int waits_ = 0;
    hv::ui::shots::Keyboard keys_;
};

// A root with the fake printer behind a spooler printer on a TCP/IP port, and a package that
// updates every part to kTarget.
class FirmUpWalk : public hv::ui::shots::WindowTest {
  protected:
    void SetUp() override {
        hvtest::LoadPrinterState(printer.script());
        ASSERT_TRUE(hvtest::AddSpoolerPrinter(kPrinter, hvtest::TcpPort(printer.address())));
        writer::PackageRecipe recipe;
        for (auto& part : recipe.parts)
            part = {kTarget, 64};
        ASSERT_TRUE(writer::WritePackage(package, recipe));
    }
    hvtest::TempRoot root;
    hvtest::FakePrinter printer;
    const std::filesystem::path package = root.path() / "update.zfu";
};

TEST_F(FirmUpWalk, WalksFromThePackageToTheFinishPageWithTheKeyboardAlone) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";

    hv::ui::shots::Windows windows{&FirmUpAssets()};
    CHVFirmUpApp app;
    app.Configure("/opt/hvq9/HVQ9FirmwareUpdate", u"");
    KeyedSheet sheet(app, u"HVQ-9 Update", package.string());
    EXPECT_EQ(sheet.DoModal(), hv::ui::kIdWizFinish);

    EXPECT_EQ(sheet.typed, hv::ui::FromUtf8(package.string()));
    EXPECT_EQ(sheet.visited, (std::vector<int>{kFilePage, kFirstPage, kPrinterPage, kConfirmPage,
                                               kRestartPage, kFinishPage}));
    EXPECT_EQ(sheet.finishText, u"Firmware is successfully updated.");
    for (const auto& box : windows.prompts.boxes())
        ADD_FAILURE() << "message box: " << hv::ui::ToUtf8(box.text);
}

TEST_F(FirmUpWalk, UpdatesTheFakePrinterFromThePackageToTheFinishPage) {
    ASSERT_TRUE(started_) << "no display: run under xvfb-run";

    hv::ui::shots::Windows windows{&FirmUpAssets()};
    windows.prompts.AnswerFile(hv::ui::FromUtf8(package.string()));
    CHVFirmUpApp app;
    app.Configure("/opt/hvq9/HVQ9FirmwareUpdate", u"");
    ASSERT_FALSE(app.IsDemoMode());
    WalkedSheet sheet(app, u"HVQ-9 Update");
    sheet.DoModal();

    EXPECT_EQ(sheet.visited, (std::vector<int>{kFilePage, kFirstPage, kPrinterPage, kConfirmPage,
                                               kRestartPage, kFinishPage}));
    EXPECT_NE(sheet.updateList.find(u"Main PCB firmware"), std::u16string::npos);
    EXPECT_EQ(sheet.finishText, u"Firmware is successfully updated.");
    EXPECT_TRUE(sheet.finishOffered);
    for (const auto& box : windows.prompts.boxes())
        ADD_FAILURE() << "message box: " << hv::ui::ToUtf8(box.text);
    EXPECT_TRUE(printer.errors().empty());

    // What the printer reports now: the package's version for every part.
    hvbidi_error_tag e{};
    hvbidi_printer_tag* p = hvbidi_open_printer(kPrinter, &e);
    ASSERT_NE(p, nullptr) << e.code;
    const char* text = hvbidi_fetch_firmware_version_for_hvq9(p, &e);
    hvbidi_close_printer(p);
    ASSERT_NE(text, nullptr) << e.code;
    const nlohmann::json versions = nlohmann::json::parse(text);
    hvbidi_free_string(text);
    for (const char* member : {"main_pcb_firmware", "actuator_pcb_firmware_1",
                               "actuator_pcb_firmware_2", "actuator_pcb_firmware_3", "message_data",
                               "test_print_data", "head_firmware_color_a", "head_firmware_color_b",
                               "head_firmware_white_a", "head_firmware_white_b", "lcd_firmware"}) {
        EXPECT_EQ(versions.value(member, ""), "01.02.0003") << member;
    }
}

}  // namespace
}  // namespace firmup
