// The fit, in this order:
// 1. Colour-only curve rows spread the levels the charts use over the cube's steps (half
//    straight line, half the levels' cumulative share), after their fixed first values.
// 2. The rows of the layered variants (A4-A6; B7-B9 through the tone curve) are aligned to the
//    colour-only rows: a white-under-colour patch reaches the cube step that the same RGB
//    printed with colour ink only reaches, so both jobs teach the shared cube the same colour.
// 3. Cube cells that pixels reach are fitted by least squares over those pixels, each asking for
//    its patch's RGB (fitting the patch means themselves lets neighbouring cells swing apart in
//    opposite directions); the other cells follow by harmonic (Laplace) interpolation; the cube is
//    then made to fall with every ink (isotonic regression along its lines, the fitted cells
//    holding).
// 4. The white row (A8 = B5) is fitted to the white-under-colour patches of both sets from its
//    residuals, kept rising, and its steps evened out where they jump (SmoothWhite); steps 3 and
//    4 alternate.
// Not fitted: the tone curve stays near the identity after its fixed start (rows B7-B9 carry the
// shape), B3 continues its start straight to 255, B4 is 4 x level like A7, B6 is B5.
// Everything runs in a fixed order in double precision, so every build gives the same tables.
#include "fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace previewchart {
namespace {

constexpr int kTop = 64;
constexpr int kSteps = 33;
constexpr std::size_t kCells = 33 * 33 * 33;

// Weighted pixel counts per level sum 0..64; index 65 collects the sums past the top.
using Histogram = std::array<double, 66>;

int Index(int c, int m, int y) {
    return (c * kSteps + m) * kSteps + y;
}

int WhiteIndex(int w) {
    return std::min(kTop, static_cast<int>(std::pow(w / 64.0, 0.333) * 64));
}

CurveRow FourPerLevel() {
    CurveRow r{};
    for (int l = 0; l < kTop; ++l) {
        r[static_cast<std::size_t>(l)] = 4 * l;
    }
    r[kTop] = 255;
    return r;
}

// A rising row 0..255 over levels 0..64 from `shape` (rising, 0 at 0, 1 at 64), keeping
// `start` (its first values) and continuing from the last of them.
CurveRow Continue(const std::vector<int>& start, const std::array<double, 65>& shape) {
    CurveRow r{};
    const int last = static_cast<int>(start.size()) - 1;
    for (int l = 0; l <= last; ++l) {
        r[static_cast<std::size_t>(l)] = start[static_cast<std::size_t>(l)];
    }
    const double from = start.back();
    const double s0 = shape[static_cast<std::size_t>(last)];
    for (int l = last + 1; l <= kTop; ++l) {
        const double t = s0 >= 1.0 ? 1.0 : (shape[static_cast<std::size_t>(l)] - s0) / (1.0 - s0);
        const int v = static_cast<int>(std::lround(from + (255.0 - from) * t));
        r[static_cast<std::size_t>(l)] = std::clamp(v, r[static_cast<std::size_t>(l - 1)], 255);
    }
    r[kTop] = 255;
    return r;
}

// Half the straight line, half the share of inked samples at or below each level.
std::array<double, 65> SpreadShape(const Histogram& h) {
    double inked = 0;
    for (int l = 1; l <= kTop; ++l) {
        inked += h[static_cast<std::size_t>(l)];
    }
    std::array<double, 65> s{};
    double below = 0;
    for (int l = 1; l <= kTop; ++l) {
        below += h[static_cast<std::size_t>(l)];
        const double share = inked > 0 ? below / inked : l / 64.0;
        s[static_cast<std::size_t>(l)] = 0.5 * (l / 64.0) + 0.5 * share;
    }
    s[kTop] = 1.0;
    return s;
}

// Pool adjacent violators: the rising sequence nearest `v` in weighted least squares.
void MakeRising(std::vector<double>& v, const std::vector<double>& w) {
    struct Block {
        double sum, weight;
        std::size_t count;
    };
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double wi = std::max(w[i], 1e-9);
        blocks.push_back({v[i] * wi, wi, 1});
        while (blocks.size() > 1 &&
               blocks[blocks.size() - 2].sum / blocks[blocks.size() - 2].weight >
                   blocks.back().sum / blocks.back().weight) {
            Block top = blocks.back();
            blocks.pop_back();
            blocks.back().sum += top.sum;
            blocks.back().weight += top.weight;
            blocks.back().count += top.count;
        }
    }
    std::size_t at = 0;
    for (const Block& b : blocks) {
        for (std::size_t k = 0; k < b.count; ++k) {
            v[at++] = b.sum / b.weight;
        }
    }
}

