/*
 * Runs the two pages of the head replacement procedure, which alternate until every head is done.
 * The selection page shows each head's done or not-done status and preselects the first head not
 * done. Its Next reads the V-ratings from the printer and records the chosen head in the sheet
 * state. The information page takes the head's serial number, either typed or scanned as serial,
 * space and rating, together with a V-rating from the list. Its Next checks the serial against the
 * head, writes the serial and the V-rating to the printer, and marks the head done. When every
 * head's flag is set, the procedure finishes with the all-heads message.
 */
#include "head_replacement.h"

#include "adjustments.h"
#include "lang.h"
#include "platform/ui/sheet.h"
#include "selection_page.h"

namespace maintenance {
namespace {

namespace rs = hv::resources;
namespace wiz = hv::ui::wizard;

// These ids are the pages' template ids and also the values that OnWizardNext and OnWizardBack
// return to move between the pages.
constexpr std::uint16_t kSelectionPage = 122;
constexpr std::uint16_t kInformationPage = 123;
constexpr std::uint32_t kAllHeadsSetMessage = 410;
// Head names are consecutive text ids: head i uses 252 + i, for both the radios and the
// information page's head name.
constexpr std::uint32_t kFirstHeadName = 252;
constexpr std::uint32_t kTitleStep1 = 227;
constexpr std::uint32_t kTitleStep2 = 228;
constexpr int kHeadRadios = 6;
constexpr int kTitle1 = 1287;
constexpr int kHeading1 = 1290;
constexpr int kPrompt1 = 1288;
constexpr int kTitle2 = 1300;
constexpr int kHeading2 = 1301;
constexpr int kPrompt2 = 1302;
constexpr int kHeadLabel = 1304;
constexpr int kSerialLabel = 1306;
constexpr int kVRatingLabel = 1303;

// Matches uppercase only; NormaliseSerial uppercases a serial before IsSerialOfHead checks it.
bool IsAsciiLetter(char16_t c) {
    return c >= u'A' && c <= u'Z';
}

constexpr std::uint32_t kRadio = rs::style::kTabStop;
constexpr std::uint32_t kHiddenRadio = rs::style::kHidden;

// Wizard pages are 317 x 193 dialog units.
constexpr rs::ControlTemplate kSelectionControls[] = {
    {kTitle1, rs::ControlKind::Static, 7, 7, 303, 10, 0, u"Step 1:"},
    {kHeading1, rs::ControlKind::Static, 7, 22, 303, 10, 0, u"Specify the replaced head."},
    {kPrompt1, rs::ControlKind::Static, 7, 40, 303, 10, 0, u"Select the replaced head."},
    {kFirstHeadRadio, rs::ControlKind::RadioButton, 24, 58, 120, 10, kRadio | rs::style::kGroup,
     u"A"},
    {kFirstHeadRadio + 1, rs::ControlKind::RadioButton, 24, 74, 120, 10, 0, u"B"},
    {kFirstHeadRadio + 2, rs::ControlKind::RadioButton, 24, 90, 120, 10, 0, u"C"},
    {kFirstHeadRadio + 3, rs::ControlKind::RadioButton, 24, 106, 120, 10, 0, u"D"},
    {kFirstHeadRadio + 4, rs::ControlKind::RadioButton, 24, 122, 120, 10, kHiddenRadio, u"E"},
    {kFirstHeadRadio + 5, rs::ControlKind::RadioButton, 24, 138, 120, 10, kHiddenRadio, u"F"},
    {kFirstHeadStatus, rs::ControlKind::Static, 160, 59, 100, 10, 0, u""},
    {kFirstHeadStatus + 1, rs::ControlKind::Static, 160, 75, 100, 10, 0, u""},
    {kFirstHeadStatus + 2, rs::ControlKind::Static, 160, 91, 100, 10, 0, u""},
    {kFirstHeadStatus + 3, rs::ControlKind::Static, 160, 107, 100, 10, 0, u""},
    {kFirstHeadStatus + 4, rs::ControlKind::Static, 160, 123, 100, 10, rs::style::kHidden, u""},
    {kFirstHeadStatus + 5, rs::ControlKind::Static, 160, 139, 100, 10, rs::style::kHidden, u""},
};

constexpr rs::ControlTemplate kInformationControls[] = {
    {kTitle2, rs::ControlKind::Static, 7, 7, 303, 10, 0, u"Step 2:"},
    {kHeading2, rs::ControlKind::Static, 7, 22, 303, 10, 0, u"Configure the head information."},
    {kPrompt2, rs::ControlKind::Static, 7, 38, 303, 40, 0, u""},
    {kHeadLabel, rs::ControlKind::Static, 24, 90, 90, 10, 0, u"Head Selection :"},
    {kHeadName, rs::ControlKind::Static, 120, 90, 150, 10, 0, u""},
    {kSerialLabel, rs::ControlKind::Static, 24, 110, 90, 10, 0, u"Serial No. :"},
    {kSerialEdit, rs::ControlKind::Edit, 120, 108, 110, 12,
     rs::style::kTabStop | rs::style::kBorder, u""},
    {kVRatingLabel, rs::ControlKind::Static, 24, 130, 90, 10, 0, u"V-rating :"},
    {kVRatingCombo, rs::ControlKind::ComboDropList, 120, 128, 50, 150, rs::style::kTabStop,
     nullptr},
};

constexpr rs::DialogTemplate kSelectionTemplate{
    kSelectionPage, 317, 193, rs::dialog_style::kChild, u"", 8, kSelectionControls};
constexpr rs::DialogTemplate kInformationTemplate{
    kInformationPage, 317, 193, rs::dialog_style::kChild, u"", 8, kInformationControls};

}  // namespace

// Works on a copy. It maps full-width forms to ASCII and the ideographic space to a space,
// uppercases ASCII letters, then trims ASCII whitespace from both ends. For example, u" 6ca1234 "
// becomes u"6CA1234". A text made only of whitespace gives an empty string.
std::u16string NormaliseSerial(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // Shifts U+FF01..U+FF5E down to U+0021..U+007E; for example, full-width A (U+FF21) becomes
        // U+0041.
        if (c >= 0xFF01 && c <= 0xFF5E) {
            c = static_cast<char16_t>(c - 0xFEE0);  // full-width ASCII forms
        } else if (c == 0x3000) {
            c = u' ';  // ideographic space
        }
        // Runs after the full-width mapping, so full-width lowercase letters are uppercased too.
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
        out.push_back(c);
    }
    // Only ASCII whitespace is trimmed; the ideographic space has already become a plain space by
    // this point.
    const auto first = out.find_first_not_of(u" \t\n\v\f\r");
    if (first == std::u16string::npos) {
        return {};
    }
    const auto last = out.find_last_not_of(u" \t\n\v\f\r");
    return out.substr(first, last - first + 1);
}

