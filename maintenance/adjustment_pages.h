// The pages and example dialogs of the five adjustment procedures (colour heads, firing,
// white/colour alignment, platen rolling, same-colour heads) as tables of the page kinds.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/sheet.h"

namespace maintenance {

struct PageContext;
struct ExampleTable;

// The page of an adjustment procedure for that dialog id; nothing for any other id.
std::unique_ptr<hv::ui::PropertyPage> MakeAdjustmentPage(std::uint16_t dialogId,
                                                         const PageContext& context);
// The example dialog of that id (110, 111, 118, 119, 128, 129, 134, 157, 165); null otherwise.
const ExampleTable* AdjustmentExample(std::uint16_t dialogId);

}  // namespace maintenance
