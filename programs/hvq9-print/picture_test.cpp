#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "picture.h"
#include "png_fixture.h"
#include "testing/temp_root.h"

// What operator new holds, now and at its peak, so that a test can hold a reader to its bound.
namespace heap {
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* Take(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr)
        throw std::bad_alloc();
    const std::size_t now = live += malloc_usable_size(p);
    for (std::size_t was = peak; now > was && !peak.compare_exchange_weak(was, now);) {
    }
    return p;
}
void Give(void* p) noexcept {
    if (p == nullptr)
        return;
    live -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace heap

void* operator new(std::size_t n) {
    return heap::Take(n);
}
void* operator new[](std::size_t n) {
    return heap::Take(n);
}
void operator delete(void* p) noexcept {
    heap::Give(p);
}
void operator delete[](void* p) noexcept {
    heap::Give(p);
}
void operator delete(void* p, std::size_t) noexcept {
    heap::Give(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    heap::Give(p);
}

namespace {

namespace fs = std::filesystem;
using namespace hv::unidrv;
using namespace hv::unidrv::print;
using pngtest::PngImage;
using Rgb = std::array<std::uint8_t, 3>;

Rgb PixelAt(const Picture& p, std::int32_t x, std::int32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                            static_cast<std::size_t>(x)) *
                           3;
    return {p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]};
}

class Png : public ::testing::Test {
  protected:
    fs::path Write(const PngImage& image, const char* name = "p.png") {
        const fs::path file = root_.path() / name;
        pngtest::WritePng(file, image);
        return file;
    }
    hvtest::TempRoot root_;
};

// Every colour type and depth arrives as 8-bit RGB over white; the second pixel of each row
// shows what transparency or depth does.
TEST_F(Png, ReadsEveryColourTypeAndDepthOverWhite) {
    const struct {
        const char* what;
        PngImage image;
        Rgb first, second;
    } cases[] = {
        {"RGB 8",
         {2, 1, 2, 8, false, {10, 20, 30, 200, 100, 50}, {}, {}},
         {10, 20, 30},
         {200, 100, 50}},
        {"RGBA 8: opaque, transparent",
         {2, 1, 6, 8, false, {0, 0, 0, 255, 0, 0, 0, 0}, {}, {}},
         {0, 0, 0},
         {255, 255, 255}},
        {"RGBA 8: half covered black, half covered red",
         {2, 1, 6, 8, false, {0, 0, 0, 128, 255, 0, 0, 128}, {}, {}},
         {127, 127, 127},
         {255, 127, 127}},
        {"grey 1 bit", {2, 1, 0, 1, false, {0x40}, {}, {}}, {0, 0, 0}, {255, 255, 255}},
        {"grey 16 bit",
         {2, 1, 0, 16, false, {0x80, 0x80, 0xFF, 0xFF}, {}, {}},
         {128, 128, 128},
         {255, 255, 255}},
        {"grey and alpha",
         {2, 1, 4, 8, false, {50, 255, 50, 0}, {}, {}},
         {50, 50, 50},
         {255, 255, 255}},
        {"palette 2 bit with a transparent entry",
         {2, 1, 3, 2, false, {0x10}, {1, 2, 3, 9, 8, 7}, {255, 0}},
         {1, 2, 3},
         {255, 255, 255}},
        {"RGB 16",
         {2, 1, 2, 16, false, {0x12, 0x34, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, {}, {}},
         {0x12, 0, 255},
         {0, 0, 0}},
        {"RGBA 16 transparent",
         {2, 1, 6, 16, false, std::vector<std::uint8_t>(16, 0), {}, {}},
         {255, 255, 255},
         {255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Picture p;
        std::string why;
        ASSERT_TRUE(ReadPng(Write(c.image), p, &why)) << why;
        ASSERT_EQ(p.width, 2);
        ASSERT_EQ(p.height, 1);
        EXPECT_EQ(PixelAt(p, 0, 0), c.first);
        EXPECT_EQ(PixelAt(p, 1, 0), c.second);
    }
}

TEST_F(Png, InterlacedPicturesReadWhole) {
    auto image = pngtest::Rgba(13, 11, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 19),
                                           static_cast<std::uint8_t>(y * 23), 7, 255};
    });
    image.interlaced = true;
    Picture p;
    std::string why;
    ASSERT_TRUE(ReadPng(Write(image), p, &why)) << why;
    for (std::int32_t y = 0; y < 11; ++y)
        for (std::int32_t x = 0; x < 13; ++x)
            ASSERT_EQ(PixelAt(p, x, y), (Rgb{static_cast<std::uint8_t>(x * 19),
                                             static_cast<std::uint8_t>(y * 23), 7}));
}

// Interlaced and plain files of the same pixels read alike, whatever the size against the passes'
// 8 x 8 grid, transparency included; and an interlaced picture costs the reader no more than its
// 3 bytes a pixel and a row, never a second whole copy of 4 bytes a pixel.
TEST_F(Png, InterlacedPicturesMatchPlainOnesAndHoldOneCopy) {
    const auto colour = [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{
            static_cast<std::uint8_t>(x * 37 + y), static_cast<std::uint8_t>(y * 11 + 3),
            static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>((x * y * 7) | 0x0F)};
    };
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {1, 9}, {9, 1},
                                                             {2, 3}, {8, 8}, {17, 5}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        auto image = pngtest::Rgba(w, h, colour);
        Picture plain, interlaced;
        std::string why;
        ASSERT_TRUE(ReadPng(Write(image, "plain.png"), plain, &why)) << why;
        image.interlaced = true;
        ASSERT_TRUE(ReadPng(Write(image, "interlaced.png"), interlaced, &why)) << why;
        EXPECT_EQ(interlaced.rgb, plain.rgb);
    }

    constexpr std::uint32_t kSide = 1024;
    auto big = pngtest::Rgba(kSide, kSide, colour);
    big.interlaced = true;
    const fs::path file = Write(big, "big.png");
    big = {};
    Picture p;
    std::string why;
    const std::size_t before = heap::live;
    heap::peak = before;
    ASSERT_TRUE(ReadPng(file, p, &why)) << why;
    const std::size_t copy = std::size_t{kSide} * kSide * 3;
    EXPECT_LT(heap::peak - before, copy + copy / 8) << "peak " << heap::peak - before;
}

