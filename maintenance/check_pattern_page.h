// The check-pattern page kind: Next resets the procedure's values when it asks for it, then
// sends the procedure's built-in job; a failure is shown and the operator stays.
#pragma once

#include <cstdint>
#include <functional>

namespace maintenance {

class CYuktSheet;

struct CheckPatternStep {
    std::uint16_t job = 0;
    enum class Reset { Never, Always, WhenTicked } reset = Reset::Never;
    // The procedure's reset wrapper: 0 or a printer code.
    std::function<int(CYuktSheet&)> resetValues;
};

// 0 to go on to the next page, -1 to stay (after the printer message).
int CheckPatternNext(CYuktSheet& sheet, const CheckPatternStep& step, bool resetTicked);

}  // namespace maintenance