// A serial must be exactly seven characters: a letter at index 2 and digits at indexes 3 to 6.
// Heads 0 and 1 also need the prefix 6C, heads 2 and 3 need 6W, and any other head needs two
// letters there. For example, "6CA1234" passes for head 0 but not for head 2.
bool IsSerialOfHead(std::u16string_view s, int head) {
    if (s.size() != 7 || !IsAsciiLetter(s[2])) {
        return false;
    }
    for (std::size_t i = 3; i < 7; ++i) {
        if (!IsDecimalDigit(s[i])) {
            return false;
        }
    }
    if (head == 0 || head == 1) {
        return s[0] == u'6' && s[1] == u'C';
    }
    if (head == 2 || head == 3) {
        return s[0] == u'6' && s[1] == u'W';
    }
    return IsAsciiLetter(s[0]) && IsAsciiLetter(s[1]);
}

std::u16string_view DemoSerial(int head) {
    // Heads 2 and 3 get the 6W serial and all others the 6C one, so the serial shown for heads 0
    // to 3 passes IsSerialOfHead.
    return head == 2 || head == 3 ? u"6WA1234" : u"6CA1234";
}

std::unique_ptr<hv::ui::PropertyPage> MakeHeadReplacementPage(std::uint16_t dialogId,
                                                              const PageContext& context) {
    switch (dialogId) {
        case kSelectionPage:
            return std::make_unique<CVRating1Page>(context);
        case kInformationPage:
            return std::make_unique<CVRating2Page>(context);
        default:
            // Any other dialog id is not one of these pages and gives nullptr.
            return nullptr;
    }
}

