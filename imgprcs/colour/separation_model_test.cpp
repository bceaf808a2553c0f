// Separation checked value for value against a pixel-by-pixel model of its rules, over the
// settings that change its steps: five planes or four, fixed and black-only rules, white modes,
// key colour, white amount table, white scale, mask, the ink limit's forms, a white row of its own
// and a start past the line's beginning. Rows mix runs and single pixels and cross many batches.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>

#include "colour_files_testing.h"
#include "colour_stage_testing.h"
#include "platform/folders.h"
#include "testing/temp_root.h"
#include "wide_vectors.h"

namespace imgprcs::colour {
namespace {

using Ink = std::array<std::uint16_t, 5>;
// Fixed and the 254 grey case fill Ink by position in K, Y, C, M, white order, while the rest of
// the model indexes it by these names, so both orders have to agree for the model to match the
// planes.
constexpr std::size_t kK = kPlaneK, kY = kPlaneY, kC = kPlaneC, kM = kPlaneM, kW = kPlaneWhite;

// The rules, one pixel at a time, from the converter's and separator's public parts.
class Model {
  public:
    // Keeps its own copy of the config but only references to the converter and separator, which
    // must outlive the model.
    Model(const ColourConfig& config, const ColorConverter& cv, InkSeparator& sep)
        : config_(config), cv_(cv), sep_(sep) {}

