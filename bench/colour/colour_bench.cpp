// Megapixels per second per core of the colour separation for 9600-pixel rows, four-plane and
// five-plane, on random, photographic and flat content, with one and three threads; and
// LittleCMS transforming the same rows to CMYK through a 17-node 16-bit table. With --narrow
// the separation takes its 128-bit kernels only, as on processors without AVX2.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HVQ9ImgPrcs.h"
#include "colour/wide_vectors.h"
#include "imgprcs/colour/auto_setting.h"
#include "imgprcs/colour/separation.h"
#include "platform/folders.h"
#include "tools/driver_data.h"

#ifdef HVQ9_BENCH_LCMS
#include <lcms2.h>
#endif

namespace {

using namespace imgprcs::colour;

// Each row is 9600 pixels and the band has 24 rows, which split into thirds of 8 for the
// three-thread runs.
constexpr int kWidth = 9600;
constexpr int kRows = 24;

// Builds the band as interleaved 3-byte pixels from a fixed seed, so every run and every benchmark
// gets the same bytes; "random" and "photo" select their patterns and any other string gives the
// flat pattern.
std::vector<std::uint8_t> MakeBand(const std::string& content) {
    // 9600 × 24 × 3 = 691,200 bytes.
    std::vector<std::uint8_t> band(static_cast<std::size_t>(kWidth) * kRows * 3);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> u(0, 255);
    std::normal_distribution<double> noise(0.0, 2.0);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Pixel (x, y) starts at byte (y × kWidth + x) × 3; for example x = 2, y = 1 gives
            // 28,806.
            std::uint8_t* p = &band[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            if (content == "random") {
                p[0] = static_cast<std::uint8_t>(u(rng));
                p[1] = static_cast<std::uint8_t>(u(rng));
                p[2] = static_cast<std::uint8_t>(u(rng));
            } else if (content == "photo") {
                // Smooth gradients with sensor-like noise: neighbours differ a little.
                const double t = x / 700.0, s = y / 5.0;
                // Each channel swings around 128 by 100, 90 and 80; the noise is added before
                // clamping to 0..255, so the narrowing cast never wraps.
                const double v[3] = {128 + 100 * std::sin(t + s), 128 + 90 * std::sin(1.3 * t + 2),
                                     128 + 80 * std::cos(0.7 * t - s)};
                for (int c = 0; c < 3; ++c) {
                    p[c] = static_cast<std::uint8_t>(std::clamp(v[c] + noise(rng), 0.0, 255.0));
                }
            } else {
                // Flat: runs of a few colours, as in logos and text.
                const int block = (x / 800 + y / 8) % 6;
                static constexpr std::uint8_t kColours[6][3] = {{255, 255, 255}, {200, 16, 46},
                                                                {0, 48, 135},    {20, 20, 20},
                                                                {255, 205, 0},   {128, 128, 128}};
                p[0] = kColours[block][0], p[1] = kColours[block][1], p[2] = kColours[block][2];
            }
        }
    }
    return band;
}

// The converter and separator are both made from config and used together for each row.
struct Setup {
    ColourConfig config;
    std::unique_ptr<ColorConverter> converter;
    std::unique_ptr<InkSeparator> separator;
};

// A driver folder of generated data in a temporary root, made once.
void EnsureDriverFolder() {
    // The static initialiser runs once per process, so every benchmark shares one folder.
    // HVQ9_ROOT is set before DriverDir() is called and before the data is written.
    static const bool done = [] {
        const auto root = std::filesystem::temp_directory_path() /
                          ("hvq9-bench-colour-" + std::to_string(::getpid()));
        ::setenv("HVQ9_ROOT", root.c_str(), 1);
        return driverdata::WriteDriverFolder(hv::folders::DriverDir());
    }();
    // A failed write leaves done false, so every later call aborts too.
    if (!done) {
        std::abort();
    }
}

