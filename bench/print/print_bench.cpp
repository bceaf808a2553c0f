// The heaviest page (16 x 21 inch platen, 1200 across, white under colour, halftone type 6, zlib)
// twice in one run: through the driver as hvq9-print prints it (render host, plug-in, spool
// streams, spooler into a file port), and through the engine's exports alone with the same
// records. The difference is the driver's overhead. Time is seconds per page (real time).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "HVQ9ImgPrcs.h"
#include "driver/common/engine_records.h"
#include "driver/common/private_devmode.h"
#include "driver/common/resolution.h"
#include "platform/folders.h"
#include "platform/spooler.h"
#include "platform/unidrv/render_host.h"
#include "platform/unidrv/stored_devmode.h"
#include "testing/render_driver.h"
#include "testing/temp_root.h"

namespace {

namespace dm = drvcommon::dm;

constexpr const char* kDriver = "Orvanta HVQ-9";
constexpr const char* kPrinter = "HVQ-9 Bench";
constexpr std::int32_t kForm = 6;  // 16x21
constexpr std::int32_t kBand = 128;

// The page: a colour gradient with a shape in it, the same for both sides.
class Page final : public hv::unidrv::PageSource {
  public:
    explicit Page(std::int32_t width) : width_(width) {}
    bool Rows(std::int32_t top, std::int32_t count, std::uint8_t* out) override {
        for (std::int32_t y = top; y < top + count; ++y)
            for (std::int32_t x = 0; x < width_; ++x) {
                const bool inside = (x / 600 + y / 600) % 3 != 0;
                *out++ = static_cast<std::uint8_t>(inside ? x * 255 / width_ : 255);
                *out++ = static_cast<std::uint8_t>(inside ? y % 256 : 255);
                *out++ = static_cast<std::uint8_t>(inside ? 128 : 255);
            }
        return true;
    }

  private:
    std::int32_t width_;
};

drvcommon::OemPrivateDevMode HeaviestSettings() {
    auto d = drvcommon::OemPrivateDevMode::Defaults();
    drvcommon::WriteResolutionCode(d, 1);
    d.SetI32(dm::kFormIndex, kForm);
    hvtest::WriteAdvancedWhiteBlock(d, 6, 2, false, "HVQ9N_HR_WCMYK.znc", "HVQ9N_HR_WCMYK_W0.znl");
    return d;
}

struct Fixture {
    hvtest::TempRoot root;
    Fixture() {
        std::string why;
        if (!hvtest::InstallRenderDriver(hv::folders::DriverDir(), kDriver, HVQ9_UNI_PLUGIN, &why))
            std::fprintf(stderr, "bench_print: %s\n", why.c_str());
        auto& api = hv::spooler::System();
        api.AddDriver({kDriver});
        hv::spooler::PortInfo file;
        file.name = "FILE1:";
        file.monitor = "Local Port";
        file.file = (root.path() / "spooler" / "job.prn").string();
        api.AddPort(file);
        hv::spooler::PrinterInfo p;
        p.name = kPrinter;
        p.port = file.name;
        p.driver = kDriver;
        hv::unidrv::PublicDevMode pub;
        pub.formIndex = kForm;
        const auto d = HeaviestSettings();
        p.devmode = hv::unidrv::EncodeDevMode(pub, {d.bytes().data(), d.bytes().size()});
        api.AddPrinter(p);
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_ThroughTheDriver(benchmark::State& state) {
    Shared();
    hv::unidrv::HostOptions options;
    options.bandHeight = kBand;
    hv::unidrv::HostStatus status;
    auto driver = hv::unidrv::RenderDriver::Open(hv::spooler::System(), kPrinter, options, &status);
    if (!driver) {
        state.SkipWithError(status.message.c_str());
        return;
    }
    Page page(driver->geometry().bandWidth);
    for (auto _ : state) {
        hv::unidrv::JobRequest request;
        request.document = "bench";
        hv::unidrv::JobReport report;
        status = driver->PrintPage(page, request, &report);
        if (!status.ok()) {
            state.SkipWithError(status.message.c_str());
            return;
        }
        state.counters["bytes"] = static_cast<double>(report.bytes);
    }
}

std::int32_t Discard(const void*, std::uint32_t, void*, std::int32_t, std::int32_t, std::int32_t) {
    return 0;
}

// The same records the plug-in opens the engine with; streams 1 to 3 are not kept.
void BM_EngineAlone(benchmark::State& state) {
    Shared();
    drvcommon::EngineRecords r;
    const auto d = HeaviestSettings();
    if (drvcommon::PrepareEngineRecords(d, "bench", drvcommon::kPlatenIdBase + kForm, r) < 0) {
        state.SkipWithError("no platen list");
        return;
    }
    r.settings.horizontalClass = HVQ9_HORIZONTAL_1200;
    r.settings.verticalCode = HVQ9_VERTICAL_1200;
    const std::int32_t width = (9600 + 3) / 4 * 4, rows = 12600;
    Page page(width);
    std::vector<std::uint8_t> band(static_cast<std::size_t>(width) * 3 * kBand);
    for (auto _ : state) {
        std::int32_t error = 0;
        ImgProcessParam* h =
            OpenZNImgProcessParam(r.job, &r.settings, width, nullptr, &Discard, &error);
        if (error < 0) {
            state.SkipWithError("the engine did not open");
            return;
        }
        for (std::int32_t top = 0; top < rows; top += kBand) {
            const std::int32_t n = std::min(kBand, rows - top);
            page.Rows(top, n, band.data());
            BandInfoHeader header{};
            header.biWidth = width;
            header.biHeight = n;
            ZNImgProcess(h, band.data(), &header, top, r.job.lineOption,
                         r.settings.solidSeparation);
        }
        ZNEndPage(h, r.job.lineOption);
        CloseZNImgProcessParam(h);
    }
}

BENCHMARK(BM_EngineAlone)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ThroughTheDriver)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
