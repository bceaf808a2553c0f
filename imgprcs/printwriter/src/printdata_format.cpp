/*
 * Builds the fixed-layout records of the print-data format as byte arrays: job start and end,
 * header layout, host and driver details, mode settings, graphics start, directory entries, line
 * feeds, raster row headers, dot counts and checksums. Most makers start from Fixed, a zeroed
 * record whose header already holds its code and payload length, and put fields at the offsets
 * named in the field lists. Makers that take wide values return std::nullopt when a value does not
 * fit its field, so that callers can report a field overflow. ComputeInkAmounts and MakeDotCount
 * turn the ink estimate into the trailer's dot-count record. RecordChecksum sums bytes as
 * big-endian 32-bit words.
 */
#include "imgprcs/printdata_format.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/utf8.h"
#include "printformat/setup_mode.h"

namespace imgprcs::printdata {

namespace {

// Keeps only the low byte; for example, -1 becomes 0xFF and 0x1234 becomes 0x34.
std::uint8_t Low(std::int32_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint16_t Low16(std::int32_t v) {
    return static_cast<std::uint16_t>(v & 0xFFFF);
}
std::uint8_t Flag(bool b) {
    return b ? 1 : 0;
}

template <std::size_t N>
Record<N> Fixed(std::uint16_t code) {
    // The record is zero-filled, and its header states a length of N minus the header size, so a
    // Record<40> declares 40 minus kRecordHeaderSize payload bytes.
    Record<N> r{};
    PutRecordHeader(r.data(), code, static_cast<std::uint32_t>(N - kRecordHeaderSize));
    return r;
}

// Entry of a small constant table, 0 for an index outside it.
template <std::size_t N>
std::uint8_t TableAt(const std::uint8_t (&table)[N], std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : 0;
}

template <std::size_t N>
void PutBytes(Record<N>& r, Field f, const std::uint8_t* bytes) {
    // Copies exactly f.size bytes, so the source must hold at least that many.
    std::memcpy(r.data() + f.offset, bytes, f.size);
}

// A field the record's list names an engine member for takes the member's low bytes.
template <Field F, std::size_t N>
void PutCopied(Record<N>& r, std::int32_t v) {
    static_assert(F.size == 1 || F.size == 2, "a copied field is one or two bytes");
    // The one- or two-byte put is chosen at compile time from the field's size.
    if constexpr (F.size == 1) {
        Put8(r, F, Low(v));
    } else {
        Put16(r, F, Low16(v));
    }
}
// Walks a record's field list (format.h) putting r's copied fields from the page records p.
#define HVQ9_PUT_COPIED(name, offset, size, ...) __VA_OPT__(PutCopied<f::name>(r, p.__VA_ARGS__);)

}  // namespace

std::uint8_t InkFlags(const PageRecords& page) {
    // A non-zero line option always gives the white-only flags. White ink with whiteMode 3 also
    // gives white-only; otherwise the flags depend only on whether white ink is used.
    if (page.job.lineOption != 0) {
        return kInkFlagsWhiteOnly;
    }
    if (page.settings.printMode.whiteInk != 0 && page.settings.printMode.whiteMode == 3) {
        return kInkFlagsWhiteOnly;
    }
    return page.settings.printMode.whiteInk == 0 ? kInkFlagsColour : kInkFlagsColourWhite;
}

std::optional<StartRecord> MakeStartRecord(std::uint32_t jobId, std::uint8_t inkFlags,
                                           std::uint64_t channels, std::uint64_t layers,
                                           std::uint8_t arrangement) {
    namespace f = start_record;
    // Both counts are checked against their fields before the narrowing casts below, so oversized
    // values fail instead of being truncated.
    if (!Fits(f::kChannels, channels) || !Fits(f::kLayers, layers)) {
        return std::nullopt;
    }
    StartRecord r{};
    PutBytes(r, f::kPrefix, kJobPrefix.data());
    Put8(r, f::kMark, kStartMark);
    Put8(r, f::kType, kStartType);
    Put8(r, f::kKind, kStartKind);
    PutLE32(r, f::kJobId, jobId);
    Put8(r, f::kInkFlags, inkFlags);
    Put8(r, f::kChannels, static_cast<std::uint8_t>(channels));
    Put8(r, f::kLayers, static_cast<std::uint8_t>(layers));
    Put8(r, f::kArrangement, arrangement);
    return r;
}

std::optional<EndRecord> MakeEndRecord(std::uint32_t jobId, std::uint64_t trailerLength) {
    namespace f = end_record;
    // The trailer length is checked before it is narrowed to 16 bits.
    if (!Fits(f::kTrailerLength, trailerLength)) {
        return std::nullopt;
    }
    EndRecord r{};
    PutBytes(r, f::kPrefix, kJobPrefix.data());
    Put8(r, f::kMark, kEndMark);
    PutLE32(r, f::kJobId, jobId);
    Put16(r, f::kTrailerLength, static_cast<std::uint16_t>(trailerLength));
    return r;
}

std::optional<std::array<std::uint8_t, kRecordHeaderSize>> MakeRecordHeader(std::uint16_t code,
                                                                            std::uint64_t length) {
    // The length is checked against the header's length field before being narrowed to 32 bits.
    if (!Fits(rec::kLength, length)) {
        return std::nullopt;
    }
    return RecordHeader(code, static_cast<std::uint32_t>(length));
}

Record<12> MakeHeaderLayout(std::int32_t outputArrangement) {
    auto r = Fixed<header_layout::kSize>(kCodeHeaderLayout);
    // The flag is 1 only when the arrangement equals kPreviewFirst.
    Put8(r, header_layout::kPreviewFirst, Flag(outputArrangement == kPreviewFirst));
    return r;
}

Record<24> MakeHostVersions(const SystemInfoBlock& host) {
    namespace f = host_versions;
    auto r = Fixed<f::kSize>(kCodeHostVersions);
    Put8(r, f::kKind, Low(host.kind));
    const std::int32_t versions[] = {host.version1, host.version2, host.version3};
    for (std::size_t i = 0; i < 3; ++i) {
        // Versions are stored as unsigned 32-bit values, so a negative version wraps.
        Put32(r, f::kVersion[i], static_cast<std::uint32_t>(versions[i]));
    }
    return r;
}

Record<72> MakeHostSystem(const SystemInfoBlock& host) {
    namespace f = host_system;
    auto r = Fixed<f::kSize>(kCodeHostSystem);
    // Each text field copies its full field size from the host block, whatever the string's
    // length.
    PutBytes(r, f::kOs, host.os);
    PutBytes(r, f::kProcessor, reinterpret_cast<const std::uint8_t*>(host.processorBrand));
    const std::uint16_t memory[] = {host.totalPhysicalMiB, host.availablePhysicalMiB,
                                    host.availableVirtualMiB};
    for (std::size_t i = 0; i < 3; ++i) {
        Put16(r, f::kMemoryMiB[i], memory[i]);
    }
    Put8(r, f::kPresent, 1);
    return r;
}

Record<40> MakeDriverFlags(std::int32_t uniDirectional, std::int32_t writerFlag2) {
    namespace f = driver_flags;
    auto r = Fixed<f::kSize>(kCodeDriverFlags);
    Put8(r, f::kUniDirectional, Flag(uniDirectional != 0));
    Put8(r, f::kWriterFlag2, Flag(writerFlag2 != 0));
    Put8(r, f::kPresent, 1);
    return r;
}

Record<40> MakeDriverSettings(const PageRecords& p, std::uint32_t time) {
    namespace f = driver_settings;
    auto r = Fixed<f::kSize>(kCodeDriverSettings);
    // Puts every field that the driver-settings list pairs with a page member; the fields below
    // are computed.
    ZNP_DRIVER_SETTINGS_FIELDS(HVQ9_PUT_COPIED)
    Put16(r, f::kVersion, f::kVersionValue);
    PutLE32(r, f::kTime, time);
    // The complement is subtracted from 10; for example, a complement of 3 stores 7.
    Put8(r, f::kInkVolume, Low(10 - p.settings.inkVolumeComplement));
    Put8(r, f::kWhiteBackground, Flag(p.job.blackBackground == 0));
    // Bit 0 is set when colour is off and bit 1 when inkMode is 3; both together give 3.
    Put8(r, f::kColourMode,
         static_cast<std::uint8_t>(Flag(p.settings.colourOff != 0) |
                                   (Flag(p.job.inkMode == 3) << 1)));
    PutBytes(r, f::kKeyColour, p.settings.keyColour);  // red, green, blue
    // keyTolerance is stored minus one, and whitePrinting below is stored plus one.
    Put8(r, f::kKeyTolerance, Low(p.settings.keyTolerance - 1));
    Put8(r, f::kWhitePrinting, Low(p.job.whitePrinting + 1));
    // Stores 1 when eco mode is off, 2 for eco mode without white reduction, and 3 for eco mode
    // with it.
    Put8(
        r, f::kEco,
        p.settings.printMode.ecoMode == 0 ? 1 : (p.settings.printMode.whiteReduction == 0 ? 2 : 3));
    return r;
}

Record<40> MakeDriverSettings2(const PageRecords& p) {
    namespace f = driver_settings2;
    auto r = Fixed<f::kSize>(kCodeDriverSettings2);
    // The payload is prefilled with kUnset, so any field not put below keeps that value rather
    // than zero.
    std::fill(r.begin() + kRecordHeaderSize, r.end(), f::kUnset);
    ZNP_DRIVER_SETTINGS2_FIELDS(HVQ9_PUT_COPIED)
    if (p.job.filmMode != 0) {
        // Film mode forces the film field to 0 over whatever the list put there.
        Put8(r, f::kFilm, 0);
    }
    Put16(r, f::kHorizontalDpi, ResolutionDpi(p.settings.horizontalClass));
    Put16(r, f::kVerticalDpi, ResolutionDpi(p.settings.verticalCode));
    Put8(r, f::kFilmMode2, p.job.filmMode == 2 ? 2 : 0);
    return r;
}

Record<40> MakePlaten(const std::int32_t (&v)[4]) {
    auto r = Fixed<platen::kSize>(kCodePlaten);
    Put8(r, platen::kPresent, 1);
    for (std::size_t i = 0; i < 4; ++i) {
        Put16(r, platen::kValue[i], Low16(v[i]));
    }
    return r;
}

Record<16> MakeWithRoll() {
    auto r = Fixed<with_roll::kSize>(kCodeWithRoll);
    Put8(r, with_roll::kOn, 1);
    Put8(r, with_roll::kRoll, 1);
    return r;
}

Record<10> MakeExtraSetting(std::int32_t whiteInkVersion) {
    auto r = Fixed<extra_setting::kSize>(kCodeExtraSetting);
    Put8(r, extra_setting::kKind, extra_setting::kKindValue);
    Put8(r, extra_setting::kWhiteInkVersion, Low(whiteInkVersion));
    return r;
}

Record<16> MakePlatenHeight(std::int32_t platenHeightIndex) {
    auto r = Fixed<platen_height::kSize>(kCodePlatenHeight);
    Put8(r, platen_height::kIndex, Low(platenHeightIndex));
    return r;
}

Record<16> MakePrintCount(std::int32_t copies) {
    auto r = Fixed<print_count::kSize>(kCodePrintCount);
    Put16(r, print_count::kCopies,
          static_cast<std::uint16_t>(std::clamp<std::int32_t>(copies, 0, print_count::kMaxCopies)));
    return r;
}

Record<16> MakeFastMode(std::int32_t inkMode, std::int32_t shortMaskList) {
    auto r = Fixed<fast_mode::kSize>(kCodeFastMode);
    // Fast mode is on for inkMode 1, or for inkMode 2 with a non-zero shortMaskList, and off
    // otherwise.
    Put8(r, fast_mode::kOn, inkMode == 1 ? 1 : Flag(inkMode == 2 && shortMaskList != 0));
    return r;
}

std::optional<Record<16>> MakeHeadMove(std::int32_t headMove) {
    // Only 0 and 1 are accepted; any other value gives no record.
    if (headMove != 0 && headMove != 1) {
        return std::nullopt;
    }
    auto r = Fixed<head_move::kSize>(kCodeHeadMove);
    Put8(r, head_move::kMode, Low(headMove));
    return r;
}

Record<16> MakeCompress(std::uint8_t mode) {
    auto r = Fixed<compress::kSize>(kCodeCompress);
    Put8(r, compress::kMode, mode);
    return r;
}

std::optional<Record<24>> MakeGraphicsEnd(std::uint64_t lastLine) {
    if (!Fits(graphics_end::kLastLine, lastLine)) {
        return std::nullopt;
    }
    auto r = Fixed<graphics_end::kSize>(kCodeGraphicsEnd);
    Put16(r, graphics_end::kLastLine, static_cast<std::uint16_t>(lastLine));
    return r;
}

std::optional<Record<16>> MakeLineFeed(std::uint64_t line) {
    if (!Fits(line_feed::kLine, line)) {
        return std::nullopt;
    }
    auto r = Fixed<line_feed::kSize>(kCodeLineFeed);
    Put16(r, line_feed::kLine, static_cast<std::uint16_t>(line));
    return r;
}

Record<16> MakeChecksumRecord(std::uint32_t number, std::uint32_t sum) {
    auto r = Fixed<checksum::kSize>(kCodeChecksum);
    Put32(r, checksum::kNumber, number);
    Put32(r, checksum::kSum, sum);
    return r;
}

std::optional<Record<8>> MakeDirectoryHeader(std::uint64_t channels) {
    // Checking by division keeps kDirectoryEntrySize * channels from overflowing the length field.
    if (channels > MaxValue(rec::kLength) / kDirectoryEntrySize) {
        return std::nullopt;
    }
    return RecordHeader(kCodeDirectory, static_cast<std::uint32_t>(kDirectoryEntrySize * channels));
}

std::optional<std::vector<std::uint8_t>> JobNamePayload(std::string_view name) {
    // The size limit applies to the raw input, before repair. The payload always ends with one
    // zero byte after at most kJobNameTextBytes of text.
    if (name.empty() || name.size() > kMaxJobNameBytes) {
        return std::nullopt;
    }
    // The name is converted to UTF-8 (bytes that are not are replaced), then cut on a character
    // boundary.
    const std::string text = hv::Utf8Repair(name);
    const std::string_view cut = hv::Utf8Prefix(text, kJobNameTextBytes);
    std::vector<std::uint8_t> payload(cut.begin(), cut.end());
    payload.push_back(0);
    return payload;
}

GraphicsPayload MakeGraphicsPayload(const PageRecords& p, const ChannelDescriptor& d, int k) {
    // Indexed by the descriptor's dropFactorIndex through TableAt; an out-of-range index gives 0.
    static constexpr std::uint8_t kVariant4Modes[] = {0, 11, 8, 12, 9};
    static constexpr std::uint8_t kVariant3Steps[] = {0, 5, 2, 3, 4};
    static constexpr std::uint8_t kDoubleLevels[] = {0, 20, 45, 70};
    namespace gs = graphics_start;
    // The payload is record bytes 8-23; each field is put at its place in the record.
    Record<gs::kSize> r{};
    // A whole record is built in scratch so that fields already put can be read back through get,
    // and only the payload slice is returned.
    const auto get = [&r](Field f) { return Get8(r, f); };
    const auto put = [&r](Field f, std::uint8_t v) { Put8(r, f, v); };
    const bool film = p.job.filmMode != 0;
    const bool secondSet = p.job.lineOption != 0;
    // No white code without whiteCodeA. Two layers if whiteCodeB is also set; otherwise one code
    // twice when whiteCodeCount is non-zero, else one layer.
    std::uint8_t w = kWhiteNone;
    if (d.whiteCodeA != -1) {
        w = d.whiteCodeB != -1 ? kWhiteTwoLayers
                               : (d.whiteCodeCount != 0 ? kWhiteOneCodeTwice : kWhiteOneLayer);
    }
    // The second set (a non-zero lineOption) clears the colour flag and forces white code 1.
    // Otherwise the white code applies only when the print mode uses white ink.
    put(gs::kCarriesColour, secondSet ? 0 : Low(d.carriesColour));
    put(gs::kWhiteCode, secondSet ? 1 : (p.settings.printMode.whiteInk != 0 ? w : 0));
    const bool white = get(gs::kWhiteCode) != 0;
    // Outside film mode, white variant 4 takes its mode from the table, and drop index 0 with
    // quality variant 0 overrides it by setup mode. Film mode sets its own value only for quality
    // variant 1 without colour multi-pass.
    if (!film) {
        if (white && p.settings.printMode.whiteVariant == 4) {
            put(gs::kWhiteMode, TableAt(kVariant4Modes, d.dropFactorIndex));
            if (d.dropFactorIndex == 0 && p.settings.qualityVariant == 0) {
                put(gs::kWhiteMode, (p.setupMode & znp::kSetupModeLongHq) != 0 ? 59 : 60);
            }
        }
    } else if (p.settings.qualityVariant == 1 && p.job.colourMultiPass == 0) {
        put(gs::kWhiteMode, 59);
    }
    put(gs::kRepeats, Low(d.repeats));
    put(gs::kPackBits, Flag(p.job.compressMode == kCompressPackBits));
    Put16(r, gs::kHorizontalDpi, ResolutionDpi(p.settings.horizontalClass));
    Put16(r, gs::kVerticalDpi, ResolutionDpi(p.settings.verticalCode));
    const bool multiPassInk =
        (d.carriesColour != 0 || p.job.inkMode == 1) && p.job.colourMultiPass != 0;
    // Outside film mode, passes are 2 for multi-pass ink, else whiteCodeCount. In film mode they
    // are 3 or 0, then replaced by 10 for quality variant 2 or 2 for variant 0 when colour
    // multi-pass is off.
    if (!film) {
        put(gs::kPasses, multiPassInk ? 2 : Low(d.whiteCodeCount));
    } else {
        put(gs::kPasses, multiPassInk ? 3 : 0);
        if (p.settings.qualityVariant == 2 && p.job.colourMultiPass == 0) {
            put(gs::kPasses, 10);
        } else if (p.settings.qualityVariant == 0 && p.job.colourMultiPass == 0) {
            put(gs::kPasses, 2);
        }
    }
    // A colour-carrying channel takes the colour pause first. The two-layer white pause applies
    // only to white channels with k above 0. Double printing of 1 to 3 with inkMode 0 or 3
    // overrides both and also sets kWhiteSteps to 1.
    if (p.settings.whiteColourPause != 0 && get(gs::kCarriesColour) != 0) {
        put(gs::kLayerPause, 1);
        put(gs::kLayerInterval, Low(p.settings.headerValue136));
    } else if (p.settings.twoLayerWhite != 0 && white && k > 0) {
        put(gs::kLayerPause, 1);
        put(gs::kLayerInterval, Low(p.settings.headerValue144));
    }
    if ((p.job.inkMode == 0 || p.job.inkMode == 3) && p.job.doublePrinting >= 1 &&
        p.job.doublePrinting <= 3) {
        put(gs::kLayerPause, 1);
        put(gs::kLayerInterval, TableAt(kDoubleLevels, p.job.doublePrinting));
        put(gs::kWhiteSteps, 1);
    }
    put(gs::kDepth, p.settings.halftoneType == 5                                     ? 1
                    : (p.settings.halftoneType == 3 || p.settings.halftoneType == 4) ? 5
                                                                                     : 0);
    // White variant 3 overwrites kWhiteSteps with twice the table entry; for example, drop index 2
    // gives 2 * 2 = 4.
    if (white && p.settings.printMode.whiteVariant == 3) {
        put(gs::kWhiteSteps,
            static_cast<std::uint8_t>(2 * TableAt(kVariant3Steps, d.dropFactorIndex)));
    }
    GraphicsPayload g{};
    // Only the payload slice of the scratch record is returned; MakeGraphicsStart and
    // MakeDirectoryEntry put it back at their own offsets.
    std::memcpy(g.data(), r.data() + gs::kPayload.offset, g.size());
    return g;
}

Record<24> MakeGraphicsStart(const GraphicsPayload& payload) {
    auto r = Fixed<graphics_start::kSize>(kCodeGraphicsStart);
    PutBytes(r, graphics_start::kPayload, payload.data());
    return r;
}

std::optional<Record<32>> MakeDirectoryEntry(const GraphicsPayload& payload,
                                             std::uint64_t channelBytes, std::uint64_t lastLine,
                                             std::uint64_t lineFeeds) {
    namespace f = directory_entry;
    // All three values are checked before any of them is narrowed, so a failing entry writes
    // nothing.
    if (!Fits(f::kBytes, channelBytes) || !Fits(f::kLastLine, lastLine) ||
        !Fits(f::kLineFeeds, lineFeeds)) {
        return std::nullopt;
    }
    Record<kDirectoryEntrySize> r{};
    PutBytes(r, f::kGraphics, payload.data());
    Put32(r, f::kBytes, static_cast<std::uint32_t>(channelBytes));
    Put16(r, f::kLastLine, static_cast<std::uint16_t>(lastLine));
    Put32(r, f::kLineFeeds, static_cast<std::uint32_t>(lineFeeds));
    return r;
}

std::optional<Record<12>> MakeRasterRowHeader(std::uint16_t code, std::uint64_t dataBytes,
                                              std::uint64_t skipped, std::uint64_t cut) {
    // kCounts is the part of the row header after the record header. The stored length covers it
    // plus the data, and the subtraction keeps that sum from overflowing the length field.
    constexpr std::uint64_t kCounts = raster::kHeaderSize - kRecordHeaderSize;
    if (dataBytes > MaxValue(rec::kLength) - kCounts || !Fits(raster::kSkipped, skipped) ||
        !Fits(raster::kCut, cut)) {
        return std::nullopt;
    }
    Record<raster::kHeaderSize> r{};
    PutRecordHeader(r.data(), code, static_cast<std::uint32_t>(kCounts + dataBytes));
    Put16(r, raster::kSkipped, static_cast<std::uint16_t>(skipped));
    Put16(r, raster::kCut, static_cast<std::uint16_t>(cut));
    return r;
}

namespace {
std::uint32_t Truncated(float v) {
    // Non-positive values give 0, and so does NaN, because the negated comparison is true for NaN.
    if (!(v > 0.0f)) {
        return 0;
    }
    // 4294967040 is the largest float below 2^32, so values at or above it saturate instead of
    // overflowing the cast.
    if (v >= 4294967040.0f) {
        return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(v);
}
}  // namespace

// Volumes 4 and 5 count as white and 0 to 3 as colour. For example, a white total of 10 gives (40
// + 205) / 10 = 24.5, stored as 24, and a colour total of 35 gives (35 + 65) / 10 = 10. A zero
// total leaves the default amount.
InkAmounts ComputeInkAmounts(const std::array<float, 8>& vol) {
    InkAmounts a;
    const float white = vol[4] + vol[5];
    if (white != 0.0f) {
        a.white = Truncated((4.0f * white + 205.0f) / 10.0f);
    }
    const float colour = vol[2] + vol[3] + vol[1] + vol[0];
    if (colour != 0.0f) {
        a.colour = Truncated((colour + 65.0f) / 10.0f);
    }
    return a;
}

Record<144> MakeDotCount(const DotCounts& counts, bool secondSet, const InkAmounts& amounts) {
    namespace f = dot_count;
    auto r = Fixed<f::kSize>(kCodeDotCount);
    std::array<std::array<std::uint64_t, 3>, f::kEntries> entries{};
    static constexpr int kColourOrder[4] = {kSlotK, kSlotM, kSlotC, kSlotY};
    // Without the second set, entries 0 to 3 all hold the sum of the two white slots, and entries
    // 4 to 7 hold the colour slots in K, M, C, Y order. With it, only entries 0 to 3 are filled,
    // with the colour slots, and the rest stay zero.
    if (!secondSet) {
        for (int i = 0; i < 4; ++i) {
            for (int v = 0; v < 3; ++v) {
                const std::uint64_t a = counts[kSlotWhite1][v];
                const std::uint64_t b = counts[kSlotWhite2][v];
                // Saturating add: a sum past UINT64_MAX is pinned there.
                entries[i][v] = a > UINT64_MAX - b ? UINT64_MAX : a + b;
            }
            entries[4 + i] = counts[kColourOrder[i]];
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            entries[i] = counts[kColourOrder[i]];
        }
    }
    for (std::size_t i = 0; i < f::kEntries; ++i) {
        // Each entry carries its own index byte, and SaturateCount narrows its three counts to 32
        // bits.
        const auto entry = std::span(r).subspan(f::EntryOffset(i), f::kEntrySize);
        Put8(entry, f::kEntryIndex, static_cast<std::uint8_t>(i));
        for (std::size_t v = 0; v < 3; ++v) {
            Put32(entry, f::kEntryCounts[v], SaturateCount(entries[i][v]));
        }
    }
    Put32(r, f::kWhiteAmount, amounts.white);
    Put32(r, f::kColourAmount, amounts.colour);
    return r;
}

namespace {
// Adds bytes that start at byte `phase` (0 to 3) of a big-endian word.
std::uint32_t AddWords(std::uint32_t sum, std::span<const std::uint8_t> b, std::size_t phase) {
    // Leading bytes finish the partial word begun at phase, full words are loaded big-endian, and
    // trailing bytes fill a new word from its top byte. For example, phase 2 with bytes AA BB CC
    // adds AA << 8, then BB, then CC << 24. The sum wraps modulo 2^32.
    std::size_t i = 0;
    for (; phase != 0 && phase < 4 && i < b.size(); ++i, phase = (phase + 1) & 3) {
        sum += std::uint32_t{b[i]} << (8 * (3 - phase));
    }
    for (; i + 4 <= b.size(); i += 4) {
        sum += hv::bytes::LoadBE32(b.data() + i);
    }
    for (std::size_t s = 0; i < b.size(); ++i, ++s) {
        sum += std::uint32_t{b[i]} << (8 * (3 - s));
    }
    return sum;
}
}  // namespace

std::uint32_t RecordChecksum(std::span<const std::uint8_t> record) {
    return AddWords(0, record, 0);
}

std::uint32_t RecordChecksum(std::span<const std::uint8_t> head,
                             std::span<const std::uint8_t> data) {
    // The data continues at the phase where head ended, so the result equals the checksum of head
    // and data joined together.
    return AddWords(AddWords(0, head, 0), data, head.size() & 3);
}

}  // namespace imgprcs::printdata
