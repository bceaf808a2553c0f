// The 17 x 17 x 17-node colour LUT of the driver folder and its tetrahedral interpolation with
// a constant table of integer weights, the hot path of the colour separation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "imgprcs/colour/calibration.h"

namespace imgprcs::colour {

inline constexpr int kLutGrid = 17;
inline constexpr int kLutNodes = kLutGrid * kLutGrid * kLutGrid;  // 4913
inline constexpr std::size_t kLutHeaderBytes = 116;
inline constexpr std::uint16_t kLutMaxValue = 4080;

// One entry of the weight table: a divisor and the weights of the eight cell corners in the
// order 000, 010, 001, 011, 100, 110, 101, 111 (red, green, blue offsets).
struct TetraWeights {
    std::uint16_t divisor;
    std::array<std::uint16_t, 8> corner;
};

// The entry of fractional position (fr, fg, fb), each 0 to 16.
const TetraWeights& WeightsAt(int fr, int fg, int fb);

// Node index of grid position (r, g, b).
constexpr int NodeIndex(int r, int g, int b) {
    return r * 289 + g * 17 + b;
}

class ColorLut {
  public:
    // Opens a LUT file (a bare name is taken from the driver folder): kind 3 (five outputs)
    // when whiteInk is set, else kind 2. 0 or -700 to -704.
    static std::int32_t Open(std::string_view path, std::int32_t whiteInk, std::int32_t offTables,
                             std::unique_ptr<ColorLut>& out);
    // A LUT from nodes in memory (outputs 4 or 5; values 0 to 4080); nothing when they are not.
    static std::unique_ptr<ColorLut> FromNodes(std::span<const std::uint16_t> nodes, int outputs,
                                               bool offFive = false);

    int outputs() const { return outputs_; }
    bool offFive() const { return offFive_; }
    // Node outputs in plane order K, Y, C, M (, white).
    std::span<const std::uint16_t> node(int index) const {
        return {
            nodes_.data() + static_cast<std::size_t>(index) * static_cast<std::size_t>(outputs_),
            static_cast<std::size_t>(outputs_)};
    }
    std::span<const std::uint16_t> nodes() const { return nodes_; }
    // Replaces every node (same count and outputs; values 0 to 4080).
    void SetNodes(std::span<const std::uint16_t> nodes);

    // Interpolates one pixel into out[0..outputs-1].
    void Interpolate(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint16_t* out) const;

    // Converts a row of `count` RGB pixels into planes[0..outputs-1] from `start` on, with the
    // one-pixel cache; the five-output form gives (254, 254, 254) full white and no colour.
    void ConvertLine(const std::uint8_t* rgb, std::uint16_t* const* planes, std::int32_t count,
                     std::int32_t start) const;

    // The nodes widened for the interpolation (internal form; see lut_tables.h).
    const std::uint16_t* packed() const { return packed_.data(); }

    // Curves kept for the black-only rule (10-bit scale), when set.
    const std::optional<Curve256>& improveCurve() const { return improve_; }
    const std::optional<Curve256>& toneCurve() const { return tone_; }
    void SetImproveCurve(const Curve256& c) { improve_ = c; }
    void SetToneCurve(const Curve256& c) { tone_ = c; }

  private:
    ColorLut() = default;
    void Pack();

    int outputs_ = 4;
    bool offFive_ = false;
    std::vector<std::uint16_t> nodes_;
    // The nodes at a stride of 4 or 8 values, so that one load takes a node's outputs.
    std::vector<std::uint16_t> packed_;
    std::optional<Curve256> improve_;
    std::optional<Curve256> tone_;
};

}  // namespace imgprcs::colour
