// How closely the viewer's preview shows what was printed: the colour chart of the preview
// tables (tools/preview-tables) printed through the engine with the driver's defaults, read
// back, and each patch rendered by the viewer with the committed tables. Per table set and ink
// set-up the counters give the CIEDE2000 difference between a patch's RGB and its rendering,
// mean and 95th percentile (sRGB to Lab and the difference by LittleCMS): colour ink only on a
// white garment, and white under colour on a black one (the pure white patch left out: it gets
// no ink, so the garment shows, as printed). Set B pools its resolutions, each counting
// equally. The time is that of rendering the chart's patches. HVQ9_FIDELITY_PATCHES=1 lists
// every patch on the standard error: resolution code, RGB, rendering, ΔE00 and mean levels.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "chart.h"

namespace {

using previewchart::ChartJob;
using previewchart::Inks;
using previewchart::Rgb;

struct Case {
    const char* name;
    bool setA;
    Inks inks;
    std::uint32_t background;
};

constexpr Case kCases[] = {
    {"A/colour_on_white", true, Inks::kColourOnly, 0xFFFFFF},
    {"A/white_under_colour_on_black", true, Inks::kWhiteUnder, 0x000000},
    {"B/colour_on_white", false, Inks::kColourOnly, 0xFFFFFF},
    {"B/white_under_colour_on_black", false, Inks::kWhiteUnder, 0x000000},
    // Not a goal of the tables' fit: the job knocks its colour out of the white.
    {"A/knock_out_on_black", true, Inks::kWhiteOnGarmentBlack, 0x000000},
    {"B/knock_out_on_black", false, Inks::kWhiteOnGarmentBlack, 0x000000},
};

// Every chart, printed once: by resolution code and ink set-up.
const std::vector<ChartJob>& Charts() {
    static const std::vector<ChartJob> jobs = [] {
        std::string why;
        if (!previewchart::UsePrivateDriverFolder(why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            std::abort();
        }
        std::vector<ChartJob> all;
        std::vector<int> codes(std::begin(previewchart::kSetAResolutions),
                               std::end(previewchart::kSetAResolutions));
        codes.insert(codes.end(), std::begin(previewchart::kSetBResolutions),
                     std::end(previewchart::kSetBResolutions));
        for (const int code : codes) {
            for (const Inks inks :
                 {Inks::kColourOnly, Inks::kWhiteUnder, Inks::kWhiteOnGarmentBlack}) {
                ChartJob job;
                if (!previewchart::PrintChart(code, inks, job, why)) {
                    std::fprintf(stderr, "%s\n", why.c_str());
                    std::abort();
                }
                all.push_back(std::move(job));
            }
        }
        return all;
    }();
    return jobs;
}

std::vector<const ChartJob*> JobsOf(const Case& c) {
    std::vector<const ChartJob*> jobs;
    for (const ChartJob& j : Charts()) {
        if ((j.resolutionCode == 0) == c.setA && j.inks == c.inks) {
            jobs.push_back(&j);
        }
    }
    return jobs;
}

class Lab {
  public:
    Lab() {
        srgb_ = cmsCreate_sRGBProfile();
        lab_ = cmsCreateLab4Profile(nullptr);
        xf_ = cmsCreateTransform(srgb_, TYPE_RGB_8, lab_, TYPE_Lab_DBL,
                                 INTENT_RELATIVE_COLORIMETRIC, 0);
    }
    ~Lab() {
        cmsDeleteTransform(xf_);
        cmsCloseProfile(lab_);
        cmsCloseProfile(srgb_);
    }
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    double DeltaE00(const Rgb& a, const Rgb& b) const {
        const std::uint8_t rgb[6] = {a.r, a.g, a.b, b.r, b.g, b.b};
        cmsCIELab lab[2];
        cmsDoTransform(xf_, rgb, lab, 2);
        return cmsCIE2000DeltaE(&lab[0], &lab[1], 1.0, 1.0, 1.0);
    }

  private:
    cmsHPROFILE srgb_;
    cmsHPROFILE lab_;
    cmsHTRANSFORM xf_;
};

struct Figures {
    double mean = 0, p95 = 0, worst = 0;
    Rgb worstPatch, worstRendered;
};

// Mean over the jobs of each job's mean; the 95th percentile of all patches together.
Figures Measure(const Case& c, const std::vector<const ChartJob*>& jobs) {
    static const Lab lab;
    static const bool list = std::getenv("HVQ9_FIDELITY_PATCHES") != nullptr;
    Figures f;
    std::vector<double> all;
    for (const ChartJob* j : jobs) {
        double sum = 0;
        std::size_t n = 0;
        for (const auto& p : j->patches) {
            if (c.inks != Inks::kColourOnly && p.rgb == Rgb{255, 255, 255}) {
                continue;
            }
            const Rgb shown = previewchart::RenderPatch(p, j->variant, c.background);
            const double d = lab.DeltaE00(p.rgb, shown);
            if (list) {
                double level[5] = {0, 0, 0, 0, 0};
                for (const auto& l : p.pixels) {
                    for (std::size_t k = 0; k < 5; ++k) {
                        level[k] += l[k] / static_cast<double>(p.pixels.size());
                    }
                }
                std::fprintf(stderr,
                             "%s code %d: %3d %3d %3d shown %3d %3d %3d dE00 %5.2f levels %4.1f "
                             "%4.1f %4.1f %4.1f w %4.1f\n",
                             c.name, j->resolutionCode, p.rgb.r, p.rgb.g, p.rgb.b, shown.r, shown.g,
                             shown.b, d, level[0], level[1], level[2], level[3], level[4]);
            }
            if (d > f.worst) {
                f.worst = d;
                f.worstPatch = p.rgb;
                f.worstRendered = shown;
            }
            sum += d;
            ++n;
            all.push_back(d);
        }
        f.mean += sum / static_cast<double>(n) / static_cast<double>(jobs.size());
    }
    std::sort(all.begin(), all.end());
    f.p95 = all[std::min(all.size() - 1, all.size() * 95 / 100)];
    return f;
}

void BM_Fidelity(benchmark::State& state, Case c) {
    const auto jobs = JobsOf(c);
    for (auto _ : state) {
        for (const ChartJob* j : jobs) {
            for (const auto& p : j->patches) {
                benchmark::DoNotOptimize(previewchart::RenderPatch(p, j->variant, c.background));
            }
        }
    }
    const Figures f = Measure(c, jobs);
    state.counters["dE00_mean"] = f.mean;
    state.counters["dE00_p95"] = f.p95;
    state.counters["dE00_max"] = f.worst;
    state.counters["variant"] = static_cast<double>(jobs.front()->variant);
    state.SetLabel("worst " + std::to_string(f.worstPatch.r) + "," +
                   std::to_string(f.worstPatch.g) + "," + std::to_string(f.worstPatch.b) +
                   " shown " + std::to_string(f.worstRendered.r) + "," +
                   std::to_string(f.worstRendered.g) + "," + std::to_string(f.worstRendered.b));
}

const int kRegistered = [] {
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("BM_Fidelity/") + c.name).c_str(), BM_Fidelity, c)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
