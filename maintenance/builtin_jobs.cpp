/*
 * Reads the binaries out of the tool's assets and hands a built-in job send to the shared sender,
 * converting the printer name to UTF-8 first.
 */
#include "builtin_jobs.h"

#include "assets.h"
#include "platform/ui/app.h"

namespace maintenance {

std::span<const hv::resources::BinaryResource> ToolBinaries() {
    return MaintenanceAssets().binaries;
}

int SendBuiltInJob(std::u16string_view printer, std::uint16_t id,
                   const hvcommon::RawJobServices& services) {
    return hvcommon::SendBuiltInJob(hv::ui::ToUtf8(printer), ToolBinaries(), id, services);
}

}  // namespace maintenance
