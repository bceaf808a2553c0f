// The files of the driver folder a driver opens for its model: the model file, the plug-ins it
// names and the module they load by name, and every table the engine and the plug-ins ask for.
// A package that lacks one of them cannot print, so the installers check for each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/model_file.h"

namespace drvcommon {

// Sorted, each name once, relative to the driver folder. `driverName` gives the model file's
// name (none when it cannot be one); `model` is that file's contents.
std::vector<std::string> DriverReadFiles(std::string_view driverName,
                                         const hv::unidrv::ModelFile& model);

}  // namespace drvcommon
