/*
 * Builds the model file's text line by line: the render plug-in, a UI plug-in only when one is
 * named, a fixed band height, the resolution lines and default code, then one form per platen, the
 * default form, and the installer's paper size mapped to that form.
 */
#include "driver/common/model_text.h"

#include "driver/common/platens.h"
#include "driver/common/resolution.h"
#include "platform/model_file.h"

namespace drvcommon {

std::string ModelFileText(std::string_view renderPlugin, std::string_view uiPlugin) {
    std::string t = "# HVQ-9 model file: render plug-in, platens and resolutions\n";
    t += "render-plugin " + std::string(renderPlugin) + "\n";
    if (!uiPlugin.empty())
        t += "ui-plugin " + std::string(uiPlugin) + "\n";
    t += "band-height 128\n";
    t += ModelResolutionLines();
    t += "default-resolution " + std::to_string(kDefaultResolutionCode) + "\n";
    for (std::size_t i = 0; i < kPlatenCount; ++i) {
        const PlatenRow& p = kPlatens[i];
        // A form's number is its platen's position in kPlatens, followed by width, height and
        // name.
        t += "form " + std::to_string(i) + " " + std::to_string(p.width) + " " +
             std::to_string(p.height) + " " + std::string(p.name) + "\n";
    }
    t += "default-form " + std::to_string(kDefaultFormIndex) + "\n";
    t += "# the installer's paper size (chosen by size id): the default form\n";
    t += "paper " + std::to_string(hv::unidrv::kInstallerPaperSize) + " " +
         std::to_string(kDefaultFormIndex) + "\n";
    return t;
}

}  // namespace drvcommon
