// The white amount table: white ink in percent by lightness and hue sector. The amount of a
// colour splits into a chromatic part by lightness and hue and a neutral part by lightness,
// both tabulated when the table is loaded, so the three separation threads share read-only
// tables that stay in the processor's caches.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace imgprcs::colour {

inline constexpr std::size_t kWhiteRowsMax = 64;
inline constexpr std::size_t kWhiteLineMax = 99;

// The file a page reads (driver folder), by highlight level 1 to 13; empty for other levels.
std::string_view WhiteAmountFileName(std::int32_t highlightLevel, std::int32_t horizontalClass,
                                     std::int32_t ecoMode);

// Rows of the table: column 0 lightness threshold, 1 neutral amount, 2 to 13 the twelve hue
// sectors from 45 degrees, 14 a copy of column 2 (values as their low 8 bits).
struct WhiteRows {
    std::size_t count = 0;
    std::array<std::array<std::int32_t, 15>, kWhiteRowsMax> row{};
};

// Parses the table text: 0, or -553 when a line is too long, no row is given or the thresholds
// do not rise strictly.
std::int32_t ParseWhiteRows(std::string_view text, WhiteRows& out);

class WhiteAmountTable {
  public:
    // Loads the named file of the driver folder: 0, -550 or -553.
    static std::int32_t Load(std::string_view name, std::unique_ptr<WhiteAmountTable>& out);
    static std::int32_t FromRows(const WhiteRows& rows, std::unique_ptr<WhiteAmountTable>& out);

    // Amount in percent of a colour from the tabulated parts; always equal to Compute.
    __attribute__((always_inline)) std::uint32_t Amount(std::uint8_t r, std::uint8_t g,
                                                        std::uint8_t b) const {
        const int mx = std::max<int>(r, std::max(g, b)), mn = std::min<int>(r, std::min(g, b));
        const int s = mx - mn;
        // Hue less 45 degrees is a sector base plus 60 x num / s truncated toward zero; the
        // red-maximum sector below green (num < 0) starts at 360, which the table wraps to 0.
        // Selected by masks, not branched on: in varied content the maximum channel and the
        // sign are unpredictable.
        const int redMax = -static_cast<int>(r == mx);
        const int greenMax = ~redMax & -static_cast<int>(g == mx);
        const int blueMax = ~(redMax | greenMax);
        const int num = ((g - b) & redMax) | ((b - r) & greenMax) | ((r - g) & blueMax);
        const int sign = num >> 31;  // 0 or -1
        const int base = (redMax & sign & 360) | (greenMax & 120) | (blueMax & 240);
        const auto q = static_cast<int>((60u * static_cast<std::uint32_t>((num ^ sign) - sign) *
                                         kReciprocal[static_cast<std::size_t>(s)]) >>
                                        kReciprocalShift);
        const int hue = base + ((q ^ sign) - sign);
        const auto l = static_cast<std::size_t>(mx + mn) >> 1;
        const std::uint32_t parts = parts_[l * kHueSteps + static_cast<std::size_t>(hue)];
        return ((parts & 0xFFu) * static_cast<std::uint32_t>(s) +
                (parts >> 8) * static_cast<std::uint32_t>(255 - s)) /
               255u;
    }

    // Amounts of n colours given as separate red, green and blue bytes; equal to Amount.
    void Amounts(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, int n,
                 std::uint16_t* out) const;

    // The amount by the rule itself, without the tables.
    std::uint32_t Compute(int r, int g, int b) const;

    const WhiteRows& rows() const { return rows_; }

  private:
    // Hue less 45 degrees, 0 to 360 (360 is hue 405, the same as 45).
    static constexpr std::size_t kHueSteps = 361;
    // n / s for n below 2^14 and s below 2^8 as (n x ceil(2^22 / s)) >> 22; s = 0 gives 0.
    static constexpr int kReciprocalShift = 22;
    static constexpr std::array<std::uint32_t, 256> kReciprocal = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t s = 1; s < 256; ++s) {
            t[s] = ((1u << kReciprocalShift) + s - 1) / s;
        }
        return t;
    }();

    WhiteAmountTable() = default;
    // The row interval of a lightness: row p, the distance e past its threshold and the width
    // f of the interval.
    struct Interval {
        std::size_t p, q;
        int e, f;
    };
    Interval IntervalOf(int lightness) const;
    int ChromaticOf(const Interval& in, int hue) const;
    int NeutralOf(const Interval& in) const;

    WhiteRows rows_;
    // By lightness, then hue less 45: the chromatic part in the low byte, the neutral part
    // (of the lightness alone) in the high byte, so that one read gives both.
    std::vector<std::uint16_t> parts_;
};

}  // namespace imgprcs::colour
