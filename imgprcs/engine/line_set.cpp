// Plane line sets: one zeroed block of plane storage per set, lines pointing into it.
#include "imgprcs/line_set.h"

#include <algorithm>
#include <new>

#include "imgprcs/engine_codes.h"

namespace imgprcs {

namespace {

bool ValidPlane(const LineOrderingData& line, int plane) {
    return plane >= 0 && plane < line.planeCount && plane < kMaxPlanes;
}

}  // namespace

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
        if (is16) {
            set->storage16_.reset(new (std::nothrow) std::uint16_t[bytes / 2]());
            if (!set->storage16_) {
                return nullptr;
            }
        } else {
            set->storage8_.reset(new (std::nothrow) std::uint8_t[bytes]());
            if (!set->storage8_) {
                return nullptr;
            }
        }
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
                line.planes16[p] = set->storage16_.get() + at;
            } else {
                line.planes8[p] = set->storage8_.get() + at;
            }
        }
    }
    return set;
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
