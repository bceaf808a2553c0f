// Shared between the layer's own sources: the handle registry.
#pragma once

#include "platform/ui/host.h"

namespace hv::ui::detail {

WindowHandle RegisterDialog(Dialog* dialog);
void UnregisterDialog(WindowHandle handle);

}  // namespace hv::ui::detail
