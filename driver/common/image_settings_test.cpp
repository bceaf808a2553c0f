/*
 * Tests the image-settings record the driver's two plug-ins build. Most cases start from
 * Standard(), apply one edit and compare against an expected record or value, so each case checks
 * only what its edit changes. The tests cover normalisation, the print-time factor, the whiteness
 * and mask percents, and the fixed byte form with its decoding. They also check the render-side
 * builder fed from a DEVMODE, including values at and outside its tables, the position rows' round
 * trip through the DEVMODE, the film flag's place after normalisation, and the page-side builder
 * fed from control selections.
 */
#include "driver/common/image_settings.h"
#include "driver/common/setting_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace {

using namespace drvcommon;

// A consistent Color+White record at 1200 x 1200 dpi, as the defaults give it.
ImageSettingsRecord Standard() {
    // Fields left unset stay zero from the default member initialisers, so every case's record
    // differs from this one only in what it sets.
    ImageSettingsRecord r;
    r.inkMode = kColourWhiteInk;
    r.resolution = 1;
    r.highlight = 5;
    r.maskLevel = 3;
    r.inkVolume = 10;
    r.chokeWidth = 2;
    r.eco = 1;
    r.transparentOn = 1;
    r.transparentColour = 0x123456;
    return r;
}

// Each case edits the standard record by `given`, copies it as the expectation and edits the copy
// by `becomes`. So `becomes` names only the fields normalisation must change, and every other
// field must survive it untouched.
TEST(ImageSettings, Normalisation) {
    struct Case {
        const char* what;
        std::function<void(ImageSettingsRecord&)> given;
        std::function<void(ImageSettingsRecord&)> becomes;  // applied to the given record
    };
    const Case cases[] = {
        {"consistent record stays", [](ImageSettingsRecord&) {}, [](ImageSettingsRecord&) {}},
        {"colour only: no choke, no eco, no transparent colour",
         [](ImageSettingsRecord& r) { r.inkMode = kColourInkOnly; },
         [](ImageSettingsRecord& r) {
             // Colour-only output clears the white-related options and puts the transparent colour
             // back to white, although Standard had set 0x123456.
             r.chokeWidth = 0;
             r.eco = 0;
             r.transparentOn = 0;
             r.transparentColour = 0xFFFFFF;
         }},
        {"black only likewise",
         [](ImageSettingsRecord& r) {
             r.inkMode = kBlackInkOnly;
             // Ink volume 4 and double printing 2 are not in `becomes`, so black-only at
             // resolution 1 must keep them.
             r.inkVolume = 4;
             r.doublePrinting = 2;
         },
         [](ImageSettingsRecord& r) {
             r.chokeWidth = 0;
             r.eco = 0;
             r.transparentOn = 0;
             r.transparentColour = 0xFFFFFF;
         }},
        {"white only: no multiple pass, full ink volume, no double printing",
         [](ImageSettingsRecord& r) {
             // Transparent colour is not in `becomes` here, so white-only keeps the transparent
             // settings that colour-only and black-only clear.
             r.inkMode = kWhiteInkOnly;
             r.multiPass = 1;
             r.inkVolume = 3;
             r.doublePrinting = 2;
         },
         [](ImageSettingsRecord& r) {
             r.chokeWidth = 0;
             r.eco = 0;
             r.multiPass = 0;
             r.inkVolume = 10;
             r.doublePrinting = 0;
         }},
        {"1200 x 900 clears the high-resolution options",
         [](ImageSettingsRecord& r) {
             // Code 2 is not one of HighResolution's codes 1, 4 and 5, so all four options fall to
             // 0.
             r.resolution = 2;
             r.twoLayerWhite = r.pause = r.multiPass = r.uniDirectional = 1;
         },
         [](ImageSettingsRecord& r) {
             r.twoLayerWhite = r.pause = r.multiPass = r.uniDirectional = 0;
         }},
        {"1200 x 600 likewise",
         [](ImageSettingsRecord& r) {
             r.resolution = 3;
             r.twoLayerWhite = r.pause = r.multiPass = r.uniDirectional = 1;
         },
         [](ImageSettingsRecord& r) {
             r.twoLayerWhite = r.pause = r.multiPass = r.uniDirectional = 0;
         }},
        {"HQ keeps them",
         [](ImageSettingsRecord& r) {
             // Code 4 passes HighResolution, so the record must come out exactly as given.
             r.resolution = 4;
             r.twoLayerWhite = r.pause = r.multiPass = r.uniDirectional = 1;
         },
         [](ImageSettingsRecord&) {}},
        {"film: resolution 1, white only keeps volume 10, no layering options",
         [](ImageSettingsRecord& r) {
             // Film forces resolution 1 from 2. Multiple pass is absent from `becomes`, so it
             // stays 1, unlike the plain white-only case where it is cleared.
             r.film = kFilmFlag;
             r.inkMode = kWhiteInkOnly;
             r.resolution = 2;
             r.inkVolume = 4;
             r.multiPass = 1;
             r.doublePrinting = 3;
             r.twoLayerWhite = r.pause = r.blackBackground = 1;
         },
         [](ImageSettingsRecord& r) {
             r.chokeWidth = 0;
             r.eco = 0;
             r.resolution = 1;
             r.inkVolume = 10;
             r.doublePrinting = 0;
             r.twoLayerWhite = r.pause = r.blackBackground = 0;
         }},
        {"film with colour and white keeps ink volume and multiple pass",
         [](ImageSettingsRecord& r) {
             // Only double printing is cleared here; ink volume 6 and multiple pass 1 survive
             // under colour and white.
             r.film = kFilmFlag;
             r.inkVolume = 6;
             r.multiPass = 1;
             r.doublePrinting = 3;
         },
         [](ImageSettingsRecord& r) { r.doublePrinting = 0; }},
    };
    // A fresh standard record per case keeps one case's edits out of the next.
    for (const Case& c : cases) {
        ImageSettingsRecord r = Standard();
        c.given(r);
        ImageSettingsRecord expected = r;
        c.becomes(expected);
        NormaliseImageSettings(r);
        EXPECT_EQ(EncodeImageSettings(r), EncodeImageSettings(expected)) << c.what;
    }
}

