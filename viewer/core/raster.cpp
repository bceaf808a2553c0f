// Graphics blocks, raster rows and layer planes: each block becomes a plane pair at preview
// resolution, every decoded row adds its dot coverage to them, and a Total layer sums them all.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/bytes.h"
#include "printformat/format.h"
#include "scan.h"
#include "viewer_codes.h"

namespace viewer {
namespace {

// Describes one raster-row code: the name appended to diagnostics, the offset added to error
// codes, and the plane component it feeds.
struct Channel {
    const char* name;
    int offset;
    int slot;  // colour component 0..3, or the white channel 0..3, -1 for every channel
};

// The raster-row codes, from the first set's slot 0 to the second white layer.
constexpr Channel kChannels[znp::kCodeRasterWhite2 - znp::kCodeRasterFirst + 1] = {
    {"K", -1300, 3},
    {"Y", -1200, 2},
    {"C", -1000, 0},
    {"M", -1100, 1},
    {"W1", -1400, 3},
    {"W4", -1700, 2},
    {"W3", -1600, 0},
    {"W2", -1500, 1},
    {"W5", -1800, 3},
    {"W8", -2100, 2},
    {"W7", -2000, 0},
    {"W6", -1900, 1},
    {"W4ch Normal", -2200, -1},
    {"W4ch Reverse", -2300, -1},
};

// The command must lie between kCodeRasterFirst and kCodeRasterWhite2, since it indexes kChannels
// directly.
const Channel& ChannelOf(int command) {
    return kChannels[command - znp::kCodeRasterFirst];
}
// The reader shows every code from the second set on as white.
bool IsWhite(int command) {
    // The two W4ch codes come after the second set's start, so they count as white too.
    return command >= znp::kCodeRasterSecond;
}

// Dot weight of one raster byte: 256 per one-bit dot; two-bit sizes summed, 12 giving 2048.
constexpr std::array<std::uint16_t, 256> Weights(bool twoBit) {
    // Two-bit example: 0xFF sums 12 and weighs 2048, while 0x01 gives 1 * 2048 / 12 = 170 after
    // integer division. One-bit example: 0x0F has four dots, giving 1024.
    std::array<std::uint16_t, 256> w{};
    for (int b = 0; b < 256; ++b) {
        int sum = 0;
        if (twoBit) {
            for (int k = 0; k < 8; k += 2) {
                sum += (b >> k) & 3;
            }
            w[static_cast<std::size_t>(b)] = static_cast<std::uint16_t>(sum * 2048 / 12);
        } else {
            for (int k = 0; k < 8; ++k) {
                sum += (b >> k) & 1;
            }
            w[static_cast<std::size_t>(b)] = static_cast<std::uint16_t>(sum * 256);
        }
    }
    return w;
}
// Both tables are built at compile time. Both top out at 2048, so a byte of full dots weighs the
// same at either depth.
constexpr auto kOneBit = Weights(false);
constexpr auto kTwoBit = Weights(true);

// Adds without wrapping: a pixel struck by more rows than the format expects stays at the top.
inline void AddSaturated(std::uint16_t& v, std::uint16_t w) {
    // The sum is taken in unsigned int so it cannot wrap. For example, 40 rows of 2048 make 81920,
    // which is stored as 0xFFFF.
    const unsigned sum = unsigned{v} + w;
    v = static_cast<std::uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
}

// into[i] = min(16384, into[i] + from[i]); eight values at a time where the processor has SSE2
// (min(x, c) is x - saturating(x - c) there, as it has no unsigned 16-bit minimum).
void AddClamped(std::uint16_t* into, const std::uint16_t* from, std::size_t n) {
    // i is shared by both loops, so the scalar loop covers the n % 8 remainder, or every element
    // when SSE2 is absent.
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i full = _mm_set1_epi16(static_cast<short>(kFullCoverage));
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(into + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        // The saturating add keeps the sum at or below 65535 before the clamp. For example, 17000
        // minus the saturating 17000 - 16384 = 616 gives 16384; below 16384 the subtraction is 0.
        const __m128i sum = _mm_adds_epu16(a, b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into + i),
                         _mm_sub_epi16(sum, _mm_subs_epu16(sum, full)));
    }
#endif
    for (; i < n; ++i) {
        const unsigned sum = unsigned{into[i]} + from[i];
        into[i] = static_cast<std::uint16_t>(sum > kFullCoverage ? kFullCoverage : sum);
    }
}

template <class T>
T* Zeroed(std::size_t count) {
    // A count of zero still requests one element. calloc returns zeroed memory, or null on
    // failure, which every caller tests.
    return static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

}  // namespace

bool CZnpFile::ClaimPlaneBytes(std::size_t bytes) {
    // The check is written as a subtraction from the limit so that planeBytes_ + bytes cannot
    // overflow. On refusal the tally is unchanged.
    if (bytes > planeLimit_ || planeBytes_ > planeLimit_ - bytes) {
        return false;
    }
    planeBytes_ += bytes;
    return true;
}

// Command 89 maps to "C" with offset -1000, so Fail(-79) becomes -1079 and the diagnostic ends in
// "overflow raw raster. C".
int CZnpFile::AppendChannelSuffix(int command, int code) {
    const Channel& c = ChannelOf(command);
    diagnostic_ += c.name;
    return code + c.offset;
}

int CZnpFile::BeginGraphics(Scan& s, const std::uint8_t* p) {
    namespace gs = znp::graphics_start;
    if (s.inBlock) {
        return Fail(kErrOpenBlock, "graphics start without graphics end");
    }
    // A depth-5 block with no white, coming after a plane while the job is still one-bit, is
    // opened but ignored. It gets no layer entries and no plane, and its rows are consumed but
    // never drawn.
    if (p[At(gs::kDepth)] == 5 && p[At(gs::kWhiteCode)] == 0 && planeCount_ > 0 &&
        job_.colourDepth == 0 && job_.whiteDepth == 0) {
        job_.skipBlock = 1;
        s.inBlock = true;
        return 0;
    }
    job_.blockWhiteValue = p[At(gs::kWhiteCode)];
    if (p[At(gs::kWhiteCode)] != 0) {
        job_.whiteModeCharacter = p[At(gs::kWhiteMode)];
    }
    // One plane and one layer entry stay free for the Total layer.
    if (static_cast<std::size_t>(planeCount_) + 2 > planeCapacity_) {
        return Fail(kErrTooManyPlanes, "too many graphics blocks");
    }
    if (layerKinds_.size() + p[At(gs::kRepeats)] + 1 > layerCapacity_) {
        return Fail(kErrTooManyLayers, "too many layers");
    }
    // Bit 1 marks white and bit 0 marks colour, plus 16 times the layer-kind byte. A white-only
    // block gives 2 and a colour block gives 1.
    const int kind = (p[At(gs::kWhiteCode)] != 0 ? 2 : 0) +
                     (p[At(gs::kCarriesColour)] != 0 ? 1 : 0) + 16 * p[At(gs::kLayerKind)];
    // Every repeat points at the same plane, planeCount_, which EndGraphics will fill. Zero
    // repeats adds no entries.
    for (int i = 0; i < p[At(gs::kRepeats)]; ++i) {
        layerPlanes_.push_back(planeCount_);
        layerKinds_.push_back(kind);
    }
    job_.xResolution = hv::bytes::LoadBE16(p + At(gs::kHorizontalDpi));
    job_.yResolution = hv::bytes::LoadBE16(p + At(gs::kVerticalDpi));
    // x of 600 gives 0 whatever y is. Otherwise y selects 600 → 3 or 900 → 2, and any other y
    // falls back to print quality: 0 → 4, 2 → 5, anything else → 1.
    if (job_.xResolution == 600) {
        job_.resolutionIndex = 0;
    } else if (job_.yResolution == 600) {
        job_.resolutionIndex = 3;
    } else if (job_.yResolution == 900) {
        job_.resolutionIndex = 2;
    } else {
        job_.resolutionIndex = job_.printQuality == 0 ? 4 : job_.printQuality == 2 ? 5 : 1;
    }
    if (p[At(gs::kDirection)] > 1) {
        return Fail(-44, "illegal raster direction command");
    }
    // Direction 0 makes ReadRasterRow count lines up from the bottom plane row; direction 1 counts
    // down from row 0.
    s.direction = p[At(gs::kDirection)];
    s.rowPosition = 0;
    // PackBits is assumed at every block start, so a compression record must come after the
    // graphics start to change it.
    s.compression = 1;
    if ((job_.inkFlags & 0xF0) == 0 || p[At(gs::kCarriesColour)] != 0) {
        job_.multiPass = p[At(gs::kPasses)];
        if (job_.inkLayout == 3 && ((p[At(gs::kPasses)] == 2 && job_.printQuality == 0) ||
                                    (p[At(gs::kPasses)] == 10 && job_.printQuality == 2))) {
            job_.multiPass = 0;
        }
    }
    // The size-2 entry is the one before this block's last entry; with repeats above 1, it is this
    // block's own entry.
    if (p[At(gs::kLayerPause)] != 0 && layerKinds_.size() >= 2) {
        if (p[At(gs::kWhiteCode)] != 0 && (layerKinds_[layerKinds_.size() - 2] & 0x0F) != 1) {
            job_.twoLayerWhite = p[At(gs::kLayerPause)];
            job_.twoLayerInterval = p[At(gs::kLayerInterval)];
        } else {
            job_.pause = p[At(gs::kLayerPause)];
            job_.pauseInterval = p[At(gs::kLayerInterval)];
        }
    }
    // Depth 5 gives colour 1 and white 1; 0xF0 gives 0 and 0, so its high bits have no effect.
    job_.colourDepth = p[At(gs::kDepth)] & 3;
    job_.whiteDepth = (p[At(gs::kDepth)] >> 2) & 3;
    if ((p[At(gs::kWhiteSteps)] & 1) != 0) {
        // For example, an interval of 30 falls in the 26-45 band and gives 2.
        job_.doublePrinting = p[At(gs::kLayerInterval)] <= 25   ? 1
                              : p[At(gs::kLayerInterval)] <= 45 ? 2
                              : p[At(gs::kLayerInterval)] <= 70 ? 3
                                                                : 4;
    }
    // Bits 1 to 4 of the byte, so 6 << 1 gives 6.
    job_.whiteAmountIndex = (p[At(gs::kWhiteSteps)] >> 1) & 15;
    // PrepareGrid runs after the depths are stored, because the grid width depends on them.
    const int rc = PrepareGrid(s);
    if (rc == 0) {
        // The white flag is set only on success; AllocatePlanes reads it later to decide whether
        // to make a white plane.
        planeWhite_[static_cast<std::size_t>(planeCount_)] = p[At(gs::kWhiteCode)] != 0;
        s.inBlock = true;
    }
    return rc;
}

// Every row of the largest grid is one a line-feed record's 16-bit line (8 lines a row) can
// reach, so no plane row is made that the job's records could never fill.
static_assert(kMaxPlatenHeightInches * 150 <= 65536 / 8);

int CZnpFile::PrepareGrid(Scan& s) {
    const bool twoBit = job_.colourDepth != 0 || job_.whiteDepth != 0;
    if (!s.row) {
        // The grid is fixed by the first block: 300 raster bytes and 150 rows per inch.
        if (!(job_.platenWidth >= 0 && job_.platenWidth <= kMaxPlatenWidthInches &&
              job_.platenHeight >= 0 && job_.platenHeight <= kMaxPlatenHeightInches)) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "platen of %.0f x %.0f inches, larger than any printer's %.0f x %.0f",
                          static_cast<double>(job_.platenWidth),
                          static_cast<double>(job_.platenHeight),
                          static_cast<double>(kMaxPlatenWidthInches),
                          static_cast<double>(kMaxPlatenHeightInches));
            return Fail(kErrPlatenTooLarge, text);
        }
        // One inch gives 300 raster bytes and 150 rows. width_ is 300 for two-bit, or ceil(300 /
        // 8) * 4 = 152 for one-bit; a two-inch platen gives 600 and 300.
        rowCapacity_ = static_cast<std::size_t>(static_cast<int>(job_.platenWidth * 1200) / 4);
        height_ = static_cast<std::size_t>(static_cast<int>(job_.platenHeight * 1200) / 8);
        width_ = twoBit ? (rowCapacity_ + 3) / 4 * 4 : (rowCapacity_ + 7) / 8 * 4;
        // The extra byte goes past rowCapacity_. With nothrow, a failed allocation returns a code
        // rather than throwing.
        s.row.reset(new (std::nothrow) std::uint8_t[rowCapacity_ + 1]);
        if (!s.row) {
            return Fail(kErrRowBuffer, "alloc DIB memory");
        }
        // The claim comes first, so a bitmap over the cap is refused without being allocated.
        if (!ClaimPlaneBytes(Pixels() * 3) ||
            !(bitmap_ = Buffer<std::uint8_t>(Zeroed<std::uint8_t>(Pixels() * 3)))) {
            return Fail(kErrBitmap, "alloc DIB memory");
        }
    }
    // Each later block recomputes the width with its own depth. On one inch, a one-bit block (152)
    // followed by a two-bit block (300) is refused.
    const std::size_t width = twoBit ? (rowCapacity_ + 3) / 4 * 4 : (rowCapacity_ + 7) / 8 * 4;
    if (width != width_) {
        return Fail(kErrWidthChange, "graphics width differs from the first block");
    }
    return 0;
}

