// Writes a driver package folder from a build: the files in their places and the manifest
// "HVQ-9.inf" that lists each with its SHA-256.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/driver_package.h"

namespace driverpackage {

// Where the installer expects the port monitor libraries.
using hv::spooler::package::kPortMonitorPath;
using hv::spooler::package::kPortUiPath;
inline constexpr std::string_view kModel = "Orvanta HVQ-9";

struct PackageEntry {
    hv::spooler::package::Role role = hv::spooler::package::Role::Driver;
    std::string path;            // inside the package
    std::filesystem::path from;  // the file to copy there
};

// The entries for every regular file under a driver folder, at their relative paths, sorted.
// False when a path is not a plain package path.
bool DriverFolderEntries(const std::filesystem::path& folder, std::vector<PackageEntry>& out,
                         std::string* error);

// Copies every entry into `out` and writes the manifest last; false with a reason on the first
// failure (a listed file missing, a path that is not plain, a file listed twice).
bool WritePackage(const std::filesystem::path& out, std::span<const std::string> models,
                  std::span<const PackageEntry> entries, std::string* error);

}  // namespace driverpackage
