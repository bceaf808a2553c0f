// Plane line sets: one zeroed block of plane storage per set, lines pointing into it.
#include "imgprcs/line_set.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "imgprcs/engine_codes.h"

namespace imgprcs {

namespace {

// A kept block is out of bounds to the address checker until it is taken again, as a freed
// one would be.
#ifdef __SANITIZE_ADDRESS__
void Poison(void* block, std::size_t bytes) {
    ASAN_POISON_MEMORY_REGION(block, bytes);
}
void Unpoison(void* block, std::size_t bytes) {
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
}
#else
void Poison(void*, std::size_t) {}
void Unpoison(void*, std::size_t) {}
#endif

// Plane storage of sets that have gone, for the next sets of the process: the band buffers of a
// page are tens of megabytes, and a fresh block's pages fault in one at a time as the stages
// first touch them (about a tenth of a second for a page's sets on eight threads, the faults
// taking turns on the process's page tables), while a kept block is only cleared.
// Blocks under a megabyte are not worth a place.
class KeptStorage {
  public:
    static KeptStorage& Instance() {
        static KeptStorage kept;
        return kept;
    }
    ~KeptStorage() {
        for (std::size_t i = 0; i < count_; ++i) {
            Unpoison(blocks_[i].block, blocks_[i].bytes);
            std::free(blocks_[i].block);
        }
    }

    // A zeroed block of `bytes`, or null when memory is short.
    void* Take(std::size_t bytes) {
        void* block = nullptr;
        {
            const std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < count_; ++i) {
                if (blocks_[i].bytes == bytes) {
                    block = RemoveAt(i).block;
                    ++counters_.taken;
                    break;
                }
            }
            if (block == nullptr) {
                ++counters_.fresh;
            }
        }
        if (block == nullptr) {
            return std::calloc(bytes, 1);
        }
        Unpoison(block, bytes);
        std::memset(block, 0, bytes);
        return block;
    }

    // Keeps `block`, making room by freeing the blocks kept longest: a job whose page size
    // changes keeps the new size's blocks, not the old ones.
    void Give(void* block, std::size_t bytes) {
        if (!Keeps(bytes)) {
            std::free(block);
            return;
        }
        std::array<Block, kKeptStorageBlocks> dropped{};
        std::size_t drops = 0;
        {
            const std::lock_guard lock(mutex_);
            while (count_ == kKeptStorageBlocks || bytes > kKeptStorageBytes - held_) {
                dropped[drops++] = RemoveAt(0);
            }
            Poison(block, bytes);
            blocks_[count_++] = {block, bytes};
            held_ += bytes;
        }
        for (std::size_t i = 0; i < drops; ++i) {
            Unpoison(dropped[i].block, dropped[i].bytes);
            std::free(dropped[i].block);
        }
    }

    KeptStorageCounters Counters() {
        const std::lock_guard lock(mutex_);
        KeptStorageCounters c = counters_;
        c.bytesKept = held_;
        c.blocksKept = count_;
        return c;
    }

  private:
    struct Block {
        void* block;
        std::size_t bytes;
    };
    static bool Keeps(std::size_t bytes) {
        return bytes >= kKeptStorageSmallest && bytes <= kKeptStorageBytes;
    }
    // Takes block i out, keeping the others in the order they came (the lock held).
    Block RemoveAt(std::size_t i) {
        const Block b = blocks_[i];
        std::move(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                  blocks_.begin() + static_cast<std::ptrdiff_t>(count_),
                  blocks_.begin() + static_cast<std::ptrdiff_t>(i));
        --count_;
        held_ -= b.bytes;
        return b;
    }

    std::mutex mutex_;
    std::array<Block, kKeptStorageBlocks> blocks_{};
    std::size_t count_ = 0;
    std::size_t held_ = 0;
    KeptStorageCounters counters_{};
};

bool ValidPlane(const LineOrderingData& line, int plane) {
    return plane >= 0 && plane < line.planeCount && plane < kMaxPlanes;
}

}  // namespace

KeptStorageCounters KeptStorageState() {
    return KeptStorage::Instance().Counters();
}

std::span<std::uint16_t> LineOrderingData::Write16(int plane) const {
    if (is16 == 0 || !ValidPlane(*this, plane) ||
        planes16[static_cast<std::size_t>(plane)] == nullptr) {
        return {};
    }
    return {planes16[static_cast<std::size_t>(plane)], static_cast<std::size_t>(width)};
}

