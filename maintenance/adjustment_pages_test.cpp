// The adjustment procedures' pages on the headless sheet with the library's double: where Back
// leads after Re-adjust and Return to Step, the value lists back on their middle item, which
// reset goes before which job, and what the pages choose by head and background.
#include "adjustment_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_sheet_testing.h"
#include "platform/ui/control.h"
#include "platform/ui/sheet.h"

namespace maintenance {
namespace {

using Ints = std::vector<std::int64_t>;

class AdjustmentPages : public ::testing::Test {
  protected:
    void SetUp() override {
        sheet_.State().printerName = u"HVQ-9";
        sheet_.Printer().SetJobSender([this](const std::u16string&, std::uint16_t id) {
            jobs_.push_back(id);
            return 0;
        });
        ASSERT_TRUE(sheet_.Create());
    }
    void TearDown() override { sheet_.DestroyWindow(); }

    int Active() const { return sheet_.activePage()->templateId(); }
    hv::ui::PropertyPage& Page() const { return *sheet_.activePage(); }
    // Shows a page as reached from `from`, its buttons settled.
    void Enter(int page, int from) {
        sheet_.State().previousPage = from;
        sheet_.JumpToPage(page);
        ASSERT_EQ(Active(), page);
        h_.host.Advance(60);
    }
    void Press(int button) {
        h_.host.Advance(60);
        sheet_.UserClick(button);
        h_.host.Advance(60);
    }
    // The printer operations seen, without open and close.
    std::vector<std::string> Operations() const {
        std::vector<std::string> out;
        for (const auto& c : h_.tools->calls()) {
            if (c.function != "hvbidi_open_printer" && c.function != "hvbidi_close_printer") {
                out.push_back(c.function);
            }
        }
        return out;
    }

