// Test-only printer objects: a printer around any connector factory, so that command tests can
// hand the command layer a connector of their own.
#pragma once

#include <optional>
#include <string>

#include "commands/printer.h"

namespace HvBidi::testing {

std::unique_ptr<Printer> MakePrinter(std::optional<std::string> name, ConnectorFactory factory);

}  // namespace HvBidi::testing
