// The table of the wizard's fifty pages in the order the sheet adds them, and the page of each
// row from its procedure's maker.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/ui/sheet.h"

namespace maintenance {

struct PageContext;

struct PageEntry {
    const char* className;
    std::uint16_t dialogId;
};

// Add order, which is also the wizard's page order.
std::span<const PageEntry> PageTable();
// The page of one table row from its procedure's maker; null when no maker makes it.
std::unique_ptr<hv::ui::PropertyPage> MakePage(const PageEntry& entry, const PageContext& context);
// A procedure's maker: the page of that dialog id, or nothing when the id is not its own.
// MakePage asks each maker of its list in turn.
using PageMaker = std::unique_ptr<hv::ui::PropertyPage> (*)(std::uint16_t dialogId,
                                                            const PageContext& context);

}  // namespace maintenance
