// Loading and rendering the heaviest job the engine writes: a 16 x 21 inch platen, white under
// colour, 1200 x 1200 dpi with two-bit dots. The job is made once through the engine over a
// generated driver folder in a private root folder; the benchmarks then time the reader alone,
// the renderer alone and both, per job and per megabyte of job. HVQ9_VIEWER_BENCH_JOB=<file>
// times that job file instead.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine_job_testing.h"
#include "platform/folders.h"
#include "tools/driver_data.h"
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
        // HVQ9_VIEWER_BENCH_JOB names a job file to time instead of making one.
        if (const char* given = std::getenv("HVQ9_VIEWER_BENCH_JOB")) {
            j.file = given;
            j.bytes = std::filesystem::file_size(j.file);
            return j;
        }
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
        viewertest::EnginePage page = viewertest::BasePage(true, 16 * 600, 21 * 600);
        viewertest::SetText(page.job.platenName, sizeof page.job.platenName, "16x21");
        viewertest::SetText(page.job.jobName, sizeof page.job.jobName, "viewer bench");
        page.s.horizontalClass = HVQ9_HORIZONTAL_1200;
        page.s.verticalCode = HVQ9_VERTICAL_1200;
        page.s.halftoneType = 3;
        const auto band = bandtest::TestImage(kWidth, kBand);
        const auto stream = viewertest::PrintPage(page, kWidth, kHeight, kBand,
                                                  [&](int, int) { return band.data(); });
        if (stream.empty()) {
            std::abort();
        }
        j.file = std::filesystem::path(dir) / "heavy.znx9";
        std::ofstream(j.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()),
                   static_cast<std::streamsize>(stream.size()));
        j.bytes = stream.size();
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
