// The printing preferences as real windows under Xvfb: HVQ9Ui.so loaded by the sheet host, the
// sheet back on the settings page after the start-page switch, photographed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "driver/common/model_text.h"
#include "platform/folders.h"
#include "platform/model_file.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/ui/app.h"
#include "platform/ui/words.h"
#include "platform/ui/wx_host.h"
#include "platform/ui/wx_layout.h"
#include "platform/ui/wx_shots_testing.h"
#include "platform/unidrv/sheet_host.h"
#include "settings_page/settings_page.h"
#include "testdata/file_printer.h"
#include "testing/temp_root.h"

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
    ASSERT_TRUE(
        hvq9ui_test::AddFilePrinter("HVQ-9", "HVQ9 Driver", root.path() / "spooler" / "job.bin"));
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

// The inks the settings page offers, in the order of its ink combo: each shows its own
// captions, controls and hover texts. An ink the combo offers without a visit fails the test.
constexpr const char* kInkVisits[] = {"colour and white ink", "white ink only", "colour ink only",
                                      "black ink only"};

// The settings page in every ink, and the hover text of every group of controls it shows.
void VisitSettingsPage(Dialog& page, const std::string& name,
                       const std::function<void(std::string_view)>& check) {
    namespace sp = settings_page;
    const Control* inks = page.Item(sp::ctl::kInkCombo);
    ASSERT_NE(inks, nullptr);
    EXPECT_EQ(inks->count(), static_cast<int>(std::size(kInkVisits)))
        << "the ink combo offers an ink no visit shows";
    const int first = inks->curSel();
    std::set<std::u16string> helps;
    for (int ink = 0; ink < inks->count() && ink < static_cast<int>(std::size(kInkVisits)); ++ink) {
        page.UserSelect(sp::ctl::kInkCombo, ink);
        const std::string variant = name + ", " + kInkVisits[ink];
        check(variant);
        for (const sp::HoverGroup& group : sp::kHoverGroups) {
            Rect area{};
            bool shown = false;
            for (const int id : group.controls) {
                if (const Control* c = page.Item(id); id != 0 && c != nullptr) {
                    area = area.Union(c->FieldRect());
                    shown = shown || c->visible();
                }
            }
            if (!shown) {
                continue;  // no text for a group the ink hides
            }
            page.UserMouse(Msg::MouseMove, {-1, -1});
            page.UserMouse(Msg::MouseMove,
                           {(area.left + area.right) / 2, (area.top + area.bottom) / 2});
            const std::u16string help = page.ItemText(sp::ctl::kHelpText);
            EXPECT_FALSE(help.empty()) << variant << ": no help over region " << group.region;
            // Inks that share a help text share its measure.
            if (helps.insert(help).second) {
                check(variant + ", help " + std::to_string(group.region));
            }
        }
    }
    page.UserMouse(Msg::MouseMove, {-1, -1});
    page.UserSelect(sp::ctl::kInkCombo, first);
}

// A sheet of the printer through the sheet host, owned by the host.
std::shared_ptr<Dialog> OpenSheet(hv::unidrv::SheetKind kind) {
    hv::unidrv::SheetStatus status;
    std::shared_ptr<hv::unidrv::SheetHost> sheetHost =
        hv::unidrv::SheetHost::Open(hv::spooler::System(), "HVQ-9", kind, &status);
    EXPECT_TRUE(sheetHost) << status.message;
    if (!sheetHost) {
        return nullptr;
    }
    return std::shared_ptr<Dialog>(sheetHost, &sheetHost->sheet());
}

// Every page of a sheet; the settings page in each of its variants.
void VisitSheet(Dialog& window, const std::function<void(std::string_view)>& check) {
    auto& sheet = static_cast<PropertySheet&>(window);
    for (std::size_t i = 0; i < sheet.pages().size(); ++i) {
        sheet.SetActivePage(static_cast<int>(i));
        PropertyPage& page = *sheet.activePage();
        const std::string name = ToUtf8(page.title());
        if (page.templateId() == settings_page::kPageDialogId) {
            VisitSettingsPage(page, name, check);
        } else {
            check(name);
        }
    }
}

// The layout check of the printing preferences and the printer properties, every page in
// every variant, in every shipped language.
class PrinterSettingsLayout : public shots::WindowTest {};

TEST_F(PrinterSettingsLayout, EveryPageFitsItsTextsInEveryVariant) {
    ASSERT_TRUE(started_) << "no display: this test runs under xvfb-run";
    layout::Checker checker("HVQ9Ui");
    const layout::Case cases[] = {
        {"printing preferences",
         [](hv::resources::LangId) { return OpenSheet(hv::unidrv::SheetKind::Document); },
         VisitSheet},
        {"printer properties",
         [](hv::resources::LangId) { return OpenSheet(hv::unidrv::SheetKind::Device); },
         VisitSheet},
    };
    for (const hv::resources::LangId language : layout::kShippedLanguages) {
        hvtest::TempRoot root;
        PreparePrinter(root, language);
        shots::Windows windows;
        for (const layout::Case& c : cases) {
            checker.Run(c, language);
        }
    }
    EXPECT_TRUE(checker.findings().empty()) << checker.Report();
}

}  // namespace
