#include "imgprcs/line_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "imgprcs/engine_codes.h"

namespace {

using imgprcs::CopyLine;
using imgprcs::LineSet;

TEST(LineSet, CreateZeroesEveryPlaneAndClearsFlags) {
    auto set = LineSet::Create(3, 10, 5, true);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->size(), 3u);
    for (auto& line : set->lines()) {
        EXPECT_EQ(line.planeCount, 5);
        EXPECT_EQ(line.width, 10);
        EXPECT_FALSE(line.Blank());
        EXPECT_FALSE(line.Skip());
        for (int p = 0; p < 5; ++p) {
            auto plane = line.Read16(p);
            ASSERT_EQ(plane.size(), 10u);
            for (auto v : plane) {
                EXPECT_EQ(v, 0);
            }
            EXPECT_TRUE(line.Write8(p).empty());  // a 16-bit line has no 8-bit planes
        }
        EXPECT_TRUE(line.Write16(5).empty());
    }
    // Planes of different lines and planes do not overlap.
    (*set)[0].Write16(4)[9] = 7;
    EXPECT_EQ((*set)[1].Read16(0)[0], 0);
}

// A band-sized set's storage is kept for the next set of the process: the next one of its size
// must start zeroed all the same, whatever the last one left in it.
TEST(LineSet, StorageOfAGoneSetComesBackZeroed) {
    constexpr std::size_t kLines = 128;
    constexpr std::int32_t kWidth = 4800;  // 128 x 4800 x 5 x 2 bytes: well over a megabyte
    for (const bool is16 : {true, false}) {
        auto first = LineSet::Create(kLines, kWidth, 5, is16);
        ASSERT_TRUE(first);
        for (auto& line : first->lines()) {
            for (int p = 0; p < 5; ++p) {
                if (is16) {
                    std::fill(line.Write16(p).begin(), line.Write16(p).end(), 0xffff);
                } else {
                    std::fill(line.Write8(p).begin(), line.Write8(p).end(), 0xff);
                }
            }
        }
        first.reset();
        auto next = LineSet::Create(kLines, kWidth, 5, is16);
        ASSERT_TRUE(next);
        std::size_t ink = 0;
        for (const auto& line : next->lines()) {
            for (int p = 0; p < 5; ++p) {
                if (is16) {
                    ink += static_cast<std::size_t>(std::count_if(
                        line.Read16(p).begin(), line.Read16(p).end(), [](auto v) { return v; }));
                } else {
                    ink += static_cast<std::size_t>(std::count_if(
                        line.Read8(p).begin(), line.Read8(p).end(), [](auto v) { return v; }));
                }
            }
        }
        EXPECT_EQ(ink, 0u) << (is16 ? "16-bit" : "8-bit");
    }
}

// Sets of exactly `bytes` of 8-bit plane storage (one plane of bytes / lines).
std::vector<std::unique_ptr<LineSet>> Sets(std::size_t count, std::size_t bytes) {
    std::vector<std::unique_ptr<LineSet>> sets;
    for (std::size_t i = 0; i < count; ++i) {
        sets.push_back(LineSet::Create(256, static_cast<std::int32_t>(bytes / 256), 1, false));
        EXPECT_TRUE(sets.back());
    }
    return sets;
}

const void* StorageOf(const LineSet& set) {
    return set[0].planes8[0];
}

// The sets of one page as the engine makes them: the separated lines, two ordered and two
// halftoned sets, all band-sized.
std::vector<std::unique_ptr<LineSet>> PageSets(std::int32_t width) {
    std::vector<std::unique_ptr<LineSet>> sets;
    sets.push_back(LineSet::Create(256, width, 5, true));
    for (int i = 0; i < 2; ++i) {
        sets.push_back(LineSet::Create(256, width, 5, true));
        sets.push_back(LineSet::Create(256, width, 5, false));
    }
    return sets;
}

TEST(KeptStorage, ASecondPageOfTheSameSizeTakesTheKeptBlocks) {
    auto page = PageSets(1031);  // 2.6 MB and 1.3 MB sets, a width no other test uses
    std::set<const void*> blocks;
    for (const auto& s : page) {
        blocks.insert(StorageOf(*s));
    }
    page.clear();
    const auto before = imgprcs::KeptStorageState();
    page = PageSets(1031);
    const auto after = imgprcs::KeptStorageState();
    EXPECT_EQ(after.taken - before.taken, 5u);
    EXPECT_EQ(after.fresh, before.fresh);
    EXPECT_EQ(before.blocksKept - after.blocksKept, 5u);
    for (const auto& s : page) {
        EXPECT_EQ(blocks.count(StorageOf(*s)), 1u);
    }
}

