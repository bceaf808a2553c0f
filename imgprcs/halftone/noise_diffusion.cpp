// Noise-threshold error diffusion, types 1 and 6.
#include "imgprcs/halftone/noise_diffusion.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "noise_lanes.h"
#include "tables/tables.h"

namespace imgprcs {

// Named, not anonymous: the engine's group lines hold them.
namespace noise_detail {

// Per-dot state carried through one line of one channel.
struct LineState {
    unsigned noise;
    std::int32_t seedCursor;
};

// One channel's part of a line being diffused.
struct ChannelLine {
    std::int32_t* row;          // column 0 of the row being written
    const std::int32_t* above;  // column 0 of the previous row
    const std::uint16_t* in;
    std::uint8_t* out;
    LineState s;
};

}  // namespace noise_detail

namespace {

using noise_detail::ChannelLine;
using noise_detail::LineState;

using halftone_tables::kErrorSeeds;
using halftone_tables::kNoise;

constexpr std::uint16_t kSolid = 65280;

template <NoiseKind K>
__attribute__((always_inline)) inline std::uint32_t Step(std::int32_t v, std::int32_t left,
                                                         std::int32_t up, LineState& s,
                                                         std::int32_t& acc) {
    // Declared, then assigned in its kind's branch: with the dot initialised where declared
    // (by either form of the call) the optimised build's lines took 1.4 times as long.
    NoiseDot d;
    if constexpr (K == NoiseKind::kWeighted) {
        d = WeightedNoiseDot(v, left, up, kNoise[s.noise]);
    } else {
        d = EvenNoiseDot(v, left, up, kNoise[s.noise], kErrorSeeds[s.seedCursor]);
        if (v == 0) {
            s.seedCursor = (s.seedCursor + 1) & 255;
        }
    }
    s.noise = (s.noise + (d.stepped ? 1u : 0u)) & 4095u;
    acc = d.error;
    return d.dot ? 1u : 0u;
}

// One channel inside the kernel, held in locals so that the error stores cannot be taken to
// alias the line record.
template <NoiseKind K, bool Doubled>
struct Lane {
    std::int32_t* __restrict row;
    const std::int32_t* __restrict above;
    const std::uint16_t* __restrict in;
    LineState s;
    std::int32_t left;

    // Dot k of output byte b. Doubled, the pixel index is written so that both dots of a pixel
    // visibly share it, and its load and level terms are made once.
    __attribute__((always_inline)) std::uint32_t DotAt(std::int32_t b, int k) {
        const std::int32_t x = 8 * b + k;
        std::int32_t v = in[Doubled ? 4 * b + (k >> 1) : x];
        v = v > kSolid ? kSolid : v;
        std::int32_t acc;
        const std::uint32_t dot = Step<K>(v, left, above[2 * x], s, acc);
        row[2 * x] = acc;
        left = acc;
        return dot;
    }