// Factor and whiteness come from the same record, and the per-case comments trace the factor. For
// example, "pause" gives g + e = 4 + 6 = 10, while its whiteness of 550 depends only on highlight
// 8.
TEST(ImageSettings, PrintTimeFactorAndWhiteness) {
    struct Case {
        const char* what;
        std::function<void(ImageSettingsRecord&)> set;
        std::int32_t factor;
        std::int32_t whiteness;
    };
    const Case cases[] = {
        // max(base 4, passes 4)
        {"defaults", [](ImageSettingsRecord&) {}, 4, 400},
        // e = 6 at highlight 8; g = 4
        {"highlight 8", [](ImageSettingsRecord& r) { r.highlight = 8; }, 6, 550},
        // pause: g + e = 4 + 6
        {"pause", [](ImageSettingsRecord& r) { r.highlight = 8, r.pause = 1; }, 10, 550},
        // two layers use highlight 0 (e = 4) and pause: g + 2e = 4 + 8
        {"two layers and pause",
         [](ImageSettingsRecord& r) { r.highlight = 8, r.pause = 1, r.twoLayerWhite = 1; }, 12,
         550},
        // multiple pass doubles g: max(8, 6)
        {"multiple pass", [](ImageSettingsRecord& r) { r.highlight = 8, r.multiPass = 1; }, 8, 550},
        // white only, two layers: 2e at highlight 0 of code 5 (6)
        {"white only, two layers, code 5",
         [](ImageSettingsRecord& r) {
             // Highlight 13 and code 5 are the tables' last entries, so this case reads their far
             // ends.
             r.inkMode = kWhiteInkOnly, r.resolution = 5, r.twoLayerWhite = 1, r.highlight = 13;
         },
         12, 800},
        // colour only: the base of code 2
        {"colour only",
         [](ImageSettingsRecord& r) { r.inkMode = kColourInkOnly, r.resolution = 2; }, 3, 0},
        {"film, HQ", [](ImageSettingsRecord& r) { r.film = kFilmFlag, r.resolution = 4; }, 8, 150},
        {"film, code 5", [](ImageSettingsRecord& r) { r.film = kFilmFlag, r.resolution = 5; }, 12,
         150},
        {"film, multiple pass",
         [](ImageSettingsRecord& r) { r.film = kFilmFlag, r.multiPass = 1, r.highlight = 13; }, 16,
         350},
        // outside the tables: read as resolution 1 and highlight 5
        {"out of the tables", [](ImageSettingsRecord& r) { r.resolution = 9, r.highlight = 200; },
         4, 400},
    };
    for (const Case& c : cases) {
        ImageSettingsRecord r = Standard();
        c.set(r);
        const ImageSettingsRecord before = r;
        EXPECT_EQ(PrintTimeFactor(r), c.factor) << c.what;
        EXPECT_EQ(WhitenessPercent(r), c.whiteness) << c.what;
        // Both estimates take the record by const reference; this also checks that no field
        // changed through them.
        EXPECT_EQ(r, before) << c.what;
    }
    // Levels outside 0 to 5 (here 6 and -1) give 20, the percent of the default level 3, which
    // level 0 shares.
    EXPECT_EQ(MaskPercent(0), 20);
    EXPECT_EQ(MaskPercent(1), 0);
    EXPECT_EQ(MaskPercent(5), 40);
    EXPECT_EQ(MaskPercent(6), 20);
    EXPECT_EQ(MaskPercent(-1), 20);
}

