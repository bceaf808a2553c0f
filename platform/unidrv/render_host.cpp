/*
 * Opens a spooler printer's render plug-in once, then prints pages through it, each page as one
 * spooler job. Open checks the printer, its model file and the plug-in's path, loads the plug-in
 * module and works out the page geometry from the starting DEVMODE. PrintPage copies that DEVMODE
 * into a Job, and RunJob makes a new plug-in instance for it, publishes a Helper, builds the
 * private DEVMODE, takes the plug-in's DDI hooks and drives the document, page, band and end
 * calls. The helper's writes go either to the plug-in's own WritePrinter or to SpoolPrinter's
 * write-behind thread. A failed write or a plug-in system error deletes the job instead of ending
 * it.
 */
#include "platform/unidrv/render_host.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <system_error>
#include <type_traits>

#include "platform/bytes.h"
#include "platform/com/loader.h"
#include "platform/folders.h"
#include "platform/unidrv/render_interface.h"
#include "platform/unidrv/stored_devmode.h"
#include "platform/utf8.h"
#include "platform/write_behind.h"

namespace hv::unidrv {

namespace fs = std::filesystem;
using com::ComPtr;
using com::Failed;
using com::S_OK;

namespace {

// A plug-in that asks for more private DEVMODE than this is not taken at its word.
constexpr std::uint32_t kMaxPrivateSize = kMaxPrivateDevMode;

// hr defaults to S_OK for errors that no COM call caused.
HostStatus Error(HostError e, std::string message, com::HRESULT hr = S_OK) {
    return {e, std::move(message), hr};
}

// Names the step and the HRESULT, e.g. "the render plug-in failed in EnablePDEV (...)".
HostStatus PluginError(std::string what, com::HRESULT hr) {
    return Error(HostError::kPlugin,
                 "the render plug-in failed in " + what + " (" + com::HresultText(hr) + ")", hr);
}

// A plug-in's system error as the spooler names its own.
std::string SystemErrorText(std::uint32_t error) {
    // Only disk-full and file-too-large get the spooler's own wording; any other code gets generic
    // text. Both are followed by the number.
    const bool named = error == spooler::kErrorDiskFull || error == spooler::kErrorFileTooLarge;
    return (named ? spooler::ErrorText(error) : std::string("a write to the disk failed")) + " (" +
           std::to_string(error) + ")";
}

// Rounds a non-negative v up to a multiple of a positive m: RoundUp(4961, 4) is 4964 / 4 * 4 =
// 4964.
std::int32_t RoundUp(std::int32_t v, std::int32_t m) {
    return (v + m - 1) / m * m;
}

// The spooler printer of a job, as plug-ins see it behind the device object. Its writes go into
// the spool file on a thread of their own, in large blocks, while the bands go on: a write the
// spooler refuses fails the writes after it, and the job's end asks whether any failed.
class SpoolPrinter final : public Printer {
  public:
    // writer_ is declared last, so it is built after the members its callback uses. The callback
    // runs Send on the writer's thread.
    SpoolPrinter(spooler::Api& api, const spooler::Handle& handle, std::string name,
                 std::string port)
        : api_(api),
          handle_(handle),
          name_(std::move(name)),
          port_(std::move(port)),
          writer_([this](std::span<const std::uint8_t> block) { return Send(block); }) {}

    // A size of 0 succeeds without writing. A null buffer or a refused Write reports 0 written.
    // Success only means the bytes were queued; a refusal by the spooler shows in later writes and
    // in Finish.
    bool WritePrinter(const void* data, std::uint32_t size, std::uint32_t* written) override {
        if (written)
            *written = 0;
        if (size == 0)
            return true;
        if (data == nullptr || !writer_.Write(data, size))
            return false;
        if (written)
            *written = size;
        return true;
    }
    const char* Name() const override { return name_.c_str(); }
    const char* PortName() const override { return port_.c_str(); }

    // Waits until the spooler took every byte written: false when a write failed.
    bool Finish() { return writer_.Flush(); }
    // After Finish: the spooler's reason for a failed write, the bytes it took.
    const std::string& error() const { return error_; }
    std::uint64_t bytes() const { return bytes_; }