// A rising row through weighted targets per level (weight 0: no data, interpolated), 0 at 0 and
// 255 at 64.
CurveRow RowThrough(std::vector<double> value, std::vector<double> weight) {
    value[0] = 0;
    weight[0] = 1e6;
    value[kTop] = 255;
    weight[kTop] = 1e6;
    std::vector<double> known, knownWeight;
    std::vector<int> at;
    for (int l = 0; l <= kTop; ++l) {
        if (weight[static_cast<std::size_t>(l)] > 0) {
            at.push_back(l);
            known.push_back(value[static_cast<std::size_t>(l)]);
            knownWeight.push_back(weight[static_cast<std::size_t>(l)]);
        }
    }
    MakeRising(known, knownWeight);
    CurveRow r{};
    for (std::size_t k = 0; k + 1 < at.size(); ++k) {
        for (int l = at[k]; l <= at[k + 1]; ++l) {
            const double t = static_cast<double>(l - at[k]) / (at[k + 1] - at[k]);
            r[static_cast<std::size_t>(l)] =
                static_cast<int>(std::lround(known[k] + (known[k + 1] - known[k]) * t));
        }
    }
    for (int l = 1; l <= kTop; ++l) {
        r[static_cast<std::size_t>(l)] =
            std::clamp(r[static_cast<std::size_t>(l)], r[static_cast<std::size_t>(l - 1)], 255);
    }
    r[0] = 0;
    r[kTop] = 255;
    return r;
}

struct Weighted {
    const ChartJob* job;
    double weight;
};

// --- How the renderer indexes the cube for one pixel --------------------------------------------

struct SetRows {
    bool setA;
    const CurveRow* colour[3];  // colour-only rows of cyan, magenta, yellow
    const CurveRow* colourBlack;
    const CurveRow* layeredBlack;
    // Layered variants, set A: one row per channel; set B: rows 7, 8, 9 and the tone curve.
    const CurveRow* layered[3];
    const CurveRow* b7;
    const CurveRow* b8;
    const CurveRow* b9;
    const std::array<int, 256>* tone;
};

int Black(const CurveRow& row, int k) {
    return k > kTop ? kTop : row[static_cast<std::size_t>(k)] / 4;
}

// Colour only: the cube cell.
int ColourOnlyCell(const SetRows& s, const Levels& l) {
    const int k = Black(*s.colourBlack, l[3]);
    int step[3];
    for (int ch = 0; ch < 3; ++ch) {
        const int level = l[static_cast<std::size_t>(ch)] + k;
        step[ch] = level > kTop ? 32 : (*s.colour[ch])[static_cast<std::size_t>(level)] / 8;
    }
    return Index(step[0], step[1], step[2]);
}

// Layered variants: the channel values r, g, b (0..255) of a pixel.
std::array<int, 3> LayeredValues(const SetRows& s, const Levels& l) {
    const int k = Black(*s.layeredBlack, l[3]);
    std::array<int, 3> v{};
    for (int ch = 0; ch < 3; ++ch) {
        const int level = l[static_cast<std::size_t>(ch)] + k;
        if (level > kTop) {
            v[static_cast<std::size_t>(ch)] = 255;
        } else if (s.setA) {
            v[static_cast<std::size_t>(ch)] = (*s.layered[ch])[static_cast<std::size_t>(level)];
        } else {
            const auto at = static_cast<std::size_t>(level);
            const int i =
                ch < 2 ? ((*s.b9)[at] + 2 * (*s.b7)[at]) / 3 : ((*s.b8)[at] + (*s.b7)[at]) / 2;
            v[static_cast<std::size_t>(ch)] = (*s.tone)[static_cast<std::size_t>(i)];
        }
    }
    return v;
}

