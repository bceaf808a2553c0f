/*
 * Checks the job information texts, the details list and the row placement against the English
 * viewer strings, plus the error boxes and the UI language read from the tools registry key. The
 * Texts fixture points the string module at ViewerStrings in language 1033 before each of its
 * tests, so every expected text is the English one. Two job builders give a white-under-colour
 * garment job and a colour-only one, and each case varies one of them. The placement and
 * error-format tests use no job at all.
 */
#include "job_info.h"

#include <gtest/gtest.h>

#include "common/setup.h"
#include "platform/registry.h"
#include "platform/ui/app.h"
#include "platform/ui/prompts.h"
#include "testing/temp_root.h"
#include "viewer_app.h"

namespace {

using viewer::JobSettings;
using viewer::dlg::JobInfoView;
namespace item = viewer::dlg::item;

// Set per test so each Texts case reads the same strings in the same language.
class Texts : public ::testing::Test {
  protected:
    void SetUp() override {
        hvcommon::SetStringModule(&::ViewerStrings());
        hvcommon::SetUiLanguage(1033);
    }
};

// White under colour on a garment, as the engine writes it.
JobSettings WhiteJob() {
    // inkFlags 0x11 sets a colour bit and a white bit, so both() holds, and layout 2 is not roll.
    JobSettings j;
    j.inkLayout = 2;
    j.inkFlags = 0x11;
    j.jobName = "shirt";
    // The ten bytes include a NUL and trailing junk; the platen-size case expects the text to end
    // at the NUL.
    j.platenName = std::string("14x16\0junk", 10);
    // tm_mon counts from 0 and tm_year from 1900, which the date case's expected text reflects.
    j.date.tm_mday = 5, j.date.tm_mon = 2, j.date.tm_year = 126, j.date.tm_hour = 9,
    j.date.tm_min = 7;
    j.resolutionIndex = 3;
    j.whiteness = 40;
    // 1234 and 5 hundredths are expected as "12.34 cc" and "0.05 cc".
    j.colourInkAmount = 1234;
    j.whiteInkAmount = 5;
    j.printCount = 1;
    j.backgroundBlack = 0;
    // multiPass 2 and byte 10 give a print-time base of 250, and multiple pass shows on.
    j.multiPass = 2;
    j.printTimeByte = 10;
    return j;
}

// inkFlags 0x10 sets only a colour bit and layout 1 is not roll; the count of 2 checks the plural
// text.
JobSettings ColourJob() {
    JobSettings j;
    j.inkLayout = 1;
    j.inkFlags = 0x10;
    j.inkVolume = 3;
    j.doublePrinting = 2;
    j.colourInkAmount = 50;
    j.printCount = 2;
    return j;
}

TEST_F(Texts, ItemTexts) {
    JobSettings black = ColourJob();
    // With inkFlags exactly 16, this bit makes blackOnly() true.
    black.colourModeBit1 = 1;
    JobSettings transparent = WhiteJob();
    transparent.transparentOn = 1;
    transparent.transparentColour = {1, 2, 250};
    transparent.tolerance = 7;
    transparent.backgroundBlack = 1;
    transparent.minWhiteness = 30;
    // Layout 3 makes this a roll job, so background black shows "-" although both inks are on;
    // backgroundBlack 1 lets minimum whiteness show.
    transparent.inkLayout = 3;
    transparent.platenHeightSet = 1;
    // 18 takes the last pair of text 589.
    transparent.platenHeightValue = 18;
    transparent.cutSheetValue = 1;
    JobSettings roll = WhiteJob();
    // White-only roll job: colour items show "-", its multiple-pass label is 610, and platen
    // height 8 reads the pair at index 16.
    roll.inkFlags = 0x01;
    roll.inkLayout = 3;
    roll.rollValue = 2;
    roll.platenHeightSet = 1;
    roll.platenHeightValue = 8;
    // Two-layer white on with pause off lets the interval cases tell the two intervals apart.
    roll.twoLayerWhite = 1;
    roll.twoLayerInterval = 12;
    roll.multiPass = 1;
    struct Case {
        const char* name;
        JobSettings job;
        int item;
        std::u16string text;
        // Defaults to 0, which Text treats as asking for the two-layer interval.
        int intervalOf = 0;
    } cases[] = {
        {"job name", WhiteJob(), item::kJobName, u"shirt"},
        {"platen name stops at its NUL", WhiteJob(), item::kPlatenSize, u"14x16"},
        {"date", WhiteJob(), item::kDate, u"05/03/2026 09:07"},
        {"no platen height record", WhiteJob(), item::kPlatenHeight, u"Unspecified"},
        {"platen height 18", transparent, item::kPlatenHeight, u"A-"},
        {"platen height 8", roll, item::kPlatenHeight, u"A-"},
        {"printing method DTG", WhiteJob(), item::kPrintingMethod, u"DTG"},
        {"cut sheet 1", transparent, item::kPrintingMethod, u"DTF Cut Sheet*"},
        {"roll 2", roll, item::kPrintingMethod, u"DTF-Roll"},
        {"resolution index 3", WhiteJob(), item::kResolution, u"1200dpi x 600dpi"},
        {"both inks", WhiteJob(), item::kSelectInk, u"Color+White Ink"},
        {"black only", black, item::kSelectInk, u"Black Ink Only"},
        {"colour only", ColourJob(), item::kSelectInk, u"Color Ink Only"},
        {"white only", roll, item::kSelectInk, u"White Ink Only"},
        {"colour volume without colour", roll, item::kColourInkVolume, u"-"},
        {"colour volume", ColourJob(), item::kColourInkVolume, u"3"},
        {"whiteness", WhiteJob(), item::kWhiteness, u"40 %"},
        {"print time", WhiteJob(), item::kPrintTime, u"x 2.5"},  // (10 x 2 + 80) x 2.5 = 250
        {"background black on", WhiteJob(), item::kBackgroundBlack, u"On"},
        {"background black on roll", transparent, item::kBackgroundBlack, u"-"},
        {"multiple pass 2", WhiteJob(), item::kColourMultiplePass, u"On"},
        {"multiple pass 1", roll, item::kWhiteMultiplePass, u"Off"},
        {"transparent colour off", WhiteJob(), item::kTransparentColour, u"Off"},
        {"transparent colour", transparent, item::kTransparentColour, u"R=1, G=2, B=250"},
        {"tolerance off", WhiteJob(), item::kTolerance, u"-"},
        {"tolerance", transparent, item::kTolerance, u"7"},
        {"minimum whiteness", transparent, item::kMinimumWhiteness, u"30"},
        {"minimum whiteness, black background", WhiteJob(), item::kMinimumWhiteness, u"-"},
        {"choke without both", ColourJob(), item::kChokeWidth, u"-"},
        {"two-layer interval", roll, item::kInterval, u"12", item::kTwoLayerWhite},
        {"pause interval off", roll, item::kInterval, u"-", item::kPause},
        {"colour ink", WhiteJob(), item::kColourInk, u"12.34 cc"},
        {"colour ink without colour", roll, item::kColourInk, u"-"},
        {"white ink", WhiteJob(), item::kWhiteInk, u"0.05 cc"},
        {"count of one", WhiteJob(), item::kPrint, u"1 piece"},
        {"count of two", ColourJob(), item::kPrint, u"2 pieces"},
    };
    // Comparing UTF-8 copies lets gtest print readable texts on failure, and SCOPED_TRACE names
    // the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hv::ui::ToUtf8(JobInfoView(c.job).Text(c.item, c.intervalOf)),
                  hv::ui::ToUtf8(c.text));
    }
}

