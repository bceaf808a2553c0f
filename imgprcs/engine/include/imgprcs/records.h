// The records that cross the engine's C boundary, with their layout pinned down, and readers of
// their fixed text fields that never look past a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

#include "platform/record_fields.h"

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
// This size equals the 84 bytes that ImgProcessSettings gives its printMode member (offsets 24 to
// 108), so the nested record is checked both alone and in place.
inline constexpr std::size_t kImgProcessSettingsSize = 1864;
inline constexpr std::size_t kPrintModeRecordSize = 84;
// This size equals the 76 bytes from systemInfo at 1788 to the end of ImgProcessSettings at 1864.
inline constexpr std::size_t kSystemInfoBlockSize = 76;
inline constexpr std::size_t kBandInfoHeaderSize = 40;

// Fixed text fields: the text up to the first NUL, bounded by the field. Fields that are allowed
// to fill their whole length (job name, platen name) read this way.
template <std::size_t N>
std::string_view BoundedText(const char (&field)[N]) {
    // memchr scans at most N bytes, so a field without a NUL is never read past its end.
    const void* nul = std::memchr(field, 0, N);
    // Example: a char[4] holding 'a','b',0,'x' gives 2; four non-NUL bytes give the full 4.
    const std::size_t n =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : N;
    return {field, n};
}

// Fields that must hold a terminated text (paths): nothing when no NUL lies inside the field.
template <std::size_t N>
std::optional<std::string_view> TerminatedText(const char (&field)[N]) {
    // The scan is the same as in BoundedText, but a field filled to its end is treated as unusable
    // rather than cut.
    const void* nul = std::memchr(field, 0, N);
    if (nul == nullptr) {
        // A path with no terminator inside its field is refused rather than read at field length.
        return std::nullopt;
    }
    return std::string_view{field, static_cast<std::size_t>(static_cast<const char*>(nul) - field)};
}

// Writes a text into a fixed field, cut to leave room for the NUL, rest zeroed.
template <std::size_t N>
void SetText(char (&field)[N], std::string_view text) {
    // A zero-length field would leave no room for the NUL, and N - 1 would wrap.
    static_assert(N > 0);
    // At most N - 1 bytes are copied, so the last byte always stays NUL. Example: a 10-character
    // text into char[8] keeps 7 characters.
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    // The field is zeroed first, so no bytes of an earlier, longer text survive past the new one.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), n);
}

// The job name may fill its whole field, so it is read bounded rather than as a terminated text.
inline std::string_view JobName(const ImgJobParams& job) {
    return BoundedText(job.jobName);
}
inline std::string_view PlatenName(const ImgJobParams& job) {
    return BoundedText(job.platenName);
}

}  // namespace imgprcs

// Standard layout makes offsetof well defined for the tables below. Trivial copyability lets the
// records be copied bytewise across the C boundary.
static_assert(std::is_standard_layout_v<ImgJobParams> &&
              std::is_trivially_copyable_v<ImgJobParams>);
static_assert(std::is_standard_layout_v<ImgProcessSettings> &&
              std::is_trivially_copyable_v<ImgProcessSettings>);
// The pinned widths and offsets assume a four-byte float wherever a record holds one.
static_assert(sizeof(float) == 4);

