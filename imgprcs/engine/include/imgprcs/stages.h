// The seams between the engine handle and the stages it owns: the band core (separation, line
// ring and outline cutter, halftoning), the print-data output (writers and channel outputs), the
// page preview, the transfer-mask reader and the AutoSetting step. The handle drives them in the
// order of a page; each stage library provides a factory, and a build without a stage leaves its
// factory empty so that the open fails with that stage's code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "imgprcs/line_set.h"
#include "imgprcs/page_setup.h"
#include "imgprcs/records.h"
#include "imgprcs/worker_pool.h"

namespace imgprcs {

// Everything a stage is built from at open. The records are the handle's copies after the
// AutoSetting step and the channel configuration (computed print-mode fields filled in); they
// live as long as the handle.
struct PageContext {
    const ImgJobParams* job = nullptr;
    const ImgProcessSettings* settings = nullptr;
    std::int32_t pageWidth = 0;          // pixels per band row
    std::int32_t rasterWidth = 0;        // pixels per plane line
    std::int32_t halftoneLineWidth = 0;  // bytes per halftoned row
    std::span<const ChannelDescriptor> channels;
    std::int32_t totalLayers = 0;
    void* context = nullptr;  // the caller's, for the write callback
    WriteCallback callback = nullptr;
    // The handle's workers (null: every stage runs on the calling thread); they live as long as
    // the stages.
    WorkerPool* workers = nullptr;
};

// The line processor of one page. All results are 0 or a negative code.
class BandCore {
  public:
    virtual ~BandCore() = default;
    // rgb: height rows of pageWidth x 3 bytes, or null for a blank band; mask: height rows of
    // pageWidth bytes or null.
    virtual std::int32_t ColourStage(const std::uint8_t* rgb, const std::uint8_t* mask,
                                     std::int32_t firstLine, std::int32_t height,
                                     LineSet& separated, std::int32_t solidSeparation) = 0;
    virtual std::int32_t RingStage(LineSet& separated, LineSet& ordered, std::int32_t height) = 0;
    // Fills height x g / 2 lines of `halftoned` (g: 2 for vertical code 0, 3 for 4, else 4).
    virtual std::int32_t HalftoneStage(LineSet& ordered, LineSet& halftoned, std::int32_t height,
                                       std::int32_t verticalCode) = 0;
    virtual std::int32_t StartFlush(bool& done) = 0;
    virtual std::int32_t FlushStep(bool& done) = 0;
    // `halftoned` tells whether the output line now holds a line to hand on.
    virtual std::int32_t HalftoneFlushLine(bool& halftoned) = 0;
    // One raw ink-raster row (null: an empty row) into the output line.
    virtual std::int32_t HalftoneRasterLine(const std::uint8_t* row, std::int32_t index,
                                            std::int32_t width, bool& ready) = 0;
    virtual const LineOrderingData& OutputLine() const = 0;
    // Releases the parts: 0 or the first negative release code.
    virtual std::int32_t Release() = 0;
};

// Produces the preview picture of a page (present when outputArrangement is not 0).
class PreviewBuilder {
  public:
    virtual ~PreviewBuilder() = default;
    // rgb as for ColourStage (null: blank band); mask may be null.
    virtual std::int32_t AddBand(const std::uint8_t* rgb, const std::uint8_t* mask,
                                 std::int32_t width, std::int32_t height,
                                 std::int32_t firstLine) = 0;
    virtual std::int32_t Release() = 0;
};

// The print-data side of a page: one writer per stream, one channel output per channel.
// channelCount is the number of channels in force (0 for a page that makes a transfer file).
class PageOutput {
  public:
    virtual ~PageOutput() = default;
    // Page header on stream 0 and the graphics start of every channel's writer.
    virtual std::int32_t BeginPage(std::int32_t channelCount) = 0;
    virtual std::int32_t WriteLine(std::int32_t channel, const LineOrderingData& line,
                                   std::int32_t lineOption) = 0;
    // Lines of a band to channels 0 to channelCount - 1, line after line: the same records as
    // WriteLine for each, which an output may prepare together.
    virtual std::int32_t WriteLines(std::int32_t channelCount,
                                    std::span<const LineOrderingData* const> lines,
                                    std::int32_t lineOption) {
        for (const LineOrderingData* line : lines) {
            for (std::int32_t c = 0; c < channelCount; ++c) {
                const std::int32_t r = WriteLine(c, *line, lineOption);
                if (r < 0) {
                    return r;
                }
            }
        }
        return 0;
    }
    // Preview (first or last), final rows, graphics ends, stream flushes, directory and
    // dot-count record (ink estimate of EstimateInk).
    virtual std::int32_t EndPage(std::int32_t channelCount, PreviewBuilder* preview) = 0;
    // End record and zero filler.
    virtual std::int32_t EndJob(std::int32_t channelCount) = 0;
    // Destroys channel outputs and writers, last to first: 0 or the first negative code.
    virtual std::int32_t Release() = 0;
};

// Reads a transfer (mask) file back as one byte per pixel, band by band.
class MaskSource {
  public:
    virtual ~MaskSource() = default;
    virtual std::int32_t ReadBand(std::int32_t width, std::int32_t firstLine, std::int32_t lines,
                                  std::uint8_t* destination) = 0;
    virtual std::int32_t Release() = 0;
};

// Factories: each sets `code` (0 or negative) and returns the stage, or null on failure.
struct Stages {
    // The handle's workers, made first at open; empty or null: none.
    std::function<std::unique_ptr<WorkerPool>()> makeWorkers;
    std::function<std::int32_t(const ImgJobParams&, ImgProcessSettings&)> applyAutoSetting;
    std::function<std::unique_ptr<BandCore>(const PageContext&, std::int32_t& code)> makeBandCore;
    std::function<std::unique_ptr<PageOutput>(const PageContext&, std::int32_t& code)>
        makePageOutput;
    std::function<std::unique_ptr<PreviewBuilder>(const PageContext&, std::int32_t& code)>
        makePreview;
    // `file` is already confined to the driver folder.
    std::function<std::unique_ptr<MaskSource>(const PageContext&, const std::filesystem::path& file,
                                              std::int32_t& code)>
        openMask;
};

}  // namespace imgprcs
