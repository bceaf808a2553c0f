#include "check_patterns.h"

#include "pattern.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "imgprcs/band/preview.h"
#include "imgprcs/line_set.h"
#include "imgprcs/printdata_writer.h"
#include "imgprcs/records.h"
#include "printformat/format.h"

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

// 600 dots per inch across, 1200 rows per inch down.
constexpr int kDotsPerInch = 600;
constexpr int kRowsPerInch = 1200;
constexpr int kPlatenWidth = 14 * kDotsPerInch;
constexpr int kPlatenHeight = 16 * kDotsPerInch;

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

// The inks' colours on white, for the preview's drawing; white ink shows as light grey.
constexpr std::array<std::array<std::uint8_t, 3>, kSlots> kInkColours = {
    {{0, 0, 0}, {255, 230, 0}, {0, 170, 235}, {230, 0, 125}, {200, 200, 200}, {200, 200, 200}}};

// Ink slots a block's rows use.
struct SlotUse {
    bool colour = false, white1 = false, white2 = false;
};

SlotUse SlotsOf(const Canvas& c) {
    const auto any = [&c](int slot) {
        for (int y = 0; y < c.height(); ++y) {
            const auto row = c.RowSpan(slot, y);
            if (std::any_of(row.begin(), row.end(), [](std::uint8_t v) { return v != 0; })) {
                return true;
            }
        }
        return false;
    };
    return {any(kK) || any(kY) || any(kC) || any(kM), any(kW1), any(kW2)};
}

// A block's channel: colour when it has colour rows; white codes that say which white layers
// its rows use (one layer, or two when the second layer has rows).
imgprcs::ChannelDescriptor ChannelOf(const SlotUse& use) {
    imgprcs::ChannelDescriptor d;
    d.carriesColour = use.colour ? 1 : 0;
    if (use.white1 || use.white2) {
        d.whiteCodeA = 4;
    }
    if (use.white2) {
        d.whiteCodeB = 5;
        d.whiteCodeCount = 2;
    }
    return d;
}

// The pattern as the preview builder takes a page: RGB rows on the 600-per-inch band grid (two
// canvas rows to one band row), every block drawn over the same place, colour over white ink.
std::vector<std::uint8_t> PreviewPng(const Pattern& p, const ImgJobParams& job,
                                     const ImgProcessSettings& settings, int width) {
    int height = 0;
    for (const Block& b : p.blocks) {
        height = std::max(height, b.canvas.height());
    }
    constexpr int kRowsPerBandRow = kRowsPerInch / kDotsPerInch;
    const int rows = (height + kRowsPerBandRow - 1) / kRowsPerBandRow;
    imgprcs::band::PngPreview preview(job, settings, width);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < rows; ++y) {
        std::fill(rgb.begin(), rgb.end(), std::uint8_t{255});
        // Later slots paint first so that colour shows over white.
        for (int slot = kSlots - 1; slot >= 0; --slot) {
            for (const Block& b : p.blocks) {
                const Canvas& c = b.canvas;
                const auto& ink = kInkColours[static_cast<std::size_t>(slot)];
                for (int sub = 0; sub < kRowsPerBandRow; ++sub) {
                    const int cy = y * kRowsPerBandRow + sub;
                    if (cy >= c.height()) {
                        continue;
                    }
                    const auto row = c.RowSpan(slot, cy);
                    for (std::size_t i = 0; i < row.size(); ++i) {
                        for (int bit = 0; row[i] != 0 && bit < 8; ++bit) {
                            if ((row[i] & (0x80 >> bit)) != 0) {
                                std::copy(ink.begin(), ink.end(),
                                          rgb.begin() + 3 * (8 * static_cast<long>(i) + bit));
                            }
                        }
                    }
                }
            }
        }
        preview.AddBand(rgb.data(), nullptr, width, 1, y);
    }
    return preview.Png();
}

// The spool as the render plug-in joins it: stream 0 in order, every other stream held until
// its flush and then appended whole.
struct Spool {
    std::vector<std::uint8_t> out;
    std::vector<std::vector<std::uint8_t>> held;
};

std::int32_t Collect(const void* data, std::uint32_t length, void* context, std::int32_t pad,
                     std::int32_t stream, std::int32_t flush) {
    auto& spool = *static_cast<Spool*>(context);
    if (stream < 0 || stream >= static_cast<std::int32_t>(pd::kMaxCheckPatternChannels)) {
        return -1;
    }
    if (spool.held.size() <= static_cast<std::size_t>(stream)) {
        spool.held.resize(static_cast<std::size_t>(stream) + 1);
    }
    auto& held = spool.held[static_cast<std::size_t>(stream)];
    if (flush != 0) {
        spool.out.insert(spool.out.end(), held.begin(), held.end());
        held.clear();
        return 0;
    }
    auto& to = stream == 0 ? spool.out : held;
    const auto* b = static_cast<const std::uint8_t*>(data);
    if (length > 0) {
        to.insert(to.end(), b, b + length);
    }
    if (pad != 0) {
        to.resize(pd::Padded(to.size()), 0);
    }
    return 0;
}

// The colour-adjustment step record that opens a block.
std::vector<std::uint8_t> StepRecord(const std::array<std::int8_t, 2>& step) {
    namespace f = znp::adjustment_step;
    std::vector<std::uint8_t> r(f::kSize, 0);
    znp::PutRecordHeader(r.data(), znp::kCodeAdjustmentStep,
                         static_cast<std::uint32_t>(f::kSize - znp::kRecordHeaderSize));
    znp::Put8(r, f::kStep, static_cast<std::uint8_t>(step[0]));
    znp::Put8(r, f::kCounterStep, static_cast<std::uint8_t>(step[1]));
    return r;
}

