/*
 * Tests that check how an image-settings record becomes the engine's job parameters and process
 * settings, and how those values reach the print-data page-header bytes. The helpers build a
 * record from the default DEVMODE, or switch the advanced block on by setting both of its valid
 * words. The Prepare fixture writes a platen list into the driver folder before
 * PrepareEngineRecords reads it. The fixed-byte test follows each setting through four layers:
 * DEVMODE bytes, encoded record, engine struct bytes and page-header bytes. It then checks that
 * its cases and the setting rows name the same settings.
 */
#include "driver/common/engine_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "driver/common/setting_rows.h"
#include "imgprcs/printdata_format.h"
#include "imgprcs/printdata_writer.h"
#include "imgprcs/records.h"
#include "platform/folders.h"
#include "testing/temp_root.h"

namespace {

using namespace drvcommon;
namespace fs = std::filesystem;

// Most tests start from this record, built with the document name "doc", and change one field away
// from its default.
ImageSettingsRecord DefaultRecord() {
    return BuildImageSettingsRecordFromDevMode("doc", OemPrivateDevMode::Defaults());
}

// Both valid words are set. The overlay test later clears only kValid2 and sees every advanced
// value except the AutoSetting switch left out.
OemPrivateDevMode WithAdvancedBlock() {
    OemPrivateDevMode d = OemPrivateDevMode::Defaults();
    d.SetU32(adv::kValid1, 1);
    d.SetU32(adv::kValid2, 1);
    return d;
}

// The defaults give the built-in platen entry "16x21" and its four values, which later tests
// expect to survive a platen id the list lacks.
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
    // A 130-character name is cut to 128 in the job. The zero in reserved333[0] shows the cut name
    // does not spill into the next field.
    r.SetDocumentName(std::string(130, 'n'));
    r.film = kFilmFlag;
    // With the film flag set in the record, the job's filmMode becomes 2.
    const ImgJobParams longName = BuildJobParams(r);
    EXPECT_EQ(imgprcs::JobName(longName), std::string(128, 'n'));
    EXPECT_EQ(longName.reserved333[0], 0);
    EXPECT_EQ(longName.filmMode, 2);
}

// Each resolution code maps to a horizontal class, vertical code and quality variant. The code is
// streamed as int{} because a uint8_t would print as a character.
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
    // Output arrangement depends on the bool argument and the transfer mode. Default with false
    // gives 2, with true gives 1, transfer mode 1 with true gives 0, and transfer mode 2 with
    // false gives 2.
    EXPECT_EQ(BuildProcessSettings(r, false).outputArrangement, 2);
    EXPECT_EQ(BuildProcessSettings(r, true).outputArrangement, 1);
    r.transferMode = 1;
    EXPECT_EQ(BuildProcessSettings(r, true).outputArrangement, 0);
    r.transferMode = 2;
    // In transfer mode 2 the saved path is copied into the process settings unchanged.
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
    // Compared through uint32 so the expectation reads as all 32 bits set, whatever the field's
    // signedness.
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