    // p is the pixel's RGB, wp the white row's RGB at the same place, and mask one byte or null;
    // solid selects the fixed rule instead of the LUT.
    Ink Pixel(const std::uint8_t* p, const std::uint8_t* wp, const std::uint8_t* mask,
              bool solid) const {
        // Five planes are chosen by the LUT's output count, not by the config.
        const bool five = cv_.lut().outputs() == 5;
        Ink o{};
        if (solid) {
            Fixed(p, o);
        } else if (five && p[0] == 254 && p[1] == 254 && p[2] == 254) {
            o = {0, 0, 0, 0, 4080};
        } else {
            cv_.lut().Interpolate(p[0], p[1], p[2], o.data());
        }
        // The black-only rule replaces the LUT's result, but never the fixed rule's.
        if (!solid && cv_.blackOnly()) {
            BlackOnly(p, o);
        }
        const CalibrationCurves& cu = sep_.curves();
        // Indices above 4080 read entry 4080, so 5000 gives the same value as 4080.
        const auto lookup = [&](int table, std::uint16_t v) {
            return cu.table(table)[std::min<std::uint16_t>(v, 4080)];
        };
        const auto calibrate = [&] {
            o[kK] = lookup(kTableK, o[kK]), o[kY] = lookup(kTableY, o[kY]);
            o[kC] = lookup(kTableC, o[kC]), o[kM] = lookup(kTableM, o[kM]);
        };
        // Scales the four colours by m/255 with truncation: m 128 on 4080 gives 2048.
        const auto maskInk = [&](std::uint32_t m) {
            for (std::size_t i : {kK, kY, kC, kM}) {
                o[i] = static_cast<std::uint16_t>(m * o[i] / 255);
            }
        };
        // With four planes only calibration, the mask and the limit apply, and the fifth value is
        // never compared.
        if (!five) {
            calibrate();
            if (mask != nullptr && *mask != 255) {
                maskInk(*mask);
            }
            Limit(o, solid);
            return o;
        }
        // Both tests look at the white row's pixel, which may differ from the separated pixel.
        const bool pure = wp[0] == 255 && wp[1] == 255 && wp[2] == 255;
        const bool grey254 = wp[0] == 254 && wp[1] == 254 && wp[2] == 254;
        // Modes 1 and 2 keep the LUT's white; any other mode forces 0 for pure white and 4080 for
        // everything else.
        const bool lutWhite = config_.whiteMode == 1 || config_.whiteMode == 2;
        const WhitePlaneMaker* mk = sep_.maker(0);
        const bool key = config_.keyColourOn != 0;
        std::int64_t d2 = 0;
        if (!lutWhite) {
            o[kW] = pure ? 0 : 4080;
        } else if (pure && !key) {
            o[kW] = 0;
        }
        // Squared RGB distance of the white row's pixel from the key: {110, 100, 20} against {100,
        // 100, 20} gives 100.
        if (key) {
            for (std::size_t i = 0; i < 3; ++i) {
                const std::int64_t d = wp[i] - config_.keyColour[i];
                d2 += d * d;
            }
            // d2 is below the threshold here, so the falloff index runs from 0 to 254.
            if (d2 < mk->colourThreshold) {
                const std::uint32_t f = static_cast<std::uint32_t>(
                    FalloffTable()[static_cast<std::size_t>(d2 * 255 / mk->colourThreshold)]);
                for (std::size_t i : {kK, kY, kC, kM}) {
                    o[i] = static_cast<std::uint16_t>(f * o[i] / 255);
                }
            }
            // With a key, white is calibrated before the colours, and in LUT modes pure white is
            // zeroed after calibration.
            o[kW] = lookup(kTableWhite1, o[kW]);
            if (lutWhite && pure) {
                o[kW] = 0;
            }
        }
        calibrate();
        // Without a key, white is calibrated after the colours and only mode 2 zeroes pure white
        // afterwards; mode 1 keeps what the White1 table gives for its earlier 0.
        if (!key) {
            o[kW] = lookup(kTableWhite1, o[kW]);
            if (config_.whiteMode == 2 && pure) {
                o[kW] = 0;
            }
        }
        // The table gives a percentage: 166 times 4080 is 677280, giving 6772; products above
        // 6528000 saturate at 65280. Grey 254 in the white row skips this step.
        if (sep_.whiteTable() != nullptr && !grey254) {
            const std::uint32_t aw = sep_.whiteTable()->Compute(wp[0], wp[1], wp[2]) * o[kW];
            o[kW] = static_cast<std::uint16_t>(aw <= 6528000 ? aw / 100 : 65280);
        }
        // Scale, cap and floor come after the amount table and before the key's white falloff.
        o[kW] = Scaled(o[kW]);
        // The white falloff uses its own threshold and rounds half up: entry 128 on 4080 gives
        // trunc(2048.5), which is 2048.
        if (key && d2 < mk->whiteThreshold) {
            const double f =
                FalloffTable()[static_cast<std::size_t>(d2 * 255 / mk->whiteThreshold)];
            o[kW] = static_cast<std::uint16_t>(std::trunc(f * (o[kW] / 255.0) + 0.5));
        }
        // The mask scales the colours linearly, but white goes through AlphaCurve, whose entries
        // are divided by 65535.
        if (mask != nullptr && *mask != 255) {
            maskInk(*mask);
            o[kW] = static_cast<std::uint16_t>(std::uint32_t{AlphaCurve()[*mask]} * o[kW] / 65535);
        }
        // The limit runs last, on the already masked colours.
        Limit(o, solid);
        return o;
    }

  private:
    // The fixed rule's solid values are never limited.
    void Limit(Ink& o, bool solid) const {
        if (!solid) {
            sep_.inkLimit().ApplyPixel(o[kK], o[kY], o[kC], o[kM]);
        }
    }

    // Removes the common part of the complements as black, then sets each plane full or empty at
    // 128. For {0, 0, 200}: c 255, m 255, y 55, k 55, leaving c 200, m 200, y 0, so C and M are
    // 4080, K and Y are 0, and white is 4080 since k is below 128.
    static void Fixed(const std::uint8_t* p, Ink& o) {
        int c = 255 - p[0], m = 255 - p[1], y = 255 - p[2];
        const int k = std::min({c, m, y});
        c -= k, m -= k, y -= k;
        const auto solid = [](int v) { return static_cast<std::uint16_t>(v >= 128 ? 4080 : 0); };
        o = {solid(k), solid(y), solid(c), solid(m),
             static_cast<std::uint16_t>(k < 128 ? 4080 : 0)};
    }