// A block's planes are made when its first row lands on the grid: what the memory holds follows
// what the file holds, never what its header claims.
int CZnpFile::AllocatePlanes(std::size_t index) {
    // Later rows of the same block find the planes already made.
    if (colourPlanes_[index]) {
        return 0;
    }
    // The colour plane holds four 16-bit components per pixel. A white plane is added only for a
    // block flagged white.
    if (!ClaimPlaneBytes(Pixels() * 4 * sizeof(std::uint16_t)) ||
        !(colourPlanes_[index] = Buffer<std::uint16_t>(Zeroed<std::uint16_t>(Pixels() * 4)))) {
        return Fail(kErrColourPlane, "alloc DIB memory");
    }
    if (planeWhite_[index] != 0) {
        if (!ClaimPlaneBytes(Pixels() * sizeof(std::uint16_t)) ||
            !(whitePlanes_[index] = Buffer<std::uint16_t>(Zeroed<std::uint16_t>(Pixels())))) {
            return Fail(kErrWhitePlane, "alloc DIB memory");
        }
    }
    return 0;
}

int CZnpFile::ReadRasterRow(Scan& s, int command, std::uint32_t length) {
    if (!s.inBlock) {
        return AppendChannelSuffix(command,
                                   Fail(kErrRowOutsideBlock, "raster outside graphics block "));
    }
    // The skipped and cut pixel counts come before the row's bytes.
    constexpr std::size_t kCounts = znp::raster::kHeaderSize - znp::kRecordHeaderSize;
    std::uint8_t h[kCounts];
    if (length < kCounts || !s.Read(h, kCounts)) {
        return AppendChannelSuffix(command, Fail(-32, "incomplete start command"));
    }
    const bool white = IsWhite(command);
    const int depth = white ? job_.whiteDepth : job_.colourDepth;
    // Pixel counts become raster-byte columns at 8 pixels a byte, doubled only for depth value 1.
    // For example, 80 skipped pixels start at byte 10.
    std::size_t start = hv::bytes::LoadBE16(h + At(znp::raster::kSkipped)) >> 3;
    std::size_t second = hv::bytes::LoadBE16(h + At(znp::raster::kCut)) >> 3;
    if (depth == 1) {
        start *= 2;
        second *= 2;
    }
    const std::size_t n = length - kCounts;
    std::size_t end = 0;
    std::uint8_t* row = s.row.get();
    if (s.compression == 0) {
        // For example, a start of 10 plus 290 bytes just fills 300; adding a cut of 8 pixels (1
        // byte) makes 301, which is refused.
        if (start + second + n > rowCapacity_) {
            return AppendChannelSuffix(command, Fail(-79, "overflow raw raster. "));
        }
        if (!s.Read(row + start, n)) {
            return AppendChannelSuffix(command, Fail(-80, "incomplete raw raster. "));
        }
        end = start + n;
    } else if (s.compression == 1) {
        end = start;
        const int rc = DecodePackBits(s, n, end);
        if (rc != 0) {
            return AppendChannelSuffix(command, rc);
        }
    } else if (!s.Skip(n)) {
        return AppendChannelSuffix(command, Fail(-80, "incomplete raw raster. "));
    }
    // Checked only after decoding, so a skipped block's row is still consumed from the file.
    if (job_.skipBlock != 0) {
        return 0;
    }
    long long y = s.rowPosition / 8;
    if (s.direction == 0) {
        y = static_cast<long long>(height_) - y - 1;
    }
    // Rows that fall outside the grid are dropped without an error.
    if (y < 0 || y >= static_cast<long long>(height_)) {
        return 0;
    }
    const auto& weights = depth != 0 ? kTwoBit : kOneBit;
    // Each raster byte is one pixel, and bytes past width_ are not drawn.
    const std::size_t stop = std::min(end, width_);
    const auto index = static_cast<std::size_t>(planeCount_);
    if (const int rc = AllocatePlanes(index); rc != 0) {
        return rc;
    }
    const std::size_t base = static_cast<std::size_t>(y) * width_;
    const Channel& c = ChannelOf(command);
    if (!white) {
        // The components are interleaved per pixel, and slot picks C 0, M 1, Y 2 or K 3.
        std::uint16_t* px =
            colourPlanes_[index].get() + base * 4 + static_cast<std::size_t>(c.slot);
        for (std::size_t x = start; x < stop; ++x) {
            AddSaturated(px[x * 4], weights[row[x]]);
        }
        return 0;
    }
    std::uint16_t* plane = whitePlanes_[index].get();
    // White rows with a slot count only for the chosen white channel: command 91 (slot 3) lands
    // with whiteChannel 3 but not with 0. The W4ch rows, with slot -1, always land.
    if (plane == nullptr || (c.slot >= 0 && c.slot != job_.whiteChannel)) {
        return 0;
    }
    for (std::size_t x = start; x < stop; ++x) {
        AddSaturated(plane[base + x], weights[row[x]]);
    }
    return 0;
}

