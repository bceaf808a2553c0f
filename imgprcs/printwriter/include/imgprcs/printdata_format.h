// Encoders of every record of the print-data stream, each over a fixed-size byte block or a
// caller's byte vector; numbers big-endian except the two little-endian fields (job id, time).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "HVQ9ImgPrcs.h"
#include "imgprcs/page_setup.h"
#include "printformat/format.h"

namespace imgprcs::printdata {

// The format's vocabulary (record codes, framing, layouts, slots) is the shared format library's;
// the writers name these parts of it as their own.
using znp::Field, znp::FillerLength, znp::Fits, znp::Get8, znp::MaxValue, znp::Padded,
    znp::RecordHeader, znp::Put16, znp::Put32, znp::Put8, znp::PutLE32, znp::PutRecordHeader,
    znp::RasterRowCode, znp::TrailerLength, znp::kCodeChecksum, znp::kCodeCompress,
    znp::kCodeDirectory, znp::kCodeDotCount, znp::kCodeDriverFlags, znp::kCodeDriverSettings,
    znp::kCodeDriverSettings2, znp::kCodeExtraSetting, znp::kCodeFastMode, znp::kCodeGraphicsEnd,
    znp::kCodeGraphicsStart, znp::kCodeHeadMove, znp::kCodeHeaderLayout, znp::kCodeHostSystem,
    znp::kCodeHostVersions, znp::kCodeJobName, znp::kCodeLineFeed, znp::kCodePlaten,
    znp::kCodePlatenHeight, znp::kCodePlatenName, znp::kCodePreview, znp::kCodePrintCount,
    znp::kCodeWithRoll, znp::kCompressPackBits, znp::kDirectoryEntrySize, znp::kEndMark,
    znp::kEndRecordSize, znp::kGraphicsPayloadSize, znp::kInkFlagsColour, znp::kInkFlagsColourWhite,
    znp::kInkFlagsWhiteOnly, znp::kInkSlots, znp::kJobNameTextBytes, znp::kJobPrefix,
    znp::kLeadingZeros, znp::kMaxJobNameBytes, znp::kMaxPlatenNameBytes, znp::kPreviewFirst,
    znp::kRecordHeaderSize, znp::kSlotC, znp::kSlotK, znp::kSlotM, znp::kSlotWhite1,
    znp::kSlotWhite2, znp::kSlotY, znp::kStartKind, znp::kStartMark, znp::kStartRecordSize,
    znp::kStartType, znp::kWhiteNone, znp::kWhiteOneCodeTwice, znp::kWhiteOneLayer,
    znp::kWhiteTwoLayers, znp::SlotOfRasterCode;
namespace checksum = znp::checksum;
namespace compress = znp::compress;
namespace directory_entry = znp::directory_entry;
namespace dot_count = znp::dot_count;
namespace driver_flags = znp::driver_flags;
namespace driver_settings = znp::driver_settings;
namespace driver_settings2 = znp::driver_settings2;
namespace end_record = znp::end_record;
namespace extra_setting = znp::extra_setting;
namespace fast_mode = znp::fast_mode;
namespace graphics_end = znp::graphics_end;
namespace graphics_start = znp::graphics_start;
namespace head_move = znp::head_move;
namespace header_layout = znp::header_layout;
namespace host_system = znp::host_system;
namespace host_versions = znp::host_versions;
namespace line_feed = znp::line_feed;
namespace platen = znp::platen;
namespace platen_height = znp::platen_height;
namespace print_count = znp::print_count;
namespace raster = znp::raster;
namespace rec = znp::rec;
namespace start_record = znp::start_record;
namespace with_roll = znp::with_roll;
// clang-format on

// Horizontal dots per inch from horizontalClass, vertical from verticalCode: the two share the
// code of 1200, 900 is vertical only, any other code is 600.
static_assert(HVQ9_HORIZONTAL_1200 == HVQ9_VERTICAL_1200);
constexpr std::uint16_t ResolutionDpi(std::int32_t code) {
    return code == HVQ9_VERTICAL_1200 ? 1200 : code == HVQ9_VERTICAL_900 ? 900 : 600;
}

// Every value of the job records that the page header and the graphics blocks carry.
struct PageConfig {
    // From the job parameters.
    std::int32_t inkMode = 0;
    std::string platenName;  // as stored, without its NUL
    std::array<std::int32_t, 4> platenValues{};
    std::int32_t platenHeightSet = 0;
    std::int32_t platenHeightIndex = 0;
    std::int32_t compressMode = 0;
    std::int32_t rleThreshold = 99;
    std::int32_t copies = 1;
    std::string jobName;  // UTF-8, as stored, without its NUL
    std::int32_t headMove = 0;
    std::int32_t uniDirectional = 0;
    std::int32_t dumpEnabled = 0;
    std::int32_t writerFlag2 = 0;
    std::int32_t whitePrinting = 0;
    std::int32_t blackBackground = 0;
    std::int32_t colourMultiPass = 0;
    std::int32_t doublePrinting = 0;
    std::int32_t lineOption = 0;
    std::int32_t filmMode = 0;
    // From the settings.
    std::int32_t horizontalClass = 0;
    std::int32_t verticalCode = 0;
    std::int32_t qualityVariant = 0;
    std::int32_t autoFixedLimit = 0;
    std::int32_t outputArrangement = 0;
    std::int32_t keyColourOn = 0;
    std::array<std::uint8_t, 3> keyColour{};  // red, green, blue
    std::int32_t keyTolerance = 0;
    std::int32_t chromaLevel = 0;
    std::int32_t toneLevel = 0;
    std::int32_t improveLevel = 0;
    std::int32_t whiteColourPause = 0;
    std::int32_t headerValue136 = 0;
    std::int32_t twoLayerWhite = 0;
    std::int32_t headerValue144 = 0;
    std::int32_t balanceC = 0, balanceM = 0, balanceY = 0, balanceK = 0;
    std::int32_t inkVolumeComplement = 0;
    std::int32_t halftoneType = 0;
    std::int32_t colourOff = 0;
    std::int32_t slotMask = 0;      // channelValue1
    std::int32_t dropSizeMask = 0;  // channelValue2
    // From the print-mode record.
    std::int32_t whiteInk = 0;
    std::int32_t whiteInkVersion = 0;
    std::int32_t whiteMode = 0;
    std::int32_t outlineRadius1 = 0;
    std::int32_t maskIndex = 0;
    std::int32_t headerValue60 = 0;
    std::int32_t highlightLevel = 0;
    std::int32_t whiteness = 0;
    std::int32_t maskCeilingIndex = 0;
    std::int32_t whiteVariant = 0;
    std::int32_t whiteReduction = 0;
    std::int32_t ecoMode = 0;
    std::int32_t shortMaskList = 0;
    // From the system information block.
    std::int32_t systemKind = 0;
    std::array<std::uint32_t, 3> hostVersions{};
    std::array<std::uint8_t, 4> osBytes{};
    std::array<std::uint8_t, 48> processorBrand{};
    std::array<std::uint16_t, 3> memoryMiB{};  // total physical, available physical, virtual
    // The "SetupMode" value of the model-bit-16 tools key (0 when absent).
    std::uint32_t setupMode = 0;
};

using StartRecord = std::array<std::uint8_t, kStartRecordSize>;
using EndRecord = std::array<std::uint8_t, kEndRecordSize>;
template <std::size_t N>
using Record = std::array<std::uint8_t, N>;

// Ink flags of the start record.
std::uint8_t InkFlags(const PageConfig& page);

// The records with counts, lengths and line numbers the writer computes give nothing when one
// of them does not fit its field (znp::Fits): the writer then ends the page with -431.
std::optional<StartRecord> MakeStartRecord(std::uint32_t jobId, std::uint8_t inkFlags,
                                           std::uint64_t channels, std::uint64_t layers,
                                           std::uint8_t arrangement);
std::optional<EndRecord> MakeEndRecord(std::uint32_t jobId, std::uint64_t trailerLength);
// The header of a record whose payload of `length` bytes follows it (job name, platen name,
// preview).
std::optional<std::array<std::uint8_t, kRecordHeaderSize>> MakeRecordHeader(std::uint16_t code,
                                                                            std::uint64_t length);
Record<12> MakeHeaderLayout(std::int32_t outputArrangement);
Record<24> MakeHostVersions(const PageConfig& page);
Record<72> MakeHostSystem(const PageConfig& page);
Record<40> MakeDriverFlags(std::int32_t uniDirectional, std::int32_t writerFlag2);
Record<40> MakeDriverSettings(const PageConfig& page, std::uint32_t time);
Record<40> MakeDriverSettings2(const PageConfig& page);
Record<40> MakePlaten(const std::array<std::int32_t, 4>& platenValues);
Record<16> MakeWithRoll();
Record<10> MakeExtraSetting(std::int32_t whiteInkVersion);
Record<16> MakePlatenHeight(std::int32_t platenHeightIndex);
Record<16> MakePrintCount(std::int32_t copies);
Record<16> MakeFastMode(std::int32_t inkMode, std::int32_t shortMaskList);
// Nothing for a head move mode other than 0 or 1.
std::optional<Record<16>> MakeHeadMove(std::int32_t headMove);
Record<16> MakeCompress(std::uint8_t mode);
std::optional<Record<24>> MakeGraphicsEnd(std::uint64_t lastLine);
std::optional<Record<16>> MakeLineFeed(std::uint64_t line);
Record<16> MakeChecksumRecord(std::uint32_t number, std::uint32_t checksum);
std::optional<Record<8>> MakeDirectoryHeader(std::uint64_t channels);

// The job-name payload: the name as UTF-8 (a byte that starts no character becomes '?'), cut to
// 127 bytes on a character boundary, and one zero byte.
// Nothing for an empty name or one longer than 128 bytes.
std::optional<std::vector<std::uint8_t>> JobNamePayload(std::string_view name);

// Payload bytes 8-23 of the graphics-start record. `k` is the channel's stream number, less one
// when the preview goes first.
using GraphicsPayload = std::array<std::uint8_t, kGraphicsPayloadSize>;
GraphicsPayload MakeGraphicsPayload(const PageConfig& page, const ChannelDescriptor& channel,
                                    int k);
Record<24> MakeGraphicsStart(const GraphicsPayload& payload);

std::optional<Record<32>> MakeDirectoryEntry(const GraphicsPayload& payload,
                                             std::uint64_t channelBytes, std::uint64_t lastLine,
                                             std::uint64_t lineFeeds);

// Raster-row header: n = 4 + dataBytes, skipped and cut pixel counts.
std::optional<Record<12>> MakeRasterRowHeader(std::uint16_t code, std::uint64_t dataBytes,
                                              std::uint64_t skipped, std::uint64_t cut);

// Dot counts per ink slot (8 groups: value-3, value-2, value-1 pixels; slots 6 and 7 unused),
// accumulated in 64 bits; they saturate into the 32-bit fields.
using DotCounts = std::array<std::array<std::uint64_t, 3>, 8>;

// The dot-count record. `counts` are the weighted page totals per ink slot; they saturate into
// the 32-bit fields. The ink amounts come from InkAmounts.
struct InkAmounts {
    std::uint32_t white = 0;
    std::uint32_t colour = 0;
};
// White (4 x (W1 + W2) + 205) / 10 and colour (C + M + Y + K + 65) / 10, truncated, 0 for a
// zero sum; volumes per ink slot.
InkAmounts ComputeInkAmounts(const std::array<float, 8>& volumes);
Record<144> MakeDotCount(const DotCounts& counts, bool secondSet, const InkAmounts& amounts);

// Checksum of a record: its bytes without padding as big-endian 32-bit words, a last partial
// word filled with zeros, added modulo 2^32.
std::uint32_t RecordChecksum(std::span<const std::uint8_t> record);
// The same over a record given in two parts (header, data), as if they were one.
std::uint32_t RecordChecksum(std::span<const std::uint8_t> head,
                             std::span<const std::uint8_t> data);

// Narrowing of a 64-bit count into a 32-bit count field: saturates at the largest signed
// value, so that a reader taking the field as signed never sees a negative count.
constexpr std::uint32_t SaturateCount(std::uint64_t v) {
    return v > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<std::uint32_t>(v);
}

}  // namespace imgprcs::printdata