TEST(KeptStorage, APageOfAnotherSizeEvictsTheLongestKeptFirst) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // Sixteen blocks of 4 MB fill the store to its bound: nothing older stays.
    auto old = Sets(imgprcs::kKeptStorageBlocks, 4 * kMiB);
    std::vector<const void*> kept;
    for (const auto& s : old) {
        kept.push_back(StorageOf(*s));
    }
    for (auto& s : old) {
        s.reset();  // the first is kept longest
    }
    auto state = imgprcs::KeptStorageState();
    EXPECT_EQ(state.bytesKept, imgprcs::kKeptStorageBytes);
    EXPECT_EQ(state.blocksKept, imgprcs::kKeptStorageBlocks);
    // Two blocks of 6 MB make room by freeing the three 4 MB blocks kept longest.
    Sets(2, 6 * kMiB).clear();
    state = imgprcs::KeptStorageState();
    EXPECT_EQ(state.bytesKept, 13 * 4 * kMiB + 2 * 6 * kMiB);
    EXPECT_EQ(state.blocksKept, 15u);
    // Of the 4 MB blocks, the thirteen kept last come back; a fourteenth is new.
    const auto before = imgprcs::KeptStorageState();
    const auto again = Sets(14, 4 * kMiB);
    const auto after = imgprcs::KeptStorageState();
    EXPECT_EQ(after.taken - before.taken, 13u);
    EXPECT_EQ(after.fresh - before.fresh, 1u);
    std::set<const void*> taken;
    for (const auto& s : again) {
        taken.insert(StorageOf(*s));
    }
    for (std::size_t i = 3; i < kept.size(); ++i) {
        EXPECT_EQ(taken.count(kept[i]), 1u) << "block " << i;
    }
}

TEST(KeptStorage, TheProcessNeverKeepsMoreThanItsBound) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    struct Case {
        std::size_t count, bytes, blocksKept, bytesKept;
    };
    const Case cases[] = {
        {20, kMiB, 16, 16 * kMiB},     // more blocks than places
        {5, 20 * kMiB, 3, 60 * kMiB},  // more bytes than the bound
        {1, 64 * kMiB, 1, 64 * kMiB},  // one block of the bound
        {2, 24 * kMiB + 4096, 2, 48 * kMiB + 8192},
    };
    for (const Case& c : cases) {
        Sets(c.count, c.bytes).clear();
        const auto state = imgprcs::KeptStorageState();
        EXPECT_EQ(state.blocksKept, c.blocksKept) << c.count << " x " << c.bytes;
        EXPECT_EQ(state.bytesKept, c.bytesKept) << c.count << " x " << c.bytes;
    }
    // A block larger than the bound, or under a megabyte, is freed, not kept.
    for (const std::size_t bytes : {imgprcs::kKeptStorageBytes + 256, kMiB - 256}) {
        Sets(1, bytes).clear();
        const auto before = imgprcs::KeptStorageState();
        const auto again = Sets(1, bytes);
        const auto after = imgprcs::KeptStorageState();
        EXPECT_EQ(after.taken, before.taken) << bytes;
        EXPECT_EQ(after.fresh - before.fresh, 1u) << bytes;
        EXPECT_EQ(after.bytesKept, before.bytesKept) << bytes;
    }
}

TEST(LineSet, SizesOutsideTheLimitsGiveNoSet) {
    EXPECT_TRUE(LineSet::Create(0, 100, 4, true));  // an empty set is valid
    EXPECT_FALSE(LineSet::Create(1, -1, 4, true));
    EXPECT_FALSE(LineSet::Create(1, 8, 0, false));
    EXPECT_FALSE(LineSet::Create(1, 8, 6, false));
    EXPECT_FALSE(LineSet::Create(SIZE_MAX / 2, 1 << 30, 5, true));  // overflow is refused
    EXPECT_FALSE(LineSet::Create(100000, 100000, 5, true));         // above the storage cap
}

TEST(LineSet, FreeOfNoSetIsAnError) {
    std::unique_ptr<LineSet> none;
    EXPECT_EQ(imgprcs::FreeLineSet(none), imgprcs::kErrLineSetNull);
    auto set = LineSet::Create(1, 4, 4, false);
    EXPECT_EQ(imgprcs::FreeLineSet(set), 0);
    EXPECT_FALSE(set);
}

TEST(LineSet, CopyOfABlankLineLeavesTheDestinationBuffersAlone) {
    auto a = LineSet::Create(1, 4, 4, true);
    auto b = LineSet::Create(1, 4, 4, true);
    (*b)[0].Write16(1)[2] = 123;
    (*a)[0].Write16(1)[2] = 999;
    (*a)[0].SetBlank(true);
    EXPECT_EQ(CopyLine(&(*b)[0], &(*a)[0]), 0);
    EXPECT_TRUE((*b)[0].Blank());
    EXPECT_TRUE((*b)[0].Read16(1).empty());  // a blank line is not read
    EXPECT_EQ((*b)[0].Write16(1)[2], 123);
    (*a)[0].SetBlank(false);
    EXPECT_EQ(CopyLine(&(*b)[0], &(*a)[0]), 0);
    EXPECT_FALSE((*b)[0].Blank());
    EXPECT_EQ((*b)[0].Read16(1)[2], 999);
}

TEST(LineSet, CopyRefusesLinesOfAnotherShape) {
    auto l16 = LineSet::Create(1, 4, 4, true);
    auto l8 = LineSet::Create(1, 4, 4, false);
    auto wide = LineSet::Create(1, 5, 4, true);
    auto five = LineSet::Create(1, 4, 5, true);
    struct Case {
        imgprcs::LineOrderingData* dst;
        const imgprcs::LineOrderingData* src;
        std::int32_t code;
    };
    const Case cases[] = {
        {&(*l16)[0], nullptr, imgprcs::kErrLineCopyNullSource},
        {nullptr, &(*l16)[0], imgprcs::kErrLineCopyNullDest},
        {&(*l16)[0], &(*l8)[0], imgprcs::kErrLineCopyMismatch},
        {&(*l16)[0], &(*wide)[0], imgprcs::kErrLineCopyMismatch},
        {&(*l16)[0], &(*five)[0], imgprcs::kErrLineCopyMismatch},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopyLine(c.dst, c.src), c.code);
    }
}

}  // namespace