// Whether a block's two white layers are one picture (or one of them is empty): both are
// written from the one white plane.
bool WhiteLayersAlike(const Canvas& c) {
    bool first = false, second = false, same = true;
    for (int y = 0; y < c.height(); ++y) {
        const auto a = c.RowSpan(kW1, y), b = c.RowSpan(kW2, y);
        const auto inked = [](std::uint8_t v) { return v != 0; };
        first = first || std::any_of(a.begin(), a.end(), inked);
        second = second || std::any_of(b.begin(), b.end(), inked);
        same = same && std::equal(a.begin(), a.end(), b.begin());
    }
    return same || !first || !second;
}

// One block's rows as the engine's lines: the colour planes, and the white plane that both
// white layers read.
std::int32_t WriteBlock(pd::PageWriter& w, std::size_t channel, const Canvas& c,
                        std::int32_t rowBytes) {
    const auto bytes = static_cast<std::size_t>(rowBytes);
    std::vector<std::uint8_t> planes(static_cast<std::size_t>(imgprcs::kMaxPlanes) * bytes);
    imgprcs::LineOrderingData line;
    line.planeCount = imgprcs::kMaxPlanes;
    line.width = rowBytes;
    for (int p = 0; p < imgprcs::kMaxPlanes; ++p) {
        line.planes8[static_cast<std::size_t>(p)] =
            planes.data() + static_cast<std::size_t>(p) * bytes;
    }
    static_assert(imgprcs::kPlaneK == kK && imgprcs::kPlaneY == kY && imgprcs::kPlaneC == kC &&
                  imgprcs::kPlaneM == kM);
    for (int y = 0; y < c.height(); ++y) {
        std::fill(planes.begin(), planes.end(), std::uint8_t{0});
        for (int slot = 0; slot < kSlots; ++slot) {
            const auto row = c.RowSpan(slot, y);
            std::uint8_t* to =
                line.planes8[static_cast<std::size_t>(slot < 4 ? slot : imgprcs::kPlaneWhite)];
            for (std::size_t i = 0; i < row.size(); ++i) {
                to[i] = static_cast<std::uint8_t>(to[i] | row[i]);
            }
        }
        line.SetBlank(
            std::all_of(planes.begin(), planes.end(), [](std::uint8_t v) { return v == 0; }));
        if (const std::int32_t r = w.WriteLine(channel, line, 0); r < 0) {
            return r;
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
    return WritePattern(*job, *pattern);
}

std::vector<std::uint8_t> WritePattern(const PatternJob& job, const Pattern& pattern) {
    for (const Block& b : pattern.blocks) {
        if (!WhiteLayersAlike(b.canvas)) {
            return {};
        }
    }
    ImgJobParams params{};
    params.inkMode = pattern.white ? 2 : 0;
    params.whitePrinting = pattern.white ? 1 : 0;
    imgprcs::SetText(params.platenName, "14x16");
    params.platenValues[0] = kPlatenWidth;
    params.platenValues[1] = kPlatenHeight;
    params.compressMode = znp::kCompressPackBits;
    params.rleThreshold = 99;
    params.copies = 1;
    imgprcs::SetText(params.jobName, job.title);
    params.blackBackground = 1;
    ImgProcessSettings settings{};
    settings.verticalCode = 3;  // 1200 rows per inch
    settings.outputArrangement = znp::kPreviewLast;
    settings.printMode.whiteInk = pattern.white ? 1 : 0;

    int width = 0;
    for (const Block& b : pattern.blocks) {
        width = std::max(width, b.canvas.width());
    }
    pd::PageWriter::Setup setup;
    setup.page = {params, settings, 0};
    setup.rowBytes = (width + 7) / 8;
    setup.planeCount = imgprcs::kMaxPlanes;
    // A fixed job id and time keep the generated jobs the same from build to build.
    setup.now = 0;
    setup.dump = false;
    pd::CheckPatternFraming framing;
    // This job's name field is 12 bytes: the title and zeros.
    framing.jobNameField = job.id == 174 ? 12 : 0;
    for (const Block& b : pattern.blocks) {
        const SlotUse use = SlotsOf(b.canvas);
        setup.channels.push_back(ChannelOf(use));
        framing.secondWhiteLayerOnly.push_back(use.white2 && !use.white1);
        framing.leadRecords.push_back({});
        if (b.step) {
            framing.leadRecords.back().push_back(StepRecord(*b.step));
        }
        setup.totalLayers += setup.channels.back().repeats;
    }
    setup.checkPattern = std::move(framing);
    Spool spool;
    setup.context = &spool;
    setup.callback = &Collect;

    std::unique_ptr<pd::PageWriter> writer;
    std::int32_t r = pd::PageWriter::Open(setup, writer);
    for (std::size_t i = 0; r >= 0 && i < pattern.blocks.size(); ++i) {
        r = WriteBlock(*writer, i, pattern.blocks[i].canvas, setup.rowBytes);
    }
    if (r >= 0) {
        const auto png = PreviewPng(pattern, params, settings, width);
        r = png.empty() ? -1 : writer->EndPage(0, png);
    }
    if (r >= 0) {
        r = writer->EndJob();
    }
    return r >= 0 ? std::move(spool.out) : std::vector<std::uint8_t>{};
}

}  // namespace checkpatterns
