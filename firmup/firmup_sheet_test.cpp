// The wizard on the headless host with the library's double: start-up flags, a whole pass in
// demonstration mode, the restart page's checkbox, the deferred buttons and the finish state.
#include "firmup_sheet.h"

#include <gtest/gtest.h>

#include "package_writer.h"
#include "platform/ui/control.h"
#include "platform/ui/headless_windows.h"
#include "platform/ui/host.h"
#include "platform/ui/prompts.h"
#include "testing/temp_root.h"
#include "testing/tool_double.h"

namespace firmup {
namespace {

namespace wiz = hv::ui::wizard;

TEST(FirmUpApp, DemoModeFromFileNameOrCommandLine) {
    const std::tuple<const char*, const char16_t*, bool> cases[] = {
        {"/opt/hvq9/HVQ9FirmwareUpdate", u"", false},
        {"/opt/demo/HVQ9FirmwareUpdate", u"", false},
        {"/opt/hvq9/HVQ9FirmwareUpdateDeMo", u"", true},
        {"/opt/hvq9/HVQ9FirmwareUpdate", u"--x -DEMO", true},
        {"/opt/hvq9/HVQ9FirmwareUpdate", u"demo", false},
    };
    // Every case uses a fresh app and temporary root, so no flag from a previous case carries
    // over. The language must stay 1033 whatever the name.
    for (const auto& [program, line, demo] : cases) {
        SCOPED_TRACE(program);
        hvtest::TempRoot root;
        CHVFirmUpApp app;
        app.Configure(program, line);
        EXPECT_EQ(app.IsDemoMode(), demo);
        EXPECT_EQ(app.GetUiLangId(), 1033);
    }
}

TEST(FirmUpApp, BrowseAsksForZfuFiles) {
    const auto request = PackageFileRequest(nullptr, u"a.zfu");
    EXPECT_EQ(request.defaultExtension, u"zfu");
    EXPECT_EQ(request.initialName, u"a.zfu");
    // The flag word is compared whole, so any change to the dialog's flags shows up here.
    EXPECT_EQ(request.flags, 0x880006u);
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].patterns, u"*.zfu");
}

class SheetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Demonstration mode from the command line, so the sheet's printer steps run against the
        // virtual printer.
        app_.Configure("/opt/hvq9/HVQ9FirmwareUpdate", u"-demo");
        writer::PackageRecipe recipe;
        // All six parts get version 0x01020003 and 8 bytes; the first page is expected to show
        // this version as 1.02.0003.
        for (auto& part : recipe.parts)
            part = {0x01020003, 8};
        ASSERT_TRUE(writer::WritePackage(root_.path() / "p.zfu", recipe));
    }
    hv::ui::PropertyPage& Active() { return *sheet_.activePage(); }
    // Advancing 20 ms matches the deferred-buttons delay, so buttons requested by a page's
    // activation are in place afterwards.
    void Settle() {
        hv::ui::DeliverPostedMessages();
        ui_.host.Advance(20);
    }

    hvtest::TempRoot root_;
    hvtest::tool::ScopedDouble double_;
    hv::ui::HeadlessWindows ui_;
    CHVFirmUpApp app_;
    CFirmUpSheet sheet_{app_, u"HVQ-9 Update"};
};

