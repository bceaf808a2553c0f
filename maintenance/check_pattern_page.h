// The check-pattern page kind: Next resets the procedure's values when it asks for it, then
// sends the procedure's built-in job; a failure is shown and the operator stays.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "page_kind.h"

namespace maintenance {

struct PageContext;

struct CheckPatternStep {
    std::uint16_t job = 0;
    enum class Reset { Never, Always, WhenTicked } reset = Reset::Never;
    // The procedure's reset wrapper: 0 or a printer code.
    std::function<int(PrinterOperations&)> resetValues{};
};

// 0 to go on to the next page, -1 to stay (after the printer message).
int CheckPatternNext(const PageContext& context, const CheckPatternStep& step, bool resetTicked);

// Texts: heading 297, the placement instructions (by variant), 305 in content.texts; the note
// and 246 in content.below. The jobs by variant replace step.job when given. With
// Reset::WhenTicked the page shows checkbox 1080 (355) between the two, and its explanation
// is the first text of content.below.
struct CheckPatternTable {
    PageContent content{};
    CheckPatternStep step{};
    std::vector<std::uint16_t> jobs{};
};

class CCheckPatternPage : public CKindPage {
  public:
    CCheckPatternPage(const PageContext& context, const CheckPatternTable& table);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    std::uint16_t job() const;

  private:
    CheckPatternTable table_;
};

}  // namespace maintenance