    HeadlessSheet h_;
    CYuktSheet& sheet_ = h_.sheet;
    std::vector<std::uint16_t> jobs_;
};

TEST_F(AdjustmentPages, BackFromTheValuePageReturnsWhereTheOperatorCameFrom) {
    struct Case {
        int result, values, before;
    };
    const Case cases[] = {
        {164, 162, 161}, {109, 107, 106}, {130, 126, 125}, {117, 115, 114}, {155, 153, 152},
    };
    for (const Case& c : cases) {
        // Re-adjust, offered after No, and then Back: the result page again.
        Enter(c.result, c.result - 1);
        Page().UserClick(1018);
        ASSERT_TRUE(Page().Item(1021)->visible()) << c.result;
        Page().UserClick(1021);
        ASSERT_EQ(Active(), c.values) << c.result;
        Press(hv::ui::kIdWizBack);
        EXPECT_EQ(Active(), c.result) << c.result;
        // Reached in page order, Back goes to the page before.
        Enter(c.before, -1);
        Press(hv::ui::kIdWizNext);
        ASSERT_EQ(Active(), c.values) << c.result;
        Press(hv::ui::kIdWizBack);
        EXPECT_EQ(Active(), c.before) << c.result;
    }
}

TEST_F(AdjustmentPages, ReturnToStepKeepsTheChoiceAndBackReturns) {
    struct Case {
        int result, selection, choice;
    };
    // The pair page always offers the pair still to do, so it shows the colour pair here.
    const Case cases[] = {{109, 104, 1013}, {117, 112, 1010}, {155, 150, 1011}};
    for (const Case& c : cases) {
        Enter(c.selection, kStartPage);
        Page().UserClick(c.choice);
        Press(hv::ui::kIdWizNext);
        Enter(c.result, c.result - 1);
        Page().UserClick(1020);
        ASSERT_EQ(Active(), c.selection) << c.result;
        EXPECT_EQ(Page().IsChecked(c.choice), 1) << c.result;
        Press(hv::ui::kIdWizBack);
        EXPECT_EQ(Active(), c.result) << c.result;
    }
    // Back from the firing pattern keeps the head chosen before it.
    Enter(104, 103);
    Page().UserClick(1014);
    Press(hv::ui::kIdWizNext);
    ASSERT_EQ(Active(), 105);
    Press(hv::ui::kIdWizBack);
    ASSERT_EQ(Active(), 104);
    EXPECT_EQ(Page().IsChecked(1014), 1);
    EXPECT_EQ(Page().IsChecked(1011), 0);

    // Reached from the start page, Back on the background page goes there.
    Enter(112, kStartPage);
    Press(hv::ui::kIdWizBack);
    EXPECT_EQ(Active(), kStartPage);
}

TEST_F(AdjustmentPages, ValueListsShowTheirMiddleItemOnEveryVisit) {
    struct Case {
        int page;
        std::vector<int> combos;
        std::u16string middle;
    };
    const Case cases[] = {
        {162, {1029}, u"0"},       {107, {1029}, u"5"}, {126, {1037, 1038}, u"0"},
        {115, {1091, 1092}, u"0"}, {153, {1092}, u"0"}, {132, {1219, 1220, 1221, 1222}, u"0"},
    };
    for (const Case& c : cases) {
        Enter(c.page, -1);
        for (const int combo : c.combos) {
            Page().UserSelect(combo, 0);
        }
        sheet_.JumpToPage(kStartPage);
        Enter(c.page, -1);
        for (const int combo : c.combos) {
            const hv::ui::Control* list = Page().Item(combo);
            EXPECT_EQ(list->ItemText(list->curSel()), c.middle) << c.page << " " << combo;
        }
    }
}

TEST_F(AdjustmentPages, CheckPatternPagesResetFirstWhereTheProcedureSays) {
    struct Case {
        const char* name;
        int page;
        int head;  // firing head or position head
        bool tick;
        std::vector<std::string> operations;
        std::uint16_t job;
    };
    const std::vector<Case> cases = {
        {"colour, kept", 160, 0, false, {}, 178},
        {"colour, reset", 160, 0, true, {"hvbidi_reset_v_rating_adjustment"}, 178},
        {"firing colour B, always",
         105,
         1,
         false,
         {"hvbidi_reset_color_firing_adjustment_with_index"},
         168},
        {"firing white A, always",
         105,
         2,
         false,
         {"hvbidi_reset_white_firing_adjustment_with_index"},
         169},
        {"alignment, reset", 113, 0, true, {"hvbidi_reset_white_color_alignment"}, 174},
        {"feeding 1, always",
         124,
         0,
         false,
         {"hvbidi_reset_carriage_round_trip_misalignment_correction"},
         175},
        {"feeding 2, never", 135, 0, true, {}, 176},
        {"white pair, kept", 151, 2, false, {}, 180},
        {"white pair, reset", 151, 2, true, {"hvbidi_reset_white_heads_alignment"}, 180},
    };
    for (const Case& c : cases) {
        h_.tools->Reset();
        jobs_.clear();
        sheet_.State().firingHead = c.head;
        sheet_.State().positionHead = c.head;
        sheet_.State().alignmentOnPaper = 1;
        Enter(c.page, c.page - 1);
        if (c.tick) {
            Page().UserClick(1080);
        }
        Press(hv::ui::kIdWizNext);
        EXPECT_EQ(Operations(), c.operations) << c.name;
        EXPECT_EQ(jobs_, (std::vector<std::uint16_t>{c.job})) << c.name;
        EXPECT_EQ(Active(), c.page + 1) << c.name;
    }

    // A failed reset sends nothing and keeps the page.
    h_.tools->Reset();
    jobs_.clear();
    h_.tools->ScriptOnce("hvbidi_reset_v_rating_adjustment", {7, std::nullopt, 0});
    Enter(160, 159);
    Page().UserClick(1080);
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(Active(), 160);
    EXPECT_TRUE(jobs_.empty());
    EXPECT_NE(h_.prompts.boxes().back().text.find(u"(7)"), std::u16string::npos);
}

TEST_F(AdjustmentPages, PagesFollowTheHeadAndTheBackground) {
    // Colour heads done, white heads not: white head A is offered first.
    for (int head : {0, 1}) {
        sheet_.State().firingHead = head;
        SetHeadFlag(sheet_.State().firingDone, sheet_.State().firingHead, true);
    }
    Enter(104, 103);
    EXPECT_EQ(Page().IsChecked(1013), 1);
    EXPECT_EQ(Page().ItemText(1001), u"Done");
    EXPECT_EQ(Page().ItemText(1003), u"Not Done");
    EXPECT_FALSE(Page().Item(1015)->visible());
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(sheet_.State().firingHead, 2);
    EXPECT_EQ(Page().Item(1022)->image(), 201);
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(Active(), 106);
    EXPECT_NE(Page().ItemText(1122).find(u"FIRING CHK WHITE_A"), std::u16string::npos);
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(Page().ItemText(1025), u"W (1 - 9)");
    // "1" for the white head leads the white export's values.
    h_.tools->Reset();
    Page().UserSelect(1029, 0);
    Press(hv::ui::kIdWizNext);
    const auto sent = h_.tools->calls("hvbidi_update_white_firing_adjustment_with_index");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ints, (Ints{0, 1, 8, 0, 0, 0}));

