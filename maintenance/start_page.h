// The start page's logic (dialog 101 with its procedure panel, dialog 102), kept apart from its
// window so that printer selection, the procedure menu and the panel scrolling are testable
// headless.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/printers.h"

namespace maintenance {

struct PageContext;

// Controls of the start page.
inline constexpr int kPrinterList = 1042;
inline constexpr int kSearchButton = 1043;
inline constexpr int kVariantK = 1007;
inline constexpr int kVariantM = 1008;
// Procedure radios.
inline constexpr int kFiringRadio = 1051;
inline constexpr int kAlignmentRadio = 1052;
inline constexpr int kIpRadio = 1046;
inline constexpr int kLogRadio = 1047;
inline constexpr int kHeadReplacementRadio = 1045;

struct Procedure {
    int radio;
    std::uint32_t text;
    int description;
    std::uint32_t descriptionText;
    int firstPage;
};

// The panel's procedures, top to bottom.
std::span<const Procedure> Procedures();

inline constexpr char16_t kDemoPrinter[] = u"Virtual printer";

class StartPage {
  public:
    // Refills the list: the demonstration entry, or the printers the tools may address. The
    // entry selected before is selected again by its exact name, else the first entry; then the
    // selection rule runs. The enumeration's result.
    int SearchPrinters(bool demo, const hvcommon::PrinterServices& services = {});
    // The selection rule on the selected entry: the buttons to post (Next, or none for an empty
    // list), nothing when the entry has no port kind (the demonstration entry).
    std::optional<unsigned> OnSelectionChange();
    void SelectPrinter(int index);
    // The hidden variant radios: with the K variant the alignment procedure is not offered.
    void ApplyVariant(bool variantK);
    // A click on a procedure radio; disabled ones take no click.
    void SelectProcedure(int radio);
    // Next: stores the printer in the wizard state (clearing the head progress on a change of
    // printer or class) and gives the procedure's first page, or -1 when the IP configuration
    // cannot be read.
    int OnWizardNext(const PageContext& context);

    const std::vector<hvcommon::FoundPrinter>& printers() const { return printers_; }
    int selected() const { return selected_; }
    int procedure() const { return procedure_; }
    bool IsEnabled(int radio) const;

  private:
    std::vector<hvcommon::FoundPrinter> printers_;
    int selected_ = -1;
    int procedure_ = kHeadReplacementRadio;
    bool ipEnabled_ = true;
    bool alignmentEnabled_ = true;
};

// The panel's vertical scroll bar: range 0 to the full height, one page the visible height,
// one line a procedure's row (a notch of the wheel, an arrow of the bar).
class PanelScroll {
  public:
    enum class Code { LineUp, LineDown, PageUp, PageDown, Top, Bottom, ThumbTrack, ThumbPosition };
    PanelScroll(int fullHeight, int visibleHeight, int line = 1)
        : range_(fullHeight), page_(visibleHeight), line_(std::max(1, line)) {}
    // Moves and clamps to [0, range - page]; the content moves by the change returned.
    int Scroll(Code code, int thumb = 0);
    // Moves by as few whole lines as show the band [top, bottom) (its top when it is taller than
    // a page).
    int Show(int top, int bottom);
    int position() const { return position_; }

  private:
    int MoveTo(int target);

    int range_;
    int page_;
    int line_;
    int position_ = 0;
};

}  // namespace maintenance
