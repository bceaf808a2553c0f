// Plane line sets: lines of ink planes (K, Y, C, M, white) as they pass between the engine's
// stages, 16-bit ink values before halftoning and 8-bit rows after it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace imgprcs {

inline constexpr int32_t kMaxPlanes = 5;
inline constexpr int kPlaneK = 0;
inline constexpr int kPlaneY = 1;
inline constexpr int kPlaneC = 2;
inline constexpr int kPlaneM = 3;
inline constexpr int kPlaneWhite = 4;

// Full ink of a 16-bit plane value as the separation writes it.
inline constexpr std::uint16_t kSolidInk16 = 65280;

// Upper bound of one set's plane storage; larger requests are refused, not attempted.
inline constexpr std::size_t kMaxLineSetBytes = std::size_t{1} << 30;

// One plane line. The planes belong to the set that made the line. The blank and skip flags are
// atomic because the halftone groups store the same values from their threads.
struct LineOrderingData {
    std::int32_t planeCount = 0;
    std::array<std::uint8_t*, kMaxPlanes> planes8{};  // when is16 == 0
    std::int32_t width = 0;                           // pixels (16-bit) or bytes (8-bit) per plane
    std::atomic<std::int32_t> blank{0};  // 1: no ink; the planes are not guaranteed clear
    std::atomic<std::int32_t> skip{0};   // 1: not written out
    std::int32_t is16 = 0;
    std::array<std::uint16_t*, kMaxPlanes> planes16{};  // when is16 == 1

    bool Blank() const { return blank.load(std::memory_order_relaxed) != 0; }
    bool Skip() const { return skip.load(std::memory_order_relaxed) != 0; }
    void SetBlank(bool b) { blank.store(b ? 1 : 0, std::memory_order_relaxed); }
    void SetSkip(bool s) { skip.store(s ? 1 : 0, std::memory_order_relaxed); }

    // Planes to fill; empty for a plane the line does not have or of the other depth.
    std::span<std::uint16_t> Write16(int plane) const;
    std::span<std::uint8_t> Write8(int plane) const;
    // Planes to read: also empty while the line is blank, so no stage reads a blank line's
    // stale contents.
    std::span<const std::uint16_t> Read16(int plane) const;
    std::span<const std::uint8_t> Read8(int plane) const;
};

// The system's name for a plane line.
using _LINE_ORDERING_DATA = LineOrderingData;

// An array of plane lines sharing one zeroed block of plane storage.
class LineSet {
  public:
    // Every buffer zeroed, both flags clear. Nothing (no partial set) when the size is out of
    // range (plane count 1 to 5, width >= 0, storage within kMaxLineSetBytes) or memory is short.
    static std::unique_ptr<LineSet> Create(std::size_t lineCount, std::int32_t width,
                                           std::int32_t planeCount, bool is16);

    LineSet(const LineSet&) = delete;
    LineSet& operator=(const LineSet&) = delete;

    std::size_t size() const { return count_; }
    std::int32_t width() const { return width_; }
    std::int32_t planeCount() const { return planeCount_; }
    bool is16() const { return is16_; }

    LineOrderingData& operator[](std::size_t i) { return lines_[i]; }
    const LineOrderingData& operator[](std::size_t i) const { return lines_[i]; }
    // Null when i is out of range.
    LineOrderingData* line(std::size_t i) { return i < count_ ? &lines_[i] : nullptr; }
    std::span<LineOrderingData> lines() { return {lines_.get(), count_}; }

  private:
    LineSet() = default;

    std::size_t count_ = 0;
    std::int32_t width_ = 0;
    std::int32_t planeCount_ = 0;
    bool is16_ = false;
    std::unique_ptr<LineOrderingData[]> lines_;
    // The plane storage: zeroed when the set is made, kept for a later set of the process when
    // the set goes (KeptStorage in line_set.cpp).
    struct Storage {
        void* block = nullptr;
        std::size_t bytes = 0;
        Storage() = default;
        Storage(const Storage&) = delete;
        Storage& operator=(const Storage&) = delete;
        ~Storage();
    };
    Storage storage_;
};

// Plane storage kept for later sets of the process, at most, in bytes (and blocks); blocks
// under kKeptStorageSmallest are never kept.
inline constexpr std::size_t kKeptStorageBytes = std::size_t{64} << 20;
inline constexpr std::size_t kKeptStorageBlocks = 16;
inline constexpr std::size_t kKeptStorageSmallest = std::size_t{1} << 20;

// What the kept storage holds now and has done since the process began: the blocks new sets
// took from it, and those that had to be allocated.
struct KeptStorageCounters {
    std::size_t bytesKept = 0;
    std::size_t blocksKept = 0;
    std::uint64_t taken = 0;
    std::uint64_t fresh = 0;
};
KeptStorageCounters KeptStorageState();

// Plane storage in bytes of a set; nothing when it overflows or exceeds kMaxLineSetBytes.
bool LineSetBytes(std::size_t lineCount, std::int32_t width, std::int32_t planeCount, bool is16,
                  std::size_t& bytes);

// Frees a set: 0, or -221 when there is none.
std::int32_t FreeLineSet(std::unique_ptr<LineSet>& set);

// Copies the blank flag, and for a line that is not blank its planes: 0; -225 no source;
// -229 no destination; -228 plane count, width or depth differ.
std::int32_t CopyLine(LineOrderingData* destination, const LineOrderingData* source);

}  // namespace imgprcs