  private:
    // The spooler may take only part of a block, so the rest is sent again: of 65536 bytes, 40000
    // taken leaves 25536. A take of zero counts as failure, so the loop cannot spin.
    bool Send(std::span<const std::uint8_t> block) {
        while (!block.empty()) {
            const auto r = api_.WritePrinter(handle_, block);
            if (!r || r.value() == 0) {
                error_ = r ? "the spooler took no bytes" : spooler::ErrorText(r);
                return false;
            }
            bytes_ += r.value();
            block = block.subspan(r.value());
        }
        return true;
    }

    spooler::Api& api_;
    // A reference to the State's handle, so a SpoolPrinter must not outlive it; RunJob keeps it
    // local to the job.
    const spooler::Handle& handle_;
    std::string name_;
    std::string port_;
    std::string error_;        // the writer's alone until Finish
    std::uint64_t bytes_ = 0;  // likewise
    WriteBehind writer_;       // last: it stops before the rest goes
};

struct Job;

// The core's helper object; it outlives the job if a plug-in keeps a reference too long, and
// then refuses every call.
class Helper final : public com::Unknown<DriverHelper, kIID_DriverHelper> {
  public:
    // RunJob's scope guard calls Detach at the job's end; after that every call answers
    // E_INVALIDARG.
    explicit Helper(Job* job) : job_(job) {}
    com::HRESULT DrvWriteSpoolBuf(DevObj* devobj, const void* buffer, std::uint32_t size,
                                  std::uint32_t* written) override;
    com::HRESULT DrvGetStandardVariable(DevObj* devobj, std::uint32_t variable, void* buffer,
                                        std::uint32_t size, std::uint32_t* needed) override;
    void Detach() { job_ = nullptr; }

  private:
    ~Helper() override = default;
    Job* job_;
};

// One device context: one page, one spooler job.
struct Job : DdiRecorder {
    DevObj devobj;
    PublicDevMode publicDevMode;
    std::vector<std::uint8_t> privateDevMode;
    SpoolPrinter* printer = nullptr;
    RenderPlugin* plugin = nullptr;
    bool pluginWrites = false;  // the plug-in implements WritePrinter
    // Indexed by DDI index; a null entry means the core's own function runs.
    std::array<DdiFunction, kDdiIndexLimit> hooks{};
    // Set by any failed or short write; RunJob reads it after the printer's Finish.
    bool spoolFailed = false;