TEST_F(Png, RefusesWhatIsNotAWholeAcceptablePng) {
    const fs::path good = Write(pngtest::Rgba(64, 64, [](auto x, auto y) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * y), 1, 2, 255};
    }));
    const std::string bytes = hvtest::ReadFile(good);
    hvtest::WriteFile(root_.path() / "cut.png", bytes.substr(0, bytes.size() / 2));
    hvtest::WriteFile(root_.path() / "text.png", "just some text, not a picture");
    // The picture's own data after a header that claims another size.
    const auto resized = [&](std::uint32_t w, std::uint32_t h) {
        return std::string(pngtest::kSignature) +
               pngtest::Chunk("IHDR", pngtest::HeaderData(w, h)) + bytes.substr(33);
    };
    // More pixels than a picture may have: refused before its data is read.
    hvtest::WriteFile(root_.path() / "huge.png", resized(20000, 20000));
    // As many as it may have, in a few hundred bytes that could never inflate to them.
    hvtest::WriteFile(root_.path() / "hollow.png", resized(16384, 16384));
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.png", "no such file"},
        {"text.png", "not a PNG file"},
        {"cut.png", "chunk \"IDAT\" at byte 33 claims "},
        {"huge.png", "larger than 2^28 pixels"},
        {"hollow.png", "its image data of "},
    };
    for (const auto& c : cases) {
        Picture p;
        std::string why;
        const std::size_t before = heap::live;
        heap::peak = before;
        EXPECT_FALSE(ReadPng(root_.path() / c.name, p, &why)) << c.name;
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.name << ": " << why;
        EXPECT_TRUE(p.rgb.empty()) << c.name;  // nothing half read
        // Refused before the picture's rows are allocated.
        EXPECT_LT(heap::peak - before, std::size_t{1} << 20) << c.name;
    }
}

Picture Make(std::int32_t w, std::int32_t h, Rgb (*colour)(std::int32_t, std::int32_t)) {
    Picture p{w, h, {}};
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            for (const std::uint8_t v : colour(x, y))
                p.rgb.push_back(v);
    return p;
}

std::vector<std::uint8_t> Resample(const Picture& p, std::int32_t w, std::int32_t h) {
    Resampler r(p, w, h);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(h));
    for (std::int32_t y = 0; y < h; ++y)
        r.Row(y, out.data() + static_cast<std::size_t>(y) * w * 3);
    return out;
}

TEST(Resampler, KeepsFlatColourAndCopiesAtTheSameSize) {
    const Picture flat = Make(7, 5, [](std::int32_t, std::int32_t) { return Rgb{200, 30, 90}; });
    for (const auto& [w, h] : {std::pair{7, 5}, {50, 3}, {2, 40}, {1, 1}, {300, 211}}) {
        const auto out = Resample(flat, w, h);
        for (std::size_t i = 0; i < out.size(); i += 3)
            ASSERT_EQ((Rgb{out[i], out[i + 1], out[i + 2]}), (Rgb{200, 30, 90})) << w << "x" << h;
    }
    const Picture ramp = Make(9, 4, [](std::int32_t x, std::int32_t y) {
        return Rgb{static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 60), 5};
    });
    EXPECT_EQ(Resample(ramp, 9, 4), ramp.rgb);
}

