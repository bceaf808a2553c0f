/*
 * Translates between model codes, the internal model names that stand for them and spooler driver
 * names, using two fixed tables that are scanned in order. A driver name leads to an internal name
 * and an internal name to a code, so chaining them through a printer's driver name gives that
 * printer's model. to_json maps a code back to its internal name.
 */
#include "protocol/model.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "protocol/printer_driver.h"

namespace HvBidi {
namespace {

// Codes 1 to 8 each have one row, so the forward and reverse scans agree; kUnknown has no row,
// which is why to_json writes "unknown" for it.
constexpr std::array<std::pair<PrinterModel, std::string_view>, 8> kInternalNames{{
    {PrinterModel::kHvq2xx, "HVQ-2xx"},
    {PrinterModel::kHvqMax, "HVQ max"},
    {PrinterModel::kHvq880, "HVQ880"},
    {PrinterModel::kHvq880Vvpl, "HVQ880 VVPL"},
    {PrinterModel::kHvq9KegTank, "HVQ9KEGTANK"},
    {PrinterModel::kHvq880Nba, "HVQ880NBA"},
    {PrinterModel::kHvq880Sba, "HVQ880SBA"},
    {PrinterModel::kHvq500, "HVQ500"},
}};

// Searched in order; the first exact match wins.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kDriverNames{{
    {"Orvanta HVQ-2", "HVQ-2xx"},
    {"Orvanta HVQ max", "HVQ max"},
    {"Orvanta HVQ-9", "HVQ880"},
    {"Orvanta HVQ-9 Vivid Plus", "HVQ880 VVPL"},
    {"Orvanta HVQ-9 Keg Tank", "HVQ9KEGTANK"},
    {"Orvanta HVQ-9r", "HVQ880NBA"},
    {"Orvanta HVQ-9r Vivid Plus", "HVQ880SBA"},
    {"Orvanta HVQ500", "HVQ500"},
}};

}  // namespace

PrinterModel ModelCodeFromName(std::string_view internal_name) {
    for (const auto& [code, name] : kInternalNames) {
        if (name == internal_name) {
            return code;
        }
    }
    // Matching is exact and case-sensitive, so "hvq500" gives kUnknown, as does the empty name,
    // since no table name is empty.
    return PrinterModel::kUnknown;
}

std::string InternalModelNameFromDriverName(std::string_view driver_name) {
    for (const auto& [driver, internal] : kDriverNames) {
        if (driver == driver_name) {
            return std::string(internal);
        }
    }
    // A driver name that differs only by a trailing space is not listed and yields the empty
    // string.
    return {};
}

std::string InternalModelNameOfPrinter(const std::string& printer_name) {
    // Errors raised by the driver lookup propagate; only an unlisted driver name turns into the
    // empty result.
    return InternalModelNameFromDriverName(PrinterDriverName(printer_name));
}

void to_json(nlohmann::json& json, PrinterModel model) {
    for (const auto& [code, name] : kInternalNames) {
        if (code == model) {
            json = std::string(name);
            return;
        }
    }
    json = "unknown";
}

}  // namespace HvBidi
