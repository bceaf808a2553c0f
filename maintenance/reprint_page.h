// The reprint page kind: the changed settings are printed again for the operator to judge.
// No printer operation; Next alone, since going back would undo nothing.
#pragma once

#include "page_kind.h"

namespace maintenance {

// Texts: heading 320, what to place on the platen and to press Print (by variant), 315.
struct ReprintTable {
    PageContent content{};
};

class CReprintPage : public CKindPage {
  public:
    CReprintPage(const PageContext& context, const ReprintTable& table);
    bool OnSetActive() override;
};

}  // namespace maintenance
