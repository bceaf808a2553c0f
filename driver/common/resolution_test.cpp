#include "drvcommon/resolution.h"

#include <gtest/gtest.h>

#include "drvcommon/engine_records.h"
#include "hv/unidrv/model_file.h"

namespace {

using namespace drvcommon;

// The model file the installer writes and the table name the same band-grid commands and
// resolutions, code for code.
TEST(Resolution, TheModelFileAndTheTableAgree) {
    const auto model =
        hv::unidrv::ParseModelFile(hv::unidrv::DefaultModelText("HVQ9Uni.so"), nullptr);
    ASSERT_TRUE(model);
    const auto lines = hv::unidrv::ParseModelFile(
        "render-plugin HVQ9Uni.so\nform 0 8 8 x\n" + ModelResolutionLines(), nullptr);
    ASSERT_TRUE(lines);
    for (const auto* m : {&*model, &*lines}) {
        std::size_t commands = 0;
        for (const ResolutionRow& row : kResolutions) {
            const auto* entry = m->Resolution(row.code);
            if (row.bandGridCommand == 0) {
                EXPECT_FALSE(entry) << row.code;
                continue;
            }
            ++commands;
            ASSERT_TRUE(entry) << row.code;
            EXPECT_EQ(entry->command, row.bandGridCommand) << row.code;
            EXPECT_EQ(entry->xDpi, row.xDpi) << row.code;
            EXPECT_EQ(entry->yDpi, row.yDpi) << row.code;
            EXPECT_TRUE(IsBandGridCommand(row.bandGridCommand));
        }
        EXPECT_EQ(m->resolutions.size(), commands);
        EXPECT_EQ(m->defaultResolution, kDefaultResolutionCode);
    }
    for (const std::uint32_t id : {0u, 99u, 101u, 150u, 200u})
        EXPECT_FALSE(IsBandGridCommand(id)) << id;
}

// The engine records carry the table's engine pair; the output lines per inch follow from the
// pair as the print data states them (3: 1200, 4: 900, else 600).
TEST(Resolution, EngineRecordsCarryTheEnginePairAndItsDpi) {
    const auto dpiOf = [](std::int32_t code) { return code == 3 ? 1200 : code == 4 ? 900 : 600; };
    for (const ResolutionRow& row : kResolutions) {
        ImageSettingsRecord r;
        r.resolution = static_cast<std::uint8_t>(row.code);
        const ImgProcessSettings s = BuildProcessSettings(r, false);
        EXPECT_EQ(s.horizontalClass, row.engine.horizontalClass) << row.code;
        EXPECT_EQ(s.verticalCode, row.engine.verticalCode) << row.code;
        EXPECT_EQ(s.qualityVariant, row.qualityVariant) << row.code;
        EXPECT_EQ(dpiOf(s.horizontalClass), row.xDpi) << row.code;
        EXPECT_EQ(dpiOf(s.verticalCode), row.yDpi) << row.code;
    }
    EXPECT_EQ(&ResolutionOf(42), &ResolutionOf(kDefaultResolutionCode));
    EXPECT_EQ(CommandPairOf(42), ResolutionPair{});
    EXPECT_EQ(CommandPairOf(5), ResolutionPair{});
}

}  // namespace