// Sets nearly every field to a non-default value, so the round trip compares real data rather than
// zeros.
TEST(ImageSettings, ByteFormRoundTripsAndRefusesOtherSizes) {
    ImageSettingsRecord r = Standard();
    r.copies = 7;
    // 128 bytes fill documentName with no NUL, and the byte form must keep all 128 (checked
    // below).
    r.SetDocumentName(std::string(128, 'd'));  // fills the field, no NUL
    r.film = 2;
    r.platenIndex = 6;
    r.platenHeightSet = 1;
    r.platenHeightIndex = 2;
    // The low byte of -5 in a little-endian four-byte field is 0xFB. That byte, checked at offset
    // 442, shows that negative balances are stored in two's complement, low byte first.
    r.balance = {-5, 5, -1, 1};
    r.uniDirectional = 1;
    r.transferMode = 2;
    r.SetTransferPath("/saved/job.zntr");
    const ImageSettingsBytes b = EncodeImageSettings(r);
    // Fixed offsets a debug dialog reads: a few of them by hand.
    EXPECT_EQ(b[260], 7);
    EXPECT_EQ(b[392], 2);
    EXPECT_EQ(b[399], kColourWhiteInk);
    EXPECT_EQ(b[442], 0xFB);
    EXPECT_EQ(b[462], 2);
    EXPECT_EQ(b[463], '/');
    // Offset 738 is the last byte, inside the reserved tail at 723 to 738, which the encoder
    // writes as zero.
    EXPECT_EQ(b[738], 0);
    const auto back = DecodeImageSettings(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
    EXPECT_EQ(back->DocumentName().size(), 128u);

    // One byte short of 739 must give nothing, not a partial record.
    EXPECT_FALSE(DecodeImageSettings(std::span(b).first(738)));
    ImageSettingsBytes unterminated = b;
    // Bytes 463 to 722 are the whole 260-byte path field. Filling them leaves no NUL, so decoding
    // keeps 259 characters, matching what SetTransferPath allows.
    std::fill(unterminated.begin() + 463, unterminated.begin() + 723, 'p');
    const auto cut = DecodeImageSettings(unterminated);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->TransferPath(), std::string(259, 'p'));
}

// The DEVMODE's defaults must build the same record as Standard() in ink, resolution, highlight,
// mask and volume, and the same factor and whiteness as the "defaults" case.
TEST(ImageSettings, RenderSideRecordFromTheDevMode) {
    OemPrivateDevMode d = OemPrivateDevMode::Defaults();
    ImageSettingsRecord r = BuildImageSettingsRecordFromDevMode("invoice.pdf", d);
    EXPECT_EQ(r.DocumentName(), "invoice.pdf");
    EXPECT_EQ(r.inkMode, kColourWhiteInk);
    EXPECT_EQ(r.resolution, 1);
    EXPECT_EQ(r.highlight, 5);
    EXPECT_EQ(r.maskLevel, 3);
    EXPECT_EQ(r.inkVolume, 10);
    EXPECT_EQ(r.tolerance, 30);
    EXPECT_EQ(r.whiteInkVersion, 1);
    EXPECT_EQ(r.platenIndex, 0);  // the platen comes from the list, never from here
    EXPECT_EQ(r.platenHeightSet, 0);
    EXPECT_EQ(r.film, 0);
    // The render side leaves copies at 0 rather than taking a count from the DEVMODE.
    EXPECT_EQ(r.copies, 0);
    EXPECT_EQ(PrintTimeFactor(r), 4);
    EXPECT_EQ(WhitenessPercent(r), 400);

    struct Ink {
        std::int32_t colourOrBlack, black, white;
        std::uint8_t mode;
    };
    // The colour-or-black flag picks black-only or colour-only by the black flag. Without it, the
    // white flag picks white-only, and otherwise colour and white.
    for (const Ink& i : {Ink{1, 1, 0, kBlackInkOnly}, Ink{1, 0, 1, kColourInkOnly},
                         Ink{0, 1, 1, kWhiteInkOnly}, Ink{0, 1, 0, kColourWhiteInk}}) {
        // `d` is reused across iterations, so all three flags are set each time to keep earlier
        // values from leaking in.
        d.SetI32(dm::kColourOrBlackOnly, i.colourOrBlack);
        d.SetI32(dm::kBlackOnly, i.black);
        d.SetI32(dm::kWhiteOnly, i.white);
        EXPECT_EQ(BuildImageSettingsRecordFromDevMode("", d).inkMode, i.mode);
    }
}

