// Head replacement on the headless sheet with the library's double: the serial's normalisation
// and form, the scanner's split, the keyboard's Enter rules, and Next head by head to the end.
#include "head_replacement.h"

#include <gtest/gtest.h>

#include "headless_sheet_testing.h"
#include "platform/ui/control.h"
#include "platform/ui/sheet.h"

namespace maintenance {
namespace {

using hvtest::tool::Bytes;
namespace wiz = hv::ui::wizard;

TEST(Serial, IsNormalisedAndCheckedByHeadKind) {
    struct Case {
        std::u16string typed;
        int head;
        std::u16string normalised;
        bool accepted;
    };
    const Case cases[] = {
        // Full-width, lower case, blanks around (the ideographic one too).
        {u" \uFF16\uFF43\uFF41\uFF11\uFF12\uFF13\uFF14\u3000", 0, u"6CA1234", true},
        {u"6ca1234", 1, u"6CA1234", true},
        {u"\t6WA1234 ", 2, u"6WA1234", true},
        {u"6wz0000", 3, u"6WZ0000", true},
        {u"6WA1234", 0, u"6WA1234", false},  // a white head's serial for a colour head
        {u"6CA1234", 3, u"6CA1234", false},
        {u"ABC1234", 4, u"ABC1234", true},  // any two letters for another head
        {u"6BC1234", 4, u"6BC1234", false},
        {u"6CA123", 0, u"6CA123", false},
        {u"6CA12345", 0, u"6CA12345", false},
        {u"6CA123X", 0, u"6CA123X", false},
        {u"6C51234", 0, u"6C51234", false},  // the third character must be a letter
        {u"6C\u00C91234", 0, u"6C\u00C91234", false},
        {u"6CA 1234", 0, u"6CA 1234", false},
        {u"   ", 0, u"", false},
    };
    for (const Case& c : cases) {
        const std::u16string n = NormaliseSerial(c.typed);
        EXPECT_EQ(n, c.normalised) << hv::ui::ToUtf8(c.typed);
        EXPECT_EQ(IsSerialOfHead(n, c.head), c.accepted) << hv::ui::ToUtf8(c.typed);
    }
}

class HeadReplacementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sheet_.State().printerName = u"HVQ-9";
        Bytes block(438, 0);
        const std::uint8_t ratings[6] = {3, 12, 17, 1, 5, 5};
        std::copy(std::begin(ratings), std::end(ratings), block.begin() + 432);
        h_.tools->SetEepromBlock(0x8016, {0, 0, block});
        ASSERT_TRUE(sheet_.Create());
    }
    void TearDown() override { sheet_.DestroyWindow(); }

    hv::ui::PropertyPage& Active() const { return *sheet_.activePage(); }
    int ActiveId() const { return Active().templateId(); }
    // Enters the procedure as the start page does, and picks `head` on page 122.
    void ToInformationPage(int head) {
        sheet_.State().previousPage = 101;
        sheet_.JumpToPage(122);
        ASSERT_EQ(ActiveId(), 122);
        Active().CheckRadioButton(1011, 1016, 1011 + head);
        Click(hv::ui::kIdWizNext);
        ASSERT_EQ(ActiveId(), 123);
    }
    // The wizard's buttons arrive 50 ms after a page asks for them.
    void Click(int button) {
        h_.host.Advance(60);
        sheet_.UserClick(button);
    }
    hv::ui::Control& Serial() const { return *Active().Item(kSerialEdit); }
    hv::ui::Control& Ratings() const { return *Active().Item(kVRatingCombo); }
    std::u16string SelectedRating() const {
        return Ratings().curSel() < 0 ? u"" : Ratings().ItemText(Ratings().curSel());
    }
    unsigned Buttons() {
        h_.host.Advance(60);
        return sheet_.wizardButtons();
    }
    const std::u16string& LastBox() const { return h_.prompts.boxes().back().text; }

    HeadlessSheet h_;
    CYuktSheet& sheet_ = h_.sheet;
};

TEST_F(HeadReplacementTest, FirstPageOffersTheFirstHeadNotDoneAndReadsTheRatings) {
    for (int head : {0, 1}) {
        sheet_.State().replacementHead = head;
        SetHeadFlag(sheet_.State().replacementDone, sheet_.State().replacementHead, true);
    }
    sheet_.JumpToPage(122);
    EXPECT_EQ(Active().CheckedRadioButton(1011, 1016), 1013);
    EXPECT_EQ(Active().ItemText(1001), u"Done");
    EXPECT_EQ(Active().ItemText(1003), u"Not Done");
    EXPECT_FALSE(Active().Item(1015)->visible());
    EXPECT_FALSE(Active().Item(1006)->visible());
    EXPECT_EQ(Buttons(), wiz::kBack | wiz::kNext);

    Click(hv::ui::kIdWizNext);
    ASSERT_EQ(ActiveId(), 123);
    EXPECT_EQ(sheet_.State().vRatings[0], 3);
    EXPECT_EQ(sheet_.State().vRatings[3], 1);
    EXPECT_EQ(sheet_.State().vRatings[4], 2);  // the special heads' values are dropped
    EXPECT_EQ(Active().ItemText(kHeadName), u"White Head A");
    EXPECT_EQ(SelectedRating(), u"17");
    EXPECT_EQ(Serial().text(), u"");
    EXPECT_EQ(Buttons(), wiz::kBack);
    Click(hv::ui::kIdWizBack);
    EXPECT_EQ(ActiveId(), 122);
    Click(hv::ui::kIdWizBack);
    EXPECT_EQ(ActiveId(), 101);
}

