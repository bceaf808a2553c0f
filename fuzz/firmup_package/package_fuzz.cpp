// Fuzz target for the firmware package a user picks in the updater: validation, the target
// versions and the part blocks the update sends. A package taken has its region's check and
// every part block inside it; a block is loaded only when it lies inside a file of at most the
// reader's bound, and then whole.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "firmup/package.h"
#include "fuzz_check.h"
#include "fuzz_files.h"
#include "platform/bytes.h"

namespace {

using hvfuzz::Check;
using namespace firmup;

// The bytes at an offset of the input file as it was written, before any stretching.
bool SameBytes(const std::vector<std::uint8_t>& block, std::uint64_t offset,
               std::span<const std::uint8_t> file) {
    for (std::size_t i = 0; i < block.size(); ++i) {
        const std::uint64_t at = offset + i;
        if (block[i] != (at < file.size() ? file[at] : 0)) {
            return false;
        }
    }
    return true;
}

bool Loadable(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    return fileSize <= kMaxPackageSize && BlockFits(offset, size, fileSize);
}

}  // namespace

// Byte 0: 1 stretches the file with zeros to exactly the bound, 2 to one byte past it, any
// other value leaves it as given; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    const auto path = hvfuzz::WriteFile(hvfuzz::Root() / "package.zfu", file.data(), file.size());
    std::uint64_t fileSize = file.size();
    if (data[0] == 1 || data[0] == 2) {
        // A region reaching into the added zeros only makes a long check of zeros; the bound
        // on the file size is what the stretch is for.
        std::uint8_t word[4] = {};  // as the reader sees it, zeros past the given bytes
        for (std::size_t i = 0; i < 4 && kRegionLengthWord * 4 + i < file.size(); ++i) {
            word[i] = file[kRegionLengthWord * 4 + i];
        }
        if (hv::bytes::LoadBE32(word) > file.size()) {
            return 0;
        }
        fileSize = std::max<std::uint64_t>(fileSize, kMaxPackageSize + (data[0] == 2 ? 1 : 0));
        Check(::truncate(path.c_str(), static_cast<off_t>(fileSize)) == 0);
    }

    FirmwarePackage package;
    const bool valid = package.ValidatePackage(path);
    Check(package.path() == path);
    for (std::size_t i = 0; i < kPartCount; ++i) {
        const std::uint32_t offset = package.ReadHeaderWord(kParts[i].offsetWord);
        const std::uint32_t partSize = package.ReadHeaderWord(kParts[i].sizeWord);
        (void)package.TargetVersion(i);
        if (valid) {
            Check(BlockFits(offset, partSize, fileSize));
        }
        // A large block of a stretched file is only zeros; reading it once is enough.
        const std::uint32_t wanted = partSize > file.size() + 64 ? 0 : partSize;
        const auto block = package.LoadBlock(offset, wanted);
        Check(block.has_value() == Loadable(offset, wanted, fileSize));
        if (block) {
            Check(block->size() == wanted && SameBytes(*block, offset, file));
        }
        std::uint8_t head[16];
        const std::size_t n = std::min<std::size_t>(sizeof head, partSize);
        Check(package.ReadPackageBlock(offset, std::span(head, n)) ==
              Loadable(offset, n, fileSize));
    }
    if (valid && fileSize == file.size()) {
        const auto region = package.LoadBlock(package.ReadHeaderWord(kRegionOffsetWord),
                                              package.ReadHeaderWord(kRegionLengthWord));
        Check(region && PackageCheck(*region) ==
                            static_cast<std::uint16_t>(package.ReadHeaderWord(kCheckWord) >> 16));
    }
    return 0;
}
