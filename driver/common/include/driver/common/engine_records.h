// The records that open the image-processing engine for a page, built from the settings, and
// the platen list of the driver folder that gives the platen its size and place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "HVQ9ImgPrcs.h"
#include "common/sysinfo.h"
#include "driver/common/image_settings.h"
#include "driver/common/platens.h"
#include "driver/common/private_devmode.h"

namespace drvcommon {

// One platen; lengths in 1/600 inch. Also the platen part of the job record.
struct PlatenEntry {
    std::array<char, 36> name{};  // terminated; at most 31 characters from the list file
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t xOffset = 0;
    std::int32_t yOffset = 0;

    std::string_view Name() const;
    bool operator==(const PlatenEntry&) const = default;
};

// The built-in platens, by the record's platen index 0 to 7.
inline constexpr std::size_t kBuiltInPlatenCount = 8;
const PlatenEntry& BuiltInPlaten(std::size_t index);  // index 0 for one outside the table

inline constexpr std::string_view kPlatenListFile = "HVQ9.znpi";
inline constexpr std::int32_t kPlatenListBad = -5;
inline constexpr std::int32_t kPlatenListNoMemory = -6;

struct PlatenList {
    std::vector<PlatenEntry> entries;
    std::vector<std::int32_t> ids;  // parallel to entries, in file order
};
// Parses the list's text: 0, -5 for a malformed list or -6 when memory runs out (the list is
// then empty).
std::int32_t ParsePlatenList(std::string_view text, PlatenList& out);
// The list the driver folder is given: the platen rows in their order, ids from 200.
std::string PlatenListText();
// Reads "HVQ9.znpi" of the driver folder: 0, -5 (also a missing or unreadable file) or -6.
std::int32_t ReadPlatenList(PlatenList& out);

ImgJobParams BuildJobParams(const ImageSettingsRecord& r);
PrintModeRecord BuildPrintModeRecord(const ImageSettingsRecord& r);
// Fills the host part of the engine's system information (OS bytes, brand, memory) from the
// helpers' readers; the kind and the version values are the caller's.
void FillSystemInfoBlock(SystemInfoBlock& block, const hvcommon::HostSystem& host);
// The host description; the version is that of the UI plug-in in the driver folder.
SystemInfoBlock BuildSystemInfoBlock(const ImageSettingsRecord& r);
ImgProcessSettings BuildProcessSettings(const ImageSettingsRecord& r, bool filePort);
// Overlays the advanced block's fields when it is in force (offset 20 becomes 0), else sets
// offset 20 to 1.
void ApplyAdvancedBlock(const OemPrivateDevMode& devmode, ImgJobParams& job,
                        ImgProcessSettings& settings);

// The two records the engine is opened with, as the render plug-in keeps them for a page.
struct EngineRecords {
    ImageSettingsRecord record;
    ImgJobParams job{};
    ImgProcessSettings settings{};
};
// The first-band step: record, job and settings from the DEVMODE, the advanced overlay, the
// platen height, and the platen of `platenId` from the list (the built-in entry when the list
// has no such id). 0, or the negative result of reading the list.
std::int32_t PrepareEngineRecords(const OemPrivateDevMode& devmode, std::string_view documentName,
                                  std::int32_t platenId, EngineRecords& out);

// With the advanced block in force, empty calibration and LUT paths name the default tables in
// the plug-in's own folder. A default that would not fit its field is left empty.
void ApplyDefaultColourPaths(ImgProcessSettings& settings, const std::filesystem::path& folder);

// The folder of the shared object that holds `address` (a function or object of the module);
// empty when it cannot be found.
std::filesystem::path ModuleFolder(const void* address);

}  // namespace drvcommon
