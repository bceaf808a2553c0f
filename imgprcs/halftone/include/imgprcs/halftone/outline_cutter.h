// White-outline cutter: clears the white plane within an ellipse around every pixel without
// white, the page borders and blank lines, so the under-base never shows past the image's edge.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "imgprcs/line_set.h"
#include "imgprcs/records.h"

namespace imgprcs {

// Largest radius accepted; the ring holds 2 x radius + 1 lines.
inline constexpr std::int32_t kMaxOutlineRadius = 512;
// Largest ring storage accepted, in bytes.
inline constexpr std::size_t kMaxOutlineRingBytes = std::size_t{256} << 20;

class CutWhiteOutline2 {
  public:
    virtual ~CutWhiteOutline2() = default;
    // A line as it enters the ring; null for a blank line.
    virtual void AddLine(const LineOrderingData* line) = 0;
    // Clears the white of `line` (reach lines older than the newest) where it is cut.
    virtual void FinishLine(LineOrderingData* line) = 0;
    // Lines between a line's add and its finish; 0 for a cutter that does nothing.
    virtual std::int32_t Reach() const = 0;
};

class NullCutWhiteOutline2 final : public CutWhiteOutline2 {
  public:
    void AddLine(const LineOrderingData*) override {}
    void FinishLine(LineOrderingData*) override {}
    std::int32_t Reach() const override { return 0; }
};

class CutWhiteOutline2Impl final : public CutWhiteOutline2 {
  public:
    // Nothing for radii outside 0..kMaxOutlineRadius (both 0 included), a width outside
    // 1..kMaxHalftoneLineWidth, a ring above kMaxOutlineRingBytes or lack of memory.
    static std::unique_ptr<CutWhiteOutline2Impl> Create(std::int32_t rx, std::int32_t ry,
                                                        std::int32_t width, bool colourOnly);

    void AddLine(const LineOrderingData* line) override;
    void FinishLine(LineOrderingData* line) override;
    std::int32_t Reach() const override { return reach_; }

    // The same on plain rows: the white row of the new line (null: blank line) ...
    void AddWhite(const std::uint16_t* white);
    // ... and the white row to finish with the four colour rows (used in colour-only mode).
    void FinishWhite(std::uint16_t* white, const std::uint16_t* const* colour);

    // Ellipse cell (row i, column j) of the (2 ry + 1) x (2 rx + 1) bitmap.
    bool EllipseCell(std::int32_t i, std::int32_t j) const;

  private:
    using Offsets = std::vector<std::pair<std::int32_t, std::int32_t>>;  // (dy, dx)
    CutWhiteOutline2Impl() = default;
    void Mark(const std::vector<std::size_t>& positions, std::int32_t x);

    std::int32_t width_ = 0;
    std::int32_t rx_ = 0;
    std::int32_t ry_ = 0;
    std::int32_t reach_ = 0;
    bool colourOnly_ = false;
    std::vector<std::uint8_t> ellipse_;
    Offsets lists_[4];                       // full, right edge, bottom edge, corner
    std::vector<std::size_t> positions_[4];  // the lists as ring byte positions, per add
    std::size_t rowBytes_ = 0;
    std::vector<std::uint8_t> ring_;
    std::vector<std::int32_t> order_;  // ring position -> physical row
    std::vector<std::uint8_t> flags_;  // width + 2: pixel above had no white
};

// The page's cutter: an implementation when white ink is on and a radius is non-zero, else one
// that does nothing. Nothing (and `refused` set) when the radii or width are refused or memory
// is short.
std::unique_ptr<CutWhiteOutline2> MakeOutlineCutter(std::int32_t whiteInk, std::int32_t radius1,
                                                    std::int32_t radius2, std::int32_t modeValue48,
                                                    std::int32_t width);
std::unique_ptr<CutWhiteOutline2> MakeOutlineCutter(const PrintModeRecord& mode,
                                                    std::int32_t width);

}  // namespace imgprcs
