/*
 * Lays out the printing page from its table's content alone, adding no rows.
 */
#include "printing_page.h"

namespace maintenance {

CPrintingPage::CPrintingPage(const PageContext& context, const PrintingTable& table)
    : CKindPage(context, table.content, LayoutKindPage(table.content, {})) {}

}  // namespace maintenance