// Each case changes one ink or white option with its lambda and lists the white fields the
// print-mode record must then hold.
TEST(EngineRecords, PrintModeByInkAndWhiteOptions) {
    struct Case {
        const char* what;
        std::function<void(ImageSettingsRecord&)> set;
        std::int32_t whiteInk, whiteMode, whiteVariant, whiteness;
    };
    const Case cases[] = {
        {"colour and white", [](ImageSettingsRecord&) {}, 1, 2, 4, 400},
        {"blackBackground", [](ImageSettingsRecord& r) { r.blackBackground = 1; }, 1, 1, 4, 400},
        {"white only", [](ImageSettingsRecord& r) { r.inkMode = kWhiteInkOnly; }, 1, 3, 4, 400},
        {"colour only", [](ImageSettingsRecord& r) { r.inkMode = kColourInkOnly; }, 0, 3, 2, 0},
        {"black only", [](ImageSettingsRecord& r) { r.inkMode = kBlackInkOnly; }, 0, 3, 2, 0},
        {"multiPass", [](ImageSettingsRecord& r) { r.multiPass = 1; }, 1, 2, 2, 400},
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
        // shortMaskList follows the film flag alone, whatever else the case sets.
        EXPECT_EQ(m.shortMaskList, r.film != 0 ? 1 : 0) << c.what;
    }
    // Level 6 lies past the last mask level and expects 20, the same value the default record
    // gets. Level 0 also maps to 20.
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
    // The divisor is stored as the bit pattern of a float inside a 32-bit DEVMODE slot.
    d.SetU32(adv::kInkLimitDivisor, std::bit_cast<std::uint32_t>(2.5f));
    d.SetText(adv::kLutPath, "mine.znl");
    // The whole raster-path slot is filled with no NUL. The expected result is 259 characters.
    std::fill_n(&d.bytes()[adv::kRasterPath.offset], adv::kRasterPath.size, std::uint8_t{'r'});
    d.SetI32(adv::kWhiteInk, 1);
    d.SetI32(adv::kWhiteness, 333);
    d.SetI32(adv::kKeyColourOn, 1);
    d.SetU32(adv::kKeyRed, 0x1FF);  // only the low byte counts
    d.SetU32(adv::kKeyGreen, 0x22);
    d.SetU32(adv::kKeyBlue, 0x33);
    d.SetI32(adv::kLineOption, 1);
    d.SetI32(adv::kChannelValue2, 9);
    // Mask level 5 maps to a white blend level of 40.
    d.SetI32(dm::kMaskLevel, 5);

    // The document name is empty here because this test checks the advanced overlay, not the name.
    ImageSettingsRecord r = BuildImageSettingsRecordFromDevMode("", d);
    ImgJobParams job = BuildJobParams(r);
    ImgProcessSettings s = BuildProcessSettings(r, false);
    // The overlay runs after both records are built, so its values replace the built ones.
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
    // Only the second valid word is cleared, and that is enough to keep the overlay from applying.
    off.SetU32(adv::kValid2, 0);
    ImgJobParams job2 = BuildJobParams(r);
    ImgProcessSettings s2 = BuildProcessSettings(r, false);
    // Cleared first so the test can see the overlay set the switch back to 1 even when the rest is
    // skipped.
    s2.applyAutoSetting = 0;
    ApplyAdvancedBlock(off, job2, s2);
    EXPECT_EQ(s2.applyAutoSetting, 1);
    EXPECT_EQ(s2.halftoneType, 0);
    EXPECT_EQ(job2.headMove, 1);
}

TEST(EngineRecords, DefaultColourPathsOnlyWithTheAdvancedBlock) {
    // With applyAutoSetting 1, no default colour path is written.
    ImgProcessSettings s{};
    s.applyAutoSetting = 1;
    ApplyDefaultColourPaths(s, "/opt/drv");
    EXPECT_STREQ(s.calibrationPath, "");
    s.applyAutoSetting = 0;
    // Horizontal class 3 picks the "_HR_" calibration file. An empty LUT path gets the default
    // file name.
    s.horizontalClass = 3;
    ApplyDefaultColourPaths(s, "/opt/drv");
    EXPECT_STREQ(s.calibrationPath, "/opt/drv/HVQ9C_HR_SP.znc");
    EXPECT_STREQ(s.lutPath, "/opt/drv/HVQ9N_WCMYK.znl");

    ImgProcessSettings low{};
    low.horizontalClass = 0;
    // A LUT path that is already set is kept. Class 0 gets the plain calibration file.
    imgprcs::SetText(low.lutPath, "given.znl");
    ApplyDefaultColourPaths(low, "/opt/drv");
    EXPECT_STREQ(low.calibrationPath, "/opt/drv/HVQ9C_SP.znc");
    EXPECT_STREQ(low.lutPath, "given.znl");

    ImgProcessSettings deep{};
    // A 250-character folder leaves no room for the file name, so the calibration path stays empty
    // rather than holding a cut path.
    ApplyDefaultColourPaths(deep, fs::path("/") / std::string(250, 'd'));
    EXPECT_STREQ(deep.calibrationPath, "");  // would not fit: never a cut path
    ImgProcessSettings bare{};
    // An empty folder yields the bare file name with no separator.
    ApplyDefaultColourPaths(bare, {});
    EXPECT_STREQ(bare.lutPath, "HVQ9N_WCMYK.znl");
}

TEST(EngineRecords, ModuleFolderOfAnAddress) {
    // Both sides go through canonical so symlinks in the executable's path do not break the
    // comparison. /proc/self/exe is the Linux link to the running binary.
    const fs::path exe = fs::canonical("/proc/self/exe");
    EXPECT_EQ(fs::canonical(ModuleFolder(reinterpret_cast<const void*>(&DefaultRecord))),
              exe.parent_path());
    // A null address gives an empty folder.
    EXPECT_TRUE(ModuleFolder(nullptr).empty());
}

