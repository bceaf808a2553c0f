// The band core of a page: colour stage in parts, one per thread, line ring with the outline
// cutter, halftone stage a task per plane (or whole lines in one), and the drain of the ring at the
// page end.
#include "imgprcs/band/line_processor.h"

// The halftone headers come first: an enum of theirs names a member like the codes' kOk.
#include "imgprcs/halftone/halftoner.h"
#include "imgprcs/halftone/outline_cutter.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "imgprcs/colour/config.h"
#include "imgprcs/colour/separation.h"
#include "imgprcs/engine_codes.h"

namespace imgprcs::band {

namespace {

using colour::ColorConverter;
using colour::InkSeparator;

class LineProcessor final : public BandCore {
  public:
    static std::unique_ptr<LineProcessor> Create(const PageContext& page, Options options,
                                                 std::int32_t& code);

    std::int32_t ColourStage(const std::uint8_t* rgb, const std::uint8_t* mask,
                             std::int32_t firstLine, std::int32_t height, LineSet& separated,
                             std::int32_t solidSeparation) override;
    std::int32_t RingStage(LineSet& separated, LineSet& ordered, std::int32_t height) override;
    std::int32_t HalftoneStage(LineSet& ordered, LineSet& halftoned, std::int32_t height,
                               std::int32_t verticalCode) override;
    std::int32_t StartFlush(bool& done) override;
    std::int32_t FlushStep(bool& done) override;
    std::int32_t HalftoneFlushLine(bool& halftoned) override;
    std::int32_t HalftoneRasterLine(const std::uint8_t* row, std::int32_t index, std::int32_t width,
                                    bool& ready) override;
    const LineOrderingData& OutputLine() const override { return (*output_)[0]; }
    std::int32_t Release() override;

  private:
    LineProcessor() = default;
    std::int32_t SeparateRange(const std::uint8_t* rgb, std::size_t rowStride,
                               const std::uint8_t* mask, LineSet& lines, std::int32_t from,
                               std::int32_t to, std::int32_t solidSeparation, int thread);
    std::int32_t SeparateParts(const std::uint8_t* rgb, std::size_t rowStride,
                               const std::uint8_t* mask, std::int32_t height, LineSet& lines,
                               std::int32_t solidSeparation);
    std::int32_t WhiteBand(const std::uint8_t* mask, std::int32_t height, LineSet& separated,
                           std::int32_t solidSeparation);
    template <class Entry>
    std::int32_t Order(Entry entry, LineSet& ordered, LineSet& halftoned, std::int32_t height,
                       std::int32_t verticalCode, std::int32_t& counter);
    void AdvanceRead() {
        if (++readPos_ == ringSize_) {
            readPos_ = 0;
        }
    }