// n is the count of payload bytes still unread. pos carries the write column across runs and ends
// as the row's end.
int CZnpFile::DecodePackBits(Scan& s, std::size_t n, std::size_t& pos) {
    std::uint8_t* row = s.row.get();
    while (n > 0) {
        std::uint8_t d = 0;
        if (!s.ReadByte(d)) {
            return Fail(-81, "incomplete compress raster. ");
        }
        // Repeat runs write 257 - d copies: 0xFE gives 3, 0xFF gives 2 and 0x80 gives 129.
        if (d >= 128) {
            // A repeat control with no value byte left ends the row without an error; the control
            // byte has already been consumed.
            if (n < 2) {
                break;
            }
            std::uint8_t v = 0;
            if (!s.ReadByte(v)) {
                return Fail(-82, "incomplete compress repeat raster. ");
            }
            const std::size_t count = 257u - d;
            // For example, a start of 299 plus a repeat of 2 exceeds 300.
            if (pos + count > rowCapacity_) {
                return Fail(-83, "overflow compress repeat raster. ");
            }
            std::memset(row + pos, v, count);
            pos += count;
            n -= 2;
        } else {
            const std::size_t count = std::size_t{d} + 1;
            if (pos + count > rowCapacity_) {
                return Fail(-84, "overflow compress raw raster. ");
            }
            // A literal run never reaches past its own record.
            if (count + 1 > n || !s.Read(row + pos, count)) {
                return Fail(-85, "incomplete compress raw raster. ");
            }
            pos += count;
            n -= count + 1;
        }
    }
    return 0;
}