class Prepare : public ::testing::Test {
  protected:
    // Writes the list header with a count of three, followed by the caller's entry lines. Each
    // entry holds an id, a platen name and four values.
    void List(const std::string& entries) {
        hvtest::WriteFile(hv::folders::DriverDir() / "HVQ9.znpi", "platens\nNum:3\n" + entries);
    }
    hvtest::TempRoot root_;
};

TEST_F(Prepare, PlatenComesFromTheListByIdFirstMatchWins) {
    // Id 205 appears twice. The first entry wins, so "later" must never be chosen.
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
    // The platen height fields pass from the DEVMODE to the job, and the advanced block clears
    // applyAutoSetting.
    d.SetI32(dm::kPlatenHeightSet, 1);
    d.SetI32(dm::kPlatenHeightIndex, 4);
    EngineRecords out;
    ASSERT_EQ(PrepareEngineRecords(d, "", 200, out), 0);
    EXPECT_EQ(out.job.platenHeightSet, 1);
    EXPECT_EQ(out.job.platenHeightIndex, 4);
    EXPECT_EQ(out.settings.applyAutoSetting, 0);

    // A list that gives fewer entries than its count fails with -5, and so does a missing list
    // file.
    List("200,a,1,2,3,4\n");  // three counted, one given
    EXPECT_EQ(PrepareEngineRecords(d, "", 200, out), -5);
    std::filesystem::remove(hv::folders::DriverDir() / "HVQ9.znpi");
    EXPECT_EQ(PrepareEngineRecords(d, "", 200, out), -5);
}

// Every setting from its DEVMODE bytes to the print-data bytes, at the fixed offsets of each
// record and nothing of the setting rows: the DEVMODE field, the image-settings record field,
// the engine-record bytes and the page-header bytes, with the value each must hold. A setting
// that one ink clears is set with Color Ink Only. Each case sets one field away from its default
// to a value no neighbour holds, so a setting that lands in another's field fails. The cases
// are named by the settings' names, and the one thing taken from the rows is those names: a
// row without a case of its own fails.
enum class EngineRecord : std::uint8_t { kSettings, kJob };
// Selects which 40-byte page-header record a case builds and reads.
enum class HeaderRecord : std::uint8_t { kDriverSettings, kDriverSettings2, kDriverFlags };
// A field as a byte offset and a size, with the value expected there.
struct FixedBytes {
    std::size_t offset, size;
    std::int64_t value;
};
// One setting's path. colourOnly sets Colour Ink Only first, for settings that another ink mode
// clears. engine and printData choose the struct and header record to read.
struct SettingCase {
    const char* name;
    bool colourOnly;
    FixedBytes devmode, record;
    EngineRecord engine;
    std::vector<FixedBytes> engineAt;  // every engine field the setting is copied to
    HeaderRecord printData;
    FixedBytes printDataAt;
};

// Assembles the field from its highest byte down, then sign-extends when asked and the top bit is
// set. For example, one byte 0xFD read signed gives -3.
std::int64_t ReadLE(std::span<const std::uint8_t> b, const FixedBytes& at, bool isSigned) {
    std::uint64_t v = 0;
    for (std::size_t i = at.size; i-- > 0;)
        v = v << 8 | b[at.offset + i];
    if (isSigned && at.size < 8 && (v >> (at.size * 8 - 1)) != 0)
        v |= ~0ull << (at.size * 8);
    return static_cast<std::int64_t>(v);
}
// Reads high byte first with no sign extension, so bytes 11 22 33 give 0x112233 and one byte 0xFD
// gives 0xFD.
std::int64_t ReadBE(std::span<const std::uint8_t> b, const FixedBytes& at) {
    std::int64_t v = 0;
    for (std::size_t i = 0; i < at.size; ++i)
        v = v << 8 | b[at.offset + i];
    return v;
}
// A read-only view of the object's own bytes, so struct offsets can be checked directly.
template <class T>
std::span<const std::uint8_t> BytesOf(const T& t) {
    return {reinterpret_cast<const std::uint8_t*>(&t), sizeof t};
}

