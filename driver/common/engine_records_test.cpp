#include "drvcommon/engine_records.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hv/folders.h"
#include "hvtest/temp_root.h"
#include "imgprcs/printdata_format.h"
#include "imgprcs/printdata_writer.h"
#include "imgprcs/records.h"

namespace {

using namespace drvcommon;
namespace fs = std::filesystem;

ImageSettingsRecord DefaultRecord() {
    return BuildImageSettingsRecordFromDevMode("doc", OemPrivateDevMode::Defaults());
}

OemPrivateDevMode WithAdvancedBlock() {
    OemPrivateDevMode d = OemPrivateDevMode::Defaults();
    d.SetU32(adv::kValid1, 1);
    d.SetU32(adv::kValid2, 1);
    return d;
}

TEST(EngineRecords, JobParamsOfTheDefaults) {
    const ImgJobParams job = BuildJobParams(DefaultRecord());
    EXPECT_EQ(job.inkMode, 2);
    EXPECT_EQ(imgprcs::PlatenName(job), "16x21");
    EXPECT_EQ(job.platenValues[0], 9600);
    EXPECT_EQ(job.platenValues[1], 12600);
    EXPECT_EQ(job.platenValues[2], -600);
    EXPECT_EQ(job.platenValues[3], -591);
    EXPECT_EQ(job.compressMode, 1);
    EXPECT_EQ(job.rleThreshold, 99);
    EXPECT_EQ(job.copies, 0);
    EXPECT_EQ(imgprcs::JobName(job), "doc");
    EXPECT_EQ(job.headMove, 1);
    EXPECT_EQ(job.whitePrinting, 1);
    EXPECT_EQ(job.filmMode, 0);

    ImageSettingsRecord r = DefaultRecord();
    r.SetDocumentName(std::string(130, 'n'));
    r.film = kFilmFlag;
    const ImgJobParams longName = BuildJobParams(r);
    EXPECT_EQ(imgprcs::JobName(longName), std::string(128, 'n'));
    EXPECT_EQ(longName.reserved333[0], 0);
    EXPECT_EQ(longName.filmMode, 2);
}

TEST(EngineRecords, ResolutionPairsAndOutputArrangement) {
    struct Case {
        std::uint8_t code;
        std::int32_t horizontal, vertical, quality;
    };
    for (const Case& c : {Case{0, 0, 0, 1}, Case{1, 3, 3, 1}, Case{2, 3, 4, 1}, Case{3, 3, 0, 1},
                          Case{4, 3, 3, 0}, Case{5, 3, 3, 2}}) {
        ImageSettingsRecord r = DefaultRecord();
        r.resolution = c.code;
        const ImgProcessSettings s = BuildProcessSettings(r, false);
        EXPECT_EQ(s.horizontalClass, c.horizontal) << int{c.code};
        EXPECT_EQ(s.verticalCode, c.vertical) << int{c.code};
        EXPECT_EQ(s.qualityVariant, c.quality) << int{c.code};
    }
    ImageSettingsRecord r = DefaultRecord();
    EXPECT_EQ(BuildProcessSettings(r, false).outputArrangement, 2);
    EXPECT_EQ(BuildProcessSettings(r, true).outputArrangement, 1);
    r.transferMode = 1;
    EXPECT_EQ(BuildProcessSettings(r, true).outputArrangement, 0);
    r.transferMode = 2;
    r.SetTransferPath("/saved/a.zntr");
    const ImgProcessSettings s = BuildProcessSettings(r, false);
    EXPECT_EQ(s.outputArrangement, 2);
    EXPECT_EQ(s.transferMode, 2);
    EXPECT_STREQ(s.transferPath, "/saved/a.zntr");
}

TEST(EngineRecords, SettingsOfTheDefaults) {
    const ImgProcessSettings s = BuildProcessSettings(DefaultRecord(), false);
    EXPECT_EQ(s.applyAutoSetting, 1);
    EXPECT_EQ(s.keyTolerance, 31);
    EXPECT_EQ(s.chromaLevel, 5);
    EXPECT_EQ(s.toneLevel, 5);
    EXPECT_EQ(s.improveLevel, 5);
    EXPECT_EQ(s.inkVolumeComplement, 0);
    EXPECT_EQ(s.inkLimitPercent, 180);
    EXPECT_EQ(s.reserved968, 1);
    EXPECT_EQ(s.transferMode, 0);
    EXPECT_EQ(s.calibrationPath[0], '\0');
    EXPECT_EQ(s.systemInfo.kind, 4);
    EXPECT_EQ(s.systemInfo.version1, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(s.systemInfo.version2), 0xFFFFFFFFu);
    EXPECT_EQ(s.systemInfo.version3, 0);  // no UI plug-in in the folder
    const PrintModeRecord& m = s.printMode;
    EXPECT_EQ(m.whiteInk, 1);
    EXPECT_EQ(m.whiteInkVersion, 1);
    EXPECT_EQ(m.whiteMode, 2);
    EXPECT_EQ(m.outlineRadius1, 2);
    EXPECT_EQ(m.outlineRadius2, 2);
    EXPECT_EQ(m.modeValue48, 1);
    EXPECT_EQ(m.whiteBlendLevel, 20);
    EXPECT_EQ(m.maskIndex, 3);
    EXPECT_EQ(m.headerValue60, 4);
    EXPECT_EQ(m.highlightLevel, 5);
    EXPECT_EQ(m.whiteness, 400);
    EXPECT_EQ(m.maskCeilingIndex, 1);
    EXPECT_EQ(m.whiteVariant, 4);
    EXPECT_EQ(m.whiteReduction, 1);
    EXPECT_EQ(m.shortMaskList, 0);
    EXPECT_EQ(m.whiteAmountScaled, 0);  // the engine's own
}

TEST(EngineRecords, PrintModeByInkAndWhiteOptions) {
    struct Case {
        const char* what;
        std::function<void(ImageSettingsRecord&)> set;
        std::int32_t whiteInk, whiteMode, whiteVariant, whiteness;
    };
    const Case cases[] = {
        {"colour and white", [](ImageSettingsRecord&) {}, 1, 2, 4, 400},
        {"black background", [](ImageSettingsRecord& r) { r.blackBackground = 1; }, 1, 1, 4, 400},
        {"white only", [](ImageSettingsRecord& r) { r.inkMode = kWhiteInkOnly; }, 1, 3, 4, 400},
        {"colour only", [](ImageSettingsRecord& r) { r.inkMode = kColourInkOnly; }, 0, 3, 2, 0},
        {"black only", [](ImageSettingsRecord& r) { r.inkMode = kBlackInkOnly; }, 0, 3, 2, 0},
        {"multiple pass", [](ImageSettingsRecord& r) { r.multiPass = 1; }, 1, 2, 2, 400},
        {"multiple pass, pause", [](ImageSettingsRecord& r) { r.multiPass = 1, r.pause = 1; }, 1, 2,
         4, 400},
        {"multiple pass, two layers at HQ",
         [](ImageSettingsRecord& r) { r.multiPass = 1, r.twoLayerWhite = 1, r.resolution = 4; }, 1,
         2, 4, 400},
        {"multiple pass, two layers at 1200 x 900",
         [](ImageSettingsRecord& r) { r.multiPass = 1, r.twoLayerWhite = 1, r.resolution = 2; }, 1,
         2, 2, 400},
        {"film", [](ImageSettingsRecord& r) { r.film = kFilmFlag, r.highlight = 9; }, 1, 2, 4, 250},
    };
    for (const Case& c : cases) {
        ImageSettingsRecord r = DefaultRecord();
        c.set(r);
        const PrintModeRecord m = BuildPrintModeRecord(r);
        EXPECT_EQ(m.whiteInk, c.whiteInk) << c.what;
        EXPECT_EQ(m.whiteMode, c.whiteMode) << c.what;
        EXPECT_EQ(m.whiteVariant, c.whiteVariant) << c.what;
        EXPECT_EQ(m.whiteness, c.whiteness) << c.what;
        EXPECT_EQ(m.shortMaskList, r.film != 0 ? 1 : 0) << c.what;
    }
    for (int level = 0; level <= 6; ++level) {
        ImageSettingsRecord r = DefaultRecord();
        r.maskLevel = static_cast<std::uint8_t>(level);
        static constexpr std::int32_t kPercent[] = {20, 0, 10, 20, 30, 40, 20};
        EXPECT_EQ(BuildPrintModeRecord(r).whiteBlendLevel, kPercent[level]) << level;
    }
}

TEST(EngineRecords, AdvancedBlockOverlay) {
    OemPrivateDevMode d = WithAdvancedBlock();
    d.SetI32(adv::kHalftoneType, 3);
    d.SetI32(adv::kHeadMove, 0);
    d.SetI32(adv::kCompressMode, 2);
    d.SetU32(adv::kInkLimitDivisor, std::bit_cast<std::uint32_t>(2.5f));
    d.SetText(adv::kLutPath, "mine.znl");
    std::fill_n(&d.bytes()[adv::kRasterPath.offset], adv::kRasterPath.size, std::uint8_t{'r'});
    d.SetI32(adv::kWhiteInk, 1);
    d.SetI32(adv::kWhiteness, 333);
    d.SetI32(adv::kKeyColourOn, 1);
    d.SetU32(adv::kKeyRed, 0x1FF);  // only the low byte counts
    d.SetU32(adv::kKeyGreen, 0x22);
    d.SetU32(adv::kKeyBlue, 0x33);
    d.SetI32(adv::kLineOption, 1);
    d.SetI32(adv::kChannelValue2, 9);
    d.SetI32(dm::kMaskLevel, 5);

    ImageSettingsRecord r = BuildImageSettingsRecordFromDevMode("", d);
    ImgJobParams job = BuildJobParams(r);
    ImgProcessSettings s = BuildProcessSettings(r, false);
    ApplyAdvancedBlock(d, job, s);
    EXPECT_EQ(s.applyAutoSetting, 0);
    EXPECT_EQ(s.halftoneType, 3);
    EXPECT_EQ(job.headMove, 0);
    EXPECT_EQ(job.compressMode, 2);
    EXPECT_EQ(s.inkLimitPercent, 180);  // a zero limit keeps the built one
    EXPECT_EQ(s.inkLimitDivisor, 2.5f);
    EXPECT_STREQ(s.lutPath, "mine.znl");
    EXPECT_EQ(std::string(s.rasterPath), std::string(259, 'r'));
    EXPECT_EQ(s.printMode.whiteness, 333);
    EXPECT_EQ(s.keyColourOn, 1);
    EXPECT_EQ(s.keyColour[0], 0xFF);
    EXPECT_EQ(s.keyColour[1], 0x22);
    EXPECT_EQ(s.keyColour[2], 0x33);
    EXPECT_EQ(s.keyColour[3], 0);
    EXPECT_EQ(job.lineOption, 1);
    EXPECT_EQ(s.channelValue2, 9);
    EXPECT_EQ(s.printMode.whiteBlendLevel, 40);

    // Not in force: nothing but the AutoSetting switch.
    OemPrivateDevMode off = d;
    off.SetU32(adv::kValid2, 0);
    ImgJobParams job2 = BuildJobParams(r);
    ImgProcessSettings s2 = BuildProcessSettings(r, false);
    s2.applyAutoSetting = 0;
    ApplyAdvancedBlock(off, job2, s2);
    EXPECT_EQ(s2.applyAutoSetting, 1);
    EXPECT_EQ(s2.halftoneType, 0);
    EXPECT_EQ(job2.headMove, 1);
}

TEST(EngineRecords, DefaultColourPathsOnlyWithTheAdvancedBlock) {
    ImgProcessSettings s{};
    s.applyAutoSetting = 1;
    ApplyDefaultColourPaths(s, "/opt/drv");
    EXPECT_STREQ(s.calibrationPath, "");
    s.applyAutoSetting = 0;
    s.horizontalClass = 3;
    ApplyDefaultColourPaths(s, "/opt/drv");
    EXPECT_STREQ(s.calibrationPath, "/opt/drv/HVQ9C_HR_SP.znc");
    EXPECT_STREQ(s.lutPath, "/opt/drv/HVQ9N_WCMYK.znl");

    ImgProcessSettings low{};
    low.horizontalClass = 0;
    imgprcs::SetText(low.lutPath, "given.znl");
    ApplyDefaultColourPaths(low, "/opt/drv");
    EXPECT_STREQ(low.calibrationPath, "/opt/drv/HVQ9C_SP.znc");
    EXPECT_STREQ(low.lutPath, "given.znl");

    ImgProcessSettings deep{};
    ApplyDefaultColourPaths(deep, fs::path("/") / std::string(250, 'd'));
    EXPECT_STREQ(deep.calibrationPath, "");  // would not fit: never a cut path
    ImgProcessSettings bare{};
    ApplyDefaultColourPaths(bare, {});
    EXPECT_STREQ(bare.lutPath, "HVQ9N_WCMYK.znl");
}

TEST(EngineRecords, ModuleFolderOfAnAddress) {
    const fs::path exe = fs::canonical("/proc/self/exe");
    EXPECT_EQ(fs::canonical(ModuleFolder(reinterpret_cast<const void*>(&DefaultRecord))),
              exe.parent_path());
    EXPECT_TRUE(ModuleFolder(nullptr).empty());
}

class Prepare : public ::testing::Test {
  protected:
    void List(const std::string& entries) {
        hvtest::WriteFile(hv::folders::DriverDir() / "HVQ9.znpi", "platens\nNum:3\n" + entries);
    }
    hvtest::TempRoot root_;
};

TEST_F(Prepare, PlatenComesFromTheListByIdFirstMatchWins) {
    List("200,first,100,200,3,4\n205,seven,4200,4800,2100,1800\n205,later,1,1,1,1\n");
    const OemPrivateDevMode d = OemPrivateDevMode::Defaults();
    EngineRecords out;
    ASSERT_EQ(PrepareEngineRecords(d, "doc", 205, out), 0);
    EXPECT_EQ(imgprcs::PlatenName(out.job), "seven");
    EXPECT_EQ(out.job.platenValues[0], 4200);
    EXPECT_EQ(out.job.platenValues[3], 1800);
    EXPECT_EQ(imgprcs::JobName(out.job), "doc");
    // No platen command, or one the list does not hold: the built-in entry stays.
    for (std::int32_t id : {0, 299}) {
        ASSERT_EQ(PrepareEngineRecords(d, "doc", id, out), 0);
        EXPECT_EQ(imgprcs::PlatenName(out.job), "16x21") << id;
        EXPECT_EQ(out.job.platenValues[1], 12600) << id;
    }
}

TEST_F(Prepare, PlatenHeightAndAdvancedBlockAndListErrors) {
    List("200,a,1,2,3,4\n201,b,1,2,3,4\n202,c,1,2,3,4\n");
    OemPrivateDevMode d = WithAdvancedBlock();
    d.SetI32(dm::kPlatenHeightSet, 1);
    d.SetI32(dm::kPlatenHeightIndex, 4);
    EngineRecords out;
    ASSERT_EQ(PrepareEngineRecords(d, "", 200, out), 0);
    EXPECT_EQ(out.job.platenHeightSet, 1);
    EXPECT_EQ(out.job.platenHeightIndex, 4);
    EXPECT_EQ(out.settings.applyAutoSetting, 0);

    List("200,a,1,2,3,4\n");  // three counted, one given
    EXPECT_EQ(PrepareEngineRecords(d, "", 200, out), -5);
    std::filesystem::remove(hv::folders::DriverDir() / "HVQ9.znpi");
    EXPECT_EQ(PrepareEngineRecords(d, "", 200, out), -5);
}

// Every setting reaches the print-data field its row names, in the DEVMODE's form: each is set
// away from its default in the DEVMODE, the records are built as the first band builds them and
// the engine makes its page configuration. Normalisation clears some settings for one ink, so a
// setting passes when it arrives with Color+White or with Color Ink Only.
std::int64_t PrintDataValue(const imgprcs::printdata::PageConfig& p,
                            std::int32_t imgprcs::printdata::PageConfig::*f) {
    return p.*f;
}
std::int64_t PrintDataValue(const imgprcs::printdata::PageConfig& p,
                            std::array<std::uint8_t, 3> imgprcs::printdata::PageConfig::*f) {
    const auto& c = p.*f;
    return c[0] | c[1] << 8 | c[2] << 16;
}

TEST(EngineRecords, EverySettingReachesItsPrintDataField) {
    using imgprcs::printdata::PageConfig;
    const auto reaches = [](Field field, SettingForm form, std::int32_t value, auto printData) {
        for (const bool colourOnly : {false, true}) {
            OemPrivateDevMode d = OemPrivateDevMode::Defaults();
            d.SetI32(dm::kColourOrBlackOnly, colourOnly ? 1 : 0);
            d.SetValue(field, ToDevModeForm(form, value));
            const ImageSettingsRecord r = BuildImageSettingsRecordFromDevMode("doc", d);
            const PageConfig p = imgprcs::printdata::MakePageConfig(
                BuildJobParams(r), BuildProcessSettings(r, false), 0);
            if (PrintDataValue(p, printData) == ToDevModeForm(form, value)) {
                return true;
            }
        }
        return false;
    };
#define HVQ9_REACHES(name, devmode, def, low, high, ...)                                      \
    EXPECT_TRUE(reaches(dm::devmode, SettingForm::HVQ9_FORM(__VA_ARGS__),                     \
                        def == high ? low : high, &PageConfig::HVQ9_PRINT_DATA(__VA_ARGS__))) \
        << #name;
#define HVQ9_FORM(check, kind, control, record, form, engine, printData) form
#define HVQ9_PRINT_DATA(check, kind, control, record, form, engine, printData) HVQ9_COLUMN printData
    HVQ9_PAGE_SETTINGS(HVQ9_REACHES)
#undef HVQ9_FORM
#undef HVQ9_PRINT_DATA
#define HVQ9_FORM(index, reset, record, form, engine, printData) form
#define HVQ9_PRINT_DATA(index, reset, record, form, engine, printData) HVQ9_COLUMN printData
    HVQ9_ADVANCED_SETTINGS(HVQ9_REACHES)
#undef HVQ9_FORM
#undef HVQ9_PRINT_DATA
#undef HVQ9_REACHES
}

// The host values the helpers read land in the engine's record most significant byte first.
TEST(EngineRecords, HostSystemReachesTheEngineRecordMostSignificantByteFirst) {
    hvcommon::HostSystem host;
    host.os = {2, 10, 3, 0};
    for (std::size_t i = 0; i < host.brand.size(); ++i)
        host.brand[i] = static_cast<std::uint8_t>('A' + i % 26);
    host.memory = {0x1234, 0x5678, 0x9ABC};
    ImgJobParams job{};
    ImgProcessSettings settings{};
    settings.systemInfo.kind = 3;
    FillSystemInfoBlock(settings.systemInfo, host);
    const auto page = imgprcs::printdata::MakePageConfig(job, settings, 0);
    const auto r = imgprcs::printdata::MakeHostSystem(page);
    using HostBytes = std::vector<std::uint8_t>;
    EXPECT_EQ(r[3], 0x71);
    EXPECT_EQ(HostBytes(r.begin() + 8, r.begin() + 12), (HostBytes{2, 10, 3, 0}));
    EXPECT_EQ(HostBytes(r.begin() + 60, r.begin() + 66),
              (HostBytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
    EXPECT_EQ(r[66], 1);
    EXPECT_EQ(std::memcmp(r.data() + 12, host.brand.data(), 48), 0);
}

}  // namespace
