/*
 * Draws the maintenance tool's pictures and encodes each one as a 24-bit BMP. Each scene builder
 * starts a fresh white Canvas and paints it with filled rectangles, frames, thick lines, arrows,
 * circles and a small bitmap font. Every pixel goes through the one clipping Set call. Draw first
 * checks that the id appears in kPictures, then Scene maps the id to a builder and its arguments,
 * and Canvas::Bmp turns the pixels into the file. Some ids share a scene: 182 and 205, 183 and
 * 206, 207 and 211, and 208 and 212 produce identical files.
 */
#include "bitmaps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace maintenancebitmaps {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kInk{40, 40, 40};
constexpr Rgb kPlaten{214, 214, 214};
constexpr Rgb kBlack{25, 25, 25};
constexpr Rgb kTape{190, 170, 110};
constexpr Rgb kAccent{200, 30, 30};
constexpr Rgb kGood{30, 140, 60};
constexpr Rgb kFilm{205, 225, 240};
constexpr Rgb kColour{40, 110, 190};

// The platen drawings and the example prints use separate canvas sizes, and kPictures records the
// matching size for each id.
constexpr int kPageW = 160, kPageH = 150;  // pictures of the pages
constexpr int kExampleW = 160, kExampleH = 140;

// 5 x 7 glyphs, one row a byte, the leftmost pixel in bit 4.
struct Glyph {
    char c;
    // Row 0 is the top of the glyph; Text tests bit 4 - col of each row, so bit 4 is the leftmost
    // column.
    std::array<std::uint8_t, 7> rows;
};
// Text finds glyphs by a linear search on `c`. A character not in this table draws nothing but
// still takes up its width.
constexpr Glyph kFont[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {30, 1, 1, 14, 1, 1, 30}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},
    {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'+', {0, 4, 4, 31, 4, 4, 0}},       {'-', {0, 0, 0, 31, 0, 0, 0}},
    {'x', {0, 0, 17, 10, 4, 10, 17}},    {'A', {14, 17, 17, 31, 17, 17, 17}},
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'N', {17, 25, 21, 19, 17, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
    {'R', {30, 17, 17, 30, 20, 18, 17}}, {'S', {15, 16, 16, 14, 1, 1, 30}},
    {'T', {31, 4, 4, 4, 4, 4, 4}},       {'V', {17, 17, 17, 17, 17, 10, 4}},
    {'W', {17, 17, 17, 21, 21, 21, 10}},
};

