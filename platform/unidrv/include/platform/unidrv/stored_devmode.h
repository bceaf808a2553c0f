// A printer's DEVMODE as the spooler stores it: the core's public part as a little-endian record
// followed by the plug-in's private part, the checks that keep a reader inside the bytes, and the
// operations the hosts and the installer apply to the public part.
//
// Public record (52 bytes, version 2): 0 signature "HVDM", 4 u16 public size, 6 u16 version,
// 8 u32 private size, then i32 copies, form index, print quality, y resolution, resolution
// option and colour method at 12, 16, 20, 24, 28 and 32, u32 field flags at 36 and i32 paper
// size, paper length and paper width at 40, 44 and 48. The private part follows the public
// size's worth of bytes. Version 1 records (36 bytes, no paper fields) read with no paper chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/unidrv/device.h"

namespace hv::unidrv {

struct ModelFile;

inline constexpr std::uint32_t kDevModeSignature = 0x4D445648;  // "HVDM" little-endian
inline constexpr std::uint16_t kPublicDevModeBytes = 52;
inline constexpr std::uint16_t kPublicDevModeBytesV1 = 36;
inline constexpr std::uint16_t kPublicDevModeVersion = 2;
inline constexpr std::int32_t kMaxCopies = 999;  // copies are 1 to 999
// A private part larger than this is not a DEVMODE of ours.
inline constexpr std::uint32_t kMaxPrivateDevMode = 1u << 20;

struct StoredDevMode {
    PublicDevMode publicPart;
    std::vector<std::uint8_t> privatePart;
};

std::vector<std::uint8_t> EncodeDevMode(const PublicDevMode& publicPart,
                                        std::span<const std::uint8_t> privatePart);
// Nullopt with the reason when the bytes are not a DEVMODE record or its sizes overrun them.
// Besides our record it reads the 220-byte public layout earlier installers stored (device name,
// sizes, field flags and paper fields at 68 to 83); such a record has no private part.
std::optional<StoredDevMode> DecodeDevMode(std::span<const std::uint8_t> bytes, std::string* why);

// The public part of a printer nobody has chosen settings for (the installer's): no form and no
// resolution of its own, so that the hosts take the model's.
PublicDevMode UnsetDevMode();

// The paper chosen by size id only: the size flag set, the length and width flags cleared.
void SelectPaperBySize(PublicDevMode& publicPart, std::int32_t paperSize);
// The installer's step on a printer's stored DEVMODE: its settings when they read (else none, see
// UnsetDevMode) with the paper chosen by size id, as a record of ours.
std::vector<std::uint8_t> SelectStoredPaperBySize(std::span<const std::uint8_t> stored,
                                                  std::int32_t paperSize);
// A form chosen in the dialogs: the form index from now on, no paper chosen by size.
void SelectForm(PublicDevMode& publicPart, std::int32_t formIndex);

// The public part a host starts a job or a sheet from: the stored one when it reads, else the
// model's default form and resolution. A paper size the model maps selects its form; a form or
// resolution the model does not know falls back to the default; copies outside 1 to 999 become
// 1. The private part is the stored one, or empty.
StoredDevMode StartingDevMode(std::span<const std::uint8_t> stored, const ModelFile& model);

}  // namespace hv::unidrv
