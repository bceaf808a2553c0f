// The white row of the committed tables is smooth, and the smoothing makes a row that jumps
// smooth while it keeps the viewer's fixed values.
#include <gtest/gtest.h>

#include <algorithm>

#include "fit.h"
#include "tables/preview_tables.h"

namespace {

using previewchart::CurveRow;
using previewchart::RoughWhiteStep;
using previewchart::SmoothWhite;

CurveRow Row(const std::int32_t (&table)[viewer::preview_tables::kCurveLength]) {
    CurveRow r{};
    std::copy(std::begin(table), std::end(table), r.begin());
    return r;
}

TEST(PreviewTables, TheCommittedWhiteRowIsSmooth) {
    namespace t = viewer::preview_tables;
    EXPECT_EQ(RoughWhiteStep(Row(t::kCurvesA[8])), -1);
    EXPECT_EQ(RoughWhiteStep(Row(t::kCurvesB[5])), -1);
}

TEST(PreviewTables, SmoothingEvensOutAJumpAndKeepsTheFixedValues) {
    // The row as it was fitted before: flat at 167 from level 36 to 43, then 230.
    const CurveRow jumps = {0,   17,  33,  47,  60,  71,  74,  77,  80,  83,  87,  90,  93,  96,
                            99,  102, 105, 108, 112, 115, 118, 121, 124, 127, 130, 133, 136, 140,
                            143, 146, 149, 152, 155, 158, 161, 165, 167, 167, 167, 167, 167, 167,
                            167, 167, 230, 230, 233, 233, 233, 233, 236, 241, 243, 244, 244, 245,
                            245, 245, 245, 245, 245, 247, 247, 247, 255, 0,   0,   0};
    EXPECT_EQ(RoughWhiteStep(jumps), 43);
    // A straight row and one that rises by one a level are smooth already, and stay as they are.
    CurveRow straight = jumps;
    for (int l = 6; l < 64; ++l) {
        straight[static_cast<std::size_t>(l)] = 71 + (l - 5) * 184 / 59;
    }
    EXPECT_EQ(RoughWhiteStep(straight), -1);
    EXPECT_EQ(SmoothWhite(straight), straight);

    const CurveRow smooth = SmoothWhite(jumps);
    EXPECT_EQ(RoughWhiteStep(smooth), -1);
    EXPECT_TRUE(std::equal(jumps.begin(), jumps.begin() + 6, smooth.begin()));
    EXPECT_EQ(smooth[64], 255);
    EXPECT_TRUE(std::is_sorted(smooth.begin(), smooth.begin() + 65));
}

}  // namespace
