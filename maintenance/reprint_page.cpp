/*
 * Builds the reprint page from its table's content; activating it offers Next alone.
 */
#include "reprint_page.h"

#include "platform/ui/sheet.h"

namespace maintenance {

CReprintPage::CReprintPage(const PageContext& context, const ReprintTable& table)
    : CKindPage(context, table.content, LayoutKindPage(table.content, {})) {}

bool CReprintPage::OnSetActive() {
    Activate();
    AskButtons(hv::ui::wizard::kNext);
    return true;
}

}  // namespace maintenance
