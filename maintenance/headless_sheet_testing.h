// Test helper: the wizard sheet on the headless host with the library's double and scripted
// message boxes, in a root folder of its own.
#pragma once

#include "app.h"
#include "maintenance_sheet.h"
#include "platform/ui/headless_windows.h"
#include "testing/temp_root.h"
#include "testing/tool_double.h"

namespace maintenance {

struct HeadlessSheet : hv::ui::HeadlessWindows {
    HeadlessSheet() { app.Configure("/opt/hvq9/HVQ9Maintenance", u""); }

    hvtest::TempRoot root;
    hvtest::tool::ScopedDouble tools;
    CYuktToolApp app;
    CYuktSheet sheet{app.demoMode(), u"HVQ9Maintenance"};
};

}  // namespace maintenance