TEST(Resampler, ShrinkingAveragesAndEnlargingStaysSmooth) {
    // Alternate black and white columns, shrunk to a third: every source pixel counts, so the
    // inside is an even grey, not stripes.
    const Picture stripes = Make(90, 6, [](std::int32_t x, std::int32_t) {
        const std::uint8_t v = x % 2 ? 255 : 0;
        return Rgb{v, v, v};
    });
    const auto small = Resample(stripes, 30, 2);
    for (std::size_t x = 2; x < 28; ++x)
        EXPECT_NEAR(small[x * 3], 127.5, 6.0) << x;

    // A ramp enlarged eight times rises without steps back.
    const Picture ramp = Make(8, 1, [](std::int32_t x, std::int32_t) {
        return Rgb{static_cast<std::uint8_t>(x * 32), 0, 0};
    });
    const auto big = Resample(ramp, 64, 1);
    for (std::size_t x = 5; x < 59; ++x)
        EXPECT_LE(big[x * 3], big[(x + 1) * 3]) << x;
}

// Noise from a 32-bit congruential generator: every byte differs from its neighbours.
Picture Noise(std::int32_t w, std::int32_t h, std::uint32_t seed) {
    Picture p{w, h, {}};
    for (std::int32_t i = 0; i < w * h * 3; ++i) {
        seed = seed * 1664525u + 1013904223u;
        p.rgb.push_back(static_cast<std::uint8_t>(seed >> 24));
    }
    return p;
}

std::uint64_t Digest(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (const std::uint8_t v : bytes) {
        h ^= v;
        h *= 1099511628211ull;
    }
    return h;
}

// The rows are the bytes the serial resampler of the first release made (their digests were
// taken from it), however a row is cut into column strips: the print data of every picture
// depends on them.
TEST(Resampler, MakesTheBytesItAlwaysMadeInAnyStripOfColumns) {
    const struct {
        std::int32_t pw, ph, w, h;
        std::uint64_t digest;
    } cases[] = {
        {37, 23, 301, 187, 0xaa17667796f4a251ull},  // enlarged
        {53, 41, 19, 13, 0x5ca312aaee9cf02full},    // shrunk
        {64, 48, 640, 97, 0xc4a6b374d36176bdull},   // wider, flatter
    };
    for (const auto& c : cases) {
        const Picture p = Noise(c.pw, c.ph, 78);
        const auto whole = Resample(p, c.w, c.h);
        EXPECT_EQ(Digest(whole), c.digest) << c.pw << "x" << c.ph << " to " << c.w << "x" << c.h;
        // Strips of uneven widths, one empty and one reaching past the row: together the row.
        const std::int32_t cuts[] = {-5, 0, 1, c.w / 3, c.w / 3, c.w - 2, c.w + 9};
        std::vector<std::uint8_t> strips(whole.size(), 0);
        for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
            Resampler r(p, c.w, c.h, cuts[i], cuts[i + 1]);
            for (std::int32_t y = 0; y < c.h; ++y)
                r.Row(y, strips.data() + static_cast<std::size_t>(y) * c.w * 3);
        }
        EXPECT_EQ(strips, whole) << c.pw << "x" << c.ph;
    }
}