    // A plug-in reporting more bytes than it was given is clamped to size. Anything short of the
    // whole buffer is a failure and marks the job.
    com::HRESULT Spool(const void* buffer, std::uint32_t size, std::uint32_t* written) {
        std::uint32_t took = 0;
        com::HRESULT hr = S_OK;
        if (pluginWrites) {
            hr = plugin->WritePrinter(&devobj, buffer, size, &took);
        } else if (!printer->WritePrinter(buffer, size, &took)) {
            hr = com::E_FAIL;
        }
        took = std::min(took, size);
        if (written)
            *written = took;
        if (Failed(hr) || took != size) {
            spoolFailed = true;
            return com::E_FAIL;
        }
        return S_OK;
    }
};

com::HRESULT Helper::DrvWriteSpoolBuf(DevObj* devobj, const void* buffer, std::uint32_t size,
                                      std::uint32_t* written) {
    if (written)
        *written = 0;
    // Only this job's device object is accepted, and nothing is accepted once the job is detached.
    if (job_ == nullptr || devobj != &job_->devobj)
        return com::E_INVALIDARG;
    // Checked before the buffer, so a null buffer with size 0 succeeds.
    if (size == 0)
        return S_OK;
    if (buffer == nullptr)
        return com::E_POINTER;
    return job_->Spool(buffer, size, written);
}

com::HRESULT Helper::DrvGetStandardVariable(DevObj* devobj, std::uint32_t variable, void* buffer,
                                            std::uint32_t size, std::uint32_t* needed) {
    if (job_ == nullptr || devobj != &job_->devobj)
        return com::E_INVALIDARG;
    // Only the copies variable is served. needed is set before the size check, so a failing call
    // still tells the caller the 4 bytes it needs.
    if (variable != kStandardVariableCopies)
        return com::E_INVALIDARG;
    if (needed)
        *needed = sizeof(std::uint32_t);
    if (buffer == nullptr || size < sizeof(std::uint32_t))
        return com::E_FAIL;
    // Copies from the job's DEVMODE, e.g. 3 after --copies 3.
    const auto copies = static_cast<std::uint32_t>(job_->publicDevMode.copies);
    std::memcpy(buffer, &copies, sizeof copies);
    return S_OK;
}

// ---- The core's own DDI functions: they do nothing but note that they were reached ----------

template <class T>
DevObj* AsDevObj(T) {
    // An argument that is neither a surface nor a device object yields none.
    return nullptr;
}
DevObj* AsDevObj(Surface* s) {
    return DevObjOf(s);
}
DevObj* AsDevObj(DevObj* d) {
    return d;
}

// Instantiated once per DDI signature: Call takes that function's exact parameters, records Index
// in the job's call list and returns a success value.
template <std::uint32_t Index, class F>
struct CoreDdi;
template <std::uint32_t Index, class R, class... A>
struct CoreDdi<Index, R (*)(A...)> {
    static R Call(A... args) {
        DevObj* devobj = nullptr;
        ((devobj = devobj ? devobj : AsDevObj(args)), ...);
        // core is the Job, which RunJob sets on the device object; with no core nothing is
        // recorded.
        if (devobj && devobj->core)
            static_cast<DdiRecorder*>(devobj->core)->calls.push_back(Index);
        if constexpr (std::is_pointer_v<R>) {
            return nullptr;
        } else {
            // Non-pointer results return 1.
            return R{1};  // TRUE, or a one for the calls that count
        }
    }
};

// One entry per function that HVQ9_DDI_FUNCTIONS lists, each pointing at its recording Call.
#define HVQ9_CORE_ENTRY(index, name, result, params) \
    DrvFnEntry{index, ToDdi(&CoreDdi<index, Pfn##name>::Call)},
const DrvFnEntry kCoreEntries[] = {HVQ9_DDI_FUNCTIONS(HVQ9_CORE_ENTRY)};
#undef HVQ9_CORE_ENTRY
const DrvEnableData kCoreTable{kDdiEngineVersion, kDdiFunctionCount, kCoreEntries};

}  // namespace

// The same table RunJob passes to EnablePDEV and checks the plug-in's hooks against.
const DrvEnableData& CoreDdiFunctions() {
    return kCoreTable;
}

namespace {

// The plug-in's hook for `index`, else the core's own function.
template <class F>
F Ddi(const Job& job, std::uint32_t index) {
    // A hook the plug-in gave in EnableDriver wins; otherwise the core's recording function runs.
    if (job.hooks[index])
        return FromDdi<F>(job.hooks[index]);
    return FromDdi<F>(FindDdi(kCoreTable, index));
}

std::u16string Utf16(std::string_view text) {
    std::u16string out;
    hv::AppendUtf16(text, out, true);
    return out;
}

// A private DEVMODE stored for another size: the record's own size field never claims more
// than the stored bytes, so the plug-in's merge cannot read past them.
void ClampOwnSize(std::vector<std::uint8_t>& record) {
    // A record under 4 bytes has no size field and is left alone. For 120 stored bytes, a field of
    // 400 becomes 120, while a field of 80 stays 80.
    if (record.size() < 4)
        return;
    if (bytes::LoadLE32(record.data()) > record.size())
        bytes::StoreLE32(record.data(), static_cast<std::uint32_t>(record.size()));
}

}  // namespace

// What Open resolves once and every PrintPage reuses: the open handle, the printer info, the
// model, the loaded module, the starting DEVMODE and the geometry.
struct RenderDriver::State {
    spooler::Api& api;
    spooler::Handle handle;
    spooler::PrinterInfo info;
    ModelFile model;
    std::unique_ptr<com::Module> module;
    PublicDevMode publicDevMode;
    std::vector<std::uint8_t> storedPrivate;
    PageGeometry geometry;

    HostStatus RunJob(Job& job, PageSource& source, const JobRequest& request, JobReport& report);
    HostStatus BuildDevMode(Job& job);
    HostStatus Bands(Job& job, Surface& surface, PageSource& source, const JobRequest& request,
                     JobReport& report);
};

RenderDriver::RenderDriver(std::unique_ptr<State> state) : state_(std::move(state)) {}
RenderDriver::~RenderDriver() = default;

const PageGeometry& RenderDriver::geometry() const {
    return state_->geometry;
}
const PublicDevMode& RenderDriver::publicDevMode() const {
    return state_->publicDevMode;
}
const ModelFile& RenderDriver::model() const {
    return state_->model;
}

std::unique_ptr<RenderDriver> RenderDriver::Open(spooler::Api& api, std::string_view name,
                                                 const HostOptions& options, HostStatus* status) {
    const auto fail = [&](HostStatus s) {
        if (status)
            *status = std::move(s);
        return nullptr;
    };
    // A printer the spooler does not know or refuses, else the spooler's own failure (its state
    // unreadable or locked), said with the spooler's reason.
    const auto refused = [&](const auto& result) {
        // An invalid name or denied access counts as an unknown printer; any other error is a
        // spooler failure.
        const std::uint32_t e = result.error();
        const bool printer =
            e == spooler::kErrorInvalidPrinterName || e == spooler::kErrorAccessDenied;
        return Error(printer ? HostError::kUnknownPrinter : HostError::kSpooler,
                     "printer \"" + std::string(name) + "\": " + spooler::ErrorText(result));
    };
    auto handle = api.OpenPrinter(name, spooler::Access::Use);
    if (!handle)
        return fail(refused(handle));
    auto info = api.GetPrinter(handle.value());
    if (!info)
        return fail(refused(info));
    const std::string& driver = info->driver;
    // An empty name means the driver names no file in the folder.
    const std::string modelName = ModelFileName(driver);
    if (modelName.empty()) {
        return fail(Error(HostError::kNoRenderPlugin,
                          "driver \"" + driver + "\" does not name a file in the driver folder"));
    }
    const fs::path driverDir = hv::folders::DriverDir();
    // Another user's driver folder would run their code as ours.
    if (std::string problem = hv::folders::TrustProblem(driverDir); !problem.empty())
        return fail(Error(HostError::kNoRenderPlugin, "driver \"" + driver + "\": " + problem));
    std::string why;
    auto model = ReadModelFile(driverDir / modelName, &why);
    if (!model) {
        return fail(Error(HostError::kNoRenderPlugin,
                          "driver \"" + driver + "\" has no usable model file: " + why));
    }
    // 0 means the model's band height. It is checked before anything is loaded and reported as a
    // driver error.
    if (options.bandHeight < 0 || options.bandHeight > kMaxBandHeight) {
        return fail(Error(HostError::kNoRenderPlugin, "band height out of range"));
    }

    // The plug-in is loaded from the driver folder only: no link may lead out of it.
    std::error_code ec;
    // Both paths are made canonical so links resolve. The plug-in must then sit directly in the
    // folder: "sub/x.so", or a link leading elsewhere, fails the parent comparison.
    const fs::path dir = fs::canonical(driverDir, ec);
    const fs::path plugin = ec ? fs::path() : fs::canonical(dir / model->renderPlugin, ec);
    if (ec || plugin.parent_path() != dir || !fs::is_regular_file(plugin, ec)) {
        return fail(
            Error(HostError::kNoRenderPlugin, "driver \"" + driver + "\" has no render plug-in " +
                                                  (driverDir / model->renderPlugin).string()));
    }
    // The named path's own trust is checked as well as the folder's.
    if (std::string problem = hv::folders::TrustProblem(driverDir / model->renderPlugin);
        !problem.empty())
        return fail(Error(HostError::kNoRenderPlugin, "driver \"" + driver + "\": " + problem));
    auto module = com::Module::Load(plugin, &why);
    if (!module) {
        return fail(Error(HostError::kNoRenderPlugin,
                          "the render plug-in of \"" + driver + "\" does not load: " + why));
    }

    // The three empty members, the public DEVMODE, the stored private part and the geometry, are
    // filled just below.
    auto state = std::make_unique<State>(State{api,
                                               std::move(handle).value(),
                                               std::move(info).value(),
                                               std::move(*model),
                                               std::move(module),
                                               {},
                                               {},
                                               {}});
    // The stored DEVMODE, else the model's defaults; values the model does not know fall back.
    StoredDevMode start = StartingDevMode(state->info.devmode, state->model);
    state->publicDevMode = start.publicPart;
    state->storedPrivate = std::move(start.privatePart);
    const ModelFile& m = state->model;
    const PublicDevMode& p = state->publicDevMode;

    PageGeometry& g = state->geometry;
    // Dereferenced unchecked: StartingDevMode falls back to a form and a resolution that the model
    // knows.
    g.form = *m.Form(p.formIndex);
    g.resolution = *m.Resolution(p.resolutionOption);
    // Lines per page and per band must be multiples of 600 / gcd(600, yDpi): 1 at 600 dpi, 2 at
    // 300, 5 at 360.
    g.lineMultiple = 600 / std::gcd(600, g.resolution.yDpi);
    // Rounded to whole groups of 4 pixels, e.g. 4961 becomes 4964.
    g.bandWidth = RoundUp(g.form.width, 4);
    g.pageHeight = RoundUp(g.form.height, g.lineMultiple);
    // A requested 64 lines at 360 dpi becomes 65.
    g.bandHeight =
        RoundUp(options.bandHeight > 0 ? options.bandHeight : m.bandHeight, g.lineMultiple);
    return std::unique_ptr<RenderDriver>(new RenderDriver(std::move(state)));
}

HostStatus RenderDriver::PrintPage(PageSource& source, const JobRequest& request,
                                   JobReport* report) {
    // A caller without a report gets a local one, so the code below always writes to r.
    JobReport local;
    JobReport& r = report ? *report : local;
    r = {};
    Job job;
    job.publicDevMode = state_->publicDevMode;
    if (request.copies) {
        // Copies outside 1 to 999 end the call before any plug-in or spooler work; without copies
        // the stored setting stays.
        if (*request.copies < 1 || *request.copies > kMaxCopies)
            return Error(HostError::kPlugin, "copies must be 1 to 999");
        job.publicDevMode.copies = *request.copies;
    }
    HostStatus s = state_->RunJob(job, source, request, r);
    // The recorded calls and the private DEVMODE reach the report even when the job failed.
    r.coreDdiCalls = std::move(job.calls);
    r.privateDevMode = std::move(job.privateDevMode);
    return s;
}

HostStatus RenderDriver::State::BuildDevMode(Job& job) {
    RenderPlugin& plugin = *job.plugin;
    // A plug-in without DevMode runs with an empty private DEVMODE.
    if (plugin.GetImplementedMethod("DevMode") != S_OK)
        return {};
    DevModeParams params;
    params.printer = job.printer;
    params.publicIn = &job.publicDevMode;
    params.publicOut = &job.publicDevMode;
    // In size mode the plug-in answers in privateOutSize.
    if (const auto hr = plugin.DevMode(kDevModeSize, &params); Failed(hr))
        return PluginError("DevMode (size)", hr);
    const std::uint32_t size = params.privateOutSize;
    // At most 1 MiB (1 << 20).
    if (size > kMaxPrivateSize) {
        return Error(HostError::kPlugin, "the render plug-in asks for a private DEVMODE of " +
                                             std::to_string(size) + " bytes");
    }
    job.privateDevMode.assign(size, 0);
    // Zeroes the buffer and resets every parameter before each default call, so after a failed
    // merge no partly merged bytes remain.
    const auto defaults = [&] {
        std::fill(job.privateDevMode.begin(), job.privateDevMode.end(), 0);
        params = {};
        params.printer = job.printer;
        params.publicIn = &job.publicDevMode;
        params.publicOut = &job.publicDevMode;
        params.privateOut = job.privateDevMode.data();
        params.privateOutSize = size;
        return plugin.DevMode(kDevModeDefault, &params);
    };
    if (const auto hr = defaults(); Failed(hr))
        return PluginError("DevMode (default)", hr);
    if (!storedPrivate.empty()) {
        // The stored settings reach the plug-in through its merge only, never past their bytes.
        std::vector<std::uint8_t> in = storedPrivate;
        ClampOwnSize(in);
        params.privateIn = in.data();
        params.privateInSize = static_cast<std::uint32_t>(in.size());
        // Reuses params from the default call, with privateOut still on the job's buffer.
        if (Failed(plugin.DevMode(kDevModeMerge, &params))) {
            // Settings the plug-in cannot take print with its defaults.
            if (const auto hr = defaults(); Failed(hr))
                return PluginError("DevMode (default)", hr);
        }
    }
    return {};
}

HostStatus RenderDriver::State::Bands(Job& job, Surface& surface, PageSource& source,
                                      const JobRequest& request, JobReport& report) {
    const PageGeometry& g = geometry;
    const std::size_t rowBytes = static_cast<std::size_t>(g.bandWidth) * 3;
    // Two in turn: the source may make the next band into the one the plug-in let go of.
    std::vector<std::uint8_t> buffers[2];
    for (std::vector<std::uint8_t>& b : buffers)
        b.resize(rowBytes * static_cast<std::size_t>(g.bandHeight));
    // Runs source.Finish on every way out of Bands, failures included.
    struct Finish {
        PageSource& source;
        ~Finish() { source.Finish(); }
    } finish{source};
    // Bands rounded up: a page of 7016 lines in bands of 128 takes 55, the last of 7016 - 6912 =
    // 104 lines.
    const std::int32_t total = (g.pageHeight + g.bandHeight - 1) / g.bandHeight;
    Point origin;
    for (std::int32_t top = 0, done = 0; top < g.pageHeight; top += g.bandHeight, ++done) {
        std::vector<std::uint8_t>& rows = buffers[done % 2];
        const std::int32_t count = std::min(g.bandHeight, g.pageHeight - top);
        const std::size_t bytes = rowBytes * static_cast<std::size_t>(count);
        // A band the source does not fill, or one that is all 0xFF (white), goes to the plug-in as
        // blank with no bits.
        bool filled = source.Rows(top, count, rows.data());
        if (filled) {
            filled = std::any_of(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(bytes),
                                 [](std::uint8_t v) { return v != 0xFF; });
        }
        BitmapInfoHeader header;
        header.biWidth = g.bandWidth;
        header.biHeight = count;
        header.biSizeImage = static_cast<std::uint32_t>(bytes);
        // 23622 per metre is about 600 per inch.
        header.biXPelsPerMeter = header.biYPelsPerMeter = 23622;  // 600 per inch
        BandParams band;
        band.blankBand = filled ? kFalse : kTrue;
        band.yOffset = top;
        std::int32_t consumed = 0;
        const auto hr = job.plugin->ImageProcessing(&job.devobj, filled ? rows.data() : nullptr,
                                                    &header, nullptr, 0, &band, &consumed);
        ++report.bands;
        report.blankBands += filled ? 0 : 1;
        // A success HRESULT with nothing consumed is still a failure.
        if (Failed(hr) || consumed == 0)
            return PluginError("ImageProcessing at line " + std::to_string(top), hr);
        // The origin is moved to the next band's top before DrvNextBand.
        origin.y = top + count;
        if (!Ddi<PfnDrvNextBand>(job, kDrvNextBand)(&surface, &origin))
            return PluginError("DrvNextBand", com::E_FAIL);
        // Called with the bands done and the total, e.g. 55 and 55 after the last.
        if (request.progress)
            request.progress(done + 1, total);
    }
    return {};
}

HostStatus RenderDriver::State::RunJob(Job& job, PageSource& source, const JobRequest& request,
                                       JobReport& report) {
    // A new plug-in instance for each job, from the module Open loaded.
    ComPtr<RenderPlugin> plugin;
    if (const auto hr =
            com::CreateInstance(*module, kCLSID_OemRenderPlugin, kIID_RenderPlugin, plugin);
        Failed(hr)) {
        return Error(
            HostError::kNoRenderPlugin,
            module->path().string() + " serves no render plug-in (" + com::HresultText(hr) + ")",
            hr);
    }
    job.plugin = plugin.get();
    if (plugin->GetImplementedMethod("ImageProcessing") != S_OK) {
        return Error(HostError::kNoRenderPlugin,
                     module->path().string() + " does not process bands");
    }
    // When the plug-in has its own WritePrinter, the helper's writes go there instead of to
    // SpoolPrinter.
    job.pluginWrites = plugin->GetImplementedMethod("WritePrinter") == S_OK;
    // Without CommandCallback, commands are still recorded in the report but not sent.
    const bool commands = plugin->GetImplementedMethod("CommandCallback") == S_OK;

    SpoolPrinter printer(api, handle, info.name, info.port);
    job.printer = &printer;
    // helperRef adopts the first reference. detach is destroyed before helperRef, so on every
    // return the helper is detached first, and a plug-in that still holds it only gets refusals.
    auto* helper = new Helper(&job);
    ComPtr<Helper> helperRef = ComPtr<Helper>::Adopt(helper);
    struct Detach {
        Helper* h;
        ~Detach() { h->Detach(); }
    } detach{helper};

    if (const auto hr = plugin->PublishDriverInterface(helper); Failed(hr))
        return PluginError("PublishDriverInterface", hr);
    if (HostStatus s = BuildDevMode(job); !s.ok())
        return s;

    DrvEnableData hooks;
    if (const auto hr = plugin->EnableDriver(kDdiEngineVersion, sizeof hooks, &hooks); Failed(hr))
        return PluginError("EnableDriver", hr);
    // Only the calls of the list are taken, the first entry of an index wins.
    for (std::uint32_t i = 0; hooks.entries && i < std::min(hooks.count, 4 * kDdiIndexLimit); ++i) {
        const DrvFnEntry& e = hooks.entries[i];
        if (e.index < kDdiIndexLimit && e.function && FindDdi(kCoreTable, e.index) &&
            !job.hooks[e.index])
            job.hooks[e.index] = e.function;
    }

    const auto doc = api.StartDocPrinter(handle, {request.document, "RAW"});
    if (!doc) {
        // EnableDriver succeeded, so it is undone before returning.
        plugin->DisableDriver();
        return Error(HostError::kSpooler,
                     "the spooler refused the job: " + spooler::ErrorText(doc));
    }
    report.jobId = doc.value();
    api.StartPagePrinter(handle);

    DevObj& devobj = job.devobj;
    // Ties the device object to the Job, so the core's DDI functions record into job.calls.
    devobj.core = static_cast<DdiRecorder*>(&job);
    devobj.printer = &printer;
    devobj.publicDevMode = &job.publicDevMode;
    // An empty private DEVMODE is passed as null.
    devobj.privateDevMode = job.privateDevMode.empty() ? nullptr : job.privateDevMode.data();
    devobj.privateDevModeSize = static_cast<std::uint32_t>(job.privateDevMode.size());
    GdiInfo gdi;
    gdi.pageWidth = geometry.bandWidth;
    gdi.pageHeight = geometry.pageHeight;
    DevInfo devInfo;
    const std::u16string printerName = Utf16(info.name);
    void* pdev = nullptr;
    HostStatus status;
    bool enabled = false;
    // On failure the start-to-end block below is skipped, but the driver is still disabled and the
    // job deleted.
    if (const auto hr = plugin->EnablePDEV(&devobj, printerName.c_str(), 0, nullptr, &gdi, &devInfo,
                                           &kCoreTable, &pdev);
        Failed(hr)) {
        status = PluginError("EnablePDEV", hr);
    } else {
        enabled = true;
        devobj.pdevOEM = pdev;
    }

    Surface surface{&devobj, geometry.bandWidth, geometry.pageHeight};
    // Records every id, even one it does not send; after the first failure no more callbacks are
    // made.
    const auto command = [&](std::uint32_t id) {
        report.commands.push_back(id);
        if (!commands || !status.ok())
            return;
        std::int32_t result = 0;
        if (const auto hr = plugin->CommandCallback(&devobj, id, 0, nullptr, &result); Failed(hr))
            status = PluginError("CommandCallback " + std::to_string(id), hr);
    };
    // Keeps only the first failure.
    const auto ddi = [&](const char* name, Bool ok) {
        if (!ok && status.ok())
            status = PluginError(name, com::E_FAIL);
    };

    if (status.ok()) {
        const std::u16string document = Utf16(request.document);
        ddi("DrvStartDoc",
            Ddi<PfnDrvStartDoc>(job, kDrvStartDoc)(&surface, document.c_str(), report.jobId));
        // The job starts, then the resolution's command, then the platen command for the form's
        // index.
        command(kCommandJobStart);
        command(geometry.resolution.command);
        command(kCommandPlatenBase + static_cast<std::uint32_t>(geometry.form.index));
        if (status.ok())
            ddi("DrvStartPage", Ddi<PfnDrvStartPage>(job, kDrvStartPage)(&surface));
        Point origin;
        if (status.ok())
            ddi("DrvStartBanding",
                Ddi<PfnDrvStartBanding>(job, kDrvStartBanding)(&surface, &origin));
        if (status.ok())
            status = Bands(job, surface, source, request, report);
        // The page and the job are ended even after a failure, so that the plug-in lets go of
        // what it opened for the page.
        const HostStatus before = status;
        status = {};
        ddi("DrvSendPage", Ddi<PfnDrvSendPage>(job, kDrvSendPage)(&surface));
        command(kCommandPageEnd);
        ddi("DrvEndDoc", Ddi<PfnDrvEndDoc>(job, kDrvEndDoc)(&surface, 0));
        command(kCommandJobEnd);
        if (!before.ok())
            status = before;
    }
    // The plug-in's own files of the job failed (a full disk, the file size limit): its data
    // is incomplete whatever the calls answered.
    const std::uint32_t systemError = plugin->SystemError();
    if (enabled)
        plugin->DisablePDEV(&devobj);
    plugin->DisableDriver();
    job.plugin = nullptr;
    plugin.Reset();

    // Waits for every queued byte even after a failure, so bytes() and error() are settled.
    const bool spooled = printer.Finish();
    report.bytes = printer.bytes();
    // A write the spooler refused is the cause of whatever the plug-in made of it: the plug-in
    // sees only that a write failed, the spooler says why (a full disk, the file size limit).
    if (!spooled || (status.ok() && job.spoolFailed)) {
        status = Error(HostError::kSpooler,
                       "the job could not be spooled" +
                           (printer.error().empty() ? std::string() : ": " + printer.error()));
    } else if (systemError != 0) {
        status = Error(HostError::kSpooler,
                       "the job could not be spooled: " + SystemErrorText(systemError) +
                           ": the render plug-in could not write the page");
    }
    // The job is deleted and the document ended without EndPagePrinter.
    if (!status.ok()) {
        // Nothing of a failed page reaches the printer: the job leaves the queue unsent.
        api.DeleteJob(handle, report.jobId);
        api.EndDocPrinter(handle);
        return status;
    }
    api.EndPagePrinter(handle);
    if (auto ended = api.EndDocPrinter(handle); !ended) {
        // A cancelled end means the job was deleted during delivery.
        if (ended.error() == spooler::kErrorPrintCancelled)
            return Error(HostError::kSpooler,
                         "the job was deleted while it was delivered to port " + info.port);
        return Error(HostError::kSpooler,
                     "the spooler could not end the job: " + spooler::ErrorText(ended));
    }
    // A job that is still listed was not delivered; the spooler keeps the reason.
    if (auto left = api.GetJob(handle, report.jobId); left) {
        return Error(HostError::kSpooler,
                     "the job was not delivered to port " + info.port + ": " + left->error);
    }
    return {};
}

}  // namespace hv::unidrv