int Eighth(int v) {
    return (v + 4) >> 3;
}

// --- The linear model of a patch mean ----------------------------------------------------------

// One patch: its mean is the sum over terms of cube[cell] x share + constant, per channel.
struct Term {
    int cell;
    double share;
};
struct Observation {
    double target[3];
    double weight;
    std::vector<Term> terms;  // cells, each with the share of the patch's pixels on it
    double constant = 0;      // the same for every channel (white offsets and lifts)
    // The white row's part: entries with their shares (white offsets and lifts).
    std::vector<std::pair<int, double>> white;
};

Observation Start(const PatchLevels& p, double weight) {
    Observation o{};
    o.target[0] = p.rgb.r;
    o.target[1] = p.rgb.g;
    o.target[2] = p.rgb.b;
    o.weight = weight;
    return o;
}

bool PureWhite(const Rgb& c) {
    return c.r == 255 && c.g == 255 && c.b == 255;
}

void AddTerm(std::vector<Term>& terms, int cell, double share) {
    for (Term& t : terms) {
        if (t.cell == cell) {
            t.share += share;
            return;
        }
    }
    terms.push_back({cell, share});
}

void AddWhite(std::vector<std::pair<int, double>>& white, int entry, double share) {
    for (auto& e : white) {
        if (e.first == entry) {
            e.second += share;
            return;
        }
    }
    white.emplace_back(entry, share);
}

// Observations of a set: colour only over white (out = cube) and white under colour over black
// (out = cube + W[j(w)] - 255, or W[w] for a pixel without colour).
std::vector<Observation> Observe(const SetRows& s, const std::vector<Weighted>& colourOnly,
                                 const std::vector<Weighted>& whiteUnder) {
    std::vector<Observation> obs;
    for (const Weighted& j : colourOnly) {
        for (const PatchLevels& p : j.job->patches) {
            Observation o = Start(p, j.weight);
            const double share = 1.0 / static_cast<double>(p.pixels.size());
            for (const Levels& l : p.pixels) {
                AddTerm(o.terms, ColourOnlyCell(s, l), share);
            }
            obs.push_back(std::move(o));
        }
    }
    for (const Weighted& j : whiteUnder) {
        for (const PatchLevels& p : j.job->patches) {
            if (PureWhite(p.rgb)) {
                continue;  // no ink at all: the garment shows, as printed
            }
            Observation o = Start(p, j.weight);
            const double share = 1.0 / static_cast<double>(p.pixels.size());
            for (const Levels& l : p.pixels) {
                const auto v = LayeredValues(s, l);
                if (v[0] == 0 && v[1] == 0 && v[2] == 0) {
                    if (l[4] > kTop) {
                        o.constant += 255 * share;
                    } else {
                        AddWhite(o.white, l[4], share);
                    }
                    continue;
                }
                AddTerm(o.terms, Index(Eighth(v[0]), Eighth(v[1]), Eighth(v[2])), share);
                AddWhite(o.white, WhiteIndex(l[4]), share);
                o.constant -= 255 * share;
            }
            obs.push_back(std::move(o));
        }
    }
    return obs;
}

double WhitePart(const Observation& o, const CurveRow& w) {
    double sum = 0;
    for (const auto& [entry, share] : o.white) {
        sum += w[static_cast<std::size_t>(entry)] * share;
    }
    return sum;
}

