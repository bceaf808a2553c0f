/*
 * Implements the check-pattern page. Next may first reset the procedure's values, then sends the
 * page's built-in job; if either fails, a printer message is shown and the page stays. The reset
 * checkbox is laid out and labelled only for Reset::WhenTicked, and it is unticked each time the
 * page becomes active. The job is chosen by variant from the table's list when that list is not
 * empty.
 */
#include "check_pattern_page.h"

#include "platform/ui/sheet.h"

namespace maintenance {

int CheckPatternNext(const PageContext& context, const CheckPatternStep& step, bool resetTicked) {
    const bool reset = step.reset == CheckPatternStep::Reset::Always ||
                       (step.reset == CheckPatternStep::Reset::WhenTicked && resetTicked);
    // With no resetValues function, a requested reset counts as succeeded and code stays 0.
    int code = reset && step.resetValues ? step.resetValues(context.printer) : 0;
    // A failed reset sends nothing: the print would judge the old values.
    if (code == 0) {
        code = context.printer.PrintCheckPattern(step.job);
    }
    if (code != 0) {
        context.frame.ShowPrinterError(code);
        return -1;
    }
    return 0;
}

}  // namespace maintenance

namespace maintenance {
namespace {

namespace rs = hv::resources;

bool OffersReset(const CheckPatternTable& t) {
    return t.step.reset == CheckPatternStep::Reset::WhenTicked;
}

const rs::DialogTemplate& Layout(const CheckPatternTable& t) {
    std::vector<KindRow> rows;
    if (OffersReset(t)) {
        rows.push_back({kResetCheck, rs::ControlKind::CheckBox, 0, 0, 10, rs::style::kTabStop});
    }
    return LayoutKindPage(t.content, rows);
}

}  // namespace

CCheckPatternPage::CCheckPatternPage(const PageContext& context, const CheckPatternTable& table)
    : CKindPage(context, table.content, Layout(table)), table_(table) {}

bool CCheckPatternPage::OnInitDialog() {
    CKindPage::OnInitDialog();
    if (OffersReset(table_)) {
        SetText(kResetCheck, kResetText);
    }
    return true;
}

bool CCheckPatternPage::OnSetActive() {
    CKindPage::OnSetActive();
    CheckButton(kResetCheck, 0);
    return true;
}

std::uint16_t CCheckPatternPage::job() const {
    // An empty jobs list falls back to step.job; otherwise ByVariant chooses from the list.
    return table_.jobs.empty() ? table_.step.job : ByVariant(table_.jobs);
}

int CCheckPatternPage::OnWizardNext() {
    CheckPatternStep step = table_.step;
    step.job = job();
    if (CheckPatternNext(Context(), step, IsChecked(kResetCheck) != 0) != 0) {
        return hv::ui::kStay;
    }
    return CKindPage::OnWizardNext();
}

}  // namespace maintenance
