// White-outline cutter against a brute-force oracle on random masks, blank lines and radii,
// plus the factory's choices and refusals and the ellipse at large radii.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imgprcs/halftone/outline_cutter.h"

namespace imgprcs {
namespace {

struct Page {
    int width = 0;
    std::vector<std::vector<std::uint16_t>> white;   // by line
    std::vector<std::vector<std::uint16_t>> colour;  // by line, each pixel on one plane
    std::vector<bool> blank;
};

// What should survive: white is cut within the ellipse of any bare pixel, of the left and
// right borders, and wholly within reach lines of the page top, of a blank line and of the
// page end. In colour-only mode only where the pixel has colour.
std::vector<std::vector<std::uint16_t>> Oracle(const Page& page, int rx, int ry, bool colourOnly) {
    const int h = static_cast<int>(page.white.size());
    const int w = page.width;
    const int reach = std::max(rx, ry);
    auto bare = [&](int y, int x) {
        return x < 0 || x >= w ||
               page.white[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 0;
    };
    auto nearBlank = [&](int y) {
        if (y < reach || y >= h - reach) {
            return true;
        }
        for (int b = y - reach; b <= y + reach; ++b) {
            if (page.blank[static_cast<std::size_t>(b)]) {
                return true;
            }
        }
        return false;
    };
    const long long a2 = static_cast<long long>(rx) * rx;
    const long long b2 = static_cast<long long>(ry) * ry;
    auto result = page.white;
    for (int y = 0; y < h; ++y) {
        if (page.blank[static_cast<std::size_t>(y)]) {
            continue;
        }
        for (int x = 0; x < w; ++x) {
            auto& v = result[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (v == 0) {
                continue;
            }
            bool cut = nearBlank(y);
            for (int yy = y - ry; yy <= y + ry && !cut; ++yy) {
                if (yy < 0 || yy >= h || page.blank[static_cast<std::size_t>(yy)]) {
                    continue;
                }
                for (int xx = x - rx; xx <= x + rx && !cut; ++xx) {
                    const long long dx = xx - x;
                    const long long dy = yy - y;
                    cut = bare(yy, xx) && b2 * dx * dx + a2 * dy * dy <= a2 * b2;
                }
            }
            if (cut && colourOnly &&
                page.colour[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 0) {
                cut = false;
            }
            if (cut) {
                v = 0;
            }
        }
    }
    return result;
}

// Feeds the page as the band pipeline does: add every line, finish each one reach lines later,
// then add blank lines to finish the rest.
std::vector<std::vector<std::uint16_t>> Cut(const Page& page, CutWhiteOutline2& cutter) {
    const int h = static_cast<int>(page.white.size());
    auto set = LineSet::Create(static_cast<std::size_t>(h), page.width, 5, true);
    for (int y = 0; y < h; ++y) {
        LineOrderingData& l = (*set)[static_cast<std::size_t>(y)];
        std::copy(page.white[static_cast<std::size_t>(y)].begin(),
                  page.white[static_cast<std::size_t>(y)].end(), l.Write16(kPlaneWhite).begin());
        // Each pixel's colour on one of the four planes, so every plane's ink counts.
        for (int x = 0; x < page.width; ++x) {
            l.Write16((x + y) % 4)[static_cast<std::size_t>(x)] =
                page.colour[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        }
        l.SetBlank(page.blank[static_cast<std::size_t>(y)]);
    }
    const int reach = cutter.Reach();
    for (int y = 0; y < h + reach; ++y) {
        cutter.AddLine(y < h && !page.blank[static_cast<std::size_t>(y)]
                           ? &(*set)[static_cast<std::size_t>(y)]
                           : nullptr);
        if (y - reach >= 0 && y - reach < h) {
            cutter.FinishLine(&(*set)[static_cast<std::size_t>(y - reach)]);
        }
    }
    std::vector<std::vector<std::uint16_t>> out;
    for (int y = 0; y < h; ++y) {
        LineOrderingData& l = (*set)[static_cast<std::size_t>(y)];
        l.SetBlank(false);
        const auto row = l.Read16(kPlaneWhite);
        out.emplace_back(row.begin(), row.end());
    }
    return out;
}

std::uint32_t Next(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

Page RandomPage(std::uint32_t& s) {
    Page p;
    p.width = 1 + static_cast<int>(Next(s) % 40);
    const int h = 1 + static_cast<int>(Next(s) % 40);
    const std::uint32_t bareRate = 2 + Next(s) % 30;  // percent
    for (int y = 0; y < h; ++y) {
        std::vector<std::uint16_t> white(static_cast<std::size_t>(p.width));
        std::vector<std::uint16_t> colour(static_cast<std::size_t>(p.width));
        for (int x = 0; x < p.width; ++x) {
            white[static_cast<std::size_t>(x)] = Next(s) % 100 < bareRate ? 0 : 40000;
            colour[static_cast<std::size_t>(x)] = Next(s) % 2 == 0 ? 0 : 1000;
        }
        p.white.push_back(white);
        p.colour.push_back(colour);
        p.blank.push_back(Next(s) % 100 < 4);
    }
    return p;
}

TEST(OutlineCutter, MatchesTheOracleOnRandomPages) {
    std::uint32_t s = 2463534242u;
    for (int round = 0; round < 1500; ++round) {
        const Page page = RandomPage(s);
        int rx = static_cast<int>(Next(s) % 9);
        const int ry = static_cast<int>(Next(s) % 9);
        if (rx == 0 && ry == 0) {
            rx = 1;
        }
        const bool colourOnly = Next(s) % 4 == 0;
        auto cutter = CutWhiteOutline2Impl::Create(rx, ry, page.width, colourOnly);
        ASSERT_TRUE(cutter);
        ASSERT_EQ(Cut(page, *cutter), Oracle(page, rx, ry, colourOnly))
            << "round " << round << " rx " << rx << " ry " << ry << " width " << page.width
            << " colour only " << colourOnly;
    }
}

TEST(OutlineCutter, LineAndBorderCases) {
    // rx 3, ry 0: the first and last three pixels of every line lose their white.
    Page p;
    p.width = 10;
    for (int y = 0; y < 3; ++y) {
        p.white.emplace_back(10, 500);
        p.colour.emplace_back(10, 0);
        p.blank.push_back(false);
    }
    auto horizontal = CutWhiteOutline2Impl::Create(3, 0, 10, false);
    const auto out = Cut(p, *horizontal);
    // Reach 3 with 3 lines: all within reach of the top, so all cut; use a taller page.
    EXPECT_EQ(out, Oracle(p, 3, 0, false));
    for (int y = 0; y < 10; ++y) {
        p.white.emplace_back(10, 500);
        p.colour.emplace_back(10, 0);
        p.blank.push_back(false);
    }
    auto again = CutWhiteOutline2Impl::Create(3, 0, 10, false);
    const auto tall = Cut(p, *again);
    const std::vector<std::uint16_t> middle = {0, 0, 0, 500, 500, 500, 500, 0, 0, 0};
    EXPECT_EQ(tall[6], middle);
    // rx 0, ry 2: a vertical line of five cells; one bare pixel cuts two lines above and below.
    Page v;
    v.width = 3;
    for (int y = 0; y < 11; ++y) {
        v.white.emplace_back(3, 500);
        v.colour.emplace_back(3, 0);
        v.blank.push_back(false);
    }
    v.white[5][1] = 0;
    auto vertical = CutWhiteOutline2Impl::Create(0, 2, 3, false);
    const auto cut = Cut(v, *vertical);
    for (int y = 2; y <= 8; ++y) {
        EXPECT_EQ(cut[static_cast<std::size_t>(y)][1], y >= 3 && y <= 7 ? 0 : 500) << y;
        EXPECT_EQ(cut[static_cast<std::size_t>(y)][0], 500) << y;
        EXPECT_EQ(cut[static_cast<std::size_t>(y)][2], 500) << y;
    }
}

TEST(OutlineCutter, EllipseHoldsAtLargeRadii) {
    // 32-bit products overflow from radius 216 on.
    const int rx = 300, ry = 250;
    auto c = CutWhiteOutline2Impl::Create(rx, ry, 8, false);
    ASSERT_TRUE(c);
    for (int i = 0; i <= 2 * ry; i += 7) {
        for (int j = 0; j <= 2 * rx; ++j) {
            const double u = (rx - j) / static_cast<double>(rx);
            const double v = (ry - i) / static_cast<double>(ry);
            const double d = u * u + v * v;
            if (std::abs(d - 1) > 1e-9) {
                EXPECT_EQ(c->EllipseCell(i, j), d < 1) << i << " " << j;
            }
        }
    }
    EXPECT_TRUE(c->EllipseCell(ry, 0));
    EXPECT_TRUE(c->EllipseCell(0, rx));
    EXPECT_FALSE(c->EllipseCell(0, 0));
}

TEST(OutlineCutter, FactoryChoicesAndRefusals) {
    struct Case {
        std::int32_t whiteInk, r1, r2, width;
        enum { kNull, kImpl, kNone } made;
    } cases[] = {
        {0, 3, 3, 100, Case::kNull},
        {1, 0, 0, 100, Case::kNull},
        {1, 3, 0, 100, Case::kImpl},
        {1, 0, 2, 100, Case::kImpl},
        {1, -1, 2, 100, Case::kNone},
        {1, 2, -5, 100, Case::kNone},
        {1, kMaxOutlineRadius + 1, 0, 100, Case::kNone},
        {1, 2, 2, 0, Case::kNone},
        {1, 2, 2, -4, Case::kNone},
    };
    for (const Case& c : cases) {
        auto cutter = MakeOutlineCutter(c.whiteInk, c.r1, c.r2, 0, c.width);
        switch (c.made) {
            case Case::kNull:
                ASSERT_TRUE(cutter);
                EXPECT_EQ(cutter->Reach(), 0);
                EXPECT_NE(dynamic_cast<NullCutWhiteOutline2*>(cutter.get()), nullptr);
                break;
            case Case::kImpl:
                ASSERT_TRUE(cutter);
                EXPECT_EQ(cutter->Reach(), std::max(c.r1, c.r2));
                break;
            case Case::kNone:
                EXPECT_FALSE(cutter) << c.r1 << " " << c.r2 << " " << c.width;
                break;
        }
    }
    PrintModeRecord mode{};
    mode.whiteInk = 1;
    mode.outlineRadius1 = 4;
    mode.outlineRadius2 = 6;
    mode.modeValue48 = 1;
    auto fromRecord = MakeOutlineCutter(mode, 50);
    ASSERT_TRUE(fromRecord);
    EXPECT_EQ(fromRecord->Reach(), 6);
}

}  // namespace
}  // namespace imgprcs