// Cube values of every cell (3 per cell, 0..255 unrounded) for the observations and white row.
std::vector<double> FitCube(const std::vector<Observation>& obs, const CurveRow& white,
                            std::vector<double>& reach) {
    std::vector<double> cube(kCells * 3, 0.0);
    reach.assign(kCells, 0.0);
    std::vector<double> sum(kCells * 3, 0.0);
    std::vector<double> whiteOf(obs.size());
    for (std::size_t i = 0; i < obs.size(); ++i) {
        whiteOf[i] = WhitePart(obs[i], white);
    }
    // Every reached cell: the least-squares value for the pixels on it, each asking for its
    // patch's RGB less the patch's white offset.
    for (std::size_t i = 0; i < obs.size(); ++i) {
        const Observation& o = obs[i];
        double inked = 0;
        for (const Term& t : o.terms) {
            inked += t.share;
        }
        if (inked <= 0) {
            continue;
        }
        for (const Term& t : o.terms) {
            const double w = o.weight * t.share;
            reach[static_cast<std::size_t>(t.cell)] += w;
            for (int ch = 0; ch < 3; ++ch) {
                const double rest = o.constant + whiteOf[i];
                sum[static_cast<std::size_t>(t.cell) * 3 + static_cast<std::size_t>(ch)] +=
                    w * (o.target[ch] - rest) / inked;
            }
        }
    }
    for (std::size_t c = 0; c < kCells; ++c) {
        for (std::size_t ch = 0; ch < 3; ++ch) {
            cube[c * 3 + ch] = reach[c] > 0 ? sum[c * 3 + ch] / reach[c] : 0.0;
        }
    }
    // The paper: no ink is the garment's own colour.
    reach[0] = 1;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        cube[ch] = 255;
    }
    // Harmonic fill of the cells no pixel reaches (over-relaxed Gauss-Seidel, fixed sweeps).
    double mean[3] = {0, 0, 0};
    double reached = 0;
    for (std::size_t c = 0; c < kCells; ++c) {
        if (reach[c] > 0) {
            reached += 1;
            for (std::size_t ch = 0; ch < 3; ++ch) {
                mean[ch] += cube[c * 3 + ch];
            }
        }
    }
    for (std::size_t c = 0; c < kCells; ++c) {
        if (reach[c] <= 0) {
            for (std::size_t ch = 0; ch < 3; ++ch) {
                cube[c * 3 + ch] = mean[ch] / reached;
            }
        }
    }
    // The cells to fill and their neighbours, found once: every sweep visits them in the same
    // order with the same sums as a walk over the whole cube would.
    struct Fill {
        std::size_t at;
        std::array<std::size_t, 6> nb;
        int n;
    };
    std::vector<Fill> fills;
    for (int c = 0; c < kSteps; ++c) {
        for (int m = 0; m < kSteps; ++m) {
            for (int y = 0; y < kSteps; ++y) {
                const auto at = static_cast<std::size_t>(Index(c, m, y));
                if (reach[at] > 0) {
                    continue;
                }
                Fill f{at, {}, 0};
                const int d[6][3] = {{-1, 0, 0}, {1, 0, 0},  {0, -1, 0},
                                     {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
                for (const auto& e : d) {
                    const int cc = c + e[0], mm = m + e[1], yy = y + e[2];
                    if (cc < 0 || mm < 0 || yy < 0 || cc >= kSteps || mm >= kSteps ||
                        yy >= kSteps) {
                        continue;
                    }
                    f.nb[static_cast<std::size_t>(f.n++)] =
                        static_cast<std::size_t>(Index(cc, mm, yy)) * 3;
                }
                fills.push_back(f);
            }
        }
    }
    double* const v = cube.data();
    for (int sweep = 0; sweep < 400; ++sweep) {
        for (const Fill& f : fills) {
            double s0 = 0, s1 = 0, s2 = 0;
            for (int k = 0; k < f.n; ++k) {
                const double* nb = v + f.nb[static_cast<std::size_t>(k)];
                s0 += nb[0];
                s1 += nb[1];
                s2 += nb[2];
            }
            double* const cell = v + f.at * 3;
            cell[0] += 1.8 * (s0 / f.n - cell[0]);
            cell[1] += 1.8 * (s1 / f.n - cell[1]);
            cell[2] += 1.8 * (s2 / f.n - cell[2]);
        }
    }
    return cube;
}

// Falling with every ink: cyclic weighted isotonic regression along the lines of the three axes
// (reached cells weigh more than filled ones), then a running minimum to remove what is left.
std::vector<std::uint8_t> MonotoneCube(std::vector<double> cube, const std::vector<double>& reach) {
    const int stride[3] = {kSteps * kSteps, kSteps, 1};
    std::vector<double> line(kSteps), weight(kSteps);
    for (int cycle = 0; cycle < 40; ++cycle) {
        for (int axis = 0; axis < 3; ++axis) {
            const int s = stride[axis];
            for (int a = 0; a < kSteps; ++a) {
                for (int b = 0; b < kSteps; ++b) {
                    // the line's first cell: the other two coordinates are a and b
                    int first = 0;
                    int k = 0;
                    for (int ax = 0; ax < 3; ++ax) {
                        if (ax != axis) {
                            first += (k++ == 0 ? a : b) * stride[ax];
                        }
                    }
                    for (std::size_t ch = 0; ch < 3; ++ch) {
                        for (int i = 0; i < kSteps; ++i) {
                            const auto at = static_cast<std::size_t>(first + i * s);
                            // rising in -value is falling in value
                            line[static_cast<std::size_t>(i)] = -cube[at * 3 + ch];
                            weight[static_cast<std::size_t>(i)] = 1e-3 + reach[at];
                        }
                        MakeRising(line, weight);
                        for (int i = 0; i < kSteps; ++i) {
                            const auto at = static_cast<std::size_t>(first + i * s);
                            cube[at * 3 + ch] = -line[static_cast<std::size_t>(i)];
                        }
                    }
                }
            }
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        for (std::size_t at = 0; at < kCells; ++at) {
            const int pos = static_cast<int>(at) / stride[axis] % kSteps;
            if (pos > 0) {
                const auto prev = at - static_cast<std::size_t>(stride[axis]);
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    cube[at * 3 + ch] = std::min(cube[at * 3 + ch], cube[prev * 3 + ch]);
                }
            }
        }
    }
    std::vector<std::uint8_t> out(cube.size());
    for (std::size_t i = 0; i < cube.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(std::lround(std::clamp(cube[i], 0.0, 255.0)));
    }
    out[0] = out[1] = out[2] = 255;
    return out;
}

// The white row from the residuals of both sets' observations, its first values kept.
CurveRow FitWhite(const CurveRow& white, const std::vector<const std::vector<Observation>*>& sets,
                  const std::vector<const std::vector<double>*>& cubes, int fixedCount) {
    std::vector<double> w(white.begin(), white.begin() + kTop + 1);
    for (int round = 0; round < 30; ++round) {
        std::vector<double> sum(static_cast<std::size_t>(kTop + 1), 0.0);
        std::vector<double> weight(static_cast<std::size_t>(kTop + 1), 0.0);
        for (std::size_t s = 0; s < sets.size(); ++s) {
            for (const Observation& o : *sets[s]) {
                if (o.white.empty()) {
                    continue;
                }
                double part = o.constant;
                for (const auto& [entry, share] : o.white) {
                    part += w[static_cast<std::size_t>(entry)] * share;
                }
                double share = 0;
                for (const auto& e : o.white) {
                    share += e.second;
                }
                for (int ch = 0; ch < 3; ++ch) {
                    double model = part;
                    for (const Term& t : o.terms) {
                        model += (*cubes[s])[static_cast<std::size_t>(t.cell) * 3 +
                                             static_cast<std::size_t>(ch)] *
                                 t.share;
                    }
                    const double r = (o.target[ch] - model) / share;
                    for (const auto& [entry, sh] : o.white) {
                        sum[static_cast<std::size_t>(entry)] += o.weight * sh * r;
                        weight[static_cast<std::size_t>(entry)] += o.weight * sh;
                    }
                }
            }
        }
        for (int l = fixedCount; l < kTop; ++l) {
            const auto at = static_cast<std::size_t>(l);
            if (weight[at] > 0) {
                w[at] = std::clamp(w[at] + sum[at] / weight[at], 0.0, 255.0);
            }
        }
        std::vector<double> pav(w.begin() + fixedCount - 1, w.end());
        std::vector<double> pw(pav.size(), 1.0);
        pw.front() = 1e6;
        pw.back() = 1e6;
        MakeRising(pav, pw);
        for (std::size_t i = 0; i < pav.size(); ++i) {
            w[static_cast<std::size_t>(fixedCount - 1) + i] = pav[i];
        }
    }
    CurveRow out = white;
    for (int l = fixedCount; l < kTop; ++l) {
        const auto at = static_cast<std::size_t>(l);
        out[at] = std::clamp(static_cast<int>(std::lround(w[at])), out[at - 1], 255);
    }
    return out;
}

Histogram LevelSums(const std::vector<Weighted>& jobs, const CurveRow& black, int ch) {
    Histogram h{};
    for (const Weighted& j : jobs) {
        for (const PatchLevels& p : j.job->patches) {
            for (const Levels& l : p.pixels) {
                const int level = l[static_cast<std::size_t>(ch)] + Black(black, l[3]);
                h[static_cast<std::size_t>(std::min(level, kTop + 1))] +=
                    j.weight / static_cast<double>(p.pixels.size());
            }
        }
    }
    return h;
}

// Targets of a layered row for channel ch: for every white-under-colour patch, its mean level
// sum and the colour-only row value (less 4: the layered index rounds, the colour-only one
// truncates) of the same RGB printed with colour ink only.
void AlignmentTargets(const std::vector<Weighted>& colourOnly,
                      const std::vector<Weighted>& whiteUnder, const CurveRow& colourRow,
                      const CurveRow& colourBlack, const CurveRow& layeredBlack, int ch,
                      std::vector<double>& value, std::vector<double>& weight) {
    for (std::size_t j = 0; j < whiteUnder.size(); ++j) {
        const ChartJob& wu = *whiteUnder[j].job;
        const ChartJob& co = *colourOnly[j].job;
        for (std::size_t p = 0; p < wu.patches.size(); ++p) {
            double level = 0;
            for (const Levels& l : wu.patches[p].pixels) {
                level += l[static_cast<std::size_t>(ch)] + Black(layeredBlack, l[3]);
            }
            level /= static_cast<double>(wu.patches[p].pixels.size());
            double target = 0;
            for (const Levels& l : co.patches[p].pixels) {
                const int s = l[static_cast<std::size_t>(ch)] + Black(colourBlack, l[3]);
                target += s > kTop ? 259.0 : colourRow[static_cast<std::size_t>(s)];
            }
            target = target / static_cast<double>(co.patches[p].pixels.size()) - 4.0;
            const long at = std::lround(level);
            if (at <= 0 || at >= kTop) {
                continue;
            }
            value[static_cast<std::size_t>(at)] += whiteUnder[j].weight * target;
            weight[static_cast<std::size_t>(at)] += whiteUnder[j].weight;
        }
    }
}

CurveRow AlignedRow(const std::vector<Weighted>& colourOnly,
                    const std::vector<Weighted>& whiteUnder,
                    const std::vector<std::pair<const CurveRow*, int>>& channels,
                    const CurveRow& colourBlack, const CurveRow& layeredBlack) {
    std::vector<double> value(static_cast<std::size_t>(kTop + 1), 0.0);
    std::vector<double> weight(static_cast<std::size_t>(kTop + 1), 0.0);
    for (const auto& [row, ch] : channels) {
        AlignmentTargets(colourOnly, whiteUnder, *row, colourBlack, layeredBlack, ch, value,
                         weight);
    }
    for (std::size_t l = 0; l < value.size(); ++l) {
        if (weight[l] > 0) {
            value[l] /= weight[l];
        }
    }
    return RowThrough(value, weight);
}

std::vector<Weighted> Weigh(const std::vector<const ChartJob*>& jobs) {
    std::vector<Weighted> w;
    for (const ChartJob* j : jobs) {
        w.push_back({j, 1.0 / static_cast<double>(jobs.size())});
    }
    return w;
}

// The smallest tone-curve index that reaches each value of `row`.
CurveRow ThroughTone(const CurveRow& row, const std::array<int, 256>& tone) {
    CurveRow out{};
    for (int l = 0; l <= kTop; ++l) {
        int i = 0;
        while (i < 255 && tone[static_cast<std::size_t>(i)] < row[static_cast<std::size_t>(l)]) {
            ++i;
        }
        out[static_cast<std::size_t>(l)] = i;
    }
    return out;
}

}  // namespace