namespace {

// Stretches a plane of `comp` values per pixel to the grid. Rows are taken in print order from
// the edge where the block's first line lies, so the stretch keeps that edge in place.
void Stretch(std::uint16_t* plane, std::size_t comp, std::size_t width, std::size_t height,
             int direction, int xres, int yres) {
    if (plane == nullptr || width == 0 || height == 0) {
        return;
    }
    // Only three resolution pairs are stretched, so 600 x 1200 and 1200 x 1200 are left as they
    // are. 600 x 600 doubles both axes, 1200 x 600 doubles rows, and 1200 x 900 spreads rows by
    // 4/3.
    const bool quarter = xres == 600 && yres == 600;
    const bool half = xres == 1200 && yres == 600;
    const bool threeQuarters = xres == 1200 && yres == 900;
    if (!quarter && !half && !threeQuarters) {
        return;
    }
    const std::size_t stride = width * comp;
    std::vector<std::uint16_t> source(stride);
    // Maps print-order index q to a memory row; direction 0 counts from the bottom.
    const auto row = [&](std::size_t q) {
        return plane + (direction == 0 ? height - 1 - q : q) * stride;
    };
    // Highest source rows first: every target row lies at or above its source.
    for (std::size_t q = height; q-- > 0;) {
        const std::size_t first = threeQuarters ? 4 * q / 3 : 2 * q;
        if (first >= height) {
            continue;
        }
        std::copy(row(q), row(q) + stride, source.begin());
        for (std::size_t t = first; t <= first + 1 && t < height; ++t) {
            std::uint16_t* out = row(t);
            if (quarter) {
                for (std::size_t x = 0; x < width; ++x) {
                    // Pixel x takes source pixel x / 2, which doubles the width. The source copy
                    // keeps this correct when out is row(q) itself.
                    std::copy_n(&source[x / 2 * comp], comp, out + x * comp);
                }
            } else {
                std::copy(source.begin(), source.end(), out);
            }
        }
    }
}

}  // namespace

