// The adjustment procedures' numbers against the library's double: what each value list shows,
// what a chosen item sends, the alignment's range check, the head choices and the ends of the
// head procedures.
#include "adjustments.h"

#include <gtest/gtest.h>

#include <functional>

#include "headless_sheet_testing.h"
#include "printer_data.h"

namespace maintenance {
namespace {

using hvtest::tool::Bytes;
using Ints = std::vector<std::int64_t>;

// Middle is count / 2: item 4 of nine, item 10 of 21, item 8 of 17. For V-rating that shows 1 + 8
// = 9.
TEST(ValueLists, ShowTheirNumbersAroundTheMiddleItem) {
    struct Case {
        const char* name;
        ValueList list;
        std::u16string first, middle, last;
    };
    const Case cases[] = {
        {"colour heads", kColourAdjustmentList, u"-4", u"0", u"+4"},
        {"firing", kFiringList, u"1", u"5", u"9"},
        {"platen rolling", kPlatenList, u"+10", u"0", u"-10"},
        {"white/colour", kAlignmentList, u"6", u"0", u"-6"},
        {"head position", kHeadPositionList, u"+8", u"0", u"-8"},
        {"V-rating", kVRatingList, u"1", u"9", u"17"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.list.TextAt(0), c.first) << c.name;
        EXPECT_EQ(c.list.TextAt(c.list.middle()), c.middle) << c.name;
        EXPECT_EQ(c.list.TextAt(c.list.count - 1), c.last) << c.name;
    }
    // These are the items either side of kPlatenList's middle item 10, where the sign changes.
    EXPECT_EQ(kPlatenList.TextAt(9), u"+1");
    EXPECT_EQ(kPlatenList.TextAt(11), u"-1");
    EXPECT_EQ(FiringValueAt(0), 4);
    EXPECT_EQ(FiringValueAt(8), -4);
}

class AdjustmentTest : public ::testing::Test {
  protected:
    void SetUp() override { sheet_.State().printerName = u"HVQ-9"; }
    // The one operation of the last wrapper call.
    std::vector<hvtest::tool::Call> Operations() const {
        // Each wrapper call is surrounded by open, close and block-release calls. Dropping them
        // lets a case assert on exactly one operation.
        std::vector<hvtest::tool::Call> out;
        for (const auto& c : h_.tools->calls()) {
            if (c.function != "hvbidi_open_printer" && c.function != "hvbidi_close_printer" &&
                c.function != "hvbidi_free_eeprom_block_data") {
                out.push_back(c);
            }
        }
        return out;
    }
    // Both values are stored big-endian in a 52-byte block: X in bytes 42 and 43, first in 50 and
    // 51. An X of -60 becomes 0xFF, 0xC4.
    void StoreAlignment(std::int16_t first, std::int16_t x) {
        Bytes block(52, 0);
        block[42] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(x) >> 8);
        block[43] = static_cast<std::uint8_t>(x);
        block[50] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(first) >> 8);
        block[51] = static_cast<std::uint8_t>(first);
        h_.tools->SetEepromBlock(0x8013, {0, 0, block});
    }

    HeadlessSheet h_;
    CYuktSheet& sheet_ = h_.sheet;
};