namespace {

// The four steps around step i (from level i to i + 1) of a row of `count` steps: two on each
// side, or the four nearest where the row ends.
std::array<int, 4> AroundStep(int i, int count) {
    int from = std::clamp(i - 2, 0, count - 5);
    std::array<int, 4> around{};
    for (int k = 0, j = from; k < 4; ++j) {
        if (j != i) {
            around[static_cast<std::size_t>(k++)] = j;
        }
    }
    return around;
}

template <class Steps>
double MeanAround(const Steps& steps, int i) {
    double sum = 0;
    for (const int j : AroundStep(i, kTop)) {
        sum += steps[static_cast<std::size_t>(j)];
    }
    return sum / 4;
}

}  // namespace

int RoughWhiteStep(const CurveRow& white, int fixedLevels) {
    std::array<int, kTop> steps{};
    for (int i = 0; i < kTop; ++i) {
        steps[static_cast<std::size_t>(i)] =
            white[static_cast<std::size_t>(i + 1)] - white[static_cast<std::size_t>(i)];
    }
    // Steps between two fixed values are the viewer's, not the fit's.
    for (int i = fixedLevels - 1; i < kTop; ++i) {
        if (steps[static_cast<std::size_t>(i)] > 2 * MeanAround(steps, i)) {
            return i;
        }
    }
    return -1;
}