// Each case sets only the four inputs of PrintTimeBase on a default job, then checks the base and
// the format chosen from it: '<' with multiPass 1 gives 14 × 2 + 80 = 108, times 2.5 is 270; ';'
// uni-directional gives 15 × 10 × 2 × 2.5 = 750; byte 7 gives 175, which needs two decimals.
TEST_F(Texts, PrintTimeBaseAndItsFormat) {
    struct Case {
        int byte;
        int character;
        int multiPass;
        int uni;
        int base;
        const char* text;
    } cases[] = {
        {10, 0, 0, 0, 250, "x 2.5"},   {12, 0, 0, 0, 300, "x 3"},
        {10, '#', 0, 0, 300, "x 3"},   {10, '<', 1, 0, 270, "x 2.7"},  // 14 x 2 + 80 = 108 x 2.5
        {10, ';', 0, 1, 750, "x 7.5"}, {7, 0, 0, 0, 175, "x 1.75"},
    };
    for (const Case& c : cases) {
        JobSettings j;
        j.printTimeByte = c.byte;
        j.whiteModeCharacter = c.character;
        j.multiPass = c.multiPass;
        j.uniDirectional = c.uni;
        EXPECT_EQ(JobInfoView(j).PrintTimeBase(), c.base) << c.text;
        EXPECT_EQ(hv::ui::ToUtf8(JobInfoView(j).Text(item::kPrintTime)), c.text);
    }
}

