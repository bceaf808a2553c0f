// The engine handle: one page from open to close, driving the stages in page order.
#include "imgprcs/engine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "imgprcs/driver_files.h"
#include "imgprcs/engine_codes.h"

struct ImgProcessParam {
    ImgJobParams job{};
    ImgProcessSettings settings{};
    std::vector<imgprcs::ChannelDescriptor> channels;
    std::int32_t totalLayers = 0;
    std::int32_t channelCount = 0;
    std::int32_t pageWidth = 0;
    std::int32_t rasterWidth = 0;
    std::int32_t halftoneLineWidth = 0;

    // Declared before the stages, which use it: it goes after them.
    std::unique_ptr<imgprcs::WorkerPool> workers;
    std::unique_ptr<imgprcs::BandCore> band;
    std::unique_ptr<imgprcs::PageOutput> output;
    std::unique_ptr<imgprcs::PreviewBuilder> preview;
    std::unique_ptr<imgprcs::MaskSource> mask;

    bool failed = false;
    std::int32_t storedError = 0;
    bool ended = false;
    bool rasterLoaded = false;

    std::int32_t bandHeight = 0;
    std::unique_ptr<std::uint8_t[]> rgbBuffer;   // RGBA entry only
    std::unique_ptr<std::uint8_t[]> maskBuffer;  // with a mask source or the RGBA entry
    std::unique_ptr<imgprcs::LineSet> separated;
    // Two of each, so that a band is halftoned while the next one is ordered and the one
    // before it is written.
    std::array<std::unique_ptr<imgprcs::LineSet>, 2> ordered;
    std::array<std::unique_ptr<imgprcs::LineSet>, 2> halftoned;
    std::vector<const imgprcs::LineOrderingData*> bandLines;  // room for every halftoned line

    // A band in flight: which set of `ordered` or `halftoned` holds it (-1: none).
    struct Pending {
        int set = -1;
        std::int32_t height = 0;
        std::int32_t lineOption = 0;
    };
    Pending toHalftone;  // ordered, waiting for the halftone stage
    Pending toWrite;     // halftoned, waiting for the writer
};

