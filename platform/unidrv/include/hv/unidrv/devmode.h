// A printer's DEVMODE as the spooler stores it: the core's public part as a little-endian record
// followed by the plug-in's private part, and the checks that keep a reader inside the bytes.
//
// Public record (36 bytes): 0 signature "HVDM", 4 u16 public size (36), 6 u16 version (1),
// 8 u32 private size, then i32 copies, form index, print quality, y resolution, resolution
// option and colour method at 12, 16, 20, 24, 28 and 32. The private part follows the public
// size's worth of bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hv/unidrv/device.h"

namespace hv::unidrv {

inline constexpr std::uint32_t kDevModeSignature = 0x4D445648;  // "HVDM" little-endian
inline constexpr std::uint16_t kPublicDevModeBytes = 36;
inline constexpr std::uint16_t kPublicDevModeVersion = 1;
// A private part larger than this is not a DEVMODE of ours.
inline constexpr std::uint32_t kMaxPrivateDevMode = 1u << 20;

struct StoredDevMode {
    PublicDevMode publicPart;
    std::vector<std::uint8_t> privatePart;
};

std::vector<std::uint8_t> EncodeDevMode(const PublicDevMode& publicPart,
                                        std::span<const std::uint8_t> privatePart);
// Nullopt with the reason when the bytes are not a DEVMODE record or its sizes overrun them.
std::optional<StoredDevMode> DecodeDevMode(std::span<const std::uint8_t> bytes, std::string* why);

}  // namespace hv::unidrv
