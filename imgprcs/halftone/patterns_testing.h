// Test helpers of the halftone stage: flat and photographic planes, unpacking of dot rows,
// dot density and short-distance autocorrelation.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imgprcs/halftone/matrix_diffusion.h"
#include "imgprcs/halftone/rows.h"

namespace imgprcs::halftone_test {

// Matrix diffusion parameters: record r's P1..P8 as `row(r)` gives them, and the four G values.
template <class Row>
MatrixParams MatrixParamsOf(Row&& row, std::int16_t g1, std::int16_t g2, std::uint8_t g3,
                            std::uint8_t g4) {
    MatrixParams p;
    for (int r = 0; r < kMatrixRecords; ++r) {
        const std::array<int, 8> set = row(r);
        for (std::size_t k = 0; k < set.size(); ++k) {
            p.p[r][k] = static_cast<std::int16_t>(set[k]);
        }
    }
    p.g1 = g1;
    p.g2 = g2;
    p.g3 = g3;
    p.g4 = g4;
    return p;
}

// A plane of `lines` rows of `width` 16-bit values.
using Plane = std::vector<std::vector<std::uint16_t>>;

inline Plane Flat(int width, int lines, std::uint16_t value) {
    return Plane(static_cast<std::size_t>(lines),
                 std::vector<std::uint16_t>(static_cast<std::size_t>(width), value));
}

// Smooth gradients with some texture, like a photograph: values over the whole range.
inline Plane Photo(int width, int lines, int seed) {
    Plane p(static_cast<std::size_t>(lines),
            std::vector<std::uint16_t>(static_cast<std::size_t>(width)));
    std::uint32_t s = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            const double base = 0.5 + 0.45 * std::sin(x * 0.013 + seed) * std::cos(y * 0.021);
            const double grain = ((s >> 8) & 0xFF) / 255.0 * 0.06 - 0.03;
            double v = (base + grain) * 65280.0;
            v = v < 0 ? 0 : (v > 65280 ? 65280 : v);
            p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                static_cast<std::uint16_t>(v);
        }
    }
    return p;
}

// One line of all five planes, every input at `value`; each output row has two guard bytes
// past `outBytes`.
struct Line {
    std::vector<std::uint16_t> in[5];
    std::vector<std::uint8_t> out[5];
    HalftoneRows rows;
    Line(int pixels, std::uint16_t value, int outBytes) {
        for (int p = 0; p < 5; ++p) {
            in[p].assign(static_cast<std::size_t>(pixels), value);
            out[p].assign(static_cast<std::size_t>(outBytes) + 2, 0xAA);
            rows.in[p] = in[p].data();
            rows.out[p] = out[p].data();
        }
        rows.pixels = pixels;
        rows.outBytes = outBytes;
    }
};

// Dot values (0/1 or levels 0..3) of a packed row.
inline std::vector<int> Unpack(const std::uint8_t* row, int dots, int bits) {
    std::vector<int> d(static_cast<std::size_t>(dots));
    const int perByte = 8 / bits;
    for (int c = 0; c < dots; ++c) {
        const int shift = 8 - bits * (c % perByte + 1);
        d[static_cast<std::size_t>(c)] = (row[c / perByte] >> shift) & ((1 << bits) - 1);
    }
    return d;
}

// Largest short-distance autocorrelation of a dot field (values minus their mean, normalised
// by the variance) over offsets with 1 <= |dx| + |dy| <= reach. Worms and stripes show up as a
// strong positive value at some short offset.
inline double MaxShortAutocorrelation(const std::vector<std::vector<int>>& f, int reach) {
    const int h = static_cast<int>(f.size());
    const int w = static_cast<int>(f[0].size());
    double mean = 0;
    for (const auto& r : f) {
        for (int v : r) {
            mean += v;
        }
    }
    mean /= static_cast<double>(h) * w;
    double var = 0;
    for (const auto& r : f) {
        for (int v : r) {
            var += (v - mean) * (v - mean);
        }
    }
    var /= static_cast<double>(h) * w;
    if (var == 0) {
        return 0;
    }
    double worst = -1;
    for (int dy = 0; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            if ((dy == 0 && dx <= 0) || std::abs(dx) + dy > reach) {
                continue;
            }
            double sum = 0;
            long n = 0;
            for (int y = 0; y + dy < h; ++y) {
                for (int x = std::max(0, -dx); x < w && x + dx < w; ++x) {
                    sum += (f[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] - mean) *
                           (f[static_cast<std::size_t>(y + dy)][static_cast<std::size_t>(x + dx)] -
                            mean);
                    ++n;
                }
            }
            worst = std::max(worst, sum / static_cast<double>(n) / var);
        }
    }
    return worst;
}

}  // namespace imgprcs::halftone_test
