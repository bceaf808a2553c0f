// Composition of the stages: the writer's page output wrapped so that the transfer-file maker
// can reach the caller's callback, with the PNG preview as its picture source.
#include "imgprcs/band/engine_stages.h"

#include "imgprcs/band/preview.h"
#include "imgprcs/band/transfer.h"
#include "imgprcs/colour/auto_setting.h"
#include "imgprcs/printdata_stage.h"

namespace imgprcs::band {

namespace {

// Wraps the print-data page output. Each call is passed to the inner output unchanged, and the
// page's callback and context are kept so that CallbackOf can give them to the transfer-file
// maker.
class CallbackPageOutput final : public PageOutput {
  public:
    CallbackPageOutput(std::unique_ptr<PageOutput> inner, void* ctx, WriteCallback cb, double* time)
        : inner_(std::move(inner)), context_(ctx), callback_(cb), time_(time) {}

    // BeginPage, EndJob and Release pass through with no timer, so the writer's time holds only
    // the line writes and the page end.
    std::int32_t BeginPage(std::int32_t channelCount) override {
        return inner_->BeginPage(channelCount);
    }
    std::int32_t WriteLine(std::int32_t channel, const LineOrderingData& line,
                           std::int32_t lineOption) override {
        const StageTimer timer(time_);
        return inner_->WriteLine(channel, line, lineOption);
    }
    std::int32_t WriteLines(std::int32_t channelCount,
                            std::span<const LineOrderingData* const> lines,
                            std::int32_t lineOption) override {
        const StageTimer timer(time_);
        return inner_->WriteLines(channelCount, lines, lineOption);
    }
    std::int32_t EndPage(std::int32_t channelCount, PreviewBuilder* preview) override {
        const StageTimer timer(time_);
        return inner_->EndPage(channelCount, preview);
    }
    std::int32_t EndJob(std::int32_t channelCount) override { return inner_->EndJob(channelCount); }
    std::int32_t Release() override { return inner_->Release(); }

    void* context() const { return context_; }
    WriteCallback callback() const { return callback_; }

  private:
    std::unique_ptr<PageOutput> inner_;
    void* context_;
    WriteCallback callback_;
    // Null when the caller asked for no stage times; StageTimer then adds nothing.
    double* time_;
};

}  // namespace

Stages EngineStages(Options options) {
    Stages s;
    s.makeWorkers = [options]() -> std::unique_ptr<WorkerPool> {
        // A value of 0 or below means one thread per usable processor. The calling thread counts
        // as one, so 4 threads give a pool of 3 workers, and 1 thread gives no pool (null).
        const int threads = options.threads > 0 ? options.threads : UsableProcessors();
        return threads > 1 ? WorkerPool::Create(threads - 1, options.startThread) : nullptr;
    };
    s.applyAutoSetting = [](const ImgJobParams& job, ImgProcessSettings& settings) {
        return colour::ApplyAutoSetting(settings, job);
    };
    s.makeBandCore = [options](const PageContext& page, std::int32_t& code) {
        return MakeLineProcessor(page, code, options);
    };
    s.makePageOutput = [options](const PageContext& page,
                                 std::int32_t& code) -> std::unique_ptr<PageOutput> {
        // PreviewPng is the writer's picture source. When the writer cannot be made, `code` stays
        // as MakePageOutput set it and the stage returns null.
        auto inner = printdata::MakePageOutput(page, code, PreviewPng);
        if (!inner) {
            return nullptr;
        }
        // The wrapper must stay, since CallbackOf only recognises this type.
        return std::make_unique<CallbackPageOutput>(
            std::move(inner), page.context, page.callback,
            options.times == nullptr ? nullptr : &options.times->writer);
    };
    s.makePreview = MakePreview;
    s.openMask = OpenMask;
    return s;
}

bool CallbackOf(PageOutput* output, void*& context, WriteCallback& callback) {
    // An output not made by these stages fails the cast, so the function returns false and leaves
    // both references untouched.
    const auto* o = dynamic_cast<const CallbackPageOutput*>(output);
    if (o == nullptr) {
        return false;
    }
    context = o->context();
    callback = o->callback();
    return true;
}

}  // namespace imgprcs::band
