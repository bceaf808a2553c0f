// Test helper: the wizard sheet on the headless host with the library's double and scripted
// message boxes, in a root folder of its own.
#pragma once

#include "app.h"
#include "hv/ui/host.h"
#include "hv/ui/prompts.h"
#include "hvtest/temp_root.h"
#include "hvtest/tool_double.h"
#include "maintenance_sheet.h"

namespace maintenance {

struct HeadlessSheet {
    HeadlessSheet() { app.Configure("/opt/hvq9/HVQ9Maintenance", u""); }

    hvtest::TempRoot root;
    hvtest::tool::ScopedDouble tools;
    hv::ui::HeadlessHost host;
    hv::ui::ScopedHost scopedHost{host};
    hv::ui::ScriptedPrompts prompts;
    hv::ui::ScopedPrompts scopedPrompts{prompts};
    CYuktToolApp app;
    CYuktSheet sheet{app, u"HVQ9Maintenance"};
};

}  // namespace maintenance
