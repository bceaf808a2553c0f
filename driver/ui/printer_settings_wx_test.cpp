// The printing preferences as real windows under Xvfb: HVQ9Ui.so loaded by the sheet host, the
// sheet back on the settings page after the start-page switch, photographed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "drvcommon/model_text.h"
#include "hv/folders.h"
#include "hv/registry.h"
#include "hv/spooler.h"
#include "hv/ui/app.h"
#include "hv/ui/words.h"
#include "hv/ui/wx_host.h"
#include "hv/ui/wx_layout.h"
#include "hv/ui/wx_shots.h"
#include "hv/unidrv/model_file.h"
#include "hv/unidrv/sheet_host.h"
#include "hvtest/temp_root.h"
#include "testdata/file_printer.h"

namespace {

namespace fs = std::filesystem;
using namespace hv::ui;

// The driver folder with the UI plug-in and a printer on a file port, in the language the
// installer chose.
void PreparePrinter(const hvtest::TempRoot& root, hv::resources::LangId language) {
    const fs::path dir = hv::folders::DriverDir();
    fs::create_directories(dir);
    fs::copy_file(HVQ9_UI_PLUGIN, dir / "HVQ9Ui.so", fs::copy_options::overwrite_existing);
    hvtest::WriteFile(dir / "HVQ9 Driver.model",
                      drvcommon::ModelFileText("HVQ9Uni.so", "HVQ9Ui.so"));
    hvtest::WriteFile(dir / "HVQ9.znpi",
                      "list\nNum:4\n200,10 x 12,1,2,3,4\n201,14 x 16,1,2,3,4\n"
                      "202,16 x 18,1,2,3,4\n203,16 x 21,1,2,3,4\n");
    // The installer writes its own Spanish id.
    const auto setup = language == 3082 ? hv::resources::LangId{1034} : language;
    ASSERT_TRUE(hv::registry::SetValue("HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools", "SetupLangID",
                                       hv::registry::Value::Dword(setup)));
    ASSERT_TRUE(hvq9ui_test::AddFilePrinter("HVQ-9", "HVQ9 Driver", root.path() / "job.bin"));
}

class PrinterSettingsWindow : public shots::WindowTestWithParam<hv::resources::LangId> {};

// Opens on the settings page after the start-page switch, photographed there and on the
// sheet's own Advanced page.
TEST_P(PrinterSettingsWindow, PrintingPreferencesOpenOnTheSettingsPage) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    const hv::resources::LangId language = GetParam();
    hvtest::TempRoot root;
    PreparePrinter(root, language);
    auto& api = hv::spooler::System();
    {
        shots::Windows windows;
        hv::unidrv::SheetStatus status;
        auto sheetHost =
            hv::unidrv::SheetHost::Open(api, "HVQ-9", hv::unidrv::SheetKind::Document, &status);
        ASSERT_TRUE(sheetHost) << status.message;
        PropertySheet& sheet = sheetHost->sheet();
        fs::path shot;
        fs::path advanced;
        // The sheet host opens the window: the script runs on the toolkit's timer.
        shots::Script script(200);
        script.Start([&](int ticks) {
            // A second is long past the 100 ms the switch takes.
            if (ticks == 5) {
                EXPECT_EQ(sheet.activeIndex(), 1);
                if (language == 1033) {
                    EXPECT_EQ(sheet.activePage()->title(), u"Main Setting");
                }
                EXPECT_EQ(sheet.pages()[0]->title(), WordIn(Word::Advanced, language));
                EXPECT_EQ(sheet.ItemText(kIdOk), WordIn(Word::Ok, language));
                shot = shots::Take(sheet, "HVQ9Ui_preferences.png", language);
                EXPECT_FALSE(shot.empty());
                sheet.SetActivePage(0);
            } else if (ticks == 8) {
                script.Stop();
                advanced = shots::Take(sheet, "HVQ9Ui_preferences_advanced.png", language);
                EXPECT_FALSE(advanced.empty());
                sheet.EndDialog(kIdCancel);
            }
        });
        EXPECT_FALSE(sheetHost->Run());
        EXPECT_TRUE(fs::exists(shot)) << shot;
        EXPECT_TRUE(fs::exists(advanced)) << advanced;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PrinterSettingsWindow,
                         ::testing::ValuesIn(shots::kShotLanguages), shots::NumberOf);

// The layout check of the printing preferences, every page, in every shipped language.
class PrinterSettingsLayout : public shots::WindowTest {};

TEST_F(PrinterSettingsLayout, EveryPageFitsItsTexts) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    layout::Checker checker("HVQ9Ui");
    for (const hv::resources::LangId language : layout::kShippedLanguages) {
        hvtest::TempRoot root;
        PreparePrinter(root, language);
        shots::Windows windows;
        const layout::Case preferences{
            "printing preferences",
            [](hv::resources::LangId) -> std::shared_ptr<Dialog> {
                hv::unidrv::SheetStatus status;
                std::shared_ptr<hv::unidrv::SheetHost> sheetHost = hv::unidrv::SheetHost::Open(
                    hv::spooler::System(), "HVQ-9", hv::unidrv::SheetKind::Document, &status);
                EXPECT_TRUE(sheetHost) << status.message;
                if (!sheetHost) {
                    return nullptr;
                }
                return std::shared_ptr<Dialog>(sheetHost, &sheetHost->sheet());
            },
            [](Dialog& window, const std::function<void(std::string_view)>& check) {
                auto& sheet = static_cast<PropertySheet&>(window);
                for (std::size_t i = 0; i < sheet.pages().size(); ++i) {
                    sheet.SetActivePage(static_cast<int>(i));
                    check(ToUtf8(sheet.activePage()->title()));
                }
            }};
        checker.Run(preferences, language);
    }
    EXPECT_TRUE(checker.findings().empty()) << checker.Report();
}

}  // namespace
