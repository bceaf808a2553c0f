// Converter and separator fixtures.
#include "colour_stage_testing.h"

#include <gtest/gtest.h>

namespace colourtest {

// white selects the five-plane files c10 and l3 with white mode 2 and one layer. Otherwise it uses
// c6 and l2 with white off. The 180% limit is rarely reached.
imgprcs::colour::ColourConfig BasicConfig(bool white) {
    imgprcs::colour::ColourConfig c;
    c.whiteInk = white ? 1 : 0;
    c.whiteMode = white ? 2 : 0;
    c.calibrationPath = white ? "c10.znc" : "c6.znc";
    c.lutPath = white ? "l3.znl" : "l2.znl";
    c.improvePath = "HVQ9N.znia";
    c.inkLimitPercent = 180;
    c.inkLimitDivisor = 1.0f;
    c.highlightLevel = 6;
    c.whiteLayers = white ? 1 : 0;
    c.whiteness = 400;
    c.channelCapacity = 400;
    c.whiteAmountScaled = 65280;
    c.maskFloor = 0;
    return c;
}

Stage MakeStage(const imgprcs::colour::ColourConfig& config, int width, bool ownsRow) {
    Stage s;
    // EXPECT_EQ records a failure without stopping, so the stage is returned either way. The
    // separator is always created with 0 as its third argument.
    EXPECT_EQ(imgprcs::colour::ColorConverter::Create(config, s.converter), 0);
    EXPECT_EQ(imgprcs::colour::InkSeparator::Create(config, width, 0, ownsRow, s.separator), 0);
    return s;
}

}  // namespace colourtest
