// The public part of a printer's DEVMODE as the spooler keeps it: the record's sizes, its field
// flags and the paper fields, read and changed in place with every offset checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace hv::spooler::devmode {

// Offsets of the UTF-16 layout: device name (32 units), versions, sizes, field flags, then the
// orientation and paper fields.
inline constexpr std::size_t kDeviceNameUnits = 32;
inline constexpr std::size_t kSpecVersionAt = 64;
inline constexpr std::size_t kSizeAt = 68;
inline constexpr std::size_t kDriverExtraAt = 70;
inline constexpr std::size_t kFieldsAt = 72;
inline constexpr std::size_t kOrientationAt = 76;
inline constexpr std::size_t kPaperSizeAt = 78;
inline constexpr std::size_t kPaperLengthAt = 80;
inline constexpr std::size_t kPaperWidthAt = 82;
inline constexpr std::size_t kPublicSize = 220;
inline constexpr std::uint16_t kSpecVersion = 0x0401;

inline constexpr std::uint32_t kFieldOrientation = 0x1;
inline constexpr std::uint32_t kFieldPaperSize = 0x2;
inline constexpr std::uint32_t kFieldPaperLength = 0x4;
inline constexpr std::uint32_t kFieldPaperWidth = 0x8;

struct Paper {
    std::uint32_t fields = 0;
    std::int16_t size = 0;
    std::int16_t length = 0;  // tenths of a millimetre
    std::int16_t width = 0;
};

// The public part alone, for a printer whose driver gave it none: the device name (cut to 31
// units), portrait, no paper chosen.
std::vector<std::uint8_t> MakeDefault(std::string_view deviceName);

// Nothing when the bytes are too short for the paper fields or for the size they declare.
std::optional<Paper> ReadPaper(std::span<const std::uint8_t> devmode);

// The paper chosen by size id only: the size flag set, the length and width flags cleared.
// False, with the bytes unchanged, when they are not a DEVMODE ReadPaper accepts.
bool SelectPaperBySize(std::vector<std::uint8_t>& devmode, std::int16_t paperSize);

}  // namespace hv::spooler::devmode
