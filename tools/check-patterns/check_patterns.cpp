#include "check_patterns.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "imgprcs/band/preview.h"
#include "imgprcs/packbits.h"
#include "imgprcs/printdata_format.h"
#include "imgprcs/printdata_writer.h"

namespace checkpatterns {

namespace pd = imgprcs::printdata;

namespace {

constexpr PatternJob kJobs[] = {
    {167, "FIRING CHK COLOR_A", 1},
    {168, "FIRING CHK COLOR_B", 1},
    {169, "FIRING CHK WHITE_A", 1},
    {170, "FIRING CHK WHITE_B", 1},
    {173, "ALIGN CHK", 1},
    {174, "ALIGN CHK", 1},
    {175, "FEEDING PATTERN(1)", 2},
    {176, "FEEDING PATTERN(2)", 2},
    {178, "COLOR ADJUSTMENT", 19},
    {179, "HEAD POSITION ADJUSTMENT_C", 2},
    {180, "HEAD POSITION ADJUSTMENT_W", 2},
};

// Ink slots of the raster rows.
constexpr int kK = 0, kY = 1, kC = 2, kM = 3, kW1 = 4, kW2 = 5;
constexpr int kSlots = 6;
// 600 dots per inch across, 1200 rows per inch down.
constexpr int kDotsPerInch = 600;
constexpr int kRowsPerInch = 1200;
constexpr int kPlatenWidth = 14 * kDotsPerInch;
constexpr int kPlatenHeight = 16 * kDotsPerInch;
// The preview shows one pixel per 8 dots and 16 rows: both 75 per inch.
constexpr int kPreviewX = 8;
constexpr int kPreviewY = 16;

// One graphics block: one bit plane per ink slot.
class Canvas {
  public:
    Canvas(int width, int height)
        : width_(width),
          height_(height),
          rowBytes_((width + 7) / 8),
          bits_(static_cast<std::size_t>(kSlots) * static_cast<std::size_t>(rowBytes_) *
                    static_cast<std::size_t>(height),
                0) {}

    int width() const { return width_; }
    int height() const { return height_; }
    int rowBytes() const { return rowBytes_; }