// Every position of every position row survives the DEVMODE, and where the render plug-in reads
// the setting from the DEVMODE it fills the record as the page fills it from the position.
TEST(PositionRows, EveryPositionSurvivesTheDevModeAndBothSidesFillTheRecordAlike) {
    // Platen ids run in reverse, from kPlatenIdBase + kPlatenCount - 1 down to kPlatenIdBase, so a
    // position is an index into this list, not an id.
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < kPlatenCount; ++i) {
        ids.push_back(kPlatenIdBase + static_cast<std::int32_t>(kPlatenCount - 1 - i));
    }
    for (const PositionRow& row : kPositionRows) {
        std::vector<std::int32_t> positions;
        // A radio group's positions are its control ids, control through lastRadio inclusive.
        if (row.kind == SettingControl::kRadioGroup) {
            for (int id = row.control; id <= row.lastRadio; ++id)
                positions.push_back(id);
        } else {
            // Entries of 0 marks a row whose positions index the platen ids, so there are as many
            // as ids.
            const auto n = row.entries != 0 ? row.entries : static_cast<std::int32_t>(ids.size());
            for (std::int32_t p = 0; p < n; ++p)
                positions.push_back(p);
        }
        for (const std::int32_t p : positions) {
            OemPrivateDevMode d = OemPrivateDevMode::Defaults();
            // Each position starts from a default DEVMODE, so load must recover exactly what store
            // wrote and nothing left over.
            row.store(d, p, ids);
            EXPECT_EQ(row.load(d, ids), p) << row.name << " " << p;
            // Rows without fromDevMode are only round-tripped. For the others, both sides fill
            // zeroed records and must produce identical bytes.
            if (row.fromDevMode != nullptr) {
                ImageSettingsRecord fromPage;
                ImageSettingsRecord fromDevMode;
                row.fromPage(fromPage, p);
                row.fromDevMode(fromDevMode, d);
                EXPECT_EQ(EncodeImageSettings(fromPage), EncodeImageSettings(fromDevMode))
                    << row.name << " " << p;
            }
        }
    }
}

// Range checks apply to the whole 32-bit value, so an out-of-table value falls back to the default
// even when its low byte would be valid.
TEST(ImageSettings, DevModeValuesOutsideTheTablesReadAsDefaults) {
    struct Case {
        Field field;
        std::int32_t value;
        std::uint8_t ImageSettingsRecord::*member;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {dm::kResolution, 6, &ImageSettingsRecord::resolution, 1},
        {dm::kResolution, -1, &ImageSettingsRecord::resolution, 1},
        {dm::kResolution, 0x104, &ImageSettingsRecord::resolution, 1},  // not its low byte 4
        {dm::kResolution, 4, &ImageSettingsRecord::resolution, 4},
        {dm::kHighlight, 14, &ImageSettingsRecord::highlight, 5},
        {dm::kHighlight, 261, &ImageSettingsRecord::highlight, 5},
        {dm::kHighlight, 13, &ImageSettingsRecord::highlight, 13},
        {dm::kMaskLevel, 6, &ImageSettingsRecord::maskLevel, 3},
        {dm::kMaskLevel, 0, &ImageSettingsRecord::maskLevel, 0},
    };
    for (const Case& c : cases) {
        OemPrivateDevMode d = OemPrivateDevMode::Defaults();
        d.SetI32(c.field, c.value);
        EXPECT_EQ(BuildImageSettingsRecordFromDevMode("", d).*c.member, c.expected)
            << c.field.offset << " = " << c.value;
    }
}