CVRating1Page::CVRating1Page(const PageContext& context) : CYuktPage(context, kSelectionTemplate) {}

bool CVRating1Page::OnInitDialog() {
    SetStepHeading(kTitle1, kTitleStep1);
    SetText(kHeading1, 402);
    SetText(kPrompt1, 403);
    for (int i = 0; i < kHeadRadios; ++i) {
        SetText(kFirstHeadRadio + i, kFirstHeadName + static_cast<std::uint32_t>(i));
    }
    return true;
}

bool CVRating1Page::OnSetActive() {
    AskButtons(wiz::kBack | wiz::kNext);
    const PageContext& context = Context();
    // Each status label is refreshed from replacementDone on every activation, so a head finished
    // on the information page shows as done when the operator comes back.
    for (int head = 0; head < kHeadCount; ++head) {
        SetText(kFirstHeadStatus + head,
                HeadFlag(context.state.replacementDone, head) ? kDoneText : kNotDoneText);
    }
    const int head = FirstHeadNotDone(context.state.replacementDone);
    // The first head not yet done is preselected, which lets the operator step through the heads
    // by pressing Next.
    CheckRadioButton(kFirstHeadRadio, kFirstHeadRadio + kHeadRadios - 1, kFirstHeadRadio + head);
    return true;
}

int CVRating1Page::OnWizardBack() {
    return kStartPage;
}

int CVRating1Page::OnWizardNext() {
    const int radio = CheckedRadioButton(kFirstHeadRadio, kFirstHeadRadio + kHeadRadios - 1);
    const std::optional<int> head = HeadFromRadio(radio, kFirstHeadRadio, kHeadCount);
    // With no head radio checked, HeadFromRadio gives nothing and the page stays.
    if (!head) {
        return hv::ui::kStay;
    }
    // What the printer does not send keeps the values it holds before it is read.
    std::array<std::uint8_t, 6> ratings = kVRatingsBeforeFetch;
    // Ratings start from kVRatingsBeforeFetch, and a nonzero result from StayOnError keeps the
    // operator on this page with nothing stored.
    if (StayOnError(Printer().FetchVRatingValues(ratings)) != 0) {
        return hv::ui::kStay;
    }
    // The special heads' values have no slot on these pages.
    StoreVRatings(State(), std::span<const std::uint8_t>(ratings).first(4));
    // The head is recorded only after the fetch succeeded; the information page reads it for the
    // head name, the demonstration serial and the serial check.
    State().replacementHead = *head;
    return kInformationPage;
}

CVRating2Page::CVRating2Page(const PageContext& context)
    : CYuktPage(context, kInformationTemplate) {
    // Every edit of the serial box, typed or scanned, goes through OnSerialChange.
    On(hv::ui::Msg::EditChange, kSerialEdit, [this](const hv::ui::Message&) { OnSerialChange(); });
}

bool CVRating2Page::OnInitDialog() {
    SetStepHeading(kTitle2, kTitleStep2);
    SetText(kHeading2, 404);
    SetText(kPrompt2, 405);
    SetText(kHeadLabel, 409);
    SetText(kSerialLabel, 408);
    SetText(kVRatingLabel, 406);
    if (hv::ui::Control* list = Item(kVRatingCombo)) {
        for (int i = 0; i < kVRatingList.count; ++i) {
            list->AddString(kVRatingList.TextAt(i));
        }
        list->SetCurSel(8);  // "9"
    }
    return true;
}

bool CVRating2Page::OnSetActive() {
    const PageContext& context = Context();
    // Cleared on each activation, so outside demonstration mode Next is withheld until the serial
    // box changes again.
    typed_ = false;
    const int head = context.state.replacementHead;
    SetText(kHeadName, kFirstHeadName + static_cast<std::uint32_t>(head));
    {
        hv::ui::Dialog::SuppressChanges quiet(*this);
        // Demonstration mode prefills a serial that suits the head and offers Next at once;
        // otherwise the box starts empty and only Back is offered.
        SetItemText(kSerialEdit, context.demo.IsOn() ? DemoSerial(head) : u"");
    }
    AskButtons(context.demo.IsOn() ? wiz::kBack | wiz::kNext : wiz::kBack);
    if (hv::ui::Control* list = Item(kVRatingCombo)) {
        // A stored V-rating outside the list selects nothing.
        list->SetCurSel(ReplacementHeadVRating(context.state) - 1);
    }
    return true;
}