    // The background page offers black paper only.
    Enter(112, kStartPage);
    EXPECT_FALSE(Page().Item(1009)->enabled());
    EXPECT_EQ(Page().IsChecked(1010), 1);
    Press(hv::ui::kIdWizNext);
    EXPECT_NE(sheet_.State().alignmentOnPaper, 0);
    EXPECT_EQ(Page().Item(1022)->image(), 187);
    EXPECT_NE(Page().ItemText(1075).find(u"black paper"), std::u16string::npos);
}

TEST_F(AdjustmentPages, ValuePagesWriteAndStayOnAFailure) {
    // "-2" for the colour heads: head A -2, head B +2.
    Enter(162, 161);
    Page().UserSelect(1029, 2);
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(Active(), 163);
    ASSERT_EQ(h_.tools->calls("hvbidi_update_v_rating_adjustment").size(), 1u);
    EXPECT_EQ(h_.tools->calls("hvbidi_update_v_rating_adjustment")[0].ints, (Ints{0, 0xFE, 2}));

    // FWD +3, RVS -2: the printer takes RVS first; a failure keeps the page.
    h_.tools->ScriptOnce("hvbidi_update_carriage_round_trip_misalignment_correction",
                         {1009, std::nullopt, 0});
    Enter(126, 125);
    Page().UserSelect(1037, 7);
    Page().UserSelect(1038, 12);
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(Active(), 126);
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(Active(), 127);
    EXPECT_EQ(
        h_.tools->calls("hvbidi_update_carriage_round_trip_misalignment_correction").back().ints,
        (Ints{0xFE, 3}));

    // The second stage with every value at "0" ends the procedure.
    const std::size_t boxes = h_.prompts.boxes().size();
    Enter(132, 136);
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(Active(), kStartPage);
    EXPECT_EQ(h_.tools->calls("hvbidi_update_belt_pitch_print_head_length_correction")[0].ints,
              (Ints{0, 0, 0, 0}));
    ASSERT_EQ(h_.prompts.boxes().size(), boxes + 1);
    EXPECT_EQ(h_.prompts.boxes().back().text,
              u"Platen-rolling adjustments are done.\nReturn to Main screen.");

    // An X beyond the printer's range is refused on the alignment's value page.
    hvtest::tool::Bytes block(52, 0);
    block[43] = 60;
    h_.tools->SetEepromBlock(0x8013, {0, 0, block});
    Enter(115, 114);
    Page().UserSelect(1092, 2);  // X = +4
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(Active(), 115);
    EXPECT_EQ(h_.prompts.boxes().back().icon(), hv::ui::mb::kIconError);
    EXPECT_TRUE(h_.tools->calls("hvbidi_update_white_color_alignment").empty());
    Page().UserSelect(1092, 3);  // X = +3
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(Active(), 116);
    EXPECT_EQ(h_.tools->calls("hvbidi_update_white_color_alignment")[0].ints, (Ints{1, 6, 0}));
}

TEST_F(AdjustmentPages, ExampleDialogsShowTheirPicturesAndClose) {
    std::vector<std::pair<int, std::uint16_t>> shown;
    h_.host.SetIdleScript([&](hv::ui::Dialog& top) {
        shown.emplace_back(top.templateId(), top.Item(1022) ? top.Item(1022)->image() : 0);
        EXPECT_EQ(top.ItemText(hv::ui::kIdOk), u"Close");
        top.EndDialog(hv::ui::kIdOk);
        return true;
    });
    sheet_.State().alignmentOnPaper = 1;
    for (const int page : {162, 107, 115, 153, 126, 132}) {
        Enter(page, -1);
        Page().UserClick(1019);
    }
    EXPECT_EQ(shown, (std::vector<std::pair<int, std::uint16_t>>{
                         {165, 194}, {110, 195}, {118, 186}, {157, 192}, {128, 207}, {134, 207}}));
    ASSERT_NE(AdjustmentExample(111), nullptr);
    EXPECT_EQ(AdjustmentExample(112), nullptr);
}

}  // namespace
}  // namespace maintenance
