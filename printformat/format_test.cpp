/*
 * Checks print-data format helpers: raster row codes for each slot in both sets, their inverse
 * over all 16-bit codes, the record header's byte layout, and the trailer, filler and padding
 * lengths for sample inputs.
 */
#include "printformat/format.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PrintDataFormat, RasterCodesOfEverySlotAndSet) {
    struct Case {
        int slot;
        std::optional<std::uint16_t> first, second;
    };
    // Slots 0 to 3 have codes in both sets, slots 4 and 5 only in the first, and 6 and -1 in
    // neither.
    const Case cases[] = {
        {0, 0x57, 0x5B},
        {1, 0x58, 0x5C},
        {2, 0x59, 0x5D},
        {3, 0x5A, 0x5E},
        {4, 0x63, std::nullopt},
        {5, 0x64, std::nullopt},
        {6, std::nullopt, std::nullopt},
        {-1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(znp::RasterRowCode(c.slot, false), c.first);
        EXPECT_EQ(znp::RasterRowCode(c.slot, true), c.second);
    }
    // Every code of the three sets and the white layers maps back to its slot; nothing else does.
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const auto slot = znp::SlotOfRasterCode(static_cast<std::uint16_t>(code));
        if (code >= 0x57 && code <= 0x62) {
            EXPECT_EQ(slot, static_cast<int>(code - 0x57) % 4) << code;
        } else if (code == 0x63 || code == 0x64) {
            EXPECT_EQ(slot, static_cast<int>(code) - 0x63 + 4);
        } else {
            EXPECT_FALSE(slot) << code;
        }
        EXPECT_EQ(znp::IsRasterCode(static_cast<std::uint16_t>(code)),
                  code >= 0x57 && code <= 0x64);
    }
}

TEST(PrintDataFormat, RecordHeaderTrailerAndFiller) {
    const auto h = znp::RecordHeader(znp::kCodeDirectory, 0x01020304);
    // The eight header bytes end with 0x01020304 stored most significant byte first.
    EXPECT_EQ(std::vector<std::uint8_t>(h.begin(), h.end()),
              (std::vector<std::uint8_t>{0x23, 0x23, 0x00, 0x54, 0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(znp::TrailerLength(1, 0), 184u);
    EXPECT_EQ(znp::TrailerLength(2, 8 + 686), 152u + 64u + 696u);
    // 2048 stays 2048 and 2049 gives 4095; Padded takes 9 to 12.
    EXPECT_EQ(znp::FillerLength(2048), 2048u);
    EXPECT_EQ(znp::FillerLength(2049), 2047u + 2048u);
    EXPECT_EQ(znp::Padded(9), 12u);
}

}  // namespace
