// The procedure page kinds as windows, walked through one small procedure of each kind added to
// the sheet: confirmation, check pattern, printing, value entry, reprint and result, and a head
// selection beside it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "check_pattern_page.h"
#include "confirmation_page.h"
#include "example_dialog.h"
#include "headless_sheet_testing.h"
#include "platform/ui/sheet.h"
#include "printing_page.h"
#include "reprint_page.h"
#include "result_page.h"
#include "selection_page.h"
#include "value_entry_page.h"

namespace maintenance {
namespace {

namespace wiz = hv::ui::wizard;

// Page ids in page order, 901 to 907, so a 0 back or next in a table goes to the neighbour here;
// the example dialog stands apart at 910.
enum : std::uint16_t {
    kConfirm = 901,
    kCheck,
    kPrint,
    kValues,
    kReprint,
    kResult,
    kHeads,
    kExample = 910,
};

// The example dialog's table: the test below expects label 1139 from string 244 and pictures 194
// and 195 in controls 1022 and 1023, each with a bold caption.
const ExampleTable kExampleTable{kExample,
                                 {{1139, {244}}},
                                 {{1022, {194}, {{1142, {336}, 1, TextLook::Bold}}},
                                  {1023, {195}, {{1143, {337}, 1, TextLook::Bold}}}},
                                 {}};

class PageKindsTest : public ::testing::Test {
  protected:
    // One small procedure of each kind is added in the order of the ids above; that is the page
    // order a 0 back or next follows.
    void SetUp() override {
        sheet_.State().printerName = u"HVQ-9";
        // Every print job sent is recorded in events_ by its number and reports success.
        sheet_.Printer().SetJobSender([this](const std::u16string&, std::uint16_t job) {
            events_.push_back(job);
            return 0;
        });
        // The variant is the firing head's kind: 0 colour, 1 white.
        const VariantRule byHead = [](const WizardState& s) {
            return IsWhiteHead(s.firingHead) ? 1 : 0;
        };

        ConfirmationTable confirm;
        // The confirmation page has its own title control 1178; Next leads to the check pattern
        // page.
        confirm.content = {.dialogId = kConfirm,
                           .title = 227,
                           .titleControl = 1178,
                           .texts = {{1179, {297}}, {1180, {326}, 3}},
                           .next = kCheck};
        confirm.checkText = 355;
        Add(std::make_unique<CConfirmationPage>(sheet_.Context(), confirm));

        CheckPatternTable check;
        // Text 1115 differs by variant: string 297 for a colour head, 307 for a white one.
        check.content = {
            .dialogId = kCheck, .title = 228, .texts = {{1114, {297}}, {1115, {297, 307}, 3}}};
        check.content.below = {{1118, {246}}};
        check.content.picture.bitmaps = {199, 201};
        check.content.variant = byHead;
        // Back goes to the confirmation page and names this page, which the confirmation page
        // reads as where it came from.
        check.content.back = kConfirm;
        check.content.markOnBack = true;
        // The reset runs only when the reset box is ticked, before the job; it returns
        // resetResult_ so a test can make it fail.
        check.step.reset = CheckPatternStep::Reset::WhenTicked;
        check.step.resetValues = [this](PrinterOperations&) {
            events_.push_back(0);  // 0 stands for the reset
            return resetResult_;
        };
        // Jobs by variant: 167 for a colour head, 169 for a white one.
        check.jobs = {167, 169};
        Add(std::make_unique<CCheckPatternPage>(sheet_.Context(), check));

        PrintingTable print;
        print.content = {.dialogId = kPrint, .title = 229, .texts = {{1121, {307}}, {1123, {315}}}};
        Add(std::make_unique<CPrintingPage>(sheet_.Context(), print));

        ValueEntryTable values;
        values.content = {.dialogId = kValues, .title = 230, .texts = {{1126, {317}}}};
        values.content.below = {{1127, {241}}};
        // Back returns to the result page when reached from it, which is how Re-adjust arrives.
        values.content.returnTo = kResult;
        values.content.variant = byHead;
        // Two combos of the items 1 to 9 with literal labels; the first label follows the variant,
        // the second is one entry for both.
        values.combos = {{1029, PageText::Literal(1025, {u"CMYK (1 - 9)", u"W (1 - 9)"}),
                          NumberItems(1, 9), false},
                         {1030, PageText::Literal(1026, {u"-"}), NumberItems(1, 9), true}};
        // Records the chosen indices of both combos and returns updateResult_, so a nonzero value
        // keeps the operator on the page.
        values.step.update = [this](PrinterOperations&, std::span<const int> chosen) {
            updates_.emplace_back(chosen.begin(), chosen.end());
            return updateResult_;
        };
        values.example = &kExampleTable;
        Add(std::make_unique<CValueEntryPage>(sheet_.Context(), values));

        ReprintTable reprint;
        reprint.content = {
            .dialogId = kReprint, .title = 231, .texts = {{1129, {320}}, {1131, {315}}}};
        Add(std::make_unique<CReprintPage>(sheet_.Context(), reprint));

        ResultTable result;
        result.content = {.dialogId = kResult,
                          .title = 232,
                          .texts = {{1133, {324}}, {1134, {421}}, {1138, {241}}}};
        result.content.below = {{1137, {422}, 1, TextLook::Bold},
                                {1135, {326}, 1, TextLook::Hidden}};
        // Hint 1138 is shown only after Yes; Re-adjust goes to the values page, and the return
        // button, labelled from string 423, to the check pattern page.
        result.hintControl = 1138;
        result.returnText = 423;
        result.valueEntryPage = kValues;
        result.returnPage = kCheck;
        // Next after Yes shows completion message 245 and goes back to the start page.
        result.next = [](CYuktPage& page) { return page.FinishProcedure(245); };
        Add(std::make_unique<CResultPage>(sheet_.Context(), result));

        SelectionTable heads;
        heads.content = {.dialogId = kHeads, .title = 228, .texts = {{1111, {296}}}};
        heads.content.returnTo = kResult;
        heads.content.back = kConfirm;
        // Six head choices: radio 1011 + i, caption 252 + i and label 1001 + i; the test expects
        // radio 1015 and label 1006 of the last two hidden.
        for (int i = 0; i < 6; ++i) {
            heads.choices.push_back({static_cast<std::uint16_t>(1011 + i),
                                     static_cast<std::uint32_t>(252 + i),
                                     static_cast<std::uint16_t>(1001 + i), i >= 4});
        }
        // Each head's Done or Not Done label comes from its firing flag.
        heads.step.done = [](const WizardState& s, int head) {
            return HeadFlag(s.firingDone, head);
        };
        // The head preselected on arrival: none when back from the pattern, otherwise the first of
        // heads 0 to 3 not fired yet, or head 0 when all are.
        heads.step.preselect = [](const WizardState& s, int cameFrom) {
            if (cameFrom == kCheck) {
                return -1;  // back from the pattern: keep the choice
            }
            for (int h = 0; h < 4; ++h) {
                if (!HeadFlag(s.firingDone, h)) {
                    return h;
                }
            }
            return 0;
        };
        // Next stores the chosen head as the firing head.
        heads.step.store = [](WizardState& s, int head) { s.firingHead = head; };
        heads.clearsPrevious = true;
        Add(std::make_unique<CSelectionPage>(sheet_.Context(), heads));

        ASSERT_TRUE(sheet_.Create());
    }
    void TearDown() override { sheet_.DestroyWindow(); }