    // Fills [x0, x1) x [y0, y1), clipped to the canvas.
    void Fill(int slot, int x0, int y0, int x1, int y1) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, width_), y1 = std::min(y1, height_);
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* row = Row(slot, y);
            for (int x = x0; x < x1; ++x) {
                row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    // A placement mark: a cross of two 2-dot lines, `arm` dots each way, centred at (x, y).
    void Cross(int slot, int x, int y, int arm) {
        Fill(slot, x - arm, y - 2, x + arm, y + 2);
        Fill(slot, x - 1, y - 2 * arm, x + 1, y + 2 * arm);
    }
    bool At(int slot, int x, int y) const { return (Row(slot, y)[x / 8] & (0x80 >> (x % 8))) != 0; }
    std::span<const std::uint8_t> RowSpan(int slot, int y) const {
        return {Row(slot, y), static_cast<std::size_t>(rowBytes_)};
    }

  private:
    std::uint8_t* Row(int slot, int y) {
        return bits_.data() + (static_cast<std::size_t>(slot) * static_cast<std::size_t>(height_) +
                               static_cast<std::size_t>(y)) *
                                  static_cast<std::size_t>(rowBytes_);
    }
    const std::uint8_t* Row(int slot, int y) const {
        return const_cast<Canvas*>(this)->Row(slot, y);
    }

    int width_, height_, rowBytes_;
    std::vector<std::uint8_t> bits_;
};

struct Block {
    Canvas canvas;
    std::optional<std::array<std::int8_t, 2>> step;  // the colour-adjustment step record
};

struct Pattern {
    bool white = false;  // any white ink
    std::vector<Block> blocks;
};

// Corner marks the operator lines the print up with.
void PlacementMarks(Canvas& c, int slot) {
    const int arm = 60;
    for (int x : {arm, c.width() - arm}) {
        for (int y : {2 * arm, c.height() - 2 * arm}) {
            c.Cross(slot, x, y, arm);
        }
    }
}

// Nine groups, steps -4 to +4: lines of the upper half straight, of the lower half moved by the
// step; the group whose halves join is the setting.
void VernierRow(Canvas& c, int slot, int top, int rows) {
    const int group = (c.width() - 240) / 9;
    for (int g = 0; g < 9; ++g) {
        const int step = g - 4;
        const int left = 120 + g * group;
        for (int x = left + 16; x + 16 < left + group; x += 24) {
            c.Fill(slot, x, top, x + 2, top + rows / 2);
            c.Fill(slot, x + step, top + rows / 2, x + step + 2, top + rows);
        }
        // A bar under the middle group marks step 0.
        if (step == 0) {
            c.Fill(slot, left + 16, top + rows + 24, left + group - 16, top + rows + 48);
        }
    }
}

Pattern Firing(bool white, bool headB) {
    Pattern p;
    p.white = white;
    Canvas c(4 * kDotsPerInch, 3 * kRowsPerInch / 2);
    PlacementMarks(c, white ? (headB ? kW2 : kW1) : kK);
    const std::vector<int> slots =
        white ? std::vector<int>{headB ? kW2 : kW1} : std::vector<int>{kK, kC, kM, kY};
    const int band = (c.height() - 480) / static_cast<int>(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const int top = 240 + static_cast<int>(i) * band;
        VernierRow(c, slots[i], top, band / 2);
        // A solid patch shows missing nozzles as white streaks.
        c.Fill(slots[i], 120, top + band / 2 + 72, c.width() - 120, top + band - 24);
    }
    p.blocks.push_back({std::move(c), std::nullopt});
    return p;
}

// Nine white squares with a colour cross in each, the cross moved by the step.
Pattern Alignment(int width, int height) {
    Pattern p;
    p.white = true;
    Canvas c(width, height);
    PlacementMarks(c, kK);
    const int cell = (width - 240) / 9;
    const int size = cell * 3 / 4;
    const int top = (height - 2 * size) / 2;
    for (int g = 0; g < 9; ++g) {
        const int step = (g - 4) * 4;
        const int left = 120 + g * cell + (cell - size) / 2;
        c.Fill(kW1, left, top, left + size, top + 2 * size);
        c.Cross(kC, left + size / 2 + step, top + size, size / 4);
    }
    p.blocks.push_back({std::move(c), std::nullopt});
    return p;
}

// Two passes of bands: the second block fills the gaps the first leaves, so a wrong feed
// shows as a light or dark seam.
Pattern Feeding(int bandRows) {
    Pattern p;
    const int width = 6 * kDotsPerInch, height = 2 * kRowsPerInch;
    for (int pass = 0; pass < 2; ++pass) {
        Canvas c(width, height);
        if (pass == 0) {
            PlacementMarks(c, kK);
        }
        for (int y = 240 + pass * bandRows; y + bandRows <= height - 240; y += 2 * bandRows) {
            c.Fill(kK, 120, y, width / 2 - 60, y + bandRows);
            c.Fill(kC, width / 2 + 60, y, width - 120, y + bandRows);
        }
        p.blocks.push_back({std::move(c), std::nullopt});
    }
    return p;
}

// A reference block of four bars, then for every step from -4 to +4 one block per colour head,
// each a stripe of the step's row.
Pattern ColourAdjustment() {
    Pattern p;
    const int width = 6 * kDotsPerInch, height = 4 * kRowsPerInch;
    const int rowPitch = (height - 480) / 9;
    {
        Canvas c(width, height);
        PlacementMarks(c, kK);
        const int slots[] = {kC, kM, kY, kK};
        for (int i = 0; i < 4; ++i) {
            c.Fill(slots[i], 120 + i * 300, 240, 120 + i * 300 + 240, 360);
        }
        p.blocks.push_back({std::move(c), std::nullopt});
    }
    for (int s = -4; s <= 4; ++s) {
        for (int head = 0; head < 2; ++head) {
            Canvas c(width, height);
            const int top = 240 + (s + 4) * rowPitch + 160;
            const int left = head == 0 ? 120 : width / 2;
            // Head A prints the left half, head B the right; a wrong balance shows as a step in
            // density between the halves.
            c.Fill(kC, left, top, left + width / 2 - 120, top + rowPitch / 3);
            c.Fill(kM, left, top + rowPitch / 3, left + width / 2 - 120, top + 2 * rowPitch / 3);
            const auto a = static_cast<std::int8_t>(s);
            p.blocks.push_back(
                {std::move(c), std::array<std::int8_t, 2>{a, static_cast<std::int8_t>(-a)}});
        }
    }
    return p;
}

// The first block prints reference lines with one head, the second lines moved by -4 to +4
// dots with the other.
Pattern HeadPosition(bool white) {
    Pattern p;
    p.white = white;
    const int width = 5 * kDotsPerInch, height = kRowsPerInch;
    const int slot = white ? kW1 : kK;
    const int group = (width - 240) / 9;
    for (int head = 0; head < 2; ++head) {
        Canvas c(width, height);
        if (head == 0) {
            PlacementMarks(c, slot);
        }
        for (int g = 0; g < 9; ++g) {
            const int left = 120 + g * group;
            const int shift = head == 0 ? 0 : g - 4;
            const int top = head == 0 ? 240 : height / 2;
            for (int x = left + 16; x + 16 < left + group; x += 32) {
                c.Fill(slot, x + shift, top, x + shift + 3, top + (height / 2 - 240));
            }
        }
        p.blocks.push_back({std::move(c), std::nullopt});
    }
    return p;
}

std::optional<Pattern> Draw(std::uint16_t id) {
    switch (id) {
        case 167:
        case 168:
            return Firing(false, id == 168);
        case 169:
        case 170:
            return Firing(true, id == 170);
        case 173:
            return Alignment(10 * kDotsPerInch, 4 * kRowsPerInch);
        case 174:
            return Alignment(6 * kDotsPerInch, 2 * kRowsPerInch);
        case 175:
            return Feeding(240);
        case 176:
            return Feeding(120);
        case 178:
            return ColourAdjustment();
        case 179:
            return HeadPosition(false);
        case 180:
            return HeadPosition(true);
        default:
            return std::nullopt;
    }
}

// Every block reduced onto one picture, white ink shown as light grey.
std::vector<std::uint8_t> PreviewPng(const Pattern& p) {
    int width = 0, height = 0;
    for (const Block& b : p.blocks) {
        width = std::max(width, b.canvas.width());
        height = std::max(height, b.canvas.height());
    }
    const int pw = (width + kPreviewX - 1) / kPreviewX;
    const int ph = (height + kPreviewY - 1) / kPreviewY;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph) * 3,
                                  255);
    static constexpr std::array<std::array<std::uint8_t, 3>, kSlots> kInk = {
        {{0, 0, 0}, {255, 230, 0}, {0, 170, 235}, {230, 0, 125}, {200, 200, 200}, {200, 200, 200}}};
    // Later slots paint first so that colour shows over white.
    for (int slot = kSlots - 1; slot >= 0; --slot) {
        for (const Block& b : p.blocks) {
            const Canvas& c = b.canvas;
            for (int y = 0; y < c.height(); y += kPreviewY / 2) {
                for (int x = 0; x < c.width(); x += kPreviewX / 2) {
                    if (c.At(slot, x, y)) {
                        auto* px = &rgb[(static_cast<std::size_t>(y / kPreviewY) *
                                             static_cast<std::size_t>(pw) +
                                         static_cast<std::size_t>(x / kPreviewX)) *
                                        3];
                        std::copy(kInk[static_cast<std::size_t>(slot)].begin(),
                                  kInk[static_cast<std::size_t>(slot)].end(), px);
                    }
                }
            }
        }
    }
    return imgprcs::band::EncodePng(rgb, pw, ph);
}

