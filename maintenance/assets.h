// The maintenance tool's dialog templates and bitmaps, with the control ids of the About box's
// template.
#pragma once

#include "platform/dialog_resources.h"

namespace maintenance {

const hv::resources::ModuleAssets& MaintenanceAssets();

inline constexpr int kAboutVersion = 1039;
inline constexpr int kAboutThirdLine = 1040;
inline constexpr int kAboutPicture = 1041;

}  // namespace maintenance
