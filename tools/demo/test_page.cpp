/*
 * Builds a white RGB test page in a byte vector, then paints bands of the page's height on top of
 * it. From top to bottom the bands are eight colour bars, an 11-step grey ramp, a hue-by-lightness
 * gradient and three shapes. The helpers Clamp and Hue turn the gradient's doubles into bytes.
 * Every pixel goes through the `put` lambda, which indexes the vector in row-major order.
 */
#include "test_page.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace demo {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Rounds to the nearest integer and then clamps it, so 255.6 gives 255 and -0.4 gives 0.
std::uint8_t Clamp(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Hue 0..1 at full saturation, then mixed towards white by `light` 0..1.
Rgb Hue(double hue, double light) {
    // h runs from 0 to 6: its integer part picks the sextant and f is the position inside it. For
    // example, hue 0.25 gives h 1.5, which is case 1 with f 0.5, so r 0.5, g 1, b 0.
    const double h = hue * 6.0;
    const double f = h - std::floor(h);
    double r = 0, g = 0, b = 0;
    // The % 6 wraps hue 1.0 (h 6) back to case 0, giving pure red.
    switch (static_cast<int>(h) % 6) {
        case 0:
            r = 1, g = f;
            break;
        case 1:
            r = 1 - f, g = 1;
            break;
        case 2:
            g = 1, b = f;
            break;
        case 3:
            g = 1 - f, b = 1;
            break;
        case 4:
            r = f, b = 1;
            break;
        default:
            r = 1, b = 1 - f;
            break;
    }
    // A light of 0 keeps the pure hue and 1 gives white. For example, c 0.5 with light 0.5 gives
    // 0.75 × 255, which rounds to 191.
    const auto mix = [&](double c) { return Clamp((c + (1 - c) * light) * 255.0); };
    return {mix(r), mix(g), mix(b)};
}

}  // namespace

std::vector<std::uint8_t> TestPage(int width, int height) {
    // Starts at 255, so any pixel left unpainted, such as the margin and the gaps between bands,
    // stays white.
    std::vector<std::uint8_t> img(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 255);
    // Writes three bytes at offset (y × width + x) × 3. Callers keep x within [left, right) and y
    // within [0, height).
    const auto put = [&](int x, int y, Rgb c) {
        std::uint8_t* p = &img[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x)) *
                               3];
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
    };
    // Layout in fractions of the page; a white margin all round.
    const int left = width / 20, right = width - width / 20;
    const int inner = right - left;
    // Bands are measured in 25ths of the height: bars 1–6, ramp 7–9, gradient 10–16 and shapes
    // 17–24, with white rows between them.
    const int barsTop = height / 25, barsBottom = height * 6 / 25;
    const int rampTop = height * 7 / 25, rampBottom = height * 9 / 25;
    const int gradTop = height * 10 / 25, gradBottom = height * 16 / 25;
    const int shapesTop = height * 17 / 25, shapesBottom = height * 24 / 25;

    static const Rgb kBars[] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0},
                                {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {128, 128, 128}};
    constexpr int kSteps = 11;
    for (int y = 0; y < height; ++y) {
        for (int x = left; x < right; ++x) {
            const int at = x - left;
            if (y >= barsTop && y < barsBottom) {
                // Because at < inner, the index stays within 0..7. For example, inner 900 and at
                // 450 give bar 4, which is red.
                put(x, y, kBars[at * 8 / inner]);
            } else if (y >= rampTop && y < rampBottom) {
                // The step runs from 0 to 10 and v is step × 255 / 10, so step 5 gives 127.
                const int step = at * kSteps / inner;
                const auto v = static_cast<std::uint8_t>(step * 255 / (kSteps - 1));
                put(x, y, {v, v, v});
            } else if (y >= gradTop && y < gradBottom) {
                // Hue changes across the band and lightness changes down it. The top row is fully
                // saturated, and light never reaches 1, so the bottom row stays just short of
                // white.
                put(x, y,
                    Hue(static_cast<double>(at) / inner,
                        static_cast<double>(y - gradTop) / (gradBottom - gradTop)));
            }
        }
    }

    // Shapes: a disc, a square and a triangle side by side.
    const int cell = inner / 3;
    // Each shape takes 80% of the smaller of the cell width and the band height. `top` centres the
    // shapes vertically.
    const int size = std::min(cell, shapesBottom - shapesTop) * 4 / 5;
    const int top = shapesTop + (shapesBottom - shapesTop - size) / 2;
    for (int y = top; y < top + size; ++y) {
        const int dy = y - top;
        for (int dx = 0; dx < size; ++dx) {
            const double cx = dx - size / 2.0 + 0.5, cy = dy - size / 2.0 + 0.5;
            // Keeps only the pixels whose centres lie within radius size/2.
            if (cx * cx + cy * cy <= size * size / 4.0) {
                put(left + (cell - size) / 2 + dx, y, {220, 30, 40});
            }
            // The square fills every pixel of its box.
            put(left + cell + (cell - size) / 2 + dx, y, {20, 60, 200});
            // At row dy the triangle is dy pixels wide, so its apex is at the top and its base is
            // about size pixels wide.
            if (std::abs(cx) * 2 <= dy) {
                put(left + 2 * cell + (cell - size) / 2 + dx, y, {30, 170, 60});
            }
        }
    }
    return img;
}

}  // namespace demo
