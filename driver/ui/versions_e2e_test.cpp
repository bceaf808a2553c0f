// The printer properties' version view over a driver folder with every module the system builds
// installed: each of their lines is filled, the language monitor's (outside the system) stays
// empty.
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/common/model_text.h"
#include "driver/ui/oem_ui.h"
#include "platform/folders.h"
#include "platform/model_file.h"
#include "platform/spooler.h"
#include "platform/ui/host.h"
#include "platform/unidrv/sheet_host.h"
#include "testdata/file_printer.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;
namespace un = hv::unidrv;

TEST(InstalledModules, EveryModuleOfTheSystemShowsItsVersion) {
    hvtest::TempRoot root;
    hv::ui::HeadlessHost ui;
    hv::ui::ScopedHost scoped(ui);
    const fs::path dir = hv::folders::DriverDir();
    fs::create_directories(dir);
    // The modules as installed, under the names the version view reads.
    const struct {
        const char* built;
        std::size_t line;  // index in the version view
    } modules[] = {
        {HVQ9_UI_PLUGIN, 0},
        {HVQ9_UNI_PLUGIN, 1},
        {HVQ9_IMGPRCS, 2},
#ifdef HVQ9_ADUI
        {HVQ9_ADUI, 3},
#endif
    };
    for (const auto& m : modules)
        fs::copy_file(m.built, dir / hvq9ui::kVersionFiles[m.line]);
    hvtest::WriteFile(dir / "Drv.model", drvcommon::ModelFileText("HVQ9Uni.so", "HVQ9Ui.so"));
    ASSERT_TRUE(hvq9ui_test::AddFilePrinter("HVQ-9", "Drv", root.path() / "spooler" / "job.bin"));

    un::SheetStatus status;
    auto host = un::SheetHost::Open(hv::spooler::System(), "HVQ-9", un::SheetKind::Device, &status);
    ASSERT_TRUE(host) << status.message;
    const auto& items = host->oemItems();
    ASSERT_EQ(items.size(), 6u);
    for (const auto& m : modules) {
        const std::string name = hvq9ui::kVersionFiles[m.line];
        const std::u16string line = items[m.line + 1].name;
        const std::u16string expected(name.begin(), name.end());
        EXPECT_EQ(line.rfind(expected + u": Version ", 0), 0u)
            << name << ": \"" << std::string(line.begin(), line.end()) << "\"";
    }
    EXPECT_TRUE(items[5].name.empty()) << "the language monitor is not part of the system";
}

}  // namespace
