// Noise-threshold error diffusion (halftone types 1 and 6): serpentine one-bit diffusion to the
// previous dot and the dot above, with a noise threshold read from a random start on each line.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imgprcs/halftone/rows.h"

namespace imgprcs {

enum class NoiseKind {
    kEven,      // type 1: equal weights, noise threshold alone
    kWeighted,  // type 6: weights and threshold follow the ink level
};

// The generator of both engines: state * 214013 + 2531011, result bits 16..30.
inline std::uint32_t NextRandom(std::uint32_t& state) {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
}

// One dot of either engine: the error stored for the dot, the dot, and whether the noise index
// steps. `noise` is the noise entry at the current index, `seed` the entry at the seed cursor
// (type 1 at v = 0 only; the cursor then steps).
struct NoiseDot {
    std::int32_t error;
    bool dot;
    bool stepped;
};

inline constexpr std::int32_t kNoiseDotUnit = 0xFF0000;

inline NoiseDot WeightedNoiseDot(std::int32_t v, std::int32_t left, std::int32_t up,
                                 std::uint8_t noise) {
    if (v == 0) {
        const std::int32_t term = (up + 7 * left) >> 3;
        return {term < -0x30000 ? term + 0x40000 : term - 0x950000, false, false};
    }
    std::int32_t acc;
    if (v > 512) {
        acc = v * 256 + ((left + up) >> 1);
    } else if (v > 32) {
        acc = v * 256 + ((up + 3 * left) >> 2);
    } else {
        acc = v * 256 + ((up + 7 * left) >> 3);
    }
    if (v == 65280) {
        return {acc - kNoiseDotUnit, true, false};
    }
    const bool dot = acc >= (v / 320 + noise) << 16;
    return {dot ? acc - kNoiseDotUnit : acc, dot, true};
}

inline NoiseDot EvenNoiseDot(std::int32_t v, std::int32_t left, std::int32_t up, std::uint8_t noise,
                             std::int16_t seed) {
    const std::int32_t acc = v * 256 + ((left + up) >> 1);
    if (v == 65280) {
        return {acc - kNoiseDotUnit, true, false};
    }
    if (v == 0) {
        return {seed * 65536, false, true};
    }
    const bool dot = acc >= static_cast<std::int32_t>(noise) << 16;
    return {dot ? acc - kNoiseDotUnit : acc, dot, true};
}

// Widest line an engine accepts, in pixels; a wider request makes no engine.
inline constexpr std::int32_t kMaxHalftoneLineWidth = 1 << 20;

class NoiseDiffusion {
  public:
    struct Channel {
        std::vector<std::int32_t> error;  // two interleaved rows, column x at row start + 2x
        std::int32_t currentRow = 4;
        std::int32_t previousRow = 5;
        std::int32_t entryCount = 0;
        std::int32_t direction = 1;
        std::int32_t seedCursor = 0;
    };

    // Nothing when memory is short or the width is outside 1..kMaxHalftoneLineWidth; channels
    // is 4 (no white) or 5.
    static std::unique_ptr<NoiseDiffusion> Create(NoiseKind kind, std::int32_t lineWidth,
                                                  int channels, bool doubled);

    // Planes 0-3 in order, all drawing from the half-B generator.
    void ColourLine(const HalftoneRows& rows);
    // Planes 0 and 1 with the half-A generator.
    void HalfALine(const HalftoneRows& rows);
    // Planes 2 and 3 with the half-B generator.
    void HalfBLine(const HalftoneRows& rows);
    // HalfALine and HalfBLine in one pass: the same dots, the four planes side by side where the
    // processor allows.
    void HalvesLine(const HalftoneRows& rows);
    // Plane 4 with the white generator; nothing without a white channel.
    void WhiteLine(const HalftoneRows& rows);
    // One plane as its group above would run it: plane 0 or 1 of HalfALine, 2 or 3 of
    // HalfBLine, 4 of WhiteLine. Different planes may run at the same time on different
    // threads; a colour plane's line needs its partner's line before the next group call.
    void PlaneLine(const HalftoneRows& rows, int plane);
    // Re-seeds every channel; the generators keep running.
    void Reset();

    NoiseKind kind() const { return kind_; }
    int channelCount() const { return static_cast<int>(channels_.size()); }
    // Whether HalvesLine runs the four planes side by side (weighted noise, a processor that
    // allows it), which takes much less processor time than the planes apart.
    bool HalvesSideBySide() const;
    const Channel& channel(int i);

  private:
    // The lines of a group call, ready to diffuse.
    struct GroupLines;

    NoiseDiffusion() = default;
    void Seed(Channel& c) const;
    // Dots of a line of these rows.
    std::int32_t LineDots(const HalftoneRows& rows) const;
    // Adds the group's planes to `g`: the planes' noise starts are the generator's next `count`
    // results, in plane order; `generator` is the state of the first plane's generator copy.
    void Begin(const int* planes, int count, std::uint32_t& generator, const HalftoneRows& rows,
               GroupLines& g);
    // Diffuses the lines of `g`, channels of one direction in pairs.
    void Diffuse(GroupLines& g);
    void RunGroup(const int* planes, int count, std::uint32_t& generator, const HalftoneRows& rows);
    // Whether the four colour lines of `g` can go side by side.
    bool FitsLanes(const GroupLines& g) const;
    // A colour channel's error into its lane, and back: a channel lives in one place at a time,
    // and moves only when the kind of call changes.
    void ToLanes(int plane);
    void FromLanes(int plane);
    // The state after `steps` more results.
    static std::uint32_t Skip(std::uint32_t state, int steps);

    NoiseKind kind_ = NoiseKind::kWeighted;
    std::int32_t lineWidth_ = 0;
    std::int32_t dots_ = 0;
    bool doubled_ = false;
    std::vector<Channel> channels_;
    // The colour channels' errors side by side: entry j of plane c at lanes_[4 j + c].
    std::vector<std::int32_t> lanes_;
    bool inLanes_[4] = {};
    // The generators, one copy per plane so that planes can run apart: half A in planes 0 and
    // 1, half B in 2 and 3, white in 4. The copies of a pair agree between group calls.
    std::uint32_t states_[5] = {1, 1, 1, 1, 1};
};

}  // namespace imgprcs