TEST_F(AdjustmentTest, ChosenItemsReachTheWrappersInTheirOrder) {
    struct Case {
        const char* name;
        std::function<int(CYuktSheet&)> run;
        const char* function;
        Ints ints;
    };
    // The head is placed in the sheet's state rather than passed, yet it changes which wrapper is
    // called and the leading ints, as the firing cases show.
    const auto firing = [](int head, std::vector<int> indexes) {
        return [head, indexes](CYuktSheet& s) {
            s.State().firingHead = head;
            return UpdateFiring(s.Printer(), indexes);
        };
    };
    const auto position = [](int head, int index) {
        return [head, index](CYuktSheet& s) {
            s.State().positionHead = head;
            return UpdateHeadPosition(s.Printer(), std::vector<int>{index});
        };
    };
    // Colour cases: index 2 is -2, sent as 0xFE with 2. Index 8 is +4, sent as 4 with 0xFC.
    const std::vector<Case> cases = {
        // Head A gets the number, head B its negative.
        {"colour -2",
         [](CYuktSheet& s) { return UpdateColourAdjustment(s.Printer(), std::vector{2}); },
         "hvbidi_update_v_rating_adjustment",
         {0, 0xFE, 2}},
        {"colour 0",
         [](CYuktSheet& s) { return UpdateColourAdjustment(s.Printer(), std::vector{4}); },
         "hvbidi_update_v_rating_adjustment",
         {0, 0, 0}},
        {"colour +4",
         [](CYuktSheet& s) { return UpdateColourAdjustment(s.Printer(), std::vector{8}); },
         "hvbidi_update_v_rating_adjustment",
         {0, 4, 0xFC}},
        // "1" is +4, doubled by the wrapper; the hidden combos stay on "5" (0).
        {"firing 1, colour B",
         firing(1, {0, 4, 4, 4}),
         "hvbidi_update_color_firing_adjustment_with_index",
         {1, 1, 0, 0, 0, 8}},
        {"firing 9, colour A",
         firing(0, {8, 4, 4, 4}),
         "hvbidi_update_color_firing_adjustment_with_index",
         {0, 1, 0, 0, 0, 0xF8}},
        {"firing 1, white A leads",
         firing(2, {0, 4, 4, 4}),
         "hvbidi_update_white_firing_adjustment_with_index",
         {0, 1, 8, 0, 0, 0}},
        // Combos 1030, 1031, 1032 land in the third, first and second places.
        {"firing hidden combos",
         firing(0, {4, 3, 2, 1}),
         "hvbidi_update_color_firing_adjustment_with_index",
         {0, 1, 4, 6, 2, 0}},
        // The printer takes RVS first.
        {"FWD +3, RVS -2",
         [](CYuktSheet& s) {
             // Index 7 shows +3 and index 12 shows -2. The wrapper's record lists the -2 (0xFE)
             // first.
             return UpdateCarriageRoundTrip(s.Printer(), std::vector{7, 12});
         },
         "hvbidi_update_carriage_round_trip_misalignment_correction",
         {0xFE, 3}},
        {"belt pitch all 0",
         [](CYuktSheet& s) {
             // Index 10 is kPlatenList's middle item, so each of the four numbers is 0.
             return UpdateBeltPitch(s.Printer(), std::vector{10, 10, 10, 10});
         },
         "hvbidi_update_belt_pitch_print_head_length_correction",
         {0, 0, 0, 0}},
        {"belt pitch ends",
         [](CYuktSheet& s) {
             // The ends and both sides of zero: 10, 4, -1 as 0xFF, and -10 as 0xF6.
             return UpdateBeltPitch(s.Printer(), std::vector{0, 6, 11, 20});
         },
         "hvbidi_update_belt_pitch_print_head_length_correction",
         {10, 4, 0xFF, 0xF6}},
        {"position -3, colour pair",
         position(0, 11),
         "hvbidi_update_color_heads_alignment",
         {1, 0xFD}},
        {"position +8, white pair", position(2, 0), "hvbidi_update_white_heads_alignment", {1, 8}},
    };
    // The call log is reset per case so that Operations sees only this case's calls.
    for (const Case& c : cases) {
        h_.tools->Reset();
        EXPECT_EQ(c.run(sheet_), 0) << c.name;
        const auto ops = Operations();
        ASSERT_EQ(ops.size(), 1u) << c.name;
        EXPECT_EQ(ops[0].function, c.function) << c.name;
        EXPECT_EQ(ops[0].ints, c.ints) << c.name;
    }
}

// Each call has one bad or missing index. 9, 21 and 17 equal their lists' counts, -1 is below
// zero, and firing gets three indexes where it needs four.
TEST_F(AdjustmentTest, IndexesOutsideTheirListsSendNothing) {
    EXPECT_EQ(UpdateColourAdjustment(sheet_.Printer(), std::vector{9}), kInvalidArgument);
    EXPECT_EQ(UpdateFiring(sheet_.Printer(), std::vector{0, 4, 4}), kInvalidArgument);
    EXPECT_EQ(UpdateCarriageRoundTrip(sheet_.Printer(), std::vector{-1, 10}), kInvalidArgument);
    EXPECT_EQ(UpdateBeltPitch(sheet_.Printer(), std::vector{10, 10, 10, 21}), kInvalidArgument);
    EXPECT_EQ(UpdateHeadPosition(sheet_.Printer(), std::vector{17}), kInvalidArgument);
    // An empty log shows the refusal happens before the printer is even opened.
    EXPECT_TRUE(h_.tools->calls().empty());
}

TEST_F(AdjustmentTest, AlignmentRangeIsCheckedAgainstTheStoredX) {
    struct Case {
        std::int16_t storedX;
        int x;
        bool inRange;
    };
    // Cases sit at both limits: 60 + 3 = 63 passes and 60 + 4 = 64 fails; -60 - 4 = -64 passes and
    // -65 fails. The int16 extremes overshoot far past either end.
    const Case cases[] = {
        {60, 3, true},  {60, 4, false},  {-60, -4, true},   {-60, -5, false},   {0, 6, true},
        {0, -6, true},  {63, 0, true},   {64, -1, true},    {64, 0, false},     {-64, 0, true},
        {-65, 1, true}, {-65, 0, false}, {32767, 0, false}, {-32768, 6, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AlignmentXInRange(c.storedX, c.x), c.inRange) << c.storedX << " + " << c.x;
    }
}

