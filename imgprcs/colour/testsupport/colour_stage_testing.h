// A converter and separator over fixture files in the test's driver folder, and plane lines
// to separate into.
#pragma once

#include <memory>

#include "imgprcs/colour/separation.h"
#include "imgprcs/line_set.h"

namespace colourtest {

// A configuration of the basic fixture set: five planes with white when `white` is set.
imgprcs::colour::ColourConfig BasicConfig(bool white);

struct Stage {
    std::unique_ptr<imgprcs::colour::ColorConverter> converter;
    std::unique_ptr<imgprcs::colour::InkSeparator> separator;
};

// Creates both; fails the current test on a nonzero code.
Stage MakeStage(const imgprcs::colour::ColourConfig& config, int width, bool ownsRow = false);

}  // namespace colourtest
