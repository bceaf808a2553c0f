/*
 * Turns the selected item indexes of the adjustment pages' combo boxes into the signed numbers the
 * printer operations take, and checks the alignment's X range. It also picks heads and built-in
 * job ids, and ends the head procedures. Shown<N> checks the first N indexes against a ValueList
 * and maps them to shown numbers. Every Update function calls it first and returns
 * kInvalidArgument before any printer call when it fails. Byte narrows each signed number to one
 * byte. FinishFiringHead and FinishHeadPosition mark the current head in the shared wizard state
 * before Finish decides where the wizard goes.
 */
#include "adjustments.h"

#include <array>

#include "lang.h"
#include "page.h"
#include "platform/ui/dialog.h"
#include "platform/ui/prompts.h"
#include "printer_data.h"

namespace maintenance {
namespace {

// Pages the head procedures return to while heads remain, and the messages shown once every head
// is done.
constexpr int kFiringSelectionPage = 104;
constexpr int kPositionSelectionPage = 150;
constexpr std::uint32_t kFiringDoneMessage = 332;
constexpr std::uint32_t kPositionDoneMessage = 401;

// One byte, two's complement, as the printer takes signed steps.
std::uint8_t Byte(int v) {
    // Negative numbers keep their low byte: Byte(-2) is 0xFE, Byte(4) stays 4.
    return static_cast<std::uint8_t>(v);
}

// The shown numbers of the first N selected items (a page's hidden combos may follow);
// nothing when there are fewer or an index does not fit.
template <std::size_t N>
std::optional<std::array<int, N>> Shown(const ValueList& list, std::span<const int> indexes) {
    // Extra indexes past N are allowed; too few, for example three for a four-combo page, refuse
    // the whole update.
    if (indexes.size() < N) {
        return std::nullopt;
    }
    std::array<int, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        // Both ends are checked: for kColourAdjustmentList (count 9), index 9 and index -1 are
        // refused.
        if (indexes[i] < 0 || indexes[i] >= list.count) {
            return std::nullopt;
        }
        // ShownAt gives first + step * index: kPlatenList index 7 gives 10 - 7 = 3.
        out[i] = list.ShownAt(indexes[i]);
    }
    return out;
}

// Only when allDone is the message shown, owned by page, and the start page returned. Otherwise
// selectionPage is also stored as previousPage in the shared state.
int Finish(const PageContext& context, hv::ui::Dialog* page, bool allDone, std::uint32_t message,
           int selectionPage) {
    if (allDone) {
        ShowLangMessage(message, page);
        return kStartPage;
    }
    context.state.previousPage = selectionPage;
    return selectionPage;
}

}  // namespace

// Digits and signs are ASCII, so each char widens directly into one UTF-16 unit. Zero and
// negatives get no '+': kPlatenList index 9 shows "+1", index 11 "-1".
std::u16string ValueList::TextAt(int index) const {
    const int v = ShownAt(index);
    std::string text = std::to_string(v);
    if (plusSign && v > 0) {
        text.insert(text.begin(), '+');
    }
    return std::u16string(text.begin(), text.end());
}

// Works on the index alone: index 0 gives 4, index 4 gives 0, index 8 gives -4.
int FiringValueAt(int index) {
    return 4 - index;
}

int UpdateColourAdjustment(PrinterOperations& printer, std::span<const int> indexes) {
    const auto v = Shown<1>(kColourAdjustmentList, indexes);
    if (!v) {
        return kInvalidArgument;
    }
    // Head A gets the number and head B its negative: index 2 shows -2 and is sent as 0xFE and 2.
    return printer.UpdateVRatingAdjustment(Byte((*v)[0]), Byte(-(*v)[0]));
}

int UpdateFiring(PrinterOperations& printer, std::span<const int> indexes) {
    if (!Shown<4>(kFiringList, indexes)) {
        return kInvalidArgument;
    }
    // The shown numbers are only checked here; the firing values come from the raw indexes through
    // FiringValueAt.
    const auto w = [&](std::size_t combo) { return FiringValueAt(indexes[combo]); };
    // Indexes {4, 3, 2, 1} give values 0, 1, 2, 3, which are passed as 2, 3, 1, 0.
    return printer.UpdateFiringAdjustment(w(2), w(3), w(1), w(0));
}

int UpdateCarriageRoundTrip(PrinterOperations& printer, std::span<const int> indexes) {
    const auto v = Shown<2>(kPlatenList, indexes);
    if (!v) {
        return kInvalidArgument;
    }
    // Indexes 7 and 12 show +3 and -2, passed as 3 and 0xFE.
    return printer.UpdateCarriageRoundTripCorrection(Byte((*v)[0]), Byte((*v)[1]));
}

