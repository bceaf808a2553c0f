/*
 * Holds the start page's logic apart from its window. SearchPrinters fills the printer list and
 * keeps the earlier choice; OnSelectionChange then turns the chosen printer's port bits into
 * whether the IP procedure may be picked. SelectProcedure and ApplyVariant keep procedure_ on an
 * enabled radio. OnWizardNext writes the printer into the shared state and returns the chosen
 * procedure's first page. PanelScroll is separate: it clamps the panel's scroll position and
 * aligns it to whole rows.
 */
#include "start_page.h"

#include <algorithm>
#include <array>

#include "page.h"
#include "platform/ui/app.h"
#include "platform/ui/sheet.h"

namespace maintenance {
namespace {

// Panel order, one entry per procedure radio; OnWizardNext looks up firstPage by radio, and
// IsEnabled counts any radio listed here as a procedure.
constexpr std::array<Procedure, 11> kProcedures{{
    {kFiringRadio, 268, 1059, 281, 103},
    {kAlignmentRadio, 269, 1060, 282, 112},
    {kIpRadio, 270, 1061, 283, 142},
    {kLogRadio, 267, 1062, 284, 120},
    {kHeadReplacementRadio, 273, 1063, 285, 122},
    {1054, 274, 1064, 286, 131},
    {1055, 271, 1065, 287, 147},
    {1048, 276, 1066, 288, 144},
    {1049, 277, 1067, 289, 145},
    {1050, 272, 1068, 290, 156},
    {1053, 275, 1069, 291, 159},
}};

constexpr std::uint32_t kCancelCaption = 261;

}  // namespace

// A view of the static table, valid for the whole run.
std::span<const Procedure> Procedures() {
    return kProcedures;
}

int StartPage::SearchPrinters(bool demo, const hvcommon::PrinterServices& services) {
    std::string remembered;
    // The name is remembered only for a valid selection, so the match below can run only after an
    // earlier choice.
    const bool had = selected_ >= 0 && selected_ < static_cast<int>(printers_.size());
    if (had) {
        remembered = printers_[static_cast<std::size_t>(selected_)].name;
    }
    printers_.clear();
    selected_ = -1;
    int result = 0;
    if (demo) {
        // Class 0 carries no port bits, so the selection rule returns nothing for this entry.
        printers_.push_back({hv::ui::ToUtf8(kDemoPrinter), 0});
    } else {
        // The callback appends to printers_ through the pointer; the enumeration's result is
        // returned as it is.
        result = hvcommon::EnumTargetPrinters(hvcommon::kToolsMask, hvcommon::AddFoundPrinter,
                                              &printers_, services);
    }
    if (!printers_.empty()) {
        // By exact name: a prefix search would take "HVQ-9 (Copy 1)" for "HVQ-9".
        const auto same = std::find_if(printers_.begin(), printers_.end(),
                                       [&](const auto& p) { return had && p.name == remembered; });
        selected_ = same == printers_.end() ? 0 : static_cast<int>(same - printers_.begin());
    }
    // Runs the rule so ipEnabled_ and procedure_ match the new selection; the buttons it returns
    // are not used here.
    OnSelectionChange();
    return result;
}

std::optional<unsigned> StartPage::OnSelectionChange() {
    if (selected_ < 0 || selected_ >= static_cast<int>(printers_.size())) {
        ipEnabled_ = true;
        // With no valid entry the IP procedure is offered again and no buttons are returned.
        return 0u;
    }
    const auto bits = printers_[static_cast<std::size_t>(selected_)].printerClass;
    // Checked before the local bit, so a class with both bits counts as a network printer.
    if ((bits & hvcommon::kPortTcpIp) != 0) {
        ipEnabled_ = false;
        if (procedure_ == kIpRadio) {
            procedure_ = kHeadReplacementRadio;
        }
        return hv::ui::wizard::kNext;
    }
    if ((bits & hvcommon::kPortLocal) != 0) {
        ipEnabled_ = true;
        return hv::ui::wizard::kNext;
    }
    // With no port bit, ipEnabled_ keeps its earlier value.
    return std::nullopt;
}

void StartPage::SelectPrinter(int index) {
    // Out-of-range indices are ignored and the rule does not run.
    if (index >= 0 && index < static_cast<int>(printers_.size())) {
        selected_ = index;
        OnSelectionChange();
    }
}

void StartPage::ApplyVariant(bool variantK) {
    alignmentEnabled_ = !variantK;
    if (variantK && procedure_ == kAlignmentRadio) {
        procedure_ = kFiringRadio;
    }
}

// A radio not in the table is never enabled.
bool StartPage::IsEnabled(int radio) const {
    if (radio == kIpRadio) {
        return ipEnabled_;
    }
    if (radio == kAlignmentRadio) {
        return alignmentEnabled_;
    }
    return std::any_of(kProcedures.begin(), kProcedures.end(),
                       [radio](const Procedure& p) { return p.radio == radio; });
}

void StartPage::SelectProcedure(int radio) {
    if (IsEnabled(radio)) {
        procedure_ = radio;
    }
}

int StartPage::OnWizardNext(const PageContext& context) {
    // With no valid selection, -1 is returned before the shared state is touched.
    if (selected_ < 0 || selected_ >= static_cast<int>(printers_.size())) {
        return -1;
    }
    const auto& printer = printers_[static_cast<std::size_t>(selected_)];
    const std::u16string name = hv::ui::FromUtf8(printer.name);
    // A new name or class clears head progress; the stored values are overwritten only after the
    // comparison.
    if (name != context.state.printerName || printer.printerClass != context.state.printerClass) {
        ClearHeadProgress(context.state);
        context.state.hasWhiteHeads = 1;
    }
    context.state.printerName = name;
    context.state.printerClass = printer.printerClass;
    const auto p = std::find_if(kProcedures.begin(), kProcedures.end(),
                                [this](const Procedure& e) { return e.radio == procedure_; });
    if (p == kProcedures.end()) {
        return -1;
    }
    if (procedure_ == kIpRadio) {
        // On a failed read the page stays and the error shows, and previousPage and the Cancel
        // text remain unchanged.
        if (const int code = context.printer.FetchIpAddressConfiguration(); code != 0) {
            context.frame.ShowPrinterError(code);
            return -1;
        }
    }
    context.state.previousPage = 101;
    context.frame.SetCancelButtonText(kCancelCaption);
    return p->firstPage;
}

int PanelScroll::Scroll(Code code, int thumb) {
    int target = position_;
    switch (code) {
        case Code::LineUp:
            target -= line_;
            break;
        case Code::LineDown:
            target += line_;
            break;
        case Code::PageUp:
            target -= page_;
            break;
        case Code::PageDown:
            target += page_;
            break;
        case Code::Top:
            target = 0;
            break;
        case Code::Bottom:
            // range_ is the target for Bottom; MoveTo then clamps it to range_ minus page_.
            target = range_;
            break;
        case Code::ThumbTrack:
        case Code::ThumbPosition:
            target = thumb;
            break;
    }
    return MoveTo(target);
}

int PanelScroll::Show(int top, int bottom) {
    // On whole lines, so that no row shows cut at the top.
    if (top < position_ || bottom - top > page_) {
        return MoveTo(top - top % line_);
    }
    if (bottom > position_ + page_) {
        const int need = bottom - page_;
        // Rounds up to a line. For example, with position 30, page 100 and band 150 to 180: need
        // is 80, which rounds to 90, a move of 60.
        return MoveTo((need + line_ - 1) / line_ * line_);
    }
    return 0;
}

int PanelScroll::MoveTo(int target) {
    // max(0, ...) keeps a panel that fits (range 80, page 100) at 0.
    target = std::clamp(target, 0, std::max(0, range_ - page_));
    const int moved = target - position_;
    position_ = target;
    return moved;
}

}  // namespace maintenance
