// Loading and rendering the heaviest job the engine writes: a 16 x 21 inch platen, white under
// colour, 1200 dpi across with two-bit dots. The job is made once through the engine over a
// generated driver folder in a private root folder; the benchmarks then time the reader alone,
// the renderer alone and both, per job and per megabyte of job.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "HVQ9ImgPrcs.h"
#include "band/page_runner.h"
#include "driverdata/driver_data.h"
#include "hv/folders.h"
#include "viewer/znp_file.h"

namespace {

constexpr int kWidth = 16 * 600;
constexpr int kHeight = 21 * 600;
constexpr int kBand = 128;

struct Job {
    std::filesystem::path file;
    std::size_t bytes = 0;
};

const Job& HeavyJob() {
    static const Job job = [] {
        Job j;
        char dir[] = "/tmp/hvq9-viewer-bench-XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            std::abort();
        }
        setenv("HVQ9_ROOT", dir, 1);
        static const std::string root = dir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        });
        if (!driverdata::WriteDriverFolder(hv::folders::DriverDir())) {
            std::abort();
        }
        ImgJobParams p{};
        ImgProcessSettings s{};
        p.inkMode = 2;
        p.compressMode = 1;
        p.rleThreshold = 99;
        p.copies = 1;
        p.whitePrinting = 1;
        p.blackBackground = 1;
        std::memcpy(p.platenName, "16x21", 5);
        p.platenValues[0] = 9600;
        p.platenValues[1] = 12600;
        std::memcpy(p.jobName, "viewer bench", 12);
        s.horizontalClass = 3;
        s.verticalCode = 3;
        s.halftoneType = 3;
        s.outputArrangement = 2;
        s.applyAutoSetting = 1;
        s.inkLimitPercent = 180;
        s.inkLimitDivisor = 1.0f;
        s.printMode.whiteInk = 1;
        s.printMode.whiteMode = 2;
        s.printMode.highlightLevel = 6;
        s.printMode.whiteness = 400;
        s.printMode.whiteVariant = 4;
        s.printMode.modeValue48 = 1;
        s.printMode.outlineRadius1 = 2;
        s.printMode.outlineRadius2 = 2;
        bandtest::Streams out;
        std::int32_t err = 0;
        ImgProcessParam* h =
            OpenZNImgProcessParam(p, &s, kWidth, &out, &bandtest::Streams::Write, &err);
        if (err != 0 || h == nullptr || h == ZN_INVALID_HANDLE) {
            std::abort();
        }
        const auto band = bandtest::TestImage(kWidth, kBand);
        for (int y = 0; y < kHeight; y += kBand) {
            const auto header = bandtest::Header(kWidth, std::min(kBand, kHeight - y));
            if (ZNImgProcess(h, band.data(), &header, y, 0, 0) != 0) {
                std::abort();
            }
        }
        if (ZNEndPage(h, 0) != 0 || CloseZNImgProcessParam(h) != 0) {
            std::abort();
        }
        j.file = std::filesystem::path(dir) / "heavy.znx9";
        std::ofstream(j.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(out.s[0].data()),
                   static_cast<std::streamsize>(out.s[0].size()));
        j.bytes = out.s[0].size();
        std::cerr << "job: " << j.bytes << " bytes in " << j.file << "\n";
        return j;
    }();
    return job;
}

void Load(viewer::CZnpFile& f) {
    std::u16string diag;
    std::uint32_t bg = 0;
    if (f.Load(diag, 0, bg) != 0) {
        std::abort();
    }
}

void BM_Load(benchmark::State& state) {
    const Job& job = HeavyJob();
    for (auto _ : state) {
        viewer::CZnpFile f(job.file.u16string());
        Load(f);
        benchmark::DoNotOptimize(f.PreviewBitmap().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.bytes));
}

void BM_Render(benchmark::State& state) {
    const Job& job = HeavyJob();
    viewer::CZnpFile f(job.file.u16string());
    Load(f);
    const int total = f.GetLayerCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.RenderLayer(total, false, 0x000000));
    }
    state.counters["pixels"] = static_cast<double>(f.Width()) * f.Height();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.bytes));
}

void BM_LoadAndRender(benchmark::State& state) {
    const Job& job = HeavyJob();
    for (auto _ : state) {
        viewer::CZnpFile f(job.file.u16string());
        Load(f);
        benchmark::DoNotOptimize(f.RenderLayer(f.GetLayerCount(), false, 0x000000));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.bytes));
}

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAndRender)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