    void Add(std::unique_ptr<CKindPage> page) {
        sheet_.AddPage(*page);
        pages_.push_back(std::move(page));
    }
    // Arrives on a page as the procedure would: named by the page before, buttons settled.
    void Enter(int id, int from) {
        // Jumping to the page already active does not activate it, so a detour through the start
        // page makes Activate and its previous-page read run again.
        if (Active() == id) {
            sheet_.JumpToPage(kStartPage);  // an active page is not entered again
        }
        // Named as the page before, for the target's Activate to keep as cameFrom.
        sheet_.State().previousPage = from;
        sheet_.JumpToPage(id);
        Settle();
    }
    // Advancing the host clock by 50 lets the deferred wizard buttons arrive before a test checks
    // them.
    void Settle() { h_.host.Advance(50); }
    void Press(int button) {
        sheet_.UserClick(button);
        Settle();
    }
    int Active() const { return sheet_.activePage()->templateId(); }
    hv::ui::PropertyPage& Page() const { return *sheet_.activePage(); }

    HeadlessSheet h_;
    CYuktSheet& sheet_ = h_.sheet;
    // The sheet is given references to these pages, so the fixture owns them for the sheet's whole
    // life.
    std::vector<std::unique_ptr<CKindPage>> pages_;
    std::vector<int> events_;
    std::vector<std::vector<int>> updates_;
    int resetResult_ = 0;
    int updateResult_ = 0;
};

TEST_F(PageKindsTest, ConfirmationFromTheStartPageAndByBack) {
    // From the start page only Back is offered until the box is ticked.
    Enter(kConfirm, kStartPage);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack);
    EXPECT_EQ(Page().ItemText(1178), u"Step 1:");
    EXPECT_EQ(Page().Item(1178)->font().weight, 600);
    EXPECT_EQ(Page().ItemText(kConfirmCheck), u"Reset existing settings.");
    Page().UserClick(kConfirmCheck);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack | wiz::kNext);  // at once
    Press(hv::ui::kIdWizNext);
    ASSERT_EQ(Active(), kCheck);

