// Fitting the preview renderer's free table entries to printed charts, so that the viewer's
// composition of each patch gives back the patch's RGB.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "chart.h"

namespace previewchart {

using CurveRow = std::array<int, 68>;

struct Tables {
    std::array<CurveRow, 9> a{};
    std::array<CurveRow, 10> b{};
    std::vector<std::uint8_t> cubeA, cubeB;  // 33 x 33 x 33 x (red, green, blue)
    std::array<int, 256> tone{};
};

// The charts of one set: pairs of the same resolution, colour ink only (rendered over white) and
// white under colour (rendered over black). Each pair counts equally.
struct SetCharts {
    std::vector<const ChartJob*> colourOnly;
    std::vector<const ChartJob*> whiteUnder;
};

Tables FitTables(const SetCharts& a, const SetCharts& b);

}  // namespace previewchart