// These fields are derived by arithmetic and stored as a byte, so any 32-bit value lands
// somewhere. The volume is the low byte of 10 minus the value, and the tolerance the low byte of
// the value minus one.
TEST(ImageSettings, DevModeValuesAtTheEndsOfTheirRangeKeepTheirLowByte) {
    struct Case {
        Field field;
        std::int32_t value;
        std::uint8_t ImageSettingsRecord::*member;
        std::uint8_t expected;
    };
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // Worked example: 10 - kMax = -2147483637 = 0x8000000B, giving 11. 10 - (kMin + 1) =
    // 2147483657 = 0x80000009, giving 9. kMin - 1 and 0 - 1 both end in 0xFF.
    const Case cases[] = {
        {dm::kInkVolumeInverted, 3, &ImageSettingsRecord::inkVolume, 7},
        {dm::kInkVolumeInverted, kMin + 1, &ImageSettingsRecord::inkVolume, 9},
        {dm::kInkVolumeInverted, kMax, &ImageSettingsRecord::inkVolume, 11},
        {dm::kTolerancePlusOne, 31, &ImageSettingsRecord::tolerance, 30},
        {dm::kTolerancePlusOne, kMin, &ImageSettingsRecord::tolerance, 0xFF},
        {dm::kTolerancePlusOne, 0, &ImageSettingsRecord::tolerance, 0xFF},
    };
    for (const Case& c : cases) {
        OemPrivateDevMode d = OemPrivateDevMode::Defaults();
        d.SetI32(dm::kColourOrBlackOnly, 1);  // colour only keeps the ink volume as given
        d.SetI32(c.field, c.value);
        EXPECT_EQ(BuildImageSettingsRecordFromDevMode("", d).*c.member, c.expected)
            << c.field.offset << " = " << c.value;
    }
}

TEST(ImageSettings, TransferSettingsOfTheDevModeAreCarried) {
    struct Case {
        std::int32_t mode;
        std::string path;
        std::uint8_t expectedMode;
        std::string expectedPath;
    };
    // The path is carried only when the mode is 1 or 2. Mode 0 and any other mode read as normal
    // printing and drop the path.
    const Case cases[] = {
        {0, "/saved/a.zntr", 0, ""},
        {1, "/saved/a.zntr", 1, "/saved/a.zntr"},
        {2, "b.zntr", 2, "b.zntr"},
        {3, "/saved/a.zntr", 0, ""},  // no such mode: normal printing
        {2, std::string(300, 'x'), 2, std::string(259, 'x')},
    };
    for (const Case& c : cases) {
        OemPrivateDevMode d = OemPrivateDevMode::Defaults();
        d.SetI32(dm::kTransferMode, c.mode);
        // SetText is given only paths that fit with their NUL; longer ones are written as a full
        // 260-byte field without a NUL, which is cut to 259.
        if (c.path.size() < 260) {
            d.SetText(dm::kTransferPath, c.path);
        } else {  // a field without its NUL
            std::fill_n(&d.bytes()[dm::kTransferPath.offset], 260, std::uint8_t{'x'});
        }
        const ImageSettingsRecord r = BuildImageSettingsRecordFromDevMode("", d);
        EXPECT_EQ(r.transferMode, c.expectedMode) << c.mode;
        EXPECT_EQ(r.TransferPath(), c.expectedPath) << c.mode;
    }
}

// The film flag is set after normalisation on both sides, so settings that film rules would clear,
// such as pause, stay as given.
TEST(ImageSettings, FilmFlagIsSetAfterNormalisationOnBothSides) {
    OemPrivateDevMode d = OemPrivateDevMode::Defaults();
    // Film counts only with both valid dwords set, as the last check shows by clearing the second.
    d.SetU32(adv::kValid1, 1);
    d.SetU32(adv::kValid2, 1);
    d.SetU32(adv::kFilm, 1);
    d.SetI32(dm::kPause, 1);
    const ImageSettingsRecord render = BuildImageSettingsRecordFromDevMode("", d);
    EXPECT_EQ(render.film, kFilmFlag);
    EXPECT_EQ(render.pause, 1);  // film rules did not run: the flag came after
    PageSelections page;
    page.values[PageSetting::kPause] = 1;
    // The page side must apply the same DEVMODE test and the same order as the render side.
    const ImageSettingsRecord fromPage = BuildImageSettingsRecord(d, page);
    EXPECT_EQ(fromPage.film, kFilmFlag);
    EXPECT_EQ(fromPage.pause, 1);
    // The page uses the same test: without the second dword there is no film.
    d.SetU32(adv::kValid2, 0);
    EXPECT_EQ(BuildImageSettingsRecord(d, page).film, 0);
}