    // Back from the page after it: the tick and Next stay.
    Press(hv::ui::kIdWizBack);
    ASSERT_EQ(Active(), kConfirm);
    EXPECT_EQ(Page().IsChecked(kConfirmCheck), 1);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack | wiz::kNext);
    Page().UserClick(kConfirmCheck);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack);
    // Ticked again so the clear seen after the next arrival comes from the arrival, not from a
    // click.
    Page().UserClick(kConfirmCheck);
    // From the start page again: cleared, Back alone.
    Enter(kConfirm, kStartPage);
    EXPECT_EQ(Page().IsChecked(kConfirmCheck), 0);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack);
    Press(hv::ui::kIdWizBack);
    EXPECT_EQ(Active(), kStartPage);
}

TEST_F(PageKindsTest, CheckPatternResetsBeforeSendingAndAFailedResetSendsNothing) {
    sheet_.State().firingHead = 2;  // white head A
    Enter(kCheck, kConfirm);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack | wiz::kNext);
    // Head 2 is white, variant 1: picture 201 and string 307 in text 1115.
    EXPECT_EQ(Page().Item(kPictureControl)->image(), 201);
    EXPECT_EQ(Page().ItemText(1115), u"The Check Pattern will be printed.");
    EXPECT_EQ(Page().IsChecked(kResetCheck), 0);

    // A failed reset: Next stays on the page, only the reset is recorded, and the box shows the
    // code 1004.
    resetResult_ = 1004;
    Page().UserClick(kResetCheck);
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(Active(), kCheck);
    EXPECT_EQ(events_, std::vector<int>{0});  // no job after the failed reset
    ASSERT_EQ(h_.prompts.boxes().size(), 1u);
    EXPECT_TRUE(h_.prompts.boxes()[0].text.ends_with(u"(1004)"));

    resetResult_ = 0;
    events_.clear();
    // With a successful reset, the reset comes before the white head's job 169 and the page moves
    // on.
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(events_, (std::vector<int>{0, 169}));
    EXPECT_EQ(Active(), kPrint);

    // Not ticked: the job alone, the colour head's this time. Activation clears the box.
    sheet_.State().firingHead = 1;
    Enter(kCheck, kConfirm);
    // Head 1 is a colour head, variant 0: picture 199 and job 167.
    EXPECT_EQ(Page().Item(kPictureControl)->image(), 199);
    events_.clear();
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(events_, std::vector<int>{167});

    // Back names the page for the one it returns to, which reads it once.
    Enter(kCheck, kConfirm);
    Press(hv::ui::kIdWizBack);
    ASSERT_EQ(Active(), kConfirm);
    // Back from the check pattern page set previousPage to 902; the confirmation page kept it as
    // cameFrom and left -1 in the state.
    EXPECT_EQ(static_cast<CKindPage&>(Page()).cameFrom(), kCheck);
    EXPECT_EQ(sheet_.State().previousPage, -1);
}