class Canvas {
  public:
    // Allocates w * h pixels, all white, stored row by row from the top.
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w * h), kWhite) {}

    void Set(int x, int y, Rgb c) {
        // Points outside the canvas are dropped, so shapes that cross an edge are clipped rather
        // than wrapped onto another row.
        if (x >= 0 && y >= 0 && x < w_ && y < h_) {
            px_[static_cast<std::size_t>(y * w_ + x)] = c;
        }
    }
    // The rectangle is half-open: x0 and y0 are painted, x1 and y1 are not, and nothing is drawn
    // when x1 <= x0 or y1 <= y0.
    void Fill(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                Set(x, y, c);
            }
        }
    }
    // All four strips lie inside the rectangle, so a frame of thickness t never grows it; the
    // corners are painted twice.
    void Frame(int x0, int y0, int x1, int y1, Rgb c, int t = 1) {
        Fill(x0, y0, x1, y0 + t, c);
        Fill(x0, y1 - t, x1, y1, c);
        Fill(x0, y0, x0 + t, y1, c);
        Fill(x1 - t, y0, x1, y1, c);
    }
    // Integer Bresenham stepping that works for every direction. Each point stamps a t by t
    // square, so the stroke is t pixels thick; the end point is included.
    void Line(int x0, int y0, int x1, int y1, Rgb c, int t = 1) {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            // For t = 3 the square covers x0 - 1 to x0 + 1. For t = 2 it covers x0 - 1 and x0, so
            // even thicknesses lean up and left.
            Fill(x0 - t / 2, y0 - t / 2, x0 - t / 2 + t, y0 - t / 2 + t, c);
            if (x0 == x1 && y0 == y1) {
                return;
            }
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    void Arrow(int x0, int y0, int x1, int y1, Rgb c) {
        Line(x0, y0, x1, y1, c, 2);
        // The two head strokes run 7 pixels from the tip at angles 2.6 radians either side of the
        // shaft's angle, rounded to whole pixels.
        const double a = std::atan2(y1 - y0, x1 - x0);
        for (const double side : {2.6, -2.6}) {
            Line(x1, y1, x1 - static_cast<int>(std::lround(7 * std::cos(a + side))),
                 y1 - static_cast<int>(std::lround(7 * std::sin(a + side))), c, 2);
        }
    }
    void Circle(int cx, int cy, int r, Rgb c, bool filled) {
        for (int y = -r; y <= r; ++y) {
            for (int x = -r; x <= r; ++x) {
                const int d = x * x + y * y;
                // A filled disc takes every point within r; otherwise a ring about two pixels wide
                // is drawn. For r = 11 that is squared distances from 81 to 121.
                if (d <= r * r && (filled || d >= (r - 2) * (r - 2))) {
                    Set(cx + x, cy + y, c);
                }
            }
        }
    }
    // Text in the 5 x 7 font, `scale` pixels a dot; unknown characters leave a gap.
    void Text(int x, int y, std::string_view text, Rgb c, int scale = 1) {
        for (const char ch : text) {
            const auto g = std::find_if(std::begin(kFont), std::end(kFont),
                                        [ch](const Glyph& f) { return f.c == ch; });
            if (g != std::end(kFont)) {
                for (int row = 0; row < 7; ++row) {
                    for (int col = 0; col < 5; ++col) {
                        if ((g->rows[static_cast<std::size_t>(row)] >> (4 - col)) & 1) {
                            Fill(x + col * scale, y + row * scale, x + (col + 1) * scale,
                                 y + (row + 1) * scale, c);
                        }
                    }
                }
            }
            // Each character advances five dot columns plus a one-dot gap, scaled.
            x += 6 * scale;
        }
    }
    static int TextWidth(std::string_view text, int scale = 1) {
        // The last character's trailing gap is left out: "PRINT" at scale 1 is 5 * 6 - 1 = 29
        // pixels wide, which the callers halve to centre the text.
        return static_cast<int>(text.size()) * 6 * scale - scale;
    }
    void Tick(int x, int y) {
        // A three-pixel green check mark inside a 13 by 10 box whose top left is (x, y).
        Line(x, y + 5, x + 4, y + 9, kGood, 3);
        Line(x + 4, y + 9, x + 12, y, kGood, 3);
    }
    void Cross(int x, int y) {
        // A three-pixel red cross inside an 11 by 11 box.
        Line(x, y, x + 10, y + 10, kAccent, 3);
        Line(x + 10, y, x, y + 10, kAccent, 3);
    }

    // Bottom-up rows of BGR, each padded to four bytes, behind the two headers.
    std::vector<std::uint8_t> Bmp() const {
        // Each file row is rounded up to a multiple of four bytes: a width of 5 gives 15 bytes and
        // a stride of 16. The 160-pixel-wide pictures give 480 bytes, which needs no padding.
        const std::size_t stride = (static_cast<std::size_t>(w_) * 3 + 3) & ~std::size_t{3};
        // 54 = the 14-byte file header plus the 40-byte info header, so the pixels start at byte
        // 54.
        const std::size_t size = 54 + stride * static_cast<std::size_t>(h_);
        std::vector<std::uint8_t> out(size, 0);
        // Writes `bytes` bytes of v little-endian, as the BMP format requires.
        const auto put = [&out](std::size_t at, std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
            }
        };
        out[0] = 'B';
        out[1] = 'M';
        put(2, static_cast<std::uint32_t>(size), 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, static_cast<std::uint32_t>(w_), 4);
        // A positive height marks the rows as stored bottom-up. The compression field at byte 30
        // stays zero from the initial fill, meaning uncompressed.
        put(22, static_cast<std::uint32_t>(h_), 4);
        put(26, 1, 2);
        put(28, 24, 2);
        put(34, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h_)), 4);
        put(38, 3780, 4);  // 96 dpi
        put(42, 3780, 4);
        for (int y = 0; y < h_; ++y) {
            // Canvas row y goes to file row h - 1 - y, so the top of the picture is the last row
            // in the file. The padding bytes stay zero.
            std::uint8_t* row = out.data() + 54 + stride * static_cast<std::size_t>(h_ - 1 - y);
            for (int x = 0; x < w_; ++x) {
                const Rgb c = px_[static_cast<std::size_t>(y * w_ + x)];
                row[x * 3] = c.b;
                row[x * 3 + 1] = c.g;
                row[x * 3 + 2] = c.r;
            }
        }
        return out;
    }

  private:
    int w_, h_;
    std::vector<Rgb> px_;
};

