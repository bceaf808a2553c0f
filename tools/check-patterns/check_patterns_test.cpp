// The check-pattern generator: every built-in job is built, and a block that drew its two white
// layers differently is refused, as the one white plane would print their union on both.
#include <gtest/gtest.h>

#include "check_patterns.h"
#include "pattern.h"
#include "testing/printdata_check.h"

namespace {

using namespace checkpatterns;

// One white block: the first layer drawn, the second drawn as given.
Pattern WhiteBlock(int secondRight, bool secondDrawn = true) {
    Pattern p;
    p.white = true;
    Canvas c(480, 240);
    c.Fill(kW1, 100, 40, 300, 200);
    if (secondDrawn) {
        c.Fill(kW2, 100, 40, secondRight, 200);
    }
    c.Fill(kK, 20, 20, 60, 60);
    p.blocks.push_back({std::move(c), std::nullopt});
    return p;
}

TEST(CheckPatterns, TwoWhiteLayersMustBeOnePicture) {
    const PatternJob job{169, "WHITE TEST", 1};
    struct Case {
        const char* name;
        Pattern pattern;
        bool built;
    };
    const Case cases[] = {
        {"both layers alike", WhiteBlock(300), true},
        {"the first layer alone", WhiteBlock(300, false), true},
        {"the second layer wider", WhiteBlock(320), false},
        {"the second layer narrower", WhiteBlock(280), false},
    };
    for (const Case& c : cases) {
        const auto bytes = WritePattern(job, c.pattern);
        EXPECT_EQ(!bytes.empty(), c.built) << c.name;
        if (!bytes.empty()) {
            const auto report = hvtest::printdata::CheckPrintData(bytes);
            EXPECT_TRUE(report.ok) << c.name << ": " << report.Describe();
        }
    }
    for (const PatternJob& j : Jobs()) {
        EXPECT_FALSE(BuildJob(j.id).empty()) << j.id;
    }
}

}  // namespace