namespace imgprcs {

namespace {

std::int32_t PlaneCount(const ImgProcessSettings& s) {
    return s.printMode.whiteInk != 0 ? 5 : 4;
}

// Output lines per band line, doubled: 2 (one each), 3 (alternately one and two), 4 (two each).
std::int32_t LineFactor(std::int32_t verticalCode) {
    return verticalCode == 0 ? 2 : (verticalCode == 4 ? 3 : 4);
}

PageContext ContextOf(const ImgProcessParam& h, void* context, WriteCallback callback) {
    PageContext c;
    c.job = &h.job;
    c.settings = &h.settings;
    c.pageWidth = h.pageWidth;
    c.rasterWidth = h.rasterWidth;
    c.halftoneLineWidth = h.halftoneLineWidth;
    c.channels = h.channels;
    c.totalLayers = h.totalLayers;
    c.context = context;
    c.callback = callback;
    c.workers = h.workers.get();
    return c;
}

// Releases every stage in the order transfer reader, preview, output, band core: the first
// negative result, else 0.
std::int32_t ReleaseStages(ImgProcessParam& h) {
    std::int32_t result = kOk;
    auto take = [&result](std::int32_t r) {
        if (result == kOk && r < 0) {
            result = r;
        }
    };
    if (h.mask) {
        take(h.mask->Release());
        h.mask.reset();
    }
    if (h.preview) {
        take(h.preview->Release());
        h.preview.reset();
    }
    if (h.output) {
        take(h.output->Release());
        h.output.reset();
    }
    if (h.band) {
        take(h.band->Release());
        h.band.reset();
    }
    return result;
}

// Feeds the raw ink raster named by the settings through the band core into the first channel.
std::int32_t LoadRaster(ImgProcessParam& h) {
    const std::optional<std::string_view> name = TerminatedText(h.settings.rasterPath);
    if (!name) {
        return kErrRasterFile;
    }
    const std::int32_t width = h.settings.rasterWidth;
    const std::int32_t rows = h.settings.rasterRows;
    if (width < 1 || width > h.rasterWidth || rows < 0) {
        return kErrRasterFile;
    }
    std::int32_t code = kOk;
    UniqueFile file = OpenDriverFile(*name, kErrRasterFile, code);
    if (!file) {
        return kErrRasterFile;
    }
    const std::size_t rowBytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(PlaneCount(h.settings));
    std::unique_ptr<std::uint8_t[]> row(new (std::nothrow) std::uint8_t[rowBytes]);
    if (!row) {
        return kErrRasterFile;
    }
    for (std::int32_t i = 0; i < kRasterPageLines; ++i) {
        const std::uint8_t* given = nullptr;
        if (i < rows) {
            if (std::fread(row.get(), 1, rowBytes, file.get()) != rowBytes) {
                return kErrRasterFile;  // a short file is refused, not padded
            }
            given = row.get();
        }
        bool ready = false;
        std::int32_t r = h.band->HalftoneRasterLine(given, i, width, ready);
        if (r < 0) {
            return r;
        }
        if (ready && h.channelCount > 0) {
            r = h.output->WriteLine(0, h.band->OutputLine(), h.job.lineOption);
            if (r < 0) {
                return r;
            }
        }
    }
    h.rasterLoaded = true;
    return kOk;
}

std::int32_t SetUpPage(const Stages& stages, ImgProcessParam& h, void* context,
                       WriteCallback callback) {
    if (stages.makeWorkers) {
        h.workers = stages.makeWorkers();
    }
    ImgProcessSettings& s = h.settings;
    if (s.applyAutoSetting != 0) {
        if (!stages.applyAutoSetting) {
            return kErrMissingAutoSetting;
        }
        const std::int32_t r = stages.applyAutoSetting(h.job, s);
        if (r < 0) {
            return r;
        }
    }
    const auto lineWidth = HalftoneLineWidth(h.pageWidth, s.halftoneType, s.horizontalClass);
    const auto rasterWidth = RasterLineWidth(h.pageWidth, s.rasterMode, s.horizontalClass);
    if (!lineWidth || !rasterWidth) {
        return kErrOpenArgument;
    }
    h.halftoneLineWidth = *lineWidth;
    h.rasterWidth = *rasterWidth;

    ChannelConfig config;
    std::int32_t r = ConfigureChannels(h.job, s, config);
    if (r < 0) {
        return r;
    }
    // The caller's callback takes streams 0 to 3: refuse a page that would need a fifth.
    if (WriterCount(static_cast<std::int32_t>(config.channels.size()), s.outputArrangement) >
        kMaxStreams) {
        return kErrTooManyStreams;
    }
    h.channels = std::move(config.channels);
    h.totalLayers = config.totalLayers;
    h.channelCount = static_cast<std::int32_t>(h.channels.size());
    const PageContext page = ContextOf(h, context, callback);

    if (!stages.makeBandCore) {
        return kErrMissingBandCore;
    }
    r = kOk;
    h.band = stages.makeBandCore(page, r);
    if (r < 0) {
        return r;
    }
    if (!h.band) {
        return kErrMissingBandCore;
    }
    if (!stages.makePageOutput) {
        return kErrOpenNoOutput;
    }
    h.output = stages.makePageOutput(page, r);
    if (r < 0) {
        return r;
    }
    if (!h.output) {
        return kErrOpenNoOutput;
    }
    if (s.outputArrangement != 0) {
        if (!stages.makePreview) {
            return kErrMissingPreview;
        }
        h.preview = stages.makePreview(page, r);
        if (r < 0) {
            return r;
        }
        if (!h.preview) {
            return kErrMissingPreview;
        }
    }
    if (s.transferMode == 1) {
        h.channelCount = 0;  // the page makes a transfer file; nothing is printed
    }
    r = h.output->BeginPage(h.channelCount);
    if (r < 0) {
        return r;
    }
    if (s.rasterMode != 0 && s.rasterPath[0] != '\0') {
        r = LoadRaster(h);
        if (r < 0) {
            return r;
        }
    }
    if (s.transferMode == 2) {
        const auto file = ResolveTransferFileField(s.transferPath);
        if (!file || !stages.openMask) {
            return kErrMissingTransferReader;
        }
        h.mask = stages.openMask(page, *file, r);
        if (r < 0) {
            return r;
        }
        if (!h.mask) {
            return kErrMissingTransferReader;
        }
    }
    return kOk;
}

// Runs a stage's work where an escaping exception would end the process (on a worker).
template <class Work>
std::int32_t Guarded(Work work) {
    try {
        return work();
    } catch (...) {
        return kErrLineSetNoMemory;
    }
}

// The halftoned lines of a band (`height` band lines) to the output, together, so that the
// output can compress their rows in one batch.
std::int32_t WriteBand(ImgProcessParam& h, const LineSet& halftoned, std::int32_t height,
                       std::int32_t lineOption) {
    const std::size_t outLines = static_cast<std::size_t>(height) *
                                 static_cast<std::size_t>(LineFactor(h.settings.verticalCode)) / 2;
    h.bandLines.clear();
    for (std::size_t i = 0; i < outLines; ++i) {
        const LineOrderingData& line = halftoned[i];
        if (line.Skip()) {
            continue;
        }
        h.bandLines.push_back(&line);
    }
    return h.output->WriteLines(h.channelCount, h.bandLines, lineOption);
}

// A new band's work: preview, separation and line ring into the given set of `ordered`.
using FreshBand = std::function<std::int32_t(LineSet& ordered)>;

// One step of the band pipeline: the band waiting for the writer is written on the calling
// thread (the callback runs nowhere else) while, on the workers, the band waiting for the
// halftone is halftoned and `fresh` (when given) is separated and ordered. The first failure in
// page order, else 0.
std::int32_t Advance(ImgProcessParam& h, const FreshBand* fresh, std::int32_t freshHeight,
                     std::int32_t freshOption) {
    const ImgProcessParam::Pending write = h.toWrite;
    const ImgProcessParam::Pending halftone = h.toHalftone;
    const int halftoneInto = halftone.set < 0 ? -1 : (write.set == 0 ? 1 : 0);
    const int orderInto = fresh == nullptr ? -1 : (halftone.set == 0 ? 1 : 0);
    std::int32_t written = kOk, halftoned = kOk, ordered = kOk;
    {
        WorkerPool::Group group(h.workers.get());
        if (fresh != nullptr) {
            group.Run([&] { ordered = Guarded([&] { return (*fresh)(*h.ordered[orderInto]); }); });
        }
        if (halftone.set >= 0) {
            group.Run([&] {
                halftoned = Guarded([&] {
                    return h.band->HalftoneStage(*h.ordered[halftone.set],
                                                 *h.halftoned[halftoneInto], halftone.height,
                                                 h.settings.verticalCode);
                });
            });
        }
        if (write.set >= 0) {
            written = Guarded([&] {
                return WriteBand(h, *h.halftoned[write.set], write.height, write.lineOption);
            });
        }
        group.Wait();
    }
    h.toWrite = {halftoneInto, halftone.height, halftone.lineOption};
    h.toHalftone = {orderInto, freshHeight, freshOption};
    return written < 0 ? written : (halftoned < 0 ? halftoned : ordered);
}

// Halftones and writes the bands in flight.
std::int32_t FinishBands(ImgProcessParam& h) {
    while (h.toWrite.set >= 0 || h.toHalftone.set >= 0) {
        const std::int32_t r = Advance(h, nullptr, 0, 0);
        if (r < 0) {
            return r;
        }
    }
    return kOk;
}

// Grows the band buffers to `height` rows; shorter bands reuse them. The bands in flight are
// finished before their sets go.
std::int32_t EnsureBandBuffers(ImgProcessParam& h, std::int32_t requested, bool rgba) {
    const bool needMask = h.mask || rgba;
    if (requested <= h.bandHeight && (!rgba || h.rgbBuffer) && (!needMask || h.maskBuffer)) {
        return kOk;
    }
    std::int32_t r = FinishBands(h);
    if (r < 0) {
        return r;
    }
    // Buffers never shrink, and a band of the other entry point gets what it needs as well.
    const std::int32_t height = std::max(requested, h.bandHeight);
    const bool keepRgb = h.rgbBuffer != nullptr;
    h.separated.reset();
    h.ordered = {};
    h.halftoned = {};
    h.rgbBuffer.reset();
    h.maskBuffer.reset();
    h.bandHeight = 0;
    const std::size_t pixels =
        static_cast<std::size_t>(h.pageWidth) * static_cast<std::size_t>(height);
    if (needMask || keepRgb) {
        h.maskBuffer.reset(new (std::nothrow) std::uint8_t[pixels]());
        if (!h.maskBuffer) {
            return kErrLineSetNoMemory;
        }
    }
    if (rgba || keepRgb) {
        h.rgbBuffer.reset(new (std::nothrow) std::uint8_t[pixels * 3]());
        if (!h.rgbBuffer) {
            return kErrLineSetNoMemory;
        }
    }
    const std::int32_t planes = PlaneCount(h.settings);
    const auto lines = static_cast<std::size_t>(height);
    const auto outLines = static_cast<std::size_t>(height) *
                          static_cast<std::size_t>(LineFactor(h.settings.verticalCode)) / 2;
    h.separated = LineSet::Create(lines, h.pageWidth, planes, true);
    bool made = h.separated != nullptr;
    for (std::size_t i = 0; i < 2; ++i) {
        h.ordered[i] = LineSet::Create(lines, h.pageWidth, planes, true);
        h.halftoned[i] = LineSet::Create(outLines, h.halftoneLineWidth, planes, false);
        made = made && h.ordered[i] && h.halftoned[i];
    }
    if (!made) {
        h.separated.reset();
        h.ordered = {};
        h.halftoned = {};
        return kErrLineSetNoMemory;
    }
    try {
        h.bandLines.reserve(outLines);
    } catch (const std::bad_alloc&) {
        return kErrLineSetNoMemory;
    }
    h.bandHeight = height;
    return kOk;
}

std::int32_t RunBand(ImgProcessParam& h, const std::uint8_t* rows, const BandInfoHeader* header,
                     std::int32_t firstLine, std::int32_t lineOption, std::int32_t solidSeparation,
                     bool rgba) {
    if (h.ended || header == nullptr || header->biWidth != h.pageWidth || header->biHeight <= 0 ||
        header->biHeight > kMaxBandHeight) {
        return kErrBandHeader;
    }
    const std::int32_t height = header->biHeight;
    std::int32_t r = EnsureBandBuffers(h, height, rgba);
    if (r < 0) {
        return r;
    }
    const std::size_t pixels =
        static_cast<std::size_t>(h.pageWidth) * static_cast<std::size_t>(height);
    const std::uint8_t* rgb = rows;
    const std::uint8_t* mask = nullptr;
    if (rgba) {
        if (rows == nullptr) {
            std::memset(h.rgbBuffer.get(), 0, pixels * 3);
            std::memset(h.maskBuffer.get(), 0, pixels);
        } else {
            for (std::size_t i = 0; i < pixels; ++i) {
                std::memcpy(&h.rgbBuffer[3 * i], &rows[4 * i], 3);
                h.maskBuffer[i] = rows[4 * i + 3];
            }
        }
        rgb = rows == nullptr ? nullptr : h.rgbBuffer.get();
        mask = h.maskBuffer.get();
    } else if (h.mask) {
        r = h.mask->ReadBand(h.pageWidth, firstLine, height, h.maskBuffer.get());
        if (r < 0) {
            return r;
        }
        mask = h.maskBuffer.get();
    }
    // The caller's rows are read before this call returns; the band's later stages run in
    // the calls that follow, or at the page end.
    const FreshBand fresh = [&](LineSet& ordered) {
        std::int32_t code = kOk;
        if (h.preview) {
            code = h.preview->AddBand(rgb, mask, h.pageWidth, height, firstLine);
            if (code < 0) {
                return code;
            }
        }
        code = h.band->ColourStage(rgb, mask, firstLine, height, *h.separated, solidSeparation);
        if (code < 0) {
            return code;
        }
        return h.band->RingStage(*h.separated, ordered, height);
    };
    return Advance(h, &fresh, height, lineOption);
}

std::int32_t RunEndPage(ImgProcessParam& h, std::int32_t lineOption) {
    std::int32_t r = FinishBands(h);
    if (r < 0) {
        return r;
    }
    bool done = false;
    r = h.band->StartFlush(done);
    if (r < 0) {
        return r;
    }
    // Flushed lines expand as the band's lines do: vertical code 0 one output line each,
    // 4 alternately one and two, any other two.
    std::int32_t flushed = 0;
    while (!done) {
        r = h.band->FlushStep(done);
        if (r < 0) {
            return r;
        }
        const std::int32_t vc = h.settings.verticalCode;
        const std::int32_t times = vc == 0 ? 1 : (vc == 4 ? (flushed % 2 == 0 ? 1 : 2) : 2);
        ++flushed;
        for (std::int32_t t = 0; t < times; ++t) {
            bool halftonedLine = false;
            r = h.band->HalftoneFlushLine(halftonedLine);
            if (r < 0) {
                return r;
            }
            if (halftonedLine) {
                const LineOrderingData* line = &h.band->OutputLine();
                r = h.output->WriteLines(h.channelCount, {&line, 1}, lineOption);
                if (r < 0) {
                    return r;
                }
            }
        }
    }
    return h.output->EndPage(h.channelCount, h.preview.get());
}

}  // namespace

bool IsInvalidHandle(const ImgProcessParam* handle) {
    return handle == nullptr || handle == ZN_INVALID_HANDLE;
}

ImgProcessParam* OpenPage(const Stages& stages, const ImgJobParams& job,
                          const ImgProcessSettings* settings, std::int32_t pageWidth, void* context,
                          WriteCallback callback, std::int32_t* error) {
    std::int32_t scratch = 0;
    std::int32_t& err = error != nullptr ? *error : scratch;
    err = kOk;
    if (settings == nullptr || callback == nullptr || pageWidth < 1 || pageWidth > kMaxPageWidth) {
        err = kErrOpenArgument;
        return ZN_INVALID_HANDLE;
    }
    std::unique_ptr<ImgProcessParam> h(new (std::nothrow) ImgProcessParam());
    if (!h) {
        err = kErrOpenNoMemory;
        return ZN_INVALID_HANDLE;
    }
    h->job = job;
    std::memcpy(&h->settings, settings, sizeof h->settings);
    h->pageWidth = pageWidth;
    std::int32_t r;
    try {
        r = SetUpPage(stages, *h, context, callback);
    } catch (const std::bad_alloc&) {
        r = kErrOpenNoMemory;
    } catch (...) {
        r = kErrOpenArgument;
    }
    if (r < 0) {
        // Nothing more is written for a page that failed to open.
        ReleaseStages(*h);
        err = r;
        return ZN_INVALID_HANDLE;
    }
    return h.release();
}

std::int32_t ProcessBand(ImgProcessParam* handle, const std::uint8_t* rows,
                         const BandInfoHeader* header, std::int32_t firstLine,
                         std::int32_t lineOption, std::int32_t solidSeparation, bool rgba) {
    if (IsInvalidHandle(handle)) {
        return kErrBandBadHandle;
    }
    ImgProcessParam& h = *handle;
    if (h.failed) {
        return h.storedError;
    }
    if (h.rasterLoaded) {
        return kOk;  // the page came from the raw raster at open
    }
    std::int32_t r;
    try {
        r = RunBand(h, rows, header, firstLine, lineOption, solidSeparation, rgba);
    } catch (...) {
        r = kErrLineSetNoMemory;
    }
    if (r < 0) {
        h.failed = true;
        h.storedError = r;
    }
    return r;
}

std::int32_t EndPage(ImgProcessParam* handle, std::int32_t lineOption) {
    if (IsInvalidHandle(handle)) {
        return kErrEndPageBadHandle;
    }
    ImgProcessParam& h = *handle;
    if (h.failed || h.ended) {
        return kOk;
    }
    h.ended = true;
    std::int32_t r;
    try {
        r = RunEndPage(h, lineOption);
    } catch (...) {
        r = kErrLineSetNoMemory;
    }
    if (r < 0) {
        // A page whose trailer failed gets no job end either.
        h.failed = true;
        h.storedError = r;
    }
    return r;
}

std::int32_t ClosePage(ImgProcessParam* handle) {
    if (IsInvalidHandle(handle)) {
        return kErrCloseBadHandle;
    }
    std::unique_ptr<ImgProcessParam> h(handle);
    std::int32_t jobEnd = kOk;
    try {
        // Bands still in flight go out first, as they would have before the job end.
        if (!h->failed && !h->ended && h->band && h->output) {
            jobEnd = FinishBands(*h);
            h->failed = jobEnd < 0;
        }
        if (!h->failed && h->channelCount > 0) {
            jobEnd = h->output->EndJob(h->channelCount);
        }
    } catch (...) {
        jobEnd = kErrOpenNoOutput;
    }
    std::int32_t released = kOk;
    try {
        released = ReleaseStages(*h);
    } catch (...) {
        released = kBandBlock.first;
    }
    return released < 0 ? released : jobEnd;
}

PageOutput* OutputOf(ImgProcessParam* handle) {
    return IsInvalidHandle(handle) ? nullptr : handle->output.get();
}

std::int32_t PageWidthOf(const ImgProcessParam* handle) {
    return IsInvalidHandle(handle) ? 0 : handle->pageWidth;
}

const ImgProcessSettings* SettingsOf(const ImgProcessParam* handle) {
    return IsInvalidHandle(handle) ? nullptr : &handle->settings;
}

std::int32_t ChannelCountOf(const ImgProcessParam* handle) {
    return IsInvalidHandle(handle) ? 0 : handle->channelCount;
}

}  // namespace imgprcs