void CVRating2Page::OnSerialChange() {
    const std::u16string text = ItemText(kSerialEdit);
    // A scan of serial, space and rating is split at the first space: the box keeps the serial and
    // the rest is searched for in the list from index 0. For example, "6CA1234 9" leaves "6CA1234"
    // in the box and searches for "9".
    if (const auto blank = text.find(u' '); blank != std::u16string::npos) {
        const std::u16string rating = text.substr(blank + 1);
        {
            // The shortened text is set with changes suppressed, the same way the serial box is
            // filled on activation.
            hv::ui::Dialog::SuppressChanges quiet(*this);
            SetItemText(kSerialEdit, text.substr(0, blank));
        }
        hv::ui::Control* list = Item(kVRatingCombo);
        if (list != nullptr && !rating.empty()) {
            // From "2" on, round to "1": a scanned 1 means 10, a scanned 12 means 12.
            list->SetCurSel(list->FindString(0, rating));
        }
        SetFocus(kVRatingCombo);
    }
    // Next is asked for only once per activation, on the first change.
    if (!typed_) {
        typed_ = true;
        AskButtons(wiz::kBack | wiz::kNext);
    }
}

bool CVRating2Page::PreTranslateKey(const hv::ui::KeyEvent& key) {
    // Returning true consumes Enter; false leaves it to the default handling.
    if (key.key != hv::ui::vk::kReturn) {
        return false;
    }
    if (focus() == kSerialEdit) {
        const hv::ui::Control* serial = Item(kSerialEdit);
        const auto [start, end] = serial->selection();
        // With text selected Enter presses the wizard's default button.
        if (start != end) {
            return false;
        }
        // Enter in the serial box moves on to the V-rating list instead of finishing the page.
        SetFocus(kVRatingCombo);
        return true;
    }
    if (focus() == kVRatingCombo) {
        // Enter in the list goes back to the serial box with its text selected, so the next typed
        // or scanned serial replaces it.
        FocusSerial();
        return true;
    }
    return false;
}

void CVRating2Page::FocusSerial() {
    SetFocus(kSerialEdit);
    if (hv::ui::Control* serial = Item(kSerialEdit)) {
        serial->SelectAll();
    }
}

int CVRating2Page::OnWizardBack() {
    return kSelectionPage;
}

int CVRating2Page::OnWizardNext() {
    const PageContext& context = Context();
    const hv::ui::Control* list = Item(kVRatingCombo);
    const int rating = list != nullptr ? list->curSel() : hv::ui::kListError;
    // Nothing is written without a V-rating the operator can see.
    if (rating < 0 || rating >= kVRatingList.count) {
        SetFocus(kVRatingCombo);
        return hv::ui::kStay;
    }
    const std::u16string serial = NormaliseSerial(ItemText(kSerialEdit));
    // A serial that does not fit the head is reported through the same error display as a printer
    // failure and never reaches the printer.
    int code = IsSerialOfHead(serial, context.state.replacementHead) ? 0 : kBadSerial;
    if (code == 0) {
        code = context.printer.UpdatePrintHeadSerialNumber(serial);
    }
    if (code != 0) {
        context.frame.ShowPrinterError(code);
        // After any serial error the focus returns to the serial box with its text selected, ready
        // for a new entry.
        FocusSerial();
        return hv::ui::kStay;
    }
    // The V-rating is written only after the printer accepted the serial; ShownAt turns the list
    // index into the rating that is sent.
    if (StayOnError(context.printer.UpdateVRating(kVRatingList.ShownAt(rating))) != 0) {
        return hv::ui::kStay;
    }
    // A head counts as done only after both writes succeeded.
    SetHeadFlag(context.state.replacementDone, context.state.replacementHead, true);
    for (int head = 0; head < kHeadCount; ++head) {
        // Any head still not done sends the operator back to the selection page, which preselects
        // that head.
        if (!HeadFlag(context.state.replacementDone, head)) {
            return kSelectionPage;
        }
    }
    return FinishProcedure(kAllHeadsSetMessage);
}

}  // namespace maintenance
