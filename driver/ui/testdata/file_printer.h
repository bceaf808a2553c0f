// A spooler printer on a file port, for the tests that open its sheets.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/spooler.h"
#include "platform/unidrv/render_host.h"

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

// A page of white only: every band is blank.
class WhitePage : public hv::unidrv::PageSource {
  public:
    bool Rows(std::int32_t, std::int32_t, std::uint8_t*) override { return false; }
};

// Prints one white page on the printer through the render host, as hvq9-print does; the job's
// report, or nothing with the reason in `error`.
inline std::optional<hv::unidrv::JobReport> PrintWhitePage(const std::string& printer,
                                                           std::string* error) {
    hv::unidrv::HostStatus status;
    auto driver = hv::unidrv::RenderDriver::Open(hv::spooler::System(), printer, {}, &status);
    if (driver) {
        WhitePage page;
        hv::unidrv::JobReport report;
        hv::unidrv::JobRequest request;
        request.document = "white";
        status = driver->PrintPage(page, request, &report);
        if (status.ok())
            return report;
    }
    if (error)
        *error = status.message;
    return std::nullopt;
}

}  // namespace hvq9ui_test