TEST_F(AdjustmentTest, AlignmentNextReadsChecksAndWrites) {
    // Inverts kAlignmentList (first 6, step -1): a shown Y of -3 is index 9.
    const auto index = [](int shown) { return 6 - shown; };
    struct Case {
        const char* name;
        std::int16_t storedX;
        int x, y;
        int result;
        Ints written;  // empty: nothing written
    };
    const Case cases[] = {
        {"X = 2, Y = -3", 0, 2, -3, 0, {1, 4, 6}},
        {"stored 60, X = +3", 60, 3, 0, 0, {1, 6, 0}},
        {"stored 60, X = +4", 60, 4, 0, -1, {}},
        {"stored -60, X = -4", -60, -4, 1, 0, {1, 0xF8, 0xFE}},
        {"stored -60, X = -5", -60, -5, 0, -1, {}},
    };
    for (const Case& c : cases) {
        h_.tools->Reset();
        // The stored first value stays 7 in every case; only the stored X varies.
        StoreAlignment(7, c.storedX);
        // The box count is taken first, so only boxes from this call are counted.
        const std::size_t boxes = h_.prompts.boxes().size();
        // A null page means the refusal box has no owner.
        EXPECT_EQ(WhiteColourAlignmentNext(sheet_.Context(), nullptr, index(c.y), index(c.x)),
                  c.result)
            << c.name;
        const auto writes = h_.tools->calls("hvbidi_update_white_color_alignment");
        // A refusal writes nothing and shows exactly one error box.
        if (c.written.empty()) {
            EXPECT_TRUE(writes.empty()) << c.name;
            ASSERT_EQ(h_.prompts.boxes().size(), boxes + 1) << c.name;
            const auto& box = h_.prompts.boxes().back();
            EXPECT_EQ(box.icon(), hv::ui::mb::kIconError) << c.name;
            EXPECT_EQ(box.caption, u"HVQ-9 Maintenance");
            // Only the message's start is compared.
            EXPECT_EQ(box.text.substr(0, 35), u"The X value is beyond the adjustabl") << c.name;
        } else {
            ASSERT_EQ(writes.size(), 1u) << c.name;
            EXPECT_EQ(writes[0].ints, c.written) << c.name;
            EXPECT_EQ(h_.prompts.boxes().size(), boxes) << c.name;
        }
    }
}

TEST_F(AdjustmentTest, AlignmentNextStopsWhenTheStoredValuesCannotBeRead) {
    // A block too short for the X field is refused like a bad reply.
    h_.tools->SetEepromBlock(0x8013, {0, 0, Bytes(43, 0)});
    EXPECT_EQ(WhiteColourAlignmentNext(sheet_.Context(), nullptr, 6, 6), -1);
    ASSERT_EQ(h_.prompts.boxes().size(), 1u);
    // The box text ends with the wrapper's code in parentheses.
    EXPECT_NE(h_.prompts.boxes()[0].text.find(u"(1006)"), std::u16string::npos);
    EXPECT_TRUE(h_.tools->calls("hvbidi_update_white_color_alignment").empty());

    // Demonstration mode reads nothing and counts the stored values as 0.
    h_.tools->Reset();
    // In demonstration mode, indexes 0 and 0 show Y 6 and X 6. X 6 is in range against a stored 0,
    // so the call succeeds with no tool calls at all.
    h_.app.EnableDemoMode();
    EXPECT_EQ(WhiteColourAlignmentNext(sheet_.Context(), nullptr, 0, 0), 0);
    EXPECT_TRUE(h_.tools->calls().empty());
}