    // Each channel passes through the improve curve and then the tone curve when present; 255 is
    // never changed, so white stays white. Each curve entry is divided by 4.
    void BlackOnly(const std::uint8_t* p, Ink& o) const {
        int v[3] = {p[0], p[1], p[2]};
        for (const auto* curve : {&cv_.lut().improveCurve(), &cv_.lut().toneCurve()}) {
            for (int& x : v) {
                if (curve->has_value() && x != 255) {
                    x = (**curve)[static_cast<std::size_t>(x)] / 4;
                }
            }
        }
        // Weights of 3, 6 and 1 tenths with integer division: {100, 200, 50} gives 1550 / 10,
        // which is 155, so K is 100 times 16, or 1600.
        o[kK] = static_cast<std::uint16_t>((255 - (6 * v[1] + 3 * v[0] + v[2]) / 10) * 16);
        o[kY] = o[kC] = o[kM] = 0;
    }

    // The cap is tested before the floor. When the cap is below the floor, as with 20000 and
    // 30000, 25000 gives 20000 but 100 gives 30000. Mode 1 never raises to the floor, and 0 stays
    // 0.
    std::uint16_t Scaled(std::uint16_t v) const {
        const double s = v * sep_.whiteAmountScale();
        const std::uint16_t w = s >= 65535.0 ? 65535 : static_cast<std::uint16_t>(s);
        if (w > sep_.whiteCap()) {
            return sep_.whiteCap();
        }
        if (config_.whiteMode != 1 && w > 0 && w < sep_.whiteFloor()) {
            return sep_.whiteFloor();
        }
        return w;
    }

    ColourConfig config_;
    const ColorConverter& cv_;
    InkSeparator& sep_;
};

// Used both as the config's key colour and as the centre for MakeRow's near-key pixels.
constexpr std::array<std::uint8_t, 3> kKey = {100, 100, 20};

// Runs of 1 to 9 pixels: random colours, the special colours, and colours at and near the key.
// Noisy rows are mostly single random pixels, with a special colour or a run now and then.
std::vector<std::uint8_t> MakeRow(int n, std::mt19937& rng, bool noisy = false) {
    // kind values 0 to 4 pick the special colours and the key cases, and 5 to 9 random colours;
    // near moves each channel by up to 12.
    std::uniform_int_distribution<int> v(0, 255), len(1, 9), kind(0, 9), near(-12, 12);
    std::uniform_int_distribution<int> rare(0, 39);
    std::vector<std::uint8_t> row;
    while (static_cast<int>(row.size()) < 3 * n) {
        std::array<std::uint8_t, 3> c{};
        // In noisy rows 39 draws in 40 take the random colour.
        switch (noisy && rare(rng) != 0 ? 9 : kind(rng)) {
            case 0:
                c = {255, 255, 255};
                break;
            case 1:
                c = {254, 254, 254};
                break;
            case 2:
                c = {0, 0, 0};
                break;
            case 3:
                c = kKey;
                break;
            case 4:
                for (std::size_t i = 0; i < 3; ++i) {
                    c[i] = static_cast<std::uint8_t>(std::clamp(kKey[i] + near(rng), 0, 255));
                }
                break;
            default:
                c = {static_cast<std::uint8_t>(v(rng)), static_cast<std::uint8_t>(v(rng)),
                     static_cast<std::uint8_t>(v(rng))};
        }
        // Single pixels more often than not, so both paths of the run detection are taken.
        const bool single = noisy ? rare(rng) != 0 : kind(rng) < 5;
        // The last run is cut short so the row is exactly 3n bytes.
        for (int k = single ? 1 : len(rng); k > 0 && static_cast<int>(row.size()) < 3 * n; --k) {
            row.insert(row.end(), c.begin(), c.end());
        }
    }
    return row;
}

// One grid cell; white selects five planes, and limitPercent and divisor form the ink limit.
struct Settings {
    bool white;
    int solid;
    int inkMode;
    int whiteMode;
    int key;
    int layers;
    int limitPercent;
    float divisor;
};

class SeparationModel : public ::testing::Test {
  protected:
    void SetUp() override {
        // Writes the basic colour files, then adds the white amount table for highlight level 9.
        colourtest::WriteBasicSet(hv::folders::DriverDir());
        // Amounts well past 100 % for highlight level 9, so that amount x white passes the cap.
        std::vector<std::array<int, 14>> rows;
        for (int t = 0; t <= 240; t += 60) {
            // Each row starts with a threshold t from 0 to 240 and 255, followed by amounts from
            // 166 (i 2) up to 254 (i 13).
            std::array<int, 14> r{t, 255};
            for (std::size_t i = 2; i < 14; ++i) {
                r[i] = 150 + static_cast<int>(i) * 8;
            }
            rows.push_back(r);
        }
        colourtest::Write(hv::folders::DriverDir() / "HVQ9.znw9", colourtest::WhiteTableText(rows));
    }
    hvtest::TempRoot root_;
};

class SeparationModelKernels : public SeparationModel, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        SeparationModel::SetUp();
        // The parameter picks wide or narrow kernels; TearDown sets wide again so later tests are
        // not left narrow.
        detail::SetWideVectors(GetParam());
    }
    void TearDown() override { detail::SetWideVectors(true); }
};

