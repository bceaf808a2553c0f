#include "driver/common/resolution.h"

#include <gtest/gtest.h>

#include "driver/common/engine_records.h"
#include "driver/common/model_text.h"
#include "driver/common/platens.h"
#include "platform/model_file.h"

namespace {

using namespace drvcommon;

// The model file the installer writes and the table name the same band-grid commands and
// resolutions, code for code.
TEST(Resolution, TheModelFileAndTheTableAgree) {
    const auto model = hv::unidrv::ParseModelFile(ModelFileText("HVQ9Uni.so"), nullptr);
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

// The model file's forms, the platen list and the built-in table are the platen rows: the list
// and the forms in row order (form index = position, id 200 + position), the built-in table by
// each row's built-in index, the page's six combo positions onto their built-in platens.
TEST(ModelText, FormsListAndBuiltInTableAreThePlatenRows) {
    std::string why;
    const auto model = hv::unidrv::ParseModelFile(ModelFileText("HVQ9Uni.so", "HVQ9Ui.so"), &why);
    ASSERT_TRUE(model) << why;
    EXPECT_EQ(model->renderPlugin, "HVQ9Uni.so");
    EXPECT_EQ(model->uiPlugin, "HVQ9Ui.so");
    EXPECT_TRUE(hv::unidrv::ParseModelFile(ModelFileText("HVQ9Uni.so"), nullptr)->uiPlugin.empty());
    EXPECT_EQ(model->bandHeight, 128);
    PlatenList list;
    ASSERT_EQ(ParsePlatenList(PlatenListText(), list), 0);
    ASSERT_EQ(model->forms.size(), kPlatenCount);
    ASSERT_EQ(list.entries.size(), kPlatenCount);
    for (std::size_t i = 0; i < kPlatenCount; ++i) {
        const PlatenRow& row = kPlatens[i];
        const auto* form = model->Form(static_cast<std::int32_t>(i));
        ASSERT_TRUE(form) << i;
        EXPECT_EQ(form->name, row.name) << i;
        EXPECT_EQ(form->width, row.width) << i;
        EXPECT_EQ(form->height, row.height) << i;
        EXPECT_EQ(list.ids[i], kPlatenIdBase + static_cast<std::int32_t>(i)) << i;
        EXPECT_EQ(list.entries[i], BuiltInPlaten(row.builtIn)) << i;
        EXPECT_EQ(PlatenIndexOfPosition(static_cast<std::int32_t>(i)),
                  i < kPagePlatens ? row.builtIn : 0)
            << i;
    }
    EXPECT_EQ(model->defaultForm, kDefaultFormIndex);
    EXPECT_EQ(model->Form(model->defaultForm)->name, "14x16");
    // The installer's paper size prints on the default form.
    ASSERT_TRUE(model->FormOfPaper(hv::unidrv::kInstallerPaperSize));
    EXPECT_EQ(model->FormOfPaper(hv::unidrv::kInstallerPaperSize)->index, kDefaultFormIndex);
    EXPECT_EQ(BuiltInPlaten(0).Name(), "16x21");  // the render side's platen index 0
}

// The page's radios and the codes: each offered code has one radio and back; with none checked
// the record takes the default code and the sheet takes HQ.
TEST(Resolution, RadiosAndCodes) {
    for (const ResolutionRow& row : kResolutions) {
        if (row.radio == 0)
            continue;
        EXPECT_EQ(ResolutionCodeOfRadio(row.radio, NoRadio::kDefaultCode), row.code);
        EXPECT_EQ(ResolutionCodeOfRadio(row.radio, NoRadio::kHq), row.code);
        EXPECT_EQ(RadioOfResolutionCode(row.code), row.radio);
    }
    EXPECT_EQ(ResolutionCodeOfRadio(0, NoRadio::kDefaultCode), 1);
    EXPECT_EQ(ResolutionCodeOfRadio(0, NoRadio::kHq), 4);
    EXPECT_EQ(ResolutionCodeOfRadio(1071, NoRadio::kHq), 4);  // not a resolution radio
    EXPECT_EQ(RadioOfResolutionCode(0), 0);
    EXPECT_EQ(RadioOfResolutionCode(5), kRadio1200);
    EXPECT_EQ(RadioOfResolutionCode(-7), kRadio1200);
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

// 716 is read back as written for every code of the table; a code the table does not know, as
// a damaged stored DEVMODE may hold, reads as the default (the page, the record, the core's
// print-quality item and the transfer maker all take the same code).
TEST(Resolution, TheStoredCodeIsReadAsWrittenOrAsTheDefault) {
    OemPrivateDevMode d = OemPrivateDevMode::Defaults();
    EXPECT_EQ(ReadResolutionCode(d), kDefaultResolutionCode);
    for (const ResolutionRow& row : kResolutions) {
        WriteResolutionCode(d, row.code);
        EXPECT_EQ(d.I32(dm::kResolution), row.code);
        EXPECT_EQ(ReadResolutionCode(d), row.code);
    }
    for (const std::int32_t stored : {6, -1, 0x104, 77}) {
        d.SetI32(dm::kResolution, stored);
        EXPECT_EQ(ReadResolutionCode(d), kDefaultResolutionCode) << stored;
        EXPECT_EQ(StoredResolutionCode(d.bytes()), std::nullopt) << stored;
    }
    // The core's part as handed over: one too short to hold 716 gives no code.
    WriteResolutionCode(d, 3);
    EXPECT_EQ(StoredResolutionCode(d.bytes()), 3);
    EXPECT_EQ(StoredResolutionCode(d.bytes().first(dm::kResolution.end())), 3);
    EXPECT_EQ(StoredResolutionCode(d.bytes().first(dm::kResolution.end() - 1)), std::nullopt);
    EXPECT_EQ(StoredResolutionCode({}), std::nullopt);
}

}  // namespace
