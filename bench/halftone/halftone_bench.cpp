// Halftone throughput: nanoseconds per dot for each halftone type on one thread, on a set of
// 9600-dot lines of all five planes, with flat and photographic content. Gutenprint's EvenTone
// error diffusion runs on the same K plane for comparison (its public dither interface).
//
// Run from a release build: build/<dir>/bench/halftone/bench_halftone
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HVQ9ImgPrcs.h"
#include "imgprcs/halftone/halftoner.h"
#include "platform/folders.h"

#ifdef HVQ9_BENCH_GUTENPRINT
// clang-format off
#include <gutenprint/gutenprint.h>
#include <gutenprint/channel.h>
#include <gutenprint/dither.h>
// clang-format on
#endif

namespace {

using namespace imgprcs;

// Every plane line holds 9600 dots; 32 lines are halftoned per iteration.
constexpr int kWidth = 9600;
constexpr int kLines = 32;

enum Content { kFlat = 0, kPhoto = 1 };

// Samples run from 0 to 65280. Flat gives each plane a constant, 65280 × (plane + 1) / 7: plane 0
// gets 9325 and plane 4 gets 46628. Photo gives a smooth wave plus hash-based grain.
std::uint16_t Sample(Content c, int plane, int x, int y) {
    if (c == kFlat) {
        return static_cast<std::uint16_t>(65280 * (plane + 1) / 7);
    }
    // Each factor is within ±1, so base stays in 0.05..0.95 before the grain is added.
    const double base =
        0.5 + 0.45 * std::sin(x * 0.0021 + plane) * std::cos(y * 0.013 + plane * 0.7);
    const std::uint32_t h = static_cast<std::uint32_t>(x * 2654435761u ^ y * 40503u ^ plane);
    // Eight bits of the hash give a grain of −0.02..+0.02; the clamp below keeps the sum in 0..1.
    const double grain = ((h >> 13) & 0xFF) / 255.0 * 0.04 - 0.02;
    const double v = std::fmin(1.0, std::fmax(0.0, base + grain));
    return static_cast<std::uint16_t>(v * 65280);
}

// Parameter files for types 3 and 5 in a private root folder.
void PrepareRoot() {
    // The flag is set before the work, so repeated calls return at once.
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("hvq9-bench-halftone-" + std::to_string(getpid()));
    // HVQ9_ROOT is set before DriverDir() is called.
    setenv("HVQ9_ROOT", root.c_str(), 1);
    MatrixParams p;
    // Every row of p.p gets the same eight values.
    for (auto& r : p.p) {
        const std::int16_t set[8] = {682, 341, 0, 1023, 682, 341, 0, 388};
        std::copy(std::begin(set), std::end(set), r);
    }
    p.g1 = 128;
    p.g2 = 80;
    p.g3 = 3;
    p.g4 = 5;
    const std::string text = FormatParams(p);
    const auto dir = hv::folders::DriverDir();
    hv::folders::EnsureDir(dir);
    // The same parameter text is written under all four names.
    for (const char* name :
         {"HVQ9_CO.znbh", "HVQ9_WCMYK.znbh", "HVQ9_HR_CO.znbh", "HVQ9_HR_WCMYK.znbh"}) {
        hv::folders::WriteFileAtomic(dir / name, text.data(), text.size());
    }
}

std::unique_ptr<LineSet> Input(Content c, int pixels) {
    auto in = LineSet::Create(kLines, pixels, 5, true);
    // step is 1 or 2, so a doubled line samples every other x and covers the same 9600-wide
    // pattern.
    const int step = kWidth / pixels;
    for (int y = 0; y < kLines; ++y) {
        for (int p = 0; p < 5; ++p) {
            auto row = (*in)[static_cast<std::size_t>(y)].Write16(p);
            for (int x = 0; x < pixels; ++x) {
                row[static_cast<std::size_t>(x)] = Sample(c, p, x * step, y);
            }
        }
        (*in)[static_cast<std::size_t>(y)].SetBlank(false);
    }
    return in;
}

void BM_Halftone(benchmark::State& state) {
    PrepareRoot();
    // The three arguments are type, content and doubled, as registered by TypeArgs.
    const int type = static_cast<int>(state.range(0));
    const Content content = static_cast<Content>(state.range(1));
    // Doubled: 4800 pixels at 1200 dpi across (HVQ9_HORIZONTAL_1200), two dots each; otherwise
    // 9600 pixels of one dot. Either way 9600 dots per plane and line.
    const bool doubled = state.range(2) != 0;
    const int pixels = doubled ? kWidth / 2 : kWidth;
    HalftoneConfig config;
    config.type = type;
    config.horizontalClass = doubled ? HVQ9_HORIZONTAL_1200 : HVQ9_HORIZONTAL_600;
    config.lineWidth = pixels;
    config.whiteInk = true;
    config.hasColour = true;
    config.hasWhite = true;
    std::int32_t code = 0;
    // A nonzero code skips this case and leaves the other cases running.
    HalftonerPtr h(CreateHalftoner(config, &code));
    if (code != 0) {
        state.SkipWithError("halftoner not made");
        return;
    }
    auto in = Input(content, pixels);
    // Types 3, 4 and 5 take 2 bits per dot (2400 bytes per plane line); the others take 1 bit
    // (1200 bytes).
    const int bytes = (type == 3 || type == 4 || type == 5) ? kWidth / 4 : kWidth / 8;
    auto out = LineSet::Create(kLines, bytes, 5, false);
    // The line number keeps rising across iterations, so no line number is reused.
    std::int32_t line = 0;
    for (auto _ : state) {
        for (int y = 0; y < kLines; ++y) {
            HalftoneLine(h.get(), &(*in)[static_cast<std::size_t>(y)],
                         &(*out)[static_cast<std::size_t>(y)], line++);
        }
        benchmark::ClobberMemory();
    }
    // 32 × 9600 × 5 = 1,536,000 dots per iteration. An inverted rate over dots / 1e9 gives seconds
    // per 1e9 dots, which equals nanoseconds per dot.
    const double dots = static_cast<double>(kLines) * kWidth * 5;
    // Seconds per 1e9 dots: nanoseconds per dot.
    state.counters["ns_per_dot"] = benchmark::Counter(
        dots / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void TypeArgs(benchmark::internal::Benchmark* b) {
    // Types 0 to 6, each with both contents and both widths, give 28 cases.
    for (int type = 0; type <= 6; ++type) {
        for (int content : {kFlat, kPhoto}) {
            for (int doubled : {0, 1}) {
                b->Args({type, content, doubled});
            }
        }
    }
}
BENCHMARK(BM_Halftone)
    ->Apply(TypeArgs)
    ->ArgNames({"type", "photo", "doubled"})
    ->Unit(benchmark::kMicrosecond);

#ifdef HVQ9_BENCH_GUTENPRINT
// The image callbacks give the dither its width and height.
int ImageWidth(stp_image_t*) {
    return kWidth;
}
int ImageHeight(stp_image_t*) {
    return kLines;
}

void BM_GutenprintEvenTone(benchmark::State& state) {
    const Content content = static_cast<Content>(state.range(0));
    stp_init();
    stp_vars_t* v = stp_vars_create();
    stp_set_string_parameter(v, "DitherAlgorithm", "EvenTone");
    stp_channel_add(v, 0, 0, 1.0);
    stp_image_t image{};
    image.width = ImageWidth;
    image.height = ImageHeight;
    stp_dither_init(v, &image, kWidth, 1200, 1200);
    // One packed bit per dot (1200 bytes) plus 16 spare bytes, cleared before each line.
    std::vector<unsigned char> out(kWidth / 8 + 16);
    stp_dither_add_channel(v, out.data(), 0, 0);
    // The same K plane, on Gutenprint's 0..65535 scale.
    std::vector<std::vector<unsigned short>> rows(kLines, std::vector<unsigned short>(kWidth));
    for (int y = 0; y < kLines; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Plane 0 is rescaled so that 65280 becomes 65535, matching Gutenprint's full scale.
            const unsigned s = Sample(content, 0, x, y);
            rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                static_cast<unsigned short>(s * 65535u / 65280u);
        }
    }
    int row = 0;
    for (auto _ : state) {
        for (int y = 0; y < kLines; ++y) {
            std::fill(out.begin(), out.end(), 0);
            stp_dither_internal(v, row++, rows[static_cast<std::size_t>(y)].data(), 0, 0, nullptr);
        }
        benchmark::ClobberMemory();
    }
    stp_vars_destroy(v);
    const double dots = static_cast<double>(kLines) * kWidth;
    // Seconds per 1e9 dots: nanoseconds per dot.
    state.counters["ns_per_dot"] = benchmark::Counter(
        dots / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GutenprintEvenTone)
    ->Arg(kFlat)
    ->Arg(kPhoto)
    ->ArgName("photo")
    ->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
