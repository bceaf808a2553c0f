// The records that cross the engine's C boundary, with their layout pinned down, and readers of
// their fixed text fields that never look past a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

#include "HVQ9ImgPrcs.h"

namespace imgprcs {

using ::BandInfoHeader;
using ::ImgJobParams;
using ::ImgProcessSettings;
using ::PrintModeRecord;
using ::SystemInfoBlock;
using ::WriteCallback;

// The exact sizes the render plug-in and stored records rely on.
inline constexpr std::size_t kImgJobParamsSize = 380;
inline constexpr std::size_t kImgProcessSettingsSize = 1864;
inline constexpr std::size_t kPrintModeRecordSize = 84;
inline constexpr std::size_t kSystemInfoBlockSize = 76;
inline constexpr std::size_t kBandInfoHeaderSize = 40;

// Fixed text fields: the text up to the first NUL, bounded by the field. Fields that are allowed
// to fill their whole length (job name, platen name) read this way.
template <std::size_t N>
std::string_view BoundedText(const char (&field)[N]) {
    const void* nul = std::memchr(field, 0, N);
    const std::size_t n =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : N;
    return {field, n};
}

// Fields that must hold a terminated text (paths): nothing when no NUL lies inside the field.
template <std::size_t N>
std::optional<std::string_view> TerminatedText(const char (&field)[N]) {
    const void* nul = std::memchr(field, 0, N);
    if (nul == nullptr) {
        return std::nullopt;
    }
    return std::string_view{field, static_cast<std::size_t>(static_cast<const char*>(nul) - field)};
}

// Writes a text into a fixed field, cut to leave room for the NUL, rest zeroed.
template <std::size_t N>
void SetText(char (&field)[N], std::string_view text) {
    static_assert(N > 0);
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), n);
}

inline std::string_view JobName(const ImgJobParams& job) {
    return BoundedText(job.jobName);
}
inline std::string_view PlatenName(const ImgJobParams& job) {
    return BoundedText(job.platenName);
}

}  // namespace imgprcs

#define HVQ9_CHECK_OFFSET(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "." #field)

static_assert(std::is_standard_layout_v<ImgJobParams> &&
              std::is_trivially_copyable_v<ImgJobParams>);
static_assert(std::is_standard_layout_v<ImgProcessSettings> &&
              std::is_trivially_copyable_v<ImgProcessSettings>);
static_assert(sizeof(ImgJobParams) == imgprcs::kImgJobParamsSize);
static_assert(sizeof(ImgProcessSettings) == imgprcs::kImgProcessSettingsSize);
static_assert(sizeof(PrintModeRecord) == imgprcs::kPrintModeRecordSize);
static_assert(sizeof(SystemInfoBlock) == imgprcs::kSystemInfoBlockSize);
static_assert(sizeof(BandInfoHeader) == imgprcs::kBandInfoHeaderSize);
static_assert(sizeof(float) == 4);

HVQ9_CHECK_OFFSET(ImgJobParams, inkMode, 0);
HVQ9_CHECK_OFFSET(ImgJobParams, platenName, 4);
HVQ9_CHECK_OFFSET(ImgJobParams, platenValues, 40);
HVQ9_CHECK_OFFSET(ImgJobParams, platenHeightSet, 56);
HVQ9_CHECK_OFFSET(ImgJobParams, platenHeightIndex, 60);
HVQ9_CHECK_OFFSET(ImgJobParams, compressMode, 64);
HVQ9_CHECK_OFFSET(ImgJobParams, rleThreshold, 68);
HVQ9_CHECK_OFFSET(ImgJobParams, copies, 72);
HVQ9_CHECK_OFFSET(ImgJobParams, reserved76, 76);
HVQ9_CHECK_OFFSET(ImgJobParams, jobName, 205);
HVQ9_CHECK_OFFSET(ImgJobParams, reserved333, 333);
HVQ9_CHECK_OFFSET(ImgJobParams, headMove, 336);
HVQ9_CHECK_OFFSET(ImgJobParams, reserved340, 340);
HVQ9_CHECK_OFFSET(ImgJobParams, uniDirectional, 344);
HVQ9_CHECK_OFFSET(ImgJobParams, dumpEnabled, 348);
HVQ9_CHECK_OFFSET(ImgJobParams, writerFlag2, 352);
HVQ9_CHECK_OFFSET(ImgJobParams, whitePrinting, 356);
HVQ9_CHECK_OFFSET(ImgJobParams, blackBackground, 360);
HVQ9_CHECK_OFFSET(ImgJobParams, colourMultiPass, 364);
HVQ9_CHECK_OFFSET(ImgJobParams, doublePrinting, 368);
HVQ9_CHECK_OFFSET(ImgJobParams, lineOption, 372);
HVQ9_CHECK_OFFSET(ImgJobParams, filmMode, 376);

