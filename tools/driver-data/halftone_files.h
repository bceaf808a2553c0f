// The halftone parameter files (".znbh") of the generated driver folder: plausible tunings of
// the four-level matrix diffusion for 600 and 1200 dpi, with and without white ink.
#pragma once

#include <filesystem>

namespace driverdata {

// Writes "HVQ9_CO.znbh", "HVQ9_WCMYK.znbh", "HVQ9_HR_CO.znbh" and "HVQ9_HR_WCMYK.znbh" into
// `folder`; false when a file cannot be written.
bool WriteHalftoneFiles(const std::filesystem::path& folder);

}  // namespace driverdata
