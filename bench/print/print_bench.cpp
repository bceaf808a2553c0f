// The heaviest page (16 x 21 inch platen, 1200 across, white under colour, halftone type 6, zlib)
// twice in one run: through the driver as hvq9-print prints it (render host, plug-in, spool
// streams, spooler into a file port), and through the engine's exports alone with the same
// records. The difference is the driver's overhead. Time is seconds per page (real time).
//
// And the whole print of a picture, on 1, 2 and 8 processors: a 4000 x 5000 noise picture the
// benchmark writes as a PNG file, read, fitted on the 24 x 34 inch platen and printed at 1200 x
// 1200 with two-layer white and the driver's default row encoding, as hvq9-print prints it
// (BM_PrintPicture); beside it the engine alone on the same page's rows, the picture's reading
// and resampling left out of its time (BM_PictureEngineAlone).
#include <png.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "HVQ9ImgPrcs.h"
#include "driver/common/engine_records.h"
#include "driver/common/private_devmode.h"
#include "driver/common/resolution.h"
#include "picture.h"
#include "platform/folders.h"
#include "platform/spooler.h"
#include "platform/unidrv/render_host.h"
#include "platform/unidrv/stored_devmode.h"
#include "testing/processors_bench.h"
#include "testing/render_driver.h"
#include "testing/temp_root.h"

