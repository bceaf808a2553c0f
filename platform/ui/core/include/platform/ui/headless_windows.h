// What a test of the windows without a display stands on: a headless host and scripted message
// boxes, both current for as long as this lives.
#pragma once

#include "platform/ui/host.h"
#include "platform/ui/prompts.h"

namespace hv::ui {

struct HeadlessWindows {
    HeadlessHost host;
    ScopedHost scopedHost{host};
    ScriptedPrompts prompts;
    ScopedPrompts scopedPrompts{prompts};
};

}  // namespace hv::ui