std::int32_t Collect(const void* data, std::uint32_t length, void* context, std::int32_t pad,
                     std::int32_t /*stream*/, std::int32_t flush) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
    if (flush != 0) {
        return 0;
    }
    const auto* b = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), b, b + length);
    if (pad != 0) {
        out.resize(pd::Padded(out.size()), 0);
    }
    return 0;
}

// One block's rows: a line feed before every row that has dots, each slot's row trimmed of
// empty bytes at both ends and PackBits coded.
std::int32_t WriteRows(pd::StreamWriter& w, const Canvas& c, imgprcs::InkEstimate& dots) {
    std::vector<std::uint8_t> packed(
        imgprcs::PackBitsMaxEncodedSize(static_cast<std::size_t>(c.rowBytes())));
    for (int y = 0; y < c.height(); ++y) {
        bool fed = false;
        for (int slot = 0; slot < kSlots; ++slot) {
            const auto row = c.RowSpan(slot, y);
            const auto first = std::find_if(row.begin(), row.end(), [](auto v) { return v != 0; });
            if (first == row.end()) {
                continue;
            }
            const auto last = std::find_if(row.rbegin(), row.rend(), [](auto v) { return v != 0; });
            const auto skip = static_cast<std::size_t>(first - row.begin());
            const auto cut = static_cast<std::size_t>(last - row.rbegin());
            const auto data = row.subspan(skip, row.size() - skip - cut);
            for (std::uint8_t v : data) {
                dots.sums[static_cast<std::size_t>(3 * slot)] +=
                    static_cast<std::uint64_t>(__builtin_popcount(v));
            }
            const auto n = imgprcs::PackBitsEncode(data, packed);
            if (!n) {
                return -1;
            }
            if (!fed) {
                if (const std::int32_t r = w.WriteLineFeed(static_cast<std::uint16_t>(y)); r < 0) {
                    return r;
                }
                fed = true;
            }
            const auto head = pd::MakeRasterRowHeader(
                *pd::RasterRowCode(slot, false), static_cast<std::uint32_t>(*n),
                static_cast<std::uint16_t>(skip * 8), static_cast<std::uint16_t>(cut * 8));
            const std::int32_t r =
                w.WriteRecord(head, {packed.data(), *n}, pd::kErrRasterWrite, pd::kErrRasterWrite);
            if (r < 0) {
                return r;
            }
        }
    }
    return 0;
}

}  // namespace

