// The fast engines against slow reference models written straight from the rules: every dot of
// several lines of photographic content, both directions, doubled and not, two and four levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "imgprcs/halftone/matrix_diffusion.h"
#include "imgprcs/halftone/noise_diffusion.h"
#include "patterns_testing.h"
#include "tables/tables.h"

namespace imgprcs {
namespace {

namespace t = halftone_tables;

// Converts to int16_t, so each model sum wraps into the same 16-bit range as the engine's error
// terms.
std::int16_t S16(int v) {
    return static_cast<std::int16_t>(v);
}

// Matrix-modulated diffusion, one dot at a time as the rules say.
class MatrixModel {
  public:
    // The error store keeps three interleaved lines per column at index 6 + row + 3 * column, with
    // two padding columns on each side so reads from c - 2 to c + 2 stay inside it; dots_ counts
    // output dots, two per pixel when doubled.
    MatrixModel(const MatrixParams& p, bool doubled, int width) : p_(p), doubled_(doubled) {
        dots_ = doubled ? 2 * width : width;
        for (int r = 0; r < 5; ++r) {
            err_[r].assign(static_cast<std::size_t>(dots_ + 4) * 3, 0);
            for (std::size_t i = 0; i < err_[r].size(); ++i) {
                // Record 1 starts from the error seeds repeating every 256 entries; record 4 reads
                // every second seed, indices 0 to 510, which reach the zero half of kErrorSeeds;
                // records 0, 2 and 3 start at zero.
                if (r == 1) {
                    err_[r][i] = t::kErrorSeeds[i % 256];
                } else if (r == 4) {
                    err_[r][i] = t::kErrorSeeds[2 * (i % 256)];
                }
            }
        }
    }
    // records: the group; planes of records 0..4 are K, C, M, Y, white.
    void Line(const std::vector<int>& records, const std::vector<std::uint16_t>* in,
              std::vector<std::uint8_t>* out, int levels) {
        // kPlane maps a record to its output plane (record 1 writes plane 2, record 3 plane 1);
        // kOrient sets how the record reads both 256 x 256 matrices, with bit 0 mirroring x and
        // bit 1 mirroring y.
        static const int kPlane[5] = {0, 2, 3, 1, 4};
        static const int kOrient[5] = {0, 1, 2, 3, 1};
        // State is kept by the group's first record, so {0, 1} and the five-record group share
        // state_[0] while {2, 3} uses state_[2]; each group advances its own line parity, matrix
        // position and error row.
        State& g = state_[records[0]];
        // The three error rows form a ring: rowState 0, 1, 2 writes row 0, 2, 1, and kPrev and
        // kPrev2 offset that row to the rows written one and two lines earlier. Example: rowState
        // 1 writes row 2, reads the last line from row 0 and the one before from row 1, then kNext
        // moves it to rowState 2.
        static const int kWritten[3] = {0, 2, 1}, kPrev[3] = {1, -2, 1}, kPrev2[3] = {2, -1, -1},
                         kNext[3] = {1, 2, 0};
        const int row = kWritten[g.rowState];
        // Even lines of a group run left to right, odd lines right to left.
        const bool l2r = g.lineCount % 2 == 0;
        // x is the matrix column, carried on from the group's previous line rather than restarted
        // at 0.
        int x = g.column;
        const int y = g.row;
        // Output rows are cleared first because dots are ORed in below.
        for (int r : records) {
            out[kPlane[r]].assign(out[kPlane[r]].size(), 0);
        }
        for (int i = 0; i < dots_; ++i) {
            const int c = l2r ? i : dots_ - 1 - i;
            for (int r : records) {
                auto E = [&](int rr, int cc) -> std::int16_t& {
                    // Column cc runs from -2 to dots_ + 1 here, which the padding columns cover.
                    return err_[r][static_cast<std::size_t>(6 + rr + 3 * cc)];
                };
                auto rowOf = [&](int off) { return row + off; };
                // back points at the neighbour already done in this line, so the neighbourhood
                // mirrors with the direction.
                const int back = l2r ? -1 : 1;
                // A doubled row feeds each input pixel to two neighbouring dots.
                const int v =
                    MatrixValue(in[kPlane[r]][static_cast<std::size_t>(doubled_ ? c / 2 : c)]);
                const int pr = rowOf(kPrev[g.rowState]);
                const int pr2 = rowOf(kPrev2[g.rowState]);
                // Weights total 8: 2 each for the dot above and the last dot of this line, 1 each
                // for the dot two lines up, the two diagonals above and the dot two back; the sum
                // wraps to 16 bits before the arithmetic shift divides it by 8.
                const int sum16 = S16(2 * (E(pr, c) + E(row, c + back)) + E(pr2, c) + E(pr, c - 1) +
                                      E(pr, c + 1) + E(row, c + 2 * back));
                int tt = S16(v + (sum16 >> 3));
                auto M = [&](int yy, int xx) {
                    const int o = kOrient[r];
                    const int ry = (o & 2) ? 255 - yy : yy;
                    const int rx = (o & 1) ? 255 - xx : xx;
                    return int{t::kModulationMatrix[ry * 256 + rx]};
                };
                auto Sd = [&](int yy, int xx) {
                    const int o = kOrient[r];
                    const int ry = (o & 2) ? 255 - yy : yy;
                    const int rx = (o & 1) ? 255 - xx : xx;
                    return int{t::kSeedMatrix[ry * 256 + rx]};
                };
                // m is read at the mirrored column, while the choice between the two formulas
                // reads the unmirrored cell; both pass through the record's orientation.
                const int m = M(y, 255 - x);
                // With the G values 100, 60, 2, 6 used by Params: a cell below 60 with m = 128
                // gives (128 >> 6) + 2 = 4; otherwise m = 128 gives 32 + 2 + 100 = 134. In the
                // first formula m = -256 gives -2.
                const int o =
                    M(y, x) < p_.g2 ? (m >> p_.g4) + 2 : std::max(2, (m >> p_.g3) + 2 + p_.g1);
                int thr;
                // The threshold is four times o: two levels cap o at 255, four levels use 1020 for
                // o >= 255 and 2 for o <= 0. Example: o = -2 gives -8 with two levels and 2 with
                // four.
                if (levels == 2) {
                    thr = 4 * std::min(o, 255);
                } else {
                    thr = o >= 255 ? 1020 : 4 * o;
                    if (o < 255 && 4 * o < 3) {
                        thr = 2;
                    }
                }
                const std::int16_t* P = p_.p[r];
                int level = 0;
                // A blank pixel never sets a dot: its error rises by one, drops by P[7] once it
                // reaches thr + P[6], and it skips the clamp to v below.
                if (v == 0) {
                    tt = S16(tt + 1);
                    if (tt >= thr + P[6]) {
                        tt = S16(tt - P[7]);
                    }
                } else {
                    if (levels == 2) {
                        // A dot is set where tt reaches thr + P[0] and costs P[3]; otherwise only
                        // cells with S < 2 may still place a dot from a negative error, costing
                        // P[7] below -(P[7] / 4) and P[5] below -(P[7] / 16); all other cells keep
                        // tt.
                        if (tt >= thr + P[0]) {
                            level = 1, tt = S16(tt - P[3]);
                        } else if (Sd(y, x) >= 2) {
                        } else if (tt < -(P[7] / 4)) {
                            level = 1, tt = S16(tt - P[7]);
                        } else if (tt < -(P[7] / 16)) {
                            level = 1, tt = S16(tt - P[5]);
                        }
                    } else {
                        // Levels 3, 2, 1 are tried against P[0], P[1], P[2] in that order; when
                        // P[1] exceeds P[0], as in kind 2, any tt passing P[1] has already passed
                        // P[0], so level 2 is never chosen. Only cells with S < 1 reach the
                        // negative-error branches.
                        if (tt >= thr + P[0]) {
                            level = 3, tt = S16(tt - P[3]);
                        } else if (tt >= thr + P[1]) {
                            level = 2, tt = S16(tt - P[4]);
                        } else if (tt >= thr + P[2]) {
                            level = 1, tt = S16(tt - P[5]);
                        } else if (Sd(y, x) >= 1) {
                        } else if (tt < -(P[7] / 4)) {
                            level = 1, tt = S16(tt - P[7]);
                        } else if (tt < -(P[7] / 16)) {
                            level = 1, tt = S16(tt - P[5]);
                        }
                    }
                    // The carried error never exceeds the pixel's own value.
                    tt = std::min(tt, v);
                }
                E(row, c) = S16(tt);
                auto& o8 = out[kPlane[r]];
                // Two levels pack one bit per dot from the high bit down; four levels pack two
                // bits per dot, dot 0 in bits 7 and 6.
                if (levels == 2) {
                    o8[static_cast<std::size_t>(c / 8)] |=
                        static_cast<std::uint8_t>(level << (7 - c % 8));
                } else {
                    o8[static_cast<std::size_t>(c / 4)] |=
                        static_cast<std::uint8_t>(level << (6 - 2 * (c % 4)));
                }
            }
            // The column wraps over 0 to 255; adding 256 turns a left step from 0 into 255.
            x = (x + (l2r ? 1 : -1) + 256) % 256;
        }
        // Column, matrix row, row ring and line parity advance once per call, so each group's
        // lines must be fed in order.
        g.column = x;
        g.row = (g.row + 1) % 256;
        g.rowState = kNext[g.rowState];
        g.lineCount += 1;
    }

