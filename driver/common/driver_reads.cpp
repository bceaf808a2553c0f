/*
 * Builds the list of file names the driver reads from its folder. It takes the model file named
 * after the driver and the render and UI plug-ins that file names. When a UI plug-in is present it
 * adds the advanced dialog's module and colour list, and it always adds the platen list and every
 * engine table name. Names are gathered in a std::set, so a repeated name is kept once and the
 * returned vector is sorted. AddEngineTables walks every combination of the inputs each name
 * function takes.
 */
#include "driver/common/driver_reads.h"

#include <cstdint>
#include <set>

#include "HVQ9ImgPrcs.h"
#include "driver/common/advanced_files.h"
#include "driver/common/engine_records.h"
#include "imgprcs/colour/auto_setting.h"
#include "imgprcs/colour/calibration.h"
#include "imgprcs/colour/lut_adjust.h"
#include "imgprcs/colour/white_amount.h"
#include "imgprcs/halftone/matrix_diffusion.h"

namespace drvcommon {

namespace {

// Every value each input of the engine's name choices can take that changes a choice.
constexpr std::int32_t kHorizontal[] = {HVQ9_HORIZONTAL_600, HVQ9_HORIZONTAL_1200};
// Only the calibration table names take a vertical code; the horizontal classes feed every table
// family.
constexpr std::int32_t kVertical[] = {HVQ9_VERTICAL_600, HVQ9_VERTICAL_1200, HVQ9_VERTICAL_900};
constexpr std::int32_t kOffOn[] = {0, 1};
constexpr std::int32_t kWhiteModes[] = {0, 1, 2, 3};
// Highlight levels run from 1 to 13 inclusive, so each horizontal class and eco value asks for 13
// white-amount names.
constexpr std::int32_t kWhiteLevelFirst = 1;
constexpr std::int32_t kWhiteLevelLast = 13;

// The colour and halftone tables, by the names the engine's stages ask for.
void AddEngineTables(std::set<std::string>& out) {
    namespace c = imgprcs::colour;
    // A name function that gives an empty name for a combination adds nothing.
    const auto add = [&](std::string_view name) {
        if (!name.empty())
            out.emplace(name);
    };
    add(c::kImproveTableName);
    add(c::kGammaFileName);
    add(c::kChromaFileName);
    // With two horizontal classes, the calibration loop asks for 2 x 2 x 4 x 2 x 2 x 3 = 192 names
    // and the LUT loop for 2 x 2 x 4 x 2 x 2 x 2 = 128; the set keeps only the distinct ones.
    for (const std::int32_t h : kHorizontal) {
        for (const std::int32_t white : kOffOn) {
            add(imgprcs::ParamFileName(imgprcs::ParamKeyFor(h, white != 0)));
            for (const std::int32_t mode : kWhiteModes)
                add(c::AutoSettingFileName(h, white, mode));
        }
        for (const std::int32_t eco : kOffOn) {
            for (std::int32_t level = kWhiteLevelFirst; level <= kWhiteLevelLast; ++level)
                add(c::WhiteAmountFileName(level, h, eco));
        }
        for (const std::int32_t white : kOffOn) {
            for (const std::int32_t mode : kWhiteModes) {
                for (const std::int32_t off : kOffOn) {
                    for (const std::int32_t film : kOffOn) {
                        for (const std::int32_t v : kVertical)
                            add(c::CalibrationTableName(h, v, white, mode, off, film));
                        for (const std::int32_t version : kOffOn)
                            add(c::LutName(h, white, mode, version, off, film));
                    }
                }
            }
        }
    }
}

}  // namespace

std::vector<std::string> DriverReadFiles(std::string_view driverName,
                                         const hv::unidrv::ModelFile& model) {
    std::set<std::string> files;
    // An empty model file name adds nothing.
    if (std::string name = hv::unidrv::ModelFileName(driverName); !name.empty())
        files.insert(std::move(name));
    if (!model.renderPlugin.empty())
        files.insert(model.renderPlugin);
    if (!model.uiPlugin.empty()) {
        files.insert(model.uiPlugin);
        // The settings page opens the advanced dialog's module, which reads its colour list
        // from its own folder.
        files.emplace(kAdvancedLibrary);
        files.emplace(kColourListFile);
    }
    // The platen list is listed whatever the model file holds.
    files.emplace(kPlatenListFile);
    AddEngineTables(files);
    return {files.begin(), files.end()};
}

}  // namespace drvcommon