CurveRow SmoothWhite(const CurveRow& white, int fixedLevels) {
    const int first = fixedLevels - 1;  // the first step the fit owns
    std::array<double, kTop> steps{};
    for (int i = 0; i < kTop; ++i) {
        steps[static_cast<std::size_t>(i)] =
            white[static_cast<std::size_t>(i + 1)] - white[static_cast<std::size_t>(i)];
    }
    // A step above `limit` times its neighbours' mean gives the excess to the free ones among
    // them; the sum of the steps, and so level 64, stays. A tighter limit leaves room for the
    // rounding to whole values.
    CurveRow out = white;
    for (const double limit : {1.8, 1.6, 1.4, 1.2, 1.0}) {
        for (int sweep = 0; sweep < 2000; ++sweep) {
            bool moved = false;
            for (int i = first; i < kTop; ++i) {
                const auto at = static_cast<std::size_t>(i);
                const double excess = steps[at] - limit * MeanAround(steps, i);
                if (excess <= 1e-9) {
                    continue;
                }
                int free = 0;
                for (const int j : AroundStep(i, kTop)) {
                    free += j >= first ? 1 : 0;
                }
                if (free == 0) {
                    continue;
                }
                // The neighbours' mean rises by a quarter of what they get.
                const double give = excess / (1.0 + limit / 4.0);
                steps[at] -= give;
                for (const int j : AroundStep(i, kTop)) {
                    if (j >= first) {
                        steps[static_cast<std::size_t>(j)] += give / free;
                    }
                }
                moved = true;
            }
            if (!moved) {
                break;
            }
        }
        double level = white[static_cast<std::size_t>(first)];
        for (int i = first; i < kTop; ++i) {
            level += steps[static_cast<std::size_t>(i)];
            out[static_cast<std::size_t>(i + 1)] = std::clamp(
                static_cast<int>(std::lround(level)), out[static_cast<std::size_t>(i)], 255);
        }
        out[kTop] = white[kTop];
        if (RoughWhiteStep(out, fixedLevels) < 0) {
            break;
        }
    }
    return out;
}