// Empty strings in the result are the gap rows.
std::vector<std::string> Labels(const JobSettings& j) {
    std::vector<std::string> out;
    for (const auto& row : JobInfoView(j).DetailRows())
        out.push_back(hv::ui::ToUtf8(row.first));
    return out;
}

TEST_F(Texts, DetailRowsForColourOnlyAndWhite) {
    // Without white there is no Mode row, colour volume and double printing come from the
    // non-white branch, the multiple-pass label is 533 since the job is not roll, and there is no
    // White Ink row.
    const std::vector<std::string> colour = {"Job Name :",
                                             "Date :",
                                             "Platen Size :",
                                             "Platen Height :",
                                             "Printing Method :",
                                             "Resolution :",
                                             "Select Ink :",
                                             "    Color Ink Volume :",
                                             "    Double Printing :",
                                             "Color Multiple Pass Printing :",
                                             "",
                                             "Saturation :",
                                             "Brightness :",
                                             "Contrast :",
                                             "Cyan Balance :",
                                             "Magenta Balance :",
                                             "Yellow Balance :",
                                             "Black Balance :",
                                             "Uni-Directional Printing :",
                                             "",
                                             "Color Ink :",
                                             "Print :"};
    EXPECT_EQ(Labels(ColourJob()), colour);
    // Both inks add Mode, the white group, each interval after its switch, background black, and
    // the transparent group after the first gap.
    const std::vector<std::string> white = {"Job Name :",
                                            "Date :",
                                            "Platen Size :",
                                            "Platen Height :",
                                            "Printing Method :",
                                            "Mode :",
                                            "Resolution :",
                                            "Select Ink :",
                                            "    White Ink Ver. :",
                                            "    Highlight :",
                                            "    Mask :",
                                            "    Print Time :",
                                            "    Whiteness :",
                                            "Two-Layer White :",
                                            "    Interval (sec.) :",
                                            "White/Color Pause :",
                                            "    Interval (sec.) :",
                                            "Use background black color :",
                                            "Color Multiple Pass Printing :",
                                            "",
                                            "Transparent Color :",
                                            "    Tolerance :",
                                            "    Minimum Whiteness :",
                                            "    Choke Width :",
                                            "Saturation :",
                                            "Brightness :",
                                            "Contrast :",
                                            "Cyan Balance :",
                                            "Magenta Balance :",
                                            "Yellow Balance :",
                                            "Black Balance :",
                                            "Uni-Directional Printing :",
                                            "",
                                            "Color Ink :",
                                            "White Ink :",
                                            "Print :"};
    EXPECT_EQ(Labels(WhiteJob()), white);
    // Dropping Cyan Balance while keeping Black Balance shows the two settings have different
    // shown kinds: only kColourNotBlackOnly excludes a black-only colour job.
    JobSettings black = ColourJob();
    black.colourModeBit1 = 1;
    const auto rows = Labels(black);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Cyan Balance :"), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Black Balance :"), 1);
}

TEST(InfoRows, WhiteAndColourOnlyLayouts) {
    // A control not found gives a value-initialized place, hidden at top 0, so a wrong id fails
    // the checks instead of crashing.
    const auto find = [](const std::vector<viewer::dlg::RowPlace>& rows, int id) {
        for (const auto& r : rows)
            if (r.control == id)
                return r;
        return viewer::dlg::RowPlace{};
    };
    const auto white = viewer::dlg::PlaceInfoRows(true, 1.0, 10);
    const auto colour = viewer::dlg::PlaceInfoRows(false, 1.0, 10);
    ASSERT_EQ(white.size(), 53u);
    // Kind 0 puts a value on its label's line; the comment row never shows.
    EXPECT_EQ(find(white, 4004).top, 10);
    // 29 is firstTop 10 plus the white spacing 19 of index 1; the value with index 0 stays on the
    // same line.
    EXPECT_EQ(find(white, 4005).top, 29);
    EXPECT_EQ(find(white, 4006).top, 29);
    EXPECT_FALSE(find(white, 4007).visible);
    // The two hidden comment rows add nothing, so the rule sits at 29 + 22 = 51; the colour layout
    // gives 38 and 38 + 25 = 63.
    EXPECT_EQ(find(white, 4009).top, 51);
    EXPECT_EQ(find(colour, 4005).top, 38);
    EXPECT_EQ(find(colour, 4009).top, 63);
    // White rows show only for white jobs, the colour volume rows only without white.
    EXPECT_TRUE(find(white, 4077).visible);
    EXPECT_FALSE(find(colour, 4077).visible);
    EXPECT_FALSE(find(white, 4025).visible);
    EXPECT_TRUE(find(colour, 4025).visible);
    EXPECT_TRUE(find(white, 4062).visible);
    // A spacing -1 row is visible on the white layout without being moved.
    EXPECT_FALSE(find(white, 4062).moved);
    EXPECT_FALSE(find(colour, 4062).visible);
    // Close sits on the line of Browse.
    EXPECT_EQ(find(white, 2).top, find(white, 4045).top);
    EXPECT_EQ(find(colour, 2).top, find(colour, 4045).top);
    // Browse's spacing index 4 adds 34 on both layouts, which is what puts it more than 30 lower.
    EXPECT_GT(find(colour, 4045).top, find(colour, 4044).top + 30);
    // The scale multiplies each spacing.
    EXPECT_EQ(viewer::dlg::PlaceInfoRows(true, 2.0, 10)[1].top, 48);
}

