// The render host: the driver core's side of printing one page. It opens a spooler printer, reads
// its driver's model file, loads the render plug-in from the driver folder, builds the DEVMODE
// and runs the job script (job start, band grid, platen, bands, page end, job end) into a job.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com.h"
#include "platform/model_file.h"
#include "platform/spooler.h"
#include "platform/unidrv/ddi.h"
#include "platform/unidrv/device.h"

namespace hv::unidrv {

enum class HostError {
    kNone,
    kUnknownPrinter,  // the spooler has no such printer, or refuses it
    kNoRenderPlugin,  // the driver has no model file, no plug-in, or the plug-in serves no renderer
    kPlugin,          // a plug-in operation failed
    kSpooler,         // the job could not be spooled or delivered
};

struct HostStatus {
    HostError error = HostError::kNone;
    std::string message;
    com::HRESULT hr = com::S_OK;  // the plug-in's result for kPlugin

    bool ok() const { return error == HostError::kNone; }
};

// The page on the band grid (600 x 600 per inch): the platen, and the band layout around it.
struct PageGeometry {
    FormEntry form;
    ResolutionEntry resolution;
    std::int32_t bandWidth = 0;   // platen width rounded up to a multiple of 4 pixels
    std::int32_t pageHeight = 0;  // platen height rounded up to the line multiple
    std::int32_t bandHeight = 0;  // lines per band, a multiple of lineMultiple
    // Bands start on multiples of this (2 at 900 lines per inch, where two band lines make
    // three output lines), so the print data does not depend on the band height.
    std::int32_t lineMultiple = 1;
};

// Rows of one page, top to bottom. Rows are bandWidth x 3 bytes (red, green, blue), back to back.
class PageSource {
  public:
    virtual ~PageSource() = default;
    // Fills `count` rows from line `top` into `out`; false when they are white (out unused).
    // The host passes two buffers of bandHeight rows in turn and touches neither between the
    // calls that pass it: a source may make the next band into the buffer of the call before
    // this one while the host works on this one.
    virtual bool Rows(std::int32_t top, std::int32_t count, std::uint8_t* out) = 0;
    // The host lets go of the buffers after the page's last band or its failure: a source that
    // makes bands ahead stops writing into them before this returns.
    virtual void Finish() {}
};

struct HostOptions {
    std::int32_t bandHeight = 0;  // 0: the model file's
};

struct JobRequest {
    std::string document;
    std::optional<std::int32_t> copies;  // else the DEVMODE's
    // Called after every band: bands done, bands in the page.
    std::function<void(std::int32_t, std::int32_t)> progress;
};

// What a job did, for callers that check it.
struct JobReport {
    std::uint32_t jobId = 0;
    std::uint64_t bytes = 0;  // spooled
    std::int32_t bands = 0;
    std::int32_t blankBands = 0;
    std::vector<std::uint32_t> commands;      // CommandCallback ids in order
    std::vector<std::uint32_t> coreDdiCalls;  // indexes of the core's DDI functions reached
    std::vector<std::uint8_t> privateDevMode;
};

// What the core's own DDI functions note: the index of every call made for a device whose
// DevObj::core points at the recorder (the host's jobs do; a plug-in's tests may make their own).
struct DdiRecorder {
    std::vector<std::uint32_t> calls;
};
// The core's own function for every DDI index of the list, as EnablePDEV receives them.
const DrvEnableData& CoreDdiFunctions();

class RenderDriver {
  public:
    // Opens the printer and its driver: the stored DEVMODE, the model file
    // "<driver>.model" and the render plug-in it names, both in the driver folder.
    static std::unique_ptr<RenderDriver> Open(spooler::Api& spooler, std::string_view printer,
                                              const HostOptions& options, HostStatus* status);
    ~RenderDriver();
    RenderDriver(const RenderDriver&) = delete;
    RenderDriver& operator=(const RenderDriver&) = delete;

    const PageGeometry& geometry() const;
    const PublicDevMode& publicDevMode() const;
    const ModelFile& model() const;

    // Prints one page as one job (one device context renders one page).
    HostStatus PrintPage(PageSource& source, const JobRequest& request,
                         JobReport* report = nullptr);

  private:
    struct State;
    explicit RenderDriver(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace hv::unidrv