// The 14 x 16 inch platen seen from above, its front edge at the bottom: 7 pixels an inch.
struct Platen {
    // The platen is 98 by 112 pixels, which is 14 by 16 inches at 7 pixels an inch.
    int x0 = 31, y0 = 10, x1 = 129, y1 = 122;
};

void DrawPlaten(Canvas& c, const Platen& p) {
    c.Fill(p.x0, p.y0, p.x1, p.y1, kPlaten);
    c.Frame(p.x0, p.y0, p.x1, p.y1, kInk, 2);
    c.Text(p.x0 + 3, p.y0 + 3, "14x16", kInk);
    const int mid = (p.x0 + p.x1) / 2;
    c.Text(mid - Canvas::TextWidth("FRONT") / 2, p.y1 + 14, "FRONT", kInk);
    // The arrow rises from below the FRONT label to just under the front edge.
    c.Arrow(mid, p.y1 + 12, mid, p.y1 + 3, kInk);
}

enum class Sheet { White, Black, Film };
enum class Place { FrontRight, FrontCentreLandscape, FrontCentre };

Rgb SheetColour(Sheet s) {
    return s == Sheet::Black ? kBlack : s == Sheet::Film ? kFilm : kWhite;
}

// A letter-size sheet (8.5 x 11 in) with tape across two corners.
void DrawSheet(Canvas& c, const Platen& p, Sheet sheet, Place place) {
    const bool landscape = place == Place::FrontCentreLandscape;
    // 8.5 x 11 inches at 7 pixels an inch, rounded to 60 x 77; landscape swaps them.
    const int w = landscape ? 77 : 60, h = landscape ? 60 : 77;
    // Front right puts the sheet's right edge two pixels inside the platen's edge, clear of its
    // two-pixel frame; the other places centre it across. Every sheet sits two pixels above the
    // front edge.
    const int x0 = place == Place::FrontRight ? p.x1 - 2 - w : (p.x0 + p.x1 - w) / 2;
    const int y0 = p.y1 - 2 - h;
    c.Fill(x0, y0, x0 + w, y0 + h, SheetColour(sheet));
    c.Frame(x0, y0, x0 + w, y0 + h, kInk);
    // Strips 12 by 6 across the two back corners, each overhanging the sheet by 3 pixels at the
    // side.
    for (const int tx : {x0 - 3, x0 + w - 9}) {
        c.Fill(tx, y0 - 2, tx + 12, y0 + 4, kTape);
    }
}

