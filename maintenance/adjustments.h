// The adjustment procedures' numbers and decisions: the value lists of their combo boxes, what
// a chosen item sends through the printer operations, which head a selection page offers first,
// which job a check-pattern page sends, and how the last page of a head procedure ends.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "wizard_state.h"

namespace hv::ui {
class Dialog;
}

namespace maintenance {

struct PageContext;
class PrinterOperations;

// A combo box of numbers: item 0 shows `first`, each next item `step` more.
struct ValueList {
    int first;
    int step;
    int count;
    bool plusSign;  // positive numbers written with their sign

    int middle() const { return count / 2; }
    int ShownAt(int index) const { return first + step * index; }
    std::u16string TextAt(int index) const;
};

inline constexpr ValueList kColourAdjustmentList{-4, 1, 9, true};  // "-4" .. "+4"
inline constexpr ValueList kFiringList{1, 1, 9, false};            // "1" .. "9"
inline constexpr ValueList kPlatenList{10, -1, 21, true};          // "+10" .. "-10"
inline constexpr ValueList kAlignmentList{6, -1, 13, false};       // "6" .. "-6"
inline constexpr ValueList kHeadPositionList{8, -1, 17, true};     // "+8" .. "-8"
inline constexpr ValueList kVRatingList{1, 1, 17, false};          // "1" .. "17"

// The firing value of an item: "1" is +4, "5" is 0, "9" is -4.
int FiringValueAt(int index);

// Value-entry updates: the selected item indexes of the page's combo boxes in control-id order
// (hidden ones after the used ones are ignored); 0 or the wrapper's code. A missing index or one
// outside its list is refused with 1000 before any call.
// Head A gets the chosen number, head B its negative (combo 1029).
int UpdateColourAdjustment(PrinterOperations& printer, std::span<const int> indexes);
// Combos 1029 to 1032; the wrapper takes them in the order 1031, 1032, 1030, 1029.
int UpdateFiring(PrinterOperations& printer, std::span<const int> indexes);
// FWD (1037), then RVS (1038).
int UpdateCarriageRoundTrip(PrinterOperations& printer, std::span<const int> indexes);
// Combos 1219 to 1222 in order.
int UpdateBeltPitch(PrinterOperations& printer, std::span<const int> indexes);
// Combo 1092, for the position head's pair.
int UpdateHeadPosition(PrinterOperations& printer, std::span<const int> indexes);

// Whether the stored X alignment plus the chosen X stays within the printer's -64 to 63.
bool AlignmentXInRange(std::int16_t storedX, int x);
inline constexpr std::uint32_t kAlignmentRangeMessage = 368;
// Next on the alignment's value page: combos Y (1091) and X (1092). Reads the stored values,
// refuses an X out of range with message 368 in an error box owned by `page`, then writes.
// 0 to go on, -1 to stay (any message already shown).
int WhiteColourAlignmentNext(const PageContext& context, hv::ui::Dialog* page, int yIndex,
                             int xIndex);

// Head numbers of a radio group whose first radio stands for head 0; nothing for a radio
// outside the offered heads (the special heads' radios are never offered).
std::optional<int> HeadFromRadio(int radio, int firstRadio, int offered);
// The first of the offered heads that is not done, else head 0.
int FirstHeadNotDone(const HeadFlags& done);
// The white pair when the colour pair is done and the white one is not, else the colour pair.
int PreselectHeadPair(const WizardState& state);

// Built-in jobs by head and background.
std::uint16_t FiringJob(int head);         // 167 .. 172
std::uint16_t HeadPositionJob(int head);   // 179 colour, 180 white, 181 special
std::uint16_t AlignmentJob(bool onPaper);  // 173 T-shirt, 174 black paper

// Next on the last page of a head procedure: the head is done; when every head is, the
// completion message and the start page; otherwise back to the selection page, which then
// offers the next head.
int FinishFiringHead(const PageContext& context, hv::ui::Dialog* page);
int FinishHeadPosition(const PageContext& context, hv::ui::Dialog* page);

}  // namespace maintenance