TEST_F(PageKindsTest, ValueEntryAndTheResultPageReAdjustAndTheirBack) {
    sheet_.State().firingHead = 0;
    // The printing page has next 0, so Next goes to its neighbour, the values page.
    Enter(kPrint, kCheck);
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack | wiz::kNext);
    Press(hv::ui::kIdWizNext);
    ASSERT_EQ(Active(), kValues);
    EXPECT_EQ(Page().ItemText(1025), u"CMYK (1 - 9)");
    EXPECT_EQ(Page().Item(1029)->count(), 9);
    // Nine items 1 to 9 start at index 4, the middle item 5.
    EXPECT_EQ(Page().Item(1029)->curSel(), 4);  // "5", the middle
    // For the colour head the second combo and its label 1026 are hidden.
    EXPECT_FALSE(Page().Item(1030)->visible());
    EXPECT_FALSE(Page().Item(1026)->visible());
    // The first combo set to index 0; the update gets indices, so {0, 4}, once for the failed try
    // and once for the successful one.
    Page().UserSelect(1029, 0);
    updateResult_ = 1004;
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(Active(), kValues);
    updateResult_ = 0;
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(updates_, (std::vector<std::vector<int>>{{0, 4}, {0, 4}}));
    ASSERT_EQ(Active(), kReprint);
    // The reprint page offers Next only.
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kNext);
    Press(hv::ui::kIdWizNext);
    ASSERT_EQ(Active(), kResult);

    // Result: Back alone; Yes offers Next and the hint; No after Yes offers Re-adjust only.
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack);
    EXPECT_FALSE(Page().Item(kReAdjustButton)->visible());
    EXPECT_FALSE(Page().Item(1138)->visible());
    EXPECT_FALSE(Page().Item(1135)->visible());
    EXPECT_EQ(Page().ItemText(kReturnButton), u"Return to Step 2");
    Page().UserClick(kYesRadio);
    Settle();
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack | wiz::kNext);
    EXPECT_TRUE(Page().Item(1138)->visible());
    EXPECT_FALSE(Page().Item(kReAdjustButton)->visible());
    Page().UserClick(kNoRadio);
    Settle();
    EXPECT_EQ(sheet_.wizardButtons(), wiz::kBack);
    EXPECT_FALSE(Page().Item(1138)->visible());
    EXPECT_TRUE(Page().Item(kReAdjustButton)->visible());

    // Re-adjust: the values page with its middle item again, and Back returns here.
    Page().UserClick(kReAdjustButton);
    Settle();
    ASSERT_EQ(Active(), kValues);
    EXPECT_EQ(Page().Item(1029)->curSel(), 4);
    // Reached from the result page by Re-adjust, Back uses returnTo and goes back to the result
    // page.
    Press(hv::ui::kIdWizBack);
    ASSERT_EQ(Active(), kResult);
    EXPECT_EQ(Page().IsChecked(kNoRadio), 0);  // the answer is asked again

    // Return to Step 2, then the values page in page order: Back goes to the page before it.
    Page().UserClick(kNoRadio);
    Page().UserClick(kReturnButton);
    Settle();
    ASSERT_EQ(Active(), kCheck);
    // Check pattern to printing to values: the values page now came from 903, not 906, so Back
    // follows plain page order.
    Press(hv::ui::kIdWizNext);
    Press(hv::ui::kIdWizNext);
    ASSERT_EQ(Active(), kValues);
    Press(hv::ui::kIdWizBack);
    EXPECT_EQ(Active(), kPrint);

    // Yes and Next: the completion message, then the start page.
    Enter(kResult, kReprint);
    Page().UserClick(kYesRadio);
    Settle();
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(Active(), kStartPage);
    ASSERT_FALSE(h_.prompts.boxes().empty());
    EXPECT_EQ(h_.prompts.boxes().back().text, u"Back to the Top menu");
}

