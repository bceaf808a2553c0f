// The check-pattern jobs built into the tool and their sender.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/raw_job.h"
#include "platform/dialog_resources.h"

namespace maintenance {

// The tool's binary resources, the "ZNP" jobs among them.
std::span<const hv::resources::BinaryResource> ToolBinaries();

// Copies job `id` unchanged to the printer as the document "resource": 0 or a negative code
// (-1 for an id the tool has no job for, after the printer got an empty job).
int SendBuiltInJob(std::u16string_view printer, std::uint16_t id,
                   const hvcommon::RawJobServices& services = {});

}  // namespace maintenance
