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

// The job records a page is written from, as the engine keeps them: the page header and the
// graphics blocks read their members, under the engine's names.
struct PageRecords {
    ImgJobParams job{};
    ImgProcessSettings settings{};
    // The "SetupMode" value of the model-bit-16 tools key (0 when absent).
    std::uint32_t setupMode = 0;
};

using StartRecord = std::array<std::uint8_t, kStartRecordSize>;
using EndRecord = std::array<std::uint8_t, kEndRecordSize>;
template <std::size_t N>
using Record = std::array<std::uint8_t, N>;

// Ink flags of the start record.
std::uint8_t InkFlags(const PageRecords& page);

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
Record<24> MakeHostVersions(const SystemInfoBlock& host);
Record<72> MakeHostSystem(const SystemInfoBlock& host);
Record<40> MakeDriverFlags(std::int32_t uniDirectional, std::int32_t writerFlag2);
Record<40> MakeDriverSettings(const PageRecords& page, std::uint32_t time);
Record<40> MakeDriverSettings2(const PageRecords& page);
Record<40> MakePlaten(const std::int32_t (&platenValues)[4]);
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
GraphicsPayload MakeGraphicsPayload(const PageRecords& page, const ChannelDescriptor& channel,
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
