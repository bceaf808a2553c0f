// The HVQ-9 driver's model file, made from the driver's own tables: its platens as the forms (in
// the platen list's order, the default "14x16"), its resolutions with their band-grid commands,
// and the installer's paper size on the default form.
#pragma once

#include <string>
#include <string_view>

namespace drvcommon {

std::string ModelFileText(std::string_view renderPlugin, std::string_view uiPlugin = {});

}  // namespace drvcommon