void DrawShirt(Canvas& c, const Platen& p) {
    const int mid = (p.x0 + p.x1) / 2;
    const int top = p.y0 + 12;
    const int pts[][2] = {{mid - 16, top},      {mid - 44, top + 14}, {mid - 36, top + 32},
                          {mid - 26, top + 26}, {mid - 26, p.y1 + 8}, {mid + 26, p.y1 + 8},
                          {mid + 26, top + 26}, {mid + 36, top + 32}, {mid + 44, top + 14},
                          {mid + 16, top},      {mid, top + 8}};
    // The shirt's body filled dark, then its outline.
    for (int y = top + 4; y < p.y1 + 8; ++y) {
        // The body fills a 50-pixel-wide strip that runs 8 pixels past the platen's front edge.
        c.Fill(mid - 25, y, mid + 25, y + 1, kBlack);
    }
    const std::size_t n = std::size(pts);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = pts[i];
        // The index wraps so that the last point joins the first and closes the outline.
        const auto& b = pts[(i + 1) % n];
        c.Line(a[0], a[1], b[0], b[1], kInk, 2);
    }
    c.Frame(mid - 22, top + 30, mid + 22, top + 80, kWhite);  // the print area
}

enum class Subject { WhiteSheet, BlackSheet, FilmSheet, Landscape, BlackLandscape, Shirt };

void DrawSubject(Canvas& c, const Platen& p, Subject s) {
    switch (s) {
        case Subject::WhiteSheet:
            DrawSheet(c, p, Sheet::White, Place::FrontRight);
            break;
        case Subject::BlackSheet:
            DrawSheet(c, p, Sheet::Black, Place::FrontRight);
            break;
        case Subject::FilmSheet:
            DrawSheet(c, p, Sheet::Film, Place::FrontRight);
            break;
        case Subject::Landscape:
            DrawSheet(c, p, Sheet::White, Place::FrontCentreLandscape);
            break;
        case Subject::BlackLandscape:
            DrawSheet(c, p, Sheet::Black, Place::FrontCentreLandscape);
            break;
        case Subject::Shirt:
            DrawShirt(c, p);
            break;
    }
}

// Uses the default Platen geometry, the same one DrawSheet and DrawShirt place against.
Canvas Placement(Subject s) {
    Canvas c(kPageW, kPageH);
    const Platen p;
    DrawPlaten(c, p);
    DrawSubject(c, p, s);
    return c;
}

// The printer's panel above, its display and the Print button pointed at; the platen below.
Canvas Printing(Subject s) {
    Canvas c(kPageW, kPageH);
    c.Frame(8, 4, 152, 58, kInk, 2);
    c.Fill(18, 14, 98, 40, kFilm);
    c.Frame(18, 14, 98, 40, kInk);
    for (const int y : {20, 28}) {
        c.Fill(24, y, 88, y + 3, kInk);  // the job's title on the display
    }
    // The Print button is a ring of radius 11, labelled below and pointed at by the red arrow from
    // the upper right.
    c.Circle(124, 27, 11, kInk, false);
    c.Text(124 - Canvas::TextWidth("PRINT") / 2, 44, "PRINT", kInk);
    c.Arrow(146, 8, 134, 19, kAccent);
    // A smaller platen, 64 by 72 pixels. The sheets are scaled to 38 by 50, turned for landscape
    // and placed by the same rules as in DrawSheet.
    const Platen p{48, 66, 112, 138};
    c.Fill(p.x0, p.y0, p.x1, p.y1, kPlaten);
    c.Frame(p.x0, p.y0, p.x1, p.y1, kInk, 2);
    const bool land = s == Subject::Landscape || s == Subject::BlackLandscape;
    if (s == Subject::Shirt) {
        // A shirt is reduced here to a black rectangle.
        c.Fill(62, 72, 98, 136, kBlack);
        c.Frame(62, 72, 98, 136, kInk);
    } else {
        const Rgb fill = s == Subject::BlackSheet || s == Subject::BlackLandscape ? kBlack
                         : s == Subject::FilmSheet                                ? kFilm
                                                                                  : kWhite;
        const int w = land ? 50 : 38, h = land ? 38 : 50;
        const int x0 = land ? (p.x0 + p.x1 - w) / 2 : p.x1 - 2 - w;
        c.Fill(x0, p.y1 - 2 - h, x0 + w, p.y1 - 2, fill);
        c.Frame(x0, p.y1 - 2 - h, x0 + w, p.y1 - 2, kInk);
    }
    c.Arrow(30, 132, 30, 112, kInk);  // the platen moves in to print
    return c;
}

