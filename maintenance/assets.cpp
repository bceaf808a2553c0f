/*
 * Bundles the maintenance tool's assets: one About dialog template with four controls (a picture,
 * the version text, an empty third line and a default OK button), plus the embedded binary
 * resources. They are built into a single module record under the module name on the first call,
 * and every later call returns that same record by reference.
 */
#include "assets.h"

#include <vector>

#include "platform/ui/dialog.h"

HV_DECLARE_BINARY_RESOURCES(MaintenanceBinaries);

namespace maintenance {
namespace {

namespace rs = hv::resources;

constexpr rs::ControlTemplate kAboutControls[] = {
    {kAboutPicture, rs::ControlKind::Picture, 7, 7, 21, 20, 0, nullptr, 166},
    {kAboutVersion, rs::ControlKind::Static, 40, 10, 160, 8, 0, u"HVQ-9 Maintenance"},
    {kAboutThirdLine, rs::ControlKind::Static, 40, 24, 160, 8, 0, u""},
    {hv::ui::kIdOk, rs::ControlKind::PushButton, 156, 40, 50, 14, rs::style::kDefault, u"OK"},
};

const std::vector<rs::DialogTemplate>& Templates() {
    static const std::vector<rs::DialogTemplate> templates = [] {
        std::vector<rs::DialogTemplate> t;
        t.push_back({100, 213, 61, rs::dialog_style::kCaption | rs::dialog_style::kSysMenu,
                     u"About", 8, kAboutControls});
        return t;
    }();
    return templates;
}

}  // namespace

const rs::ModuleAssets& MaintenanceAssets() {
    static const rs::ModuleAssets assets{"HVQ9Maintenance", Templates(), MaintenanceBinaries()};
    return assets;
}

}  // namespace maintenance
