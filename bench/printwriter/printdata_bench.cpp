// Row encoding throughput of the print-data writer on halftoned rows of three densities, per
// compression mode, against plain deflate on the same bytes and level.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <memory>
#include <random>
#include <vector>

#include "imgprcs/packbits.h"
#include "imgprcs/printdata_writer.h"

namespace pd = imgprcs::printdata;

namespace {

// A 16-inch row at 600 dpi doubled to 1200 across, two bits per pixel: 4800 bytes.
constexpr std::int32_t kRowBytes = 4800;
constexpr std::size_t kLines = 64;

// Dot probability per pixel of a two-bit error-diffused plane.
double Density(std::int64_t which) {
    return which == 0 ? 0.03 : which == 1 ? 0.3 : 0.85;
}
const char* DensityName(std::int64_t which) {
    return which == 0 ? "sparse" : which == 1 ? "mid" : "dense";
}

// Halftone-like rows: dots of values 1 to 3 scattered at the density, in an inked band of the
// row with blank margins, as a garment print has.
std::unique_ptr<imgprcs::LineSet> MakeLines(double density) {
    auto set = imgprcs::LineSet::Create(kLines, kRowBytes, 5, false);
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (std::size_t l = 0; l < kLines; ++l) {
        for (int p = 0; p < 4; ++p) {
            auto row = (*set)[l].Write8(p);
            for (std::size_t i = 400; i < row.size() - 400; ++i) {
                std::uint8_t b = 0;
                for (int s = 0; s < 8; s += 2) {
                    if (u(rng) < density) {
                        b = static_cast<std::uint8_t>(b | ((1 + rng() % 3) << s));
                    }
                }
                row[i] = b;
            }
        }
    }
    return set;
}

std::int32_t Discard(const void*, std::uint32_t, void*, std::int32_t, std::int32_t, std::int32_t) {
    return 0;
}

// Whole rows through a channel output: masks, trimming, encoding, records to a null sink.
void BM_WriteLine(benchmark::State& state) {
    const std::int32_t mode = static_cast<std::int32_t>(state.range(0));
    const auto lines = MakeLines(Density(state.range(1)));
    pd::ChannelOutput::Params p;
    p.rowBytes = kRowBytes;
    p.halftoneType = 3;
    p.compression = mode;
    p.threshold = 99;
    p.descriptor.carriesColour = 1;
    pd::StreamWriter writer(nullptr, &Discard, 0, 0, 0);
    std::unique_ptr<pd::ChannelOutput> out;
    if (pd::ChannelOutput::Create(p, &writer, out) != 0) {
        state.SkipWithError("no channel output");
        return;
    }
    std::size_t l = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(out->WriteLine((*lines)[l], 0));
        l = (l + 1) % kLines;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4 * kRowBytes);
    state.SetLabel(std::string(mode == 0   ? "raw"
                               : mode == 1 ? "PackBits"
                                           : "zlib") +
                   " " + DensityName(state.range(1)));
}
BENCHMARK(BM_WriteLine)->ArgsProduct({{0, 1, 2}, {0, 1, 2}});

// The PackBits encoder alone on the inked part of the rows.
void BM_PackBitsEncode(benchmark::State& state) {
    const auto lines = MakeLines(Density(state.range(0)));
    std::vector<std::uint8_t> out(imgprcs::PackBitsMaxEncodedSize(kRowBytes));
    std::size_t l = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(imgprcs::PackBitsEncode((*lines)[l].Read8(0), out));
        l = (l + 1) % kLines;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kRowBytes);
    state.SetLabel(DensityName(state.range(0)));
}
BENCHMARK(BM_PackBitsEncode)->DenseRange(0, 2);

// Plain deflate of the same bytes at the same level on one reused stream: the floor that the
// writer's zlib rows are measured against.
void BM_PlainDeflate(benchmark::State& state) {
    const auto lines = MakeLines(Density(state.range(0)));
    z_stream z{};
    deflateInit(&z, Z_DEFAULT_COMPRESSION);
    std::vector<std::uint8_t> out(compressBound(kRowBytes));
    std::size_t l = 0;
    for (auto _ : state) {
        for (int p = 0; p < 4; ++p) {
            const auto row = (*lines)[l].Read8(p);
            deflateReset(&z);
            z.next_in = const_cast<Bytef*>(row.data());
            z.avail_in = static_cast<uInt>(row.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            benchmark::DoNotOptimize(deflate(&z, Z_FINISH));
        }
        l = (l + 1) % kLines;
    }
    deflateEnd(&z);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4 * kRowBytes);
    state.SetLabel(DensityName(state.range(0)));
}
BENCHMARK(BM_PlainDeflate)->DenseRange(0, 2);

// What a fresh stream per row costs (the reason for one stream per channel output).
void BM_Compress2PerRow(benchmark::State& state) {
    const auto lines = MakeLines(Density(state.range(0)));
    std::vector<std::uint8_t> out(compressBound(kRowBytes));
    std::size_t l = 0;
    for (auto _ : state) {
        for (int p = 0; p < 4; ++p) {
            const auto row = (*lines)[l].Read8(p);
            uLongf n = out.size();
            benchmark::DoNotOptimize(
                compress2(out.data(), &n, row.data(), row.size(), Z_DEFAULT_COMPRESSION));
        }
        l = (l + 1) % kLines;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4 * kRowBytes);
    state.SetLabel(DensityName(state.range(0)));
}
BENCHMARK(BM_Compress2PerRow)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
