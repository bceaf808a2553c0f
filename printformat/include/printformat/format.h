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

// Where a field lies, in bytes from the start of its record.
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
inline constexpr Field kMark{0, 2};
inline constexpr Field kCode{2, 2};
inline constexpr Field kLength{4, 4};
inline constexpr Field kAll[] = {kMark, kCode, kLength};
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
inline constexpr Field kPrefix{0, 4};
inline constexpr Field kMark{4, 1};
inline constexpr Field kType{5, 1};
inline constexpr Field kKind{6, 1};
inline constexpr Field kReserved7{7, 1};
inline constexpr Field kJobId{8, 4};  // little-endian
inline constexpr Field kInkFlags{12, 1};
inline constexpr Field kChannels{13, 1};
inline constexpr Field kLayers{14, 1};
inline constexpr Field kArrangement{15, 1};
inline constexpr Field kReserved16{16, 16};
inline constexpr Field kAll[] = {kPrefix,   kMark,     kType,   kKind,        kReserved7, kJobId,
                                 kInkFlags, kChannels, kLayers, kArrangement, kReserved16};
static_assert(Tiles(kAll, 0, kStartRecordSize));
}  // namespace start_record

namespace end_record {
inline constexpr Field kPrefix{0, 4};
inline constexpr Field kMark{4, 1};
inline constexpr Field kReserved5{5, 3};
inline constexpr Field kJobId{8, 4};  // little-endian
inline constexpr Field kReserved12{12, 2};
inline constexpr Field kTrailerLength{14, 2};
inline constexpr Field kAll[] = {kPrefix, kMark, kReserved5, kJobId, kReserved12, kTrailerLength};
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
inline constexpr Field kOs{8, 4};
inline constexpr Field kProcessor{12, 48};
inline constexpr Field kMemoryMiB[3] = {{60, 2}, {62, 2}, {64, 2}};  // total, available, virtual
inline constexpr Field kPresent{66, 1};                              // always 1
inline constexpr Field kAll[] = {kOs,           kProcessor,    kMemoryMiB[0],
                                 kMemoryMiB[1], kMemoryMiB[2], kPresent};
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
inline constexpr Field kVersion{8, 2};
inline constexpr Field kTime{10, 4};  // little-endian
inline constexpr Field kChroma{14, 1};
inline constexpr Field kImprove{15, 1};
inline constexpr Field kInkVolume{16, 1};  // 10 minus the complement
inline constexpr Field kAutoFixedLimit{17, 1};
inline constexpr Field kUniDirectional{18, 1};
inline constexpr Field kWhiteBackground{19, 1};  // 1: not a black background
inline constexpr Field kColourMode{20, 1};       // bit 0 colour off, bit 1 black ink only
inline constexpr Field kMask{21, 1};
inline constexpr Field kHeaderValue60{22, 1};
inline constexpr Field kHighlight{23, 1};
inline constexpr Field kKeyColourOn{24, 1};
inline constexpr Field kKeyColour{25, 3};  // red, green, blue
inline constexpr Field kKeyTolerance{28, 1};
inline constexpr Field kOutlineRadius{29, 1};
inline constexpr Field kWhitePrinting{30, 1};
inline constexpr Field kWhiteness{31, 2};
inline constexpr Field kBalanceC{33, 1};
inline constexpr Field kBalanceM{34, 1};
inline constexpr Field kBalanceY{35, 1};
inline constexpr Field kTone{36, 1};
inline constexpr Field kMaskCeiling{37, 1};
inline constexpr Field kEco{38, 1};
inline constexpr Field kBalanceK{39, 1};
inline constexpr Field kAll[] = {
    kVersion,        kTime,           kChroma,          kImprove,    kInkVolume,
    kAutoFixedLimit, kUniDirectional, kWhiteBackground, kColourMode, kMask,
    kHeaderValue60,  kHighlight,      kKeyColourOn,     kKeyColour,  kKeyTolerance,
    kOutlineRadius,  kWhitePrinting,  kWhiteness,       kBalanceC,   kBalanceM,
    kBalanceY,       kTone,           kMaskCeiling,     kEco,        kBalanceK};
static_assert(Tiles(kAll, 8, kSize));
}  // namespace driver_settings

