// The printing preferences as real windows under Xvfb: HVQ9Ui.so loaded by the sheet host, the
// sheet back on the settings page after the start-page switch, photographed.
#include <gtest/gtest.h>

#include <wx/timer.h>

#include <cstdlib>
#include <filesystem>

#include "hv/folders.h"
#include "hv/spooler.h"
#include "hv/ui/wx_host.h"
#include "hv/ui/wx_shots.h"
#include "hv/unidrv/model_file.h"
#include "hv/unidrv/sheet_host.h"
#include "hvtest/temp_root.h"
#include "testdata/file_printer.h"

namespace {

namespace fs = std::filesystem;
using namespace hv::ui;

TEST(PrinterSettingsWindow, PrintingPreferencesOpenOnTheSettingsPage) {
    ASSERT_TRUE(shots::StartWindows("driver_ui_settings_wx_test"))
        << "no display: this test runs under xvfb-run";
    hvtest::TempRoot root;
    const fs::path dir = hv::folders::DriverDir();
    fs::create_directories(dir);
    fs::copy_file(HVQ9_UI_PLUGIN, dir / "HVQ9Ui.so");
    hvtest::WriteFile(dir / "HVQ9 Driver.model",
                      hv::unidrv::DefaultModelText("HVQ9Uni.so", "HVQ9Ui.so"));
    hvtest::WriteFile(dir / "HVQ9.znpi",
                      "list\nNum:4\n200,10 x 12,1,2,3,4\n201,14 x 16,1,2,3,4\n"
                      "202,16 x 18,1,2,3,4\n203,16 x 21,1,2,3,4\n");
    ASSERT_TRUE(hvq9ui_test::AddFilePrinter("HVQ-9", "HVQ9 Driver", root.path() / "job.bin"));
    auto& api = hv::spooler::System();
    {
        WxHost host;
        ScopedHost scoped(host);
        hv::unidrv::SheetStatus status;
        auto sheetHost =
            hv::unidrv::SheetHost::Open(api, "HVQ-9", hv::unidrv::SheetKind::Document, &status);
        ASSERT_TRUE(sheetHost) << status.message;
        PropertySheet& sheet = sheetHost->sheet();
        fs::path shot;
        int ticks = 0;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // A second is long past the 100 ms the switch takes.
            if (++ticks < 5)
                return;
            timer.Stop();
            EXPECT_EQ(sheet.activeIndex(), 1);
            EXPECT_EQ(sheet.activePage()->title(), u"Main Setting");
            shot = shots::Take(sheet, "HVQ9Ui_preferences.png");
            EXPECT_FALSE(shot.empty());
            sheet.EndDialog(kIdCancel);
        });
        timer.Start(200);
        EXPECT_FALSE(sheetHost->Run());
        EXPECT_TRUE(fs::exists(shot)) << shot;
    }
}

}  // namespace
