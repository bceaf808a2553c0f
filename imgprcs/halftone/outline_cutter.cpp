// White-outline cutter over a ring of byte marks.
#include "imgprcs/halftone/outline_cutter.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imgprcs/halftone/noise_diffusion.h"

namespace imgprcs {

namespace {
// Each bare pixel picks one of these cell lists by which neighbours were bare too. kFull is used
// when neither was. kRight is used when the pixel to the left was, since its ellipse is already
// marked and only the cells that ellipse misses are needed. kBottom is used when the pixel above
// was. kCorner is used when both were.
enum List { kFull = 0, kRight = 1, kBottom = 2, kCorner = 3 };
}

// Returns null for a negative radius, a radius above kMaxOutlineRadius, both radii zero, a width
// outside 1..kMaxHalftoneLineWidth, a ring above kMaxOutlineRingBytes, or a failed allocation.
std::unique_ptr<CutWhiteOutline2Impl> CutWhiteOutline2Impl::Create(std::int32_t rx, std::int32_t ry,
                                                                   std::int32_t width,
                                                                   bool colourOnly) {
    if (rx < 0 || ry < 0 || rx > kMaxOutlineRadius || ry > kMaxOutlineRadius ||
        (rx == 0 && ry == 0) || width < 1 || width > kMaxHalftoneLineWidth) {
        return nullptr;
    }
    const std::int32_t reach = std::max(rx, ry);
    // A ring row holds the line plus rx border bytes on each side, rounded up to four: width 10
    // with rx 3 gives (10+6+3)/4*4 = 16 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 2 * rx + 3) / 4 * 4;
    // One row per line from reach above to reach below the line whose pixels are marking, hence
    // 2*reach+1 rows.
    const std::size_t rows = 2 * static_cast<std::size_t>(reach) + 1;
    if (rowBytes * rows > kMaxOutlineRingBytes) {
        return nullptr;
    }
    try {
        std::unique_ptr<CutWhiteOutline2Impl> c(new CutWhiteOutline2Impl);
        c->width_ = width;
        c->rx_ = rx;
        c->ry_ = ry;
        c->reach_ = reach;
        c->colourOnly_ = colourOnly;
        const std::int32_t h = 2 * ry + 1;
        const std::int32_t w = 2 * rx + 1;
        // Bitmap of the ellipse centred at (ry, rx). Cell (i, j) is in when (dx/rx)^2+(dy/ry)^2 <=
        // 1, multiplied through by a2*b2 to stay in integers.
        c->ellipse_.assign(static_cast<std::size_t>(h) * static_cast<std::size_t>(w), 0);
        // 64-bit: the products pass 2^31 from radius 216 on.
        const std::int64_t a2 = static_cast<std::int64_t>(rx) * rx;
        const std::int64_t b2 = static_cast<std::int64_t>(ry) * ry;
        for (std::int32_t i = 0; i < h; ++i) {
            for (std::int32_t j = 0; j < w; ++j) {
                const std::int64_t dx = rx - j;
                const std::int64_t dy = ry - i;
                c->ellipse_[static_cast<std::size_t>(i * w + j)] =
                    b2 * dx * dx + a2 * dy * dy <= a2 * b2 ? 1 : 0;
            }
        }
        // Out of range reads as not set, so a cell on the bitmap's edge always has a free
        // neighbour there.
        auto set = [&](std::int32_t i, std::int32_t j) { return c->EllipseCell(i, j); };
        for (std::int32_t i = 0; i < h; ++i) {
            for (std::int32_t j = 0; j < w; ++j) {
                if (!set(i, j)) {
                    continue;
                }
                const std::pair<std::int32_t, std::int32_t> cell{i - ry, j - rx};
                const bool rightFree = !set(i, j + 1);
                const bool lowerFree = !set(i + 1, j);
                c->lists_[kFull].push_back(cell);
                // Only the right half is tested. Left of the centre, a set cell's right neighbour
                // is nearer the centre and so also set, meaning the ellipse one pixel left covers
                // it. For rx = ry = 1 the five-cell plus gives kRight the offsets (-1,0), (0,1)
                // and (1,0).
                if ((j >= rx && j <= 2 * rx - 1 && rightFree) || j == 2 * rx) {
                    c->lists_[kRight].push_back(cell);
                }
                // The same rule downward: cells above the centre row are covered by the ellipse
                // one line up.
                if ((i >= ry && i <= 2 * ry - 1 && lowerFree) || i == 2 * ry) {
                    c->lists_[kBottom].push_back(cell);
                }
                // Cells that neither shifted ellipse covers; on the last row the lower neighbour
                // is always free, so only the right one is tested.
                const bool cornerBody =
                    i >= ry && i <= 2 * ry - 1 &&
                    ((j >= rx && j <= 2 * rx - 1 && rightFree && lowerFree) || j == 2 * rx);
                const bool cornerLast = i == 2 * ry && j >= rx && j <= 2 * rx && rightFree;
                if (cornerBody || cornerLast) {
                    c->lists_[kCorner].push_back(cell);
                }
            }
        }
        for (int l = 0; l < 4; ++l) {
            c->positions_[l].resize(c->lists_[l].size());
        }
        c->rowBytes_ = rowBytes;
        // The page's top border counts as pixels without white.
        c->ring_.assign(rowBytes * rows, 1);
        c->order_.resize(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            c->order_[r] = static_cast<std::int32_t>(r);
        }
        // flags_[x+1] records whether pixel x was bare on the last line added. flags_[0] is never
        // written and stays 1, so the left border counts as a bare pixel left of pixel 0.
        c->flags_.assign(static_cast<std::size_t>(width) + 2, 1);
        return c;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Row and column count from the bitmap's top-left corner.
bool CutWhiteOutline2Impl::EllipseCell(std::int32_t i, std::int32_t j) const {
    if (i < 0 || j < 0 || i > 2 * ry_ || j > 2 * rx_) {
        return false;
    }
    return ellipse_[static_cast<std::size_t>(i) * static_cast<std::size_t>(2 * rx_ + 1) +
                    static_cast<std::size_t>(j)] != 0;
}

// The offsets already include the row and the rx border, so adding the pixel's column lands on the
// byte of pixel x+dx in the right line's row.
void CutWhiteOutline2Impl::Mark(const std::vector<std::size_t>& positions, std::int32_t x) {
    std::uint8_t* base = ring_.data() + x;
    for (const std::size_t p : positions) {
        base[p] = 1;
    }
}

void CutWhiteOutline2Impl::AddWhite(const std::uint16_t* white) {
    // order_[k] is the ring row of the line k-reach from the one being added. A bare pixel's cell
    // at dy therefore lands in order_[reach+dy], and the cleared newest row belongs to the line
    // reach below.
    const std::size_t rows = order_.size();
    for (std::int32_t& r : order_) {
        // Adding one to every index turns the oldest row into the newest without moving any bytes.
        r = (r + 1) == static_cast<std::int32_t>(rows) ? 0 : r + 1;
    }
    std::uint8_t* newest = ring_.data() + static_cast<std::size_t>(order_[rows - 1]) * rowBytes_;
    std::fill(newest, newest + rowBytes_, std::uint8_t{0});
    // Left and right page borders count as pixels without white.
    std::fill(newest, newest + 2 * rx_, std::uint8_t{1});
    std::fill(newest + width_, newest + width_ + 2 * rx_, std::uint8_t{1});
    if (white == nullptr) {
        // A blank line marks every row, so every line within reach of it is cut wholly, including
        // lines still to be finished.
        std::fill(ring_.begin(), ring_.end(), std::uint8_t{1});
        return;
    }
    // The rotation moved the row of each dy, so the offsets are rebuilt per line.
    for (int l = 0; l < 4; ++l) {
        for (std::size_t k = 0; k < lists_[l].size(); ++k) {
            const auto [dy, dx] = lists_[l][k];
            positions_[l][k] =
                static_cast<std::size_t>(order_[static_cast<std::size_t>(reach_ + dy)]) *
                    rowBytes_ +
                static_cast<std::size_t>(dx + rx_);
        }
    }
    std::uint8_t* flags = flags_.data();
    const auto pixel = [&](std::int32_t x) {
        if (white[x] != 0) {
            flags[x + 1] = 0;
            return;
        }
        // flags[x+1] still holds pixel x of the previous line, while flags[x] already holds pixel
        // x-1 of this one.
        const bool above = flags[x + 1] != 0;
        const bool left = flags[x] != 0;
        Mark(positions_[above ? (left ? kCorner : kBottom) : (left ? kRight : kFull)], x);
        flags[x + 1] = 1;
    };
    std::int32_t x = 0;
#if defined(__SSE2__)
    // Eight pixels with white, as under most of a print, only clear their flags.
    for (; x + 8 <= width_; x += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(white + x));
        // No 16-bit lane equal to zero means all eight pixels have white.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(w, _mm_setzero_si128())) == 0) {
            std::memset(flags + x + 1, 0, 8);
            continue;
        }
        for (std::int32_t k = x; k < x + 8; ++k) {
            pixel(k);
        }
    }
#endif
    for (; x < width_; ++x) {
        pixel(x);
    }
}

void CutWhiteOutline2Impl::FinishWhite(std::uint16_t* white, const std::uint16_t* const* colour) {
    if (white == nullptr) {
        return;
    }
    // order_[0] is the line reach above the one just added. No later line's ellipse reaches it, so
    // its marks are final; the rx offset makes marks[x] pixel x.
    const std::uint8_t* marks =
        ring_.data() + static_cast<std::size_t>(order_[0]) * rowBytes_ + rx_;
    // In colour-only mode the planes that are there; white is cut only under their ink.
    const std::uint16_t* planes[4] = {};
    int planeCount = 0;
    // Outside colour-only mode planeCount stays 0 and the ink test is skipped. In colour-only mode
    // with no full plane, nothing is cut.
    for (int p = 0; p < 4 && colourOnly_ && colour != nullptr; ++p) {
        if (colour[p] != nullptr) {
            planes[planeCount++] = colour[p];
        }
    }
    std::int32_t x = 0;
#if defined(__SSE2__)
    // Eight pixels at a time: a cut pixel is one with white, a mark and, in colour-only mode,
    // ink on some plane.
    const __m128i zero = _mm_setzero_si128();
    for (; x + 8 <= width_; x += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(white + x));
        const __m128i m =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(marks + x)), zero);
        // keep is all ones where there is no mark; ANDing white with it zeroes the marked pixels.
        __m128i keep = _mm_cmpeq_epi16(m, zero);
        if (colourOnly_) {
            __m128i ink = zero;
            for (int p = 0; p < planeCount; ++p) {
                ink = _mm_or_si128(
                    ink, _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[p] + x)));
            }
            keep = _mm_or_si128(keep, _mm_cmpeq_epi16(ink, zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(white + x), _mm_and_si128(w, keep));
    }
