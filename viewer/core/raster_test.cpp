// Raster decoding into layer planes: PackBits runs, raw copies and their overflows, channel
// routing and dot weights, the stretch by resolution, the white scale and the Total layer.
#include <gtest/gtest.h>

#include <numeric>

#include "job_builder_testing.h"
#include "viewer/znp_file.h"

namespace {

using viewer::CZnpFile;
using viewertest::Block;
using viewertest::JobBuilder;

// A one-inch platen: 300 raster bytes per row, 150 rows; one-bit rows are 152 pixels wide.
JobBuilder Inch(std::uint8_t inkFlags = 0x14, std::uint8_t layers = 1) {
    JobBuilder b;
    b.Start(inkFlags, 2, layers).Platen(600, 600);
    return b;
}

// Value of component `comp` of pixel x on plane row y counted from the top (the first line).
std::uint16_t Colour(const CZnpFile& f, int layer, int x, int fromTop, int comp) {
    const auto plane = f.LayerColourPlane(layer);
    const auto y = static_cast<std::size_t>(f.Height() - 1 - fromTop);
    return plane[(y * static_cast<std::size_t>(f.Width()) + static_cast<std::size_t>(x)) * 4 +
                 static_cast<std::size_t>(comp)];
}

std::uint16_t White(const CZnpFile& f, int layer, int x, int fromTop) {
    const auto plane = f.LayerWhitePlane(layer);
    const auto y = static_cast<std::size_t>(f.Height() - 1 - fromTop);
    return plane[y * static_cast<std::size_t>(f.Width()) + static_cast<std::size_t>(x)];
}

struct PackBitsCase {
    const char* name;
    int skipped;  // pixels
    std::vector<std::uint8_t> data;
    int code;
    std::vector<std::uint16_t> cyan;  // expected first pixels of the top row
};

TEST(Raster, PackBitsRunsAndTheirFailures) {
    const std::vector<PackBitsCase> cases = {
        {"literal run", 0, {0x02, 0xFF, 0x01, 0x0F}, 0, {2048, 256, 1024, 0}},
        {"repeat of three", 0, {0xFE, 0x03}, 0, {512, 512, 512, 0}},
        {"repeat then literal", 8, {0xFF, 0x80, 0x00, 0x01}, 0, {0, 256, 256, 256, 0}},
        {"a lone control at the end is ignored", 0, {0x00, 0xFF, 0x90}, 0, {2048, 0}},
        {"repeat past the row", 0, {0x81, 0xFF, 0x81, 0xFF, 0x81, 0xFF}, -1083, {}},
        {"repeat from past the row", 8 * 299, {0xFE, 0xFF}, -1083, {}},
        {"literal past the row", 8 * 298, {0x03, 1, 2, 3, 4}, -1084, {}},
        {"literal longer than its record", 0, {0x05, 1, 2}, -1085, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = Inch();
        b.Graphics(Block{}).Lf(0).Row(89, c.skipped, 0, c.data).GraphicsEnd().End();
        CZnpFile f(u"job.znx9");
        const auto r = viewertest::Load(f, b.bytes);
        ASSERT_EQ(r.code, c.code) << r.diagnostic;
        for (std::size_t x = 0; x < c.cyan.size(); ++x) {
            EXPECT_EQ(Colour(f, 0, static_cast<int>(x), 0, 0), c.cyan[x]) << x;
        }
    }
    // 0x80 writes 129 copies.
    auto b = Inch();
    b.Graphics(Block{}).Lf(0).Row(90, 0, 0, {0x80, 0x01}).GraphicsEnd().End();
    CZnpFile f(u"job.znx9");
    ASSERT_EQ(viewertest::Load(f, b.bytes).code, 0);
    int covered = 0;
    for (int x = 0; x < f.Width(); ++x) {
        covered += Colour(f, 0, x, 0, 1) == 256;
    }
    EXPECT_EQ(covered, 129);
}

TEST(Raster, RawRowsAndSkippedEncodings) {
    struct Case {
        const char* name;
        int mode;
        int command;
        int skipped, cut;
        std::size_t length;
        int code;
        const char* diagnostic;
    } cases[] = {
        {"raw row fits", 0, 89, 8 * 10, 0, 290, 0, ""},
        {"raw row with its cut overflows", 0, 89, 8 * 10, 8, 290, -1079, "overflow raw raster. C"},
        {"raw W5 row overflows", 0, 95, 0, 0, 301, -1879, "overflow raw raster. W5"},
        {"zlib rows are skipped", 2, 89, 0, 0, 40, 0, ""},
        {"mode 16 rows are skipped", 16, 87, 0, 0, 40, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = Inch();
        b.Graphics(Block{}).Compress(c.mode).Lf(0);
        b.Row(c.command, c.skipped, c.cut, std::vector<std::uint8_t>(c.length, 0xFF));
        b.GraphicsEnd().End();
        CZnpFile f(u"job.znx9");
        const auto r = viewertest::Load(f, b.bytes);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.diagnostic, c.diagnostic);
        if (r.code == 0) {
            const auto plane = f.LayerColourPlane(0);
            const long sum = std::accumulate(plane.begin(), plane.end(), 0L);
            // Raw data lands from its start column up to the preview width.
            EXPECT_EQ(sum, c.mode == 0 ? 2048L * (f.Width() - 10) : 0L);
        }
    }
}

TEST(Raster, ChannelsReachTheirPlanesWithTheirWeights) {
    struct Case {
        int command;
        int whiteChannel;
        int component;  // 0..3 colour, 4 white, -1 nowhere
        int depth;
        std::uint8_t byte;
        std::uint16_t weight;
    } cases[] = {
        {89, 0, 0, 0, 0xFF, 2048},
        {90, 0, 1, 0, 0x0F, 1024},
        {88, 0, 2, 0, 0x01, 256},
        {87, 0, 3, 0, 0x81, 512},
        {99, 0, 4, 0, 0xFF, 2048},
        {100, 2, 4, 0, 0x03, 512},
        {91, 3, 4, 0, 0xFF, 2048},
        {91, 0, -1, 0, 0xFF, 0},
        {94, 1, 4, 0, 0xFF, 2048},
        {93, 0, 4, 0, 0xFF, 2048},
        {96, 2, 4, 0, 0xFF, 2048},
        {98, 0, -1, 0, 0xFF, 0},
        // Two-bit dots: four sizes per byte, 12 in all giving 2048.
        {89, 0, 0, 5, 0x01, 170},
        {89, 0, 0, 5, 0x02, 341},
        {89, 0, 0, 5, 0xFF, 2048},
        {99, 0, 4, 5, 0x55, 682},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.command << " channel " << c.whiteChannel << " byte " << int{c.byte});
        Block k;
        k.white = 1;
        k.depth = c.depth;
        auto b = Inch();
        b.Graphics(k).Compress(0).Lf(0).Row(c.command, 0, 0, {c.byte}).GraphicsEnd().End();
        CZnpFile f(u"job.znx9");
        ASSERT_EQ(viewertest::Load(f, b.bytes, c.whiteChannel).code, 0);
        for (int comp = 0; comp <= 4; ++comp) {
            const std::uint16_t v = comp < 4 ? Colour(f, 0, 0, 0, comp) : White(f, 0, 0, 0);
            EXPECT_EQ(v, comp == c.component ? c.weight : 0) << comp;
        }
    }
}

TEST(Raster, PlaneSumsSaturateInsteadOfWrapping) {
    // 40 rows onto one pixel row of a 1200 x 1200 block: 40 x 2048 would wrap in 16 bits.
    auto b = Inch();
    b.Graphics(Block{});
    for (int i = 0; i < 40; ++i) {
        b.Row(89, 0, 0, {0x00, 0xFF});
    }
    b.GraphicsEnd().End();
    CZnpFile f(u"job.znx9");
    ASSERT_EQ(viewertest::Load(f, b.bytes).code, 0);
    EXPECT_EQ(Colour(f, 0, 0, 0, 0), 0xFFFF);
    EXPECT_EQ(Colour(f, 1, 0, 0, 0), viewer::kFullCoverage);  // the Total layer clamps
}

struct StretchCase {
    const char* name;
    int x, y, direction;
    int line;               // LF of the only row
    std::vector<int> rows;  // covered plane rows, counted from the first line's edge
    int columns;            // covered pixels per row
};

TEST(Raster, BlocksStretchToTheGridByResolution) {
    const std::vector<StretchCase> cases = {
        {"1200 x 1200", 1200, 1200, 0, 16, {2}, 4},
        {"1200 x 600 doubles rows", 1200, 600, 0, 16, {4, 5}, 4},
        {"1200 x 900, the lower copy wins", 1200, 900, 0, 8, {2}, 4},
        {"1200 x 900, a pair kept", 1200, 900, 0, 24, {4, 5}, 4},
        {"600 x 600 squares", 600, 600, 0, 8, {2, 3}, 8},
        {"600 x 600 from the bottom edge", 600, 600, 1, 8, {2, 3}, 8},
        {"600 x 1200 is left as it is", 600, 1200, 0, 8, {1}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Block k;
        k.x = c.x;
        k.y = c.y;
        k.direction = c.direction;
        auto b = Inch();
        b.Graphics(k).Lf(c.line).Row(89, 0, 0, {0x03, 0xFF, 0xFF, 0xFF, 0xFF}).GraphicsEnd().End();
        CZnpFile f(u"job.znx9");
        ASSERT_EQ(viewertest::Load(f, b.bytes).code, 0);
        const auto plane = f.LayerColourPlane(0);
        for (int q = 0; q < f.Height(); ++q) {
            const int y = c.direction == 0 ? f.Height() - 1 - q : q;
            int covered = 0;
            for (int x = 0; x < f.Width(); ++x) {
                covered += plane[(static_cast<std::size_t>(y) * f.Width() + x) * 4] != 0;
            }
            const bool want = std::find(c.rows.begin(), c.rows.end(), q) != c.rows.end();
            EXPECT_EQ(covered, want ? c.columns : 0) << "row " << q;
        }
    }
}

TEST(Raster, A600DpiBlockFillsTheWholePreview) {
    Block k;
    k.x = 600;
    k.y = 600;
    auto b = Inch();
    b.Graphics(k).Compress(0);
    for (int line = 0; line < 600; line += 8) {
        b.Lf(line).Row(89, 0, 0, std::vector<std::uint8_t>(76, 0xFF));
    }
    b.GraphicsEnd().End();
    CZnpFile f(u"job.znx9");
    ASSERT_EQ(viewertest::Load(f, b.bytes).code, 0);
    const auto plane = f.LayerColourPlane(0);
    for (std::size_t i = 0; i < plane.size(); i += 4) {
        ASSERT_EQ(plane[i], 2048) << i / 4;
    }
}

TEST(Raster, WhiteValueDoublingScaleAndHorizontalStretch) {
    struct Case {
        const char* name;
        int white;  // block white value
        int depth;
        int b14;  // white amount index in bits 1..4
        bool boost;
        int highlight;  // with white-mode character 'A'
        std::uint8_t byte;
        std::vector<std::uint16_t> first;  // first white pixels of the top row
        int rows = 1;                      // rows onto the same line
    } cases[] = {
        {"plain", 1, 0, 0, false, 0, 0x0F, {1024, 0}},
        {"doubled", 2, 0, 0, false, 0, 0x0F, {2048, 0}},
        {"doubled full dots", 2, 0, 0, false, 0, 0xFF, {4096, 0}},
        {"doubled and scaled", 2, 0, 13 << 1, true, 10, 0xFF, {13204, 0}},
        {"doubled to the top", 2, 0, 0, false, 0, 0xFF, {16384, 0}, 5},
        // 10 rows of full dots: clamped to 16384 first, then a quarter of it.
        {"clamped before a scale below 1", 3, 0, 9 << 1, false, 0, 0xFF, {4096, 0}, 10},
        {"unclamped value 1 scaled down", 1, 0, 9 << 1, false, 0, 0xFF, {5120, 0}, 10},
        {"boost", 1, 0, 0, true, 0, 0x0F, {1077, 0}},
        {"amount index 8 doubles", 1, 0, 8 << 1, false, 0, 0x0F, {2048, 0}},
        {"amount index 15 has no factor", 1, 0, 15 << 1, false, 0, 0x0F, {1024, 0}},
        {"highlight 10", 1, 0, 0, false, 10, 0x0F, {1792, 0}},
        {"highlight 200 has no factor", 1, 0, 0, false, 200, 0x0F, {1024, 0}},
        {"one-bit white beside two-bit colour", 1, 1, 0, false, 0, 0x0F, {1024, 1024, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> ds(32, 0);
        ds[15] = static_cast<std::uint8_t>(c.highlight);
        ds[30] = c.boost ? 1 : 0;
        Block k;
        k.white = c.white;
        k.whiteChar = 'A';
        k.depth = c.depth;
        k.b14 = c.b14;
        auto b = Inch();
        b.Record(45, ds).Graphics(k).Compress(0).Lf(0);
        for (int i = 0; i < c.rows; ++i) {
            b.Row(99, 0, 0, {c.byte});
        }
        b.GraphicsEnd().End();
        CZnpFile f(u"job.znx9");
        ASSERT_EQ(viewertest::Load(f, b.bytes).code, 0);
        for (std::size_t x = 0; x < c.first.size(); ++x) {
            EXPECT_EQ(White(f, 0, static_cast<int>(x), 0), c.first[x]) << x;
        }
    }
}

TEST(Raster, TotalLayerSumsEveryLayerAndIsListedLast) {
    // A white block listed twice (two layers) and a colour block.
    Block white;
    white.colour = 0;
    white.white = 1;
    white.repeats = 2;
    Block colour;
    auto b = Inch(0x14, 3);
    b.Graphics(white).Compress(0).Lf(0).Row(99, 0, 0, {0x0F}).GraphicsEnd();
    b.Graphics(colour).Compress(0).Lf(0).Row(89, 0, 0, {0xFF}).Row(90, 0, 0, {0x01});
    b.GraphicsEnd().End();
    CZnpFile f(u"job.znx9");
    ASSERT_EQ(viewertest::Load(f, b.bytes).code, 0);
    EXPECT_EQ(f.GetLayerCount(), 3);
    EXPECT_EQ(f.GetLayerKind(0), 2);
    EXPECT_EQ(f.GetLayerKind(1), 2);
    EXPECT_EQ(f.GetLayerKind(2), 1);
    EXPECT_EQ(f.GetLayerKind(3), 3);  // Total: colour and white ink
    EXPECT_EQ(f.GetLayerKind(4), -1);
    EXPECT_EQ(White(f, 3, 0, 0), 2048);  // the white block once per entry
    EXPECT_EQ(Colour(f, 3, 0, 0, 0), 2048);
    EXPECT_EQ(Colour(f, 3, 0, 0, 1), 256);
    EXPECT_TRUE(f.LayerWhitePlane(2).empty());

    // One block with one layer: its layer alone is listed, the Total follows it.
    CZnpFile one(u"job.znx9");
    auto c = Inch(0x10);
    c.Graphics(colour).GraphicsEnd().End();
    ASSERT_EQ(viewertest::Load(one, c.bytes).code, 0);
    EXPECT_EQ(one.GetLayerCount(), 1);
    EXPECT_EQ(one.GetLayerKind(1), 2);
}

TEST(Raster, GraphicsStartFieldsAndASkippedBlock) {
    struct Case {
        int x, y, quality;
        int index;
    } resolutions[] = {{600, 600, 1, 0},   {600, 1200, 1, 0},  {1200, 600, 1, 3},
                       {1200, 900, 1, 2},  {1200, 1200, 0, 4}, {1200, 1200, 2, 5},
                       {1200, 1200, 1, 1}, {1200, 1200, 7, 1}};
    for (const auto& c : resolutions) {
        SCOPED_TRACE(testing::Message() << c.x << "x" << c.y << " q" << c.quality);
        std::vector<std::uint8_t> ds2(32, 0xFE);
        ds2[6] = static_cast<std::uint8_t>(c.quality);
        Block k;
        k.x = c.x;
        k.y = c.y;
        k.b14 = 1;
        k.b12 = 30;
        auto b = Inch();
        b.Record(44, ds2).Graphics(k).GraphicsEnd().End();
        CZnpFile f(u"job.znx9");
        ASSERT_EQ(viewertest::Load(f, b.bytes).code, 0);
        EXPECT_EQ(f.Settings().resolutionIndex, c.index);
        EXPECT_EQ(f.Settings().doublePrinting, 2);
    }

    // A second white block after a white block: two-layer white.
    Block colour;
    colour.repeats = 1;
    Block white = colour;
    white.colour = 0;
    white.white = 3;
    white.whiteChar = '#';
    white.b11 = 4;
    white.b12 = 9;
    white.depth = 5;
    white.b14 = 6 << 1;
    auto b = Inch(0x14, 2);
    b.Graphics(white).GraphicsEnd().Graphics(white).GraphicsEnd().End();
    CZnpFile f(u"job.znx9");
    ASSERT_EQ(viewertest::Load(f, b.bytes).code, 0);
    EXPECT_EQ(f.Settings().twoLayerWhite, 4);
    EXPECT_EQ(f.Settings().twoLayerInterval, 9);
    EXPECT_EQ(f.Settings().whiteModeCharacter, '#');
    EXPECT_EQ(f.Settings().colourDepth, 1);
    EXPECT_EQ(f.Settings().whiteDepth, 1);
    EXPECT_EQ(f.Settings().whiteAmountIndex, 6);
    EXPECT_EQ(f.Settings().blockWhiteValue, 3);

    // Depth code 5 without white after a one-bit block is skipped: read, not shown, not listed.
    Block skipped;
    skipped.depth = 5;
    auto s = Inch(0x10, 2);
    s.Graphics(colour).GraphicsEnd().Graphics(skipped).Lf(0).Row(89, 0, 0, {0x00, 0xFF});
    s.GraphicsEnd().End();
    CZnpFile g(u"job.znx9");
    ASSERT_EQ(viewertest::Load(g, s.bytes).code, 0);
    EXPECT_EQ(g.GetLayerCount(), 1);
    const auto plane = g.LayerColourPlane(1);
    EXPECT_EQ(std::accumulate(plane.begin(), plane.end(), 0L), 0L);
}

TEST(Raster, PlaneSizesAreCappedAndTheWidthIsFixedByTheFirstBlock) {
    CZnpFile wide(u"job.znx9");
    EXPECT_EQ(
        viewertest::Load(
            wide,
            JobBuilder().Start().Platen(41 * 600, 600).Graphics(Block{}).GraphicsEnd().End().bytes)
            .code,
        -69);
    CZnpFile capped(u"job.znx9");
    capped.SetPlaneLimit(8 << 20);  // the bitmap fits, the first colour plane does not
    EXPECT_EQ(viewertest::Load(capped, JobBuilder()
                                           .Start()
                                           .Platen(6000, 6000)
                                           .Graphics(Block{})
                                           .Lf(0)
                                           .Row(89, 0, 0, {0x00, 0xFF})
                                           .GraphicsEnd()
                                           .End()
                                           .bytes)
                  .code,
              -71);
    // A two-bit block after a one-bit one would be twice as wide.
    Block twoBit;
    twoBit.depth = 1;
    CZnpFile f(u"job.znx9");
    auto b = Inch(0x10, 2);
    b.Graphics(Block{}).GraphicsEnd().Graphics(twoBit).GraphicsEnd().End();
    EXPECT_EQ(viewertest::Load(f, b.bytes).code, -63);
    // More blocks than the start record counts.
    CZnpFile many(u"job.znx9");
    Block none;
    none.repeats = 0;
    auto m = Inch(0x10, 1);
    for (int i = 0; i < 4; ++i) {
        m.Graphics(none).GraphicsEnd();
    }
    EXPECT_EQ(viewertest::Load(many, m.End().bytes).code, -65);
}

// A job like the demo's small one: a 7 x 8 inch platen, a white block and a colour block at
// 1200 x 600 dpi with a few PackBits rows each.
JobBuilder SmallJob(int platenWidth, int platenHeight, int depth) {
    JobBuilder b;
    b.Zeros(64).Start(0x14, 2, 2).Platen(platenWidth, platenHeight);
    for (const bool white : {true, false}) {
        Block block;
        block.colour = white ? 0 : 1;
        block.white = white ? 1 : 0;
        block.y = 600;
        block.depth = depth;
        b.Graphics(block).Compress(1);
        for (int line = 0; line < 64; line += 8) {
            b.Lf(line).Row(white ? 93 : 89, 0, 0, {0x81, 0x55});
        }
        b.GraphicsEnd();
    }
    return b.End();
}

// A platen larger than any printer's is refused, with its size named, before the planes it
// would need are allocated: under a cap of 200 MB the reader must not reach the allocation at
// all (a 40 x 40 inch platen claims about 0.8 GB, 1.6 GB in two-bit depth).
TEST(Raster, PlatensLargerThanAnyPrintersAreRefusedBeforeAllocating) {
    const struct {
        const char* name;
        int width, height, depth;
        int code;
        const char* diagnostic;
    } cases[] = {
        {"the small job", 4200, 4800, 0, 0, ""},
        {"graphics-start depth 5", 4200, 4800, 5, 0, ""},
        {"platen 40 x 40 in and depth 5", 24000, 24000, 5, -69,
         "platen of 40 x 40 inches, larger than any printer's 24 x 34"},
        {"platen 40 x 40 in", 24000, 24000, 0, -69,
         "platen of 40 x 40 inches, larger than any printer's 24 x 34"},
        {"one inch too wide", 25 * 600, 34 * 600, 0, -69,
         "platen of 25 x 34 inches, larger than any printer's 24 x 34"},
        {"one inch too long", 24 * 600, 35 * 600, 5, -69,
         "platen of 24 x 35 inches, larger than any printer's 24 x 34"},
        {"the largest platen, over a 1 MB cap", 24 * 600, 34 * 600, 5, -70, "alloc DIB memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CZnpFile f(u"job.znx9");
        f.SetPlaneLimit(c.code == -70 ? std::size_t{1} << 20 : std::size_t{200} << 20);
        const auto r = viewertest::Load(f, SmallJob(c.width, c.height, c.depth).bytes);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.diagnostic, c.diagnostic);
        if (c.code != 0) {
            EXPECT_TRUE(f.PreviewBitmap().empty());
            EXPECT_TRUE(f.LayerColourPlane(0).empty());
        }
    }
}

// The depth byte holds two two-bit fields, colour in bits 0-1 and white in bits 2-3: 0 is one bit
// a dot, any other value two bits. The engine writes 0, 1 and 5, and every value is a depth the
// rows can carry, so none is refused; a two-bit grid has one pixel per raster byte, four dots,
// and so twice the pixels of a one-bit grid on the same platen. Under a cap of exactly what the
// one-bit job needs, the two-bit forms are refused before their second block is allocated
// (the small job on a 2 x 2 inch platen).
TEST(Raster, TwoBitDepthsDoubleTheGridAndAreBoundedByTheCap) {
    // The one-bit job's bytes: bitmap (3 a pixel), two colour planes (8), one white plane (2),
    // and the Total layer's colour and white planes.
    constexpr std::size_t kOneBitPixels = std::size_t{300} * 300;
    constexpr std::size_t kOneBitBytes = kOneBitPixels * (3 + 8 + 8 + 2 + 8 + 2);
    const struct {
        const char* name;
        int depth;
        int width;
        int cappedCode;
    } cases[] = {
        {"one-bit", 0, 300, 0},
        {"two-bit colour, one-bit white", 1, 600, -71},
        {"two-bit white, one-bit colour", 4, 600, -71},
        {"two-bit colour and white", 5, 600, -71},
        {"unused high bits", 0xF0, 300, 0},
        {"every bit", 0xFF, 600, -71},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CZnpFile f(u"job.znx9");
        f.SetPlaneLimit(std::size_t{200} << 20);
        EXPECT_EQ(viewertest::Load(f, SmallJob(1200, 1200, c.depth).bytes).code, 0);
        EXPECT_EQ(f.Width(), c.width);
        EXPECT_EQ(f.Height(), 300);

        CZnpFile capped(u"job.znx9");
        capped.SetPlaneLimit(kOneBitBytes);
        const auto r = viewertest::Load(capped, SmallJob(1200, 1200, c.depth).bytes);
        EXPECT_EQ(r.code, c.cappedCode);
        EXPECT_EQ(r.diagnostic, c.cappedCode == 0 ? "" : "alloc DIB memory");
    }
}

// What the reader allocates follows what the file holds: a block's planes are made when its first
// row arrives, never for a header's claim, and a job refused for its blocks or layers is refused
// before any plane is made. Small jobs on the largest platen, under a cap of 200 MB, open or are
// refused by the reader's own tally.
TEST(Raster, MemoryFollowsTheRowsAndNotTheClaimedPlaten) {
    constexpr std::size_t kCap = std::size_t{200} << 20;
    constexpr std::size_t kOneBitPixels = std::size_t{3600} * 5100;  // 24 x 34 in, one-bit grid
    constexpr std::size_t kTwoBitPixels = std::size_t{7200} * 5100;
    struct Case {
        const char* name;
        int depth;
        int channels, layers;  // as the start record counts them
        int blocks, repeats;   // blocks written, layer entries each
        bool row;              // the last block has a row
        int code;
        std::size_t tally;
    };
    const Case cases[] = {
        {"one empty block", 0, 1, 1, 1, 1, false, 0, kOneBitPixels * 3},
        {"two-bit, 60 empty blocks", 5, 60, 60, 60, 1, false, 0, kTwoBitPixels * 3},
        {"two-bit colour, 60 empty blocks", 1, 60, 60, 60, 1, false, 0, kTwoBitPixels * 3},
        {"more blocks than counted", 5, 10, 40, 12, 1, false, -65, kTwoBitPixels * 3},
        {"more layers than counted", 0, 40, 10, 4, 4, false, -64, kOneBitPixels * 3},
        {"a row in the last of 60 blocks, over the cap", 5, 60, 60, 60, 1, true, -71,
         kTwoBitPixels * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobBuilder b;
        b.Start(0x14, static_cast<std::uint8_t>(c.channels), static_cast<std::uint8_t>(c.layers))
            .Platen(24 * 600, 34 * 600);
        Block block;
        block.depth = c.depth;
        block.white = 1;
        block.repeats = c.repeats;
        for (int i = 0; i < c.blocks; ++i) {
            b.Graphics(block);
            if (c.row && i + 1 == c.blocks)
                b.Lf(0).Row(89, 0, 0, {0x00, 0xFF});
            b.GraphicsEnd();
        }
        b.End();
        ASSERT_LT(b.bytes.size(), std::size_t{1} << 20);
        CZnpFile f(u"job.znx9");
        f.SetPlaneLimit(kCap);
        EXPECT_EQ(viewertest::Load(f, b.bytes).code, c.code);
        EXPECT_EQ(f.PlaneBytes(), c.tally);
        EXPECT_LE(f.PlaneBytes(), kCap);
    }
}

}  // namespace