// However many workers share the bands and in whatever order the bands are asked, the page's
// rows are the serial resampler's rows with white around them.
TEST(PicturePage, WorkersMakeTheRowsOfOneResampler) {
    const Picture p = Noise(23, 37, 5);  // fitted to the height, white at either side
    PageGeometry g;
    g.form.width = 61;
    g.form.height = 50;
    g.bandWidth = 64;
    g.pageHeight = 50;
    const Placement place = FitPicture(p.width, p.height, g.form.width, g.form.height);
    const auto picture = Resample(p, place.width, place.height);
    std::vector<std::uint8_t> page(static_cast<std::size_t>(g.bandWidth) * 3 * g.pageHeight, 0xFF);
    for (std::int32_t y = 0; y < place.height; ++y)
        std::copy_n(picture.data() + static_cast<std::size_t>(y) * place.width * 3,
                    static_cast<std::size_t>(place.width) * 3,
                    page.data() + (static_cast<std::size_t>(y + place.y) * g.bandWidth +
                                   static_cast<std::size_t>(place.x)) *
                                      3);
    const std::size_t rowBytes = static_cast<std::size_t>(g.bandWidth) * 3;
    // In order in bands of 7, then again from the top, a band skipped, one asked twice, and a
    // band of another height.
    const std::pair<std::int32_t, std::int32_t> asked[] = {
        {0, 7},  {7, 7}, {14, 7}, {21, 7}, {28, 7}, {35, 7}, {42, 7},
        {49, 1}, {0, 7}, {14, 7}, {14, 7}, {21, 3}, {24, 9}, {40, 10}};
    for (const int workers : {1, 2, 5, 16}) {
        PicturePage source(p, g, workers);
        // Two buffers in turn, untouched between the calls, as the render host passes them.
        std::vector<std::uint8_t> buffers[2];
        for (auto& b : buffers)
            b.resize(rowBytes * 10);
        int turn = 0;
        for (const auto& [top, count] : asked) {
            std::vector<std::uint8_t>& buffer = buffers[turn++ % 2];
            const bool filled = source.Rows(top, count, buffer.data());
            const bool touches = top < place.y + place.height && top + count > place.y;
            ASSERT_EQ(filled, touches) << workers << " workers, band " << top;
            if (!filled)
                continue;
            const auto from = page.begin() + static_cast<std::ptrdiff_t>(rowBytes * top);
            ASSERT_TRUE(std::equal(buffer.begin(),
                                   buffer.begin() + static_cast<std::ptrdiff_t>(rowBytes * count),
                                   from))
                << workers << " workers, band " << top << " of " << count;
        }
    }
    // A page let go while it makes a band ahead waits for it.
    { PicturePage(p, g, 3).Rows(0, 7, page.data()); }
}

// The caller's buffers may go once the page is finished, though a band was being made ahead into
// one of them (the sanitizer build sees a late write).
TEST(PicturePage, FinishedPageWritesNoMoreIntoTheCallersBuffers) {
    const Picture p = Noise(300, 200, 9);
    PageGeometry g;
    g.form.width = 1200;
    g.form.height = 800;
    g.bandWidth = 1200;
    g.pageHeight = 800;
    PicturePage page(p, g, 2);
    const std::size_t bytes = std::size_t{1200} * 3 * 100;
    for (int round = 0; round < 3; ++round) {
        auto a = std::make_unique<std::uint8_t[]>(bytes);
        auto b = std::make_unique<std::uint8_t[]>(bytes);
        ASSERT_TRUE(page.Rows(0, 100, a.get()));
        ASSERT_TRUE(page.Rows(100, 100, b.get()));  // the next band goes into a meanwhile
        page.Finish();
    }
}

TEST(FitPicture, FitsInsideThePlatenCentredWithItsAspect) {
    const struct {
        std::int32_t pw, ph, w, h;
        Placement expected;
    } cases[] = {
        {200, 100, 300, 300, {0, 75, 300, 150}},  // wide: fills the width
        {100, 200, 300, 300, {75, 0, 150, 300}},  // tall: fills the height
        {40, 30, 400, 300, {0, 0, 400, 300}},     // same aspect, enlarged
        {3000, 1, 300, 300, {0, 149, 300, 1}},    // never thinner than a line
        {1, 1, 8400, 9600, {0, 600, 8400, 8400}},
    };
    for (const auto& c : cases) {
        const Placement p = FitPicture(c.pw, c.ph, c.w, c.h);
        EXPECT_EQ(std::tie(p.x, p.y, p.width, p.height),
                  std::tie(c.expected.x, c.expected.y, c.expected.width, c.expected.height))
            << c.pw << "x" << c.ph;
    }
}

TEST(PicturePage, WhiteAroundThePictureAndBeyondThePlaten) {
    const Picture red = Make(4, 2, [](std::int32_t, std::int32_t) { return Rgb{255, 0, 0}; });
    PageGeometry g;
    g.form.width = 10;
    g.form.height = 10;
    g.bandWidth = 12;
    g.pageHeight = 10;
    PicturePage page(red, g);
    EXPECT_EQ(page.placement().y, 2);  // 10 x 5 centred on 10 x 10 (2.5 rounded down)
    std::vector<std::uint8_t> rows(12 * 3 * 10, 0);
    EXPECT_FALSE(page.Rows(0, 2, rows.data()));
    EXPECT_FALSE(page.Rows(7, 3, rows.data()));
    ASSERT_TRUE(page.Rows(0, 10, rows.data()));
    for (std::size_t y = 0; y < 10; ++y)
        for (std::size_t x = 0; x < 12; ++x) {
            const bool inside = y >= 2 && y < 7 && x < 10;
            const std::size_t at = (y * 12 + x) * 3;
            const Rgb got{rows[at], rows[at + 1], rows[at + 2]};
            const Rgb want = inside ? Rgb{255, 0, 0} : Rgb{255, 255, 255};
            ASSERT_EQ(got, want) << x << "," << y;
        }
}

}  // namespace