#endif
    for (; x < width_; ++x) {
        if (marks[x] == 0) {
            continue;
        }
        if (colourOnly_) {
            bool ink = false;
            for (int p = 0; p < planeCount; ++p) {
                ink = ink || planes[p][x] != 0;
            }
            if (!ink) {
                continue;
            }
        }
        white[x] = 0;
    }
}

// Lines go in page order. After a line is added, the line reach before it can be passed to
// FinishLine.
void CutWhiteOutline2Impl::AddLine(const LineOrderingData* line) {
    if (line == nullptr || line->Blank()) {
        AddWhite(nullptr);
        return;
    }
    const std::span<const std::uint16_t> white = line->Read16(kPlaneWhite);
    if (white.size() < static_cast<std::size_t>(width_)) {
        // A line without a full white plane has no white: every pixel counts as bare.
        std::vector<std::uint16_t> none;  // rare path (mismatched line); never on the hot path
        none.assign(static_cast<std::size_t>(width_), 0);
        AddWhite(none.data());
        return;
    }
    AddWhite(white.data());
}

// Blank lines and lines without a full white plane are left untouched. Colour planes shorter than
// the width count as absent and carry no ink.
void CutWhiteOutline2Impl::FinishLine(LineOrderingData* line) {
    if (line == nullptr || line->Blank()) {
        return;
    }
    const std::span<std::uint16_t> white = line->Write16(kPlaneWhite);
    if (white.size() < static_cast<std::size_t>(width_)) {
        return;
    }
    const std::uint16_t* colour[4] = {};
    for (int p = 0; p < 4; ++p) {
        const std::span<const std::uint16_t> c = line->Read16(p);
        colour[p] = c.size() >= static_cast<std::size_t>(width_) ? c.data() : nullptr;
    }
    FinishWhite(white.data(), colour);
}

std::unique_ptr<CutWhiteOutline2> MakeOutlineCutter(std::int32_t whiteInk, std::int32_t radius1,
                                                    std::int32_t radius2, std::int32_t modeValue48,
                                                    std::int32_t width) {
    // No white ink or no radius gives a cutter whose Reach is 0. The nothrow new yields null if
    // allocation fails.
    if (whiteInk == 0 || (radius1 == 0 && radius2 == 0)) {
        return std::unique_ptr<CutWhiteOutline2>(new (std::nothrow) NullCutWhiteOutline2);
    }
    // A nonzero modeValue48 selects colour-only cutting; radius1 is the horizontal radius and
    // radius2 the vertical one.
    return CutWhiteOutline2Impl::Create(radius1, radius2, width, modeValue48 != 0);
}

std::unique_ptr<CutWhiteOutline2> MakeOutlineCutter(const PrintModeRecord& mode,
                                                    std::int32_t width) {
    return MakeOutlineCutter(mode.whiteInk, mode.outlineRadius1, mode.outlineRadius2,
                             mode.modeValue48, width);
}

}  // namespace imgprcs
