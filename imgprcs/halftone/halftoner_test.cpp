// The halftone dispatcher: creation by type and its failures, blank lines and the reset they
// cause, doubling rules, and the entry points' refusals.
#include <gtest/gtest.h>

#include <memory>

#include "imgprcs/halftone/halftoner.h"
#include "platform/folders.h"
#include "testing/temp_root.h"

namespace imgprcs {
namespace {

// Five equal records and a G line in range, written under both white-ink names so types 3 and 5
// can load.
const char kParams[] =
    "682,341,0,1023,682,341,0,388\n682,341,0,1023,682,341,0,388\n"
    "682,341,0,1023,682,341,0,388\n682,341,0,1023,682,341,0,388\n"
    "682,341,0,1023,682,341,0,388\n128,80,3,5\n";

// White ink and both groups on, so types 3 and 5 ask for the white-ink files and whole-line calls
// run every group.
HalftoneConfig Config(int type, int width = 40) {
    HalftoneConfig c;
    c.type = type;
    c.lineWidth = width;
    c.whiteInk = true;
    c.hasColour = true;
    c.hasWhite = true;
    return c;
}

// One 16-bit input line and one 8-bit output line with five planes each, the kind of pair Rows
// accepts.
struct Lines {
    std::unique_ptr<LineSet> in = LineSet::Create(1, 40, 5, true);
    std::unique_ptr<LineSet> out = LineSet::Create(1, 20, 5, false);
    LineOrderingData& i() { return (*in)[0]; }
    LineOrderingData& o() { return (*out)[0]; }
    // Writes every plane and marks the line non-blank, since blank lines skip the engines.
    void Fill(std::uint16_t v) {
        for (int p = 0; p < 5; ++p) {
            for (std::uint16_t& x : i().Write16(p)) {
                x = v;
            }
        }
        i().SetBlank(false);
    }
};

TEST(Halftoner, CreatesEveryTypeAndRefusesTheRest) {
    hvtest::TempRoot root;
    // Only the white-ink files are written; the colour file stays missing for a refusal below.
    for (const char* f : {"HVQ9_WCMYK.znbh", "HVQ9_HR_WCMYK.znbh"}) {
        hvtest::WriteFile(hv::folders::DriverDir() / f, kParams);
    }
    for (int type = 0; type <= 6; ++type) {
        std::int32_t code = 1;
        HalftonerPtr h(CreateHalftoner(Config(type), &code));
        EXPECT_EQ(code, 0) << type;
        EXPECT_NE(h.get(), HalftonerFailure()) << type;
    }
    struct Bad {
        HalftoneConfig config;
        std::int32_t code;
    } bad[] = {
        {Config(7), kErrHalftoneType},
        {Config(-1), kErrHalftoneType},
        {Config(6, 0), kErrHalftoneEngine},  // no width
        {[] {
             HalftoneConfig c = Config(3);
             c.whiteInk = false;  // HVQ9_CO.znbh is missing
             return c;
         }(),
         kErrHalftoneEngine},
        {[] {
             HalftoneConfig c = Config(2);
             c.customHalftone = 1;
             // Type 2 with a custom file that does not exist fails the engine too.
             c.customHalftonePath = "missing.znbh";
             return c;
         }(),
         kErrHalftoneEngine},
    };
    for (const Bad& b : bad) {
        std::int32_t code = 0;
        EXPECT_EQ(CreateHalftoner(b.config, &code), HalftonerFailure());
        EXPECT_EQ(code, b.code) << b.config.type;
    }
}

TEST(Halftoner, BlankLineAfterHalftonedLinesResetsOnce) {
    HalftonerPtr h(CreateHalftoner(Config(6), nullptr));
    Lines l;
    l.Fill(30000);
    ASSERT_EQ(HalftoneLine(h.get(), &l.i(), &l.o(), 0), 0);
    EXPECT_FALSE(l.o().Blank());
    // After a halftoned line fresh is 0, so the next blank whole line resets.
    EXPECT_EQ(h->fresh.load(), 0);
    EXPECT_EQ(h->noise->channel(0).direction, 0);
    l.i().SetBlank(true);
    // A blank line: the output is marked blank, fresh returns to 1 and the noise channel is
    // re-seeded.
    ASSERT_EQ(HalftoneLine(h.get(), &l.i(), &l.o(), 1), 0);
    EXPECT_TRUE(l.o().Blank());
    EXPECT_EQ(h->fresh.load(), 1);
    EXPECT_EQ(h->noise->channel(0).direction, 1);  // re-seeded
    // A group entry never resets: it would touch the other groups' state.
    l.Fill(30000);
    ASSERT_EQ(HalftoneColourA(h.get(), &l.i(), &l.o(), 2), 0);
    l.i().SetBlank(true);
    // A blank line through a group entry blanks the output but leaves fresh at 0.
    ASSERT_EQ(HalftoneColourA(h.get(), &l.i(), &l.o(), 3), 0);
    EXPECT_TRUE(l.o().Blank());
    EXPECT_EQ(h->fresh.load(), 0);
}

TEST(Halftoner, DoublingRules) {
    // horizontalClass 3 doubles; with rasterMode set only type 0 still doubles.
    struct Case {
        int type;
        int rasterMode;
        int bytesWritten;  // of 13 solid pixels
    } cases[] = {{0, 0, 4}, {0, 1, 4}, {6, 0, 4}, {6, 1, 2}, {4, 0, 7}, {4, 1, 4}};
    for (const Case& c : cases) {
        HalftoneConfig config = Config(c.type, 13);
        config.horizontalClass = 3;
        config.rasterMode = c.rasterMode;
        HalftonerPtr h(CreateHalftoner(config, nullptr));
        auto in = LineSet::Create(1, 13, 5, true);
        auto out = LineSet::Create(1, 20, 5, false);
        for (std::uint16_t& x : (*in)[0].Write16(0)) {
            x = 65280;
        }
        // 0xAA is written first, so a changed byte proves the engine wrote there and an unchanged
        // one that it stopped before.
        for (std::uint8_t& b : (*out)[0].Write8(0)) {
            b = 0xAA;
        }
        ASSERT_EQ(HalftoneLine(h.get(), &(*in)[0], &(*out)[0], 0), 0);
        const auto row = (*out)[0].Read8(0);
        EXPECT_NE(row[static_cast<std::size_t>(c.bytesWritten - 1)], 0xAA)
            << c.type << " " << c.rasterMode;
        EXPECT_EQ(row[static_cast<std::size_t>(c.bytesWritten)], 0xAA)
            << c.type << " " << c.rasterMode;
    }
}

TEST(Halftoner, RefusalsAndMissingHalftoners) {
    HalftonerPtr h(CreateHalftoner(Config(1), nullptr));
    Lines l;
    l.Fill(100);
    // Input and output are checked before any engine: a null input and an 8-bit input both fail as
    // kErrHalftoneNoInput.
    EXPECT_EQ(HalftoneLine(h.get(), nullptr, &l.o(), 0), kErrHalftoneNoInput);
    EXPECT_EQ(HalftoneLine(h.get(), &l.o(), &l.o(), 0), kErrHalftoneNoInput);  // 8-bit input
    // Line entries treat null and the failure handle as no halftoner and return 0, while Reset and
    // Free report the handle as missing.
    EXPECT_EQ(HalftoneLine(nullptr, &l.i(), &l.o(), 0), 0);
    EXPECT_EQ(HalftoneLine(HalftonerFailure(), &l.i(), &l.o(), 0), 0);
    EXPECT_EQ(HalftoneWhite(nullptr, &l.i(), &l.o(), 0), 0);
    EXPECT_EQ(ResetHalftoner(nullptr), kErrHalftoneResetMissing);
    EXPECT_EQ(FreeHalftoner(nullptr), kErrHalftoneFreeMissing);
    EXPECT_EQ(FreeHalftoner(HalftonerFailure()), kErrHalftoneFreeMissing);
    EXPECT_EQ(ResetHalftoner(h.get()), 0);
}

// Handles that are not live: refused by a lookup, never by reading through them (the
// sanitizers would see a read of freed or foreign memory).
TEST(Halftoner, StaleAndForeignHandlesAreRefusedUnread) {
    Halftoner* freed = CreateHalftoner(Config(1), nullptr);
    ASSERT_NE(freed, HalftonerFailure());
    ASSERT_EQ(FreeHalftoner(freed), 0);
    // A real allocation that was never a halftoner, so only the lookup can refuse it.
    const auto foreign = std::make_unique<std::uint32_t>(0);
    Halftoner* const handles[] = {freed, reinterpret_cast<Halftoner*>(foreign.get())};
    for (Halftoner* h : handles) {
        EXPECT_EQ(ResetHalftoner(h), kErrHalftoneResetMissing);
        EXPECT_EQ(FreeHalftoner(h), kErrHalftoneFreeMissing);
    }
    // A live handle still resets normally after the refusals.
    HalftonerPtr live(CreateHalftoner(Config(1), nullptr));
    EXPECT_EQ(ResetHalftoner(live.get()), 0);
}

TEST(Halftoner, GroupsFromChannels) {
    HalftoneConfig c;
    const std::int32_t colour[] = {0, 0, 1};
    const std::int32_t white[] = {4, 5, -1};
    // The third channel carries colour and the first two have a white code, so both flags are set.
    SetHalftoneGroups(c, colour, white, 3);
    EXPECT_TRUE(c.hasColour);
    EXPECT_TRUE(c.hasWhite);
    // Over the first two channels no colour flag remains.
    SetHalftoneGroups(c, colour, white, 2);
    EXPECT_FALSE(c.hasColour);
    EXPECT_TRUE(c.hasWhite);
    const std::int32_t none[] = {-1};
    // colour + 2 points at {1}, and -1 is no white code.
    SetHalftoneGroups(c, colour + 2, none, 1);
    EXPECT_TRUE(c.hasColour);
    EXPECT_FALSE(c.hasWhite);
}

}  // namespace
}  // namespace imgprcs
