// The advanced colour dialog's module and the colour list it reads from the driver folder, named
// below the dialog so that the driver's list of the files it reads needs nothing above it.
#pragma once

#include <string_view>

namespace drvcommon {

inline constexpr const char* kAdvancedLibrary = "HVQ9AdUi.so";
inline constexpr std::string_view kColourListFile = "HVQ9.znt";

}  // namespace drvcommon
