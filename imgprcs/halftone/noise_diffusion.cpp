// Noise-threshold error diffusion, types 1 and 6.
#include "imgprcs/halftone/noise_diffusion.h"

#include <new>

#include "tables/tables.h"

namespace imgprcs {
namespace {

using halftone_tables::kErrorSeeds;
using halftone_tables::kNoise;

constexpr std::uint16_t kSolid = 65280;

// Per-dot state carried through one line of one channel.
struct LineState {
    unsigned noise;
    std::int32_t seedCursor;
};

template <NoiseKind K>
inline std::uint32_t Step(std::int32_t v, std::int32_t left, std::int32_t up, LineState& s,
                          std::int32_t& acc) {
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

// One line of one channel: `dots` dots in scan order, the error of column x at row + 2x.
template <NoiseKind K, bool LeftToRight, bool Doubled>
void Kernel(std::int32_t* error, std::int32_t cur, std::int32_t prev, const std::uint16_t* in,
            std::int32_t dots, std::uint8_t* out, LineState& s) {
    constexpr int kShift = Doubled ? 1 : 0;
    std::int32_t* row = error + cur;
    const std::int32_t* above = error + prev;
    std::int32_t left = LeftToRight ? row[-2] : row[2 * dots];
    unsigned byte = 0;
    for (std::int32_t i = 0; i < dots; ++i) {
        const std::int32_t x = LeftToRight ? i : dots - 1 - i;
        std::int32_t v = in[x >> kShift];
        if (v > kSolid) {
            v = kSolid;
        }
        std::int32_t acc;
        const std::uint32_t dot = Step<K>(v, left, above[2 * x], s, acc);
        row[2 * x] = acc;
        left = acc;
        byte |= dot << (7 - (x & 7));
        if (LeftToRight ? ((x & 7) == 7 || x == dots - 1) : ((x & 7) == 0)) {
            out[x >> 3] = static_cast<std::uint8_t>(byte);
            byte = 0;
        }
    }
}

template <NoiseKind K>
void Dispatch(bool leftToRight, bool doubled, std::int32_t* error, std::int32_t cur,
              std::int32_t prev, const std::uint16_t* in, std::int32_t dots, std::uint8_t* out,
              LineState& s) {
    if (leftToRight) {
        doubled ? Kernel<K, true, true>(error, cur, prev, in, dots, out, s)
                : Kernel<K, true, false>(error, cur, prev, in, dots, out, s);
    } else {
        doubled ? Kernel<K, false, true>(error, cur, prev, in, dots, out, s)
                : Kernel<K, false, false>(error, cur, prev, in, dots, out, s);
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
}

void NoiseDiffusion::RunChannel(int plane, Generator g, const HalftoneRows& rows) {
    if (plane >= channelCount()) {
        return;
    }
    Channel& c = channels_[static_cast<std::size_t>(plane)];
    const unsigned noiseStart = NextRandom(states_[g]) >> 3;
    // Colour scans left to right on direction 1, white the other way round.
    const bool leftToRight = (plane == 4) ? c.direction == 0 : c.direction == 1;
    c.direction ^= 1;
    const std::uint16_t* in = rows.in[plane];
    std::uint8_t* out = rows.out[plane];
    if (in != nullptr && out != nullptr) {
        std::int32_t pixels = rows.pixels < lineWidth_ ? rows.pixels : lineWidth_;
        pixels = FittingPixels(pixels, rows.outBytes, doubled_ ? 2 : 1);
        const std::int32_t dots = doubled_ ? 2 * pixels : pixels;
        if (dots > 0) {
            LineState s{noiseStart, c.seedCursor};
            if (kind_ == NoiseKind::kWeighted) {
                Dispatch<NoiseKind::kWeighted>(leftToRight, doubled_, c.error.data(), c.currentRow,
                                               c.previousRow, in, dots, out, s);
            } else {
                Dispatch<NoiseKind::kEven>(leftToRight, doubled_, c.error.data(), c.currentRow,
                                           c.previousRow, in, dots, out, s);
            }
            c.seedCursor = s.seedCursor;
        }
    }
    std::swap(c.currentRow, c.previousRow);
}

void NoiseDiffusion::ColourLine(const HalftoneRows& rows) {
    for (int p = 0; p < 4; ++p) {
        RunChannel(p, kHalfB, rows);
    }
}

void NoiseDiffusion::HalfALine(const HalftoneRows& rows) {
    RunChannel(0, kHalfA, rows);
    RunChannel(1, kHalfA, rows);
}

void NoiseDiffusion::HalfBLine(const HalftoneRows& rows) {
    RunChannel(2, kHalfB, rows);
    RunChannel(3, kHalfB, rows);
}

void NoiseDiffusion::WhiteLine(const HalftoneRows& rows) {
    RunChannel(4, kWhite, rows);
}

}  // namespace imgprcs
