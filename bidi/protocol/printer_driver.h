// The spooler driver name of a printer, the one spooler query the packet encoder needs.
#pragma once

#include <string>

namespace hv::spooler {
class Api;
}

namespace HvBidi {

// The same through a given spooler.
std::string PrinterDriverName(hv::spooler::Api& spooler, const std::string& printer_name);

// The driver name of a spooler printer. A printer the spooler does not know raises 1001 (other
// spooler failures the codes of Error::FromWin32); a driver name that cannot be read is empty.
std::string PrinterDriverName(const std::string& printer_name);

}  // namespace HvBidi
