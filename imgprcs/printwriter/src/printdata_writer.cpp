/*
 * Builds the page configuration that the print-data writer works from. It takes the job
 * parameters, the image-processing settings, and the print-mode and system-info records nested
 * inside those settings. Most int32 members are copied through three tables of source/destination
 * member-pointer pairs, one loop per source record. Adding a plain field therefore means adding
 * one table row rather than a new assignment. The byte arrays, the two names, the platen values,
 * the host-system details and the caller's setup mode are then copied by hand, since they are not
 * int32 members and the tables cannot hold them.
 */
#include "imgprcs/printdata_writer.h"

#include <cstring>

namespace imgprcs::printdata {

namespace {

// The engine members the page configuration takes as they are, by engine record.
struct JobTake {
    // Member of the job record that is read.
    std::int32_t ImgJobParams::*from;
    // Member of the page configuration that receives the value unchanged, with no range check or
    // conversion.
    std::int32_t PageConfig::*to;
};
struct SettingsTake {
    std::int32_t ImgProcessSettings::*from;
    std::int32_t PageConfig::*to;
};
struct PrintModeTake {
    std::int32_t PrintModeRecord::*from;
    std::int32_t PageConfig::*to;
};

// Each row pairs a job member with the page member of the same name; order does not matter because
// every row writes a distinct destination.
constexpr JobTake kJobTakes[] = {
    {&ImgJobParams::inkMode, &PageConfig::inkMode},
    {&ImgJobParams::platenHeightSet, &PageConfig::platenHeightSet},
    {&ImgJobParams::platenHeightIndex, &PageConfig::platenHeightIndex},
    {&ImgJobParams::compressMode, &PageConfig::compressMode},
    {&ImgJobParams::rleThreshold, &PageConfig::rleThreshold},
    {&ImgJobParams::copies, &PageConfig::copies},
    {&ImgJobParams::headMove, &PageConfig::headMove},
    {&ImgJobParams::uniDirectional, &PageConfig::uniDirectional},
    {&ImgJobParams::dumpEnabled, &PageConfig::dumpEnabled},
    {&ImgJobParams::writerFlag2, &PageConfig::writerFlag2},
    {&ImgJobParams::whitePrinting, &PageConfig::whitePrinting},
    {&ImgJobParams::blackBackground, &PageConfig::blackBackground},
    {&ImgJobParams::colourMultiPass, &PageConfig::colourMultiPass},
    {&ImgJobParams::doublePrinting, &PageConfig::doublePrinting},
    {&ImgJobParams::lineOption, &PageConfig::lineOption},
    {&ImgJobParams::filmMode, &PageConfig::filmMode},
};

// The last two rows are the only ones whose names differ: channelValue1 lands in slotMask and
// channelValue2 in dropSizeMask.
constexpr SettingsTake kSettingsTakes[] = {
    {&ImgProcessSettings::horizontalClass, &PageConfig::horizontalClass},
    {&ImgProcessSettings::verticalCode, &PageConfig::verticalCode},
    {&ImgProcessSettings::qualityVariant, &PageConfig::qualityVariant},
    {&ImgProcessSettings::autoFixedLimit, &PageConfig::autoFixedLimit},
    {&ImgProcessSettings::outputArrangement, &PageConfig::outputArrangement},
    {&ImgProcessSettings::keyColourOn, &PageConfig::keyColourOn},
    {&ImgProcessSettings::keyTolerance, &PageConfig::keyTolerance},
    {&ImgProcessSettings::chromaLevel, &PageConfig::chromaLevel},
    {&ImgProcessSettings::toneLevel, &PageConfig::toneLevel},
    {&ImgProcessSettings::improveLevel, &PageConfig::improveLevel},
    {&ImgProcessSettings::whiteColourPause, &PageConfig::whiteColourPause},
    {&ImgProcessSettings::headerValue136, &PageConfig::headerValue136},
    {&ImgProcessSettings::twoLayerWhite, &PageConfig::twoLayerWhite},
    {&ImgProcessSettings::headerValue144, &PageConfig::headerValue144},
    {&ImgProcessSettings::balanceC, &PageConfig::balanceC},
    {&ImgProcessSettings::balanceM, &PageConfig::balanceM},
    {&ImgProcessSettings::balanceY, &PageConfig::balanceY},
    {&ImgProcessSettings::balanceK, &PageConfig::balanceK},
    {&ImgProcessSettings::inkVolumeComplement, &PageConfig::inkVolumeComplement},
    {&ImgProcessSettings::halftoneType, &PageConfig::halftoneType},
    {&ImgProcessSettings::colourOff, &PageConfig::colourOff},
    {&ImgProcessSettings::channelValue1, &PageConfig::slotMask},
    {&ImgProcessSettings::channelValue2, &PageConfig::dropSizeMask},
};

// These members are read from the print-mode record nested in the settings (s.printMode), not from
// the settings themselves.
constexpr PrintModeTake kPrintModeTakes[] = {
    {&PrintModeRecord::whiteInk, &PageConfig::whiteInk},
    {&PrintModeRecord::whiteInkVersion, &PageConfig::whiteInkVersion},
    {&PrintModeRecord::whiteMode, &PageConfig::whiteMode},
    {&PrintModeRecord::outlineRadius1, &PageConfig::outlineRadius1},
    {&PrintModeRecord::maskIndex, &PageConfig::maskIndex},
    {&PrintModeRecord::headerValue60, &PageConfig::headerValue60},
    {&PrintModeRecord::highlightLevel, &PageConfig::highlightLevel},
    {&PrintModeRecord::whiteness, &PageConfig::whiteness},
    {&PrintModeRecord::maskCeilingIndex, &PageConfig::maskCeilingIndex},
    {&PrintModeRecord::whiteVariant, &PageConfig::whiteVariant},
    {&PrintModeRecord::whiteReduction, &PageConfig::whiteReduction},
    {&PrintModeRecord::ecoMode, &PageConfig::ecoMode},
    {&PrintModeRecord::shortMaskList, &PageConfig::shortMaskList},
};

}  // namespace

PageConfig MakePageConfig(const ImgJobParams& job, const ImgProcessSettings& s,
                          std::uint32_t setupMode) {
    // Members covered by none of the tables and not set below keep whatever PageConfig's own
    // initialisers give them.
    PageConfig p;
    for (const JobTake& t : kJobTakes)
        p.*t.to = job.*t.from;
    for (const SettingsTake& t : kSettingsTakes)
        p.*t.to = s.*t.from;
    for (const PrintModeTake& t : kPrintModeTakes)
        p.*t.to = s.printMode.*t.from;
    // Copies exactly p.keyColour.size() bytes, so s.keyColour must hold at least that many.
    std::memcpy(p.keyColour.data(), s.keyColour, p.keyColour.size());  // red, green, blue
    // The name text is copied into the page's own string, so the configuration does not depend on
    // the job record's storage afterwards.
    p.platenName = std::string(PlatenName(job));
    // The four platen values are copied one by one into the page's fixed array.
    for (std::size_t i = 0; i < 4; ++i) {
        p.platenValues[i] = job.platenValues[i];
    }
    p.jobName = std::string(JobName(job));

    const SystemInfoBlock& i = s.systemInfo;
    p.systemKind = i.kind;
    // The signed versions are cast to unsigned, so a negative version would wrap to a large value.
    p.hostVersions = {static_cast<std::uint32_t>(i.version1),
                      static_cast<std::uint32_t>(i.version2),
                      static_cast<std::uint32_t>(i.version3)};
    // Fixed byte counts of 4 and 48 are copied with no terminator added; the source arrays must be
    // at least that long.
    std::memcpy(p.osBytes.data(), i.os, 4);
    std::memcpy(p.processorBrand.data(), i.processorBrand, 48);
    // Order is total physical, available physical, then available virtual memory, all in MiB.
    p.memoryMiB = {i.totalPhysicalMiB, i.availablePhysicalMiB, i.availableVirtualMiB};
    // The setup mode is not taken from either record; the caller supplies it.
    p.setupMode = setupMode;
    return p;
}

}  // namespace imgprcs::printdata
