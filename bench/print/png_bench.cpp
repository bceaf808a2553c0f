// Reading a large interlaced picture as hvq9-print reads it: time per picture, and the process's
// peak resident size after the read (the counter "peak_rss_mb"; run it under GNU time -v for the
// same figure from outside). The picture is written row by row first, so that making it costs
// next to nothing of that peak. --side N sets its width and height (default 16384).
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "picture.h"

namespace {

namespace fs = std::filesystem;

std::uint32_t g_side = 16384;
fs::path g_file;

// An interlaced RGB picture of soft bands, each pass fed the same rows: a few dozen kilobytes.
bool WriteInterlaced(const fs::path& file, std::uint32_t side) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    std::vector<std::uint8_t> row(std::size_t{side} * 3);
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const int passes = png_set_interlace_handling(png);
        for (int pass = 0; pass < passes; ++pass) {
            for (std::uint32_t y = 0; y < side; ++y) {
                const auto shade = static_cast<std::uint8_t>(y / 512 * 16);
                for (std::size_t i = 0; i < row.size(); i += 3) {
                    row[i] = shade;
                    row[i + 1] = static_cast<std::uint8_t>(255 - shade);
                    row[i + 2] = 128;
                }
                png_write_row(png, row.data());
            }
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 && ok;
}

double PeakRssMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_ReadInterlacedPng(benchmark::State& state) {
    for (auto _ : state) {
        hv::unidrv::print::Picture picture;
        std::string why;
        if (!hv::unidrv::print::ReadPng(g_file, picture, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        benchmark::DoNotOptimize(picture.rgb.data());
    }
    state.counters["peak_rss_mb"] = PeakRssMb();
    state.counters["picture_mb"] =
        static_cast<double>(std::uint64_t{g_side} * g_side * 3) / 1048576.0;
}
BENCHMARK(BM_ReadInterlacedPng)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--side") == 0 && i + 1 < argc) {
            g_side = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
            continue;
        }
        rest.push_back(argv[i]);
    }
    g_file = fs::temp_directory_path() / ("hvq9-png-bench-" + std::to_string(::getpid()) + ".png");
    if (!WriteInterlaced(g_file, g_side)) {
        std::fprintf(stderr, "bench_png: cannot write %s\n", g_file.c_str());
        return 1;
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove(g_file, ec);
    return 0;
}