TEST_F(PageKindsTest, ExampleDialogShowsItsPicturesAndCloses) {
    sheet_.State().firingHead = 0;
    Enter(kValues, kPrint);
    std::u16string label, good, ok;
    std::uint16_t pictures[2] = {};
    int weight = 0;
    // Runs while the example dialog is up: reads its texts, font and pictures, then closes it with
    // OK; it returns true only for that dialog.
    h_.host.SetIdleScript([&](hv::ui::Dialog& top) {
        if (top.templateId() != kExample) {
            return false;
        }
        label = top.ItemText(1139);
        good = top.ItemText(1142);
        weight = top.Item(1142)->font().weight;
        pictures[0] = top.Item(1022)->image();
        pictures[1] = top.Item(1023)->image();
        ok = top.ItemText(hv::ui::kIdOk);
        top.UserClick(hv::ui::kIdOk);
        return true;
    });
    Page().UserClick(kExampleButton);
    EXPECT_EQ(label, u"See the print example ...");
    EXPECT_EQ(good, u"Good example :");
    EXPECT_EQ(weight, 600);
    EXPECT_EQ(pictures[0], 194);
    EXPECT_EQ(pictures[1], 195);
    EXPECT_EQ(ok, u"Close");
    // Closing the dialog leaves the values page active.
    EXPECT_EQ(Active(), kValues);
}

TEST_F(PageKindsTest, SelectionLabelsPreselectionAndNext) {
    sheet_.State().firingHead = 0;
    // Heads 0 and 1 are marked as fired, so their labels read Done and the preselection falls to
    // head 2.
    SetHeadFlag(sheet_.State().firingDone, sheet_.State().firingHead, true);
    sheet_.State().firingHead = 1;
    SetHeadFlag(sheet_.State().firingDone, sheet_.State().firingHead, true);
    Enter(kHeads, kConfirm);
    EXPECT_EQ(sheet_.State().previousPage, -1);  // read once
    EXPECT_EQ(Page().ItemText(1001), u"Done");
    EXPECT_EQ(Page().ItemText(1003), u"Not Done");
    // The last two choices' radio 1015 and label 1006 are hidden.
    EXPECT_FALSE(Page().Item(1015)->visible());
    EXPECT_FALSE(Page().Item(1006)->visible());
    EXPECT_EQ(Page().IsChecked(1013), 1);  // the first head not done: white A
    // Choosing radio 1014 stores head 3 on Next.
    Page().UserClick(1014);
    Press(hv::ui::kIdWizNext);
    EXPECT_EQ(sheet_.State().firingHead, 3);

    // Back from the pattern keeps the choice; reached from the result page, Back returns there.
    Enter(kHeads, kCheck);
    // From the pattern the preselection is -1, so radio 1014 stays checked.
    EXPECT_EQ(Page().IsChecked(1014), 1);
    Enter(kHeads, kResult);
    // Reached from the result page, Back goes there by returnTo; reached from the confirmation
    // page below, it goes to back, 901.
    Press(hv::ui::kIdWizBack);
    EXPECT_EQ(Active(), kResult);
    Enter(kHeads, kConfirm);
    Press(hv::ui::kIdWizBack);
    EXPECT_EQ(Active(), kConfirm);
}

}  // namespace
}  // namespace maintenance