int CZnpFile::EndGraphics(Scan& s) {
    if (!s.inBlock) {
        return Fail(kErrEndWithoutStart, "graphics end without graphics start");
    }
    // inBlock is cleared even for a skipped block, which leaves planeCount_ unchanged.
    s.inBlock = false;
    if (job_.skipBlock != 0) {
        job_.skipBlock = 0;
        return 0;
    }
    const auto index = static_cast<std::size_t>(planeCount_);
    std::uint16_t* colour = colourPlanes_[index].get();
    std::uint16_t* white = whitePlanes_[index].get();
    Stretch(colour, 4, width_, height_, s.direction, job_.xResolution, job_.yResolution);
    Stretch(white, 1, width_, height_, s.direction, job_.xResolution, job_.yResolution);
    if (white != nullptr) {
        if (job_.colourDepth != 0 && job_.whiteDepth == 0) {
            // One-bit white beside two-bit colour covers half the bytes of a row.
            for (std::size_t y = 0; y < height_; ++y) {
                std::uint16_t* r = white + y * width_;
                // Descending x reads r[x / 2] before it is overwritten, since x / 2 ≤ x. A 0x0F
                // white byte therefore fills pixels 0 and 1 with 1024.
                for (std::size_t x = width_; x-- > 0;) {
                    r[x] = r[x / 2];
                }
            }
        }
        // The boost turns 1024 into 1077 once truncated.
        double scale = job_.whiteBoost != 0 ? 20.0 / 19.0 : 1.0;
        if (UsesHighlight(job_.whiteModeCharacter)) {
            scale *= HighlightFactor(job_.highlight);
        }
        if (job_.whiteAmountIndex > 0) {
            scale *= AmountFactor(job_.whiteAmountIndex);
        }
        // Values 2 and 3 are clamped before the scale, which may be below 1.
        const bool doubled = job_.blockWhiteValue == 2;
        const bool clamped = doubled || job_.blockWhiteValue == 3;
        for (std::size_t i = 0; i < Pixels(); ++i) {
            double v = doubled ? 2.0 * white[i] : white[i];
            if (clamped) {
                v = std::min(v, double{kFullCoverage});
            }
            white[i] = static_cast<std::uint16_t>(std::min(double{kFullCoverage}, v * scale));
        }
    }
    // Only blocks that were not skipped advance the plane index.
    ++planeCount_;
    return 0;
}

