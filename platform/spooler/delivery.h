// Delivery of a finished raw job through its printer's port: TCP for a standard TCP/IP port, the
// device node for a USB port, a file for a file port.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "hv/spooler.h"

namespace hv::spooler::detail {

// Sends the job's data file; empty on success, else why it failed (kept in the job record).
std::string Deliver(const std::string& port_name, const std::optional<PortInfo>& port,
                    const std::filesystem::path& data);

}  // namespace hv::spooler::detail
