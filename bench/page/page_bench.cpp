// Whole pages through the library's exports over a generated driver folder: the heaviest
// white-under set-up of the 16 x 21 inch platen, the same on film (halftone type 5) and framed by
// a transparent ground, and a plain 600 x 600 colour page of the same size, all with zlib rows,
// each on 2 and on 8 processors (the argument; the process is bound to that many of the ones it
// may use); then the heaviest page on one thread with the processor time of each stage, the
// halftone kernels, and the two zlib codecs on the page's rows. Time is seconds per page (real
// time, as the engine runs its own threads); usb2_x and gige_x are the page time over the time
// USB 2.0 (35 MB/s) and gigabit Ethernet (117 MB/s) need for the page's bytes: below 1 the host
// is faster than the link.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HVQ9ImgPrcs.h"
#include "band/page_runner_testing.h"
#include "band/pages_bench.h"
#include "imgprcs/band/engine_stages.h"
#include "imgprcs/engine.h"
#include "imgprcs/halftone/halftoner.h"
#include "platform/folders.h"
#include "testing/page_records.h"
#include "testing/printdata_check.h"
#include "testing/processors_bench.h"
#include "testing/temp_root.h"
#include "tools/driver_data.h"

namespace {

using benchpages::Setup;
constexpr int kWidth = benchpages::kPlaten16x21.width;
constexpr int kRows = benchpages::kPlaten16x21.rows;

// Link speeds the page is compared with, in bytes per second.
constexpr double kUsb2 = 35e6;
constexpr double kGigabit = 117e6;

const std::vector<std::uint8_t>& PhotoImage() {
    static const std::vector<std::uint8_t> img = benchpages::PhotoImage(benchpages::kPlaten16x21);
    return img;
}

struct Sink {
    std::uint64_t bytes = 0;
};

std::int32_t CountAll(const void* data, std::uint32_t length, void* context, std::int32_t,
                      std::int32_t, std::int32_t flush) {
    if (flush == 0 && data != nullptr) {
        static_cast<Sink*>(context)->bytes += length;
    }
    return 0;
}

// The root folder and the driver files, made once for the whole run.
bool DriverFolderReady() {
    static hvtest::TempRoot root;
    static const bool ok = [] {
        std::string why;
        if (!driverdata::WriteDriverFolder(hv::folders::DriverDir(), &why)) {
            std::fprintf(stderr, "driver folder: %s\n", why.c_str());
            return false;
        }
        return true;
    }();
    return ok;
}

// The library as the render plug-in calls it.
struct Exports {
    ImgProcessParam* Open(const ImgJobParams& job, const ImgProcessSettings& s, std::int32_t width,
                          void* context, WriteCallback cb, std::int32_t* err) const {
        return OpenZNImgProcessParam(job, &s, width, context, cb, err);
    }
    std::int32_t Band(ImgProcessParam* h, const std::uint8_t* rows, const BandInfoHeader& header,
                      std::int32_t firstLine) const {
        return ZNImgProcess(h, rows, &header, firstLine, 0, 0);
    }
    std::int32_t End(ImgProcessParam* h) const { return ZNEndPage(h, 0); }
    std::int32_t Close(ImgProcessParam* h) const { return CloseZNImgProcessParam(h); }
};

template <class Api>
bool PrintPage(const Api& api, const hvtest::PageRecords& page, WriteCallback cb, void* sink,
               std::string& why, bool framed = false) {
    return benchpages::PrintPage(api, page, benchpages::kPlaten16x21, PhotoImage(), cb, sink,
                                 framed, why);
}

template <class Api>
void RunPage(benchmark::State& state, const Api& api, Setup c) {
    if (!DriverFolderReady()) {
        state.SkipWithError("driver folder not written");
        return;
    }
    if (!hvtest::BindProcessors(static_cast<int>(state.range(0)))) {
        state.SkipWithError("not that many processors");
        return;
    }
    PhotoImage();
    const hvtest::PageRecords page = benchpages::MakePage(c, benchpages::kPlaten16x21);
    Sink sink;
    double seconds = 0;
    for (auto _ : state) {
        std::string why;
        const auto start = std::chrono::steady_clock::now();
        if (!PrintPage(api, page, &CountAll, &sink, why, c == Setup::kFramed1200)) {
            state.SkipWithError(why.c_str());
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double bytes = static_cast<double>(sink.bytes) / iterations;
    const double perPage = seconds / iterations;
    state.counters["MB/page"] = bytes / 1e6;
    state.counters["usb2_x"] = perPage / (bytes / kUsb2);
    state.counters["gige_x"] = perPage / (bytes / kGigabit);
}

void BM_WhiteUnder1200(benchmark::State& state) {
    RunPage(state, Exports{}, Setup::kWhiteUnder1200);
}
void BM_Colour600(benchmark::State& state) {
    RunPage(state, Exports{}, Setup::kColour600);
}
void BM_Film1200(benchmark::State& state) {
    RunPage(state, Exports{}, Setup::kFilm1200);
}
void BM_Framed1200(benchmark::State& state) {
    RunPage(state, Exports{}, Setup::kFramed1200);
}

// The heaviest page (second arg 0), the film page (1), the colour page (2) or the framed page
// (3) on the calling thread alone, with the processor seconds per page of each stage: colour (the
// separation), ring (line ring and outline cutter), halftone, and writer (channel outputs with the
// zlib rows, page end).
constexpr Setup kStagePages[] = {Setup::kWhiteUnder1200, Setup::kFilm1200, Setup::kColour600,
                                 Setup::kFramed1200};
void BM_WhiteUnder1200_Stages(benchmark::State& state) {
    imgprcs::band::StageTimes times;
    imgprcs::band::Options options;
    options.threads = 1;
    options.times = &times;
    RunPage(state, benchpages::EngineEntry{imgprcs::band::EngineStages(options)},
            kStagePages[static_cast<std::size_t>(state.range(1)) % std::size(kStagePages)]);
    const auto iterations =
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["colour_s"] = times.colour / iterations;
    state.counters["ring_s"] = times.ring / iterations;
    state.counters["halftone_s"] = times.halftone / iterations;
    state.counters["writer_s"] = times.writer / iterations;
}

// The raster rows of the heaviest page as the writer hands them to its compressor, collected
// once from the decoded stream.
struct PageRows {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> ends;
};

const PageRows* HeaviestPageRows() {
    static const PageRows rows = [] {
        PageRows r;
        if (!DriverFolderReady()) {
            return r;
        }
        const hvtest::PageRecords page =
            benchpages::MakePage(Setup::kWhiteUnder1200, benchpages::kPlaten16x21);
        bandtest::Streams streams;
        std::string why;
        if (!PrintPage(Exports{}, page, &bandtest::Streams::Write, &streams, why)) {
            std::fprintf(stderr, "heaviest page: %s\n", why.c_str());
            return r;
        }
        hvtest::printdata::CheckOptions options;
        options.onRow = [&r](const hvtest::printdata::RowEvent& e) {
            r.bytes.insert(r.bytes.end(), e.decoded.begin(), e.decoded.end());
            r.ends.push_back(r.bytes.size());
        };
        if (!hvtest::printdata::CheckPrintData(streams.s[0], options).ok) {
            r.ends.clear();
        }
        return r;
    }();
    return rows.ends.empty() ? nullptr : &rows;
}

// Each row as the writer keeps it: its zlib stream when that fits in the row's length, else
// the row itself.
struct ZlibRows {
    z_stream z{};
    ZlibRows() { deflateInit(&z, Z_DEFAULT_COMPRESSION); }
    ~ZlibRows() { deflateEnd(&z); }
    std::size_t Row(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
        deflateReset(&z);
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = static_cast<uInt>(n);
        z.next_out = out;
        z.avail_out = static_cast<uInt>(n);
        return deflate(&z, Z_FINISH) == Z_STREAM_END ? n - z.avail_out : n;
    }
};
struct LibdeflateRows {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    ~LibdeflateRows() { libdeflate_free_compressor(c); }
    std::size_t Row(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
        const std::size_t size = libdeflate_zlib_compress(c, in, n, out, n);
        return size == 0 ? n : size;
    }
};

// The page's rows through one codec on one thread: seconds and megabytes of rows per page.
template <class Codec>
void BM_RowCodec(benchmark::State& state) {
    const PageRows* rows = HeaviestPageRows();
    if (rows == nullptr) {
        state.SkipWithError("no rows");
        return;
    }
    Codec codec;
    std::vector<std::uint8_t> out(64 * 1024);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        std::size_t begin = 0;
        for (const std::size_t end : rows->ends) {
            const std::size_t n = end - begin;
            if (out.size() < n) {
                out.resize(n);
            }
            bytes += codec.Row(rows->bytes.data() + begin, n, out.data());
            begin = end;
        }
    }
    state.counters["rows_MB"] = static_cast<double>(rows->bytes.size()) / 1e6;
    state.counters["MB/page"] = static_cast<double>(bytes) / 1e6;
}

// The heaviest page's halftone kernels on one thread, seconds per page of lines: a colour
// pair (first arg 0), one colour plane (1), the white plane (2), the whole line (3) and both
// colour pairs in one call (4) at 1200 across, of the halftone type of the second arg (6 weighted
// noise, 3 and 5 matrix diffusion).
void BM_HalftoneKernel(benchmark::State& state) {
    if (!DriverFolderReady()) {  // the matrix types' parameter files
        state.SkipWithError("driver folder not written");
        return;
    }
    constexpr int kLines = 64;
    constexpr int kRaster = kWidth;  // pixels per plane line, doubled across by the halftone
    imgprcs::HalftoneConfig c;
    c.type = static_cast<std::int32_t>(state.range(1));
    c.horizontalClass = HVQ9_HORIZONTAL_1200;
    c.lineWidth = kRaster;
    c.whiteInk = true;
    c.hasColour = true;
    c.hasWhite = true;
    std::int32_t code = 0;
    imgprcs::HalftonerPtr h(imgprcs::CreateHalftoner(c, &code));
    auto in = imgprcs::LineSet::Create(kLines, kRaster, 5, true);
    // Two-bit levels take twice the bytes of one-bit dots.
    auto out = imgprcs::LineSet::Create(kLines, kRaster / 2, 5, false);
    if (code != 0 || !in || !out) {
        state.SkipWithError("no halftoner");
        return;
    }
    for (std::size_t y = 0; y < kLines; ++y) {
        for (int p = 0; p < 5; ++p) {
            auto row = (*in)[y].Write16(p);
            for (std::size_t x = 0; x < row.size(); ++x) {
                row[x] = static_cast<std::uint16_t>(
                    (x * 7 + y * 131 + static_cast<std::size_t>(p) * 4099) % 65281);
            }
        }
    }
    const auto which = state.range(0);
    for (auto _ : state) {
        for (std::size_t y = 0; y < kLines; ++y) {
            imgprcs::LineOrderingData* i = &(*in)[y];
            imgprcs::LineOrderingData* o = &(*out)[y];
            if (which == 0) {
                imgprcs::HalftoneColourA(h.get(), i, o, static_cast<std::int32_t>(y));
            } else if (which == 1) {
                imgprcs::HalftonePlane(h.get(), 0, i, o, static_cast<std::int32_t>(y));
            } else if (which == 2) {
                imgprcs::HalftonePlane(h.get(), 4, i, o, static_cast<std::int32_t>(y));
            } else if (which == 4) {
                imgprcs::HalftoneColourHalves(h.get(), i, o, static_cast<std::int32_t>(y));
            } else {
                imgprcs::HalftoneLine(h.get(), i, o, static_cast<std::int32_t>(y));
            }
        }
    }
    // Output lines of the page: two per band line at vertical code 3.
    state.counters["s/page"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLines / (2.0 * kRows),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HalftoneKernel)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {6, 5, 3}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RowCodec<ZlibRows>)->Unit(benchmark::kSecond);
BENCHMARK(BM_RowCodec<LibdeflateRows>)->Unit(benchmark::kSecond);

// CPU is the whole process's: the page's processor seconds on every thread.
BENCHMARK(BM_WhiteUnder1200)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Colour600)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Film1200)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_Framed1200)
    ->Arg(2)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_WhiteUnder1200_Stages)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({1, 3})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
