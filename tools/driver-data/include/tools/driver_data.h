// Generator of a complete, plausible driver folder: every colour and setting file the engine
// can ask for, the platen list and the transparent-colour list. Contents come from formulas
// (plausible, not measured) and are written from the file layouts alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace driverdata {

struct GeneratedFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Every file of the folder, by name.
std::vector<GeneratedFile> DriverFiles();

// Writes every file into `folder` (created when missing). False with a reason on failure.
bool WriteDriverFolder(const std::filesystem::path& folder, std::string* error = nullptr);

}  // namespace driverdata