TEST_F(HeadReplacementTest, RatingsThatCannotBeReadKeepTheFirstPage) {
    // A block too short for the six values is refused like a bad reply.
    h_.tools->SetEepromBlock(0x8016, {0, 0, Bytes(437, 0)});
    sheet_.JumpToPage(122);
    Click(hv::ui::kIdWizNext);
    EXPECT_EQ(ActiveId(), 122);
    ASSERT_EQ(h_.prompts.boxes().size(), 1u);
    EXPECT_NE(LastBox().find(u"(1006)"), std::u16string::npos);
    EXPECT_EQ(sheet_.State().vRatings[0], 2);
}

TEST_F(HeadReplacementTest, ScannerSplitsSerialAndRating) {
    struct Case {
        std::u16string scanned;
        std::u16string field;
        std::u16string rating;  // empty: no selection
        bool focusOnList;
    };
    const Case cases[] = {
        {u"6CA1234 12", u"6CA1234", u"12", true},
        {u"6CA1234 1", u"6CA1234", u"10", true},  // the search starts at "2" and wraps
        {u"6CA1234 2", u"6CA1234", u"2", true},
        {u"6CA1234 17", u"6CA1234", u"17", true},
        {u"6CA1234 99", u"6CA1234", u"", true},  // not a rating: nothing is guessed
        {u"6CA1234 ", u"6CA1234", u"3", true},   // nothing after the blank
        {u" 9", u"", u"9", true},
        {u"6CA1234", u"6CA1234", u"3", false},
    };
    ToInformationPage(0);
    for (const Case& c : cases) {
        Active().SetFocus(kSerialEdit);
        Ratings().SetCurSel(2);  // "3", the head's stored rating
        Active().UserEditText(kSerialEdit, c.scanned);
        EXPECT_EQ(Serial().text(), c.field) << hv::ui::ToUtf8(c.scanned);
        EXPECT_EQ(SelectedRating(), c.rating) << hv::ui::ToUtf8(c.scanned);
        EXPECT_EQ(Active().focus() == kVRatingCombo, c.focusOnList) << hv::ui::ToUtf8(c.scanned);
        Active().UserEditText(kSerialEdit, u"");
    }
}

TEST_F(HeadReplacementTest, FirstChangeOffersNextAndEnterMovesTheFocus) {
    ToInformationPage(0);
    EXPECT_EQ(Buttons(), wiz::kBack);
    Active().SetFocus(kSerialEdit);
    Active().UserType(kSerialEdit, u'6');
    EXPECT_EQ(Buttons(), wiz::kBack | wiz::kNext);

    // Enter without a selection in the field goes to the list, and from the list back.
    EXPECT_TRUE(Active().UserKey({hv::ui::vk::kReturn}));
    EXPECT_EQ(Active().focus(), kVRatingCombo);
    EXPECT_EQ(ActiveId(), 123);
    EXPECT_TRUE(Active().UserKey({hv::ui::vk::kReturn}));
    EXPECT_EQ(Active().focus(), kSerialEdit);
    EXPECT_EQ(Serial().selection(), (std::pair<int, int>{0, 1}));
    EXPECT_EQ(ActiveId(), 123);

    // With text selected Enter is the wizard's: Next checks the serial.
    Active().UserKey({hv::ui::vk::kReturn});
    ASSERT_EQ(h_.prompts.boxes().size(), 1u);
    EXPECT_EQ(LastBox(), u"Unrecognized serial no.\nCheck the serial no. and try again. (-223)");

    // Coming back clears the field and the typed state.
    Click(hv::ui::kIdWizBack);
    Click(hv::ui::kIdWizNext);
    EXPECT_EQ(Serial().text(), u"");
    EXPECT_EQ(Buttons(), wiz::kBack);
}

