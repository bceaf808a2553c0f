// The viewer's largest platen is the driver's: a job the driver makes for its largest platen
// must never be refused as too large, nor a larger claim taken.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver/common/platens.h"
#include "viewer_codes.h"

namespace {

TEST(ViewerPlatenLimit, IsTheLargestPlatenOfTheDriversTable) {
    constexpr float kUnitsPerInch = 600;
    std::int32_t width = 0;
    std::int32_t height = 0;
    for (const drvcommon::PlatenRow& p : drvcommon::kPlatens) {
        width = std::max(width, p.width);
        height = std::max(height, p.height);
    }
    EXPECT_FLOAT_EQ(static_cast<float>(width) / kUnitsPerInch, viewer::kMaxPlatenWidthInches);
    EXPECT_FLOAT_EQ(static_cast<float>(height) / kUnitsPerInch, viewer::kMaxPlatenHeightInches);
}

}  // namespace
