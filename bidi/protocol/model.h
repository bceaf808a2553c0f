// Printer model codes: which model a device id or a spooler driver names, and the text that
// stands for a code in documents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace HvBidi {

// The model code that selects the padding of request packets and names the model in documents.
enum class PrinterModel : std::int32_t {
    kUnknown = 0,
    kHvq2xx = 1,
    kHvqMax = 2,
    kHvq880 = 3,
    kHvq880Vvpl = 4,
    kHvq9KegTank = 5,
    kHvq880Nba = 6,
    kHvq880Sba = 7,
    kHvq500 = 8,
};

// Exact, case-sensitive match against the internal model names; anything else is code 0.
PrinterModel ModelCodeFromName(std::string_view internal_name);

// The internal model name of a spooler driver name (exact match), or empty.
std::string InternalModelNameFromDriverName(std::string_view driver_name);

// The internal model name of a spooler printer's driver. An unknown printer raises 1001 (and the
// other spooler failures their codes); a driver name that cannot be read counts as empty.
std::string InternalModelNameOfPrinter(const std::string& printer_name);

// The internal model name of the code, "unknown" for 0 and for codes outside the table.
void to_json(nlohmann::json& json, PrinterModel model);

}  // namespace HvBidi