namespace {

namespace dm = drvcommon::dm;

constexpr const char* kDriver = "Orvanta HVQ-9";
constexpr const char* kPrinter = "HVQ-9 Bench";
constexpr const char* kPicturePrinter = "HVQ-9 Picture";
constexpr std::int32_t kForm = 6;         // 16x21
constexpr std::int32_t kPictureForm = 7;  // 24x34
constexpr std::int32_t kBand = 128;
constexpr std::int32_t kPictureWidth = 4000, kPictureHeight = 5000;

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

// The picture's settings: the defaults (white under colour) on the 24 x 34 inch platen at
// 1200 x 1200 with two-layer white.
drvcommon::OemPrivateDevMode PictureSettings() {
    auto d = drvcommon::OemPrivateDevMode::Defaults();
    drvcommon::WriteResolutionCode(d, 1);
    d.SetI32(dm::kFormIndex, kPictureForm);
    d.SetI32(dm::kTwoLayerWhite, 1);
    return d;
}

// Noise in every channel of every pixel, from a fixed seed: a PNG of about 60 MB.
bool WriteNoisePicture(const std::filesystem::path& file, std::string& why) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        why = "cannot write " + file.string();
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    std::vector<std::uint8_t> row(std::size_t{kPictureWidth} * 3);
    std::mt19937 noise(78);
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, kPictureWidth, kPictureHeight, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (std::int32_t y = 0; y < kPictureHeight; ++y) {
            for (std::uint8_t& v : row)
                v = static_cast<std::uint8_t>(noise() >> 24);
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    ok = std::fclose(out) == 0 && ok;
    if (!ok)
        why = "cannot write " + file.string();
    return ok;
}

void AddPrinter(const char* name, const std::string& port, std::int32_t form,
                const drvcommon::OemPrivateDevMode& d) {
    hv::spooler::PrinterInfo p;
    p.name = name;
    p.port = port;
    p.driver = kDriver;
    hv::unidrv::PublicDevMode pub;
    pub.formIndex = form;
    pub.resolutionOption = 1;
    p.devmode = hv::unidrv::EncodeDevMode(pub, {d.bytes().data(), d.bytes().size()});
    hv::spooler::System().AddPrinter(p);
}

struct Fixture {
    hvtest::TempRoot root;
    std::filesystem::path picture = root.path() / "noise.png";
    std::string pictureError;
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
        AddPrinter(kPrinter, file.name, kForm, HeaviestSettings());
        AddPrinter(kPicturePrinter, file.name, kPictureForm, PictureSettings());
        WriteNoisePicture(picture, pictureError);
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// One job of the page through the driver into the spooler, its bytes counted; false, with the
// benchmark given up, when it fails.
template <class PageKind>
bool PrintOne(benchmark::State& state, hv::unidrv::RenderDriver& driver, PageKind& page,
              const char* document) {
    hv::unidrv::JobRequest request;
    request.document = document;
    hv::unidrv::JobReport report;
    const hv::unidrv::HostStatus status = driver.PrintPage(page, request, &report);
    if (!status.ok()) {
        state.SkipWithError(status.message.c_str());
        return false;
    }
    state.counters["bytes"] = static_cast<double>(report.bytes);
    return true;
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
        if (!PrintOne(state, *driver, page, "bench"))
            return;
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

// The picture's printer on the benchmark's processors, else nothing and the reason given.
std::unique_ptr<hv::unidrv::RenderDriver> PictureDriver(benchmark::State& state, Fixture& f) {
    if (!f.pictureError.empty()) {
        state.SkipWithError(f.pictureError.c_str());
        return nullptr;
    }
    if (!hvtest::BindProcessors(static_cast<int>(state.range(0)))) {
        state.SkipWithError("not that many processors");
        return nullptr;
    }
    hv::unidrv::HostStatus status;
    auto driver =
        hv::unidrv::RenderDriver::Open(hv::spooler::System(), kPicturePrinter, {}, &status);
    if (!driver)
        state.SkipWithError(status.message.c_str());
    return driver;
}

// The whole print of the picture: from its file to the file port, as hvq9-print prints it.
void BM_PrintPicture(benchmark::State& state) {
    Fixture& f = Shared();
    auto driver = PictureDriver(state, f);
    if (!driver)
        return;
    for (auto _ : state) {
        hv::unidrv::print::Picture picture;
        std::string why;
        if (!hv::unidrv::print::ReadPng(f.picture, picture, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        hv::unidrv::print::PicturePage page(picture, driver->geometry());
        if (!PrintOne(state, *driver, page, "noise.png"))
            return;
    }
}

// The same page's rows made by one resampler while the clock stands, as the picture page makes
// them: white around the picture, which is fitted and centred.
class ResampledRows {
  public:
    ResampledRows(const hv::unidrv::print::Picture& picture,
                  const hv::unidrv::PageGeometry& geometry)
        : width_(geometry.bandWidth),
          place_(hv::unidrv::print::FitPicture(picture.width, picture.height, geometry.form.width,
                                               geometry.form.height)),
          resampler_(picture, place_.width, place_.height) {}
    // False for a band the picture leaves white.
    bool Rows(std::int32_t top, std::int32_t count, std::uint8_t* out) {
        if (top >= place_.y + place_.height || top + count <= place_.y)
            return false;
        const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
        std::fill(out, out + rowBytes * static_cast<std::size_t>(count), std::uint8_t{0xFF});
        for (std::int32_t y = std::max(top, place_.y);
             y < std::min(top + count, place_.y + place_.height); ++y)
            resampler_.Row(y - place_.y, out + static_cast<std::size_t>(y - top) * rowBytes +
                                             static_cast<std::size_t>(place_.x) * 3);
        return true;
    }

  private:
    std::int32_t width_;
    hv::unidrv::print::Placement place_;
    hv::unidrv::print::Resampler resampler_;
};

// The engine alone on the picture's page, with the records the plug-in opens it with; its output
// is counted, not kept.
void BM_PictureEngineAlone(benchmark::State& state) {
    Fixture& f = Shared();
    auto driver = PictureDriver(state, f);
    if (!driver)
        return;
    hv::unidrv::print::Picture picture;
    std::string why;
    if (!hv::unidrv::print::ReadPng(f.picture, picture, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const hv::unidrv::PageGeometry g = driver->geometry();
    drvcommon::EngineRecords r;
    if (drvcommon::PrepareEngineRecords(PictureSettings(), "noise.png",
                                        drvcommon::kPlatenIdBase + kPictureForm, r) < 0) {
        state.SkipWithError("no platen list");
        return;
    }
    r.job.copies = 1;
    std::vector<std::uint8_t> band(static_cast<std::size_t>(g.bandWidth) * 3 *
                                   static_cast<std::size_t>(g.bandHeight));
    std::uint64_t bytes = 0;
    const WriteCallback count = [](const void*, std::uint32_t length, void* context, std::int32_t,
                                   std::int32_t, std::int32_t flush) -> std::int32_t {
        if (flush == 0)
            *static_cast<std::uint64_t*>(context) += length;
        return 0;
    };
    for (auto _ : state) {
        state.PauseTiming();
        ResampledRows rows(picture, g);
        state.ResumeTiming();
        std::int32_t error = 0;
        ImgProcessParam* h =
            OpenZNImgProcessParam(r.job, &r.settings, g.bandWidth, &bytes, count, &error);
        if (error < 0) {
            state.SkipWithError("the engine did not open");
            return;
        }
        for (std::int32_t top = 0; top < g.pageHeight; top += g.bandHeight) {
            const std::int32_t n = std::min(g.bandHeight, g.pageHeight - top);
            state.PauseTiming();
            const bool filled = rows.Rows(top, n, band.data());
            state.ResumeTiming();
            BandInfoHeader header{};
            header.biWidth = g.bandWidth;
            header.biHeight = n;
            ZNImgProcess(h, filled ? band.data() : nullptr, &header, top, r.job.lineOption,
                         r.settings.solidSeparation);
        }
        ZNEndPage(h, r.job.lineOption);
        CloseZNImgProcessParam(h);
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_EngineAlone)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ThroughTheDriver)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PictureEngineAlone)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_PrintPicture)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