// The layout of each record: every member in order with the offset and width the records'
// readers rely on, checked against where the compiler placed it. A member the layout lacks, one
// out of place or a gap fails the build.
namespace imgprcs::layout {

using hv::record::Field;

// One table entry: the offset a reader expects, set beside the offset the compiler chose.
struct MemberField {
    // The member's spelling, made by the HVQ9_MEMBER macro from its member argument.
    std::string_view name;
    // The declared offset, with the member's sizeof as its width.
    Field field;
    std::size_t placed;  // offsetof the member
};

// The table is taken as an array reference, so N is every entry and none can be left out of the
// check.
template <std::size_t N>
constexpr bool Placed(const MemberField (&fields)[N], std::size_t size) {
    for (const MemberField& f : fields) {
        // Any member the compiler placed away from its declared offset fails at once, before the
        // coverage check.
        if (f.placed != f.field.offset) {
            return false;
        }
    }
    // The entries, starting at offset 0, and the record size go to hv::record::Tiles. Placed holds
    // only if that check holds as well.
    return hv::record::Tiles(fields, 0, size);
}

// clang-format off
#define HVQ9_MEMBER(type, member, offset) \
    MemberField{.name = #member, .field = {offset, sizeof(type::member)}, .placed = offsetof(type, member)}
// clang-format on

inline constexpr MemberField kJobParams[] = {
    HVQ9_MEMBER(ImgJobParams, inkMode, 0),
    HVQ9_MEMBER(ImgJobParams, platenName, 4),
    HVQ9_MEMBER(ImgJobParams, platenValues, 40),
    HVQ9_MEMBER(ImgJobParams, platenHeightSet, 56),
    HVQ9_MEMBER(ImgJobParams, platenHeightIndex, 60),
    HVQ9_MEMBER(ImgJobParams, compressMode, 64),
    HVQ9_MEMBER(ImgJobParams, rleThreshold, 68),
    HVQ9_MEMBER(ImgJobParams, copies, 72),
    HVQ9_MEMBER(ImgJobParams, reserved76, 76),
    HVQ9_MEMBER(ImgJobParams, jobName, 205),
    HVQ9_MEMBER(ImgJobParams, reserved333, 333),
    HVQ9_MEMBER(ImgJobParams, headMove, 336),
    HVQ9_MEMBER(ImgJobParams, reserved340, 340),
    HVQ9_MEMBER(ImgJobParams, uniDirectional, 344),
    HVQ9_MEMBER(ImgJobParams, dumpEnabled, 348),
    HVQ9_MEMBER(ImgJobParams, writerFlag2, 352),
    HVQ9_MEMBER(ImgJobParams, whitePrinting, 356),
    HVQ9_MEMBER(ImgJobParams, blackBackground, 360),
    HVQ9_MEMBER(ImgJobParams, colourMultiPass, 364),
    HVQ9_MEMBER(ImgJobParams, doublePrinting, 368),
    HVQ9_MEMBER(ImgJobParams, lineOption, 372),
    HVQ9_MEMBER(ImgJobParams, filmMode, 376),
};
// Both the total size and the per-member placement must hold. A padding change that keeps the size
// but shifts a member still fails the build.
static_assert(sizeof(ImgJobParams) == kImgJobParamsSize && Placed(kJobParams, kImgJobParamsSize),
              "ImgJobParams");

// Twenty-one members sit four bytes apart, from 0 to 80, which ends the record at 84.
inline constexpr MemberField kPrintMode[] = {
    HVQ9_MEMBER(PrintModeRecord, whiteInk, 0),
    HVQ9_MEMBER(PrintModeRecord, whiteInkVersion, 4),
    HVQ9_MEMBER(PrintModeRecord, whiteMode, 8),
    HVQ9_MEMBER(PrintModeRecord, reserved36, 12),
    HVQ9_MEMBER(PrintModeRecord, outlineRadius1, 16),
    HVQ9_MEMBER(PrintModeRecord, outlineRadius2, 20),
    HVQ9_MEMBER(PrintModeRecord, modeValue48, 24),
    HVQ9_MEMBER(PrintModeRecord, whiteBlendLevel, 28),
    HVQ9_MEMBER(PrintModeRecord, maskIndex, 32),
    HVQ9_MEMBER(PrintModeRecord, headerValue60, 36),
    HVQ9_MEMBER(PrintModeRecord, highlightLevel, 40),
    HVQ9_MEMBER(PrintModeRecord, whiteAmountScaled, 44),
    HVQ9_MEMBER(PrintModeRecord, maskFloor, 48),
    HVQ9_MEMBER(PrintModeRecord, whiteLayers, 52),
    HVQ9_MEMBER(PrintModeRecord, whiteness, 56),
    HVQ9_MEMBER(PrintModeRecord, maskCeilingIndex, 60),
    HVQ9_MEMBER(PrintModeRecord, whiteVariant, 64),
    HVQ9_MEMBER(PrintModeRecord, channelCapacity, 68),
    HVQ9_MEMBER(PrintModeRecord, whiteReduction, 72),
    HVQ9_MEMBER(PrintModeRecord, ecoMode, 76),
    HVQ9_MEMBER(PrintModeRecord, shortMaskList, 80),
};
static_assert(sizeof(PrintModeRecord) == kPrintModeRecordSize &&
                  Placed(kPrintMode, kPrintModeRecordSize),
              "PrintModeRecord");

// The memory figures at 68, 70 and 72 and padding at 74 are two bytes apart. The layout only tiles
// if each is two bytes wide, ending the block at 76.
inline constexpr MemberField kSystemInfo[] = {
    HVQ9_MEMBER(SystemInfoBlock, kind, 0),
    HVQ9_MEMBER(SystemInfoBlock, version1, 4),
    HVQ9_MEMBER(SystemInfoBlock, version2, 8),
    HVQ9_MEMBER(SystemInfoBlock, version3, 12),
    HVQ9_MEMBER(SystemInfoBlock, os, 16),
    HVQ9_MEMBER(SystemInfoBlock, processorBrand, 20),
    HVQ9_MEMBER(SystemInfoBlock, totalPhysicalMiB, 68),
    HVQ9_MEMBER(SystemInfoBlock, availablePhysicalMiB, 70),
    HVQ9_MEMBER(SystemInfoBlock, availableVirtualMiB, 72),
    HVQ9_MEMBER(SystemInfoBlock, padding, 74),
};
static_assert(sizeof(SystemInfoBlock) == kSystemInfoBlockSize &&
                  Placed(kSystemInfo, kSystemInfoBlockSize),
              "SystemInfoBlock");

// The five path fields, from calibrationPath at 168 to customHalftonePath at 1520, are read with
// TerminatedText. The first three sit 260 bytes apart.
inline constexpr MemberField kProcessSettings[] = {
    HVQ9_MEMBER(ImgProcessSettings, horizontalClass, 0),
    HVQ9_MEMBER(ImgProcessSettings, verticalCode, 4),
    HVQ9_MEMBER(ImgProcessSettings, qualityVariant, 8),
    HVQ9_MEMBER(ImgProcessSettings, autoFixedLimit, 12),
    HVQ9_MEMBER(ImgProcessSettings, outputArrangement, 16),
    HVQ9_MEMBER(ImgProcessSettings, applyAutoSetting, 20),
    HVQ9_MEMBER(ImgProcessSettings, printMode, 24),
    HVQ9_MEMBER(ImgProcessSettings, keyColourOn, 108),
    HVQ9_MEMBER(ImgProcessSettings, keyColour, 112),
    HVQ9_MEMBER(ImgProcessSettings, keyTolerance, 116),
    HVQ9_MEMBER(ImgProcessSettings, chromaLevel, 120),
    HVQ9_MEMBER(ImgProcessSettings, toneLevel, 124),
    HVQ9_MEMBER(ImgProcessSettings, improveLevel, 128),
    HVQ9_MEMBER(ImgProcessSettings, whiteColourPause, 132),
    HVQ9_MEMBER(ImgProcessSettings, headerValue136, 136),
    HVQ9_MEMBER(ImgProcessSettings, twoLayerWhite, 140),
    HVQ9_MEMBER(ImgProcessSettings, headerValue144, 144),
    HVQ9_MEMBER(ImgProcessSettings, balanceC, 148),
    HVQ9_MEMBER(ImgProcessSettings, balanceM, 152),
    HVQ9_MEMBER(ImgProcessSettings, balanceY, 156),
    HVQ9_MEMBER(ImgProcessSettings, balanceK, 160),
    HVQ9_MEMBER(ImgProcessSettings, inkVolumeComplement, 164),
    HVQ9_MEMBER(ImgProcessSettings, calibrationPath, 168),
    HVQ9_MEMBER(ImgProcessSettings, lutPath, 428),
    HVQ9_MEMBER(ImgProcessSettings, improvePath, 688),
    HVQ9_MEMBER(ImgProcessSettings, inkLimitPercent, 948),
    HVQ9_MEMBER(ImgProcessSettings, reserved952, 952),
    HVQ9_MEMBER(ImgProcessSettings, halftoneType, 956),
    HVQ9_MEMBER(ImgProcessSettings, rasterCalibrate, 960),
    HVQ9_MEMBER(ImgProcessSettings, inkLimitDivisor, 964),
    HVQ9_MEMBER(ImgProcessSettings, reserved968, 968),
    HVQ9_MEMBER(ImgProcessSettings, colourOff, 972),
    HVQ9_MEMBER(ImgProcessSettings, transferMode, 976),
    HVQ9_MEMBER(ImgProcessSettings, transferPath, 980),
    HVQ9_MEMBER(ImgProcessSettings, solidSeparation, 1240),
    HVQ9_MEMBER(ImgProcessSettings, rasterMode, 1244),
    HVQ9_MEMBER(ImgProcessSettings, rasterWidth, 1248),
    HVQ9_MEMBER(ImgProcessSettings, rasterRows, 1252),
    HVQ9_MEMBER(ImgProcessSettings, rasterPath, 1256),
    HVQ9_MEMBER(ImgProcessSettings, customHalftone, 1516),
    HVQ9_MEMBER(ImgProcessSettings, customHalftonePath, 1520),
    HVQ9_MEMBER(ImgProcessSettings, channelValue1, 1780),
    HVQ9_MEMBER(ImgProcessSettings, channelValue2, 1784),
    HVQ9_MEMBER(ImgProcessSettings, systemInfo, 1788),
};
// The check fails if printMode or systemInfo is placed anywhere other than where their own pinned
// sizes say.
static_assert(sizeof(ImgProcessSettings) == kImgProcessSettingsSize &&
                  Placed(kProcessSettings, kImgProcessSettingsSize),
              "ImgProcessSettings");

// biPlanes at 12 and biBitCount at 14 are two-byte members; every other member is four bytes
// apart.
inline constexpr MemberField kBandInfoHeader[] = {
    HVQ9_MEMBER(BandInfoHeader, biSize, 0),
    HVQ9_MEMBER(BandInfoHeader, biWidth, 4),
    HVQ9_MEMBER(BandInfoHeader, biHeight, 8),
    HVQ9_MEMBER(BandInfoHeader, biPlanes, 12),
    HVQ9_MEMBER(BandInfoHeader, biBitCount, 14),
    HVQ9_MEMBER(BandInfoHeader, biCompression, 16),
    HVQ9_MEMBER(BandInfoHeader, biSizeImage, 20),
    HVQ9_MEMBER(BandInfoHeader, biXPelsPerMeter, 24),
    HVQ9_MEMBER(BandInfoHeader, biYPelsPerMeter, 28),
    HVQ9_MEMBER(BandInfoHeader, biClrUsed, 32),
    HVQ9_MEMBER(BandInfoHeader, biClrImportant, 36),
};
static_assert(sizeof(BandInfoHeader) == kBandInfoHeaderSize &&
                  Placed(kBandInfoHeader, kBandInfoHeaderSize),
              "BandInfoHeader");

#undef HVQ9_MEMBER

}  // namespace imgprcs::layout