int CZnpFile::BuildTotalLayer() {
    // Uses the slot that the +2 check in BeginGraphics kept free.
    const auto index = static_cast<std::size_t>(planeCount_);
    planeWhite_[index] = job_.inkLayout >= 2;
    // The sum of layers that hold nothing is nothing: it is made only over a layer with rows.
    const bool anything = std::any_of(layerPlanes_.begin(), layerPlanes_.end(), [&](int plane) {
        return colourPlanes_[static_cast<std::size_t>(plane)] != nullptr;
    });
    if (Pixels() != 0 && anything) {
        if (const int rc = AllocatePlanes(index); rc != 0) {
            return rc;
        }
        // Sums per layer entry, so a block listed twice adds twice: white 1024 appears as 2048 in
        // the Total.
        for (const int plane : layerPlanes_) {
            const auto p = static_cast<std::size_t>(plane);
            if (colourPlanes_[p]) {
                AddClamped(colourPlanes_[index].get(), colourPlanes_[p].get(), Pixels() * 4);
            }
            if (whitePlanes_[p] && whitePlanes_[index]) {
                AddClamped(whitePlanes_[index].get(), whitePlanes_[p].get(), Pixels());
            }
        }
    }
    const bool both = (job_.inkFlags & 0xF0) != 0 && (job_.inkFlags & 0x0F) != 0;
    // The Total's entry is appended even when no plane was made. For kinds, inkFlags 0x14 gives 3
    // and 0x10 gives 2.
    layerPlanes_.push_back(planeCount_);
    layerKinds_.push_back(both ? 3 : 2);
    ++planeCount_;
    return 0;
}

}  // namespace viewer
