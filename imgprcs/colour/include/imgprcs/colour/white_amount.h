// The white amount table: white ink in percent by lightness and hue sector, with a cache of
// one amount per 24-bit colour that the three separation threads share without locks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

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

    // Amount in percent of a colour, from the cache (computed once per colour and page).
    std::uint32_t Amount(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
        const std::uint32_t key = (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
        std::atomic_ref<std::uint16_t> cell(cache_.get()[key]);
        const std::uint16_t v = cell.load(std::memory_order_relaxed);
        if (v & kComputed) {
            return v & 0xFFu;
        }
        const std::uint32_t a = Compute(r, g, b);
        // Every thread stores the same value for a colour, in one store with its mark.
        cell.store(static_cast<std::uint16_t>(kComputed | a), std::memory_order_relaxed);
        return a;
    }
    // Hints the cache cell of a colour that will be needed soon.
    void Prefetch(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
        __builtin_prefetch(cache_.get() + ((std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b));
    }

    // The amount without the cache.
    std::uint32_t Compute(int r, int g, int b) const;

    const WhiteRows& rows() const { return rows_; }

  private:
    static constexpr std::uint16_t kComputed = 0x8000;
    // The cache's mapping: zero pages from the system, on large pages where it gives them,
    // since colours are met in no order and small pages would miss the TLB on most lookups.
    class CacheMemory {
      public:
        CacheMemory() = default;
        CacheMemory(const CacheMemory&) = delete;
        CacheMemory& operator=(const CacheMemory&) = delete;
        ~CacheMemory();
        bool Allocate(std::size_t bytes);
        std::uint16_t* get() const { return cells_; }

      private:
        void* base_ = nullptr;
        std::size_t length_ = 0;
        std::uint16_t* cells_ = nullptr;
    };
    WhiteAmountTable() = default;

    WhiteRows rows_;
    // 2^24 cells, accessed only through atomic_ref.
    CacheMemory cache_;
};

}  // namespace imgprcs::colour