// With white set, the setup is five-plane with white ink; otherwise it is four-plane. Any failure
// aborts because this runs before a benchmark state can be told to skip.
Setup MakeSetup(bool white) {
    EnsureDriverFolder();
    ImgProcessSettings s{};
    ImgJobParams job{};
    s.applyAutoSetting = 1;
    s.horizontalClass = HVQ9_HORIZONTAL_1200;
    s.verticalCode = HVQ9_VERTICAL_1200;
    s.printMode.whiteInk = white ? 1 : 0;
    s.printMode.whiteMode = white ? 2 : 3;
    s.inkVolumeComplement = 0;
    if (ApplyAutoSetting(s, job) != 0) {
        std::abort();
    }
    Setup st;
    // The white fields below are assigned after MakeColourConfig, so they replace whatever it
    // derived.
    st.config = MakeColourConfig(s, job);
    if (white) {
        st.config.whiteLayers = 1;
        st.config.whiteness = 400;
        st.config.channelCapacity = 400;
        st.config.whiteAmountScaled = 65280;
        st.config.maskFloor = 2000;
        st.config.highlightLevel = 7;
        st.config.whiteReduction = 1;
    }
    // The separator is made for rows of exactly kWidth pixels, and both objects must succeed.
    if (ColorConverter::Create(st.config, st.converter) != 0 ||
        InkSeparator::Create(st.config, kWidth, 0, false, st.separator) != 0) {
        std::abort();
    }
    return st;
}

// Rows in thirds on the calling thread and two workers, as the band core does.
void RunBand(int threads, const std::function<void(int from, int to, int index)>& range) {
    // A single thread does all 24 rows with index 0.
    if (threads == 1) {
        range(0, kRows, 0);
        return;
    }
    // first = 8 and second = 16, so rows 0–7 run on the caller with index 0, 8–15 on t1 with index
    // 1, and 16–23 on t2 with index 2.
    const int first = kRows / 3, second = 2 * kRows / 3;
    // The lambdas hold range by reference. This holds only because both threads are joined before
    // RunBand returns.
    std::thread t2([&] { range(second, kRows, 2); });
    std::thread t1([&] { range(first, second, 1); });
    range(0, first, 0);
    t2.join();
    t1.join();
}

void Report(benchmark::State& state, int threads) {
    // Each iteration counts 230,400 pixels. The kIsRate flag divides by elapsed time, and dividing
    // by threads gives a per-core figure; for example 100 iterations on 3 threads count 7.68 Mpx
    // before the time division.
    const double pixels = static_cast<double>(state.iterations()) * kWidth * kRows;
    state.counters["Mpx/s/core"] =
        benchmark::Counter(pixels / 1e6 / threads, benchmark::Counter::kIsRate);
}

void BM_Separate(benchmark::State& state, bool white, const std::string& content, int threads) {
    Setup st = MakeSetup(white);
    const auto band = MakeBand(content);
    // One output line per band row, with five planes when white is on and four otherwise.
    auto lines = imgprcs::LineSet::Create(kRows, kWidth, white ? 5 : 4, true);
    for (auto _ : state) {
        RunBand(threads, [&](int from, int to, int index) {
            for (int a = from; a < to; ++a) {
                const std::uint8_t* row = band.data() + static_cast<std::size_t>(a) * kWidth * 3;
                // SetRow is called before SeparateLine, with the same row and the same thread
                // index.
                SetRow(st.separator.get(), row, index);
                SeparateLine(st.converter.get(), row, nullptr, kWidth,
                             &(*lines)[static_cast<std::size_t>(a)], 0, 0, st.separator.get(),
                             index);
            }
        });
        // Reading one output sample keeps the separation from being optimised away.
        benchmark::DoNotOptimize((*lines)[0].planes16[0][17]);
    }
    Report(state, threads);
    // The label shows which kernel path ran; --narrow in main switches it off before any setup.
    state.SetLabel(detail::WideVectors() ? "AVX2 kernels" : "128-bit kernels");
}