TEST_F(HeadReplacementTest, NextWritesSerialThenRatingAndStaysOnFailure) {
    ToInformationPage(1);
    // A white head's serial for colour head B: nothing is sent.
    Active().UserEditText(kSerialEdit, u"6WA1234");
    Click(hv::ui::kIdWizNext);
    EXPECT_EQ(ActiveId(), 123);
    EXPECT_EQ(LastBox(), u"Unrecognized serial no.\nCheck the serial no. and try again. (-223)");
    EXPECT_EQ(Active().focus(), kSerialEdit);
    EXPECT_EQ(Serial().selection(), (std::pair<int, int>{0, 7}));
    EXPECT_TRUE(h_.tools->calls("hvbidi_update_print_head_serial_number_with_index").empty());

    // The serial write fails: no rating is written.
    h_.tools->ScriptOnce("hvbidi_update_print_head_serial_number_with_index", {7, std::nullopt, 0});
    Active().UserEditText(kSerialEdit, u"\uFF16cb0042\u3000");
    Click(hv::ui::kIdWizNext);
    EXPECT_EQ(ActiveId(), 123);
    EXPECT_NE(LastBox().find(u"(7)"), std::u16string::npos);
    EXPECT_TRUE(h_.tools->calls("hvbidi_update_v_rating_with_index").empty());

    // The rating write fails: the serial went out, the head is not done.
    h_.tools->ScriptOnce("hvbidi_update_v_rating_with_index", {1009, std::nullopt, 0});
    Click(hv::ui::kIdWizNext);
    EXPECT_EQ(ActiveId(), 123);
    const auto serials = h_.tools->calls("hvbidi_update_print_head_serial_number_with_index");
    ASSERT_EQ(serials.size(), 2u);
    EXPECT_EQ(serials[1].ints, (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(serials[1].text, "6CB0042");
    EXPECT_FALSE(HeadFlag(sheet_.State().replacementDone, 1));

    Click(hv::ui::kIdWizNext);
    const auto ratings = h_.tools->calls("hvbidi_update_v_rating_with_index");
    ASSERT_EQ(ratings.size(), 2u);
    EXPECT_EQ(ratings[1].ints, (std::vector<std::int64_t>{0, 1, 12}));
    EXPECT_TRUE(HeadFlag(sheet_.State().replacementDone, 1));
    EXPECT_EQ(ActiveId(), 122);
    EXPECT_EQ(Active().CheckedRadioButton(1011, 1016), 1011);
}

TEST_F(HeadReplacementTest, StoredRatingOutsideTheListSelectsNothingAndNothingIsWritten) {
    Bytes block(438, 0);
    block[432] = 0;
    block[433] = 18;
    h_.tools->SetEepromBlock(0x8016, {0, 0, block});
    for (int head : {0, 1}) {
        ToInformationPage(head);
        EXPECT_EQ(Ratings().curSel(), hv::ui::kListError) << head;
        Active().UserEditText(kSerialEdit, u"6CA1234");
        Click(hv::ui::kIdWizNext);
        EXPECT_EQ(ActiveId(), 123);
        EXPECT_EQ(Active().focus(), kVRatingCombo);
        EXPECT_TRUE(h_.tools->calls("hvbidi_update_print_head_serial_number_with_index").empty());
        EXPECT_TRUE(h_.tools->calls("hvbidi_update_v_rating_with_index").empty());
        // Once the operator picks one, it is written.
        Active().UserSelect(kVRatingCombo, 4);
        Click(hv::ui::kIdWizNext);
        EXPECT_EQ(h_.tools->calls("hvbidi_update_v_rating_with_index").back().ints.back(), 5);
        h_.tools->Reset();
        h_.tools->SetEepromBlock(0x8016, {0, 0, block});
    }
}

TEST_F(HeadReplacementTest, DemoModeRunsEveryHeadToTheEnd) {
    h_.app.EnableDemoMode();
    const std::u16string serials[] = {u"6CA1234", u"6CA1234", u"6WA1234", u"6WA1234"};
    const std::u16string ratings[] = {u"6", u"6", u"9", u"9"};
    for (int head = 0; head < 4; ++head) {
        sheet_.State().previousPage = 101;
        sheet_.JumpToPage(122);
        EXPECT_EQ(Active().CheckedRadioButton(1011, 1016), 1011 + head);
        Click(hv::ui::kIdWizNext);
        ASSERT_EQ(ActiveId(), 123);
        EXPECT_EQ(Serial().text(), serials[head]);
        EXPECT_EQ(SelectedRating(), ratings[head]);
        EXPECT_EQ(Buttons(), wiz::kBack | wiz::kNext);
        Click(hv::ui::kIdWizNext);
    }
    EXPECT_EQ(ActiveId(), 101);
    ASSERT_EQ(h_.prompts.boxes().size(), 1u);
    EXPECT_EQ(LastBox(),
              u"All initial settings have been completed after head replacement.\nReturning to "
              u"the main screen.");
    EXPECT_TRUE(h_.tools->calls().empty());
}

}  // namespace
}  // namespace maintenance
