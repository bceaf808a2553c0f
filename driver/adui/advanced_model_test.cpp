// The advanced dialog's rules: the colour list, what OK writes, the whiteness range and enabling.
#include "driver/adui/advanced_model.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_root.h"

namespace adui {
namespace {

// The count line says 5, yet Navy, the sixth data line, still arrives: the out-of-range 300 and
// the line with only two numbers are skipped without using up the count, which leaves four
// entries.
TEST(ColourList, ParsesEntriesWithBoundsAndSkipsBadLines) {
    const std::string longName(200, 'n');
    const std::string text = "5\r\n255,255,255,White\r\n0,0,0,Black\n12,34,56," + longName +
                             "\n300,0,0,Too red\n1,2,Missing blue\n10,20,30,Navy\n";
    const auto list = ParseColourList(text);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4u);
    EXPECT_EQ((*list)[0].colour, 0xFFFFFFu);
    EXPECT_EQ((*list)[0].Text(), "White (255,255,255)");
    EXPECT_EQ((*list)[1].Text(), "Black (0,0,0)");
    // A long name is cut where the line is read, the text where its 32 bytes end.
    EXPECT_EQ((*list)[2].colour, 0x38220Cu);
    EXPECT_EQ((*list)[2].Text(), std::string(31, 'n'));
    // Likewise 10,20,30 packs as 0x1E140A.
    EXPECT_EQ((*list)[3].colour, 0x1E140Au);
    EXPECT_EQ((*list)[3].Text(), "Navy (10,20,30)");
}

// A missing, zero, negative or non-numeric count refuses the whole list. Otherwise the count caps
// the entries, fewer lines than counted just give fewer entries, and 100000 is held to 256.
TEST(ColourList, CountLimitsAndRefusals) {
    struct Case {
        std::string text;
        std::optional<std::size_t> entries;
    };
    std::string many = "100000\n";
    for (int i = 0; i < 300; ++i) {
        many += "1,2,3,c\n";
    }
    const Case cases[] = {
        {"", std::nullopt},
        {"0\n1,2,3,a\n", std::nullopt},
        {"-2\n1,2,3,a\n", std::nullopt},
        {"two\n1,2,3,a\n", std::nullopt},
        {"1\n1,2,3,a\n4,5,6,b\n", 1},
        {"3\n1,2,3,a\n", 1},  // fewer lines than counted
        {many, kMaxColourEntries},
    };
    for (const auto& c : cases) {
        const auto list = ParseColourList(c.text);
        // Only the first 20 characters label a failure, so the 300-line case stays readable.
        ASSERT_EQ(list.has_value(), c.entries.has_value()) << c.text.substr(0, 20);
        if (list) {
            EXPECT_EQ(list->size(), *c.entries) << c.text.substr(0, 20);
        }
    }
}

TEST(ColourList, ReadsTheFixtureFile) {
    // HVQ9_ADUI_TESTDATA names the fixture folder that holds the list file.
    const auto list = ReadColourList(HVQ9_ADUI_TESTDATA);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 4u);  // the out-of-range line is skipped
    EXPECT_FALSE(ReadColourList("/nonexistent-folder"));
    // A pipe in the list's place is refused at once, never waited for.
    hvtest::TempRoot root;
    // Opening a FIFO for reading blocks until a writer appears, so a reader that opened it without
    // checking would hang here instead of failing.
    ASSERT_EQ(::mkfifo((root.path() / kColourListFile).c_str(), 0600), 0);
    EXPECT_FALSE(ReadColourList(root.path()));
}

// Each entry's colour is its red value alone, so the list's colours are 10, 20 and 30.
std::vector<TransparentColour> ThreeColours() {
    return *ParseColourList("3\n10,0,0,a\n20,0,0,b\n30,0,0,c\n");
}

// Black-only is off and the other four inputs are on. The cases that expect the colour to be kept
// look for 0x777777.
AdvancedDialogRecord Inputs() {
    AdvancedDialogRecord r{};
    r[0] = r[1] = r[3] = r[4] = 1;
    r[rec::kTransparentColour] = 0x777777;
    return r;
}

