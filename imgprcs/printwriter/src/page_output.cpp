/*
 * Adapts a PageWriter to the PageOutput interface that the print-data stage drives for each page.
 * MakePageOutput checks the page context, fills a PageWriter::Setup from the job, the settings and
 * the channel list, creates the writer and wraps it. The wrapper forwards BeginPage, WriteLine,
 * WriteLines, EndPage and EndJob to the writer, turning signed counts and channels into sizes, and
 * it builds an optional preview PNG when the page ends. Release drops the writer, and every other
 * method dereferences writer_, so no call may follow Release.
 */
#include <ctime>
#include <new>

#include "common/setup.h"
#include "imgprcs/printdata_stage.h"

namespace imgprcs::printdata {

namespace {

class WriterPageOutput final : public PageOutput {
  public:
    // The wrapper owns the writer. lineOption is the job's value, captured here and used only at
    // EndPage; per-line calls pass their own value.
    WriterPageOutput(std::unique_ptr<PageWriter> writer, PreviewPictureSource picture,
                     std::int32_t lineOption)
        : writer_(std::move(writer)), picture_(std::move(picture)), lineOption_(lineOption) {}

    std::int32_t BeginPage(std::int32_t channelCount) override {
        // A non-positive count becomes 0, which PageWriter::Begin treats as a page with nothing
        // printed, clearing its channel outputs.
        return writer_->Begin(channelCount > 0 ? static_cast<std::size_t>(channelCount) : 0);
    }
    std::int32_t WriteLine(std::int32_t channel, const LineOrderingData& line,
                           std::int32_t lineOption) override {
        // A negative channel is rejected here because the cast to size_t would turn it into a huge
        // index.
        if (channel < 0) {
            return kErrChannelOutputInvalid;
        }
        return writer_->WriteLine(static_cast<std::size_t>(channel), line, lineOption);
    }
    std::int32_t WriteLines(std::int32_t channelCount,
                            std::span<const LineOrderingData* const> lines,
                            std::int32_t lineOption) override {
        // The writer takes a batch only when the batch's channel count matches its own streams;
        // any other count goes to the base class.
        if (channelCount != static_cast<std::int32_t>(writer_->channelCount())) {
            return PageOutput::WriteLines(channelCount, lines, lineOption);  // -241 where it was
        }
        return writer_->WriteLines(lines, lineOption);
    }
    std::int32_t EndPage(std::int32_t channelCount, PreviewBuilder* preview) override {
        // With no channels nothing was written, so no preview picture is built.
        if (channelCount <= 0) {
            return kOk;
        }
        std::vector<std::uint8_t> png;
        if (preview != nullptr && picture_) {
            // Running out of memory while rendering the preview does not fail the page; it ends
            // with an empty picture instead.
            try {
                png = picture_(*preview);
            } catch (const std::bad_alloc&) {
                png.clear();  // "0 when no picture could be made"
            }
        }
        return writer_->EndPage(lineOption_, png);
    }
    std::int32_t EndJob(std::int32_t channelCount) override {
        return channelCount > 0 ? writer_->EndJob() : kOk;
    }
    std::int32_t Release() override {
        writer_.reset();
        return kOk;
    }

  private:
    std::unique_ptr<PageWriter> writer_;
    PreviewPictureSource picture_;
    std::int32_t lineOption_;
};

}  // namespace

std::unique_ptr<PageOutput> MakePageOutput(const PageContext& page, std::int32_t& code,
                                           PreviewPictureSource picture) {
    code = kOk;
    // Both pointers are dereferenced below, so a missing job or settings fails before anything is
    // allocated.
    if (page.job == nullptr || page.settings == nullptr) {
        code = kErrBeginPageInvalid;
        return nullptr;
    }
    try {
        PageWriter::Setup setup;
        setup.page = {*page.job, *page.settings,
                      hvcommon::ReadSetupMode(hvcommon::kHvq9LxModelBit)};
        setup.channels.assign(page.channels.begin(), page.channels.end());
        setup.totalLayers = page.totalLayers;
        setup.rowBytes = page.halftoneLineWidth;
        setup.planeCount = page.settings->printMode.whiteInk != 0 ? 5 : 4;
        setup.context = page.context;
        setup.callback = page.callback;
        // The time is read once here, and Begin passes setup_.now to every stream, so all
        // page-start records carry the same value.
        setup.now = static_cast<std::uint32_t>(std::time(nullptr));
        setup.workers = page.workers;
        std::unique_ptr<PageWriter> writer;
        // Create's own error code is kept in code, and any negative value yields nullptr.
        code = PageWriter::Create(setup, writer);
        if (code < 0) {
            return nullptr;
        }
        return std::make_unique<WriterPageOutput>(std::move(writer), std::move(picture),
                                                  page.job->lineOption);
    } catch (const std::bad_alloc&) {
        code = kErrWriterMemory;
        return nullptr;
    }
}

}  // namespace imgprcs::printdata