// The cases show the form: a zero code adds nothing, any other code is appended in parentheses,
// and a nonempty detail follows on its own line in parentheses.
TEST(ViewerErrors, TextForms) {
    struct Case {
        int code;
        std::u16string detail;
        std::u16string text;
    } cases[] = {
        {0, u"", u"T"},
        {-5, u"", u"T (-5)"},
        {-5, u"why", u"T (-5)\n(why)"},
        {0, u"why", u"T\n(why)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::dlg::FormatViewerError(u"T", c.code, c.detail), c.text);
}

// The recorded boxes show that a known id returns 0 after one box, while the missing id 9999
// returns kStringMissing and adds no box, leaving two.
TEST_F(Texts, ErrorBoxesAndAMissingText) {
    hv::ui::ScriptedPrompts prompts;
    hv::ui::ScopedPrompts scoped(prompts);
    EXPECT_EQ(viewer::dlg::ShowViewerError(nullptr, 577, 0), 0);
    EXPECT_EQ(viewer::dlg::ShowViewerError(nullptr, 571, -5), 0);
    EXPECT_EQ(viewer::dlg::ShowViewerError(nullptr, 9999, -5), hvcommon::kStringMissing);
    ASSERT_EQ(prompts.boxes().size(), 2u);
    EXPECT_EQ(prompts.boxes()[0].text, u"Znx9 File is blank.");
    EXPECT_EQ(prompts.boxes()[0].caption, u"HVQ-9 File Viewer");
    EXPECT_EQ(prompts.boxes()[0].icon(), hv::ui::mb::kIconError);
    const std::u16string& second = prompts.boxes()[1].text;
    // The second box begins with the error text and its line break and ends with the code,
    // whatever lies between.
    EXPECT_EQ(second.substr(0, 21), u"Communication Error.\n");
    EXPECT_EQ(second.substr(second.size() - 5), u" (-5)");
}

TEST(ViewerLanguage, SetupLangIdOfTheToolsKey) {
    hvtest::TempRoot root;
    const std::string key = "HKLM\\SOFTWARE\\Orvanta\\HVQ-9 Tools";
    // With no value set, ReadUiLanguage falls back to 1033.
    EXPECT_EQ(viewer::dlg::ReadUiLanguage(), 1033);  // no key
    // Only a DWORD value counts: 10 and 4 map to other ids, 1041 passes through unchanged, and an
    // unknown number or a string or binary value falls back to 1033.
    struct Case {
        hv::registry::Value value;
        int lang;
    } cases[] = {
        {hv::registry::Value::Dword(10), 3082},
        {hv::registry::Value::Dword(1041), 1041},
        {hv::registry::Value::Dword(4), 2052},
        {hv::registry::Value::Dword(12345), 1033},
        {hv::registry::Value{hv::registry::Type::String, {'1', '0', '4', '1'}}, 1033},
        {hv::registry::Value{hv::registry::Type::Binary, {10, 0, 0, 0}}, 1033},
    };
    // Each case overwrites the same value before reading, so the cases do not depend on each
    // other.
    for (const Case& c : cases) {
        ASSERT_TRUE(hv::registry::SetValue(key, "SetupLangID", c.value));
        EXPECT_EQ(viewer::dlg::ReadUiLanguage(), c.lang);
    }
}

}  // namespace