// With a custom colour defined, the combo runs custom, 10, 20, 30, so position 3 maps to 30.
// Without one, the same position is past the three entries and the record's colour stays. The
// position itself is written as set, even -1 or 3.
TEST(AdvancedModel, ColourOutcome) {
    struct Case {
        const char* what;
        bool list;
        bool customDefined;
        int position;
        std::int32_t colour;
        std::int32_t selected;
    };
    const Case cases[] = {
        {"custom at 0", true, true, 0, 0x445566, 1},
        {"third entry after the custom one", true, true, 3, 30, 0},
        {"first entry without custom", true, false, 0, 10, 0},
        {"position past the list keeps", true, false, 3, 0x777777, 0},
        {"no selection keeps", true, true, -1, 0x777777, 0},
        {"no list: custom still wins", false, true, 0, 0x445566, 1},
        {"no list, no custom keeps", false, false, 0, 0x777777, 0},
    };
    for (const auto& c : cases) {
        AdvancedDialogRecord in = Inputs();
        if (c.customDefined) {
            in[rec::kCustomDefined] = 1;
            in[rec::kCustomColour] = 0x445566;
        }
        AdvancedDialogModel m(in, 0);
        if (c.list) {
            m.SetColourList(ThreeColours());
        }
        m.position = c.position;
        const auto out = m.Written(in);
        EXPECT_EQ(out[rec::kTransparentColour], c.colour) << c.what;
        EXPECT_EQ(out[rec::kCustomSelected], c.selected) << c.what;
        EXPECT_EQ(out[rec::kPosition], c.position) << c.what;
        EXPECT_EQ(out[rec::kCustomDefined], c.customDefined ? 1 : 0) << c.what;
        EXPECT_EQ(out[rec::kCustomColour], c.customDefined ? 0x445566 : 0) << c.what;
    }
}

TEST(AdvancedModel, ChoosingACustomColourAddsAndSelectsIt) {
    AdvancedDialogModel m(Inputs(), 0);
    m.SetColourList(ThreeColours());
    // Before the custom entry exists, position 2 is the colour 30. Adding the custom entry puts it
    // at 0, moves the selection there and pushes the list entries to 1 to 3.
    m.position = 2;
    EXPECT_EQ(m.ComboCount(), 3);
    m.ChooseCustom(0x010203);
    EXPECT_EQ(m.ComboCount(), 4);
    EXPECT_EQ(m.position, 0);
    EXPECT_EQ(m.EntryColour(0), 0x010203u);
    EXPECT_EQ(m.EntryColour(1), 10u);
    m.ChooseCustom(0x040506);  // a second choice replaces it
    EXPECT_EQ(m.ComboCount(), 4);
    EXPECT_EQ(m.Written(Inputs())[rec::kTransparentColour], 0x040506);
}

TEST(AdvancedModel, LoadingAndOkKeepTheInputs) {
    AdvancedDialogRecord in{1, 0, 1, 0, 1, 1, 2, 3, 1, 1, 9, 0, 4, 5, 6, 7, 8, -1, -2, -3, -4, 1};
    AdvancedDialogModel m(in, 0);
    EXPECT_EQ(m[AdvancedSetting::kTolerance], 30);  // 0 opens at tolerance 30
    EXPECT_TRUE(m.special);                         // 5 is above the Normal range
    m[AdvancedSetting::kTolerance] = 50;
    AdvancedDialogRecord seen = in;
    for (int i = 0; i <= 4; ++i) {
        seen[static_cast<std::size_t>(i)] = 100 + i;  // whatever [0] to [4] hold, OK keeps them
    }
    // Indexes [0] to [4] come from the record passed to Written, not from the one the model was
    // built from.
    const auto out = m.Written(seen);
    for (std::size_t i = 0; i <= 4; ++i) {
        EXPECT_EQ(out[i], seen[i]) << i;
    }
    // The shown tolerance 50 is written back plus one.
    EXPECT_EQ(out[rec::kTolerancePlusOne], 51);
    EXPECT_EQ(out[rec::kMinWhiteness], 5);
    EXPECT_EQ(out[rec::kChokeWidth], 4);
    // The balance values pass through unchanged, negatives included.
    EXPECT_EQ(out[17], -1);
    EXPECT_EQ(out[20], -4);
    EXPECT_EQ(out[rec::kUniDirectional], 1);
}

