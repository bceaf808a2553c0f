// The drawing of a check pattern: a canvas of bit planes per graphics block, the blocks of a
// pattern, and the job written from them (the built-in jobs, and tests that draw their own).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "check_patterns.h"
#include "printformat/format.h"

namespace checkpatterns {

// Ink slots of the raster rows.
constexpr int kK = znp::kSlotK, kY = znp::kSlotY, kC = znp::kSlotC, kM = znp::kSlotM;
constexpr int kW1 = znp::kSlotWhite1, kW2 = znp::kSlotWhite2;
constexpr int kSlots = static_cast<int>(znp::kInkSlots);
// One graphics block: one bit plane per ink slot.
class Canvas {
  public:
    Canvas(int width, int height)
        : width_(width),
          height_(height),
          rowBytes_((width + 7) / 8),
          bits_(static_cast<std::size_t>(kSlots) * static_cast<std::size_t>(rowBytes_) *
                    static_cast<std::size_t>(height),
                0) {}

    int width() const { return width_; }
    int height() const { return height_; }
    int rowBytes() const { return rowBytes_; }

    // Fills [x0, x1) x [y0, y1), clipped to the canvas.
    void Fill(int slot, int x0, int y0, int x1, int y1) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, width_), y1 = std::min(y1, height_);
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* row = Row(slot, y);
            for (int x = x0; x < x1; ++x) {
                row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    // A placement mark: a cross of two 2-dot lines, `arm` dots each way, centred at (x, y).
    void Cross(int slot, int x, int y, int arm) {
        Fill(slot, x - arm, y - 2, x + arm, y + 2);
        Fill(slot, x - 1, y - 2 * arm, x + 1, y + 2 * arm);
    }
    std::span<const std::uint8_t> RowSpan(int slot, int y) const {
        return {Row(slot, y), static_cast<std::size_t>(rowBytes_)};
    }

  private:
    std::uint8_t* Row(int slot, int y) {
        return bits_.data() + (static_cast<std::size_t>(slot) * static_cast<std::size_t>(height_) +
                               static_cast<std::size_t>(y)) *
                                  static_cast<std::size_t>(rowBytes_);
    }
    const std::uint8_t* Row(int slot, int y) const {
        return const_cast<Canvas*>(this)->Row(slot, y);
    }

    int width_, height_, rowBytes_;
    std::vector<std::uint8_t> bits_;
};

struct Block {
    Canvas canvas;
    std::optional<std::array<std::int8_t, 2>> step;  // the colour-adjustment step record
};

struct Pattern {
    bool white = false;  // any white ink
    std::vector<Block> blocks;
};

// The job of a pattern: empty when the writer fails, or when a block drew its two white layers
// differently, which the one white plane of the print data cannot hold apart.
std::vector<std::uint8_t> WritePattern(const PatternJob& job, const Pattern& pattern);

}  // namespace checkpatterns
