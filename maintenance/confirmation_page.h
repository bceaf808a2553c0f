// The confirmation page kind, the first page of an adjustment: the operator ticks that the
// procedures it depends on are done before Next is offered.
#pragma once

#include <cstdint>
#include <optional>

#include "page_kind.h"

namespace maintenance {

class ConfirmationPageState {
  public:
    // Reached from the start page: Back alone and the box cleared. Reached with Back from the
    // page after it: nothing changes (nothing to set).
    std::optional<unsigned> OnSetActive(int previousPage);
    // A click on the box: the buttons to post at once.
    unsigned OnToggle(bool ticked);
    bool ticked() const { return ticked_; }

  private:
    bool ticked_ = false;
};

// Texts: the heading 1179 and the explanation 1180 go in content.texts; back is 101.
struct ConfirmationTable {
    PageContent content{};
    std::uint32_t checkText = 0;  // checkbox 1181: the preceding procedures are done
};

class CConfirmationPage : public CKindPage {
  public:
    CConfirmationPage(const PageContext& context, const ConfirmationTable& table);
    bool OnInitDialog() override;
    bool OnSetActive() override;

  private:
    ConfirmationTable table_;
    ConfirmationPageState state_;
};

}  // namespace maintenance
