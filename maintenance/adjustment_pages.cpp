/*
 * Builds the pages of the printer adjustment wizards from tables. Each of the five procedures has
 * a maker that switches on the dialog id and fills a table for one of the generic page classes. A
 * table holds the text controls with their string ids, the pictures, the back and next pages, and
 * the printer steps. MakeAdjustmentPage tries the five makers in turn and returns the first page
 * made, or null for an unknown id. Pages with several variants hold one string or bitmap per
 * variant, and a variant function picks the index from the wizard state. AdjustmentExample finds
 * the example-dialog table for an id among the nine defined here.
 */
#include "adjustment_pages.h"

#include <array>
#include <string>
#include <vector>

#include "adjustments.h"
#include "check_pattern_page.h"
#include "confirmation_page.h"
#include "example_dialog.h"
#include "lang.h"
#include "printing_page.h"
#include "reprint_page.h"
#include "result_page.h"
#include "selection_page.h"
#include "value_entry_page.h"

namespace maintenance {
namespace {

using Look = TextLook;

// Makes a text that shows the same string id on every variant; the line count and look default to
// 1 and Plain.
PageText T(std::uint16_t control, std::uint32_t text, std::int16_t lines = 1,
           Look look = Look::Plain) {
    return PageText(control, {text}, lines, look);
}
// One string id per variant.
PageText V(std::uint16_t control, std::vector<std::uint32_t> texts, std::int16_t lines) {
    return PageText(control, std::move(texts), lines);
}
// Carries the strings themselves rather than string-table ids, one per variant.
PageText Literal(std::uint16_t control, std::vector<std::u16string> texts) {
    return PageText::Literal(control, std::move(texts));
}
// Keeps the control in the page's list but with Look::Hidden. FourCombos passes text 0, since its
// hidden labels show nothing.
PageText Hidden(std::uint16_t control, std::uint32_t text) {
    return PageText(control, {text}, 1, Look::Hidden);
}
PagePicture Picture(std::vector<std::uint16_t> bitmaps) {
    PagePicture p;
    p.bitmaps = std::move(bitmaps);
    return p;
}
// Copies the list's first count entries in order; a count of 0 or less gives an empty list.
std::vector<std::u16string> Items(const ValueList& list) {
    std::vector<std::u16string> items;
    for (int i = 0; i < list.count; ++i) {
        items.push_back(list.TextAt(i));
    }
    return items;
}
// back and next are dialog ids. A next of 0 appears only on result pages that supply their own
// t.next handler.
PageContent Content(std::uint16_t id, std::uint32_t title, std::vector<PageText> texts,
                    std::vector<PageText> below, int back, int next) {
    PageContent c;
    c.dialogId = id;
    c.title = title;
    c.texts = std::move(texts);
    c.below = std::move(below);
    c.back = back;
    c.next = next;
    return c;
}

// Variants: the firing head (0 to 5), the pair (colour, white, special), the background.
int FiringVariant(const WizardState& s) {
    // firingHead is used directly as the index, so it must stay within the six per-variant entries
    // the firing pages give.
    return s.firingHead;
}
int PairVariant(const WizardState& s) {
    // For example, a head that is neither colour nor white gives 2, the third entry of the
    // three-entry lists on the same-colour pages.
    return IsColorHead(s.positionHead) ? 0 : IsWhiteHead(s.positionHead) ? 1 : 2;
}
int BackgroundVariant(const WizardState& s) {
    // Any non-zero alignmentOnPaper counts as 1; the alignment selection page stores only 0 or 1.
    return s.alignmentOnPaper != 0 ? 1 : 0;
}

constexpr std::uint16_t kConfirmTitle = 1178;
constexpr std::uint32_t kStep1 = 227, kStep2 = 228, kStep3 = 229, kStep4 = 230, kStep5 = 231,
                        kStep6 = 232, kStep7 = 233, kStep8 = 234, kStep9 = 235;
constexpr std::uint32_t kCheckHeading = 297, kWaitForSend = 305, kAutoErase = 246;
constexpr std::uint32_t kPrintHeading = 307, kAfterPrinting = 315, kReprintHeading = 320;
constexpr std::uint32_t kResultHeading = 324, kFindPattern = 317, kMiddleThree = 421;
constexpr std::uint32_t kRestartStep1 = 328, kRestartStep2 = 422, kPlatenHeight = 326;
constexpr std::uint32_t kReturnStep1 = 331, kReturnStep2 = 423;
constexpr std::uint32_t kGood = 336, kBad = 337;

ConfirmationTable Confirmation(std::uint16_t id, std::uint32_t heading, std::uint32_t text,
                               std::int16_t lines, std::uint32_t check, int next) {
    // Every confirmation page has kStep1 as its title, shown in control kConfirmTitle, and goes
    // back to the start page. The heading takes two lines and the body the given count. check
    // becomes checkText.
    ConfirmationTable t;
    t.content =
        Content(id, kStep1, {T(1179, heading, 2), T(1180, text, lines)}, {}, kStartPage, next);
    t.content.titleControl = kConfirmTitle;
    t.checkText = check;
    return t;
}

// ---- Example dialogs ----

ExamplePicture ExamplePic(std::uint16_t control, std::vector<std::uint16_t> bitmaps,
                          std::vector<PageText> texts = {}, std::int16_t cx = 110) {
    ExamplePicture p;
    p.control = control;
    p.bitmaps = std::move(bitmaps);
    p.texts = std::move(texts);
    // cx defaults to 110; the four-picture impact example passes 90 so the pictures fit side by
    // side.
    p.cx = cx;
    return p;
}

// The first field is the dialog id that AdjustmentExample matches. The last is the variant
// function, left empty where the example has only one form.
const ExampleTable kColorExam1{165, {T(1139, 477, 2)}, {ExamplePic(1022, {194})}, {}};
const ExampleTable kFireExam1{110, {T(1139, 333)}, {ExamplePic(1022, {195})}, {}};
const ExampleTable kFireExam2{
    111,
    {},
    {ExamplePic(1023, {196}, {T(1142, kGood, 1, Look::Bold), T(1140, 334, 5)}),
     ExamplePic(1024, {197}, {T(1143, kBad, 1, Look::Bold), T(1141, 335, 5)})},
    {}};
// Each picture holds two bitmaps, chosen by BackgroundVariant; index 1 applies when the alignment
// is on paper.
const ExampleTable kPosExam1{
    118, {T(1105, 369, 2)}, {ExamplePic(1022, {184, 186})}, BackgroundVariant};
const ExampleTable kPosExam2{
    119,
    {},
    {ExamplePic(1023, {185, 189}, {T(1107, kGood, 1, Look::Bold), T(1106, 370, 3)}),
     ExamplePic(1024, {184, 186}, {T(1108, kBad, 1, Look::Bold), T(1109, 371, 3)})},
    BackgroundVariant};
const ExampleTable kImpactExam1{128,
                                {T(1231, 430, 2)},
                                {ExamplePic(1022, {207}, {Literal(1237, {u"FWD:"})}),
                                 ExamplePic(1023, {208}, {Literal(1238, {u"RVS:"})})},
                                {}};
const ExampleTable kImpactExam2{
    129,
    {},
    {ExamplePic(1022, {211}, {T(1232, kGood, 1, Look::Bold), T(1233, 431, 3)}, 90),
     ExamplePic(1023, {212}, {}, 90),
     ExamplePic(1024, {209}, {T(1235, kBad, 1, Look::Bold), T(1234, 432, 3)}, 90),
     ExamplePic(1025, {210}, {}, 90)},
    {}};
const ExampleTable kImpactExam3{134, {T(1236, 433, 2)}, {ExamplePic(1022, {207})}, {}};
// The print example's caption and what it shows, one under the other.
const ExampleTable kSameExam1{157, {T(1105, 508, 2), T(1104, 399)}, {ExamplePic(1022, {192})}, {}};

// ---- Colour adjustment between the two colour heads (159 to 164) ----

std::vector<ValueCombo> FourCombos(const ValueList& list, PageText label) {
    // Only 1029 is used; the template's three others are filled alike and stay hidden.
    std::vector<ValueCombo> combos{{1029, std::move(label), Items(list), false}};
    // The hidden combos take ids 1030 to 1032 and labels 1026 to 1028, each filled with the same
    // items as 1029.
    for (std::uint16_t i = 1; i <= 3; ++i) {
        combos.push_back({static_cast<std::uint16_t>(1029 + i),
                          Hidden(static_cast<std::uint16_t>(1025 + i), 0), Items(list), true});
    }
    return combos;
}

std::unique_ptr<hv::ui::PropertyPage> ColourPage(std::uint16_t id, const PageContext& context) {
    switch (id) {
        // The colour procedure runs 159, 160, 161, 162, 163, 164; the confirmation's next leads
        // into the check pattern page.
        case 159:
            return std::make_unique<CConfirmationPage>(context,
                                                       Confirmation(159, 469, 470, 7, 471, 160));
        case 160: {
            CheckPatternTable t;
            t.content = Content(160, kStep2,
                                {T(1114, kCheckHeading), T(1115, 425, 5), T(1117, kWaitForSend, 2)},
                                {T(1118, 472, 7, Look::Small), T(1119, kAutoErase, 2)}, 159, 161);
            t.content.picture = Picture({182});
            t.content.markOnBack = true;
            // The reset runs under the WhenTicked rule, unlike the firing and first platen stages,
            // which use Always.
            t.step = {178, CheckPatternStep::Reset::WhenTicked,
                      [](PrinterOperations& p) { return p.ResetVRatingAdjustment(); }};
            return std::make_unique<CCheckPatternPage>(context, t);
        }
        case 161: {
            PrintingTable t;
            t.content = Content(161, kStep3,
                                {T(1121, kPrintHeading), T(1122, 473, 2), T(1123, kAfterPrinting)},
                                {}, 160, 162);
            t.content.picture = Picture({183});
            return std::make_unique<CPrintingPage>(context, t);
        }
        case 162: {
            ValueEntryTable t;
            t.content = Content(162, kStep4, {T(1125, 474, 2), T(1126, 475, 2)},
                                {T(1127, kNextHintText)}, 161, 163);
            t.content.returnTo = 164;
            // Only combo 1029 is shown, labelled with string 510 and filled from the colour
            // adjustment list.
            t.combos = FourCombos(kColourAdjustmentList, T(1025, 510));
            t.step.update = UpdateColourAdjustment;
            t.example = &kColorExam1;
            return std::make_unique<CValueEntryPage>(context, t);
        }
        case 163: {
            ReprintTable t;
            t.content = Content(
                163, kStep5, {T(1129, kReprintHeading), T(1130, 476, 4), T(1131, kAfterPrinting)},
                {}, 162, 164);
            t.content.picture = Picture({183});
            return std::make_unique<CReprintPage>(context, t);
        }
        case 164: {
            ResultTable t;
            t.content = Content(164, kStep6,
                                {T(1133, kResultHeading), T(1134, kMiddleThree, 2),
                                 Hidden(1135, kPlatenHeight), T(1138, kNextHintText)},
                                {T(1137, kRestartStep2, 2, Look::Bold)}, 163, 0);
            // hintControl names the same control as the page's last text.
            t.hintControl = 1138;
            t.returnText = kReturnStep2;
            t.valueEntryPage = 162;
            // The result page points back to the value entry page 162 and to 160, the page titled
            // kStep2 that the restart and return texts name.
            t.returnPage = 160;
            t.next = [](CYuktPage& page) { return page.FinishProcedure(478); };
            t.example = &kColorExam1;
            return std::make_unique<CResultPage>(context, t);
        }
        default:
            return nullptr;
    }
}

// ---- Firing adjustment (103 to 109) ----

std::vector<SelectionChoice> HeadChoices() {
    std::vector<SelectionChoice> choices;
    // Example: head 4 gives radio 1015, string 256 and control 1005, with the last flag true;
    // heads 4 and 5 are the only ones with that flag set.
    for (std::uint16_t head = 0; head < 6; ++head) {
        choices.push_back({static_cast<std::uint16_t>(1011 + head), 252u + head,
                           static_cast<std::uint16_t>(1001 + head), head >= 4});
    }
    return choices;
}

std::unique_ptr<hv::ui::PropertyPage> FiringPage(std::uint16_t id, const PageContext& context) {
    switch (id) {
        case 103:
            return std::make_unique<CConfirmationPage>(context,
                                                       Confirmation(103, 292, 293, 10, 294, 104));
        case 104: {
            SelectionTable t;
            t.content = Content(104, kStep2, {T(1111, 295, 2), T(1112, 296, 3)}, {}, 103, 105);
            t.content.returnTo = 109;
            t.choices = HeadChoices();
            t.step.done = [](const WizardState& s, int head) {
                // The done mark is read from firingDone with the head index as given.
                return HeadFlag(s.firingDone, head);
            };
            // Back from the check pattern and Return to Step 2 keep the head shown.
            t.step.preselect = [](const WizardState& s, int cameFrom) {
                // -1 when coming back from 105 or 109, so the head shown stays chosen; otherwise
                // the first head not yet done.
                return cameFrom == 105 || cameFrom == 109 ? -1 : FirstHeadNotDone(s.firingDone);
            };
            t.step.store = [](WizardState& s, int choice) {
                // Choice 0 maps to radio 1011 and head 0. When HeadFromRadio yields nothing,
                // firingHead keeps its earlier value.
                if (const auto head = HeadFromRadio(1011 + choice, 1011, kHeadCount)) {
                    s.firingHead = *head;
                }
            };
            t.clearsPrevious = true;
            return std::make_unique<CSelectionPage>(context, t);
        }
        case 105: {
            CheckPatternTable t;
            t.content = Content(105, kStep3,
                                {T(1114, kCheckHeading), V(1115, {300, 300, 303, 303, 302, 302}, 6),
                                 T(1117, kWaitForSend, 2)},
                                {T(1118, 306, 7, Look::Small), T(1119, kAutoErase, 2)}, 104, 106);
            t.content.picture = Picture({199, 199, 201, 201, 190, 190});
            t.content.variant = FiringVariant;
            t.content.markOnBack = true;
            // Every firing pass starts from the unadjusted head.
            t.step = {167, CheckPatternStep::Reset::Always,
                      [](PrinterOperations& p) { return p.ResetFiringAdjustment(); }};
            // One job per head, in the same order as the variant lists.
            t.jobs = {FiringJob(0), FiringJob(1), FiringJob(2),
                      FiringJob(3), FiringJob(4), FiringJob(5)};
            return std::make_unique<CCheckPatternPage>(context, t);
        }
        case 106: {
            PrintingTable t;
            t.content = Content(106, kStep4,
                                {T(1121, kPrintHeading), V(1122, {309, 310, 311, 312, 313, 314}, 5),
                                 T(1123, kAfterPrinting)},
                                {}, 105, 107);
            t.content.picture = Picture({200, 200, 198, 198, 191, 191});
            t.content.variant = FiringVariant;
            return std::make_unique<CPrintingPage>(context, t);
        }
        case 107: {
            ValueEntryTable t;
            t.content = Content(107, kStep5, {T(1125, 316), T(1126, kFindPattern, 2)},
                                {T(1127, kNextHintText)}, 106, 108);
            t.content.returnTo = 109;
            t.content.variant = FiringVariant;
            // Not a string-table text: the head kind's ink letters.
            t.combos = FourCombos(kFiringList,
                                  Literal(1025, {u"CMYK (1 - 9)", u"CMYK (1 - 9)", u"W (1 - 9)",
                                                 u"W (1 - 9)", u"SP (1 - 9)", u"SP (1 - 9)"}));
            t.step.update = UpdateFiring;
            t.example = &kFireExam1;
            return std::make_unique<CValueEntryPage>(context, t);
        }
        case 108: {
            ReprintTable t;
            t.content =
                Content(108, kStep6,
                        {T(1129, kReprintHeading), V(1130, {321, 321, 323, 323, 322, 322}, 6),
                         T(1131, kAfterPrinting)},
                        {}, 107, 109);
            t.content.picture = Picture({200, 200, 198, 198, 191, 191});
            t.content.variant = FiringVariant;
            return std::make_unique<CReprintPage>(context, t);
        }
        case 109: {
            ResultTable t;
            t.content = Content(109, kStep7,
                                {T(1133, kResultHeading), T(1134, 325, 4),
                                 Hidden(1135, kPlatenHeight), T(1138, kNextHintText)},
                                {T(1137, kRestartStep2, 2, Look::Bold)}, 108, 0);
            t.hintControl = 1138;
            t.returnText = kReturnStep2;
            t.valueEntryPage = 107;
            t.returnPage = 104;
            // Unlike the other result pages, finishing goes through FinishFiringHead with the
            // context and the page.
            t.next = [](CYuktPage& page) { return FinishFiringHead(page.Context(), &page); };
            t.example = &kFireExam2;
            return std::make_unique<CResultPage>(context, t);
        }
        default:
            return nullptr;
    }
}

// ---- White/colour alignment (112 to 117) ----

// Only black paper is offered: the T-shirt choice stays in the template, disabled.
class CPos1Page : public CSelectionPage {
  public:
    using CSelectionPage::CSelectionPage;
    bool OnInitDialog() override {
        // The base initialisation runs before 1009 is disabled. The preselect below picks choice
        // 1, so 1010 is the choice left in use.
        CSelectionPage::OnInitDialog();
        EnableItem(1009, false);
        return true;
    }
};

// Next reads the stored X alignment and refuses an X beyond the printer's range.
class CPos4Page : public CValueEntryPage {
  public:
    using CValueEntryPage::CValueEntryPage;
    int OnWizardNext() override {
        // The two combos of page 115 come back as chosen[0] and chosen[1].
        const auto chosen = state().selection();
        if (chosen.size() < 2 ||
            WhiteColourAlignmentNext(Context(), this, chosen[0], chosen[1]) != 0) {
            return hv::ui::kStay;
        }
        // Moving on goes through CKindPage::OnWizardNext, skipping CValueEntryPage's own handler.
        return CKindPage::OnWizardNext();
    }
};

std::unique_ptr<hv::ui::PropertyPage> AlignmentPage(std::uint16_t id, const PageContext& context) {
    switch (id) {
        case 112: {
            SelectionTable t;
            t.content = Content(112, kStep1, {T(1071, 350), T(1072, 351, 2)}, {}, kStartPage, 113);
            t.content.returnTo = 117;
            // Two choices with no control of their own (0) and no flag.
            t.choices = {{1009, 352, 0, false}, {1010, 353, 0, false}};
            t.step.preselect = [](const WizardState&, int cameFrom) {
                // Choice 1 is preselected unless the page is reached back from 113 or 117.
                return cameFrom == 113 || cameFrom == 117 ? -1 : 1;
            };
            t.step.store = [](WizardState& s, int choice) {
                // Choice 1 stores 1; any other choice stores 0.
                s.alignmentOnPaper = (choice == 1) ? 1 : 0;
            };
            t.clearsPrevious = true;
            return std::make_unique<CPos1Page>(context, t);
        }
        case 113: {
            CheckPatternTable t;
            t.content =
                Content(113, kStep2,
                        {T(1074, kCheckHeading), V(1075, {354, 357}, 6), T(1077, kWaitForSend, 2)},
                        {T(1079, 356, 7, Look::Small), T(1078, kAutoErase, 2)}, 112, 114);
            t.content.picture = Picture({202, 187});
            t.content.variant = BackgroundVariant;
            t.content.markOnBack = true;
            t.step = {174, CheckPatternStep::Reset::WhenTicked,
                      [](PrinterOperations& p) { return p.ResetWhiteColorAlignment(); }};
            // The jobs follow BackgroundVariant's order: false for index 0, true for index 1.
            t.jobs = {AlignmentJob(false), AlignmentJob(true)};
            return std::make_unique<CCheckPatternPage>(context, t);
        }
        case 114: {
            PrintingTable t;
            t.content = Content(114, kStep3,
                                {T(1082, kPrintHeading), T(1083, 358, 5), T(1084, kAfterPrinting)},
                                {}, 113, 115);
            t.content.picture = Picture({203, 188});
            t.content.variant = BackgroundVariant;
            return std::make_unique<CPrintingPage>(context, t);
        }
        case 115: {
            ValueEntryTable t;
            t.content = Content(115, kStep4, {T(1086, 359), T(1087, 360, 4)},
                                {T(1088, kNextHintText)}, 114, 116);
            t.content.returnTo = 117;
            // Two combos, 1091 and 1092, both filled from kAlignmentList; CPos4Page reads them in
            // this order.
            t.combos = {{1091, T(1089, 361), Items(kAlignmentList), false},
                        {1092, T(1090, 362), Items(kAlignmentList), false}};
            t.example = &kPosExam1;
            return std::make_unique<CPos4Page>(context, t);
        }
        case 116: {
            ReprintTable t;
            t.content =
                Content(116, kStep5,
                        {T(1094, kReprintHeading), V(1095, {363, 364}, 6), T(1097, kAfterPrinting)},
                        {}, 115, 117);
            t.content.picture = Picture({203, 188});
            t.content.variant = BackgroundVariant;
            return std::make_unique<CReprintPage>(context, t);
        }
        case 117: {
            ResultTable t;
            t.content =
                Content(117, kStep6, {T(1096, 365), T(1099, 366, 2), T(1101, kNextHintText)},
                        {T(1102, kRestartStep1, 2, Look::Bold)}, 116, 0);
            t.hintControl = 1101;
            t.returnText = kReturnStep1;
            t.valueEntryPage = 115;
            t.returnPage = 112;
            t.next = [](CYuktPage& page) { return page.FinishProcedure(372); };
            t.example = &kPosExam2;
            return std::make_unique<CResultPage>(context, t);
        }
        default:
            return nullptr;
    }
}

// ---- Platen-rolling adjustment (131, 124 to 127, 130, 135, 136, 132) ----

// Entered from the start page, it forgets where it came from: no later page returns there.
class CImpactPreCheckPage : public CConfirmationPage {
  public:
    using CConfirmationPage::CConfirmationPage;
    bool OnSetActive() override {
        // previousPage is read before the base OnSetActive runs and cleared only afterwards, so
        // the base still sees the real previous page.
        const bool fromStart = State().previousPage == kStartPage;
        CConfirmationPage::OnSetActive();
        if (fromStart) {
            State().previousPage = -1;
        }
        return true;
    }
};

CheckPatternTable FeedingPattern(std::uint16_t id, std::uint32_t title,
                                 std::array<std::uint16_t, 5> controls, int back, int next) {
    // Shared by the two check pattern stages, 124 and 135, which differ only in controls, title,
    // neighbours and step.
    CheckPatternTable t;
    t.content = Content(
        id, title,
        {T(controls[0], kCheckHeading), T(controls[1], 416, 6), T(controls[2], kWaitForSend, 2)},
        {T(controls[3], 417, 7, Look::Small), T(controls[4], kAutoErase, 2)}, back, next);
    t.content.picture = Picture({205});
    return t;
}

std::unique_ptr<hv::ui::PropertyPage> PlatenPage(std::uint16_t id, const PageContext& context) {
    switch (id) {
        case 131:
            return std::make_unique<CImpactPreCheckPage>(context,
                                                         Confirmation(131, 413, 414, 12, 415, 124));
        case 124: {
            CheckPatternTable t =
                FeedingPattern(124, kStep2, {1183, 1184, 1185, 1186, 1187}, 131, 125);
            // The first stage always starts from the reset correction.
            t.step = {175, CheckPatternStep::Reset::Always,
                      [](PrinterOperations& p) { return p.ResetCarriageRoundTripCorrection(); }};
            return std::make_unique<CCheckPatternPage>(context, t);
        }
        case 125: {
            PrintingTable t;
            t.content = Content(125, kStep3,
                                {T(1189, kPrintHeading), T(1190, 418, 5), T(1191, kAfterPrinting)},
                                {}, 124, 126);
            t.content.picture = Picture({206});
            // In this procedure the pages after each check pattern set markOnNext, and its check
            // pattern pages do not set markOnBack.
            t.content.markOnNext = true;
            return std::make_unique<CPrintingPage>(context, t);
        }
        case 126: {
            ValueEntryTable t;
            t.content = Content(126, kStep4, {T(1193, 419, 2), T(1194, kFindPattern, 2)},
                                {T(1195, kNextHintText)}, 125, 127);
            t.content.returnTo = 130;
            t.content.markOnNext = true;
            // The FWD and RVS combos match the two pictures of kImpactExam1.
            t.combos = {{1037, Literal(1035, {u"FWD"}), Items(kPlatenList), false},
                        {1038, Literal(1036, {u"RVS"}), Items(kPlatenList), false}};
            t.step.update = UpdateCarriageRoundTrip;
            t.example = &kImpactExam1;
            return std::make_unique<CValueEntryPage>(context, t);
        }
        case 127: {
            ReprintTable t;
            t.content = Content(
                127, kStep5, {T(1197, kReprintHeading), T(1198, 420, 6), T(1199, kAfterPrinting)},
                {}, 126, 130);
            t.content.picture = Picture({206});
            t.content.markOnNext = true;
            return std::make_unique<CReprintPage>(context, t);
        }
        case 130: {
            ResultTable t;
            t.content = Content(130, kStep6,
                                {T(1201, kResultHeading), T(1202, kMiddleThree, 2),
                                 Hidden(1205, kPlatenHeight), T(1203, kNextHintText)},
                                {T(1204, kRestartStep2, 2, Look::Bold)}, 127, 135);
            t.content.markOnNext = true;
            t.hintControl = 1203;
            t.returnText = kReturnStep2;
            t.valueEntryPage = 126;
            t.returnPage = 124;
            t.example = &kImpactExam2;
            return std::make_unique<CResultPage>(context, t);
        }
        case 135: {
            CheckPatternTable t =
                FeedingPattern(135, kStep7, {1207, 1208, 1209, 1210, 1211}, 130, 136);
            // The second stage keeps what the first one set.
            t.step = {176, CheckPatternStep::Reset::Never, {}};
            return std::make_unique<CCheckPatternPage>(context, t);
        }
        case 136: {
            PrintingTable t;
            t.content = Content(136, kStep8,
                                {T(1213, kPrintHeading), T(1214, 426, 5), T(1215, kAfterPrinting)},
                                {}, 135, 132);
            t.content.picture = Picture({206});
            t.content.markOnNext = true;
            return std::make_unique<CPrintingPage>(context, t);
        }
        case 132: {
            ValueEntryTable t;
            // The last page leads to kStartPage and reports doneMessage 443 instead of using a
            // result page.
            t.content = Content(132, kStep9, {T(1217, 427, 2), T(1218, kFindPattern, 2)}, {}, 136,
                                kStartPage);
            t.content.markOnNext = true;
            // Four combos, 1219 to 1222, with labels 1223 to 1226 showing strings 435 to 438, all
            // filled from kPlatenList.
            for (std::uint16_t i = 0; i < 4; ++i) {
                t.combos.push_back({static_cast<std::uint16_t>(1219 + i),
                                    T(static_cast<std::uint16_t>(1223 + i), 435u + i),
                                    Items(kPlatenList), false});
            }
            t.step.update = UpdateBeltPitch;
            t.step.doneMessage = 443;
            t.example = &kImpactExam3;
            return std::make_unique<CValueEntryPage>(context, t);
        }
        default:
            return nullptr;
    }
}

// ---- Same-colour heads position adjustment (156, 150 to 155) ----

std::unique_ptr<hv::ui::PropertyPage> SamePage(std::uint16_t id, const PageContext& context) {
    switch (id) {
        case 156:
            return std::make_unique<CConfirmationPage>(context,
                                                       Confirmation(156, 390, 391, 12, 392, 150));
        case 150: {
            SelectionTable t;
            t.content = Content(150, kStep2, {T(1071, 393, 2), T(1072, 296, 3)}, {}, 156, 151);
            t.content.returnTo = 155;
            // These are the head-0, head-2 and head-4 radios of HeadChoices; the third is the one
            // with the flag set.
            t.choices = {
                {1011, 249, 1001, false}, {1013, 250, 1003, false}, {1015, 251, 1005, true}};
            // Choice 0 is the colour pair (head 0), 1 the white pair (head 2).
            t.step.done = [](const WizardState& s, int pair) {
                // Pair 1 maps to head 2, pair 2 to head 4.
                return HeadFlag(s.positionDone, 2 * pair);
            };
            // PreselectHeadPair yields a head; integer halving turns head 2 into choice 1 and head
            // 4 into choice 2.
            t.step.preselect = [](const WizardState& s, int) { return PreselectHeadPair(s) / 2; };
            t.step.store = [](WizardState& s, int choice) {
                // Choice 2 is not stored, so positionHead keeps its last value.
                if (choice == 0 || choice == 1) {
                    s.positionHead = 2 * choice;
                }
            };
            t.clearsPrevious = true;
            return std::make_unique<CSelectionPage>(context, t);
        }
        case 151: {
            CheckPatternTable t;
            t.content = Content(
                151, kStep3,
                {T(1074, kCheckHeading), V(1075, {300, 303, 302}, 6), T(1077, kWaitForSend, 2)},
                {T(1079, 394, 7, Look::Small), T(1078, kAutoErase, 2)}, 150, 152);
            t.content.picture = Picture({199, 201, 190});
            t.content.variant = PairVariant;
            t.content.markOnBack = true;
            t.step = {179, CheckPatternStep::Reset::WhenTicked,
                      [](PrinterOperations& p) { return p.ResetHeadsAlignment(); }};
            // The jobs cover heads 0, 2 and 4, in PairVariant's order.
            t.jobs = {HeadPositionJob(0), HeadPositionJob(2), HeadPositionJob(4)};
            return std::make_unique<CCheckPatternPage>(context, t);
        }
        case 152: {
            PrintingTable t;
            t.content = Content(
                152, kStep4,
                {T(1082, kPrintHeading), V(1083, {395, 396, 397}, 5), T(1084, kAfterPrinting)}, {},
                151, 153);
            t.content.picture = Picture({200, 198, 191});
            t.content.variant = PairVariant;
            return std::make_unique<CPrintingPage>(context, t);
        }
        case 153: {
            ValueEntryTable t;
            t.content = Content(153, kStep5, {T(1086, 359), T(1087, kFindPattern, 2)},
                                {T(1088, kNextHintText)}, 152, 154);
            t.content.returnTo = 155;
            // Only combo 1092 is shown here, unlike the two-combo layout of page 115.
            t.combos = {{1092, T(1090, 398), Items(kHeadPositionList), false}};
            t.step.update = UpdateHeadPosition;
            t.example = &kSameExam1;
            return std::make_unique<CValueEntryPage>(context, t);
        }
        case 154: {
            ReprintTable t;
            t.content = Content(
                154, kStep6,
                {T(1094, kReprintHeading), V(1095, {321, 323, 322}, 6), T(1097, kAfterPrinting)},
                {}, 153, 155);
            t.content.picture = Picture({200, 198, 191});
            t.content.variant = PairVariant;
            return std::make_unique<CReprintPage>(context, t);
        }
        case 155: {
            ResultTable t;
            t.content =
                Content(155, kStep7,
                        {T(1096, kResultHeading), T(1099, kMiddleThree, 2), T(1101, kNextHintText)},
                        {T(1102, kRestartStep2, 2, Look::Bold)}, 154, 0);
            t.hintControl = 1101;
            t.returnText = kReturnStep2;
            t.valueEntryPage = 153;
            t.returnPage = 150;
            t.next = [](CYuktPage& page) { return FinishHeadPosition(page.Context(), &page); };
            t.example = &kSameExam1;
            return std::make_unique<CResultPage>(context, t);
        }
        default:
            return nullptr;
    }
}

}  // namespace

std::unique_ptr<hv::ui::PropertyPage> MakeAdjustmentPage(std::uint16_t dialogId,
                                                         const PageContext& context) {
    using Maker = std::unique_ptr<hv::ui::PropertyPage> (*)(std::uint16_t, const PageContext&);
    // The five dialog-id ranges do not overlap, and each maker returns null outside its own range,
    // so the first non-null page is the only match.
    for (const Maker make : {ColourPage, FiringPage, AlignmentPage, PlatenPage, SamePage}) {
        if (auto page = make(dialogId, context)) {
            return page;
        }
    }
    return nullptr;
}

const ExampleTable* AdjustmentExample(std::uint16_t dialogId) {
    // The dialog ids of these tables are all distinct; an id found in none of them gives null.
    for (const ExampleTable* t : {&kColorExam1, &kFireExam1, &kFireExam2, &kPosExam1, &kPosExam2,
                                  &kImpactExam1, &kImpactExam2, &kImpactExam3, &kSameExam1}) {
        if (t->dialogId == dialogId) {
            return t;
        }
    }
    return nullptr;
}

}  // namespace maintenance
