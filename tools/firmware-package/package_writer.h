// Writes firmware packages for tests and the demo: the header, the complemented tag, the
// marker, six part blocks of chosen sizes and versions after the header, and a CRC region over
// the blocks. Each check of the updater can be broken on demand.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "firmup/package.h"

namespace firmup::writer {

// The one check a package is made to fail.
enum class Break {
    kNone,
    kPlainTag,       // tag stored uncomplemented
    kSwappedMarker,  // 0x00 0x04
    kRegionIsFile,   // region length equal to the file size
    kWrongCheck,     // check value off by one
    kRegionPastEnd,  // region reaching past the end of the file
    kBlockPastEnd,   // the last part block reaching past the end of the file
    kTruncated,      // cut to 120 bytes
};

struct PartRecipe {
    std::uint32_t version = 0x01000000;
    std::uint32_t size = 16;
};

struct PackageRecipe {
    std::array<PartRecipe, kPartCount> parts{};
    Break breaks = Break::kNone;
    // Check value bytes 386-387, which the updater never reads.
    std::uint16_t ignored = 0;
};

// The data of part `index` as the writer fills it: byte i = type * 37 + i (mod 256).
std::vector<std::uint8_t> PartData(std::size_t index, std::uint32_t size);

std::vector<std::uint8_t> BuildPackage(const PackageRecipe& recipe);
bool WritePackage(const std::filesystem::path& path, const PackageRecipe& recipe);

// "1.02.0003" (hexadecimal major, minor, build) as a packed version; nothing when malformed.
std::optional<std::uint32_t> ParseVersionText(std::string_view text);
// The name the command line uses for each break ("tag", "marker", ...).
std::optional<Break> BreakByName(std::string_view name);
std::vector<std::string_view> BreakNames();

}  // namespace firmup::writer
