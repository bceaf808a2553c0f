/*
 * Every read opens the package file again through ReadOnlyFile, so an object holds nothing but a
 * path. ReadSome serves header words and the tag and marker, and it takes short reads.
 * ReadPackageBlock and LoadBlock refuse files over kMaxPackageSize and blocks outside the file
 * before they read anything. ValidatePackage runs its checks in a fixed order and fetches each
 * header field through ReadHeaderWord. The CRC is taken over the buffer that LoadBlock returns.
 */
#include "firmup/package.h"

#include <system_error>
#include <vector>

#include "platform/bytes.h"
#include "platform/read_only_file.h"

namespace firmup {

namespace {

using hv::ReadOnlyFile;

// Bytes at an offset of the package; the bytes not read stay as they were.
std::size_t ReadSome(const std::filesystem::path& path, std::uint64_t offset,
                     std::span<std::uint8_t> out) {
    // Returns 0 when the size is unknown or the offset is at or past the end; the returned count
    // is what callers compare against the wanted length.
    const ReadOnlyFile file(path);
    const auto size = file.RegularSize();
    if (!size || offset >= *size)
        return 0;
    // The read is clamped to the bytes left. For example, 4 bytes asked for at offset 118 of a
    // 120-byte file reads 2.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), *size - offset));
    return file.ReadAt(offset, out.first(n)) ? n : 0;
}

std::optional<std::uint64_t> FileSize(const std::filesystem::path& path) {
    return ReadOnlyFile(path).RegularSize();
}

}  // namespace

// Works MSB-first, bit by bit: each byte is XORed into the upper half of the register, then eight
// shifts XOR in 0x1021 whenever the top bit was set. "123456789" leaves 0x29B1.
std::uint16_t CrcRegister(std::span<const std::uint8_t> data) {
    std::uint16_t reg = 0xFFFF;
    for (const std::uint8_t byte : data) {
        reg = static_cast<std::uint16_t>(reg ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit)
            reg = static_cast<std::uint16_t>((reg & 0x8000) != 0 ? (reg << 1) ^ 0x1021 : reg << 1);
    }
    return reg;
}

std::uint32_t FirmwarePackage::ReadHeaderWord(std::uint32_t word) const {
    std::array<std::uint8_t, 4> bytes{};
    // A word that is only partly present counts as unreadable and gives 0, the same as a stored 0.
    // Word 71, for instance, covers bytes 284..287.
    if (ReadSome(path_, std::uint64_t{word} * 4, bytes) != bytes.size())
        return 0;
    return hv::bytes::LoadBE32(bytes.data());
}

bool FirmwarePackage::ReadPackageBlock(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    const ReadOnlyFile file(path_);
    const auto size = file.RegularSize();
    // The size limit and the bounds are checked before ReadAt, so a refused block leaves the
    // buffer untouched.
    if (!size || *size > kMaxPackageSize || !BlockFits(offset, buffer.size(), *size))
        return false;
    return file.ReadAt(offset, buffer);
}

std::optional<std::vector<std::uint8_t>> FirmwarePackage::LoadBlock(std::uint64_t offset,
                                                                    std::uint64_t size) const {
    const ReadOnlyFile file(path_);
    const auto fileSize = file.RegularSize();
    if (!fileSize || *fileSize > kMaxPackageSize || !BlockFits(offset, size, *fileSize))
        return std::nullopt;
    // The allocation comes after the bounds check, so a size taken from the header can never ask
    // for more than the file holds (at most 256 MiB).
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
    if (!file.ReadAt(offset, block))
        return std::nullopt;
    return block;
}

bool FirmwarePackage::ValidatePackage(const std::filesystem::path& path) {
    // Stored before any check so that path() also names a refused file.
    path_ = path;
    if (path_.empty())
        return false;
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    // The error_code overload keeps a missing or unreadable path from throwing; it just refuses.
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status))
        return false;

    // Bytes that cannot be read count as zero, so a short file fails here.
    std::array<std::uint8_t, kTagLength> tag{};
    ReadSome(path_, kTagOffset, tag);
    for (std::size_t i = 0; i < kTagLength; ++i) {
        // Each of the 7 bytes is stored complemented. The remaining characters of kPackageTag are
        // never compared.
        if (static_cast<std::uint8_t>(~tag[i]) != static_cast<std::uint8_t>(kPackageTag[i]))
            return false;
    }

    std::array<std::uint8_t, 2> marker{};
    // Both bytes must be read and match in order; 0x00 0x04 is refused.
    if (ReadSome(path_, kMarkerOffset, marker) != marker.size() || marker != kMarker)
        return false;

    const std::uint32_t regionLength = ReadHeaderWord(kRegionLengthWord);
    const auto fileSize = FileSize(path_);
    // Only the length is tested here, and strictly: a region as long as the whole file is refused.
    // The region's offset is left to LoadBlock.
    if (!fileSize || regionLength >= *fileSize)
        return false;

    // The lower 16 bits are ignored. Word 0x0000BEEF gives a stored check of 0.
    const auto stored = static_cast<std::uint16_t>(ReadHeaderWord(kCheckWord) >> 16);
    const std::uint32_t regionOffset = ReadHeaderWord(kRegionOffsetWord);
    // LoadBlock refuses a region outside the file and refuses files over the size limit. An empty
    // region yields an empty buffer, whose check is 0.
    const auto region = LoadBlock(regionOffset, regionLength);
    if (!region || PackageCheck(*region) != stored)
        return false;

    // A package whose blocks lie outside it could never be sent whole.
    for (const PartLayout& part : kParts) {
        // Each part's offset and size come from its own header words and are tested in 64 bits, so
        // adding them cannot wrap.
        if (!BlockFits(ReadHeaderWord(part.offsetWord), ReadHeaderWord(part.sizeWord), *fileSize))
            return false;
    }
    return true;
}

}  // namespace firmup
