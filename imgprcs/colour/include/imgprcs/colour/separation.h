// The colour stage proper: one RGB row of a band becomes one line of 16-bit ink planes (K, Y,
// C, M and white) through the LUT or the fixed rules, the white plane, key-colour knock-out,
// calibration, mask and ink limit. Several threads use one converter and one separator at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "imgprcs/colour/calibration.h"
#include "imgprcs/colour/config.h"
#include "imgprcs/colour/lut.h"
#include "imgprcs/colour/white_amount.h"
#include "imgprcs/line_set.h"

namespace imgprcs::colour {

// Conversion slots of the band core, one per thread converting at once; each has its own
// working set.
inline constexpr int kColourThreads = 8;

// Knock-out fall-off (by scaled squared colour distance) and the mask's white curve.
const std::array<std::int32_t, 256>& FalloffTable();
const std::array<std::uint16_t, 256>& AlphaCurve();

// The LUT of the page with the user adjustments applied (read-only while bands convert).
class ColorConverter {
  public:
    // Opens the LUT and applies improve, chroma and tone: 0 or the failing step's code.
    static std::int32_t Create(const ColourConfig& config, std::unique_ptr<ColorConverter>& out);
    // For tests and tools: a converter around a LUT already in memory.
    static std::unique_ptr<ColorConverter> FromLut(std::unique_ptr<ColorLut> lut,
                                                   const ColourConfig& config);

    const ColorLut& lut() const { return *lut_; }
    bool offTables() const { return offTables_; }
    bool whiteInk() const { return whiteInk_; }
    bool blackOnly() const { return blackOnly_; }

  private:
    ColorConverter() = default;
    std::unique_ptr<ColorLut> lut_;
    bool offTables_ = false;
    bool whiteInk_ = false;
    bool blackOnly_ = false;
};

// The white-plane maker of one thread: the row it judges white by and the key settings.
struct WhitePlaneMaker {
    bool keyOn = false;
    std::array<std::uint8_t, 3> key{};
    std::int64_t colourThreshold = 0;  // tolerance squared
    std::int64_t whiteThreshold = 0;   // (3 x tolerance, rounded) squared
    std::int32_t whiteMode = 0;
    std::int32_t startPixel = 0;
    std::int32_t pixelCount = 0;  // the page width
    bool ownsRow = false;
    const std::uint8_t* row = nullptr;   // the current row, or null
    std::vector<std::uint8_t> copy;      // the row's copy when ownsRow
    const CurveTable* table4 = nullptr;  // the white calibration table, with key knock-out
};

class InkSeparator {
  public:
    // Loads curves, ink limit, makers and white amount table: 0 or the failing step's code.
    static std::int32_t Create(const ColourConfig& config, std::int32_t pageWidth,
                               std::int32_t startPixel, bool ownsRow,
                               std::unique_ptr<InkSeparator>& out);

    const CalibrationCurves& curves() const { return *curves_; }
    const InkLimit& inkLimit() const { return inkLimit_; }
    const WhiteAmountTable* whiteTable() const { return whiteTable_.get(); }
    double whiteAmountScale() const { return whiteAmountScale_; }
    std::uint16_t whiteCap() const { return whiteCap_; }
    std::uint16_t whiteFloor() const { return whiteFloor_; }
    bool hasMakers() const { return !makers_.empty(); }
    WhitePlaneMaker* maker(int thread) {
        return thread >= 0 && thread < static_cast<int>(makers_.size())
                   ? &makers_[static_cast<std::size_t>(thread)]
                   : nullptr;
    }

  private:
    friend std::int32_t SeparateLine(const ColorConverter*, const std::uint8_t*,
                                     const std::uint8_t*, std::int32_t, LineOrderingData*,
                                     std::int32_t, std::int32_t, InkSeparator*, int);
    friend std::int32_t ConvertRasterRow(InkSeparator*, const std::uint8_t*, std::int32_t,
                                         LineOrderingData*, std::int32_t);
    InkSeparator() = default;

    std::unique_ptr<CalibrationCurves> curves_;
    InkLimit inkLimit_;
    std::vector<WhitePlaneMaker> makers_;
    std::unique_ptr<WhiteAmountTable> whiteTable_;
    double whiteAmountScale_ = 0;
    // The scale as a 32-bit fraction m / 2^32 where that gives the same whole numbers for
    // every 16-bit value; 0 when no fraction does.
    std::uint64_t whiteScaleFraction_ = 0;
    std::uint16_t whiteCap_ = 0;
    std::uint16_t whiteFloor_ = 0;
    bool keyColourOn_ = false;
    std::int32_t whiteMode_ = 0;
    bool rasterCalibrate_ = false;
    bool whiteInk_ = false;
};

// Gives the row to the thread's maker before the row is separated; the row holds the page
// width of pixels (a maker that owns its rows copies that many). 0; -69 no separator; -543 a
// thread index without a maker (only when the separator has makers).
std::int32_t SetRow(InkSeparator* separator, const std::uint8_t* rgb, int thread);

// Separates `count` pixels of an RGB row (and its mask row, or null) into the line's planes
// from `start` on; the rest of the line is cleared. 0; -902 no converter; -65 no separator;
// -228 a line whose planes do not fit; -544 a row longer than the maker's.
std::int32_t SeparateLine(const ColorConverter* converter, const std::uint8_t* rgb,
                          const std::uint8_t* mask, std::int32_t count, LineOrderingData* line,
                          std::int32_t start, std::int32_t solidSeparation, InkSeparator* separator,
                          int thread);

// A raw ink-raster row (C, M, Y, K bytes per pixel, 255 = no ink; a fifth white byte on white
// pages) into planes 0 to 3 (and 4); a null row marks the line blank. 0; -66 no separator;
// -228 a line whose planes do not fit.
std::int32_t ConvertRasterRow(InkSeparator* separator, const std::uint8_t* row, std::int32_t count,
                              LineOrderingData* line, std::int32_t start);

// Releases: 0, or -901 / -61 when there is nothing to release.
std::int32_t ReleaseConverter(std::unique_ptr<ColorConverter>& converter);
std::int32_t ReleaseSeparator(std::unique_ptr<InkSeparator>& separator);

}  // namespace imgprcs::colour