TEST_F(AdjustmentTest, HeadChoicesComeFromTheDoneFlags) {
    EXPECT_EQ(HeadFromRadio(1011, 1011, 4), 0);
    EXPECT_EQ(HeadFromRadio(1014, 1011, 4), 3);
    // With four heads offered, 1015 would be head 4.
    EXPECT_EQ(HeadFromRadio(1015, 1011, 4), std::nullopt);  // a special head
    EXPECT_EQ(HeadFromRadio(0, 1011, 4), std::nullopt);     // no radio checked

    EXPECT_EQ(FirstHeadNotDone(sheet_.State().firingDone), 0);
    for (int head : {0, 1}) {
        sheet_.State().firingHead = head;
        SetHeadFlag(sheet_.State().firingDone, sheet_.State().firingHead, true);
    }
    // Heads 0 and 1 are done, so head 2 is the first not done. Once all four are done, the choice
    // wraps back to head 0.
    EXPECT_EQ(FirstHeadNotDone(sheet_.State().firingDone), 2);
    for (int head : {2, 3}) {
        sheet_.State().firingHead = head;
        SetHeadFlag(sheet_.State().firingDone, sheet_.State().firingHead, true);
    }
    EXPECT_EQ(FirstHeadNotDone(sheet_.State().firingDone), 0);

    // Only the case where the colour pair is done and the white pair is not gives 2.
    EXPECT_EQ(PreselectHeadPair(sheet_.State()), 0);
    sheet_.State().positionHead = 2;
    SetHeadFlag(sheet_.State().positionDone, sheet_.State().positionHead, true);
    EXPECT_EQ(PreselectHeadPair(sheet_.State()), 0);  // white done, colour not
    sheet_.State().positionHead = 0;
    SetHeadFlag(sheet_.State().positionDone, sheet_.State().positionHead, true);
    EXPECT_EQ(PreselectHeadPair(sheet_.State()), 0);  // both done
    // After clearing, the flag set marks only the colour pair, so the white pair is preselected.
    ClearHeadProgress(sheet_.State());
    SetHeadFlag(sheet_.State().positionDone, sheet_.State().positionHead, true);
    EXPECT_EQ(PreselectHeadPair(sheet_.State()), 2);

    EXPECT_EQ(FiringJob(0), 167);
    EXPECT_EQ(FiringJob(3), 170);
    EXPECT_EQ(HeadPositionJob(0), 179);
    EXPECT_EQ(HeadPositionJob(2), 180);
    EXPECT_EQ(HeadPositionJob(4), 181);
    EXPECT_EQ(AlignmentJob(true), 174);
    EXPECT_EQ(AlignmentJob(false), 173);
}

// Each case clears progress, sets whether white heads exist, and finishes its heads in order.
// Every head but the last returns the selection page; the last returns the start page with the
// completion message.
TEST_F(AdjustmentTest, HeadProceduresEndWhenEveryHeadIsDone) {
    struct Case {
        const char* name;
        int hasWhite;
        std::vector<int> heads;
        std::function<int(CYuktSheet&)> finish;
        std::function<void(CYuktSheet&, int)> choose;
        int selectionPage;
        const char16_t* message;
    };
    const auto firing = [](CYuktSheet& s) { return FinishFiringHead(s.Context(), nullptr); };
    const auto chooseFiring = [](CYuktSheet& s, int head) { s.State().firingHead = head; };
    const auto position = [](CYuktSheet& s) { return FinishHeadPosition(s.Context(), nullptr); };
    const auto choosePair = [](CYuktSheet& s, int head) { s.State().positionHead = head; };
    const std::vector<Case> cases = {
        {"firing, four heads",
         1,
         {0, 1, 2, 3},
         firing,
         chooseFiring,
         104,
         u"All combinations of firing adjustment are done.\nGo back to the Main Menu."},
        {"firing, colour heads only",
         0,
         {1, 0},
         firing,
         chooseFiring,
         104,
         u"All combinations of firing adjustment are done.\nGo back to the Main Menu."},
        {"position, both pairs",
         1,
         {0, 2},
         position,
         choosePair,
         150,
         u"All combinations of 2 same color heads position adjustment are done.\nGo back to "
         u"the Main Menu."},
        {"position, colour pair only",
         0,
         {0},
         position,
         choosePair,
         150,
         u"All combinations of 2 same color heads position adjustment are done.\nGo back to "
         u"the Main Menu."},
    };
    for (const Case& c : cases) {
        ClearHeadProgress(sheet_.State());
        // With no white heads, finishing colour heads 1 and 0 is enough to complete firing, and
        // the colour pair alone completes positions.
        sheet_.State().hasWhiteHeads = c.hasWhite;
        const std::size_t boxes = h_.prompts.boxes().size();
        for (std::size_t i = 0; i < c.heads.size(); ++i) {
            // previousPage is reset before each head, so the later check proves Finish wrote it.
            sheet_.State().previousPage = -1;
            c.choose(sheet_, c.heads[i]);
            const int next = c.finish(sheet_);
            if (i + 1 < c.heads.size()) {
                EXPECT_EQ(next, c.selectionPage) << c.name << " head " << c.heads[i];
                EXPECT_EQ(sheet_.State().previousPage, c.selectionPage) << c.name;
                EXPECT_EQ(h_.prompts.boxes().size(), boxes) << c.name;
            } else {
                EXPECT_EQ(next, kStartPage) << c.name;
                ASSERT_EQ(h_.prompts.boxes().size(), boxes + 1) << c.name;
                EXPECT_EQ(h_.prompts.boxes().back().text, c.message) << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace maintenance