#ifdef HVQ9_BENCH_LCMS
void BM_LittleCms(benchmark::State& state, const std::string& content, int threads) {
    Setup st = MakeSetup(false);
    const ColorLut& lut = st.converter->lut();
    std::vector<cmsUInt16Number> table(static_cast<std::size_t>(kLutNodes) * 4);
    // Builds the 16-bit CLUT from the converter's own table, so both benchmarks map through the
    // same nodes.
    for (int n = 0; n < kLutNodes; ++n) {
        const auto v = lut.node(n);
        // C, M, Y, K from our K, Y, C, M.
        const int order[4] = {2, 3, 1, 0};
        for (int o = 0; o < 4; ++o) {
            // Node values are rescaled so that 4080 becomes 65535; for example 1020 becomes 16383.
            // order writes C, M, Y and K from source slots 2, 3, 1 and 0.
            table[static_cast<std::size_t>(n) * 4 + static_cast<std::size_t>(o)] =
                static_cast<cmsUInt16Number>(v[static_cast<std::size_t>(order[o])] * 65535u /
                                             4080u);
        }
    }
    cmsContext ctx = cmsCreateContext(nullptr, nullptr);
    // A device-link profile from RGB to CMYK holding one 17-grid, 3-in, 4-out CLUT stage in its
    // AToB0 tag.
    cmsHPROFILE link = cmsCreateProfilePlaceholder(ctx);
    cmsSetProfileVersion(link, 4.3);
    cmsSetDeviceClass(link, cmsSigLinkClass);
    cmsSetColorSpace(link, cmsSigRgbData);
    cmsSetPCS(link, cmsSigCmykData);
    cmsPipeline* pipe = cmsPipelineAlloc(ctx, 3, 4);
    cmsPipelineInsertStage(pipe, cmsAT_BEGIN, cmsStageAllocCLut16bit(ctx, 17, 3, 4, table.data()));
    cmsWriteTag(link, cmsSigAToB0Tag, pipe);
    cmsPipelineFree(pipe);
    cmsHTRANSFORM xf =
        cmsCreateTransformTHR(ctx, link, TYPE_RGB_8, nullptr, TYPE_CMYK_16, INTENT_PERCEPTUAL, 0);
    // A failed transform skips this benchmark rather than aborting the whole run.
    if (xf == nullptr) {
        state.SkipWithError("LittleCMS transform not made");
        return;
    }
    const auto band = MakeBand(content);
    std::vector<std::uint16_t> out(static_cast<std::size_t>(kWidth) * kRows * 4);
    for (auto _ : state) {
        // The thread index is ignored because all threads share one transform.
        RunBand(threads, [&](int from, int to, int) {
            for (int a = from; a < to; ++a) {
                cmsDoTransform(xf, band.data() + static_cast<std::size_t>(a) * kWidth * 3,
                               out.data() + static_cast<std::size_t>(a) * kWidth * 4, kWidth);
            }
        });
        benchmark::DoNotOptimize(out[17]);
    }
    Report(state, threads);
    // The transform is deleted first, then the profile, then the context it was made in.
    cmsDeleteTransform(xf);
    cmsCloseProfile(link);
    cmsDeleteContext(ctx);
}
#endif

// Registers 3 contents × 2 thread counts of each benchmark, with names such as
// "Separate5/photo/threads:3". Real time is used because the work spans several threads.
void RegisterAll() {
    for (const std::string content : {"random", "photo", "flat"}) {
        for (const int threads : {1, 3}) {
            const std::string suffix = "/" + content + "/threads:" + std::to_string(threads);
            benchmark::RegisterBenchmark(("Separate4" + suffix).c_str(), BM_Separate, false,
                                         content, threads)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Separate5" + suffix).c_str(), BM_Separate, true, content,
                                         threads)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
#ifdef HVQ9_BENCH_LCMS
            benchmark::RegisterBenchmark(("LittleCMS" + suffix).c_str(), BM_LittleCms, content,
                                         threads)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
#endif
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        // --narrow is removed and the other arguments are compacted in place, so the benchmark
        // library parses only the rest.
        if (std::string(argv[i]) == "--narrow") {
            imgprcs::colour::detail::SetWideVectors(false);
        } else {
            argv[kept++] = argv[i];
        }
    }
    // Keeps argv null-terminated; kept never exceeds argc, so this slot exists.
    argv[kept] = nullptr;
    argc = kept;
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* root = std::getenv("HVQ9_ROOT");
    // Only a root carrying this program's prefix is removed, so an HVQ9_ROOT set by the caller is
    // left alone when no setup ran.
    if (root != nullptr && std::string(root).find("hvq9-bench-colour-") != std::string::npos) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return 0;
}