    std::unique_ptr<InkSeparator> separator_;
    HalftonerPtr halftoner_;
    std::unique_ptr<ColorConverter> converter_;
    std::unique_ptr<CutWhiteOutline2> cutter_;
    std::int32_t ringSize_ = 1;
    std::int32_t writePos_ = 0;
    std::int32_t readPos_ = 0;
    std::unique_ptr<LineSet> ring_;
    std::unique_ptr<LineSet> output_;
    std::int32_t pageWidth_ = 0;
    std::int32_t rasterWidth_ = 0;
    std::int32_t halftoneLineWidth_ = 0;
    std::int32_t lineCounter_ = 0;
    std::int32_t flushRemaining_ = -1;
    bool passThrough_ = false;  // no cutter and a ring of one: lines go straight through
    bool grey_ = false;
    bool colour_ = false;
    bool white_ = false;
    WorkerPool* workers_ = nullptr;
    StageTimes* times_ = nullptr;
    double* Time(double StageTimes::*stage) const {
        return times_ == nullptr ? nullptr : &(times_->*stage);
    }
    // Grey copies of the rows, one per conversion thread: the caller's rows stay untouched.
    std::array<std::vector<std::uint8_t>, colour::kColourThreads> greyRows_;
    // A null band's rows: one white row, and its separation kept for the next null band
    // without a mask (`whiteSolid_` the solidSeparation it was made with, -1 none yet).
    std::vector<std::uint8_t> whiteRow_;
    std::unique_ptr<LineSet> whiteLine_;
    std::int64_t whiteSolid_ = -1;
};

std::unique_ptr<LineProcessor> LineProcessor::Create(const PageContext& page, Options options,
                                                     std::int32_t& code) {
    code = kOk;
    if (page.job == nullptr || page.settings == nullptr || page.pageWidth < 1 ||
        page.rasterWidth < 1 || page.halftoneLineWidth < 1) {
        code = kErrNoMemory;
        return nullptr;
    }
    std::unique_ptr<LineProcessor> p(new (std::nothrow) LineProcessor);
    if (!p) {
        code = kErrNoMemory;
        return nullptr;
    }
    p->pageWidth_ = page.pageWidth;
    p->rasterWidth_ = page.rasterWidth;
    p->halftoneLineWidth_ = page.halftoneLineWidth;
    p->workers_ = page.workers;
    p->times_ = options.times;

    ImgProcessSettings settings = *page.settings;
    PrintModeRecord& mode = settings.printMode;
    const bool whiteInk = mode.whiteInk != 0;
    if (whiteInk && mode.whiteMode == 3) {
        p->grey_ = true;  // white without colour: the rows are separated as grey
        mode.whiteMode = 1;
    }
    const colour::ColourConfig config = colour::MakeColourConfig(settings, *page.job);
    code = InkSeparator::Create(config, page.pageWidth, 0, p->grey_, p->separator_);
    if (code < 0) {
        return nullptr;
    }
    const std::int32_t planes = whiteInk ? 5 : 4;

    // The cutter decides the ring: its reach is the delay between a line's add and its finish.
    p->cutter_ = MakeOutlineCutter(mode, page.rasterWidth);
    if (!p->cutter_) {
        code = kErrRingNoMemory;
        return nullptr;
    }
    const std::int32_t reach = whiteInk ? p->cutter_->Reach() : 0;
    if (reach > 0) {
        p->ringSize_ = 2 * reach + 1;
        p->readPos_ = -(reach + 1);
    }
    p->passThrough_ =
        reach == 0 && dynamic_cast<const NullCutWhiteOutline2*>(p->cutter_.get()) != nullptr;

    HalftoneConfig hc;
    hc.type = settings.halftoneType;
    hc.horizontalClass = settings.horizontalClass;
    hc.rasterMode = settings.rasterMode;
    hc.lineWidth = page.rasterWidth;
    hc.whiteInk = whiteInk;
    hc.customHalftone = settings.customHalftone;
    if (const auto path = TerminatedText(settings.customHalftonePath)) {
        hc.customHalftonePath = std::string(*path);
    }
    std::vector<std::int32_t> carries, whiteA;
    for (const ChannelDescriptor& c : page.channels) {
        carries.push_back(c.carriesColour);
        whiteA.push_back(c.whiteCodeA);
    }
    SetHalftoneGroups(hc, carries.data(), whiteA.data(), static_cast<int>(carries.size()));
    std::int32_t hcode = kOk;
    Halftoner* h = CreateHalftoner(hc, &hcode);
    if (h == HalftonerFailure() || h == nullptr || hcode < 0) {
        code = hcode < 0 ? hcode : kErrHalftonerNoMemory;
        return nullptr;
    }
    p->halftoner_.reset(h);

    p->ring_ =
        LineSet::Create(static_cast<std::size_t>(p->ringSize_), page.rasterWidth, planes, true);
    p->output_ = LineSet::Create(1, page.halftoneLineWidth, planes, false);
    if (!p->ring_ || !p->output_) {
        code = kErrRingNoMemory;
        return nullptr;
    }
    // A slot the page never filled (a page shorter than the reach) drains as a blank line.
    for (LineOrderingData& line : p->ring_->lines()) {
        line.SetBlank(true);
    }
    code = ColorConverter::Create(config, p->converter_);
    if (code < 0) {
        return nullptr;
    }
    if (p->grey_) {
        for (auto& row : p->greyRows_) {
            row.assign(static_cast<std::size_t>(page.pageWidth) * 3, 0);
        }
    }
    p->colour_ = page.job->inkMode != 1;
    p->white_ = whiteInk;
    return p;
}

// Whether any plane of a separated line has ink; ORs runs of values, so that the loop
// vectorises and a line with ink stops early.
bool CarriesInk(const LineOrderingData& line) {
    constexpr std::size_t kRun = 256;
    for (int p = 0; p < line.planeCount; ++p) {
        const std::span<std::uint16_t> plane = line.Write16(p);
        for (std::size_t i = 0; i < plane.size(); i += kRun) {
            const std::size_t end = std::min(plane.size(), i + kRun);
            unsigned ink = 0;
            for (std::size_t j = i; j < end; ++j) {
                ink |= plane[j];
            }
            if (ink != 0) {
                return true;
            }
        }
    }
    return false;
}

std::int32_t LineProcessor::SeparateRange(const std::uint8_t* rgb, std::size_t rowStride,
                                          const std::uint8_t* mask, LineSet& lines,
                                          std::int32_t from, std::int32_t to,
                                          std::int32_t solidSeparation, int thread) {
    const auto width = static_cast<std::size_t>(pageWidth_);
    for (std::int32_t a = from; a < to; ++a) {
        const std::uint8_t* row = rgb + static_cast<std::size_t>(a) * rowStride;
        std::int32_t r = colour::SetRow(separator_.get(), row, thread);
        if (r < 0) {
            return r;
        }
        if (grey_) {
            std::uint8_t* grey = greyRows_[static_cast<std::size_t>(thread)].data();
            GreyRow(row, grey, pageWidth_);
            row = grey;
        }
        LineOrderingData& line = lines[static_cast<std::size_t>(a)];
        line.SetBlank(false);
        const std::uint8_t* maskRow =
            mask == nullptr ? nullptr : mask + static_cast<std::size_t>(a) * width;
        r = colour::SeparateLine(converter_.get(), row, maskRow, pageWidth_, &line, 0,
                                 solidSeparation, separator_.get(), thread);
        if (r < 0) {
            return r;
        }
        // A line without ink is blank, as a null band's lines are: the halftone passes both by
        // alike, so which white rows the host sends as pixels and which as null bands moves no
        // dot, and no time goes into lines that print nothing.
        line.SetBlank(!CarriesInk(line));
    }
    return kOk;
}

std::int32_t LineProcessor::ColourStage(const std::uint8_t* rgb, const std::uint8_t* mask,
                                        std::int32_t /*firstLine*/, std::int32_t height,
                                        LineSet& separated, std::int32_t solidSeparation) {
    const StageTimer timer(Time(&StageTimes::colour));
    if (height < 0 || static_cast<std::size_t>(height) > separated.size() ||
        separated.width() != pageWidth_) {
        return kErrLineCopyMismatch;
    }
    if (rgb == nullptr) {
        return WhiteBand(mask, height, separated, solidSeparation);
    }
    return SeparateParts(rgb, static_cast<std::size_t>(pageWidth_) * 3, mask, height, separated,
                         solidSeparation);
}

// A null band is a band with nothing drawn: its lines are the white rows' lines (blank where
// white carries no ink), so that where the host cuts its bands moves no dot.
std::int32_t LineProcessor::WhiteBand(const std::uint8_t* mask, std::int32_t height,
                                      LineSet& separated, std::int32_t solidSeparation) {
    if (whiteRow_.empty()) {
        whiteRow_.assign(static_cast<std::size_t>(pageWidth_) * 3, 0xFF);
    }
    if (mask != nullptr) {
        return SeparateParts(whiteRow_.data(), 0, mask, height, separated, solidSeparation);
    }
    if (whiteSolid_ != solidSeparation) {
        whiteSolid_ = -1;
        if (!whiteLine_) {
            whiteLine_ = LineSet::Create(1, separated.width(), separated.planeCount(), true);
            if (!whiteLine_) {
                return kErrRingNoMemory;
            }
        }
        const std::int32_t r =
            SeparateRange(whiteRow_.data(), 0, nullptr, *whiteLine_, 0, 1, solidSeparation, 0);
        if (r < 0) {
            return r;
        }
        whiteSolid_ = solidSeparation;
    }
    for (std::int32_t i = 0; i < height; ++i) {
        const std::int32_t r = CopyLine(&separated[static_cast<std::size_t>(i)], &(*whiteLine_)[0]);
        if (r < 0) {
            return r;
        }
    }
    return kOk;
}

// One part per thread of the page (at most one per conversion slot of the separator), so that
// the band's separation is not the longest task of a pipeline step; rows `rowStride` bytes
// apart. Rows are separated alone, so the parts do not change a value.
std::int32_t LineProcessor::SeparateParts(const std::uint8_t* rgb, std::size_t rowStride,
                                          const std::uint8_t* mask, std::int32_t height,
                                          LineSet& lines, std::int32_t solidSeparation) {
    std::array<std::int32_t, colour::kColourThreads> results{};
    const int threads = workers_ == nullptr ? 1 : workers_->workers() + 1;
    const int parts = std::clamp(threads, 1, colour::kColourThreads);
    {
        WorkerPool::Group group(workers_);
        for (int t = 0; t < parts; ++t) {
            const std::int32_t from = height * t / parts;
            const std::int32_t to = height * (t + 1) / parts;
            group.Run([&, t, from, to] {
                results[static_cast<std::size_t>(t)] =
                    SeparateRange(rgb, rowStride, mask, lines, from, to, solidSeparation, t);
            });
        }
        group.Wait();
    }
    for (const std::int32_t r : results) {
        if (r < 0) {
            return r;
        }
    }
    return kOk;
}

std::int32_t LineProcessor::RingStage(LineSet& separated, LineSet& ordered, std::int32_t height) {
    const StageTimer timer(Time(&StageTimes::ring));
    if (height < 0 || static_cast<std::size_t>(height) > separated.size() ||
        static_cast<std::size_t>(height) > ordered.size()) {
        return kErrLineCopyMismatch;
    }
    std::int32_t result = kOk;
    if (passThrough_) {
        // Nothing to cut: the ring's one slot would hold each line only within this loop.
        for (std::int32_t i = 0; i < height; ++i) {
            LineOrderingData& out = ordered[static_cast<std::size_t>(i)];
            result = CopyLine(&out, &separated[static_cast<std::size_t>(i)]);
            if (result < 0) {
                return result;
            }
            out.SetSkip(false);
        }
        return kOk;
    }
    for (std::int32_t i = 0; i < height; ++i) {
        const LineOrderingData& in = separated[static_cast<std::size_t>(i)];
        LineOrderingData& slot = (*ring_)[static_cast<std::size_t>(writePos_)];
        if (!in.Blank()) {
            result = CopyLine(&slot, &in);
            if (result < 0) {
                return result;
            }
            slot.SetBlank(false);
            cutter_->AddLine(&slot);
        } else {
            slot.SetBlank(true);
            cutter_->AddLine(nullptr);
        }
        writePos_ = (writePos_ + 1) % ringSize_;
        AdvanceRead();
        LineOrderingData& out = ordered[static_cast<std::size_t>(i)];
        if (readPos_ >= 0) {
            LineOrderingData& ready = (*ring_)[static_cast<std::size_t>(readPos_)];
            cutter_->FinishLine(&ready);
            result = CopyLine(&out, &ready);
            if (result < 0) {
                return result;
            }
            out.SetSkip(false);
        } else {
            out.SetBlank(true);
            out.SetSkip(true);
        }
    }
    return result;
}

// Output lines of input line i: 1 (vertical code 0), 1 or 2 alternately (4), else 2.
std::int32_t LinesFor(std::int32_t verticalCode, std::int32_t i) {
    if (verticalCode == HVQ9_VERTICAL_600) {
        return 1;
    }
    if (verticalCode == HVQ9_VERTICAL_900) {
        return i % 2 == 1 ? 2 : 1;
    }
    return 2;
}

template <class Entry>
std::int32_t LineProcessor::Order(Entry entry, LineSet& ordered, LineSet& halftoned,
                                  std::int32_t height, std::int32_t verticalCode,
                                  std::int32_t& counter) {
    std::size_t k = 0;
    for (std::int32_t i = 0; i < height; ++i) {
        LineOrderingData& in = ordered[static_cast<std::size_t>(i)];
        const auto produced = static_cast<std::size_t>(LinesFor(verticalCode, i));
        if (k + produced > halftoned.size()) {
            return kErrLineCopyMismatch;
        }
        const bool skip = in.Skip();
        const bool blank = in.Blank();
        for (std::size_t p = 0; p < produced; ++p) {
            halftoned[k + p].SetSkip(skip);
            halftoned[k + p].SetBlank(blank);
        }
        if (!blank) {
            for (std::size_t p = 0; p < produced; ++p) {
                const std::int32_t r = entry(&in, &halftoned[k + p], counter);
                if (r < 0) {
                    return r;
                }
                ++counter;
            }
        }
        k += produced;
    }
    return kOk;
}

std::int32_t LineProcessor::HalftoneStage(LineSet& ordered, LineSet& halftoned, std::int32_t height,
                                          std::int32_t verticalCode) {
    const StageTimer timer(Time(&StageTimes::halftone));
    if (height < 0 || static_cast<std::size_t>(height) > ordered.size()) {
        return kErrLineCopyMismatch;
    }
    // One task per plane, or one for the whole line; each task walks the band's lines in order
    // with its own copy of the line counter. The dots are the same either way.
    struct Task {
        int plane;  // kWholeLine, kHalves or a plane
        std::int32_t counter;
        std::int32_t result;
    };
    constexpr int kWholeLine = -1;
    constexpr int kHalves = -2;
    std::array<Task, kHalftonePlanes> tasks{};
    std::size_t n = 0;
    // A halftone whose whole line in one pass takes much less processor time than its planes
    // apart runs as one task on any number of threads: matrix diffusion's pass over five planes
    // takes about a quarter of the processor time of its five plane tasks and hardly longer than
    // the longest of them, since each plane is one serial chain down the page (page benchmark).
    if (HalftoneOnePassCheaper(halftoner_.get())) {
        tasks[n++] = {kWholeLine, lineCounter_, kOk};
    } else {
        // A plane alone takes about half a pair's time (page benchmark), so planes go apart.
        // The four colour planes side by side (weighted noise) take about half the processor
        // time of their four tasks but twice the time of one, and each plane is a serial chain
        // down the page: on fewer threads than planes they go as one task beside white, which
        // saves processor time; on more, apart, which keeps the page's time.
        if (white_) {
            tasks[n++] = {4, lineCounter_, kOk};
        }
        const int threads = workers_ == nullptr ? 1 : workers_->workers() + 1;
        const bool halves =
            colour_ && threads < kHalftonePlanes && HalftoneHalvesTogetherCheaper(halftoner_.get());
        if (halves) {
            tasks[n++] = {kHalves, lineCounter_, kOk};
        }
        for (int plane = 0; colour_ && !halves && plane < 4; ++plane) {
            tasks[n++] = {plane, lineCounter_, kOk};
        }
    }
    {
        WorkerPool::Group group(workers_);
        for (std::size_t i = 0; i < n; ++i) {
            Task& t = tasks[i];
            group.Run([&, &t = t] {
                Halftoner* h = halftoner_.get();
                const auto entry = [&](LineOrderingData* in, LineOrderingData* out,
                                       std::int32_t line) {
                    if (t.plane == kWholeLine) {
                        return HalftoneLine(h, in, out, line);
                    }
                    if (t.plane == kHalves) {
                        return HalftoneColourHalves(h, in, out, line);
                    }
                    return HalftonePlane(h, t.plane, in, out, line);
                };
                t.result = Order(entry, ordered, halftoned, height, verticalCode, t.counter);
            });
        }
        group.Wait();
    }
    // Every task counts the same lines.
    if (n > 0) {
        lineCounter_ = tasks[n - 1].counter;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (tasks[i].result < 0) {
            return tasks[i].result;
        }
    }
    return kOk;
}

std::int32_t LineProcessor::StartFlush(bool& done) {
    flushRemaining_ = (ringSize_ - 1) / 2;
    done = flushRemaining_ == 0;
    return kOk;
}

std::int32_t LineProcessor::FlushStep(bool& done) {
    done = false;
    if (flushRemaining_ < 1) {
        return kErrFlushEmpty;
    }
    cutter_->AddLine(nullptr);
    AdvanceRead();
    if (readPos_ < 0) {
        return kOk;
    }
    cutter_->FinishLine(&(*ring_)[static_cast<std::size_t>(readPos_)]);
    --flushRemaining_;
    done = flushRemaining_ == 0;
    return kOk;
}

std::int32_t LineProcessor::HalftoneFlushLine(bool& halftoned) {
    const StageTimer timer(Time(&StageTimes::halftone));
    halftoned = false;
    if (readPos_ < 0) {
        return kOk;
    }
    LineOrderingData& out = (*output_)[0];
    out.SetSkip(false);
    const std::int32_t r = HalftoneLine(
        halftoner_.get(), &(*ring_)[static_cast<std::size_t>(readPos_)], &out, lineCounter_);
    ++lineCounter_;
    if (r < 0) {
        return r;
    }
    halftoned = true;
    return kOk;
}

std::int32_t LineProcessor::HalftoneRasterLine(const std::uint8_t* row, std::int32_t index,
                                               std::int32_t width, bool& ready) {
    ready = false;
    if (width < 0 || width > rasterWidth_) {
        return kErrLineCopyMismatch;
    }
    LineOrderingData& line = (*ring_)[0];
    std::int32_t r =
        colour::ConvertRasterRow(separator_.get(), row, width, &line, (rasterWidth_ - width) / 2);
    if (r < 0) {
        return r;
    }
    LineOrderingData& out = (*output_)[0];
    out.SetSkip(false);
    r = HalftoneLine(halftoner_.get(), &line, &out, index);
    ready = true;
    return r;
}

std::int32_t LineProcessor::Release() {
    std::int32_t result = kOk;
    if (halftoner_) {
        result = FreeHalftoner(halftoner_.release());
    }
    if (separator_) {
        const std::int32_t r = colour::ReleaseSeparator(separator_);
        if (result == kOk && r < 0) {
            result = r;
        }
    }
    if (converter_) {
        colour::ReleaseConverter(converter_);
    }
    cutter_.reset();
    ring_.reset();
    output_.reset();
    return result;
}

}  // namespace

void GreyRow(const std::uint8_t* in, std::uint8_t* out, std::int32_t pixels) {
    for (std::int32_t x = 0; x < pixels; ++x) {
        const std::size_t i = static_cast<std::size_t>(x) * 3;
        const auto g = static_cast<std::uint8_t>((3 * in[i] + 6 * in[i + 1] + in[i + 2]) / 10);
        out[i] = out[i + 1] = out[i + 2] = g;
    }
}

std::unique_ptr<BandCore> MakeLineProcessor(const PageContext& page, std::int32_t& code,
                                            Options options) {
    try {
        std::unique_ptr<LineProcessor> p = LineProcessor::Create(page, options, code);
        if (!p) {
            if (code >= 0) {
                code = kErrNoMemory;
            }
            return nullptr;
        }
        return p;
    } catch (const std::bad_alloc&) {
        code = kErrNoMemory;
        return nullptr;
    }
}

}  // namespace imgprcs::band
