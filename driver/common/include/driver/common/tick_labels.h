// The number labels under a slider, placed from the slider's range and its rectangle in the
// template: one label every `step` values, centred under the thumb's position for its value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dialog_resources.h"

namespace drvcommon {

struct TickLabels {
    int slider;  // the slider's id
    int firstId;
    int low, high, step;
    int skip = 0;  // an id of the run that is no label (0: none)

    constexpr int Count() const { return (high - low) / step + 1; }
    constexpr int IdOf(int label) const {
        const int id = firstId + label;
        return skip != 0 && id >= skip ? id + 1 : id;
    }
    constexpr int LastId() const { return IdOf(Count() - 1); }
    // The value label `id` shows; -1 for an id that is none of its labels.
    constexpr int ValueOf(int id) const {
        for (int i = 0; i < Count(); ++i) {
            if (IdOf(i) == id)
                return low + i * step;
        }
        return -1;
    }
};

namespace tick_labels {

// The thumb's centre lies this far in from either end of the slider, in dialog units.
inline constexpr int kInset = 4;
inline constexpr int kHeight = 8;
inline constexpr int kMaxValue = 99;

// "0" to "99", terminated, for the labels' texts.
inline constexpr auto kTexts = [] {
    std::array<std::array<char16_t, 3>, kMaxValue + 1> t{};
    for (int v = 0; v <= kMaxValue; ++v) {
        t[static_cast<std::size_t>(v)] =
            v < 10 ? std::array<char16_t, 3>{static_cast<char16_t>(u'0' + v), 0, 0}
                   : std::array<char16_t, 3>{static_cast<char16_t>(u'0' + v / 10),
                                             static_cast<char16_t>(u'0' + v % 10), 0};
    }
    return t;
}();

// A label is as wide as its digits with a little room either side.
constexpr int Width(int value) {
    return value < 10 ? 8 : 12;
}

constexpr void Place(const TickLabels& t, const hv::resources::ControlTemplate& slider,
                     hv::resources::ControlTemplate* out) {
    const int span = slider.cx - 2 * kInset;
    for (int i = 0; i < t.Count(); ++i) {
        const int v = t.low + i * t.step;
        const int centre =
            slider.x + kInset + (t.high > t.low ? (v - t.low) * span / (t.high - t.low) : 0);
        out[i] = {static_cast<std::uint16_t>(t.IdOf(i)),
                  hv::resources::ControlKind::Static,
                  static_cast<std::int16_t>(centre - Width(v) / 2),
                  static_cast<std::int16_t>(slider.y + slider.cy + 1),
                  static_cast<std::int16_t>(Width(v)),
                  kHeight,
                  hv::resources::style::kCenter,
                  kTexts[static_cast<std::size_t>(v)].data()};
    }
}

}  // namespace tick_labels

constexpr std::size_t TickLabelCount(std::span<const TickLabels> ticks) {
    std::size_t n = 0;
    for (const TickLabels& t : ticks) {
        n += static_cast<std::size_t>(t.Count());
    }
    return n;
}

// The template's controls with each slider's labels right after it. Labels must show values 0
// to 99 and their slider must be in `fixed` (a compile-time error otherwise).
template <std::size_t Labels, std::size_t N>
constexpr std::array<hv::resources::ControlTemplate, N + Labels> WithTickLabels(
    const hv::resources::ControlTemplate (&fixed)[N], std::span<const TickLabels> ticks) {
    std::array<hv::resources::ControlTemplate, N + Labels> out{};
    std::size_t at = 0;
    std::size_t placed = 0;
    for (const hv::resources::ControlTemplate& c : fixed) {
        out[at++] = c;
        for (const TickLabels& t : ticks) {
            if (t.slider != c.id)
                continue;
            if (t.low < 0 || t.high > tick_labels::kMaxValue || t.step <= 0)
                throw "bad labels";
            tick_labels::Place(t, c, &out[at]);
            at += static_cast<std::size_t>(t.Count());
            ++placed;
        }
    }
    if (placed != ticks.size() || at != out.size())
        throw "a slider with labels is missing";
    return out;
}

}  // namespace drvcommon