int UpdateBeltPitch(PrinterOperations& printer, std::span<const int> indexes) {
    const auto v = Shown<4>(kPlatenList, indexes);
    if (!v) {
        return kInvalidArgument;
    }
    // Indexes {0, 6, 11, 20} show 10, 4, -1, -10, passed as 10, 4, 0xFF, 0xF6.
    return printer.UpdateBeltPitchCorrection(Byte((*v)[0]), Byte((*v)[1]), Byte((*v)[2]),
                                             Byte((*v)[3]));
}

int UpdateHeadPosition(PrinterOperations& printer, std::span<const int> indexes) {
    const auto v = Shown<1>(kHeadPositionList, indexes);
    if (!v) {
        return kInvalidArgument;
    }
    // The wait cursor lasts until the function returns, so it covers the printer call. The number
    // goes as an int without Byte: index 11 sends -3.
    hv::ui::WaitCursor wait;
    return printer.UpdateHeadsAlignment((*v)[0]);
}

// The int16 is promoted, so the sum is taken in int: 60 + 64 + 4 = 128 is refused, and 60 + 64 + 3
// = 127 passes.
bool AlignmentXInRange(std::int16_t storedX, int x) {
    // One unsigned comparison catches both ends: a sum below -64 wraps past 127.
    return static_cast<std::uint32_t>(storedX + 64 + x) <= 127u;
}

int WhiteColourAlignmentNext(const PageContext& context, hv::ui::Dialog* page, int yIndex,
                             int xIndex) {
    hv::ui::WaitCursor wait;
    // Y comes first and X second, matching the order Shown<2> returns them.
    const std::array<int, 2> indexes{yIndex, xIndex};
    const auto yx = Shown<2>(kAlignmentList, indexes);
    if (!yx) {
        context.frame.ShowPrinterError(kInvalidArgument);
        return hv::ui::kStay;
    }
    const int y = (*yx)[0];
    const int x = (*yx)[1];
    // Nothing is read in demonstration mode: both count as 0.
    std::int16_t first = 0;
    std::int16_t storedX = 0;
    // A failed read shows its code and writes nothing.
    if (const int code = context.printer.FetchWhiteColorAlignmentValues(first, storedX);
        code != 0) {
        context.frame.ShowPrinterError(code);
        return hv::ui::kStay;
    }
    // Only the X is range-checked. Y is limited to kAlignmentList's items by Shown.
    if (!AlignmentXInRange(storedX, x)) {
        std::u16string text;
        // When the range message cannot be loaded, no box appears but the page still stays.
        if (LoadLangString(kAlignmentRangeMessage, text) == 0) {
            hv::ui::ShowMessageBox(page, text, kMessageCaption,
                                   hv::ui::mb::kOk | hv::ui::mb::kIconError);
        }
        return hv::ui::kStay;
    }
    // Y is sent negated: a shown Y of -3 goes out as 3.
    if (const int code = context.printer.UpdateWhiteColorAlignment(-y, x); code != 0) {
        context.frame.ShowPrinterError(code);
        return hv::ui::kStay;
    }
    return 0;
}

std::optional<int> HeadFromRadio(int radio, int firstRadio, int offered) {
    // With first radio 1011 and 4 offered, radio 1014 gives head 3. Radio 0 gives a negative head
    // and nothing.
    const int head = radio - firstRadio;
    if (head < 0 || head >= offered) {
        return std::nullopt;
    }
    return head;
}

int FirstHeadNotDone(const HeadFlags& done) {
    // When every flag is set, the loop falls through to head 0.
    for (int head = 0; head < kHeadCount; ++head) {
        if (!HeadFlag(done, head)) {
            return head;
        }
    }
    return 0;
}

int PreselectHeadPair(const WizardState& state) {
    // Heads 0 and 2 stand for the colour and white pairs. Only colour done and white not done
    // yields 2.
    return HeadFlag(state.positionDone, 0) && !HeadFlag(state.positionDone, 2) ? 2 : 0;
}

std::uint16_t FiringJob(int head) {
    // Head 0 gives 167, head 3 gives 170.
    return static_cast<std::uint16_t>(167 + head);
}

std::uint16_t HeadPositionJob(int head) {
    // Heads 0 and 1 share 179, heads 2 and 3 share 180, and any other head gets 181.
    if (head == 0 || head == 1) {
        return 179;
    }
    return head == 2 || head == 3 ? 180 : 181;
}

std::uint16_t AlignmentJob(bool onPaper) {
    return onPaper ? 174 : 173;
}

int FinishFiringHead(const PageContext& context, hv::ui::Dialog* page) {
    // The flag is set before Finish so that the all-done check counts the head just finished.
    SetHeadFlag(context.state.firingDone, context.state.firingHead, true);
    return Finish(context, page, AllFiringHeadsDone(context.state), kFiringDoneMessage,
                  kFiringSelectionPage);
}

int FinishHeadPosition(const PageContext& context, hv::ui::Dialog* page) {
    SetHeadFlag(context.state.positionDone, context.state.positionHead, true);
    return Finish(context, page, AllHeadPositionsDone(context.state), kPositionDoneMessage,
                  kPositionSelectionPage);
}

}  // namespace maintenance
