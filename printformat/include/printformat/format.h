// The print-data format shared by every writer and reader of it: record codes, where each field
// of a record lies, the start and end records, directory entries, white codes and ink slots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/bytes.h"
#include "platform/record_fields.h"

namespace znp {

// ---- Record codes ----

enum RecordCode : std::uint16_t {
    kCodePlaten = 0x04,
    kCodePrintCount = 0x05,
    kCodeJobComment = 0x06,
    kCodeHeadMove = 0x08,
    kCodeCompress = 0x0B,
    kCodeFileName = 0x21,
    kCodeJobName = 0x22,
    kCodeExtraSetting = 0x24,
    kCodeWithRoll = 0x2B,
    kCodeDriverSettings2 = 0x2C,
    kCodeDriverSettings = 0x2D,
    kCodeChecksum = 0x31,
    kCodeDriverFlags = 0x33,
    kCodePlatenName = 0x34,
    kCodeGraphicsStart = 0x50,
    kCodeGraphicsEnd = 0x51,
    kCodeGraphicsMark = 0x52,  // read and ignored; the engine never writes it
    kCodeDotCount = 0x53,
    kCodeDirectory = 0x54,
    kCodeLineFeed = 0x56,
    kCodeRasterFirst = 0x57,   // ink slot 0 of the first set
    kCodeRasterSecond = 0x5B,  // ink slot 0 of the second set
    kCodeRasterThird = 0x5F,   // ink slot 0 of the third set (read, never written)
    kCodeRasterWhite1 = 0x63,
    kCodeRasterWhite2 = 0x64,
    kCodePreview = 0x65,
    kCodeHeaderLayout = 0x6F,
    kCodeHostVersions = 0x70,
    kCodeHostSystem = 0x71,
    kCodeAdjustmentStep = 0x73,  // built-in colour-adjustment jobs only
    kCodePcInformation = 0x75,
    kCodeSenderValue = 0x8D,
    kCodeFastMode = 0x90,
    kCodePlatenHeight = 0xB5,
};

// The raster-row codes run from the first set's slot 0 to the second white layer.
constexpr bool IsRasterCode(std::uint16_t code) {
    return code >= kCodeRasterFirst && code <= kCodeRasterWhite2;
}

// ---- Fields ----

// Where a field lies, in bytes from the start of its record. A record's fields are one list,
// X(constant, offset, size[, engine member]) in record order, from which its constants and kAll
// come (HV_RECORD_FIELDS); the engine member, of the writer's job or settings record, names what
// a field copies as it is (its low bytes), and the writer puts those fields by walking the list.
// A field without one is computed by the writer's own code.
using hv::record::Field;
using hv::record::InOrderWithin;
using hv::record::Tiles;

// The largest number a field holds, and whether a value fits it: a writer checks every value it
// computes against its field before it puts it, so that no field wraps.
constexpr std::uint64_t MaxValue(Field f) {
    return f.size >= 8 ? UINT64_MAX : (std::uint64_t{1} << (8 * f.size)) - 1;
}
constexpr bool Fits(Field f, std::uint64_t v) {
    return v <= MaxValue(f);
}

// Big-endian access to a field of a record known to hold it (records are sized at compile time
// by the writers; readers check a record's length before they take its fields).
inline std::uint8_t Get8(std::span<const std::uint8_t> r, Field f) {
    return r[f.offset];
}
inline std::uint16_t Get16(std::span<const std::uint8_t> r, Field f) {
    return hv::bytes::LoadBE16(&r[f.offset]);
}
inline std::uint32_t Get32(std::span<const std::uint8_t> r, Field f) {
    return hv::bytes::LoadBE32(&r[f.offset]);
}
inline void Put8(std::span<std::uint8_t> r, Field f, std::uint8_t v) {
    r[f.offset] = v;
}
inline void Put16(std::span<std::uint8_t> r, Field f, std::uint16_t v) {
    hv::bytes::StoreBE16(&r[f.offset], v);
}
inline void Put32(std::span<std::uint8_t> r, Field f, std::uint32_t v) {
    hv::bytes::StoreBE32(&r[f.offset], v);
}
// The two little-endian fields: the job id and the driver-settings time.
inline std::uint32_t GetLE32(std::span<const std::uint8_t> r, Field f) {
    return hv::bytes::LoadLE32(&r[f.offset]);
}
inline void PutLE32(std::span<std::uint8_t> r, Field f, std::uint32_t v) {
    hv::bytes::StoreLE32(&r[f.offset], v);
}

// ---- Command records ----

// "##", the code, the payload length n, n bytes, zero padding to a multiple of 4 (not in n).
inline constexpr std::uint8_t kRecordMark = 0x23;
inline constexpr std::size_t kRecordHeaderSize = 8;
namespace rec {
#define ZNP_RECORD_HEADER_FIELDS(X) \
    X(kMark, 0, 2)                  \
    X(kCode, 2, 2)                  \
    X(kLength, 4, 4)
HV_RECORD_FIELDS(ZNP_RECORD_HEADER_FIELDS)
static_assert(Tiles(kAll, 0, kRecordHeaderSize));
}  // namespace rec

constexpr std::size_t Padded(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

// Fills the "##", code and length of a record header at out[0..7].
void PutRecordHeader(std::uint8_t* out, std::uint16_t code, std::uint32_t length);
std::array<std::uint8_t, kRecordHeaderSize> RecordHeader(std::uint16_t code, std::uint32_t length);

// A payload field of a record seen without its header (readers that take the payload apart).
constexpr Field InPayload(Field f) {
    return {f.offset - kRecordHeaderSize, f.size};
}

// ---- Start and end records (outside the "##" framing) ----

inline constexpr std::uint8_t kEscape = 0x1B;
inline constexpr std::size_t kStartRecordSize = 32;
inline constexpr std::size_t kEndRecordSize = 16;
// ESC "|10" then '@' (start) or '$' (end).
inline constexpr std::array<std::uint8_t, 4> kJobPrefix = {kEscape, 0x7C, 0x31, 0x30};
inline constexpr std::uint8_t kStartMark = 0x40;
inline constexpr std::uint8_t kEndMark = 0x24;
inline constexpr std::uint8_t kStartType = 0x0C;
inline constexpr std::uint8_t kStartKind = 0x50;

namespace start_record {
#define ZNP_START_RECORD_FIELDS(X)      \
    X(kPrefix, 0, 4)                    \
    X(kMark, 4, 1)                      \
    X(kType, 5, 1)                      \
    X(kKind, 6, 1)                      \
    X(kReserved7, 7, 1)                 \
    X(kJobId, 8, 4) /* little-endian */ \
    X(kInkFlags, 12, 1)                 \
    X(kChannels, 13, 1)                 \
    X(kLayers, 14, 1)                   \
    X(kArrangement, 15, 1)              \
    X(kReserved16, 16, 16)
HV_RECORD_FIELDS(ZNP_START_RECORD_FIELDS)
static_assert(Tiles(kAll, 0, kStartRecordSize));
}  // namespace start_record

namespace end_record {
#define ZNP_END_RECORD_FIELDS(X)        \
    X(kPrefix, 0, 4)                    \
    X(kMark, 4, 1)                      \
    X(kReserved5, 5, 3)                 \
    X(kJobId, 8, 4) /* little-endian */ \
    X(kReserved12, 12, 2)               \
    X(kTrailerLength, 14, 2)
HV_RECORD_FIELDS(ZNP_END_RECORD_FIELDS)
static_assert(Tiles(kAll, 0, kEndRecordSize));
}  // namespace end_record

// Ink flags of the start record.
inline constexpr std::uint8_t kInkFlagsWhiteOnly = 0x04;
inline constexpr std::uint8_t kInkFlagsColour = 0x10;
inline constexpr std::uint8_t kInkFlagsColourWhite = 0x14;

// Where the preview record goes (start record byte 15).
enum Arrangement : std::uint8_t {
    kNoPreview = 0,
    kPreviewFirst = 1,  // after the page header, before the channels
    kPreviewLast = 2,   // after the dot-count record, counted in the trailer length
};

// ---- Page framing ----

inline constexpr std::size_t kLeadingZeros = 2432;
inline constexpr std::size_t kFillerBlock = 2048;
inline constexpr std::size_t kDirectoryEntrySize = 32;
inline constexpr std::size_t kDotCountRecordSize = 144;
// The directory header and the dot-count record.
inline constexpr std::size_t kTrailerBase = kRecordHeaderSize + kDotCountRecordSize;
static_assert(kTrailerBase == 152);

// Zero bytes after the end record for a page of `total` bytes: up to the next multiple of 2048,
// then 2048 more.
constexpr std::size_t FillerLength(std::uint64_t total) {
    const std::uint64_t rest = total % kFillerBlock;
    return (rest == 0 ? 0 : kFillerBlock - static_cast<std::size_t>(rest)) + kFillerBlock;
}

// The directory record, its entries, the dot count and, when it comes last, the padded preview
// record (header and picture); the end record holds it in 16 bits (end_record::kTrailerLength).
constexpr std::uint64_t TrailerLength(std::size_t channels,
                                      std::size_t trailingPreviewRecordBytes) {
    return kTrailerBase + std::uint64_t{kDirectoryEntrySize} * channels +
           Padded(trailingPreviewRecordBytes);
}

// ---- Header records (offsets from the record start) ----

namespace header_layout {  // 0x6F
inline constexpr std::size_t kSize = 12;
inline constexpr Field kPreviewFirst{8, 1};
}  // namespace header_layout

namespace host_versions {  // 0x70
inline constexpr std::size_t kSize = 24;
inline constexpr Field kKind{8, 1};
inline constexpr Field kVersion[3] = {{12, 4}, {16, 4}, {20, 4}};
}  // namespace host_versions

namespace host_system {  // 0x71
inline constexpr std::size_t kSize = 72;
#define ZNP_HOST_SYSTEM_FIELDS(X) \
    X(kOs, 8, 4)                  \
    X(kProcessor, 12, 48)         \
    X(kTotalMiB, 60, 2)           \
    X(kAvailableMiB, 62, 2)       \
    X(kVirtualMiB, 64, 2)         \
    X(kPresent, 66, 1) /* always 1 */
HV_RECORD_FIELDS(ZNP_HOST_SYSTEM_FIELDS)
inline constexpr Field kMemoryMiB[3] = {kTotalMiB, kAvailableMiB, kVirtualMiB};
static_assert(Tiles(kAll, 8, 67));
}  // namespace host_system

namespace driver_flags {  // 0x33
inline constexpr std::size_t kSize = 40;
inline constexpr Field kUniDirectional{8, 1};
inline constexpr Field kWriterFlag2{9, 1};
inline constexpr Field kPresent{10, 1};  // always 1
}  // namespace driver_flags

namespace driver_settings {  // 0x2D
inline constexpr std::size_t kSize = 40;
inline constexpr std::uint16_t kVersionValue = 7;
#define ZNP_DRIVER_SETTINGS_FIELDS(X)                                       \
    X(kVersion, 8, 2)                                                       \
    X(kTime, 10, 4) /* little-endian */                                     \
    X(kChroma, 14, 1, settings.chromaLevel)                                 \
    X(kImprove, 15, 1, settings.improveLevel)                               \
    X(kInkVolume, 16, 1) /* 10 minus the complement */                      \
    X(kAutoFixedLimit, 17, 1, settings.autoFixedLimit)                      \
    X(kUniDirectional, 18, 1, job.uniDirectional)                           \
    X(kWhiteBackground, 19, 1) /* 1: not a black background */              \
    X(kColourMode, 20, 1)      /* bit 0 colour off, bit 1 black ink only */ \
    X(kMask, 21, 1, settings.printMode.maskIndex)                           \
    X(kHeaderValue60, 22, 1, settings.printMode.headerValue60)              \
    X(kHighlight, 23, 1, settings.printMode.highlightLevel)                 \
    X(kKeyColourOn, 24, 1, settings.keyColourOn)                            \
    X(kKeyColour, 25, 3) /* red, green, blue */                             \
    X(kKeyTolerance, 28, 1)                                                 \
    X(kOutlineRadius, 29, 1, settings.printMode.outlineRadius1)             \
    X(kWhitePrinting, 30, 1)                                                \
    X(kWhiteness, 31, 2, settings.printMode.whiteness)                      \
    X(kBalanceC, 33, 1, settings.balanceC)                                  \
    X(kBalanceM, 34, 1, settings.balanceM)                                  \
    X(kBalanceY, 35, 1, settings.balanceY)                                  \
    X(kTone, 36, 1, settings.toneLevel)                                     \
    X(kMaskCeiling, 37, 1, settings.printMode.maskCeilingIndex)             \
    X(kEco, 38, 1)                                                          \
    X(kBalanceK, 39, 1, settings.balanceK)
HV_RECORD_FIELDS(ZNP_DRIVER_SETTINGS_FIELDS)
static_assert(Tiles(kAll, 8, kSize));
}  // namespace driver_settings

namespace driver_settings2 {  // 0x2C; every byte not set below stays 0xFE
inline constexpr std::size_t kSize = 40;
inline constexpr std::uint8_t kUnset = 0xFE;
#define ZNP_DRIVER_SETTINGS2_FIELDS(X)                                       \
    X(kTwoLayerWhite, 8, 1, settings.twoLayerWhite)                          \
    X(kHeaderValue144, 9, 1, settings.headerValue144)                        \
    X(kWhiteColourPause, 10, 1, settings.whiteColourPause)                   \
    X(kHeaderValue136, 11, 1, settings.headerValue136)                       \
    X(kColourMultiPass, 12, 1, job.colourMultiPass)                          \
    X(kFilm, 13, 1) /* 0 on film */                                          \
    X(kQualityVariant, 14, 1, settings.qualityVariant)                       \
    X(kDoublePrinting, 17, 1, job.doublePrinting)                            \
    X(kHorizontalDpi, 18, 2)                                                 \
    X(kVerticalDpi, 20, 2)                                                   \
    X(kFilmMode2, 22, 1)                                                     \
    X(kRollValue, 24, 1) /* left unset by the engine; the viewer shows it */ \
    X(kWhiteInkVersion, 29, 1, settings.printMode.whiteInkVersion)
HV_RECORD_FIELDS(ZNP_DRIVER_SETTINGS2_FIELDS)
static_assert(InOrderWithin(kAll, 8, kSize));
}  // namespace driver_settings2

namespace platen {  // 0x04
inline constexpr std::size_t kSize = 40;
#define ZNP_PLATEN_FIELDS(X)         \
    X(kPresent, 8, 1) /* always 1 */ \
    X(kWidth, 10, 2)                 \
    X(kHeight, 12, 2)                \
    X(kValue3, 14, 2)                \
    X(kValue4, 16, 2)
HV_RECORD_FIELDS(ZNP_PLATEN_FIELDS)
inline constexpr Field kValue[4] = {kWidth, kHeight, kValue3, kValue4};
static_assert(InOrderWithin(kAll, 8, kSize));
}  // namespace platen

namespace with_roll {  // 0x2B
inline constexpr std::size_t kSize = 16;
inline constexpr Field kOn{8, 1};
inline constexpr Field kRoll{9, 1};
}  // namespace with_roll

namespace extra_setting {  // 0x24
inline constexpr std::size_t kSize = 10;
inline constexpr std::uint8_t kKindValue = 4;
inline constexpr Field kKind{8, 1};
inline constexpr Field kWhiteInkVersion{9, 1};
}  // namespace extra_setting

namespace platen_height {  // 0xB5
inline constexpr std::size_t kSize = 16;
inline constexpr Field kIndex{8, 1};
}  // namespace platen_height

namespace print_count {  // 0x05
inline constexpr std::size_t kSize = 16;
inline constexpr std::uint16_t kMaxCopies = 999;
inline constexpr Field kCopies{8, 2};
}  // namespace print_count

namespace fast_mode {  // 0x90
inline constexpr std::size_t kSize = 16;
inline constexpr Field kOn{8, 1};
}  // namespace fast_mode

namespace head_move {  // 0x08
inline constexpr std::size_t kSize = 16;
inline constexpr Field kMode{8, 1};
}  // namespace head_move

// Records a job sender inserts after the job name: the file name (text, no zero), the PC
// information (laid out as the host-system record, its memory fields least significant byte
// first) and the sender value.
inline constexpr std::size_t kPcInformationSize = host_system::kSize;
namespace sender_value {  // 0x8D
inline constexpr std::size_t kSize = 16;
inline constexpr Field kValue{8, 1};
}  // namespace sender_value

// Texts: the job name (UTF-8, one closing zero counted in n) and the platen name (no zero).
inline constexpr std::size_t kMaxJobNameBytes = 128;   // of the document name as given
inline constexpr std::size_t kJobNameTextBytes = 127;  // written, before the zero byte
inline constexpr std::size_t kMaxPlatenNameBytes = 32;

// ---- Graphics blocks ----

enum Compression : std::uint8_t {
    kCompressNone = 0,
    kCompressPackBits = 1,
    kCompressZlib = 2,
};

namespace compress {  // 0x0B
inline constexpr std::size_t kSize = 16;
inline constexpr Field kMode{8, 1};
}  // namespace compress

namespace graphics_start {  // 0x50
inline constexpr std::size_t kSize = 24;
inline constexpr Field kPayload{8, 16};  // copied into the channel's directory entry
#define ZNP_GRAPHICS_START_FIELDS(X)                                      \
    X(kCarriesColour, 8, 1)                                               \
    X(kWhiteCode, 9, 1) /* WhiteCode */                                   \
    X(kWhiteMode, 10, 1)                                                  \
    X(kRepeats, 11, 1)                                                    \
    X(kPackBits, 12, 1)                                                   \
    X(kDirection, 13, 1)                                                  \
    X(kHorizontalDpi, 14, 2)                                              \
    X(kVerticalDpi, 16, 2)                                                \
    X(kPasses, 18, 1)                                                     \
    X(kLayerPause, 19, 1)                                                 \
    X(kLayerInterval, 20, 1)                                              \
    X(kDepth, 21, 1) /* 1: two-bit colour; 5: two-bit colour and white */ \
    X(kWhiteSteps, 22, 1)                                                 \
    X(kLayerKind, 23, 1) /* 0 from the engine; readers take it as a kind flag */
HV_RECORD_FIELDS(ZNP_GRAPHICS_START_FIELDS)
static_assert(Tiles(kAll, kPayload.offset, kSize));
}  // namespace graphics_start
inline constexpr std::size_t kGraphicsPayloadSize = graphics_start::kPayload.size;

// What a block's white rows are (graphics-start byte 9).
enum WhiteCode : std::uint8_t {
    kWhiteNone = 0,          // no white rows
    kWhiteOneLayer = 1,      // one white layer (slot 4)
    kWhiteOneCodeTwice = 2,  // one white code printed twice (slot 4)
    kWhiteTwoLayers = 3,     // two white layers (slots 4 and 5)
};

namespace graphics_end {  // 0x51
inline constexpr std::size_t kSize = 24;
inline constexpr Field kLastLine{10, 2};
}  // namespace graphics_end

namespace line_feed {  // 0x56
inline constexpr std::size_t kSize = 16;
inline constexpr Field kLine{8, 2};
}  // namespace line_feed

namespace checksum {  // 0x31
inline constexpr std::size_t kSize = 16;
inline constexpr Field kNumber{8, 4};
inline constexpr Field kSum{12, 4};
}  // namespace checksum

namespace adjustment_step {  // 0x73
inline constexpr std::size_t kSize = 16;
inline constexpr Field kStep{8, 1};         // signed
inline constexpr Field kCounterStep{9, 1};  // signed, the step's negative
}  // namespace adjustment_step

// Raster rows: n = 4 + data bytes; the blank pixels skipped at the start and cut from the end.
namespace raster {
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr Field kSkipped{8, 2};
inline constexpr Field kCut{10, 2};
}  // namespace raster

// Ink slots of the raster rows.
enum InkSlot : int {
    kSlotK = 0,
    kSlotY = 1,
    kSlotC = 2,
    kSlotM = 3,
    kSlotWhite1 = 4,  // the first white layer
    kSlotWhite2 = 5,  // the second white layer, only under kWhiteTwoLayers
};
inline constexpr std::size_t kInkSlots = 6;

// Raster-row code of an ink slot; nothing for a slot that has no code (white slots of the second
// set, slots above 5).
std::optional<std::uint16_t> RasterRowCode(int slot, bool secondSet);
// Ink slot of a raster-row code of any set (third set included); nothing for other codes.
std::optional<int> SlotOfRasterCode(std::uint16_t code);

// ---- Page trailer ----

namespace directory_entry {  // 32 bytes each after the 0x54 header
#define ZNP_DIRECTORY_ENTRY_FIELDS(X)                                     \
    X(kGraphics, 0, 16) /* the graphics-start payload */                  \
    X(kBytes, 16, 4)    /* graphics start through graphics end, padded */ \
    X(kReserved20, 20, 2)                                                 \
    X(kLastLine, 22, 2)                                                   \
    X(kLineFeeds, 24, 4)                                                  \
    X(kReserved28, 28, 4)
HV_RECORD_FIELDS(ZNP_DIRECTORY_ENTRY_FIELDS)
static_assert(Tiles(kAll, 0, kDirectoryEntrySize));
}  // namespace directory_entry

namespace dot_count {  // 0x53: eight entries, then the two ink amounts
inline constexpr std::size_t kSize = kDotCountRecordSize;
inline constexpr std::size_t kEntries = 8;
inline constexpr std::size_t kEntrySize = 16;
#define ZNP_DOT_COUNT_FIELDS(X)        \
    X(kEntry, 8, kEntries* kEntrySize) \
    X(kWhiteAmount, 136, 4)            \
    X(kColourAmount, 140, 4)
HV_RECORD_FIELDS(ZNP_DOT_COUNT_FIELDS)
// Inside an entry: its index, then the pixels of value 3, 2 and 1.
inline constexpr Field kEntryIndex{0, 1};
inline constexpr Field kEntryCounts[3] = {{4, 4}, {8, 4}, {12, 4}};
static_assert(Tiles(kAll, 8, kSize));
constexpr std::size_t EntryOffset(std::size_t i) {
    return kEntry.offset + i * kEntrySize;
}
// Earlier layouts that readers still take: the eight entries alone (n = 128), or eight 8-byte
// entries of a 16-bit little-endian id and one count (n = 64).
inline constexpr std::size_t kEntriesOnlyLength = kEntries * kEntrySize;
inline constexpr std::size_t kShortLength = 64;
inline constexpr std::size_t kShortEntrySize = 8;
inline constexpr Field kShortEntryId{0, 2};  // little-endian
inline constexpr Field kShortEntryCount{4, 4};
}  // namespace dot_count

}  // namespace znp