HVQ9_CHECK_OFFSET(PrintModeRecord, whiteInk, 0);
HVQ9_CHECK_OFFSET(PrintModeRecord, whiteInkVersion, 4);
HVQ9_CHECK_OFFSET(PrintModeRecord, whiteMode, 8);
HVQ9_CHECK_OFFSET(PrintModeRecord, reserved36, 12);
HVQ9_CHECK_OFFSET(PrintModeRecord, outlineRadius1, 16);
HVQ9_CHECK_OFFSET(PrintModeRecord, outlineRadius2, 20);
HVQ9_CHECK_OFFSET(PrintModeRecord, modeValue48, 24);
HVQ9_CHECK_OFFSET(PrintModeRecord, whiteBlendLevel, 28);
HVQ9_CHECK_OFFSET(PrintModeRecord, maskIndex, 32);
HVQ9_CHECK_OFFSET(PrintModeRecord, headerValue60, 36);
HVQ9_CHECK_OFFSET(PrintModeRecord, highlightLevel, 40);
HVQ9_CHECK_OFFSET(PrintModeRecord, whiteAmountScaled, 44);
HVQ9_CHECK_OFFSET(PrintModeRecord, maskFloor, 48);
HVQ9_CHECK_OFFSET(PrintModeRecord, whiteLayers, 52);
HVQ9_CHECK_OFFSET(PrintModeRecord, whiteness, 56);
HVQ9_CHECK_OFFSET(PrintModeRecord, maskCeilingIndex, 60);
HVQ9_CHECK_OFFSET(PrintModeRecord, whiteVariant, 64);
HVQ9_CHECK_OFFSET(PrintModeRecord, channelCapacity, 68);
HVQ9_CHECK_OFFSET(PrintModeRecord, whiteReduction, 72);
HVQ9_CHECK_OFFSET(PrintModeRecord, ecoMode, 76);
HVQ9_CHECK_OFFSET(PrintModeRecord, shortMaskList, 80);

HVQ9_CHECK_OFFSET(SystemInfoBlock, kind, 0);
HVQ9_CHECK_OFFSET(SystemInfoBlock, version1, 4);
HVQ9_CHECK_OFFSET(SystemInfoBlock, version2, 8);
HVQ9_CHECK_OFFSET(SystemInfoBlock, version3, 12);
HVQ9_CHECK_OFFSET(SystemInfoBlock, os, 16);
HVQ9_CHECK_OFFSET(SystemInfoBlock, processorBrand, 20);
HVQ9_CHECK_OFFSET(SystemInfoBlock, totalPhysicalMiB, 68);
HVQ9_CHECK_OFFSET(SystemInfoBlock, availablePhysicalMiB, 70);
HVQ9_CHECK_OFFSET(SystemInfoBlock, availableVirtualMiB, 72);
HVQ9_CHECK_OFFSET(SystemInfoBlock, padding, 74);