// A firing pattern: short vertical strokes in two passes, the second pass shifted by `offset`
// pixels; 0 gives straight lines.
void FiringPattern(Canvas& c, int x, int y, int w, int h, int offset) {
    c.Frame(x, y, x + w, y + h, kInk);
    // Strokes start 4 pixels in and stop 4 before the right edge, 5 apart. A width of 38 gives six
    // strokes, at x + 4 up to x + 29.
    for (int sx = x + 4; sx < x + w - 4; sx += 5) {
        c.Line(sx, y + 3, sx, y + h / 2, kColour);
        c.Line(sx + offset, y + h / 2, sx + offset, y + h - 3, kColour);
    }
}

std::string Signed(int v) {
    // Only positive values get a sign added: 2 gives "+2", 0 gives "0" and -1 gives "-1".
    return v > 0 ? "+" + std::to_string(v) : std::to_string(v);
}

Canvas FiringExample() {
    Canvas c(kExampleW, kExampleH);
    for (int i = 0; i < 9; ++i) {
        // A 3 by 3 grid of cells, 50 pixels across and 45 down.
        const int x = 8 + (i % 3) * 50, y = 6 + (i / 3) * 45;
        c.Text(x, y, std::to_string(i + 1), kInk);
        // Pattern n is shifted by |n - 2|, so pattern 2 is straight and pattern 9 is shifted by 7.
        FiringPattern(c, x + 8, y, 38, 38, std::abs(i + 1 - 2));
    }
    return c;
}

// Patterns 4 to 6 and the A line beneath: good when one pattern is even and the line straight.
Canvas FiringJudged(bool good) {
    Canvas c(kExampleW, kExampleH);
    for (int i = 0; i < 3; ++i) {
        const int x = 8 + i * 50;
        c.Text(x, 10, std::to_string(4 + i), kInk);
        // A good result shifts the patterns by 1, 0 and 1, so pattern 5 is straight. A bad one
        // shifts them by 3, 2 and 3, so none is.
        FiringPattern(c, x + 8, 8, 38, 60, good ? std::abs(i - 1) : 3 - i % 2);
    }
    c.Text(8, 96, "A", kInk);
    if (good) {
        c.Line(20, 99, 152, 99, kInk, 2);
        c.Tick(140, 118);
    } else {
        for (int x = 20; x < 150; x += 20) {
            // Segments 16 pixels long every 20, alternating between y 101 and y 96 (x / 20 odd,
            // then even), draw a broken line.
            c.Line(x, 96 + (x / 20 % 2) * 5, x + 16, 96 + (x / 20 % 2) * 5, kInk, 2);
        }
        c.Cross(140, 118);
    }
    return c;
}

