// Dot density and texture of flat patches for every error-diffusion type: the density follows
// the level, and no worm or stripe shows as a strong short-distance autocorrelation.
#include <gtest/gtest.h>

#include "imgprcs/halftone/matrix_diffusion.h"
#include "imgprcs/halftone/noise_diffusion.h"
#include "patterns_testing.h"

namespace imgprcs {
namespace {

using halftone_test::Flat;
using halftone_test::MaxShortAutocorrelation;
using halftone_test::Plane;
using halftone_test::Unpack;

constexpr int kWidth = 384;
constexpr int kLines = 256;
constexpr int kSkip = 16;  // lines the error field takes to settle from its seeds

// Four-level tuning as the driver folder ships it: large, medium and small dots take 1023, 682
// and 341.
MatrixParams FourLevelParams() {
    MatrixParams p;
    for (auto& r : p.p) {
        const std::int16_t set[8] = {682, 341, 0, 1023, 682, 341, 0, 388};
        std::copy(std::begin(set), std::end(set), r);
    }
    p.g1 = 128;
    p.g2 = 80;
    p.g3 = 3;
    p.g4 = 5;
    return p;
}

struct Field {
    std::vector<std::vector<int>> dots;
    double ink = 0;  // mean ink per dot, 1 = a full dot everywhere
};

// Runs `line` over the plane as plane 0 and unpacks the output.
template <class F>
Field Run(const Plane& plane, int bits, const double* inkOfLevel, F line) {
    Field f;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth) * bits / 8 + 1);
    double sum = 0;
    long n = 0;
    for (std::size_t y = 0; y < plane.size(); ++y) {
        HalftoneRows rows;
        rows.in[0] = plane[y].data();
        rows.out[0] = out.data();
        rows.pixels = kWidth;
        rows.outBytes = static_cast<std::int32_t>(out.size());
        line(rows);
        if (y < kSkip) {
            continue;
        }
        f.dots.push_back(Unpack(out.data(), kWidth, bits));
        for (int d : f.dots.back()) {
            sum += inkOfLevel[d];
            ++n;
        }
    }
    f.ink = sum / static_cast<double>(n);
    return f;
}

struct Engine {
    const char* name;
    int bits;
    double tolerance;  // absolute, in full dots
};

Field RunEngine(int which, const Plane& plane) {
    static const double kOneBit[2] = {0, 1};
    static const double kFour[4] = {0, 341.0 / 1023, 682.0 / 1023, 1};
    switch (which) {
        case 0: {
            auto e = NoiseDiffusion::Create(NoiseKind::kEven, kWidth, 4, false);
            return Run(plane, 1, kOneBit, [&](const HalftoneRows& r) { e->HalfALine(r); });
        }
        case 1: {
            auto e = NoiseDiffusion::Create(NoiseKind::kWeighted, kWidth, 4, false);
            return Run(plane, 1, kOneBit, [&](const HalftoneRows& r) { e->HalfALine(r); });
        }
        case 2: {
            auto e = MatrixDiffusion::Create(BuiltInParams(), false, kWidth);
            return Run(plane, 1, kOneBit, [&](const HalftoneRows& r) { e->HalfALine(r, 2); });
        }
        default: {
            auto e = MatrixDiffusion::Create(FourLevelParams(), false, kWidth);
            return Run(plane, 2, kFour, [&](const HalftoneRows& r) { e->HalfALine(r, 4); });
        }
    }
}

TEST(HalftoneDensity, FlatPatchesFollowTheLevelWithoutTexture) {
    const Engine engines[] = {
        {"even noise (type 1)", 1, 0.004},
        {"weighted noise (type 6)", 1, 0.004},
        {"matrix two-level (type 2)", 1, 0.006},
        {"matrix four-level (types 3, 5)", 2, 0.015},
    };
    for (int e = 0; e < 4; ++e) {
        for (int step = 1; step < 16; ++step) {
            const double level = step / 16.0;
            const Plane plane =
                Flat(kWidth, kLines + kSkip, static_cast<std::uint16_t>(level * 65280));
            const Field f = RunEngine(e, plane);
            const double r = MaxShortAutocorrelation(f.dots, 3);
            EXPECT_NEAR(f.ink, level, engines[e].tolerance) << engines[e].name << " at " << level;
            EXPECT_LT(r, 0.3) << engines[e].name << " at " << level;
        }
    }
}

}  // namespace
}  // namespace imgprcs
