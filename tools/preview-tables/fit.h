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

// The white row's first values are fixed by the viewer (levels 0 to 5); the rest is fitted.
inline constexpr int kFixedWhiteLevels = 6;

// A smooth white row: no step between neighbouring levels, outside the fixed values, is more
// than twice the mean of the four steps around it (two on each side, the four nearest at an end
// of the row), so that white gradients show no band. The first step that breaks it, or -1.
int RoughWhiteStep(const CurveRow& white, int fixedLevels = kFixedWhiteLevels);

// The row with its steps evened out where they break that rule: a step's excess goes to its
// neighbours, the fixed values and level 64 stay, the row keeps rising.
CurveRow SmoothWhite(const CurveRow& white, int fixedLevels = kFixedWhiteLevels);

}  // namespace previewchart