// Density blocks from -4 to +4; banding grows away from 0.
Canvas ColourExample() {
    Canvas c(kExampleW, kExampleH);
    for (int i = 0; i < 9; ++i) {
        const int v = i - 4;
        // Five blocks to a row, so -4 to 0 fill the first row and +1 to +4 the second; each cell
        // is 30 by 64 pixels.
        const int x = 6 + (i % 5) * 30, y = 8 + (i / 5) * 64;
        c.Text(x + 2, y, Signed(v), kInk);
        const int x0 = x, y0 = y + 10;
        c.Fill(x0, y0, x0 + 26, y0 + 46, kColour);
        // Two-pixel bands every 8 pixels from 4 pixels down: six of them in the 46-pixel block.
        // Level 0 gets none.
        for (int by = y0 + 4; by < y0 + 46; by += 8) {
            // Each channel is lightened by 20 per step from 0, with blue clamped at 255. At -4
            // that adds 80, giving 120, 190 and 255 rather than 270 for blue.
            const int strength = std::abs(v) * 20;
            const Rgb band{static_cast<std::uint8_t>(40 + strength),
                           static_cast<std::uint8_t>(110 + strength),
                           static_cast<std::uint8_t>(std::min(255, 190 + strength))};
            if (v != 0) {
                c.Fill(x0, by, x0 + 26, by + 2, band);
            }
        }
        c.Frame(x0, y0, x0 + 26, y0 + 46, kInk);
    }
    return c;
}

// Colour squares printed over the white base on a dark ground: a good one shows no white edge.
Canvas AlignmentExample(bool good, bool shirt) {
    Canvas c(kExampleW, kExampleH);
    c.Fill(0, 0, kExampleW, kExampleH, kBlack);
    if (shirt) {
        for (int y = 0; y < kExampleH; y += 4) {
            // A one-pixel grey line every four rows stands for the knit of the shirt.
            c.Fill(0, y, kExampleW, y + 1, Rgb{45, 45, 45});  // the knit
        }
    }
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            const int x = 14 + col * 36, y = 10 + row * 32;
            c.Fill(x, y, x + 22, y + 22, kWhite);
            // The colour square is the same size as the white one. An offset of 0 covers it
            // exactly; an offset of 3 leaves a 3-pixel white edge along the top and left.
            const int d = good ? 0 : 3;
            c.Fill(x + d, y + d, x + 22 + d, y + 22 + d, kColour);
        }
    }
    return c;
}

// Three same-colour patterns at -1, 0 and +1: 0 is even.
Canvas HeadPositionExample() {
    Canvas c(kExampleW, kExampleH);
    for (int i = 0; i < 3; ++i) {
        const int x = 8 + i * 50;
        c.Text(x + 12, 8, Signed(i - 1), kInk);
        // Shifts of 2, 0 and 2 under the labels -1, 0 and +1, with the tick beneath the middle
        // one.
        FiringPattern(c, x, 20, 44, 90, std::abs(i - 1) * 2);
    }
    c.Tick(66, 120);
    return c;
}

// Stripes printed in one carriage direction; banding shows as uneven gaps.
Canvas FeedExample(std::string_view direction, bool good) {
    Canvas c(kExampleW, kExampleH);
    c.Text(6, 6, direction, kInk, 2);
    c.Frame(6, 26, 154, 132, kInk);
    int y = 30;
    for (int i = 0; y < 126; ++i) {
        c.Fill(10, y, 150, y + 3, kColour);
        // Good stripes repeat every 8 pixels, giving twelve from y 30 to y 118. Bad ones step 6,
        // 6, 13, so every third gap is wide.
        y += good ? 8 : (i % 3 == 2 ? 13 : 6);
    }
    if (good) {
        c.Tick(132, 4);
    } else {
        c.Cross(134, 5);
    }
    return c;
}

