#include "check_pattern_page.h"

#include "sheet.h"

namespace maintenance {

int CheckPatternNext(CYuktSheet& sheet, const CheckPatternStep& step, bool resetTicked) {
    const bool reset = step.reset == CheckPatternStep::Reset::Always ||
                       (step.reset == CheckPatternStep::Reset::WhenTicked && resetTicked);
    int code = reset && step.resetValues ? step.resetValues(sheet) : 0;
    // A failed reset sends nothing: the print would judge the old values.
    if (code == 0) {
        code = sheet.PrintCheckPattern(step.job);
    }
    if (code != 0) {
        sheet.ShowPrinterError(code);
        return -1;
    }
    return 0;
}

}  // namespace maintenance