// With the wide kernels (where the processor has them) and without.
INSTANTIATE_TEST_SUITE_P(Kernels, SeparationModelKernels, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Wide" : "Narrow"; });

TEST_P(SeparationModelKernels, EveryPixelAsTheModelGivesIt) {
    // Nine spare slots leave room for a start of 9, and every slot outside the written range must
    // stay 0.
    constexpr int kCount = 333, kWidth = kCount + 9;
    // 4 limits, 2 rules and 2 ink modes, each with one four-plane cell and 12 white cells, give
    // 208 settings.
    std::vector<Settings> grid;
    for (const auto& [percent, divisor] :
         {std::pair{180, 1.0f}, std::pair{60, 1.0f}, std::pair{60, 3.0f}, std::pair{400, 1.0f}}) {
        for (const int solid : {0, 1}) {
            for (const int inkMode : {0, 3}) {
                grid.push_back({false, solid, inkMode, 0, 0, 0, percent, divisor});
                for (const int mode : {1, 2, 3}) {
                    for (const int key : {0, 1}) {
                        for (const int layers : {0, 1}) {
                            grid.push_back(
                                {true, solid, inkMode, mode, key, layers, percent, divisor});
                        }
                    }
                }
            }
        }
    }
    // A fixed seed makes every failing row reproducible.
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> m(0, 255);
    // White scales taken in turn: 1 (in double precision); 0.95, 0.75 and 0.7125 (as exact
    // fractions; 0.75 under a lower cap and over a high floor, 0.7125 with its cap below its
    // floor); 1.25 (above 1, saturating). Highlight level 9 has amounts past 100 %.
    struct Scale {
        int whiteness, capacity, reduction, cap, floor, highlight;
    };
    static constexpr Scale kScales[] = {{400, 400, 0, 65280, 1500, 6},
                                        {400, 400, 1, 65280, 1500, 9},
                                        {300, 400, 0, 50000, 30000, 6},
                                        {500, 400, 0, 65280, 1500, 9},
                                        {300, 400, 1, 20000, 30000, 9}};
    for (std::size_t g = 0; g < grid.size(); ++g) {
        const Settings& st = grid[g];
        // Settings take the scales in turn, so each scale meets many combinations of the other
        // settings.
        const Scale& scale = kScales[g % std::size(kScales)];
        ColourConfig c = colourtest::BasicConfig(st.white);
        c.whiteness = scale.whiteness;
        c.channelCapacity = scale.capacity;
        c.whiteReduction = scale.reduction;
        c.whiteAmountScaled = scale.cap;
        c.highlightLevel = scale.highlight;
        c.inkMode = st.inkMode;
        // Four-plane configs always get white mode 0.
        c.whiteMode = st.white ? st.whiteMode : 0;
        c.keyColourOn = st.key;
        c.keyColour = kKey;
        c.keyTolerance = 30;
        c.whiteLayers = st.layers;
        c.inkLimitPercent = st.limitPercent;
        c.inkLimitDivisor = st.divisor;
        c.maskFloor = scale.floor;
        auto s = colourtest::MakeStage(c, kWidth);
        ASSERT_TRUE(s.converter && s.separator);
        const Model model(c, *s.converter, *s.separator);
        const int planes = st.white ? 5 : 4;
        for (const auto& [masked, ownWhiteRow, noisy] :
             {std::tuple{false, false, false}, std::tuple{false, true, false},
              std::tuple{true, false, false}, std::tuple{true, true, false},
              std::tuple{false, false, true}, std::tuple{true, false, true}}) {
            // An own white row comes with a start of 9, so the offset path is always tested
            // together with a separate white row.
            const int start = ownWhiteRow ? 9 : 0;
            const auto row = MakeRow(kCount, rng, noisy);
            // Without a row of its own the white row is the separated row itself, as the
            // band core gives it.
            const auto otherRow = MakeRow(kCount, rng);
            // Aliases the separated row itself when there is no row of its own.
            const std::vector<std::uint8_t>& whiteRow = ownWhiteRow ? otherRow : row;
            std::vector<std::uint8_t> mask(kCount, 255);
            for (std::size_t x = 0; masked && x < mask.size(); ++x) {
                // Held over runs of the row now and then, varied elsewhere.
                mask[x] = x % 7 < 3 ? 255 : static_cast<std::uint8_t>(m(rng) | (x % 2));
            }
            auto set = LineSet::Create(1, kWidth, planes, true);
            LineOrderingData& line = (*set)[0];
            // The white row must be set before SeparateLine, which reads it for the white planes.
            ASSERT_EQ(SetRow(s.separator.get(), whiteRow.data(), 0), 0);
            // SeparateLine writes kCount pixels starting at start and returns 0 on success.
            ASSERT_EQ(SeparateLine(s.converter.get(), row.data(), masked ? mask.data() : nullptr,
                                   kCount, &line, start, st.solid, s.separator.get(), 0),
                      0);
            for (int x = 0; x < kCount; ++x) {
                const std::size_t at = 3 * static_cast<std::size_t>(x);
                // The model reads the white row at the pixel's index, not at start plus x.
                const Ink want = model.Pixel(&row[at], &whiteRow[at],
                                             masked ? &mask[static_cast<std::size_t>(x)] : nullptr,
                                             st.solid != 0);
                for (int p = 0; p < planes; ++p) {
                    ASSERT_EQ(line.planes16[static_cast<std::size_t>(p)][start + x],
                              want[static_cast<std::size_t>(p)])
                        << "white " << st.white << " solid " << st.solid << " ink " << st.inkMode
                        << " mode " << st.whiteMode << " key " << st.key << " layers " << st.layers
                        << " scale " << g % std::size(kScales) << " limit " << st.limitPercent
                        << "/" << st.divisor << " mask " << masked << " own row " << ownWhiteRow
                        << " noisy " << noisy << " x " << x << " plane " << p;
                }
            }
            // Positions before start and after the written pixels must stay 0 in every plane.
            for (int x = 0; x < kWidth; ++x) {
                if (x < start || x >= start + kCount) {
                    for (int p = 0; p < planes; ++p) {
                        ASSERT_EQ(line.planes16[static_cast<std::size_t>(p)][x], 0) << x;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace imgprcs::colour