  private:
    struct State {
        int rowState = 0, column = 0, row = 0, lineCount = 0;
    };
    MatrixParams p_;
    bool doubled_;
    int dots_;
    std::vector<std::int16_t> err_[5];
    State state_[5];
};

// Kind 0 takes the engine's built-in parameters; kinds 1 to 3 build records where some entries
// depend on r, all with G values 100, 60, 2, 6.
MatrixParams Params(int kind) {
    if (kind == 0) {
        return BuiltInParams();
    }
    return halftone_test::MatrixParamsOf(
        [&](int r) {
            // kind 1: ordered thresholds as the driver folder's files; kind 2: P2 above P1;
            // kind 3: ordered with two equal thresholds, a negative one and a negative amount.
            const std::array<std::array<int, 8>, 4> sets = {
                {{},
                 {682, 341, 20 * r, 1023, 682 - r, 341, 30, 388},
                 {300, 500, 20 * r, 1023, 682 - r, 341, 30, 388},
                 {250, 250, -120 - 9 * r, 900, 470, -35 + r, -20, 388}}};
            // Kind 0 returns before this lambda runs, so sets[0] is never read. Example: kind 1
            // with r = 2 gives {682, 341, 40, 1023, 680, 341, 30, 388}.
            return sets[static_cast<std::size_t>(kind)];
        },
        100, 60, 2, 6);
}

TEST(HalftoneReference, MatrixEngineMatchesTheRules) {
    const int width = 37;
    for (int kind = 0; kind < 4; ++kind) {
        for (int levels : {2, 4}) {
            for (bool doubled : {false, true}) {
                for (bool all : {false, true}) {
                    // Engine and model are built fresh for each combination so their state starts
                    // equal.
                    auto e = MatrixDiffusion::Create(Params(kind), doubled, width);
                    MatrixModel model(Params(kind), doubled, width);
                    // Width 37 is odd, so rows end in a part byte: two levels undoubled need (37 +
                    // 7) / 8 = 5 bytes, four levels doubled (148 + 7) / 8 = 19.
                    const int bytes = ((doubled ? 2 : 1) * width * (levels == 2 ? 1 : 2) + 7) / 8;
                    for (int line = 0; line < 9; ++line) {
                        std::vector<std::uint16_t> in[5];
                        std::vector<std::uint8_t> out[5], want[5];
                        HalftoneRows rows;
                        for (int p = 0; p < 5; ++p) {
                            // Each plane gets its own photograph (seed p + kind), regenerated for
                            // all 9 lines and cut to the current line.
                            in[p] = halftone_test::Photo(width, 9,
                                                         p + kind)[static_cast<std::size_t>(line)];
                            // The zero pixel drives the model's v == 0 branch.
                            in[p][3] = 0;  // a blank pixel in every line
                            // The engine's rows start at 0xAA so any byte or pad bit it leaves
                            // unwritten shows as a mismatch against the zero-based model rows.
                            out[p].assign(static_cast<std::size_t>(bytes), 0xAA);
                            want[p].assign(static_cast<std::size_t>(bytes), 0);
                            rows.in[p] = in[p].data();
                            rows.out[p] = out[p].data();
                        }
                        rows.pixels = width;
                        rows.outBytes = bytes;
                        // The five-record call is matched by one model group; the split path runs
                        // half A then half B against groups {0, 1} and {2, 3}, in the engine's
                        // order.
                        if (all) {
                            e->ColourWhiteLine(rows, levels);
                            model.Line({0, 1, 2, 3, 4}, in, want, levels);
                        } else {
                            e->HalfALine(rows, levels);
                            e->HalfBLine(rows, levels);
                            model.Line({0, 1}, in, want, levels);
                            model.Line({2, 3}, in, want, levels);
                        }
                        // Plane 4 is compared only on the five-record path.
                        for (int p = 0; p < (all ? 5 : 4); ++p) {
                            ASSERT_EQ(out[p], want[p])
                                << "kind " << kind << " levels " << levels << " doubled " << doubled
                                << " line " << line << " plane " << p;
                        }
                    }
                }
            }
        }
    }
}

// Noise-threshold diffusion, one dot at a time as the rules say.
class NoiseModel {
  public:
    // The error store holds two rows interleaved at offset + 2 * x, with offsets 4 and 5, seeded
    // with the error seeds scaled to 16.16 fixed point; the slack covers the start slots read
    // before x = 0 and at x = dots_.
    NoiseModel(bool weighted, int width, bool doubled)
        : weighted_(weighted), dots_(doubled ? 2 * width : width), doubled_(doubled) {
        err_.assign(static_cast<std::size_t>(2 * dots_ + 16), 0);
        for (std::size_t j = 0; j < err_.size(); ++j) {
            err_[j] = t::kErrorSeeds[j % 256] * 65536;
        }
    }
    std::vector<std::uint8_t> Line(const std::vector<std::uint16_t>& in, std::uint32_t& state,
                                   bool white) {
        // One linear congruential step per line; bits 16 to 30 shifted right by 3 give a start
        // index from 0 to 4095 into kNoise.
        state = state * 214013u + 2531011u;
        unsigned i = ((state >> 16) & 0x7FFF) >> 3;
        // dir_ starts at 1, so a white model's first line runs right to left and any other model's
        // first line left to right; every call then flips it.
        const bool l2r = white ? dir_ == 0 : dir_ == 1;
        dir_ ^= 1;
        std::vector<std::uint8_t> out(static_cast<std::size_t>((dots_ + 7) / 8), 0);
        // L starts at the slot just outside the row on the side where the line begins; no call
        // writes there, so it keeps its initial seed.
        int L = l2r ? err_[static_cast<std::size_t>(cur_ - 2)]
                    : err_[static_cast<std::size_t>(cur_ + 2 * dots_)];
        for (int k = 0; k < dots_; ++k) {
            const int x = l2r ? k : dots_ - 1 - k;
            const int v = in[static_cast<std::size_t>(doubled_ ? x / 2 : x)];
            // U is the error left at the same x by the previous line.
            const int U = err_[static_cast<std::size_t>(prev_ + 2 * x)];
            int acc;
            bool dot = false;
            if (weighted_) {
                if (v == 0) {
                    // A weighted blank pixel sets no dot; acc mixes U and L, then moves by
                    // +0x40000 when below -0x30000 and by -0x950000 otherwise.
                    acc = (U + 7 * L) >> 3;
                    acc = acc < -0x30000 ? acc + 0x40000 : acc - 0x950000;
                } else {
                    // The mix leans toward L as values fall: above 512 equal halves, 33 to 512 a
                    // quarter U and three quarters L, 1 to 32 one eighth U. The inputs 20 and 300
                    // set in the test take the last two.
                    acc = v > 512 ? v * 256 + ((L + U) >> 1)
                                  : (v > 32 ? v * 256 + ((U + 3 * L) >> 2)
                                            : v * 256 + ((U + 7 * L) >> 3));
                    // The full value 65280 always sets a dot and leaves the noise index in place;
                    // other values compare with kNoise[i] raised by v / 320, so v = 300 adds 0.
                    if (v == 65280) {
                        dot = true;
                    } else {
                        dot = acc >= (v / 320 + t::kNoise[i]) * 65536;
                        i = (i + 1) % 4096;
                    }
                    if (dot) {
                        // 0xFF0000 is 255 in 16.16 and equals 65280 * 256, so a full pixel leaves
                        // acc at the mixed neighbour error.
                        acc -= 0xFF0000;
                    }
                }
            } else {
                // The even variant mixes L and U equally for every value.
                acc = v * 256 + ((L + U) >> 1);
                if (v == 65280) {
                    dot = true;
                    acc -= 0xFF0000;
                } else if (v == 0) {
                    // A blank pixel replaces acc with the next error seed, cycling through 256
                    // seeds across lines, and still advances the noise index.
                    acc = t::kErrorSeeds[cursor_] * 65536;
                    cursor_ = (cursor_ + 1) % 256;
                    i = (i + 1) % 4096;
                } else {
                    dot = acc >= t::kNoise[i] * 65536;
                    if (dot) {
                        acc -= 0xFF0000;
                    }
                    i = (i + 1) % 4096;
                }
            }
            // The stored value becomes U at this x for the next line and L for the next dot.
            err_[static_cast<std::size_t>(cur_ + 2 * x)] = acc;
            L = acc;
            if (dot) {
                out[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        // Swapping the offsets makes this line's row the previous row of the next call.
        std::swap(cur_, prev_);
        return out;
    }

  private:
    bool weighted_;
    int dots_;
    bool doubled_;
    std::vector<int> err_;
    int cur_ = 4, prev_ = 5, dir_ = 1, cursor_ = 0;
};

TEST(HalftoneReference, NoiseEnginesMatchTheRules) {
    const int width = 29;
    for (bool weighted : {false, true}) {
        for (bool doubled : {false, true}) {
            auto e = NoiseDiffusion::Create(weighted ? NoiseKind::kWeighted : NoiseKind::kEven,
                                            width, 5, doubled);
            // Channels 0 and 1 and white each keep their own error rows and direction, so each
            // gets a separate model.
            NoiseModel k(weighted, width, doubled), k1(weighted, width, doubled),
                w(weighted, width, doubled);
            std::uint32_t stateA = 1, stateWhite = 1;
            // 29 dots fit in 4 bytes, 58 doubled dots in 8.
            const int bytes = ((doubled ? 2 : 1) * width + 7) / 8;
            const auto photo = halftone_test::Photo(width, 10, 7);
            for (int line = 0; line < 10; ++line) {
                std::vector<std::uint16_t> in = photo[static_cast<std::size_t>(line)];
                // The fixed pixels reach the blank, full, low and mid branches of both variants.
                in[5] = 0;
                in[6] = 65280;
                in[7] = 20;
                in[8] = 300;
                std::vector<std::uint8_t> out[5];
                HalftoneRows rows;
                for (int p = 0; p < 5; ++p) {
                    out[p].assign(static_cast<std::size_t>(bytes), 0xAA);
                    // All five planes read the same input row.
                    rows.in[p] = in.data();
                    rows.out[p] = out[p].data();
                }
                rows.pixels = width;
                rows.outBytes = bytes;
                e->HalfALine(rows);
                e->WhiteLine(rows);
                // Channels 0 and 1 draw their noise starts from the half-A generator in turn.
                ASSERT_EQ(out[0], k.Line(in, stateA, false)) << weighted << doubled << line;
                // k1 must run after k: the two take consecutive values from stateA.
                ASSERT_EQ(out[1], k1.Line(in, stateA, false)) << weighted << doubled << line;
                ASSERT_EQ(out[4], w.Line(in, stateWhite, true)) << weighted << doubled << line;
            }
        }
    }
}

}  // namespace
}  // namespace imgprcs
