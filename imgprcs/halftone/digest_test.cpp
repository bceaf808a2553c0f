// Exact output of the error-diffusion engines over varied content: a digest of every output byte
// (and the bytes just past each row) for each type, doubled and not, in each group split, over
// enough lines for both directions, every row state and a reset. Wide lines wrap the matrix
// column within a line; the narrow one has whole output bytes only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "imgprcs/halftone/matrix_diffusion.h"
#include "imgprcs/halftone/noise_diffusion.h"
#include "patterns_testing.h"

namespace imgprcs::digest_test {
namespace {

constexpr int kLines = 14;
constexpr int kResetAt = 9;
constexpr int kGuard = 3;
constexpr int kWidths[] = {613, 96};

struct Digest {
    std::uint64_t h = 1469598103934665603ull;
    void Add(const std::vector<std::uint8_t>& bytes) {
        for (std::uint8_t b : bytes) {
            h = (h ^ b) * 1099511628211ull;
        }
    }
};

// Photographic planes with the values every rule singles out sprinkled in: blank and solid
// pixels, runs of blanks, values past solid, the weight and value steps.
std::vector<std::uint16_t> Content(int width, int line, int plane) {
    static constexpr std::uint16_t kSpecial[] = {0,  0,  65280, 65535, 65281, 1,    31,
                                                 32, 33, 320,   512,   513,   65279};
    // Every case reads the same few photos line by line: draw each once.
    static std::map<std::pair<int, int>, halftone_test::Plane> photos;
    auto photo = photos.find({width, plane});
    if (photo == photos.end()) {
        photo =
            photos.emplace(std::pair{width, plane}, halftone_test::Photo(width, kLines, 3 + plane))
                .first;
    }
    std::vector<std::uint16_t> row = photo->second[static_cast<std::size_t>(line)];
    std::uint32_t s = static_cast<std::uint32_t>(line * 7919 + plane * 104729 + 1);
    for (int x = 0; x < width; ++x) {
        s = s * 1103515245u + 12345u;
        const unsigned pick = (s >> 16) & 15;
        if (pick < 13 && ((s >> 8) & 3) == 0) {
            row[static_cast<std::size_t>(x)] = kSpecial[pick];
        }
    }
    // A run of blanks and one of solids, somewhere else on every line.
    for (int k = 0; k < 11; ++k) {
        row[static_cast<std::size_t>((line * 37 + k) % width)] = 0;
        row[static_cast<std::size_t>((line * 53 + 200 + k) % width)] = 65280;
    }
    return row;
}

struct Lines {
    std::vector<std::uint16_t> in[kHalftonePlanes];
    std::vector<std::uint8_t> out[kHalftonePlanes];
    HalftoneRows rows;
    Lines(int width, int line, int bytes) {
        for (int p = 0; p < kHalftonePlanes; ++p) {
            in[p] = Content(width, line, p);
            out[p].assign(static_cast<std::size_t>(bytes + kGuard), 0xAA);
            rows.in[p] = in[p].data();
            rows.out[p] = out[p].data();
        }
        rows.pixels = width;
        rows.outBytes = bytes;
    }
    void AddTo(Digest& d) const {
        for (const auto& o : out) {
            d.Add(o);
        }
    }
};

// Noise engines. Mode 0: the colour group then white; mode 1: the two colour halves then white.
std::uint64_t NoiseDigest(NoiseKind kind, bool doubled, int mode) {
    Digest d;
    for (int width : kWidths) {
        auto e = NoiseDiffusion::Create(kind, width, 5, doubled);
        const int bytes = ((doubled ? 2 : 1) * width + 7) / 8;
        for (int line = 0; line < kLines; ++line) {
            if (line == kResetAt) {
                e->Reset();
            }
            Lines l(width, line, bytes);
            if (mode == 0) {
                e->ColourLine(l.rows);
            } else {
                e->HalfALine(l.rows);
                e->HalfBLine(l.rows);
            }
            e->WhiteLine(l.rows);
            l.AddTo(d);
        }
    }
    return d.h;
}

TEST(HalftoneDigest, NoiseEnginesKeepTheirExactOutput) {
    struct Case {
        NoiseKind kind;
        std::uint64_t digest[2][2];  // [doubled][mode]
    } cases[] = {
        {NoiseKind::kEven,
         {{0x53560dfb167b6ea2, 0xddd6dc82b562185d}, {0x9e87306b9cdb3568, 0x1b2b9583f879f80b}}},
        {NoiseKind::kWeighted,
         {{0x480add5c77c3c40e, 0x4f09850827d8465c}, {0xd8f2489da8b3702f, 0xcd6546689a64be33}}},
    };
    for (const Case& c : cases) {
        for (int doubled = 0; doubled < 2; ++doubled) {
            for (int mode = 0; mode < 2; ++mode) {
                EXPECT_EQ(NoiseDigest(c.kind, doubled != 0, mode), c.digest[doubled][mode])
                    << "kind " << static_cast<int>(c.kind) << " doubled " << doubled << " mode "
                    << mode;
            }
        }
    }
}

MatrixParams Params(int kind) {
    if (kind == 0) {
        return BuiltInParams();
    }
    // 1: ordered thresholds as the driver folder's files; 2: P2 above P1; 3: two equal
    // thresholds, negative ones and a negative amount; 4 and 5: the ends of the 16-bit range,
    // where thresholds plus the matrix leave it.
    static constexpr int kSets[6][8] = {
        {},
        {682, 341, 0, 1023, 682, 341, 0, 388},
        {300, 500, 40, 1023, 682, 341, 30, 388},
        {250, 250, -120, 900, 470, -35, -20, 388},
        {-32768, 32767, -32000, 32767, -32768, 20000, -32768, 32767},
        {32767, 32767, 32767, -32768, -32768, -32768, 32767, -32768}};
    MatrixParams p;
    for (int r = 0; r < kMatrixRecords; ++r) {
        for (int k = 0; k < 8; ++k) {
            p.p[r][k] = static_cast<std::int16_t>(kSets[kind][k] + (k < 3 && kind < 4 ? 7 * r : 0));
        }
    }
    p.g1 = 128;
    p.g2 = 80;
    p.g3 = 3;
    p.g4 = 5;
    return p;
}

// Matrix engine as types 2 (two levels), 3 (four) and 5 (four for colour, two for white).
// Mode 0: the whole line as the halftoner runs it; 1: colour then white; 2: halves then white.
std::uint64_t MatrixDigest(int paramKind, int type, bool doubled, int mode) {
    const int colourLevels = type == 2 ? 2 : 4;
    const int whiteLevels = type == 3 ? 4 : 2;
    Digest d;
    for (int width : kWidths) {
        auto e = MatrixDiffusion::Create(Params(paramKind), doubled, width);
        const int bytes = ((doubled ? 2 : 1) * width * 2 + 7) / 8;
        for (int line = 0; line < kLines; ++line) {
            if (line == kResetAt) {
                e->Reset();
            }
            Lines l(width, line, bytes);
            if (mode == 0 && type != 5) {
                e->ColourWhiteLine(l.rows, colourLevels);
            } else if (mode == 0) {
                e->ColourThenWhiteLine(l.rows, colourLevels, whiteLevels);
            } else {
                if (mode == 2) {
                    e->HalfALine(l.rows, colourLevels);
                    e->HalfBLine(l.rows, colourLevels);
                } else {
                    e->ColourLine(l.rows, colourLevels);
                }
                e->WhiteLine(l.rows, whiteLevels);
            }
            l.AddTo(d);
        }
    }
    return d.h;
}

TEST(HalftoneDigest, MatrixEngineKeepsItsExactOutput) {
    struct Case {
        int paramKind;
        int type;
        std::uint64_t digest[2];  // [doubled], the same in every mode
    } cases[] = {
        {0, 2, {0x15dc403ebb678216, 0x64cc285721506b5c}},
        {0, 3, {0x2225c73885f35154, 0x0cf748d5009a9d49}},
        {0, 5, {0xef7b2b6d6e567e57, 0x5a569204916388ec}},
        {1, 2, {0x5229070a6599f6d5, 0x654acd61d989df1e}},
        {1, 3, {0x820523fa59e471dd, 0x2c6a93ff2429e219}},
        {1, 5, {0x07ce396c17af242b, 0x383d5043d917ff90}},
        {2, 2, {0x4a2a2f25c24f4651, 0x25b44dc10f453103}},
        {2, 3, {0x764f930f99d4641b, 0xeb80f6329fb928f5}},
        {2, 5, {0xf5585d40852b4abf, 0x0b4df8428e494d73}},
        {3, 2, {0x757c669529c06d36, 0x6e24eea606602095}},
        {3, 3, {0xc9227189afb0ad33, 0x8037e4d781a9b97d}},
        {3, 5, {0x146b41fc45690833, 0x8e4e882e1fee7c6c}},
        {4, 2, {0xe1e05c8d4545f1f0, 0x3873a41e85236436}},
        {4, 3, {0x26cf3ea0521de78e, 0x776e122a5a20e4a2}},
        {4, 5, {0xcaa78706ce06a96d, 0x0a5a3cc7658d9b77}},
        {5, 2, {0x15804e2f591412db, 0xd22d491a73ab5207}},
        {5, 3, {0xca0a6687b04cc2ba, 0xa7eec070f2e04176}},
        {5, 5, {0x05742e54bcf3b211, 0x16a27e748e1b9055}},
    };
    for (const Case& c : cases) {
        for (int doubled = 0; doubled < 2; ++doubled) {
            for (int mode = 0; mode < 3; ++mode) {
                EXPECT_EQ(MatrixDigest(c.paramKind, c.type, doubled != 0, mode), c.digest[doubled])
                    << "params " << c.paramKind << " type " << c.type << " doubled " << doubled
                    << " mode " << mode;
            }
        }
    }
}

// The one-pass colour and white line gives what the two groups give one after the other, also
// where it cannot be one pass: white a line ahead, or too few output bytes for four levels.
TEST(HalftoneDigest, ColourThenWhiteIsTheTwoGroups) {
    struct Case {
        const char* name;
        int whiteAhead;  // white lines run first
        int bytes;       // output bytes of a row
    } cases[] = {{"together", 0, 0}, {"white ahead", 1, 0}, {"short rows", 0, 100}};
    for (const Case& c : cases) {
        for (bool doubled : {false, true}) {
            const int width = 300;
            auto fused = MatrixDiffusion::Create(Params(1), doubled, width);
            auto twin = MatrixDiffusion::Create(Params(1), doubled, width);
            const int bytes = c.bytes != 0 ? c.bytes : ((doubled ? 2 : 1) * width * 2 + 7) / 8;
            for (int line = 0; line < 6; ++line) {
                Lines a(width, line, bytes), b(width, line, bytes);
                if (line < c.whiteAhead) {
                    fused->WhiteLine(a.rows, 2);
                    twin->WhiteLine(b.rows, 2);
                }
                fused->ColourThenWhiteLine(a.rows, 4, 2);
                twin->ColourLine(b.rows, 4);
                twin->WhiteLine(b.rows, 2);
                for (int p = 0; p < kHalftonePlanes; ++p) {
                    ASSERT_EQ(a.out[p], b.out[p])
                        << c.name << " doubled " << doubled << " line " << line << " plane " << p;
                }
            }
            for (int r = 0; r < kMatrixRecords; ++r) {
                EXPECT_EQ(fused->record(r).error, twin->record(r).error) << c.name << " " << r;
                EXPECT_EQ(fused->record(r).lineCount, twin->record(r).lineCount) << c.name;
                EXPECT_EQ(fused->record(r).column, twin->record(r).column) << c.name;
            }
        }
    }
}

// Every input value, in an order that mixes them, gives the same dots when the records run side
// by side as when they run in pairs and alone.
TEST(HalftoneDigest, EveryInputValueGivesTheSameDotsInEveryGroupSplit) {
    const int width = 65536 + 5;
    std::vector<std::uint16_t> ramp(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        ramp[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(x * 40503u);
    }
    for (int levels : {2, 4}) {
        for (bool doubled : {false, true}) {
            auto together = MatrixDiffusion::Create(Params(1), doubled, width);
            auto apart = MatrixDiffusion::Create(Params(1), doubled, width);
            const int bytes = ((doubled ? 2 : 1) * width * 2 + 7) / 8;
            for (int line = 0; line < 3; ++line) {
                std::vector<std::uint8_t> a[kHalftonePlanes], b[kHalftonePlanes];
                HalftoneRows ra, rb;
                for (int p = 0; p < kHalftonePlanes; ++p) {
                    a[p].assign(static_cast<std::size_t>(bytes), 0);
                    b[p].assign(static_cast<std::size_t>(bytes), 0);
                    ra.in[p] = rb.in[p] = ramp.data();
                    ra.out[p] = a[p].data();
                    rb.out[p] = b[p].data();
                }
                ra.pixels = rb.pixels = width;
                ra.outBytes = rb.outBytes = bytes;
                together->ColourWhiteLine(ra, levels);
                apart->HalfALine(rb, levels);
                apart->HalfBLine(rb, levels);
                apart->WhiteLine(rb, levels);
                for (int p = 0; p < kHalftonePlanes; ++p) {
                    ASSERT_EQ(a[p], b[p]) << levels << " " << doubled << " " << line << " " << p;
                }
                for (int r = 0; r < kMatrixRecords; ++r) {
                    ASSERT_EQ(together->record(r).error, apart->record(r).error)
                        << levels << " " << doubled << " " << line << " " << r;
                }
            }
        }
    }
}

// Stretches where every plane is blank, where none is, and where some are, at every offset to
// the vector pass's blocks of columns: side by side the records give what they give alone.
TEST(HalftoneDigest, BlankStretchesGiveTheSameDotsSideBySide) {
    const int width = 301;
    struct Case {
        int paramKind;
        int colourLevels;
        int whiteLevels;
    } cases[] = {{1, 4, 2}, {1, 2, 2}, {3, 4, 4}, {0, 4, 2}};
    for (const Case& c : cases) {
        for (bool doubled : {false, true}) {
            auto together = MatrixDiffusion::Create(Params(c.paramKind), doubled, width);
            auto apart = MatrixDiffusion::Create(Params(c.paramKind), doubled, width);
            const int bytes = ((doubled ? 2 : 1) * width * 2 + 7) / 8;
            for (int line = 0; line < 12; ++line) {
                Lines a(width, line, bytes), b(width, line, bytes);
                for (int p = 0; p < kHalftonePlanes; ++p) {
                    for (int x = 0; x < width; ++x) {
                        // All blank from 3 * line for 70 pixels, no blank pixel for the next
                        // 90, then plane p alone blank for 20 + 3 p.
                        const int at = x - 3 * line;
                        std::uint16_t& va = a.in[p][static_cast<std::size_t>(x)];
                        if (at >= 0 && at < 70) {
                            va = 0;
                        } else if (at >= 70 && at < 160) {
                            va = static_cast<std::uint16_t>(std::max<int>(va, 40));
                        } else if (at >= 160 && at < 180 + 3 * p) {
                            va = 0;
                        }
                        b.in[p][static_cast<std::size_t>(x)] = va;
                    }
                }
                together->ColourThenWhiteLine(a.rows, c.colourLevels, c.whiteLevels);
                apart->HalfALine(b.rows, c.colourLevels);
                apart->HalfBLine(b.rows, c.colourLevels);
                apart->WhiteLine(b.rows, c.whiteLevels);
                for (int p = 0; p < kHalftonePlanes; ++p) {
                    ASSERT_EQ(a.out[p], b.out[p]) << c.paramKind << " " << c.colourLevels << " "
                                                  << doubled << " " << line << " " << p;
                }
            }
            for (int r = 0; r < kMatrixRecords; ++r) {
                EXPECT_EQ(together->record(r).error, apart->record(r).error) << c.paramKind << r;
            }
        }
    }
}

}  // namespace
}  // namespace imgprcs::digest_test