HVQ9_CHECK_OFFSET(ImgProcessSettings, horizontalClass, 0);
HVQ9_CHECK_OFFSET(ImgProcessSettings, verticalCode, 4);
HVQ9_CHECK_OFFSET(ImgProcessSettings, qualityVariant, 8);
HVQ9_CHECK_OFFSET(ImgProcessSettings, autoFixedLimit, 12);
HVQ9_CHECK_OFFSET(ImgProcessSettings, outputArrangement, 16);
HVQ9_CHECK_OFFSET(ImgProcessSettings, applyAutoSetting, 20);
HVQ9_CHECK_OFFSET(ImgProcessSettings, printMode, 24);
HVQ9_CHECK_OFFSET(ImgProcessSettings, keyColourOn, 108);
HVQ9_CHECK_OFFSET(ImgProcessSettings, keyColour, 112);
HVQ9_CHECK_OFFSET(ImgProcessSettings, keyTolerance, 116);
HVQ9_CHECK_OFFSET(ImgProcessSettings, chromaLevel, 120);
HVQ9_CHECK_OFFSET(ImgProcessSettings, toneLevel, 124);
HVQ9_CHECK_OFFSET(ImgProcessSettings, improveLevel, 128);
HVQ9_CHECK_OFFSET(ImgProcessSettings, whiteColourPause, 132);
HVQ9_CHECK_OFFSET(ImgProcessSettings, headerValue136, 136);
HVQ9_CHECK_OFFSET(ImgProcessSettings, twoLayerWhite, 140);
HVQ9_CHECK_OFFSET(ImgProcessSettings, headerValue144, 144);
HVQ9_CHECK_OFFSET(ImgProcessSettings, balanceC, 148);
HVQ9_CHECK_OFFSET(ImgProcessSettings, balanceM, 152);
HVQ9_CHECK_OFFSET(ImgProcessSettings, balanceY, 156);
HVQ9_CHECK_OFFSET(ImgProcessSettings, balanceK, 160);
HVQ9_CHECK_OFFSET(ImgProcessSettings, inkVolumeComplement, 164);
HVQ9_CHECK_OFFSET(ImgProcessSettings, calibrationPath, 168);
HVQ9_CHECK_OFFSET(ImgProcessSettings, lutPath, 428);
HVQ9_CHECK_OFFSET(ImgProcessSettings, improvePath, 688);
HVQ9_CHECK_OFFSET(ImgProcessSettings, inkLimitPercent, 948);
HVQ9_CHECK_OFFSET(ImgProcessSettings, reserved952, 952);
HVQ9_CHECK_OFFSET(ImgProcessSettings, halftoneType, 956);
HVQ9_CHECK_OFFSET(ImgProcessSettings, rasterCalibrate, 960);
HVQ9_CHECK_OFFSET(ImgProcessSettings, inkLimitDivisor, 964);
HVQ9_CHECK_OFFSET(ImgProcessSettings, reserved968, 968);
HVQ9_CHECK_OFFSET(ImgProcessSettings, colourOff, 972);
HVQ9_CHECK_OFFSET(ImgProcessSettings, transferMode, 976);
HVQ9_CHECK_OFFSET(ImgProcessSettings, transferPath, 980);
HVQ9_CHECK_OFFSET(ImgProcessSettings, solidSeparation, 1240);
HVQ9_CHECK_OFFSET(ImgProcessSettings, rasterMode, 1244);
HVQ9_CHECK_OFFSET(ImgProcessSettings, rasterWidth, 1248);
HVQ9_CHECK_OFFSET(ImgProcessSettings, rasterRows, 1252);
HVQ9_CHECK_OFFSET(ImgProcessSettings, rasterPath, 1256);
HVQ9_CHECK_OFFSET(ImgProcessSettings, customHalftone, 1516);
HVQ9_CHECK_OFFSET(ImgProcessSettings, customHalftonePath, 1520);
HVQ9_CHECK_OFFSET(ImgProcessSettings, channelValue1, 1780);
HVQ9_CHECK_OFFSET(ImgProcessSettings, channelValue2, 1784);
HVQ9_CHECK_OFFSET(ImgProcessSettings, systemInfo, 1788);

HVQ9_CHECK_OFFSET(BandInfoHeader, biSize, 0);
HVQ9_CHECK_OFFSET(BandInfoHeader, biWidth, 4);
HVQ9_CHECK_OFFSET(BandInfoHeader, biHeight, 8);
HVQ9_CHECK_OFFSET(BandInfoHeader, biPlanes, 12);
HVQ9_CHECK_OFFSET(BandInfoHeader, biBitCount, 14);
HVQ9_CHECK_OFFSET(BandInfoHeader, biCompression, 16);
HVQ9_CHECK_OFFSET(BandInfoHeader, biSizeImage, 20);
HVQ9_CHECK_OFFSET(BandInfoHeader, biXPelsPerMeter, 24);
HVQ9_CHECK_OFFSET(BandInfoHeader, biYPelsPerMeter, 28);
HVQ9_CHECK_OFFSET(BandInfoHeader, biClrUsed, 32);
HVQ9_CHECK_OFFSET(BandInfoHeader, biClrImportant, 36);

#undef HVQ9_CHECK_OFFSET
