/*
 * Builds the print data's records as byte arrays and does not write them. Most records start with
 * "##", a big-endian 16-bit code and a big-endian 32-bit length of what follows the 8-byte header,
 * and they carry their values big-endian; the escape-led start and end records carry the job
 * number little-endian. Values from the PageConfig are mostly cut to their low byte or low 16
 * bits, so out-of-range settings wrap rather than fail. Besides the page-header records, it makes
 * the per-channel graphics payload that a channel's start record and its directory entry share,
 * raster row headers, the dot-count record and the additive checksums of the dump mode.
 */
#include "imgprcs/printdata_format.h"

#include <algorithm>
#include <cstring>

#include "hv/bytes.h"
#include "hv/utf8.h"

namespace imgprcs::printdata {

using hv::bytes::StoreBE16;
using hv::bytes::StoreBE32;
using hv::bytes::StoreLE32;

namespace {

std::uint8_t Low(std::int32_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint16_t Low16(std::int32_t v) {
    return static_cast<std::uint16_t>(v & 0xFFFF);
}
std::uint8_t Flag(bool b) {
    return b ? 1 : 0;
}

// The payload is zero-filled, and its length field is N minus the header, so Record<16> states 8.
template <std::size_t N>
Record<N> Fixed(std::uint16_t code) {
    Record<N> r{};
    PutRecordHeader(r.data(), code, static_cast<std::uint32_t>(N - kRecordHeaderSize));
    return r;
}

// Entry of a small constant table, 0 for an index outside it.
template <std::size_t N>
std::uint8_t TableAt(const std::uint8_t (&table)[N], std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : 0;
}

constexpr std::uint8_t kEscape = 0x1B;

}  // namespace

// First set: slots 0 to 3 map to 0x57 to 0x5A, and slots 4 and 5 map to 0x63 and 0x64. The second
// set has only 0x5B to 0x5E for slots 0 to 3, so slots 4 and 5 get no code.
std::optional<std::uint16_t> RasterRowCode(int slot, bool secondSet) {
    static constexpr std::uint16_t kFirst[kInkSlots] = {0x57, 0x58, 0x59, 0x5A, 0x63, 0x64};
    if (slot < 0 || slot >= static_cast<int>(kInkSlots)) {
        return std::nullopt;
    }
    if (secondSet) {
        if (slot >= 4) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(0x5B + slot);
    }
    return kFirst[slot];
}

std::optional<int> SlotOfRasterCode(std::uint16_t code) {
    // Every code from 0x57 to 0x62 maps back by its distance modulo 4. For example, 0x5D gives 6 %
    // 4 = 2, so the codes of both sets name the same four slots.
    if (code >= 0x57 && code <= 0x62) {
        return (code - 0x57) % 4;
    }
    if (code == 0x63) {
        return 4;
    }
    if (code == 0x64) {
        return 5;
    }
    return std::nullopt;
}

void PutRecordHeader(std::uint8_t* out, std::uint16_t code, std::uint32_t length) {
    out[0] = 0x23;
    out[1] = 0x23;
    StoreBE16(out + 2, code);
    StoreBE32(out + 4, length);
}

std::array<std::uint8_t, kRecordHeaderSize> RecordHeader(std::uint16_t code, std::uint32_t length) {
    std::array<std::uint8_t, kRecordHeaderSize> h{};
    PutRecordHeader(h.data(), code, length);
    return h;
}

// 0x04 for the second raster set, or for white ink with white method 3. Otherwise 0x10 without
// white ink and 0x14 with it.
std::uint8_t InkFlags(const PageConfig& page) {
    if (page.lineOption != 0) {
        return 0x04;
    }
    if (page.whiteInk != 0 && page.whiteMode == 3) {
        return 0x04;
    }
    return page.whiteInk == 0 ? 0x10 : 0x14;
}

StartRecord MakeStartRecord(std::uint32_t jobId, std::uint8_t inkFlags, std::uint8_t channels,
                            std::uint8_t layers, std::uint8_t arrangement) {
    // Seven fixed leading bytes and a zero byte 7. The job number goes little-endian at 8, unlike
    // the big-endian fields of the "##" records.
    StartRecord r{kEscape, 0x7C, 0x31, 0x30, 0x40, 0x0C, 0x50, 0};
    StoreLE32(r.data() + 8, jobId);
    r[12] = inkFlags;
    r[13] = channels;
    r[14] = layers;
    r[15] = arrangement;
    return r;
}

EndRecord MakeEndRecord(std::uint32_t jobId, std::uint16_t trailerLength) {
    EndRecord r{kEscape, 0x7C, 0x31, 0x30, 0x24};
    StoreLE32(r.data() + 8, jobId);
    // The trailer length goes big-endian at 14; bytes 5 to 7 and 12 to 13 stay zero.
    StoreBE16(r.data() + 14, trailerLength);
    return r;
}

std::uint32_t TrailerLength(std::size_t channels, std::size_t trailingPreviewRecordBytes) {
    return static_cast<std::uint32_t>(kTrailerBase + kDirectoryEntrySize * channels +
                                      Padded(trailingPreviewRecordBytes));
}

Record<12> MakeHeaderLayout(std::int32_t outputArrangement) {
    auto r = Fixed<12>(kCodeHeaderLayout);
    // 1 only when the preview comes first (arrangement 1); arrangements 0 and 2 both write 0.
    r[8] = Flag(outputArrangement == 1);
    return r;
}

Record<24> MakeHostVersions(const PageConfig& page) {
    auto r = Fixed<24>(kCodeHostVersions);
    r[8] = Low(page.systemKind);
    StoreBE32(r.data() + 12, page.hostVersions[0]);
    StoreBE32(r.data() + 16, page.hostVersions[1]);
    StoreBE32(r.data() + 20, page.hostVersions[2]);
    return r;
}

Record<72> MakeHostSystem(const PageConfig& page) {
    auto r = Fixed<72>(kCodeHostSystem);
    std::memcpy(r.data() + 8, page.osBytes.data(), 4);
    std::memcpy(r.data() + 12, page.processorBrand.data(), 48);
    StoreBE16(r.data() + 60, page.memoryMiB[0]);
    StoreBE16(r.data() + 62, page.memoryMiB[1]);
    StoreBE16(r.data() + 64, page.memoryMiB[2]);
    // Byte 66 is always 1, and bytes 67 to 71 stay zero.
    r[66] = 1;
    return r;
}

Record<40> MakeDriverFlags(std::int32_t uniDirectional, std::int32_t writerFlag2) {
    auto r = Fixed<40>(kCodeDriverFlags);
    r[8] = Flag(uniDirectional != 0);
    r[9] = Flag(writerFlag2 != 0);
    r[10] = 1;
    return r;
}

Record<40> MakeDriverSettings(const PageConfig& p, std::uint32_t time) {
    auto r = Fixed<40>(kCodeDriverSettings);
    StoreBE16(r.data() + 8, 7);
    // The time is the one little-endian field of this record, placed unaligned at 10 after the
    // big-endian 7.
    StoreLE32(r.data() + 10, time);
    r[14] = Low(p.chromaLevel);
    r[15] = Low(p.improveLevel);
    // The ink-volume level is recovered from its complement: 3 gives 7.
    r[16] = Low(10 - p.inkVolumeComplement);
    r[17] = Low(p.autoFixedLimit);
    r[18] = Low(p.uniDirectional);
    // 1 when the background is not black.
    r[19] = Flag(p.blackBackground == 0);
    // Bit 0 is the "_OFF" tables; bit 1 is black-only ink mode 3.
    r[20] = static_cast<std::uint8_t>(Flag(p.colourOff != 0) | (Flag(p.inkMode == 3) << 1));
    r[21] = Low(p.maskIndex);
    r[22] = Low(p.headerValue60);
    r[23] = Low(p.highlightLevel);
    r[24] = Low(p.keyColourOn);
    r[25] = p.keyColour[0];
    r[26] = p.keyColour[1];
    r[27] = p.keyColour[2];
    // Stored one less than the tolerance, so 0 wraps to 255.
    r[28] = Low(p.keyTolerance - 1);
    r[29] = Low(p.outlineRadius1);
    // whitePrinting 0 is written as 1, and 1 as 2.
    r[30] = Low(p.whitePrinting + 1);
    StoreBE16(r.data() + 31, Low16(p.whiteness));
    r[33] = Low(p.balanceC);
    r[34] = Low(p.balanceM);
    r[35] = Low(p.balanceY);
    r[36] = Low(p.toneLevel);
    r[37] = Low(p.maskCeilingIndex);
    // 1 without eco. With eco, 2 when white amounts are not reduced and 3 when they are.
    r[38] = p.ecoMode == 0 ? 1 : (p.whiteReduction == 0 ? 2 : 3);
    r[39] = Low(p.balanceK);
    return r;
}

Record<40> MakeDriverSettings2(const PageConfig& p) {
    auto r = Fixed<40>(kCodeDriverSettings2);
    // Every payload byte starts as 0xFE. Bytes not set below keep that filler: 15, 16, 23 to 28,
    // 30 to 39, and 13 unless on film.
    std::fill(r.begin() + 8, r.end(), std::uint8_t{0xFE});
    r[8] = Low(p.twoLayerWhite);
    r[9] = Low(p.headerValue144);
    r[10] = Low(p.whiteColourPause);
    r[11] = Low(p.headerValue136);
    r[12] = Low(p.colourMultiPass);
    if (p.filmMode != 0) {
        r[13] = 0;
    }
    r[14] = Low(p.qualityVariant);
    r[17] = Low(p.doublePrinting);
    StoreBE16(r.data() + 18, ResolutionDpi(p.horizontalClass));
    StoreBE16(r.data() + 20, ResolutionDpi(p.verticalCode));
    // 2 only for film mode 2; every other value, garment included, gives 0.
    r[22] = p.filmMode == 2 ? 2 : 0;
    r[29] = Low(p.whiteInkVersion);
    return r;
}

Record<40> MakePlaten(const std::array<std::int32_t, 4>& v) {
    auto r = Fixed<40>(kCodePlaten);
    // Byte 8 is 1 and byte 9 is 0. The four platen values follow at 10 to 17, each cut to 16 bits,
    // so 70000 becomes 4464.
    r[8] = 1;
    for (std::size_t i = 0; i < 4; ++i) {
        StoreBE16(r.data() + 10 + 2 * i, Low16(v[i]));
    }
    return r;
}

Record<16> MakeWithRoll() {
    auto r = Fixed<16>(kCodeWithRoll);
    r[8] = 1;
    r[9] = 1;
    return r;
}

Record<10> MakeExtraSetting(std::int32_t whiteInkVersion) {
    auto r = Fixed<10>(kCodeExtraSetting);
    r[8] = 4;
    r[9] = Low(whiteInkVersion);
    return r;
}

Record<16> MakePlatenHeight(std::int32_t platenHeightIndex) {
    auto r = Fixed<16>(kCodePlatenHeight);
    r[8] = Low(platenHeightIndex);
    return r;
}

Record<16> MakePrintCount(std::int32_t copies) {
    auto r = Fixed<16>(kCodePrintCount);
    // Negative copies give 0, and more than 999 gives 999.
    StoreBE16(r.data() + 8, static_cast<std::uint16_t>(std::clamp(copies, 0, 999)));
    return r;
}

Record<16> MakeFastMode(std::int32_t inkMode, std::int32_t shortMaskList) {
    auto r = Fixed<16>(kCodeFastMode);
    // 1 for white-only ink, or for colour and white with the short mask list; 0 otherwise.
    r[8] = inkMode == 1 ? 1 : Flag(inkMode == 2 && shortMaskList != 0);
    return r;
}

std::optional<Record<16>> MakeHeadMove(std::int32_t headMove) {
    // Values other than 0 and 1 give no record at all.
    if (headMove != 0 && headMove != 1) {
        return std::nullopt;
    }
    auto r = Fixed<16>(kCodeHeadMove);
    r[8] = Low(headMove);
    return r;
}

Record<16> MakeCompress(std::uint8_t mode) {
    auto r = Fixed<16>(kCodeCompress);
    r[8] = mode;
    return r;
}

Record<24> MakeGraphicsEnd(std::uint16_t lastLine) {
    auto r = Fixed<24>(kCodeGraphicsEnd);
    // Bytes 8 and 9 stay zero; the last line goes at 10.
    StoreBE16(r.data() + 10, lastLine);
    return r;
}

Record<16> MakeLineFeed(std::uint16_t line) {
    auto r = Fixed<16>(kCodeLineFeed);
    StoreBE16(r.data() + 8, line);
    return r;
}

Record<16> MakeChecksumRecord(std::uint32_t number, std::uint32_t checksum) {
    auto r = Fixed<16>(kCodeChecksum);
    StoreBE32(r.data() + 8, number);
    StoreBE32(r.data() + 12, checksum);
    return r;
}

Record<8> MakeDirectoryHeader(std::size_t channels) {
    Record<8> r{};
    // The length covers the entries that follow, not the header's own 8 bytes; 5 channels give 5
    // times kDirectoryEntrySize.
    PutRecordHeader(r.data(), kCodeDirectory,
                    static_cast<std::uint32_t>(kDirectoryEntrySize * channels));
    return r;
}

std::optional<std::vector<std::uint8_t>> JobNamePayload(std::string_view name) {
    // An empty name, or one longer than kMaxJobNameBytes before repair, gives no payload.
    if (name.empty() || name.size() > kMaxJobNameBytes) {
        return std::nullopt;
    }
    // The name is converted to UTF-8 (bytes that are not are replaced), then cut on a character
    // boundary.
    const std::string text = hv::Utf8Repair(name);
    const std::string_view cut = hv::Utf8Prefix(text, kJobNameTextBytes);
    std::vector<std::uint8_t> payload(cut.begin(), cut.end());
    // The payload ends in a NUL, so it is one byte longer than the cut text.
    payload.push_back(0);
    return payload;
}

GraphicsPayload MakeGraphicsPayload(const PageConfig& p, const ChannelDescriptor& d, int k) {
    static constexpr std::uint8_t kVariant4Modes[] = {0, 11, 8, 12, 9};
    static constexpr std::uint8_t kVariant3Steps[] = {0, 5, 2, 3, 4};
    static constexpr std::uint8_t kDoubleLevels[] = {0, 20, 45, 70};
    const bool film = p.filmMode != 0;
    const bool secondSet = p.lineOption != 0;
    std::uint8_t w = 0;
    // White code: 0 with no first white code; 3 with both codes; 2 with only the first and a
    // nonzero count; 1 otherwise.
    if (d.whiteCodeA != -1) {
        w = d.whiteCodeB != -1 ? 3 : (d.whiteCodeCount != 0 ? 2 : 1);
    }
    GraphicsPayload g{};  // g[i] is record byte 8 + i
    // With the second raster set, the colour flag is always 0 and the white code always 1,
    // whatever the descriptor holds.
    g[0] = secondSet ? 0 : Low(d.carriesColour);
    g[1] = secondSet ? 1 : (p.whiteInk != 0 ? w : 0);
    if (!film) {
        // On a garment, g[2] is set only for a white channel under variant 4, from the drop-factor
        // table. Drop factor 0 in quality 0 instead takes 59 when bit 2 of setupMode is set and 60
        // otherwise. On film, g[2] is 59 only for quality 1 without colour multi-pass.
        if (g[1] != 0 && p.whiteVariant == 4) {
            g[2] = TableAt(kVariant4Modes, d.dropFactorIndex);
            if (d.dropFactorIndex == 0 && p.qualityVariant == 0) {
                g[2] = (p.setupMode & 4u) != 0 ? 59 : 60;
            }
        }
    } else if (p.qualityVariant == 1 && p.colourMultiPass == 0) {
        g[2] = 59;
    }
    g[3] = Low(d.repeats);
    g[4] = Flag(p.compressMode == 1);
    StoreBE16(g.data() + 6, ResolutionDpi(p.horizontalClass));
    StoreBE16(g.data() + 8, ResolutionDpi(p.verticalCode));
    // Colour channels, and every channel in white-only mode, count as multi-pass ink when colour
    // multi-pass is on.
    const bool multiPassInk = (d.carriesColour != 0 || p.inkMode == 1) && p.colourMultiPass != 0;
    if (!film) {
        g[10] = multiPassInk ? 2 : Low(d.whiteCodeCount);
    } else {
        // The film overrides below apply only with multi-pass off, so they replace 0: quality 2
        // gives 10 and quality 0 gives 2.
        g[10] = multiPassInk ? 3 : 0;
        if (p.qualityVariant == 2 && p.colourMultiPass == 0) {
            g[10] = 10;
        } else if (p.qualityVariant == 0 && p.colourMultiPass == 0) {
            g[10] = 2;
        }
    }
    // A colour channel takes the white-colour pause. Otherwise a white channel after the first (k
    // > 0) takes the two-layer interval.
    if (p.whiteColourPause != 0 && g[0] != 0) {
        g[11] = 1;
        g[12] = Low(p.headerValue136);
    } else if (p.twoLayerWhite != 0 && g[1] != 0 && k > 0) {
        g[11] = 1;
        g[12] = Low(p.headerValue144);
    }
    // Double printing in ink modes 0 and 3 overrides either pause with its level (level 2 gives
    // 45) and sets g[14] to 1.
    if ((p.inkMode == 0 || p.inkMode == 3) && p.doublePrinting >= 1 && p.doublePrinting <= 3) {
        g[11] = 1;
        g[12] = TableAt(kDoubleLevels, p.doublePrinting);
        g[14] = 1;
    }
    g[13] = p.halftoneType == 5 ? 1 : (p.halftoneType == 3 || p.halftoneType == 4) ? 5 : 0;
    // White variant 3 overwrites g[14], double printing's 1 included, with twice the table step.
    // Drop factor 1 gives 10; indexes outside the table give 0.
    if (g[1] != 0 && p.whiteVariant == 3) {
        g[14] = static_cast<std::uint8_t>(2 * TableAt(kVariant3Steps, d.dropFactorIndex));
    }
    return g;
}

Record<24> MakeGraphicsStart(const GraphicsPayload& payload) {
    auto r = Fixed<24>(kCodeGraphicsStart);
    std::memcpy(r.data() + 8, payload.data(), payload.size());
    return r;
}

Record<32> MakeDirectoryEntry(const GraphicsPayload& payload, std::uint32_t channelBytes,
                              std::uint16_t lastLine, std::uint32_t lineFeeds) {
    Record<32> r{};
    // The entry repeats the payload without a record header. The channel's byte count follows at
    // 16, its last line at 22 and its line-feed count at 24.
    std::memcpy(r.data(), payload.data(), payload.size());
    StoreBE32(r.data() + 16, channelBytes);
    StoreBE16(r.data() + 22, lastLine);
    StoreBE32(r.data() + 24, lineFeeds);
    return r;
}

Record<12> MakeRasterRowHeader(std::uint16_t code, std::uint32_t dataBytes, std::uint16_t skipped,
                               std::uint16_t cut) {
    Record<12> r{};
    // The length counts the skipped and cut fields (4 bytes) plus the row data that follows the
    // 12-byte header, so 100 data bytes state 104.
    PutRecordHeader(r.data(), code, 4 + dataBytes);
    StoreBE16(r.data() + 8, skipped);
    StoreBE16(r.data() + 10, cut);
    return r;
}

namespace {
std::uint32_t Truncated(float v) {
    // NaN and values at or below zero give 0. From 4294967040, the largest float below 2^32, the
    // result saturates, since converting a larger float to uint32 is undefined.
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= 4294967040.0f) {
        return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(v);
}
}  // namespace

InkAmounts ComputeInkAmounts(const std::array<float, 8>& vol) {
    InkAmounts a;
    const float white = vol[4] + vol[5];
    // A zero sum keeps the default amount rather than the formula's constant, which would give 205
    // / 10 = 20 for white.
    if (white != 0.0f) {
        // Truncated toward zero: a white sum of 10 gives (40 + 205) / 10 = 24.5, so 24.
        a.white = Truncated((4.0f * white + 205.0f) / 10.0f);
    }
    const float colour = vol[2] + vol[3] + vol[1] + vol[0];
    if (colour != 0.0f) {
        // A colour sum of 100 gives (100 + 65) / 10 = 16.5, so 16.
        a.colour = Truncated((colour + 65.0f) / 10.0f);
    }
    return a;
}

Record<144> MakeDotCount(const DotCounts& counts, bool secondSet, const InkAmounts& amounts) {
    auto r = Fixed<144>(kCodeDotCount);
    // Eight entries of three counts each; entries not filled below stay zero.
    std::array<std::array<std::uint64_t, 3>, 8> entries{};
    static constexpr int kColourOrder[4] = {0, 3, 2, 1};
    // First set: entries 0 to 3 all hold slots 4 and 5 added together, saturating at UINT64_MAX,
    // and entries 4 to 7 hold slots 0, 3, 2 and 1. Second set: entries 0 to 3 hold those four
    // slots, and entries 4 to 7 stay zero.
    if (!secondSet) {
        for (int i = 0; i < 4; ++i) {
            for (int v = 0; v < 3; ++v) {
                const std::uint64_t a = counts[4][v];
                const std::uint64_t b = counts[5][v];
                entries[i][v] = a > UINT64_MAX - b ? UINT64_MAX : a + b;
            }
            entries[4 + i] = counts[kColourOrder[i]];
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            entries[i] = counts[kColourOrder[i]];
        }
    }
    for (std::size_t i = 0; i < 8; ++i) {
        // Each 16-byte entry holds its index byte, three zero bytes, then three big-endian counts
        // narrowed by SaturateCount. The two ink amounts follow at 136 and 140.
        std::uint8_t* e = r.data() + 8 + 16 * i;
        e[0] = static_cast<std::uint8_t>(i);
        for (std::size_t v = 0; v < 3; ++v) {
            StoreBE32(e + 4 + 4 * v, SaturateCount(entries[i][v]));
        }
    }
    StoreBE32(r.data() + 136, amounts.white);
    StoreBE32(r.data() + 140, amounts.colour);
    return r;
}

namespace {
// Adds bytes that start at byte `phase` (0 to 3) of a big-endian word.
std::uint32_t AddWords(std::uint32_t sum, std::span<const std::uint8_t> b, std::size_t phase) {
    std::size_t i = 0;
    // Leading bytes finish the word begun at `phase`: with phase 2, the first byte lands in bits
    // 15 to 8 and the next in bits 7 to 0.
    for (; phase != 0 && phase < 4 && i < b.size(); ++i, phase = (phase + 1) & 3) {
        sum += std::uint32_t{b[i]} << (8 * (3 - phase));
    }
    for (; i + 4 <= b.size(); i += 4) {
        sum += hv::bytes::LoadBE32(b.data() + i);
    }
    // A tail of fewer than four bytes fills a word from the top, so 01 02 03 adds 0x01020300. Sums
    // wrap modulo 2^32.
    for (std::size_t s = 0; i < b.size(); ++i, ++s) {
        sum += std::uint32_t{b[i]} << (8 * (3 - s));
    }
    return sum;
}
}  // namespace

// Sum of the record's big-endian 32-bit words, with a short tail padded with zeros on the right.
std::uint32_t RecordChecksum(std::span<const std::uint8_t> record) {
    return AddWords(0, record, 0);
}

std::uint32_t RecordChecksum(std::span<const std::uint8_t> head,
                             std::span<const std::uint8_t> data) {
    // Continues the data at the head's phase, so the result equals the checksum of head and data
    // joined. A 10-byte head puts data[0] and data[1] in the low half of the third word.
    return AddWords(AddWords(0, head, 0), data, head.size() & 3);
}

}  // namespace imgprcs::printdata