    // Weighted, doubled: both dots of pixel j of output byte b, in scan order, as two DotAt
    // calls would make them (bit 1 the left dot, bit 0 the right), the pixel's level terms and
    // weight branch taken once for the pair.
    template <bool LeftToRight>
    __attribute__((always_inline)) std::uint32_t WeightedPairAt(std::int32_t b, int j) {
        static_assert(K == NoiseKind::kWeighted && Doubled);
        std::int32_t v = in[4 * b + j];
        v = v > kSolid ? kSolid : v;
        const std::int32_t x0 = 8 * b + 2 * j;
        const std::int32_t first = LeftToRight ? x0 : x0 + 1;
        const std::int32_t second = LeftToRight ? x0 + 1 : x0;
        if (v == 0) {
            const auto blank = [](std::int32_t term) __attribute__((always_inline)) {
                return term < -0x30000 ? term + 0x40000 : term - 0x950000;
            };
            const std::int32_t e1 = blank((above[2 * first] + 7 * left) >> 3);
            row[2 * first] = e1;
            const std::int32_t e2 = blank((above[2 * second] + 7 * e1) >> 3);
            row[2 * second] = e2;
            left = e2;
            return 0;
        }
        const std::int32_t base = v * 256;
        // The level's weights: the error term is (up + M * left) >> S.
        const auto pair = [&]<int M, int S>() __attribute__((always_inline)) {
            if (v == kSolid) {
                const std::int32_t e1 = base + ((above[2 * first] + M * left) >> S) - kNoiseDotUnit;
                row[2 * first] = e1;
                const std::int32_t e2 = base + ((above[2 * second] + M * e1) >> S) - kNoiseDotUnit;
                row[2 * second] = e2;
                left = e2;
                return 3u;
            }
            // base + (w >> S) >= t exactly when w >= (t - base) << S: the weighted sum is
            // compared before its shift, a step off the chain from one dot's error to the next.
            const std::int32_t level = v / 320;
            const std::int32_t lowered = base - kNoiseDotUnit;
            const std::int32_t k1 = ((level + kNoise[s.noise]) << 16) - base;
            s.noise = (s.noise + 1u) & 4095u;
            const std::int32_t k2 = ((level + kNoise[s.noise]) << 16) - base;
            s.noise = (s.noise + 1u) & 4095u;
            const std::int32_t w1 = above[2 * first] + M * left;
            const bool d1 = w1 >= k1 * (1 << S);
            const std::int32_t e1 = (w1 >> S) + (d1 ? lowered : base);
            row[2 * first] = e1;
            const std::int32_t w2 = above[2 * second] + M * e1;
            const bool d2 = w2 >= k2 * (1 << S);
            const std::int32_t e2 = (w2 >> S) + (d2 ? lowered : base);
            row[2 * second] = e2;
            left = e2;
            const std::uint32_t f = d1 ? 1u : 0u, g = d2 ? 1u : 0u;
            return LeftToRight ? (f << 1) | g : (g << 1) | f;
        };
        if (v > 512) {
            return pair.template operator()<1, 1>();
        }
        if (v > 32) {
            return pair.template operator()<3, 2>();
        }
        return pair.template operator()<7, 3>();
    }
};

// C channels of one direction side by side: `dots` dots in scan order, the error of column x at
// row[2x], each output byte built in a register and stored once.
template <NoiseKind K, bool LeftToRight, bool Doubled, int C>
void DiffuseChannels(ChannelLine* ch, std::int32_t dots) {
    Lane<K, Doubled> lane[C];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) {
        lane[c] = {ch[c].row, ch[c].above, ch[c].in, ch[c].s,
                   LeftToRight ? ch[c].row[-2] : ch[c].row[2 * dots]};
    }
    const std::int32_t full = dots >> 3;
    const std::int32_t tail = dots & 7;
    auto partial = [&](int from, int to, int step) __attribute__((always_inline)) {
        unsigned byte[C] = {};
        for (int k = from; k != to; k += step) {
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) {
                byte[c] |= lane[c].DotAt(full, k) << (7 - k);
            }
        }
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            ch[c].out[full] = static_cast<std::uint8_t>(byte[c]);
        }
    };
    if constexpr (K == NoiseKind::kWeighted && Doubled) {
        // Pixel by pixel: both dots of a pixel under one weight branch.
        if (!LeftToRight && tail != 0) {
            partial(tail - 1, -1, -1);
        }
        for (std::int32_t i = 0; i < full; ++i) {
            const std::int32_t b = LeftToRight ? i : full - 1 - i;
            unsigned byte[C] = {};
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                const int p = LeftToRight ? j : 3 - j;
#pragma GCC unroll 4
                for (int c = 0; c < C; ++c) {
                    byte[c] |= lane[c].template WeightedPairAt<LeftToRight>(b, p) << (6 - 2 * p);
                }
            }
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) {
                ch[c].out[b] = static_cast<std::uint8_t>(byte[c]);
            }
        }
        if (LeftToRight && tail != 0) {
            partial(0, tail, 1);
        }
    } else if (LeftToRight) {
        for (std::int32_t b = 0; b < full; ++b) {
            unsigned byte[C] = {};
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
#pragma GCC unroll 4
                for (int c = 0; c < C; ++c) {
                    byte[c] = (byte[c] << 1) | lane[c].DotAt(b, k);
                }
            }
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) {
                ch[c].out[b] = static_cast<std::uint8_t>(byte[c]);
            }
        }
        if (tail != 0) {
            partial(0, tail, 1);
        }
    } else {
        if (tail != 0) {
            partial(tail - 1, -1, -1);
        }
        for (std::int32_t b = full - 1; b >= 0; --b) {
            unsigned byte[C] = {};
#pragma GCC unroll 8
            for (int k = 7; k >= 0; --k) {
#pragma GCC unroll 4
                for (int c = 0; c < C; ++c) {
                    byte[c] |= lane[c].DotAt(b, k) << (7 - k);
                }
            }
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) {
                ch[c].out[b] = static_cast<std::uint8_t>(byte[c]);
            }
        }
    }
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) {
        ch[c].s = lane[c].s;
    }
}

template <NoiseKind K, int C>
void Dispatch(bool leftToRight, bool doubled, ChannelLine* ch, std::int32_t dots) {
    if (leftToRight) {
        doubled ? DiffuseChannels<K, true, true, C>(ch, dots)
                : DiffuseChannels<K, true, false, C>(ch, dots);
    } else {
        doubled ? DiffuseChannels<K, false, true, C>(ch, dots)
                : DiffuseChannels<K, false, false, C>(ch, dots);
    }
}

