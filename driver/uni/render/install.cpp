/*
 * Installs the render driver into `folder` in a fixed order: the shared driver data, then a copy
 * of the plug-in under kPluginFile, then the model file named after `driverName`. The first step
 * that fails ends the call with false, and the steps already done are not undone.
 */
#include "hvuni/install.h"

#include <fstream>
#include <system_error>

#include "driverdata/driver_data.h"
#include "hv/unidrv/model_file.h"

namespace hvuni {

bool InstallRenderDriver(const std::filesystem::path& folder, std::string_view driverName,
                         const std::filesystem::path& plugin, std::string* why,
                         std::string_view modelText) {
    // Writes the message only when `why` is not null, so callers may pass null.
    const auto fail = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return false;
    };
    if (!driverdata::WriteDriverFolder(folder, why))
        return false;
    std::error_code ec;
    // An existing plug-in copy is replaced rather than treated as an error.
    std::filesystem::copy_file(plugin, folder / kPluginFile,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        return fail("cannot copy " + plugin.string() + ": " + ec.message());
    const std::string model = hv::unidrv::ModelFileName(driverName);
    // An empty model name means the driver name cannot be used; nothing is written for the model.
    if (model.empty())
        return fail("'" + std::string(driverName) + "' cannot name a driver");
    // An empty modelText selects the default model text, which refers to the plug-in by
    // kPluginFile.
    const std::string text =
        modelText.empty() ? hv::unidrv::DefaultModelText(kPluginFile) : std::string(modelText);
    std::ofstream out(folder / model, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // Checked after close, so a failed open, write or close all show up here.
    if (!out)
        return fail("cannot write " + (folder / model).string());
    return true;
}

}  // namespace hvuni
