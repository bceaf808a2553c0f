/*
 * Prepares and edits driver folders for render tests. InstallRenderDriver writes the generated
 * files, copies the plug-in in and writes the model file. AddPlatenEntry appends a platen by
 * parsing the platen list and rewriting it whole. WriteAdvancedWhiteBlock fills a private
 * devmode's advanced block for a white-under-colour page. The first two stop at the first failed
 * step and leave its reason in `why` when one is given.
 */
#include "testing/render_driver.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "driver/common/model_text.h"
#include "platform/folders.h"
#include "platform/model_file.h"
#include "tools/driver_data.h"

namespace hvtest {

bool InstallRenderDriver(const std::filesystem::path& folder, std::string_view driverName,
                         const std::filesystem::path& plugin, std::string* why,
                         std::string_view modelText) {
    // Sets the reason only when the caller asked for one, and returns false so that each failing
    // step ends in a single return.
    const auto fail = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return false;
    };
    // WriteDriverFolder is handed `why` itself, so its reason is passed through unchanged.
    if (!driverdata::WriteDriverFolder(folder, why))
        return false;
    std::error_code ec;
    // Overwrites an earlier copy, so installing into the same folder twice succeeds.
    std::filesystem::copy_file(plugin, folder / kPluginFile,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        return fail("cannot copy " + plugin.string() + ": " + ec.message());
    const std::string model = hv::unidrv::ModelFileName(driverName);
    // By this point the plug-in has already been copied, even if the name is refused here.
    if (model.empty())
        return fail("'" + std::string(driverName) + "' cannot name a driver");
    const std::string text =
        modelText.empty() ? drvcommon::ModelFileText(kPluginFile) : std::string(modelText);
    std::ofstream out(folder / model, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // Checked after close, so a failure while flushing the written text is caught too.
    if (!out)
        return fail("cannot write " + (folder / model).string());
    return true;
}

bool AddPlatenEntry(const std::filesystem::path& folder, std::int32_t id,
                    const drvcommon::PlatenEntry& platen, std::string* why) {
    const auto fail = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return false;
    };
    const auto file = folder / drvcommon::kPlatenListFile;
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    drvcommon::PlatenList list;
    // A file that cannot be opened leaves the stream failed without end-of-file. A full read
    // leaves it good, since the iterators do not set the stream's flags.
    if (!in.good() && !in.eof())
        return fail("cannot read " + file.string());
    if (drvcommon::ParsePlatenList(text, list) != 0)
        return fail(file.string() + " is not a platen list");
    if (std::find(list.ids.begin(), list.ids.end(), id) != list.ids.end())
        return fail(file.string() + " already has platen " + std::to_string(id));
    list.entries.push_back(platen);
    list.ids.push_back(id);
    // Only the first line is kept; the count and every entry line are rebuilt from the parsed
    // list, so two entries plus the new one give "Num:3" and three lines of id, name, width,
    // height, x and y offset. With no newline, find gives npos, npos + 1 is 0, and no title is
    // kept.
    std::string out = text.substr(0, text.find('\n') + 1);  // the title line
    out += "Num:" + std::to_string(list.ids.size()) + "\n";
    for (std::size_t i = 0; i < list.ids.size(); ++i) {
        const drvcommon::PlatenEntry& e = list.entries[i];
        out += std::to_string(list.ids[i]) + "," + std::string(e.Name()) + "," +
               std::to_string(e.width) + "," + std::to_string(e.height) + "," +
               std::to_string(e.xOffset) + "," + std::to_string(e.yOffset) + "\n";
    }
    std::ofstream o(file, std::ios::binary | std::ios::trunc);
    o.write(out.data(), static_cast<std::streamsize>(out.size()));
    o.close();
    if (!o)
        return fail("cannot write " + file.string());
    return true;
}

void WriteAdvancedWhiteBlock(drvcommon::OemPrivateDevMode& d, std::int32_t halftoneType,
                             std::int32_t compressMode, bool film, std::string_view calibration,
                             std::string_view lut) {
    namespace adv = drvcommon::adv;
    d.SetI32(adv::kValid1, 1);
    d.SetI32(adv::kValid2, 1);
    d.SetI32(adv::kHalftoneType, halftoneType);
    d.SetI32(adv::kCompressMode, compressMode);
    d.SetI32(adv::kRleThreshold, 99);
    d.SetI32(adv::kInkLimitPercent, 180);
    const float divisor = 1.0f;
    std::uint32_t bits = 0;
    // The divisor field holds the float's bit pattern, copied into an integer for SetU32.
    std::memcpy(&bits, &divisor, 4);
    d.SetU32(adv::kInkLimitDivisor, bits);
    // White ink 1, white mode 2 and outline radii of 2 match what PageBuilder::Inks gives a
    // white-under-colour page.
    d.SetI32(adv::kWhiteInk, 1);
    d.SetI32(adv::kWhiteMode, 2);
    d.SetI32(adv::kOutlineRadius1, 2);
    d.SetI32(adv::kOutlineRadius2, 2);
    d.SetI32(adv::kModeValue48, 1);
    d.SetI32(adv::kWhiteness, 400);
    d.SetI32(adv::kWhiteVariant, 4);
    d.SetI32(adv::kFilm, film ? 1 : 0);
    // The table names are taken relative to the driver folder the platform reports.
    const auto dir = hv::folders::DriverDir();
    d.SetText(adv::kCalibrationPath, (dir / calibration).string());
    d.SetText(adv::kLutPath, (dir / lut).string());
    d.SetText(adv::kImprovePath, (dir / "HVQ9N.znia").string());
}

}  // namespace hvtest