template <int C>
void Run(NoiseKind kind, bool leftToRight, bool doubled, ChannelLine* ch, std::int32_t dots) {
    if (kind == NoiseKind::kWeighted) {
        Dispatch<NoiseKind::kWeighted, C>(leftToRight, doubled, ch, dots);
    } else {
        Dispatch<NoiseKind::kEven, C>(leftToRight, doubled, ch, dots);
    }
}

}  // namespace

std::unique_ptr<NoiseDiffusion> NoiseDiffusion::Create(NoiseKind kind, std::int32_t lineWidth,
                                                       int channels, bool doubled) {
    if (lineWidth < 1 || lineWidth > kMaxHalftoneLineWidth || channels < 4 || channels > 5) {
        return nullptr;
    }
    std::unique_ptr<NoiseDiffusion> e(new (std::nothrow) NoiseDiffusion);
    if (!e) {
        return nullptr;
    }
    e->kind_ = kind;
    e->lineWidth_ = lineWidth;
    e->doubled_ = doubled;
    e->dots_ = doubled ? 2 * lineWidth : lineWidth;
    try {
        e->channels_.resize(static_cast<std::size_t>(channels));
        for (Channel& c : e->channels_) {
            c.entryCount = 2 * e->dots_ + 16;
            c.error.resize(static_cast<std::size_t>(c.entryCount));
            e->Seed(c);
        }
        if (kind == NoiseKind::kWeighted) {
            e->lanes_.resize(std::size_t{noise_lanes::kLanes} *
                             static_cast<std::size_t>(2 * e->dots_ + 16));
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return e;
}

void NoiseDiffusion::Seed(Channel& c) const {
    for (std::size_t j = 0; j < c.error.size(); ++j) {
        c.error[j] = kErrorSeeds[j & 255] * 65536;
    }
    c.currentRow = 4;
    c.previousRow = 5;
    c.direction = 1;
    c.seedCursor = 0;
}

void NoiseDiffusion::Reset() {
    for (Channel& c : channels_) {
        Seed(c);
    }
    std::fill(std::begin(inLanes_), std::end(inLanes_), false);
}

std::uint32_t NoiseDiffusion::Skip(std::uint32_t state, int steps) {
    for (int i = 0; i < steps; ++i) {
        NextRandom(state);
    }
    return state;
}

struct NoiseDiffusion::GroupLines {
    std::int32_t dots = 0;
    noise_detail::ChannelLine lines[kHalftonePlanes];
    bool leftToRight[kHalftonePlanes];
    int planes[kHalftonePlanes];
    std::int32_t rows[kHalftonePlanes][2];  // the row written and the row above, as entries
    int ready = 0;
};

std::int32_t NoiseDiffusion::LineDots(const HalftoneRows& rows) const {
    std::int32_t pixels = rows.pixels < lineWidth_ ? rows.pixels : lineWidth_;
    pixels = FittingPixels(pixels, rows.outBytes, doubled_ ? 2 : 1);
    return doubled_ ? 2 * pixels : pixels;
}

void NoiseDiffusion::Begin(const int* planes, int count, std::uint32_t& generator,
                           const HalftoneRows& rows, GroupLines& g) {
    for (int k = 0; k < count; ++k) {
        const int plane = planes[k];
        if (plane >= channelCount()) {
            continue;
        }
        Channel& c = channels_[static_cast<std::size_t>(plane)];
        const unsigned noiseStart = NextRandom(generator) >> 3;
        // Colour scans left to right on direction 1, white the other way round.
        const bool l2r = (plane == 4) ? c.direction == 0 : c.direction == 1;
        c.direction ^= 1;
        if (rows.in[plane] != nullptr && rows.out[plane] != nullptr && g.dots > 0) {
            g.lines[g.ready] = {c.error.data() + c.currentRow,
                                c.error.data() + c.previousRow,
                                rows.in[plane],
                                rows.out[plane],
                                {noiseStart, c.seedCursor}};
            g.leftToRight[g.ready] = l2r;
            g.planes[g.ready] = plane;
            g.rows[g.ready][0] = c.currentRow;
            g.rows[g.ready][1] = c.previousRow;
            ++g.ready;
        }
        std::swap(c.currentRow, c.previousRow);
    }
}

void NoiseDiffusion::Diffuse(GroupLines& g) {
    for (int k = 0; k < g.ready; ++k) {
        if (g.planes[k] < 4) {
            FromLanes(g.planes[k]);
        }
    }
    // Channels of one direction in pairs: two independent error chains overlap in the processor.
    int i = 0;
    while (i < g.ready) {
        if (i + 1 < g.ready && g.leftToRight[i] == g.leftToRight[i + 1]) {
            Run<2>(kind_, g.leftToRight[i], doubled_, &g.lines[i], g.dots);
            i += 2;
        } else {
            Run<1>(kind_, g.leftToRight[i], doubled_, &g.lines[i], g.dots);
            i += 1;
        }
    }
    for (int k = 0; k < g.ready; ++k) {
        channels_[static_cast<std::size_t>(g.planes[k])].seedCursor = g.lines[k].s.seedCursor;
    }
}

void NoiseDiffusion::RunGroup(const int* planes, int count, std::uint32_t& generator,
                              const HalftoneRows& rows) {
    GroupLines g;
    g.dots = LineDots(rows);
    Begin(planes, count, generator, rows, g);
    Diffuse(g);
}

bool NoiseDiffusion::HalvesSideBySide() const {
    return kind_ == NoiseKind::kWeighted && noise_lanes::Available();
}

bool NoiseDiffusion::FitsLanes(const GroupLines& g) const {
    if (!HalvesSideBySide() || g.ready != noise_lanes::kLanes) {
        return false;
    }
    for (int k = 0; k < g.ready; ++k) {
        if (g.planes[k] != k || g.leftToRight[k] != g.leftToRight[0] ||
            g.rows[k][0] != g.rows[0][0] || g.rows[k][1] != g.rows[0][1]) {
            return false;
        }
    }
    return true;
}

void NoiseDiffusion::ToLanes(int plane) {
    if (inLanes_[plane]) {
        return;
    }
    const std::vector<std::int32_t>& error = channels_[static_cast<std::size_t>(plane)].error;
    for (std::size_t j = 0; j < error.size(); ++j) {
        lanes_[noise_lanes::kLanes * j + static_cast<std::size_t>(plane)] = error[j];
    }
    inLanes_[plane] = true;
}

void NoiseDiffusion::FromLanes(int plane) {
    if (!inLanes_[plane]) {
        return;
    }
    std::vector<std::int32_t>& error = channels_[static_cast<std::size_t>(plane)].error;
    for (std::size_t j = 0; j < error.size(); ++j) {
        error[j] = lanes_[noise_lanes::kLanes * j + static_cast<std::size_t>(plane)];
    }
    inLanes_[plane] = false;
}

const NoiseDiffusion::Channel& NoiseDiffusion::channel(int i) {
    if (i < 4) {
        FromLanes(i);
    }
    return channels_[static_cast<std::size_t>(i)];
}

void NoiseDiffusion::HalvesLine(const HalftoneRows& rows) {
    static constexpr int kHalfA[] = {0, 1};
    static constexpr int kHalfB[] = {2, 3};
    GroupLines g;
    g.dots = LineDots(rows);
    Begin(kHalfA, 2, states_[0], rows, g);
    states_[1] = states_[0];
    Begin(kHalfB, 2, states_[2], rows, g);
    states_[3] = states_[2];
    if (!FitsLanes(g)) {
        Diffuse(g);
        return;
    }
    noise_lanes::FourLines four;
    four.errors = lanes_.data();
    four.row = g.rows[0][0];
    four.above = g.rows[0][1];
    for (int k = 0; k < noise_lanes::kLanes; ++k) {
        ToLanes(k);
        four.in[k] = g.lines[k].in;
        four.out[k] = g.lines[k].out;
        four.noise[k] = g.lines[k].s.noise;
    }
    // Weighted noise leaves the seed cursors as they are.
    noise_lanes::DiffuseFour(four, g.leftToRight[0], doubled_, g.dots);
}

void NoiseDiffusion::ColourLine(const HalftoneRows& rows) {
    static constexpr int kPlanes[] = {0, 1, 2, 3};
    RunGroup(kPlanes, 4, states_[2], rows);
    states_[3] = states_[2];
}

void NoiseDiffusion::HalfALine(const HalftoneRows& rows) {
    static constexpr int kPlanes[] = {0, 1};
    RunGroup(kPlanes, 2, states_[0], rows);
    states_[1] = states_[0];
}

void NoiseDiffusion::HalfBLine(const HalftoneRows& rows) {
    static constexpr int kPlanes[] = {2, 3};
    RunGroup(kPlanes, 2, states_[2], rows);
    states_[3] = states_[2];
}

void NoiseDiffusion::WhiteLine(const HalftoneRows& rows) {
    static constexpr int kPlanes[] = {4};
    RunGroup(kPlanes, 1, states_[4], rows);
}

void NoiseDiffusion::PlaneLine(const HalftoneRows& rows, int plane) {
    if (plane < 0 || plane >= kHalftonePlanes || plane >= channelCount()) {
        return;
    }
    // A pair's second plane takes the generator's second result of the line, the first plane
    // its first; each copy ends where the pair's group call would leave the generator.
    const int second = plane < 4 ? plane & 1 : 0;
    const int partners = plane < 4 ? 2 : 1;
    std::uint32_t& state = states_[plane];
    state = Skip(state, second);
    const int one[] = {plane};
    RunGroup(one, 1, state, rows);
    state = Skip(state, partners - 1 - second);
}

}  // namespace imgprcs
