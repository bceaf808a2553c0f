// Display texts of a loaded job, one per information item (keyed by the item's label text),
// the rows of the details list and where the main dialog's information rows go.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "viewer/znp_file.h"

namespace viewer::dlg {

// Label text ids of the items (the rows of viewer::kDetailSettings name their own).
namespace item {
inline constexpr int kJobName = 519;
inline constexpr int kDate = 520;
inline constexpr int kPlatenSize = 522;
inline constexpr int kResolution = 523;
inline constexpr int kSelectInk = 524;
inline constexpr int kHighlight = 525;
inline constexpr int kMask = 526;
inline constexpr int kPrintTime = 527;
inline constexpr int kWhiteness = 528;
inline constexpr int kColourInkVolume = 529;
inline constexpr int kDoublePrinting = 530;
inline constexpr int kBackgroundBlack = 531;
inline constexpr int kColourMultiplePass = 533;
inline constexpr int kColourInk = 534;
inline constexpr int kWhiteInk = 535;
inline constexpr int kPrint = 536;
inline constexpr int kTransparentColour = 537;
inline constexpr int kTolerance = 538;
inline constexpr int kMinimumWhiteness = 539;
inline constexpr int kChokeWidth = 540;
inline constexpr int kPause = 541;
inline constexpr int kMode = 580;
inline constexpr int kInterval = 584;  // follows 585 or 541
inline constexpr int kTwoLayerWhite = 585;
inline constexpr int kPlatenHeight = 588;
inline constexpr int kPrintingMethod = 604;
inline constexpr int kWhiteMultiplePass = 610;
inline constexpr int kWhiteInkVersion = 611;
}  // namespace item

class JobInfoView {
  public:
    explicit JobInfoView(const viewer::JobSettings& job) : job_(job) {}

    bool colour() const { return (job_.inkFlags & 0xF0) != 0; }
    bool white() const { return (job_.inkFlags & 0x0F) != 0; }
    bool both() const { return colour() && white(); }
    bool blackOnly() const { return job_.inkFlags == 16 && job_.colourModeBit1 != 0; }
    bool roll() const { return job_.inkLayout == 3; }

    // The value text of an item; `intervalOf` names the item whose interval 584 is asked.
    std::u16string Text(int labelId, int intervalOf = 0) const;
    // 610 for a roll job without colour, else 533.
    int MultiplePassLabel() const;
    // The print-time base (hundredths of the print-time unit).
    int PrintTimeBase() const;

    using Row = std::pair<std::u16string, std::u16string>;
    // The details list, label and value per row; empty rows separate the groups.
    std::vector<Row> DetailRows() const;

  private:
    std::u16string OnOff(bool on) const;
    const viewer::JobSettings& job_;
};

// One information row of the main dialog: value control and its label text's item.
struct InfoField {
    int control;
    int labelId;
};
// The value controls that UpdateInfoTexts fills, in order.
const std::vector<InfoField>& MainInfoFields();

// Where LayoutInfoRows puts a control: hidden, only shown, or shown and moved to `top`.
struct RowPlace {
    int control;
    bool visible;
    bool moved;
    int top;
};
// The rows stacked under the first label (whose top is `firstTop`) for a white job or a
// colour-only one, with the dialog scale s.
std::vector<RowPlace> PlaceInfoRows(bool whiteLayout, double scale, int firstTop);

}  // namespace viewer::dlg
