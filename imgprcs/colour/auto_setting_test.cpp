// Table selection by the AutoSetting step over the combinations of ink, resolution, film and
// white settings, and the ink limit it takes from the AutoSetting file.
#include <gtest/gtest.h>

#include <cstring>

#include "colour_files_testing.h"
#include "imgprcs/colour/auto_setting.h"
#include "imgprcs/colour/colour_codes.h"
#include "platform/folders.h"
#include "testing/temp_root.h"

namespace imgprcs::colour {
namespace {

// One row of inputs to the table selection, together with the three file names it must produce.
struct Selection {
    std::int32_t horizontalClass, verticalCode, whiteInk, whiteMode, colourOff, filmMode,
        whiteInkVersion;
    const char* autoSetting;
    const char* calibration;
    const char* lut;
};

// hc, vc, white, mode, off, film, version.
const Selection kSelections[] = {
    {0, 0, 0, 0, 0, 0, 0, "HVQ9.zna", "HVQ9C_SP.znc", "HVQ9N_CO.znl"},
    {0, 3, 0, 3, 1, 2, 1, "HVQ9.zna", "HVQ9C_SP.znc", "HVQ9N_CO.znl"},
    {3, 0, 0, 3, 0, 0, 0, "HVQ9_HR.zna", "HVQ9C_HR06_SP.znc", "HVQ9N_HR_CO.znl"},
    {3, 4, 0, 3, 0, 0, 0, "HVQ9_HR.zna", "HVQ9C_HR09_SP.znc", "HVQ9N_HR_CO.znl"},
    {3, 3, 0, 3, 0, 2, 0, "HVQ9_HR.zna", "HVQ9C_HR_SP.znc", "HVQ9N_HR_CO.znl"},
    {0, 0, 1, 2, 0, 0, 0, "HVQ9.zna", "HVQ9N_WCMYK.znc", "HVQ9N_WCMYK.znl"},
    {0, 3, 1, 2, 1, 2, 1, "HVQ9.zna", "HVQ9N_WCMYK.znc", "HVQ9N_WCMYK.znl"},
    {3, 0, 1, 2, 0, 0, 1, "HVQ9_HR_WCMYK.zna", "HVQ9N_HR06_WCMYK.znc", "HVQ9N_HR_WCMYK_W1.znl"},
    {3, 4, 1, 2, 0, 2, 0, "HVQ9_HR_WCMYK.zna", "HVQ9N_HR09_WCMYK.znc", "HVQ9N_HR_WCMYK_DTF_W0.znl"},
    {3, 3, 1, 2, 0, 2, 1, "HVQ9_HR_WCMYK.zna", "HVQ9N_HR_WCMYK_DTF.znc",
     "HVQ9N_HR_WCMYK_DTF_W1.znl"},
    {3, 3, 1, 2, 0, 2, 0, "HVQ9_HR_WCMYK.zna", "HVQ9N_HR_WCMYK_DTF.znc",
     "HVQ9N_HR_WCMYK_DTF_W0.znl"},
    {3, 3, 1, 2, 1, 0, 0, "HVQ9_HR_WCMYK.zna", "HVQ9N_HR_WCMYK.znc", "HVQ9N_HR_WCMYK_W0.znl"},
    {3, 3, 1, 2, 0, 0, 0x101, "HVQ9_HR_WCMYK.zna", "HVQ9N_HR_WCMYK.znc", "HVQ9N_HR_WCMYK_W1.znl"},
    {3, 3, 1, 2, 0, 0, 0x100, "HVQ9_HR_WCMYK.zna", "HVQ9N_HR_WCMYK.znc", "HVQ9N_HR_WCMYK_W0.znl"},
    {3, 0, 1, 3, 0, 0, 1, "HVQ9_HR_W.zna", "HVQ9N_HR_WCMY_OFF.znc", "HVQ9N_HR_WCMY_OFF.znl"},
    {3, 4, 1, 1, 1, 2, 1, "HVQ9_HR_W.zna", "HVQ9N_HR_WCMY_OFF.znc", "HVQ9N_HR_WCMY_OFF.znl"},
    {0, 4, 1, 1, 1, 0, 0, "HVQ9.zna", "HVQ9N_WCMY_OFF.znc", "HVQ9N_WCMY_OFF.znl"},
    {0, 0, 1, 3, 0, 2, 0, "HVQ9.zna", "HVQ9N_WCMY_OFF.znc", "HVQ9N_WCMY_OFF.znl"},
    {0, 3, 1, 1, 0, 2, 1, "HVQ9.zna", "HVQ9N_WCMY.znc", "HVQ9N_WCMY.znl"},
    {3, 0, 1, 1, 0, 0, 1, "HVQ9_HR_W.zna", "HVQ9N_HR06_WCMY.znc", "HVQ9N_HR_WCMY_W1.znl"},
    {3, 4, 1, 1, 0, 2, 0, "HVQ9_HR_W.zna", "HVQ9N_HR09_WCMY.znc", "HVQ9N_HR_WCMY_W0.znl"},
    {3, 3, 1, 1, 0, 0, 1, "HVQ9_HR_W.zna", "HVQ9N_HR_WCMY.znc", "HVQ9N_HR_WCMY_W1.znl"},
    {3, 3, 1, 1, 0, 2, 0, "HVQ9_HR_W.zna", "HVQ9N_HR_WCMY.znc", "HVQ9N_HR_WCMY_W0.znl"},
};

// Each of the four AutoSetting files gets the same content, so every row finds a readable file
// whichever name it selects.
class AutoSetting : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"HVQ9.zna", "HVQ9_HR.zna", "HVQ9_HR_WCMYK.zna", "HVQ9_HR_W.zna"}) {
            colourtest::Write(hv::folders::DriverDir() / name,
                              colourtest::AutoSettingFile(200, 150, 1.25f, 0.5f));
        }
    }
    // Only the fields the selection reads are set, plus applyAutoSetting; the film mode travels in
    // the job parameters instead.
    static ImgProcessSettings Settings(const Selection& c) {
        ImgProcessSettings s{};
        s.applyAutoSetting = 1;
        s.horizontalClass = c.horizontalClass;
        s.verticalCode = c.verticalCode;
        s.printMode.whiteInk = c.whiteInk;
        s.printMode.whiteMode = c.whiteMode;
        s.printMode.whiteInkVersion = c.whiteInkVersion;
        s.colourOff = c.colourOff;
        return s;
    }
    // The expected path is the folder joined with the name, so these tests also require
    // SetTablePath to choose the full form rather than the bare name.
    std::string InFolder(const char* name) const {
        return (hv::folders::DriverDir() / name).string();
    }
    hvtest::TempRoot root_;
};

