/*
 * Builds the eight-byte "##" record header and maps between ink slots and raster-row codes both
 * ways. RasterRowCode gives codes for the first or second set only, while SlotOfRasterCode also
 * reads the third set and both white codes.
 */
#include "printformat/format.h"

namespace znp {

void PutRecordHeader(std::uint8_t* out, std::uint16_t code, std::uint32_t length) {
    out[rec::kMark.offset] = kRecordMark;
    out[rec::kMark.offset + 1] = kRecordMark;
    hv::bytes::StoreBE16(out + rec::kCode.offset, code);
    hv::bytes::StoreBE32(out + rec::kLength.offset, length);
}

std::array<std::uint8_t, kRecordHeaderSize> RecordHeader(std::uint16_t code, std::uint32_t length) {
    std::array<std::uint8_t, kRecordHeaderSize> h{};
    PutRecordHeader(h.data(), code, length);
    return h;
}

std::optional<std::uint16_t> RasterRowCode(int slot, bool secondSet) {
    if (slot < 0 || slot >= static_cast<int>(kInkSlots)) {
        return std::nullopt;
    }
    if (slot >= kSlotWhite1) {
        if (secondSet) {
            return std::nullopt;
        }
        // Slot 4 gives 0x63 and slot 5 gives 0x64. The second set has no white codes.
        return static_cast<std::uint16_t>(kCodeRasterWhite1 + (slot - kSlotWhite1));
    }
    return static_cast<std::uint16_t>((secondSet ? kCodeRasterSecond : kCodeRasterFirst) + slot);
}

std::optional<int> SlotOfRasterCode(std::uint16_t code) {
    // Each set holds four codes, so the slot is the offset modulo 4. For example, 0x5E gives
    // (0x5E-0x57)%4 = 3, and third-set 0x60 gives 9%4 = 1.
    if (code >= kCodeRasterFirst && code < kCodeRasterThird + 4) {
        return (code - kCodeRasterFirst) % 4;
    }
    if (code == kCodeRasterWhite1 || code == kCodeRasterWhite2) {
        return kSlotWhite1 + (code - kCodeRasterWhite1);
    }
    return std::nullopt;
}

}  // namespace znp
