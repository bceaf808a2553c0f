/*
 * Turns the driver's private DEVMODE into the engine's records. A settings record is read from the
 * DEVMODE first, and the job parameters, print-mode record and process settings are derived from
 * it; every setting row writes its own engine members through PutSettings. PrepareEngineRecords
 * runs these steps in order. A valid advanced block then overwrites many derived values, and the
 * platen whose id matches platenId replaces the built-in one. ApplyDefaultColourPaths fills empty
 * calibration and LUT paths only when auto setting is off, and ModuleFolder finds the folder of
 * the loaded module holding an address.
 */
#include "driver/common/engine_records.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <system_error>
#include <type_traits>

#include "common/sysinfo.h"
#include "driver/common/platens.h"
#include "driver/common/printer_settings.h"
#include "driver/common/resolution.h"
#include "driver/common/setting_rows.h"
#include "imgprcs/records.h"
#include "platform/folders.h"

namespace drvcommon {

namespace {

constexpr std::string_view kUiPluginFile = "HVQ9Ui.so";
constexpr std::string_view kCalibrationHighRes = "HVQ9C_HR_SP.znc";
constexpr std::string_view kCalibration = "HVQ9C_SP.znc";
constexpr std::string_view kLut = "HVQ9N_WCMYK.znl";

// The built-in table: the platen rows by their built-in index.
constexpr std::array<PlatenEntry, kBuiltInPlatenCount> BuiltInTable() {
    // An index no row names stays zero-filled. A row whose builtIn lies past the table stops the
    // constant evaluation, so such a row fails the build.
    std::array<PlatenEntry, kBuiltInPlatenCount> t{};
    for (const PlatenRow& row : kPlatens) {
        PlatenEntry& e = t[row.builtIn];
        for (std::size_t i = 0; i < row.name.size(); ++i) {
            e.name[i] = row.name[i];
        }
        e.width = row.width;
        e.height = row.height;
        e.xOffset = row.xOffset;
        e.yOffset = row.yOffset;
    }
    return t;
}
constexpr std::array<PlatenEntry, kBuiltInPlatenCount> kBuiltInPlatens = BuiltInTable();
static_assert(kPlatenCount == kBuiltInPlatenCount);

// Every setting's engine members in one engine record, in the DEVMODE's form of the record's
// value.
template <class Rec>
void PutSettings(const ImageSettingsRecord& r, Rec& out) {
    ForEachSettingRow([&](const SettingRow& row) {
        // Each row's record value is first put into its DEVMODE form, so one conversion feeds
        // whichever engine record is being filled.
        const std::int64_t v = ToDevModeForm(row.form, row.record.get(r));
        // The record type chooses at compile time which of the row's three setters runs; a row
        // with no setter for that record leaves it untouched.
        if constexpr (std::is_same_v<Rec, ImgJobParams>) {
            if (row.engine.job != nullptr)
                row.engine.job(out, v);
        } else if constexpr (std::is_same_v<Rec, ImgProcessSettings>) {
            if (row.engine.settings != nullptr)
                row.engine.settings(out, v);
        } else {
            static_assert(std::is_same_v<Rec, PrintModeRecord>);
            if (row.engine.printMode != nullptr)
                row.engine.printMode(out, v);
        }
    });
}

bool WhiteInkUsed(const ImageSettingsRecord& r) {
    return r.inkMode == kWhiteInkOnly || r.inkMode == kColourWhiteInk;
}
void SetPlaten(ImgJobParams& job, const PlatenEntry& p) {
    imgprcs::SetText(job.platenName, p.Name());
    job.platenValues[0] = p.width;
    job.platenValues[1] = p.height;
    job.platenValues[2] = p.xOffset;
    job.platenValues[3] = p.yOffset;
}

template <std::size_t N>
void CopyPath(char (&field)[N], const OemPrivateDevMode& d, Field from) {
    imgprcs::SetText(field, d.Text(from));
}

}  // namespace

const PlatenEntry& BuiltInPlaten(std::size_t index) {
    // An index at or past kBuiltInPlatenCount falls back to entry 0.
    return kBuiltInPlatens[index < kBuiltInPlatenCount ? index : 0];
}

ImgJobParams BuildJobParams(const ImageSettingsRecord& r) {
    ImgJobParams job{};
    job.inkMode = r.inkMode;
    SetPlaten(job, BuiltInPlaten(r.platenIndex));
    job.platenHeightSet = r.platenHeightSet;
    job.platenHeightIndex = r.platenHeightIndex;
    job.compressMode = 1;
    job.rleThreshold = 99;
    job.copies = r.copies;
    // Exactly sizeof job.jobName bytes are copied, so documentName must hold at least that many.
    std::memcpy(job.jobName, r.documentName.data(), sizeof job.jobName);
    job.headMove = 1;
    job.whitePrinting = 1;
    // The rows run after the fixed values above, so a row writing one of those members wins;
    // filmMode is set afterwards from r.film whatever the rows wrote.
    PutSettings(r, job);
    job.filmMode = r.film != 0 ? 2 : 0;
    return job;
}

PrintModeRecord BuildPrintModeRecord(const ImageSettingsRecord& r) {
    PrintModeRecord m{};
    const bool white = WhiteInkUsed(r);
    m.whiteInk = white ? 1 : 0;
    PutSettings(r, m);
    // Only colour-and-white ink chooses between 1 (black background) and 2; every other ink mode,
    // white-only included, gets 3.
    if (r.inkMode == kColourWhiteInk) {
        m.whiteMode = r.blackBackground != 0 ? 1 : 2;
    } else {
        m.whiteMode = 3;
    }
    m.modeValue48 = 1;
    m.whiteBlendLevel = MaskPercent(r.maskLevel);
    m.headerValue60 = PrintTimeFactor(r);
    m.whiteness = WhitenessPercent(r);
    // Variant 4 needs white ink together with single pass off, a pause, or two-layer white at high
    // resolution; every other case gets 2.
    const bool fullVariant =
        r.multiPass == 0 || r.pause != 0 || (r.twoLayerWhite != 0 && HighResolution(r.resolution));
    m.whiteVariant = white && fullVariant ? 4 : 2;
    m.whiteReduction = 1;
    m.shortMaskList = r.film != 0 ? 1 : 0;
    return m;
}

void FillSystemInfoBlock(SystemInfoBlock& block, const hvcommon::HostSystem& host) {
    std::copy(host.os.begin(), host.os.end(), block.os);
    std::memcpy(block.processorBrand, host.brand.data(), host.brand.size());
    block.totalPhysicalMiB = host.memory[0];
    block.availablePhysicalMiB = host.memory[1];
    block.availableVirtualMiB = host.memory[2];
}

SystemInfoBlock BuildSystemInfoBlock(const ImageSettingsRecord& /*r*/) {
    SystemInfoBlock b{};
    b.kind = 4;
    b.version1 = 0;
    // All bits set, stored in the signed field as -1.
    b.version2 = static_cast<std::int32_t>(0xFFFFFFFFu);
    b.version3 = static_cast<std::int32_t>(
        hvcommon::GetPackedFileVersion(hv::folders::DriverDir() / kUiPluginFile));
    FillSystemInfoBlock(b, hvcommon::ReadHostSystem());
    return b;
}

ImgProcessSettings BuildProcessSettings(const ImageSettingsRecord& r, bool filePort) {
    ImgProcessSettings s{};
    const ResolutionRow& row = ResolutionOf(r.resolution);
    s.horizontalClass = row.engine.horizontalClass;
    s.verticalCode = row.engine.verticalCode;
    s.qualityVariant = row.qualityVariant;
    // Transfer mode 1 always gives 0; otherwise a file port gives 1 and anything else 2.
    s.outputArrangement = r.transferMode == 1 ? 0 : (filePort ? 1 : 2);
    s.applyAutoSetting = 1;
    s.printMode = BuildPrintModeRecord(r);
    PutSettings(r, s);
    s.inkLimitPercent = 180;
    s.reserved968 = 1;
    s.transferMode = r.transferMode;
    imgprcs::SetText(s.transferPath, r.TransferPath());
    s.systemInfo = BuildSystemInfoBlock(r);
    return s;
}

void ApplyAdvancedBlock(const OemPrivateDevMode& d, ImgJobParams& job, ImgProcessSettings& s) {
    // Without a valid block, auto setting stays on and every derived value is kept.
    if (!AdvancedBlockValid(d)) {
        s.applyAutoSetting = 1;
        return;
    }
    s.applyAutoSetting = 0;
    s.halftoneType = d.I32(adv::kHalftoneType);
    s.rasterCalibrate = d.I32(adv::kRasterCalibrate);
    s.reserved952 = d.I32(adv::kReserved952);
    job.headMove = d.I32(adv::kHeadMove);
    job.compressMode = d.I32(adv::kCompressMode);
    job.rleThreshold = d.I32(adv::kRleThreshold);
    // A zero ink limit in the block keeps the default of 180.
    if (d.I32(adv::kInkLimitPercent) != 0) {
        s.inkLimitPercent = d.I32(adv::kInkLimitPercent);
    }
    // The stored 32 bits are reinterpreted as a float bit for bit, with no numeric conversion.
    s.inkLimitDivisor = std::bit_cast<float>(d.U32(adv::kInkLimitDivisor));
    CopyPath(s.calibrationPath, d, adv::kCalibrationPath);
    CopyPath(s.lutPath, d, adv::kLutPath);
    CopyPath(s.improvePath, d, adv::kImprovePath);
    job.dumpEnabled = d.I32(adv::kDumpEnabled);
    job.writerFlag2 = d.I32(adv::kWriterFlag2);
    PrintModeRecord& m = s.printMode;
    m.whiteInk = d.I32(adv::kWhiteInk);
    m.whiteMode = d.I32(adv::kWhiteMode);
    m.reserved36 = d.I32(adv::kReserved36);
    m.outlineRadius1 = d.I32(adv::kOutlineRadius1);
    m.outlineRadius2 = d.I32(adv::kOutlineRadius2);
    m.modeValue48 = d.I32(adv::kModeValue48);
    m.whiteness = d.I32(adv::kWhiteness);
    m.whiteVariant = d.I32(adv::kWhiteVariant);
    s.keyColourOn = d.I32(adv::kKeyColourOn);
    s.keyColour[0] = d.U8(adv::kKeyRed);
    s.keyColour[1] = d.U8(adv::kKeyGreen);
    s.keyColour[2] = d.U8(adv::kKeyBlue);
    s.keyColour[3] = 0;
    s.keyTolerance = d.I32(adv::kKeyTolerance);
    s.solidSeparation = d.I32(adv::kSolidSeparation);
    s.rasterMode = d.I32(adv::kRasterMode);
    s.rasterWidth = d.I32(adv::kRasterWidth);
    s.rasterRows = d.I32(adv::kRasterRows);
    CopyPath(s.rasterPath, d, adv::kRasterPath);
    job.lineOption = d.I32(adv::kLineOption);
    s.customHalftone = d.I32(adv::kCustomHalftone);
    CopyPath(s.customHalftonePath, d, adv::kCustomHalftonePath);
    s.channelValue1 = d.I32(adv::kChannelValue1);
    s.channelValue2 = d.I32(adv::kChannelValue2);
    // A mask level outside 0 to 5 keeps the blend level that BuildPrintModeRecord derived.
    const std::int32_t mask = d.I32(dm::kMaskLevel);
    if (mask >= 0 && mask <= 5) {
        m.whiteBlendLevel = MaskPercent(mask);
    }
}

std::int32_t PrepareEngineRecords(const OemPrivateDevMode& devmode, std::string_view documentName,
                                  std::int32_t platenId, EngineRecords& out) {
    out.record = BuildImageSettingsRecordFromDevMode(documentName, devmode);
    // Order matters: the records are derived first, so the advanced block can overwrite them; the
    // platen height then comes straight from the DEVMODE, replacing what the settings record gave.
    out.job = BuildJobParams(out.record);
    out.settings = BuildProcessSettings(out.record, devmode.I32(dm::kFilePort) != 0);
    ApplyAdvancedBlock(devmode, out.job, out.settings);
    out.job.platenHeightSet = devmode.I32(dm::kPlatenHeightSet);
    out.job.platenHeightIndex = devmode.I32(dm::kPlatenHeightIndex);

    PlatenList list;
    const std::int32_t r = ReadPlatenList(list);
    // A failed list read returns its negative code, with out already filled and still holding the
    // built-in platen.
    if (r < 0) {
        return r;
    }
    // The first matching id wins; with no match the platen chosen from the record's built-in index
    // stays.
    for (std::size_t i = 0; i < list.ids.size(); ++i) {
        if (list.ids[i] == platenId) {
            SetPlaten(out.job, list.entries[i]);
            break;
        }
    }
    return 0;
}

void ApplyDefaultColourPaths(ImgProcessSettings& s, const std::filesystem::path& folder) {
    if (s.applyAutoSetting != 0) {
        return;  // standard settings: the engine chooses its tables
    }
    auto fill = [&folder](auto& field, std::string_view name) {
        // A path that is already set is kept.
        if (field[0] != '\0') {
            return;
        }
        const std::string path = folder.empty() ? std::string(name) : (folder / name).string();
        // A path too long for the field leaves the field empty.
        if (path.size() < sizeof field) {
            imgprcs::SetText(field, path);
        }
    };
    fill(s.calibrationPath,
         s.horizontalClass == HVQ9_HORIZONTAL_1200 ? kCalibrationHighRes : kCalibration);
    fill(s.lutPath, kLut);
}

std::filesystem::path ModuleFolder(const void* address) {
    Dl_info info{};
    // A null address, a dladdr failure or an empty module name all give an empty path.
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0') {
        return {};
    }
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::absolute(info.dli_fname, ec);
    // If the name cannot be made absolute, the result is an empty path rather than a partial one.
    return ec ? std::filesystem::path{} : file.parent_path();
}

}  // namespace drvcommon