// For each row, the test checks the AutoSetting name, the three table paths and the halftone type.
// It then moves the file aside to show that the step fails to open it, and moves it back for the
// next row.
TEST_F(AutoSetting, SelectsTablesForEveryCombination) {
    for (const Selection& c : kSelections) {
        // Labels any failure with the row's expected tables, since the rows carry no name of their
        // own.
        SCOPED_TRACE(std::string(c.calibration) + " " + c.lut);
        EXPECT_EQ(AutoSettingFileName(c.horizontalClass, c.whiteInk, c.whiteMode), c.autoSetting);
        ImgProcessSettings s = Settings(c);
        ImgJobParams job{};
        job.filmMode = c.filmMode;
        ASSERT_EQ(ApplyAutoSetting(s, job), 0);
        EXPECT_EQ(std::string(s.calibrationPath), InFolder(c.calibration));
        EXPECT_EQ(std::string(s.lutPath), InFolder(c.lut));
        EXPECT_EQ(std::string(s.improvePath), InFolder("HVQ9N.znia"));
        EXPECT_EQ(s.halftoneType, c.filmMode != 0 ? 5 : 6);
        // Only the named AutoSetting file is read: without it the step fails.
        std::filesystem::rename(hv::folders::DriverDir() / c.autoSetting,
                                hv::folders::DriverDir() / "away");
        // Fresh settings are needed because the first call already overwrote the paths.
        s = Settings(c);
        EXPECT_EQ(ApplyAutoSetting(s, job), kErrAutoSettingOpen);
        std::filesystem::rename(hv::folders::DriverDir() / "away",
                                hv::folders::DriverDir() / c.autoSetting);
    }
}

// Each case gives autoFixedLimit, inkVolumeComplement, and the expected percent and divisor.
TEST_F(AutoSetting, InkLimitFromTheFile) {
    struct LimitCase {
        std::int32_t fixed, complement;
        std::int32_t percent;
        float divisor;
    };
    // Base 200, fixed 150 with divisor 1.25, divisors 1 + 0.5 i.
    const LimitCase cases[] = {
        {1, 0, 150, 1.25f}, {1, 7, 150, 1.25f}, {0, 0, 200, 1.0f}, {0, 9, 20, 5.5f},
        {0, 3, 140, 2.5f},  {2, 1, 180, 1.5f},  {0, 10, 0, 0.75f}, {0, -1, 220, 0.75f},
    };
    // Worked cases: fixed 2 is not 1, so the base is used, giving 9 × 200 / 10 = 180 with divisor
    // 1 + 0.5 = 1.5; complement 10 gives 0 and keeps the seeded divisor 0.75.
    for (const LimitCase& c : cases) {
        ImgProcessSettings s = Settings(kSelections[0]);
        s.autoFixedLimit = c.fixed;
        s.inkVolumeComplement = c.complement;
        // Seeded with a value no case expects, so a percent that was never written shows up as a
        // failure.
        s.inkLimitPercent = 999;
        s.inkLimitDivisor = 0.75f;  // kept when the complement has no divisor
        ImgJobParams job{};
        ASSERT_EQ(ApplyAutoSetting(s, job), 0);
        EXPECT_EQ(s.inkLimitPercent, c.percent) << c.fixed << "/" << c.complement;
        EXPECT_FLOAT_EQ(s.inkLimitDivisor, c.divisor) << c.fixed << "/" << c.complement;
    }
    // Truncation: 9 gives one tenth of an odd base, toward zero.
    colourtest::Write(hv::folders::DriverDir() / "HVQ9.zna",
                      colourtest::AutoSettingFile(187, 0, 1.0f, 0.0f));
    // A new file with base 187; the other values in it are not asserted here.
    ImgProcessSettings s = Settings(kSelections[0]);
    s.inkVolumeComplement = 9;
    ImgJobParams job{};
    ASSERT_EQ(ApplyAutoSetting(s, job), 0);
    EXPECT_EQ(s.inkLimitPercent, 18);
}

// With the step off, the settings must stay byte for byte as written, even though they name a film
// job and a custom LUT path.
TEST_F(AutoSetting, OffLeavesTheSettingsAsWritten) {
    ImgProcessSettings s = Settings(kSelections[9]);
    s.applyAutoSetting = 0;
    std::strcpy(s.lutPath, "mine.znl");
    s.inkLimitPercent = 123;
    s.halftoneType = 2;
    s.reserved952 = 7;
    const ImgProcessSettings before = s;
    ImgJobParams job{};
    job.filmMode = 2;
    ASSERT_EQ(ApplyAutoSetting(s, job), 0);
    EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
}

}  // namespace
}  // namespace imgprcs::colour
