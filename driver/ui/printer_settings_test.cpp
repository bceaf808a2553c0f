// The printing preferences end to end: HVQ9Ui.so loaded from the driver folder by the sheet
// host, a setting changed on the settings page, OK, and a job that carries it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "driver/common/model_text.h"
#include "platform/folders.h"
#include "platform/model_file.h"
#include "platform/spooler.h"
#include "platform/ui/host.h"
#include "platform/unidrv/render_host.h"
#include "platform/unidrv/sheet_host.h"
#include "testdata/file_printer.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
namespace un = hv::unidrv;

constexpr const char* kPrinter = "HVQ-9";
constexpr const char* kDriver = "HVQ9 Driver";

class PrinterSettings : public ::testing::Test {
  protected:
    // Uses the test render plug-in, which reports the command ids a job carries, and a platen list
    // with ids 200–203.
    void SetUp() override {
        const fs::path dir = hv::folders::DriverDir();
        fs::create_directories(dir);
        fs::copy_file(HVQ9_UI_PLUGIN, dir / "HVQ9Ui.so");
        fs::copy_file(HVQ9_TEST_PLUGIN, dir / "TestRender.so");
        hvtest::WriteFile(dir / (std::string(kDriver) + ".model"),
                          drvcommon::ModelFileText("TestRender.so", "HVQ9Ui.so"));
        hvtest::WriteFile(dir / "HVQ9.znpi",
                          "list\nNum:4\n200,10 x 12,1,2,3,4\n201,14 x 16,1,2,3,4\n"
                          "202,16 x 18,1,2,3,4\n203,14 x 16,1,2,3,4\n");
        ASSERT_TRUE(
            hvq9ui_test::AddFilePrinter(kPrinter, kDriver, root_.path() / "spooler" / "job.bin"));
    }

    // Opens the printing preferences, picks 1200 x 600 and platen 202, and ends with OK or
    // Cancel; the host stores on OK only, as the program does.
    void Edit(bool ok) {
        un::SheetStatus status;
        auto host =
            un::SheetHost::Open(hv::spooler::System(), kPrinter, un::SheetKind::Document, &status);
        ASSERT_TRUE(host) << status.message;
        ui_.SetIdleScript([&](hv::ui::Dialog& d) {
            auto& sheet = static_cast<hv::ui::PropertySheet&>(d);
            if (sheet.activeIndex() != 1 || ui_.HasTimer(sheet, 0x4856))
                return false;
            sheet.activePage()->UserClick(1099);
            sheet.activePage()->UserSelect(1006, 2);
            ok ? sheet.OnOK() : sheet.OnCancel();
            return true;
        });
        ASSERT_EQ(host->Run(), ok);
        if (ok) {
            ASSERT_TRUE(host->Store().ok());
        }
    }

    std::vector<std::uint32_t> PrintCommands() {
        std::string why;
        const auto report = hvq9ui_test::PrintWhitePage(kPrinter, &why);
        EXPECT_TRUE(report) << why;
        // An empty list on failure makes every Has check false.
        return report ? report->commands : std::vector<std::uint32_t>{};
    }
    static bool Has(const std::vector<std::uint32_t>& v, std::uint32_t id) {
        return std::find(v.begin(), v.end(), id) != v.end();
    }

    hvtest::TempRoot root_;
    hv::ui::HeadlessHost ui_;
    hv::ui::ScopedHost scoped_{ui_};
};

TEST_F(PrinterSettings, OkStoresTheSettingsAndTheNextJobCarriesThem) {
    const auto before = PrintCommands();
    EXPECT_TRUE(Has(before, 100));  // resolution 1, the model's default
    EXPECT_FALSE(Has(before, 202));
    Edit(false);
    // Commands must match exactly, so any stored change after Cancel fails here.
    EXPECT_EQ(PrintCommands(), before);  // Cancel stores nothing
    Edit(true);
    const auto after = PrintCommands();
    EXPECT_TRUE(Has(after, 108)) << "1200 x 600";
    EXPECT_TRUE(Has(after, 202)) << "platen 202";
}

// The settings page is made inside HVQ9Ui.so, the sheet by the host: both are windows of one
// registry (the shared UI layer), so each finds the other by its handle.
TEST_F(PrinterSettings, ThePageAndTheSheetShareOneWindowRegistry) {
    un::SheetStatus status;
    auto host =
        un::SheetHost::Open(hv::spooler::System(), kPrinter, un::SheetKind::Document, &status);
    ASSERT_TRUE(host) << status.message;
    bool checked = false;
    ui_.SetIdleScript([&](hv::ui::Dialog& d) {
        auto& sheet = static_cast<hv::ui::PropertySheet&>(d);
        if (sheet.activeIndex() != 1 || ui_.HasTimer(sheet, 0x4856))
            return false;
        hv::ui::PropertyPage* page = sheet.activePage();
        EXPECT_NE(page->handle(), 0u);
        // The page built in the plug-in and the host's sheet both resolve from their handles to
        // the same objects.
        EXPECT_EQ(hv::ui::FromHandle(page->handle()), page);
        EXPECT_EQ(hv::ui::FromHandle(sheet.handle()), &sheet);
        EXPECT_NE(page->Item(1006), nullptr);
        checked = true;
        sheet.OnCancel();
        return true;
    });
    // Run returns false when the sheet ends with Cancel.
    EXPECT_FALSE(host->Run());
    EXPECT_TRUE(checked);
}

TEST_F(PrinterSettings, PrinterPropertiesOkWritesThePrinterValue) {
    un::SheetStatus status;
    auto host =
        un::SheetHost::Open(hv::spooler::System(), kPrinter, un::SheetKind::Device, &status);
    ASSERT_TRUE(host) << status.message;
    ASSERT_EQ(host->oemItems().size(), 6u);
    // OK is pressed at once, with no edits and no wait for a page; the printer value must still be
    // written as the dword 0.
    ui_.SetIdleScript([](hv::ui::Dialog& d) {
        d.OnOK();
        return true;
    });
    ASSERT_TRUE(host->Run());
    auto& api = hv::spooler::System();
    auto h = api.OpenPrinter(kPrinter, hv::spooler::Access::Use);
    ASSERT_TRUE(h);
    auto v = api.GetPrinterData(h.value(), "OEMUI_VALUE");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, hv::spooler::kDataDword);
    EXPECT_EQ(v->bytes, hv::spooler::DataValue::Dword(0).bytes);
}

TEST_F(PrinterSettings, ADriverWithoutAUiPlugInIsNamed) {
    // Overwrites the model file from SetUp with one naming only the render plug-in, so opening
    // must fail with kNoUiPlugin.
    hvtest::WriteFile(hv::folders::DriverDir() / (std::string(kDriver) + ".model"),
                      drvcommon::ModelFileText("TestRender.so"));
    un::SheetStatus status;
    EXPECT_FALSE(
        un::SheetHost::Open(hv::spooler::System(), kPrinter, un::SheetKind::Device, &status));
    EXPECT_EQ(status.error, un::SheetError::kNoUiPlugin);
}

}  // namespace
