// The firmware package file (".zfu"): a header of big-endian 32-bit words naming the target
// versions and the data blocks of six firmware parts, checked by a model tag, a format marker
// and a CRC over a region the header names. Every read opens and closes the file again.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace firmup {

// The model tag that a package carries complemented at byte 116; only its first 7 characters
// are compared. Not the printer's model code (see versions.h).
inline constexpr std::string_view kPackageTag = "OHVQ941H0000000000";
inline constexpr std::size_t kTagOffset = 116;
inline constexpr std::size_t kTagLength = 7;
inline constexpr std::size_t kMarkerOffset = 114;
inline constexpr std::array<std::uint8_t, 2> kMarker = {0x04, 0x00};
inline constexpr std::uint32_t kRegionOffsetWord = 71;
inline constexpr std::uint32_t kRegionLengthWord = 83;
inline constexpr std::uint32_t kCheckWord = 96;  // check value in the upper 16 bits
// Larger files are refused before any block is read.
inline constexpr std::uint64_t kMaxPackageSize = 256ull << 20;
// The header reaches to the last block size word (bytes 956-959).
inline constexpr std::size_t kHeaderSize = 960;

// One part of a package, in the order parts are listed and sent.
struct PartLayout {
    std::int32_t type;  // the printer's number for the part
    std::uint32_t versionWord;
    std::uint32_t offsetWord;
    std::uint32_t sizeWord;
    std::uint32_t nameId;  // display name in the string table
};
inline constexpr std::size_t kPartCount = 6;
inline constexpr std::array<PartLayout, kPartCount> kParts = {{
    {1, 104, 151, 162, 148},  // main PCB firmware
    {2, 109, 168, 173, 149},  // actuator firmware
    {3, 121, 179, 184, 150},  // message data
    {5, 132, 189, 204, 152},  // test print data
    {6, 139, 215, 224, 153},  // head firmware
    {7, 145, 229, 239, 154},  // LCD firmware
}};
inline constexpr std::size_t kMainPart = 0;

// The CRC-16/CCITT-FALSE register (poly 0x1021, init 0xFFFF, no reflection) after the bytes.
std::uint16_t CrcRegister(std::span<const std::uint8_t> data);
// The value a package stores for a region: the register complemented (CRC-16/GENIBUS).
inline std::uint16_t PackageCheck(std::span<const std::uint8_t> data) {
    return static_cast<std::uint16_t>(CrcRegister(data) ^ 0xFFFFu);
}

// True when [offset, offset + size) lies inside a file of fileSize bytes, without overflow.
inline bool BlockFits(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

// The package as the sheet holds it: a path only, never an open file.
class FirmwarePackage {
  public:
    const std::filesystem::path& path() const { return path_; }

    // Word N (bytes 4N..4N+3, big-endian); 0 when the file cannot be opened or is too short.
    std::uint32_t ReadHeaderWord(std::uint32_t word) const;
    // Exactly buffer.size() bytes at the offset; false when the file cannot be opened, is
    // larger than kMaxPackageSize or the block does not lie inside it.
    bool ReadPackageBlock(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
    // A block in a new buffer, allocated only once the block is known to lie inside a file
    // of at most kMaxPackageSize bytes; nothing when it does not or cannot be read whole.
    std::optional<std::vector<std::uint8_t>> LoadBlock(std::uint64_t offset,
                                                       std::uint64_t size) const;
    // Stores the path (also when the package is refused) and checks it: path, tag, marker,
    // region length, region, CRC, then size limit and every part block inside the file.
    bool ValidatePackage(const std::filesystem::path& path);

    std::uint32_t TargetVersion(std::size_t part) const {
        return ReadHeaderWord(kParts[part].versionWord);
    }
    std::uint32_t MainTargetVersion() const { return TargetVersion(kMainPart); }

  private:
    std::filesystem::path path_;
};

}  // namespace firmup
