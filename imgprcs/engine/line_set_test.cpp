#include "imgprcs/line_set.h"

#include <gtest/gtest.h>

#include <algorithm>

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
