// The settings page's rules: DEVMODE round trip, refresh rules, the highlight limit, defaults,
// the print-time estimate and the hover help.
#include "settings_page/settings_page_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

namespace settings_page {
namespace {

namespace dm = drvcommon::dm;
using drvcommon::OemPrivateDevMode;

std::vector<std::int32_t> Platens() {
    // Position 4 (id 204) pairs with form index 4, and position 5 (id 210) with form index 10 in
    // the tests below.
    return {200, 201, 202, 203, 204, 210};
}

// A DEVMODE that uses every field the page edits, away from the defaults.
OemPrivateDevMode Edited(int ink, int resolution) {
    auto d = OemPrivateDevMode::Defaults();
    d.SetI32(dm::kWhiteOnly, ink == kWhiteOnly);
    d.SetI32(dm::kColourOrBlackOnly, ink == kColourOnly || ink == kBlackOnly);
    d.SetI32(dm::kBlackOnly, ink == kBlackOnly);
    d.SetI32(dm::kResolution, resolution);
    d.SetI32(dm::kPlatenHeightSet, 1);
    d.SetI32(dm::kPlatenHeightIndex, 6);
    d.SetI32(dm::kEco, ink == kColourWhite);
    d.SetI32(dm::kBlackBackground, ink == kColourWhite);
    d.SetI32(dm::kMultiPass, 1);
    d.SetI32(dm::kRememberedMultiPass, 1);
    d.SetI32(dm::kTwoLayerWhite, 1);
    d.SetI32(dm::kTwoLayerInterval, 35);
    d.SetI32(dm::kPause, 1);
    d.SetI32(dm::kPauseInterval, 7);
    d.SetI32(dm::kMaskLevel, 4);
    d.SetI32(dm::kHighlight, 1);
    d.SetI32(dm::kRememberedHighlight, 11);
    d.SetI32(dm::kInkVolumeInverted, 3);
    d.SetI32(dm::kDoublePrinting, 2);
    d.SetU8(dm::kWhiteInkVersion, 0);
    // Parallel to fields below: advanced[i] is written to fields[i], 17 entries each, with
    // distinct non-zero and negative values so a misplaced field shows.
    const std::int32_t advanced[] = {1,  4,  0x102030, 0,  1, 0x405060, 17, 6, 3,
                                     11, 22, 33,       -1, 2, -3,       4,  1};
    const drvcommon::Field fields[] = {
        dm::kTransparentOn, dm::kTransparentIndex, dm::kTransparentColour, dm::kCustomSelected,
        dm::kCustomDefined, dm::kCustomColour,     dm::kTolerancePlusOne,  dm::kChokeWidth,
        dm::kMinWhiteness,  dm::kSaturation,       dm::kBrightness,        dm::kContrast,
        dm::kBalanceC,      dm::kBalanceM,         dm::kBalanceY,          dm::kBalanceK,
        dm::kUniDirectional};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        d.SetI32(fields[i], advanced[i]);
    }
    // Gives the advanced block a size of 1760.
    d.SetI32(dm::kAdvancedSize, 1760);
    d.SetI32(drvcommon::adv::kValid1, 1);
    return d;
}

// Init followed by Store must leave every field byte for byte as loaded, except those that Store
// computes or the core supplies.
TEST(SettingsPageModel, DevModeRoundTripKeepsEveryStoredField) {
    struct Case {
        const char* what;
        OemPrivateDevMode devmode;
    };
    const Case cases[] = {
        {"defaults", OemPrivateDevMode::Defaults()},
        {"color+white, 1200 x 600", Edited(kColourWhite, 3)},
        {"white only, HQ", Edited(kWhiteOnly, 4)},
        {"color only, 1200 x 900", Edited(kColourOnly, 2)},
        {"black only, 1200 x 1200", Edited(kBlackOnly, 1)},
    };
    // Written from the page's estimates, set to 1 by every store, or given by the core.
    const std::set<std::size_t> computed = {dm::kPrintTimeFactor.offset,
                                            dm::kWhitenessPercent.offset, dm::kStored676.offset,
                                            dm::kStored388.offset, dm::kFormIndex.offset};
    for (const auto& c : cases) {
        OemPrivateDevMode d = c.devmode;
        SettingsPageModel m;
        // Init writes the form index into d, so out, copied from d afterwards, starts with it too.
        m.Init(d, 4, Platens());
        EXPECT_EQ(d.I32(dm::kFormIndex), 4) << c.what;
        EXPECT_EQ(m[kPlaten], 4) << c.what;
        OemPrivateDevMode out = d;
        m.Store(out);
        // Each listed field is compared over its own offset and size, and a failure names the
        // offset.
        for (const auto& f : dm::kAll) {
            if (computed.count(f.offset) != 0) {
                continue;
            }
            const auto a = d.bytes().subspan(f.offset, f.size);
            const auto b = out.bytes().subspan(f.offset, f.size);
            EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << c.what << " @" << f.offset;
        }
        EXPECT_EQ(out.I32(dm::kFormIndex), 4);
        EXPECT_EQ(out.I32(dm::kStored676), 1);
        // The estimates are checked against the record of out, since Store computes them from the
        // DEVMODE it has just written.
        const auto r = m.Record(out);
        EXPECT_EQ(out.I32(dm::kPrintTimeFactor), drvcommon::PrintTimeFactor(r)) << c.what;
        EXPECT_EQ(out.I32(dm::kWhitenessPercent), drvcommon::WhitenessPercent(r)) << c.what;
    }
}

// Every stored value outside its control's range must load at an end of that range, and a form
// index of -300 must leave the platen combo without a selection.
TEST(SettingsPageModel, OutOfRangeDevModeValuesLandInTheControlsRanges) {
    auto d = OemPrivateDevMode::Defaults();
    d.SetI32(dm::kPlatenHeightSet, 1);
    d.SetI32(dm::kPlatenHeightIndex, 99);
    d.SetU8(dm::kWhiteInkVersion, 7);
    d.SetI32(dm::kResolution, 77);
    d.SetI32(dm::kMaskLevel, 9);
    d.SetI32(dm::kHighlight, -4);
    d.SetI32(dm::kRememberedHighlight, 40);
    d.SetI32(dm::kInkVolumeInverted, -5);
    d.SetI32(dm::kDoublePrinting, 8);
    d.SetI32(dm::kTwoLayerInterval, 1000);
    d.SetI32(dm::kPauseInterval, -1);
    SettingsPageModel m;
    m.Init(d, -300, Platens());
    EXPECT_EQ(m[kHeight], 0);
    EXPECT_EQ(m[kWhiteInkVersion], 1);
    EXPECT_EQ(m[kResolution], kRes1200);
    EXPECT_EQ(m[kMaskLevel], 5);
    EXPECT_EQ(m[kHighlight], 1);
    // The remembered highlight is clamped to the row's full range, not to the resolution limit.
    EXPECT_EQ(m.rememberedHighlight, 13);
    EXPECT_EQ(m[kInkVolume], 10);
    EXPECT_EQ(m[kDoublePrinting], 3);
    EXPECT_EQ(m[kTwoLayerInterval], 60);
    EXPECT_EQ(m[kPauseInterval], 0);
    EXPECT_EQ(m[kPlaten], -1);
    // A mask level of 0 loads as the default 3; a resolution of 0 checks no radio, so the limit is
    // the row's top, 13.
    d.SetI32(dm::kMaskLevel, 0);  // a record that never stored a mask
    d.SetI32(dm::kResolution, 0);
    m.Init(d, 0, Platens());
    EXPECT_EQ(m[kMaskLevel], 3);
    EXPECT_EQ(m[kResolution], 0);
    EXPECT_EQ(m.HighlightLimit(), 13);
    // The ends of the stored range: the inverted ink volume is subtracted without overflow.
    for (const auto& [stored, volume] : {std::pair{INT32_MIN, 10}, std::pair{INT32_MAX, 1}}) {
        d.SetI32(dm::kInkVolumeInverted, stored);
        m.Init(d, 0, Platens());
        EXPECT_EQ(m[kInkVolume], volume) << stored;
    }
}

TEST(SettingsPageModel, FormIndexWithoutAListEntry) {
    auto d = OemPrivateDevMode::Defaults();
    SettingsPageModel m;
    // An empty platen list cannot hold form index 7, so no entry is selected.
    m.Init(d, 7, {});
    EXPECT_EQ(m[kPlaten], -1);
    auto out = d;
    m.Store(out);
    // With no selection, Store leaves the form index the core gave.
    EXPECT_EQ(out.I32(dm::kFormIndex), 7);  // no selection: the core's index stays
    m.Init(d, 1, Platens());
    // Position 5 is id 210, which stores as form index 10.
    m[kPlaten] = 5;
    m.Store(out);
    EXPECT_EQ(out.I32(dm::kFormIndex), 10);
}

// Each case sets the model's fields directly, runs Refresh, and checks each listed id's shown and
// enabled states.
TEST(SettingsPageModel, RefreshRulesForTheKeyControls) {
    // shown / enabled of: 1035 highlight, 1036 ink volume, 1077 pause, 1063 multi pass,
    // 1061 two-layer, 1062 interval, 1078 pause interval, 1053 value, 1107 ink version, 1072 eco.
    struct Case {
        int ink;
        int radio;
        bool twoLayer;
        bool pause;
        std::vector<std::pair<int, ControlState>> expect;
    };
    const Case cases[] = {
        {kColourWhite,
         kRes1200,
         true,
         true,
         {{1035, {true, true}},
          {1036, {false, true}},
          {1077, {true, true}},
          {1063, {true, true}},
          {1062, {true, true}},
          {1078, {true, true}},
          {1107, {true, true}},
          {1072, {true, true}}}},
        {kColourWhite,
         kRes900,
         true,
         true,
         {{1061, {true, false}},
          {1062, {true, false}},
          {1078, {true, false}},
          {1063, {true, false}},
          {1053, {true, true}},
          {1077, {true, false}}}},
        {kColourWhite,
         kRes1200Hq,
         false,
         false,
         {{1062, {true, false}}, {1078, {true, false}}, {1063, {true, true}}}},
        {kWhiteOnly,
         kRes1200,
         true,
         true,
         {{1035, {true, true}},
          {1077, {false, true}},
          {1063, {false, true}},
          {1062, {true, true}},
          {1072, {true, false}},
          {1107, {true, true}}}},
        {kColourOnly,
         kRes1200,
         false,
         false,
         {{1035, {false, true}},
          {1036, {true, true}},
          {1051, {true, true}},
          {1061, {false, true}},
          {1107, {true, false}},
          {1053, {true, true}}}},
        {kBlackOnly,
         kRes600,
         false,
         false,
         {{1051, {true, false}},
          {1053, {true, false}},
          {1052, {true, false}},
          {1063, {true, false}},
          {kRes1200Hq, {true, false}}}},
    };
    for (const auto& c : cases) {
        SettingsPageModel m;
        m[kInk] = c.ink;
        m[kResolution] = c.radio;
        // Set by hand because direct assignment bypasses ClickResolution, which would normally set
        // it.
        m.rememberedHq = c.radio == kRes1200Hq;
        m[kTwoLayerWhite] = c.twoLayer;
        m[kPause] = c.pause;
        // Refresh applies the HQ fallback and the highlight limit before any state is read.
        m.Refresh();
        for (const auto& [id, want] : c.expect) {
            const ControlState s = m.State(id);
            EXPECT_EQ(s.shown, want.shown)
                << "ink " << c.ink << " radio " << c.radio << " id " << id;
            EXPECT_EQ(s.enabled, want.enabled)
                << "ink " << c.ink << " radio " << c.radio << " id " << id;
        }
    }
}

// HQ is dropped while only colour ink is used and comes back with white, until another radio is
// clicked.
TEST(SettingsPageModel, HqFollowsTheInk) {
    SettingsPageModel m;
    m.ClickResolution(kRes1200Hq);
    m.SelectInk(kColourOnly);
    EXPECT_EQ(m[kResolution], kRes1200);
    // The caption string ids are checked as the ink changes.
    EXPECT_EQ(m.GroupCaptionString(), 312u);
    m.SelectInk(kColourWhite);
    EXPECT_EQ(m[kResolution], kRes1200Hq);
    EXPECT_EQ(m.SliderCaptionString(), 313u);
    // Choosing 1200 x 900 clears rememberedHq, so no later ink brings back HQ.
    m.ClickResolution(kRes900);  // the HQ choice is given up
    m.SelectInk(kBlackOnly);
    m.SelectInk(kWhiteOnly);
    EXPECT_EQ(m[kResolution], kRes900);
}

TEST(SettingsPageModel, HighlightLimitByResolution) {
    SettingsPageModel m;
    // 11 is remembered but shown as 9, the 1200 x 1200 limit.
    m.MoveHighlight(11);
    EXPECT_EQ(m[kHighlight], 9);  // 1200 x 1200 without two-layer white
    // Each radio click restores the remembered 11 and then clamps it to the new limit: 1, 3, 5 and
    // 9.
    m.ClickResolution(kRes600);
    EXPECT_EQ(m[kHighlight], 1);
    EXPECT_TRUE(m.State(1026).enabled);
    EXPECT_FALSE(m.State(1027).enabled);
    m.ClickResolution(kRes900);
    EXPECT_EQ(m[kHighlight], 3);
    EXPECT_TRUE(m.State(1027).enabled);
    EXPECT_FALSE(m.State(1028).enabled);
    m.ClickResolution(kRes1200Hq);
    EXPECT_EQ(m[kHighlight], 5);
    m.ClickResolution(kRes1200);
    EXPECT_EQ(m[kHighlight], 9);
    m.ClickTwoLayer(true);
    EXPECT_EQ(m[kHighlight], 11);  // the remembered one, now within 13
    EXPECT_TRUE(m.State(1032).enabled);
    EXPECT_EQ(m.rememberedHighlight, 11);
}

// The mask goes back to its default of 3 on both checking and clearing.
TEST(SettingsPageModel, BlackBackgroundSetsMaskThree) {
    SettingsPageModel m;
    m[kMaskLevel] = 5;
    m.ClickBlackBackground(true);
    EXPECT_EQ(m[kMaskLevel], 3);
    m[kMaskLevel] = 1;
    m.ClickBlackBackground(false);
    EXPECT_EQ(m[kMaskLevel], 3);
}

// Reset must keep uni-directional, return the other advanced entries to their defaults, zero the
// advanced block in the DEVMODE, and reset the page values.
TEST(SettingsPageModel, DefaultKeepsUniDirectionalAndClearsTheAdvancedBlock) {
    auto d = Edited(kBlackOnly, 2);
    SettingsPageModel m;
    m.Init(d, 0, Platens());
    m.Reset(d);
    EXPECT_EQ(m.advanced[adui::rec::kUniDirectional], 1);
    // The expected advanced array after Reset, with uni-directional kept at 1 as the last entry.
    const adui::AdvancedDialogRecord want{0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          31, 2, 1, 5, 5, 5, 0, 0, 0, 0, 1};
    EXPECT_EQ(m.advanced, want);
    const auto block = d.bytes().subspan(dm::kAdvancedSize.offset, drvcommon::kAdvancedBlockSize);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(m[kPlaten], 3);
    EXPECT_EQ(m[kInk], kColourWhite);
    EXPECT_EQ(m[kResolution], kRes1200);
    EXPECT_EQ(m[kHighlight], 5);
    EXPECT_EQ(m[kInkVolume], 10);
    EXPECT_EQ(m[kDoublePrinting], 1);
    EXPECT_EQ(m[kMaskLevel], 3);
    EXPECT_FALSE(m[kTwoLayerWhite] || m[kPause] || m[kBlackBackground] || m[kMultiPass] ||
                 m.rememberedMultiPass);
    // A two-entry list has no position 3.
    m.platenIds.resize(2);
    m.Reset(d);
    EXPECT_EQ(m[kPlaten], -1);  // a short list has no fourth entry
}

// Each case builds a record by hand with highlight 5 and mask 3, so only the ink, resolution,
// pass, direction, film and setup-mode bits vary.
TEST(SettingsPageModel, PrintTimeEstimate) {
    // Factors: film 4 (8 at HQ, 16 with multiple passes); otherwise the larger of the colour and
    // the white passes, 4 at highlight 5 (colour 8 with multiple passes); white only 4.
    struct Case {
        const char* what;
        std::uint8_t ink;
        std::uint8_t resolution;
        bool multiPass;
        bool uni;
        bool film;
        std::uint32_t setupMode;
        std::int32_t want;
    };
    constexpr auto cw = drvcommon::kColourWhiteInk;
    constexpr auto w = drvcommon::kWhiteInkOnly;
    const Case cases[] = {
        {"defaults", cw, 1, false, false, false, 0, 100},
        {"1200 x 900", cw, 2, false, false, false, 4, 100},
        {"HQ", cw, 4, false, false, false, 0, 140},
        {"HQ, SetupMode bit 2", cw, 4, false, false, false, 4, 150},
        {"HQ, other SetupMode bits", cw, 4, false, false, false, 3, 140},
        {"multiple pass", cw, 1, true, false, false, 0, 200},
        {"uni-directional", cw, 1, false, true, false, 0, 200},
        {"multiple pass below the base, toward zero", w, 4, true, false, false, 0, 60},
        {"film", cw, 1, false, false, true, 0, 150},
        {"film, HQ", cw, 4, false, false, true, 4, 200},
        {"film, multiple pass", cw, 1, true, false, true, 0, 400},
        {"film, HQ, uni-directional", cw, 4, false, true, true, 0, 400},
    };
    for (const auto& c : cases) {
        drvcommon::ImageSettingsRecord r;
        r.inkMode = c.ink;
        r.resolution = c.resolution;
        r.highlight = 5;
        r.maskLevel = 3;
        r.multiPass = c.multiPass;
        r.uniDirectional = c.uni;
        // Film is set with the record's film flag, not with 1.
        r.film = c.film ? drvcommon::kFilmFlag : 0;
        EXPECT_EQ(PrintTimeEstimate(r, c.setupMode), c.want) << c.what;
    }
}

TEST(SettingsPageModel, EstimateTexts) {
    // The value is in hundredths; the cases cover zero, one and two decimals, plus 0 and values
    // below 1.
    const std::pair<std::int32_t, const char*> cases[] = {
        {100, "1"},    {300, "3"},      {140, "1.4"}, {150, "1.5"},
        {125, "1.25"}, {1005, "10.05"}, {0, "0"},     {7, "0.07"},
    };
    for (const auto& [t, text] : cases) {
        EXPECT_EQ(FormatPrintTime(t), text) << t;
    }
    EXPECT_EQ(FormatPercent(u"%d %%", 85), u"85 %");
    // Only the first %d is replaced; the second and %s are copied.
    EXPECT_EQ(FormatPercent(u"%d %% %d %s", 7), u"7 % %d %s");
}

// A region maps to its own help string, to the string 20 further on for the colour-only inks, or
// to kHoverNone when its controls are hidden.
TEST(SettingsPageModel, HoverHelpByInk) {
    struct Case {
        int ink;
        int region;
        int help;
    };
    const Case cases[] = {
        {kColourWhite, 0, 0},
        {kColourWhite, 11, 11},
        {kColourWhite, 13, 13},
        {kColourWhite, 21, 21},
        {kColourWhite, 22, 22},
        {kColourWhite, 8, kHoverNone},
        {kWhiteOnly, 11, kHoverNone},
        {kWhiteOnly, 20, kHoverNone},
        {kWhiteOnly, 21, kHoverNone},
        {kWhiteOnly, 17, 17},
        {kWhiteOnly, 12, 12},
        {kColourOnly, 2, 2},
        {kColourOnly, 11, 11},
        {kColourOnly, 12, 32},
        {kColourOnly, 13, 33},
        {kColourOnly, 14, 34},
        {kBlackOnly, 13, 33},
        // Hidden for the colour-only inks: no text (21 + 20 would be another string).
        {kColourOnly, 15, kHoverNone},
        {kColourOnly, 17, kHoverNone},
        {kColourOnly, 21, kHoverNone},
        {kBlackOnly, 22, kHoverNone},
    };
    for (const auto& c : cases) {
        SettingsPageModel m;
        // SelectInk runs Refresh, so the visibility rules are current before HelpRegion reads
        // them.
        m.SelectInk(c.ink);
        EXPECT_EQ(m.HelpRegion(c.region), c.help) << "ink " << c.ink << " region " << c.region;
    }
}

// The first five advanced entries, in the cases' order of white used, colour used, black only, no
// black background and high resolution.
TEST(SettingsPageModel, AdvancedInputs) {
    struct Case {
        int ink;
        bool black;
        int radio;
        std::array<std::int32_t, 5> want;
    };
    const Case cases[] = {
        {kColourWhite, false, kRes1200, {1, 1, 0, 1, 1}},
        {kWhiteOnly, true, kRes900, {1, 0, 0, 0, 0}},
        {kColourOnly, false, kRes1200Hq, {0, 1, 0, 1, 1}},  // HQ falls back to 1200: still high
        {kBlackOnly, false, kRes600, {0, 1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SettingsPageModel m;
        m[kResolution] = c.radio;
        m[kBlackBackground] = c.black;
        // The ink is selected after the radio is set, so Refresh can move HQ to 1200 for colour
        // only.
        m.SelectInk(c.ink);
        m.PrepareAdvanced();
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(m.advanced[i], c.want[i]) << "ink " << c.ink << " [" << i << "]";
        }
    }
}

}  // namespace
}  // namespace settings_page
