#include "printing_page.h"

namespace maintenance {

CPrintingPage::CPrintingPage(CYuktSheet& sheet, const PrintingTable& table)
    : CKindPage(sheet, table.content, LayoutKindPage(table.content, {})) {}

}  // namespace maintenance