// The sheet starts on the file page with only Next, and no package chosen yet.
TEST_F(SheetTest, DemoPassFromFileToFinish) {
    ASSERT_TRUE(sheet_.Create());
    EXPECT_EQ(Active().templateId(), kFilePage);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kNext);

    // An invalid package keeps the page with message 147.
    sheet_.Command(hv::ui::kIdWizNext);
    // The path is still empty, so validation fails, the page stays and exactly one message box is
    // shown.
    EXPECT_EQ(Active().templateId(), kFilePage);
    ASSERT_EQ(ui_.prompts.boxes().size(), 1u);
    EXPECT_EQ(ui_.prompts.boxes()[0].text, u"Select the HVQ-9 ZFU file.");

    // The queued answer is returned by the Browse dialog, which fills the path field for the next
    // Next.
    ui_.prompts.AnswerFile(hv::ui::FromUtf8((root_.path() / "p.zfu").string()));
    Active().Command(kIdBrowse);
    sheet_.Command(hv::ui::kIdWizNext);
    ASSERT_EQ(Active().templateId(), kFirstPage);
    EXPECT_EQ(Active().ItemText(1005), u"This wizard upgrades Printer firmware to 1.02.0003.");

    sheet_.Command(hv::ui::kIdWizNext);
    ASSERT_EQ(Active().templateId(), kPrinterPage);
    ASSERT_EQ(Active().Item(kIdPrinters)->count(), 1);
    EXPECT_EQ(Active().Item(kIdPrinters)->ItemText(0), u"Virtual printer");

    // In demonstration mode the printer list holds the single virtual printer, so Next is
    // available.
    sheet_.Command(hv::ui::kIdWizNext);
    ASSERT_EQ(Active().templateId(), kConfirmPage);
    // The confirm page's buttons are deferred, so Back and Next appear only after Settle.
    Settle();
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack | wiz::kNext);
    EXPECT_NE(Active().ItemText(1011).find(u"0.01.0000 -> 1.02.0003"), std::u16string::npos);

    sheet_.Command(hv::ui::kIdWizNext);
    ASSERT_EQ(Active().templateId(), kRestartPage);
    // The restart page opens with every wizard button off and Cancel disabled, until the checkbox
    // is ticked.
    EXPECT_EQ(sheet_.wizardButtons(), 0u);
    EXPECT_FALSE(sheet_.Item(hv::ui::kIdCancel)->enabled());
    // Ticking enables Next and Cancel together; clearing disables both.
    Active().CheckButton(kIdConfirm, 1);
    Active().Command(kIdConfirm);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kNext);
    EXPECT_TRUE(sheet_.Item(hv::ui::kIdCancel)->enabled());
    Active().CheckButton(kIdConfirm, 0);
    Active().Command(kIdConfirm);
    EXPECT_EQ(sheet_.wizardButtons(), 0u);
    EXPECT_FALSE(sheet_.Item(hv::ui::kIdCancel)->enabled());
    Active().CheckButton(kIdConfirm, 1);
    Active().Command(kIdConfirm);

    sheet_.Command(hv::ui::kIdWizNext);
    ASSERT_EQ(Active().templateId(), kFinishPage);
    // The finish page's buttons are also deferred, and Cancel stays off.
    Settle();
    EXPECT_EQ(Active().ItemText(1005), u"Firmware is successfully updated.");
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kFinish);
    EXPECT_FALSE(sheet_.Item(hv::ui::kIdCancel)->enabled());
    // The library double records no calls: in demonstration mode, no step of the pass reaches it.
    EXPECT_TRUE(double_->calls().empty());
}

TEST_F(SheetTest, FailureFinishOffersANewPass) {
    ASSERT_TRUE(sheet_.Create());
    // A failure finish offers Next, which starts a new pass on the file page and clears the stored
    // text and flag.
    sheet_.SetFinishMessage(msg::kUpdateFailed, 1);
    sheet_.SetActivePageById(kFinishPage);
    Settle();
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kNext);
    EXPECT_EQ(Active().ItemText(1005).substr(0, 29), u"The update procedures failed.");
    sheet_.Command(hv::ui::kIdWizNext);
    EXPECT_EQ(Active().templateId(), kFilePage);
    EXPECT_EQ(sheet_.GetFinishState(), (std::pair<std::u16string, int>{u"", 0}));

    // Deferred buttons: the last request wins.
    sheet_.SetWizardButtonsDeferred(wiz::kBack | wiz::kNext);
    // The second request replaces the first: the buttons stay off through 19 ms, become Back at 20
    // ms, and are still Back 100 ms later.
    sheet_.SetWizardButtonsDeferred(wiz::kBack);
    EXPECT_EQ(sheet_.wizardButtons(), 0u);
    ui_.host.Advance(19);
    EXPECT_EQ(sheet_.wizardButtons(), 0u);
    ui_.host.Advance(1);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack);
    ui_.host.Advance(100);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack);
}

TEST(FirmUpPrinterPage, CtrlShiftOnResearchSwitchesToDemoMode) {
    hvtest::TempRoot root;
    hvtest::tool::ScopedDouble library;
    hv::ui::HeadlessHost host;
    hv::ui::ScopedHost scopedHost(host);
    CHVFirmUpApp app;
    app.Configure("/opt/hvq9/HVQ9FirmwareUpdate", u"");
    CFirmUpSheet sheet(app, u"HVQ-9 Update");
    ASSERT_TRUE(sheet.Create());
    ASSERT_TRUE(sheet.SetActivePageById(kPrinterPage));
    hv::ui::PropertyPage& page = *sheet.activePage();
    // No printer installed: only Back.
    EXPECT_EQ(page.Item(kIdPrinters)->count(), 0);
    // With no printer found, only Back is offered.
    EXPECT_EQ(sheet.wizardButtons(), wiz::kBack);
    page.Command(kIdResearch);
    EXPECT_FALSE(app.IsDemoMode());

    // Research with Ctrl and Shift held switches the app to demonstration mode and searches again,
    // which lists the virtual printer and enables Next.
    host.SetKeyDown(hv::ui::vk::kControl, true);
    host.SetKeyDown(hv::ui::vk::kShift, true);
    page.Command(kIdResearch);
    EXPECT_TRUE(app.IsDemoMode());
    ASSERT_EQ(page.Item(kIdPrinters)->count(), 1);
    EXPECT_EQ(page.Item(kIdPrinters)->ItemText(0), u"Virtual printer");
    EXPECT_EQ(sheet.wizardButtons(), wiz::kBack | wiz::kNext);
    // The switch and the new search make no call into the library double.
    EXPECT_TRUE(library->calls().empty());
}

}  // namespace
}  // namespace firmup
