// Properties of the generated constant tables: value ranges and counts, the fixed prefixes, and
// the clustering of the screen matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

#include "imgprcs/halftone/screen_dither.h"
#include "tables/tables.h"

namespace imgprcs {
namespace {

namespace t = halftone_tables;

// 4-connected components of the dots that a flat value leaves in a patch.
int Components(const std::vector<std::vector<int>>& dots) {
    // Iterative flood fill: a cell is marked seen when pushed, so each dot is pushed once and
    // count rises once per component.
    const int h = static_cast<int>(dots.size());
    const int w = static_cast<int>(dots[0].size());
    std::vector<std::vector<int>> seen(static_cast<std::size_t>(h),
                                       std::vector<int>(static_cast<std::size_t>(w), 0));
    int count = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (dots[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 0 ||
                seen[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != 0) {
                continue;
            }
            ++count;
            std::vector<std::pair<int, int>> stack{{y, x}};
            seen[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = 1;
            while (!stack.empty()) {
                const auto [cy, cx] = stack.back();
                stack.pop_back();
                const int ny[4] = {cy - 1, cy + 1, cy, cy};
                const int nx[4] = {cx, cx, cx - 1, cx + 1};
                for (int k = 0; k < 4; ++k) {
                    if (ny[k] < 0 || ny[k] >= h || nx[k] < 0 || nx[k] >= w) {
                        continue;
                    }
                    auto& s =
                        seen[static_cast<std::size_t>(ny[k])][static_cast<std::size_t>(nx[k])];
                    if (s == 0 &&
                        dots[static_cast<std::size_t>(ny[k])][static_cast<std::size_t>(nx[k])] !=
                            0) {
                        s = 1;
                        stack.push_back({ny[k], nx[k]});
                    }
                }
            }
        }
    }
    return count;
}

TEST(HalftoneTables, ScreenMatricesHoldEveryValueBelow255AndCluster) {
    const ScreenDither d = MakeScreenDither(false);
    for (int p = 0; p < kHalftonePlanes; ++p) {
        SCOPED_TRACE(p);
        const DitherMatrix& m = d.planes[p];
        const int n = m.rows * m.perRow;
        std::vector<int> count(256, 0);
        for (int i = 0; i < n; ++i) {
            ++count[m.entries[i]];
        }
        // Every value 0 to 254 occurs and 255 never, so a top byte of 255 sets every dot in
        // DitherPlane, and each step of the top byte adds at least one dot per tile.
        for (int v = 0; v < 255; ++v) {
            EXPECT_GT(count[static_cast<std::size_t>(v)], 0) << "value " << v;
        }
        EXPECT_EQ(count[255], 0);

        // Clustered: a quarter-tone patch of 96 x 96 dots forms about one component per cluster
        // (four clusters per tile), where a dispersed screen would form hundreds.
        const int side = 96;
        // A top byte of 64 sets dots where the entry is below 64.
        std::vector<std::uint16_t> row(side, static_cast<std::uint16_t>(64 << 8));
        std::vector<std::vector<int>> dots;
        // 96 dots fill exactly 12 bytes, so no part byte arises.
        std::vector<std::uint8_t> out(side / 8);
        for (int y = 0; y < side; ++y) {
            DitherPlane(d, p, row.data(), side, out.data(), side / 8, y);
            std::vector<int> r(side);
            // Unpacks from the high bit down, as DitherPlane packs.
            for (int x = 0; x < side; ++x) {
                r[static_cast<std::size_t>(x)] =
                    (out[static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
            }
            dots.push_back(r);
        }
        // Tiles in the patch times four clusters: K gives 9216 * 4 / 288 = 128, so the bound is
        // 212; Y gives 144, bound 236.
        const double clusters = side * side * 4.0 / n;
        EXPECT_LT(Components(dots), clusters * 1.5 + 20);
    }
    const std::uint8_t yRow[16] = {239, 207, 159, 95, 111, 167, 215, 247,
                                   241, 209, 161, 97, 113, 169, 217, 249};
    // Pins the first row of kScreenY.
    EXPECT_TRUE(std::equal(std::begin(yRow), std::end(yRow), t::kScreenY));
}

TEST(HalftoneTables, NoiseTable) {
    const std::uint8_t prefix[24] = {2,   2, 2,   2,   2, 2, 2, 221, 2, 2, 2,   2,
                                     111, 2, 160, 171, 2, 2, 2, 108, 2, 2, 201, 2};
    EXPECT_TRUE(std::equal(std::begin(prefix), std::end(prefix), t::kNoise));
    // 2869 of the 4096 entries are 2; the loop below checks that every other one lies in 3 to 222.
    EXPECT_EQ(std::count(std::begin(t::kNoise), std::end(t::kNoise), 2), 2869);
    for (const std::uint8_t v : t::kNoise) {
        EXPECT_TRUE(v == 2 || (v >= 3 && v <= 222)) << int{v};
    }
}

TEST(HalftoneTables, ErrorSeeds) {
    const std::int16_t prefix[8] = {1, 4, -3, -10, -15, -36, -15, -26};
    EXPECT_TRUE(std::equal(std::begin(prefix), std::end(prefix), t::kErrorSeeds));
    long sum = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(t::kErrorSeeds[i], -45);
        EXPECT_LE(t::kErrorSeeds[i], 6);
        sum += t::kErrorSeeds[i];
    }
    // The first 256 seeds sum to -3200; doubling the sum keeps the comparison in integers.
    EXPECT_EQ(sum * 2, -25 * 256);  // mean -12.5
    // The white records of the matrix engine read entries up to 510: zeros past 255.
    for (int i = 256; i < 512; ++i) {
        // MatrixModel's record 4 reads index 2 * (i % 256), up to 510.
        EXPECT_EQ(t::kErrorSeeds[i], 0);
    }
}

TEST(HalftoneTables, SeedMatrix) {
    const std::int16_t prefix[8] = {122, 251, 26, 224, 122, 219, 145, 104};
    EXPECT_TRUE(std::equal(std::begin(prefix), std::end(prefix), t::kSeedMatrix));
    std::map<int, int> count;
    for (const std::int16_t v : t::kSeedMatrix) {
        ++count[v];
    }
    // With minimum 0 and maximum 255, 256 distinct values means every value in that range occurs.
    EXPECT_EQ(count.size(), 256u);
    EXPECT_EQ(count.begin()->first, 0);
    EXPECT_EQ(count.rbegin()->first, 255);
    EXPECT_EQ(count[0], 128);
    EXPECT_EQ(count[1], 128);
    // 128 zeros and 128 ones give 256 cells with S < 2.
    EXPECT_EQ(count[2], 512);
    // The seed cells (S < 2) are spread: every 32 x 32 block holds four of them.
    for (int by = 0; by < 8; ++by) {
        for (int bx = 0; bx < 8; ++bx) {
            int seeds = 0;
            for (int y = by * 32; y < by * 32 + 32; ++y) {
                for (int x = bx * 32; x < bx * 32 + 32; ++x) {
                    seeds += t::kSeedMatrix[y * 256 + x] < 2 ? 1 : 0;
                }
            }
            // 64 blocks of four make 256, every cell with S < 2, so none of these cells share a
            // block beyond its four.
            EXPECT_EQ(seeds, 4);
        }
    }
}

TEST(HalftoneTables, ModulationMatrix) {
    const std::int16_t prefix[8] = {-92, 85, -47, -1, -12, -230, 222, -104};
    EXPECT_TRUE(std::equal(std::begin(prefix), std::end(prefix), t::kModulationMatrix));
    std::map<int, int> count;
    long below80 = 0;
    for (const std::int16_t v : t::kModulationMatrix) {
        ++count[v];
        below80 += v < 80 ? 1 : 0;
    }
    EXPECT_EQ(count.begin()->first, -256);
    EXPECT_EQ(count.rbegin()->first, 255);
    // 512 distinct values from -256 to 255 means every value occurs; 65536 / 512 = 128 cells each
    // on average.
    EXPECT_EQ(count.size(), 512u);
    for (const auto& [value, n] : count) {
        EXPECT_NEAR(n, 128, 2) << value;
    }
    // The tolerance of 0.0005 is about 33 cells of the 65536.
    EXPECT_NEAR(static_cast<double>(below80) / 65536.0, 0.657, 0.0005);
}

}  // namespace
}  // namespace imgprcs