namespace driver_settings2 {  // 0x2C; every byte not set below stays 0xFE
inline constexpr std::size_t kSize = 40;
inline constexpr std::uint8_t kUnset = 0xFE;
inline constexpr Field kTwoLayerWhite{8, 1};
inline constexpr Field kHeaderValue144{9, 1};
inline constexpr Field kWhiteColourPause{10, 1};
inline constexpr Field kHeaderValue136{11, 1};
inline constexpr Field kColourMultiPass{12, 1};
inline constexpr Field kFilm{13, 1};  // 0 on film
inline constexpr Field kQualityVariant{14, 1};
inline constexpr Field kDoublePrinting{17, 1};
inline constexpr Field kHorizontalDpi{18, 2};
inline constexpr Field kVerticalDpi{20, 2};
inline constexpr Field kFilmMode2{22, 1};
inline constexpr Field kRollValue{24, 1};  // left unset by the engine; the viewer shows it
inline constexpr Field kWhiteInkVersion{29, 1};
inline constexpr Field kAll[] = {
    kTwoLayerWhite, kHeaderValue144, kWhiteColourPause, kHeaderValue136, kColourMultiPass,
    kFilm,          kQualityVariant, kDoublePrinting,   kHorizontalDpi,  kVerticalDpi,
    kFilmMode2,     kRollValue,      kWhiteInkVersion};
static_assert(InOrderWithin(kAll, 8, kSize));
}  // namespace driver_settings2

namespace platen {  // 0x04
inline constexpr std::size_t kSize = 40;
inline constexpr Field kPresent{8, 1};                                    // always 1
inline constexpr Field kValue[4] = {{10, 2}, {12, 2}, {14, 2}, {16, 2}};  // width, height, ...
inline constexpr Field kAll[] = {kPresent, kValue[0], kValue[1], kValue[2], kValue[3]};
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
inline constexpr Field kCarriesColour{8, 1};
inline constexpr Field kWhiteCode{9, 1};  // WhiteCode
inline constexpr Field kWhiteMode{10, 1};
inline constexpr Field kRepeats{11, 1};
inline constexpr Field kPackBits{12, 1};
inline constexpr Field kDirection{13, 1};
inline constexpr Field kHorizontalDpi{14, 2};
inline constexpr Field kVerticalDpi{16, 2};
inline constexpr Field kPasses{18, 1};
inline constexpr Field kLayerPause{19, 1};
inline constexpr Field kLayerInterval{20, 1};
inline constexpr Field kDepth{21, 1};  // 1: two-bit colour; 5: two-bit colour and white
inline constexpr Field kWhiteSteps{22, 1};
inline constexpr Field kLayerKind{23, 1};  // 0 from the engine; readers take it as a kind flag
inline constexpr Field kAll[] = {
    kCarriesColour, kWhiteCode, kWhiteMode,  kRepeats,       kPackBits, kDirection,  kHorizontalDpi,
    kVerticalDpi,   kPasses,    kLayerPause, kLayerInterval, kDepth,    kWhiteSteps, kLayerKind};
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

namespace directory_entry {               // 32 bytes each after the 0x54 header
inline constexpr Field kGraphics{0, 16};  // the graphics-start payload
inline constexpr Field kBytes{16, 4};     // graphics start through graphics end, padded
inline constexpr Field kReserved20{20, 2};
inline constexpr Field kLastLine{22, 2};
inline constexpr Field kLineFeeds{24, 4};
inline constexpr Field kReserved28{28, 4};
inline constexpr Field kAll[] = {kGraphics, kBytes,     kReserved20,
                                 kLastLine, kLineFeeds, kReserved28};
static_assert(Tiles(kAll, 0, kDirectoryEntrySize));
}  // namespace directory_entry

namespace dot_count {  // 0x53: eight entries, then the two ink amounts
inline constexpr std::size_t kSize = kDotCountRecordSize;
inline constexpr std::size_t kEntries = 8;
inline constexpr std::size_t kEntrySize = 16;
inline constexpr Field kEntry{8, kEntries* kEntrySize};
// Inside an entry: its index, then the pixels of value 3, 2 and 1.
inline constexpr Field kEntryIndex{0, 1};
inline constexpr Field kEntryCounts[3] = {{4, 4}, {8, 4}, {12, 4}};
inline constexpr Field kWhiteAmount{136, 4};
inline constexpr Field kColourAmount{140, 4};
inline constexpr Field kAll[] = {kEntry, kWhiteAmount, kColourAmount};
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