// Every case starts from default selections and the default DEVMODE and changes one group. A case
// therefore fails only through the mapping it names.
TEST(ImageSettings, PageSideRecordFromTheControls) {
    const OemPrivateDevMode d = OemPrivateDevMode::Defaults();
    struct Case {
        const char* what;
        std::function<void(PageSelections&)> set;
        std::function<bool(const ImageSettingsRecord&)> check;
    };
    // Platen positions map through the reversed id list to built-in indices (0 to 5, 5 to 4), and
    // a position past the table falls back to index 0.
    const Case cases[] = {
        {"platen positions", [](PageSelections& p) { p.positions[PositionSetting::kPlaten] = 0; },
         [](const ImageSettingsRecord& r) { return r.platenIndex == 5; }},
        {"platen position 5", [](PageSelections& p) { p.positions[PositionSetting::kPlaten] = 5; },
         [](const ImageSettingsRecord& r) { return r.platenIndex == 4; }},
        {"platen position past the table",
         [](PageSelections& p) { p.positions[PositionSetting::kPlaten] = 7; },
         [](const ImageSettingsRecord& r) { return r.platenIndex == 0; }},
        {"height", [](PageSelections& p) { p.positions[PositionSetting::kHeight] = 3; },
         [](const ImageSettingsRecord& r) {
             return r.platenHeightSet == 1 && r.platenHeightIndex == 2;
         }},
        {"ink white", [](PageSelections& p) { p.positions[PositionSetting::kInk] = 1; },
         [](const ImageSettingsRecord& r) { return r.inkMode == kWhiteInkOnly; }},
        {"ink colour", [](PageSelections& p) { p.positions[PositionSetting::kInk] = 2; },
         [](const ImageSettingsRecord& r) { return r.inkMode == kColourInkOnly; }},
        {"ink black", [](PageSelections& p) { p.positions[PositionSetting::kInk] = 3; },
         [](const ImageSettingsRecord& r) { return r.inkMode == kBlackInkOnly; }},
        {"HQ radio", [](PageSelections& p) { p.positions[PositionSetting::kResolution] = 1097; },
         [](const ImageSettingsRecord& r) { return r.resolution == 4; }},
        {"1200 x 900 radio",
         [](PageSelections& p) { p.positions[PositionSetting::kResolution] = 1098; },
         [](const ImageSettingsRecord& r) { return r.resolution == 2; }},
        {"1200 x 600 radio",
         [](PageSelections& p) { p.positions[PositionSetting::kResolution] = 1099; },
         [](const ImageSettingsRecord& r) { return r.resolution == 3; }},
        {"no radio", [](PageSelections& p) { p.positions[PositionSetting::kResolution] = 0; },
         [](const ImageSettingsRecord& r) { return r.resolution == 1; }},
        {"advanced values",
         [](PageSelections& p) {
             // Advanced-dialog values are read by index: 5, 7, 11 to 14, 17 and 21 fill
             // transparency, tolerance, choke, minimum whiteness, saturation, cyan balance and
             // uni-directional.
             p.advanced[5] = 1;
             p.advanced[7] = 0x00FF00;
             p.advanced[11] = 12;
             p.advanced[12] = 4;
             p.advanced[13] = 3;
             p.advanced[14] = 9;
             p.advanced[17] = -2;
             p.advanced[21] = 1;
         },
         [](const ImageSettingsRecord& r) {
             return r.transparentOn == 1 && r.transparentColour == 0x00FF00 && r.tolerance == 12 &&
                    r.chokeWidth == 4 && r.minWhiteness == 3 && r.saturation == 9 &&
                    r.balance[0] == -2 && r.uniDirectional == 1;
         }},
        {"normalised",
         [](PageSelections& p) {
             // The 1200 x 600 radio is not high resolution, so normalisation clears the pause the
             // page asked for.
             p.positions[PositionSetting::kResolution] = 1099, p.values[PageSetting::kPause] = 1;
         },
         [](const ImageSettingsRecord& r) { return r.pause == 0; }},
    };
    for (const Case& c : cases) {
        PageSelections p;
        c.set(p);
        const ImageSettingsRecord r = BuildImageSettingsRecord(d, p);
        EXPECT_TRUE(c.check(r)) << c.what;
        // The page side has no document or transfer source here, so these two stay empty in every
        // case.
        EXPECT_EQ(r.transferMode, 0) << c.what;
        EXPECT_EQ(r.DocumentName(), "") << c.what;
    }
}

}  // namespace
