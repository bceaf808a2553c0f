// The print-data writer: one stream writer per output stream and one channel output per print
// channel, turning halftoned lines into the records of the stream through the WriteCallback; the
// page writer drives them for a page.
#pragma once

#include <cstdint>

#include "imgprcs/page_setup.h"
#include "imgprcs/page_writer.h"
#include "imgprcs/printdata_format.h"
#include "imgprcs/writer_errors.h"

namespace imgprcs::printdata {

// A 32-bit value of a job record and the page configuration's member it goes to.
template <class Record>
struct ConfigCopy {
    std::int32_t Record::*from;
    std::int32_t PageConfig::*to;
};

// The job records' values that the page configuration takes as they are, one row each; the
// names, the platen values, the key colour and the host description are taken apart.
inline constexpr ConfigCopy<ImgJobParams> kJobCopies[] = {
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
inline constexpr ConfigCopy<ImgProcessSettings> kSettingsCopies[] = {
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
inline constexpr ConfigCopy<PrintModeRecord> kPrintModeCopies[] = {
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

// The values of the job records the writer needs. `setupMode` is the "SetupMode" value of the
// model-bit-16 tools key, read by the caller (0 when absent).
PageConfig MakePageConfig(const ImgJobParams& job, const ImgProcessSettings& settings,
                          std::uint32_t setupMode);

}  // namespace imgprcs::printdata
