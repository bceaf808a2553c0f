// Small value types of the UI layer: points, rectangles, colours, fonts, result and key codes.
// Numbers that dialogs compare against (IDOK, virtual keys, scroll codes) keep their usual values.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialog_resources.h"

namespace hv::ui {

using ControlKind = hv::resources::ControlKind;
namespace style = hv::resources::style;
namespace dialog_style = hv::resources::dialog_style;

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect Inflate(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    // The smallest rectangle holding both (an empty one counts as nothing).
    Rect Union(const Rect& o) const;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// 0x00BBGGRR.
using ColorRef = std::uint32_t;
constexpr ColorRef Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<ColorRef>(r) | (static_cast<ColorRef>(g) << 8) |
           (static_cast<ColorRef>(b) << 16);
}
constexpr std::uint8_t RedOf(ColorRef c) {
    return static_cast<std::uint8_t>(c & 0xFF);
}
constexpr std::uint8_t GreenOf(ColorRef c) {
    return static_cast<std::uint8_t>((c >> 8) & 0xFF);
}
constexpr std::uint8_t BlueOf(ColorRef c) {
    return static_cast<std::uint8_t>((c >> 16) & 0xFF);
}

// A font as dialogs derive it: signed height in pixels (negative: character height, positive:
// cell height), weight 100..900, empty face for the dialog font's face.
struct Font {
    int height = -11;
    int weight = 400;
    std::u16string face;
    bool italic = false;
    friend bool operator==(const Font&, const Font&) = default;
};
inline constexpr int kWeightNormal = 400;
inline constexpr int kWeightSemiBold = 600;
inline constexpr int kWeightBold = 700;

// Dialog end codes and command ids.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
// What DoModal returns when the dialog could not run (or a headless loop had nothing left to do).
inline constexpr int kModalFailed = -1;

// Virtual-key codes used by the dialogs.
namespace vk {
inline constexpr int kBack = 0x08;
inline constexpr int kTab = 0x09;
inline constexpr int kReturn = 0x0D;
inline constexpr int kShift = 0x10;
inline constexpr int kControl = 0x11;
inline constexpr int kMenu = 0x12;
inline constexpr int kEscape = 0x1B;
inline constexpr int kLeftShift = 0xA0;
inline constexpr int kRightShift = 0xA1;
inline constexpr int kLeftControl = 0xA2;
inline constexpr int kRightControl = 0xA3;
}  // namespace vk

// Scroll request codes of scroll bars and sliders.
namespace sb {
inline constexpr int kLineUp = 0;
inline constexpr int kLineDown = 1;
inline constexpr int kPageUp = 2;
inline constexpr int kPageDown = 3;
inline constexpr int kThumbPosition = 4;
inline constexpr int kThumbTrack = 5;
inline constexpr int kTop = 6;
inline constexpr int kBottom = 7;
inline constexpr int kEndScroll = 8;
}  // namespace sb

// Mouse-message key flags.
namespace mk {
inline constexpr unsigned kLeftButton = 0x1;
inline constexpr unsigned kRightButton = 0x2;
inline constexpr unsigned kShift = 0x4;
inline constexpr unsigned kControl = 0x8;
}  // namespace mk

// System-menu commands.
inline constexpr int kScClose = 0xF060;

}  // namespace hv::ui