// The table gives each setting a value no neighbour holds, so a value copied into the wrong field
// fails at that layer.
TEST(EngineRecords, EverySettingReachesItsFixedBytes) {
    using E = EngineRecord;
    using P = HeaderRecord;
    // These sizes pin the struct layouts so that the offsets in the table stay meaningful.
    static_assert(sizeof(ImgProcessSettings) == 1864 && sizeof(ImgJobParams) == 380);
    static_assert(kDevModeSize == 2520 && kImageSettingsSize == 739);
    // clang-format off
    const SettingCase cases[] = {
        // The settings page.
        {"whiteInkVersion", false, {2512, 1, 0}, {400, 1, 0}, E::kSettings, {{28, 4, 0}}, P::kDriverSettings2, {29, 1, 0}},
        {"eco", false, {680, 4, 1}, {402, 4, 1}, E::kSettings, {{100, 4, 1}}, P::kDriverSettings, {38, 1, 3}},
        {"highlight", false, {336, 4, 9}, {406, 1, 9}, E::kSettings, {{64, 4, 9}}, P::kDriverSettings, {23, 1, 9}},
        {"maskLevel", false, {332, 4, 5}, {407, 1, 5}, E::kSettings, {{56, 4, 5}}, P::kDriverSettings, {21, 1, 5}},
        {"inkVolume", true, {276, 4, 3}, {408, 1, 7}, E::kSettings, {{164, 4, 3}}, P::kDriverSettings, {16, 1, 7}},
        {"doublePrinting", true, {364, 4, 3}, {409, 1, 3}, E::kJob, {{368, 4, 3}}, P::kDriverSettings2, {17, 1, 3}},
        {"twoLayerWhite", false, {376, 4, 1}, {410, 4, 1}, E::kSettings, {{140, 4, 1}}, P::kDriverSettings2, {8, 1, 1}},
        {"twoLayerInterval", false, {380, 4, 45}, {414, 1, 45}, E::kSettings, {{144, 4, 45}}, P::kDriverSettings2, {9, 1, 45}},
        {"pause", false, {368, 4, 1}, {415, 4, 1}, E::kSettings, {{132, 4, 1}}, P::kDriverSettings2, {10, 1, 1}},
        {"pauseInterval", false, {372, 4, 33}, {419, 1, 33}, E::kSettings, {{136, 4, 33}}, P::kDriverSettings2, {11, 1, 33}},
        {"blackBackground", false, {296, 4, 1}, {420, 4, 1}, E::kJob, {{360, 4, 1}}, P::kDriverSettings, {19, 1, 0}},
        {"multiPass", false, {384, 4, 1}, {424, 4, 1}, E::kJob, {{364, 4, 1}}, P::kDriverSettings2, {12, 1, 1}},
        // The advanced dialog.
        {"transparentOn", false, {320, 4, 1}, {428, 4, 1}, E::kSettings, {{108, 4, 1}}, P::kDriverSettings, {24, 1, 1}},
        {"transparentColour", false, {304, 4, 0x332211}, {432, 4, 0x332211}, E::kSettings, {{112, 3, 0x332211}}, P::kDriverSettings, {25, 3, 0x112233}},
        {"tolerance", false, {324, 4, 46}, {436, 1, 45}, E::kSettings, {{116, 4, 46}}, P::kDriverSettings, {28, 1, 45}},
        {"chokeWidth", false, {328, 4, 7}, {438, 1, 7}, E::kSettings, {{40, 4, 7}, {44, 4, 7}}, P::kDriverSettings, {29, 1, 7}},
        {"minWhiteness", false, {672, 4, 6}, {437, 1, 6}, E::kSettings, {{84, 4, 6}}, P::kDriverSettings, {37, 1, 6}},
        {"saturation", false, {288, 4, 33}, {439, 1, 33}, E::kSettings, {{120, 4, 33}}, P::kDriverSettings, {14, 1, 33}},
        {"brightness", false, {292, 4, 34}, {440, 1, 34}, E::kSettings, {{124, 4, 34}}, P::kDriverSettings, {36, 1, 34}},
        {"contrast", false, {272, 4, 35}, {441, 1, 35}, E::kSettings, {{128, 4, 35}}, P::kDriverSettings, {15, 1, 35}},
        {"balanceC", false, {656, 4, -3}, {442, 4, -3}, E::kSettings, {{148, 4, -3}}, P::kDriverSettings, {33, 1, 0xFD}},
        {"balanceM", false, {660, 4, 2}, {446, 4, 2}, E::kSettings, {{152, 4, 2}}, P::kDriverSettings, {34, 1, 2}},
        {"balanceY", false, {664, 4, -4}, {450, 4, -4}, E::kSettings, {{156, 4, -4}}, P::kDriverSettings, {35, 1, 0xFC}},
        {"balanceK", false, {668, 4, 4}, {454, 4, 4}, E::kSettings, {{160, 4, 4}}, P::kDriverSettings, {39, 1, 4}},
        {"uniDirectional", false, {284, 4, 1}, {458, 4, 1}, E::kJob, {{344, 4, 1}}, P::kDriverFlags, {8, 1, 1}},
    };
    // clang-format on
    for (const SettingCase& c : cases) {
        // Names the case in every failure reported inside this loop pass.
        SCOPED_TRACE(c.name);
        OemPrivateDevMode d = OemPrivateDevMode::Defaults();
        // Writes a value into the DEVMODE bytes low byte first.
        const auto put = [&d](std::size_t offset, std::size_t size, std::int64_t v) {
            for (std::size_t i = 0; i < size; ++i)
                d.bytes()[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        // Offset 352 holds the ink mode. Writing 1 there selects Colour Ink Only before the
        // setting under test is written.
        if (c.colourOnly)
            put(352, 4, 1);
        put(c.devmode.offset, c.devmode.size, c.devmode.value);
        // Reading the value back checks that it fits the field. For example, -3 written into four
        // bytes reads back signed as -3.
        ASSERT_EQ(ReadLE(d.bytes(), c.devmode, true), c.devmode.value);

        const ImageSettingsRecord r = BuildImageSettingsRecordFromDevMode("doc", d);
        const ImageSettingsBytes rb = EncodeImageSettings(r);
        // Four-byte record fields are read signed and one-byte fields unsigned, which is why
        // balanceC's -3 expects 0xFD only in the print data.
        EXPECT_EQ(ReadLE(rb, c.record, c.record.size == 4), c.record.value) << "record";

        const ImgJobParams job = BuildJobParams(r);
        const ImgProcessSettings settings = BuildProcessSettings(r, false);
        const auto eb = c.engine == E::kJob ? BytesOf(job) : BytesOf(settings);
        for (const FixedBytes& at : c.engineAt)
            EXPECT_EQ(ReadLE(eb, at, at.size == 4), at.value) << "engine byte " << at.offset;

        // Page records are built from the same job and settings the engine bytes were checked in.
        const imgprcs::printdata::PageRecords page{job, settings, 0};
        std::array<std::uint8_t, 40> pd{};
        switch (c.printData) {
            case P::kDriverSettings:
                pd = imgprcs::printdata::MakeDriverSettings(page, 0);
                break;
            case P::kDriverSettings2:
                pd = imgprcs::printdata::MakeDriverSettings2(page);
                break;
            case P::kDriverFlags:
                // The flags record takes only the two job fields, not the whole page.
                pd = imgprcs::printdata::MakeDriverFlags(job.uniDirectional, job.writerFlag2);
                break;
        }
        // Page-header fields are read high byte first.
        EXPECT_EQ(ReadBE(pd, c.printDataAt), c.printDataAt.value)
            << "print-data byte " << c.printDataAt.offset;
    }
    // Both name lists are sorted before they are compared, so a row with no case, a case with no
    // row or a duplicate name fails the test.
    std::vector<std::string> caseNames, rowNames;
    for (const SettingCase& c : cases)
        caseNames.emplace_back(c.name);
    ForEachSettingRow([&](const SettingRow& row) { rowNames.emplace_back(row.name); });
    std::sort(caseNames.begin(), caseNames.end());
    std::sort(rowNames.begin(), rowNames.end());
    EXPECT_EQ(caseNames, rowNames) << "one case per setting row";
}

// The host values the helpers read land in the engine's record most significant byte first.
TEST(EngineRecords, HostSystemReachesTheEngineRecordMostSignificantByteFirst) {
    hvcommon::HostSystem host;
    // Each OS value is a single byte and keeps its order in the record at bytes 8 to 11.
    host.os = {2, 10, 3, 0};
    for (std::size_t i = 0; i < host.brand.size(); ++i)
        host.brand[i] = static_cast<std::uint8_t>('A' + i % 26);
    // Each memory value's two bytes land high byte first at bytes 60 to 65.
    host.memory = {0x1234, 0x5678, 0x9ABC};
    ImgProcessSettings settings{};
    settings.systemInfo.kind = 3;
    FillSystemInfoBlock(settings.systemInfo, host);
    const auto r = imgprcs::printdata::MakeHostSystem(settings.systemInfo);
    using HostBytes = std::vector<std::uint8_t>;
    EXPECT_EQ(r[3], 0x71);
    EXPECT_EQ(HostBytes(r.begin() + 8, r.begin() + 12), (HostBytes{2, 10, 3, 0}));
    EXPECT_EQ(HostBytes(r.begin() + 60, r.begin() + 66),
              (HostBytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
    EXPECT_EQ(r[66], 1);
    // The 48 brand bytes are copied into bytes 12 to 59 as they are.
    EXPECT_EQ(std::memcmp(r.data() + 12, host.brand.data(), 48), 0);
}

}  // namespace