std::span<std::uint8_t> LineOrderingData::Write8(int plane) const {
    if (is16 != 0 || !ValidPlane(*this, plane) ||
        planes8[static_cast<std::size_t>(plane)] == nullptr) {
        return {};
    }
    return {planes8[static_cast<std::size_t>(plane)], static_cast<std::size_t>(width)};
}

std::span<const std::uint16_t> LineOrderingData::Read16(int plane) const {
    if (Blank()) {
        return {};
    }
    return Write16(plane);
}

std::span<const std::uint8_t> LineOrderingData::Read8(int plane) const {
    if (Blank()) {
        return {};
    }
    return Write8(plane);
}

bool LineSetBytes(std::size_t lineCount, std::int32_t width, std::int32_t planeCount, bool is16,
                  std::size_t& bytes) {
    if (width < 0 || planeCount < 1 || planeCount > kMaxPlanes) {
        return false;
    }
    const std::size_t unit = is16 ? 2 : 1;
    const std::size_t perLine =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(planeCount) * unit;
    if (perLine != 0 && lineCount > kMaxLineSetBytes / perLine) {
        return false;
    }
    bytes = perLine * lineCount;
    return bytes <= kMaxLineSetBytes;
}

std::unique_ptr<LineSet> LineSet::Create(std::size_t lineCount, std::int32_t width,
                                         std::int32_t planeCount, bool is16) {
    std::size_t bytes = 0;
    if (!LineSetBytes(lineCount, width, planeCount, is16, bytes) ||
        lineCount > kMaxLineSetBytes / sizeof(LineOrderingData)) {
        return nullptr;
    }
    std::unique_ptr<LineSet> set(new (std::nothrow) LineSet());
    if (!set) {
        return nullptr;
    }
    set->count_ = lineCount;
    set->width_ = width;
    set->planeCount_ = planeCount;
    set->is16_ = is16;
    if (lineCount == 0) {
        return set;
    }
    set->lines_.reset(new (std::nothrow) LineOrderingData[lineCount]);
    if (!set->lines_) {
        return nullptr;
    }
    const std::size_t planeUnits = static_cast<std::size_t>(width);
    if (bytes != 0) {
        set->storage_.block = KeptStorage::Instance().Take(bytes);
        if (set->storage_.block == nullptr) {
            return nullptr;
        }
        set->storage_.bytes = bytes;
    }
    for (std::size_t i = 0; i < lineCount; ++i) {
        LineOrderingData& line = set->lines_[i];
        line.planeCount = planeCount;
        line.width = width;
        line.is16 = is16 ? 1 : 0;
        if (bytes == 0) {
            continue;
        }
        for (std::size_t p = 0; p < static_cast<std::size_t>(planeCount); ++p) {
            const std::size_t at = (i * static_cast<std::size_t>(planeCount) + p) * planeUnits;
            if (is16) {
                line.planes16[p] = static_cast<std::uint16_t*>(set->storage_.block) + at;
            } else {
                line.planes8[p] = static_cast<std::uint8_t*>(set->storage_.block) + at;
            }
        }
    }
    return set;
}

LineSet::Storage::~Storage() {
    if (block != nullptr) {
        KeptStorage::Instance().Give(block, bytes);
    }
}

std::int32_t FreeLineSet(std::unique_ptr<LineSet>& set) {
    if (!set) {
        return kErrLineSetNull;
    }
    set.reset();
    return kOk;
}

std::int32_t CopyLine(LineOrderingData* destination, const LineOrderingData* source) {
    if (source == nullptr) {
        return kErrLineCopyNullSource;
    }
    if (destination == nullptr) {
        return kErrLineCopyNullDest;
    }
    if (destination->planeCount != source->planeCount || destination->width != source->width ||
        destination->is16 != source->is16) {
        return kErrLineCopyMismatch;
    }
    destination->SetBlank(source->Blank());
    if (source->Blank()) {
        return kOk;
    }
    for (int p = 0; p < source->planeCount; ++p) {
        if (source->is16 != 0) {
            auto from = source->Read16(p);
            auto to = destination->Write16(p);
            std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
        } else {
            auto from = source->Read8(p);
            auto to = destination->Write8(p);
            std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
        }
    }
    return kOk;
}

}  // namespace imgprcs