Tables FitTables(const SetCharts& setA, const SetCharts& setB) {
    Tables t;
    const auto coA = Weigh(setA.colourOnly), wuA = Weigh(setA.whiteUnder);
    const auto coB = Weigh(setB.colourOnly), wuB = Weigh(setB.whiteUnder);

    // Black rows: A3 and A7 are fixed; B3 keeps its start and then rises straight; B4 as A7.
    t.a[3] = FourPerLevel();
    t.a[7] = FourPerLevel();
    {
        std::array<double, 65> straight{};
        for (int l = 0; l <= kTop; ++l) {
            straight[static_cast<std::size_t>(l)] = l / 64.0;
        }
        t.b[3] = Continue({0, 7, 14, 21, 28, 34}, straight);
    }
    t.b[4] = FourPerLevel();

    // 1. Colour-only rows.
    for (int ch = 0; ch < 3; ++ch) {
        const auto shapeA = SpreadShape(LevelSums(coA, t.a[3], ch));
        t.a[static_cast<std::size_t>(ch)] = Continue(
            ch == 0 ? std::vector<int>{0, 9, 18, 27, 36, 45} : std::vector<int>{0}, shapeA);
        const auto shapeB = SpreadShape(LevelSums(coB, t.b[3], ch));
        t.b[static_cast<std::size_t>(ch)] = Continue({0}, shapeB);
    }

    // 2. Layered rows aligned to them.
    for (int ch = 0; ch < 3; ++ch) {
        t.a[static_cast<std::size_t>(4 + ch)] =
            AlignedRow(coA, wuA, {{&t.a[static_cast<std::size_t>(ch)], ch}}, t.a[3], t.a[7]);
    }
    for (int i = 0; i < 256; ++i) {
        static constexpr int kStart[8] = {0, 0, 1, 2, 3, 4, 4, 5};
        t.tone[static_cast<std::size_t>(i)] =
            i < 8 ? kStart[i] : static_cast<int>(std::lround(5 + (i - 7) * 250.0 / 248.0));
    }
    const CurveRow cm = AlignedRow(coB, wuB, {{&t.b[0], 0}, {&t.b[1], 1}}, t.b[3], t.b[4]);
    const CurveRow yellow = AlignedRow(coB, wuB, {{&t.b[2], 2}}, t.b[3], t.b[4]);
    t.b[7] = ThroughTone(cm, t.tone);
    t.b[9] = t.b[7];
    {
        const CurveRow hy = ThroughTone(yellow, t.tone);
        CurveRow b8{};
        for (int l = 1; l <= kTop; ++l) {
            const auto at = static_cast<std::size_t>(l);
            b8[at] = std::clamp(2 * hy[at] - t.b[7][at], b8[at - 1], 255);
        }
        b8[kTop] = 255;
        t.b[8] = b8;
    }

    // 3 and 4. Cubes and the shared white row, alternately.
    {
        std::array<double, 65> straight{};
        for (int l = 0; l <= kTop; ++l) {
            straight[static_cast<std::size_t>(l)] = l / 64.0;
        }
        t.a[8] = Continue({0, 17, 33, 47, 60, 71}, straight);
    }
    const SetRows rowsA{true,
                        {&t.a[0], &t.a[1], &t.a[2]},
                        &t.a[3],
                        &t.a[7],
                        {&t.a[4], &t.a[5], &t.a[6]},
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr};
    const SetRows rowsB{
        false,  {&t.b[0], &t.b[1], &t.b[2]}, &t.b[3], &t.b[4], {}, &t.b[7], &t.b[8], &t.b[9],
        &t.tone};
    const auto obsA = Observe(rowsA, coA, wuA);
    const auto obsB = Observe(rowsB, coB, wuB);
    std::vector<double> cubeA, cubeB, reachA, reachB;
    for (int round = 0; round < 3; ++round) {
        cubeA = FitCube(obsA, t.a[8], reachA);
        cubeB = FitCube(obsB, t.a[8], reachB);
        if (round < 2) {
            t.a[8] = FitWhite(t.a[8], {&obsA, &obsB}, {&cubeA, &cubeB}, 6);
        }
        if (round == 1) {
            // Once, before the last cubes: they fit the row as the viewer will have it.
            t.a[8] = SmoothWhite(t.a[8]);
        }
    }
    t.b[5] = t.a[8];
    t.b[6] = t.a[8];  // the white base's second curve: the same white
    t.cubeA = MonotoneCube(cubeA, reachA);
    t.cubeB = MonotoneCube(cubeB, reachB);
    return t;
}

}  // namespace previewchart