// Bit 1 of the setup mode, set in 2 and 6, lowers the range's low end to 0; mode 4 lacks it and
// keeps 1. Special raises the high end from 2 to 6.
TEST(AdvancedModel, WhitenessRangeByModeAndSetupBit) {
    struct Case {
        std::uint32_t setupMode;
        bool special;
        Range range;
    };
    const Case cases[] = {
        {0, false, {1, 2}}, {0, true, {1, 6}}, {2, false, {0, 2}},
        {2, true, {0, 6}},  {4, true, {1, 6}}, {6, false, {0, 2}},
    };
    for (const auto& c : cases) {
        AdvancedDialogModel m(Inputs(), c.setupMode);
        m[AdvancedSetting::kMinWhiteness] = 4;
        m.SetSpecial(c.special);
        EXPECT_EQ(m.WhitenessRange(), c.range) << c.setupMode << " " << c.special;
        EXPECT_EQ(m[AdvancedSetting::kMinWhiteness], 1);  // a mode change starts at 1
    }
    // A value at either end of the range lands on the first or the last left.
    EXPECT_EQ(TickLeft(0, {0, 6}, 10, 130), 10);
    EXPECT_EQ(TickLeft(6, {0, 6}, 10, 130), 130);
    EXPECT_EQ(TickLeft(2, {1, 2}, 10, 130), 130);
    // Values are spaced evenly over the range: 10 + (3 − 1) × (130 − 10) / (6 − 1) = 58.
    EXPECT_EQ(TickLeft(3, {1, 6}, 10, 130), 58);
}

// Each case changes one or two inputs from the first. Transparent off leaves its check and the
// minimum whiteness on but disables the combo, custom button, tolerance slider and value. White
// off disables the white group and its controls while cyan and black stay. Clearing
// no-black-background turns off the minimum-whiteness slider, both mode buttons and tick 0.
TEST(AdvancedModel, EnablingByInputs) {
    // Inputs [0] white, [1] colour, [2] black only, [3] no black background, [4] high resolution,
    // then the transparent check.
    struct Case {
        std::array<int, 5> in;
        bool transparent;
        std::vector<int> on;
        std::vector<int> off;
    };
    const Case cases[] = {
        {{1, 1, 0, 1, 1},
         true,
         {1001, 1002, 1003, 1004, 1012, 1023, 1093, 1038, 1073, 1085, 1088},
         {}},
        {{1, 1, 0, 1, 1}, false, {1002, 1023}, {1003, 1004, 1012, 1014}},
        {{0, 1, 0, 1, 1}, true, {1073, 1085}, {1001, 1002, 1003, 1023, 1038}},
        {{1, 0, 0, 1, 0}, true, {1002, 1003}, {1023, 1038, 1073, 1085, 1088}},
        {{1, 1, 0, 0, 1}, true, {1038, 1012}, {1023, 1093, 1094, 1015}},
        {{0, 1, 1, 1, 1}, false, {1085, 1087, 1084, 1061}, {1072, 1073, 1077, 1081, 1083}},
    };
    for (const auto& c : cases) {
        AdvancedDialogRecord r{};
        for (std::size_t i = 0; i < 5; ++i) {
            r[i] = c.in[i];
        }
        AdvancedDialogModel m(r, 0);
        // The transparent check is set after construction and overrides the record's [5], which is
        // 0 here.
        m[AdvancedSetting::kTransparentOn] = c.transparent ? 1 : 0;
        for (int id : c.on) {
            EXPECT_TRUE(m.Enabled(id)) << id;
        }
        for (int id : c.off) {
            EXPECT_FALSE(m.Enabled(id)) << id;
        }
        // Colour processing never depends on the inputs.
        for (int id : {1042, 1049, 1053, 1057, 1059}) {
            EXPECT_TRUE(m.Enabled(id)) << id;
        }
    }
}

}  // namespace
}  // namespace adui
