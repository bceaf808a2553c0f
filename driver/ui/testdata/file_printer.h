// A spooler printer on a file port, for the tests that open its sheets.
#pragma once

#include <filesystem>
#include <string>

#include "hv/spooler.h"

namespace hvq9ui_test {

inline bool AddFilePrinter(const std::string& printer, const std::string& driver,
                           const std::filesystem::path& file) {
    auto& api = hv::spooler::System();
    hv::spooler::PortInfo port;
    port.name = "FILE1:";
    port.monitor = "Local Port";
    port.file = file.string();
    hv::spooler::PrinterInfo p;
    p.name = printer;
    p.port = port.name;
    p.driver = driver;
    return api.AddDriver({driver}).ok() && api.AddPort(port).ok() && api.AddPrinter(p).ok();
}

}  // namespace hvq9ui_test
