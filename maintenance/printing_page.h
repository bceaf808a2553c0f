// The printing page kind: what the printer's panel shows and that its Print button prints the
// pattern just sent. No printer operation; Back and Next.
#pragma once

#include "page_kind.h"

namespace maintenance {

// Texts: heading 307, the panel and Print button instructions (by variant), 315; picture.
struct PrintingTable {
    PageContent content{};
};

class CPrintingPage : public CKindPage {
  public:
    CPrintingPage(const PageContext& context, const PrintingTable& table);
};

}  // namespace maintenance