std::span<const PatternJob> Jobs() {
    return kJobs;
}

std::vector<std::uint8_t> BuildJob(std::uint16_t id) {
    const auto job = std::find_if(std::begin(kJobs), std::end(kJobs),
                                  [id](const PatternJob& j) { return j.id == id; });
    const auto pattern = Draw(id);
    if (job == std::end(kJobs) || !pattern) {
        return {};
    }
    pd::PageConfig page;
    page.inkMode = pattern->white ? 2 : 0;
    page.whitePrinting = pattern->white ? 1 : 0;
    page.whiteInk = pattern->white ? 1 : 0;
    page.platenName = "14x16";
    page.platenValues = {kPlatenWidth, kPlatenHeight, 0, 0};
    page.compressMode = 1;
    page.copies = 1;
    page.jobName = std::string(job->title);
    // This job's name field is 12 bytes: the title and zeros.
    if (id == 174) {
        page.jobName.resize(11, '\0');
    }
    page.verticalCode = 3;
    page.blackBackground = 1;
    imgprcs::ChannelDescriptor channel;
    channel.carriesColour = 1;
    if (pattern->white) {
        channel.whiteCodeA = 4;
    }

    std::vector<std::uint8_t> out;
    pd::StreamWriter w(&out, &Collect, 0, 0, 0);
    // A fixed job id keeps the generated jobs the same from build to build.
    constexpr std::uint32_t kJobId = 0;
    imgprcs::InkEstimate dots{};
    // The start record counts every block: a reader sizes its planes by it.
    const auto blocks = static_cast<std::size_t>(pattern->blocks.size());
    std::int32_t r = w.BeginPage(page, &channel, blocks, static_cast<std::int32_t>(blocks), kJobId);
    for (std::size_t i = 0; r >= 0 && i < pattern->blocks.size(); ++i) {
        const Block& b = pattern->blocks[i];
        if (i > 0) {
            r = w.WriteRecord(pd::MakeGraphicsStart(w.graphicsPayload()),
                              pd::kErrGraphicsStartWrite);
        }
        if (r >= 0 && b.step) {
            std::array<std::uint8_t, 16> step{};
            const auto head = pd::RecordHeader(0x73, 8);
            std::copy(head.begin(), head.end(), step.begin());
            step[8] = static_cast<std::uint8_t>((*b.step)[0]);
            step[9] = static_cast<std::uint8_t>((*b.step)[1]);
            r = w.WriteRecord(step, pd::kErrGraphicsStartWrite);
        }
        if (r >= 0 && i > 0) {
            r = w.WriteRecord(pd::MakeCompress(1), pd::kErrCompressOnWrite);
        }
        if (r >= 0) {
            r = WriteRows(w, b.canvas, dots);
        }
        if (r >= 0) {
            r = w.WriteGraphicsEnd();
        }
    }
    pd::StreamWriter* const writers[] = {&w};
    if (r >= 0) {
        r = pd::WriteTrailer(&w, writers, &dots, false);
    }
    std::size_t previewBytes = 0;
    if (r >= 0) {
        const auto png = PreviewPng(*pattern);
        r = png.empty() ? -1 : pd::WritePreview(&w, png, previewBytes);
    }
    if (r >= 0) {
        r = pd::WriteJobEnd(&w, writers, 1, previewBytes);
    }
    return r >= 0 ? out : std::vector<std::uint8_t>{};
}

}  // namespace checkpatterns
