/*
 * Looks up a spooler printer's driver name by opening the printer through a spooler interface.
 * Open failures become errors, while an unreadable name is returned as empty.
 */
#include "protocol/printer_driver.h"

#include "error/error.h"
#include "platform/spooler.h"

namespace HvBidi {

std::string PrinterDriverName(hv::spooler::Api& spooler, const std::string& printer_name) {
    auto printer = spooler.OpenPrinter(printer_name, hv::spooler::Access::Use);
    if (!printer) {
        throw Error::FromWin32(printer.error());
    }
    // The handle closes itself on every way out.
    auto driver = hv::spooler::PrinterDriverName(spooler, *printer);
    // A failed driver-name read is not an error here; the caller only sees an empty string.
    return driver ? driver.value() : std::string();
}

std::string PrinterDriverName(const std::string& printer_name) {
    return PrinterDriverName(hv::spooler::System(), printer_name);
}

}  // namespace HvBidi