// Draw accepts only the ids listed here, and each width and height is the size its scene's canvas
// is built at.
constexpr Picture kPictures[] = {
    {182, "white paper, landscape, front centre (colour heads)", kPageW, kPageH},
    {183, "panel and Print button, white paper landscape", kPageW, kPageH},
    {184, "alignment on a shirt, white showing", kExampleW, kExampleH},
    {185, "alignment on a shirt, no white showing", kExampleW, kExampleH},
    {186, "alignment on black paper, white showing", kExampleW, kExampleH},
    {187, "black paper, landscape, front centre (alignment)", kPageW, kPageH},
    {188, "panel and Print button, black paper landscape", kPageW, kPageH},
    {189, "alignment on black paper, no white showing", kExampleW, kExampleH},
    {190, "transparency sheet, front right (special heads)", kPageW, kPageH},
    {191, "panel and Print button, transparency sheet", kPageW, kPageH},
    {192, "same-colour heads: -1, 0, +1, 0 even", kExampleW, kExampleH},
    {194, "colour heads: -4 to +4, 0 even", kExampleW, kExampleH},
    {195, "firing: patterns 1 to 9, 2 smoothest", kExampleW, kExampleH},
    {196, "firing: good result", kExampleW, kExampleH},
    {197, "firing: bad result", kExampleW, kExampleH},
    {198, "panel and Print button, black paper", kPageW, kPageH},
    {199, "white paper, portrait, front right (colour heads)", kPageW, kPageH},
    {200, "panel and Print button, white paper", kPageW, kPageH},
    {201, "black paper, portrait, front right (white heads)", kPageW, kPageH},
    {202, "shirt on the platen (alignment)", kPageW, kPageH},
    {203, "panel and Print button, shirt", kPageW, kPageH},
    {205, "white paper, landscape, front centre (platen rolling)", kPageW, kPageH},
    {206, "panel and Print button, white paper landscape (platen rolling)", kPageW, kPageH},
    {207, "platen rolling, forward pass", kExampleW, kExampleH},
    {208, "platen rolling, reverse pass", kExampleW, kExampleH},
    {209, "platen rolling, forward pass, banding", kExampleW, kExampleH},
    {210, "platen rolling, reverse pass, banding", kExampleW, kExampleH},
    {211, "platen rolling, forward pass, even", kExampleW, kExampleH},
    {212, "platen rolling, reverse pass, even", kExampleW, kExampleH},
};

Canvas Scene(std::uint16_t id) {
    // Draw calls this only for ids in kPictures, so the default case is reached only by 212.
    switch (id) {
        case 182:
        case 205:
            return Placement(Subject::Landscape);
        case 183:
        case 206:
            return Printing(Subject::Landscape);
        case 184:
            return AlignmentExample(false, true);
        case 185:
            return AlignmentExample(true, true);
        case 186:
            return AlignmentExample(false, false);
        case 187:
            return Placement(Subject::BlackLandscape);
        case 188:
            return Printing(Subject::BlackLandscape);
        case 189:
            return AlignmentExample(true, false);
        case 190:
            return Placement(Subject::FilmSheet);
        case 191:
            return Printing(Subject::FilmSheet);
        case 192:
            return HeadPositionExample();
        case 194:
            return ColourExample();
        case 195:
            return FiringExample();
        case 196:
            return FiringJudged(true);
        case 197:
            return FiringJudged(false);
        case 198:
            return Printing(Subject::BlackSheet);
        case 199:
            return Placement(Subject::WhiteSheet);
        case 200:
            return Printing(Subject::WhiteSheet);
        case 201:
            return Placement(Subject::BlackSheet);
        case 202:
            return Placement(Subject::Shirt);
        case 203:
            return Printing(Subject::Shirt);
        case 207:
            return FeedExample("FWD", true);
        case 208:
            return FeedExample("RVS", true);
        case 209:
            return FeedExample("FWD", false);
        case 210:
            return FeedExample("RVS", false);
        case 211:
            return FeedExample("FWD", true);
        default:
            return FeedExample("RVS", true);
    }
}

}  // namespace

std::span<const Picture> Pictures() {
    // The span views the static table, so it stays valid for the life of the program.
    return kPictures;
}

std::vector<std::uint8_t> Draw(std::uint16_t id) {
    // A linear search; an id not in the table, such as 193 or 0, gives an empty vector.
    const auto known = std::find_if(std::begin(kPictures), std::end(kPictures),
                                    [id](const Picture& p) { return p.id == id; });
    if (known == std::end(kPictures)) {
        return {};
    }
    return Scene(id).Bmp();
}

}  // namespace maintenancebitmaps
