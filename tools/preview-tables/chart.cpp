/*
 * Prints a colour chart through the driver's engine and reads the job back through the viewer,
 * recording the ink levels of every patch. ChartColours builds the palette once. PrintChart fills
 * a devmode and engine records for the chosen resolution and inks, rasterizes the chart and feeds
 * it to the engine in bands, then loads the first collected stream. It checks that the chart
 * landed in its patch and samples each patch's interior from the read-back planes. RenderPatch
 * later composes those saved levels with the viewer's preview code and averages them to one
 * colour.
 */
#include "chart.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "band/collected_streams.h"
#include "driver/common/engine_records.h"
#include "driver/common/private_devmode.h"
#include "driver/common/resolution.h"
#include "platform/folders.h"
#include "tools/driver_data.h"
#include "viewer/znp_file.h"

namespace previewchart {
namespace {

namespace dm = drvcommon::dm;

// Patches are 1/25 inch square on a grid of kColumns, one patch of white margin around it; the
// interior leaves out one preview pixel at every edge, where the halftone meets the neighbour.
constexpr int kPerInch = 25;
constexpr int kColumns = 28;
// One empty margin slot on each side of the 28 columns. The 773 colours need 28 rows, so they also
// fit within 30 slots down.
constexpr int kSlots = kColumns + 2;
// The viewer reads the platen in whole inches and sizes its planes by it at 150 pixels per
// inch, while 1200 dpi jobs fill them at 300: the platen leaves room for the chart at either.
constexpr int kPlatenInches = 3;
// Image rows handed to the engine in one call; the last band takes whatever remains.
constexpr int kBand = 64;

std::vector<Rgb> MakeColours() {
    std::vector<Rgb> v;
    // Rounds i * 255 / n to the nearest integer: step(4, 8) = (1020 + 4) / 8 = 128, and step(n, n)
    // is always 255.
    const auto step = [](int i, int n) { return static_cast<std::uint8_t>((i * 255 + n / 2) / n); };
    for (int r = 0; r <= 8; ++r) {
        for (int g = 0; g <= 8; ++g) {
            for (int b = 0; b <= 8; ++b) {
                v.push_back({step(r, 8), step(g, 8), step(b, 8)});
            }
        }
    }
    // 9^3 = 729 colour cubes, then 32 greys and 12 skin tones, 773 in all.
    for (int i = 0; i < 32; ++i) {
        const std::uint8_t l = step(i, 31);
        v.push_back({l, l, l});
    }
    // Skin from very light to very dark, pink and olive.
    const Rgb skin[] = {{255, 224, 196}, {241, 194, 167}, {234, 192, 134}, {224, 172, 138},
                        {224, 172, 105}, {198, 134, 103}, {198, 134, 66},  {161, 102, 78},
                        {141, 85, 36},   {118, 72, 54},   {87, 53, 41},    {232, 190, 172}};
    v.insert(v.end(), std::begin(skin), std::end(skin));
    return v;
}

std::vector<std::uint8_t> ChartImage(int width, int height, int dpiX, int dpiY) {
    std::vector<std::uint8_t> img(static_cast<std::size_t>(width) * height * 3, 255);
    const auto& colours = ChartColours();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // The + 1 skips the margin slot. At 600 dpi each patch is 24 pixels, so patch 0 covers x
        // 24 to 47.
        const int col = static_cast<int>(i) % kColumns + 1;
        const int row = static_cast<int>(i) / kColumns + 1;
        for (int y = row * dpiY / kPerInch; y < (row + 1) * dpiY / kPerInch; ++y) {
            for (int x = col * dpiX / kPerInch; x < (col + 1) * dpiX / kPerInch; ++x) {
                std::uint8_t* p = &img[(static_cast<std::size_t>(y) * width + x) * 3];
                p[0] = colours[i].r;
                p[1] = colours[i].g;
                p[2] = colours[i].b;
            }
        }
    }
    return img;
}

}  // namespace

const std::vector<Rgb>& ChartColours() {
    // Built on first use and shared by ChartImage, PrintChart and the callers, so the patch order
    // is the same everywhere.
    static const std::vector<Rgb> colours = MakeColours();
    return colours;
}

bool UsePrivateDriverFolder(std::string& why) {
    // Static, so one temporary folder serves the whole process and is removed at exit. The lambda
    // can use `root` without capturing it because the variable is static.
    static std::string root;
    if (root.empty()) {
        char dir[] = "/tmp/hvq9-preview-chart-XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            why = "cannot make a temporary folder";
            return false;
        }
        root = dir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        });
    }
    // Set again on every call and before DriverDir is called, then the driver data is written
    // under that folder.
    setenv("HVQ9_ROOT", root.c_str(), 1);
    return driverdata::WriteDriverFolder(hv::folders::DriverDir(), &why);
}

bool PrintChart(int resolutionCode, Inks inks, ChartJob& out, std::string& why) {
    drvcommon::OemPrivateDevMode d = drvcommon::OemPrivateDevMode::Defaults();
    drvcommon::WriteResolutionCode(d, resolutionCode);
    d.SetI32(dm::kColourOrBlackOnly, inks == Inks::kColourOnly ? 1 : 0);
    d.SetI32(dm::kBlackOnly, 0);
    d.SetI32(dm::kWhiteOnly, 0);
    if (inks == Inks::kWhiteOnGarmentBlack) {
        d.SetI32(dm::kBlackBackground, 1);
    }
    drvcommon::EngineRecords r;
    if (drvcommon::PrepareEngineRecords(d, "chart", 0, r) != 0) {
        why = "the engine records cannot be prepared";
        return false;
    }
    // A small platen, the chart at its corner.
    r.job.platenValues[0] = kPlatenInches * 600;
    // 3 * 600 = 1800 for both platen values, enough room for the 1.2-inch chart at either density.
    r.job.platenValues[1] = kPlatenInches * 600;
    r.job.platenValues[2] = 0;
    r.job.platenValues[3] = 0;
    const int dpiX = r.settings.horizontalClass == 3 ? 1200 : 600;
    const int dpiY = r.settings.verticalCode == 3 ? 1200 : r.settings.verticalCode == 4 ? 900 : 600;
    // 30 slots at 25 a inch: 720 pixels at 600 dpi, 1440 at 1200.
    const int width = kSlots * dpiX / kPerInch;
    const int height = kSlots * dpiY / kPerInch;
    const auto image = ChartImage(width, height, dpiX, dpiY);

    imgprcs::band::CollectedStreams streams;
    std::int32_t err = 1;
    ImgProcessParam* h = OpenZNImgProcessParam(r.job, &r.settings, width, &streams,
                                               &imgprcs::band::CollectedStreams::Write, &err);
    if (err != 0 || h == nullptr || h == ZN_INVALID_HANDLE) {
        why = "the engine refuses the chart: " + std::to_string(err);
        return false;
    }
    bool ok = true;
    for (int y = 0; y < height && ok; y += kBand) {
        const int n = std::min(kBand, height - y);
        const auto header = imgprcs::band::RgbBandHeader(width, n);
        // Each call receives its band's first row y, and the loop stops at the first failure.
        ok = ZNImgProcess(h, image.data() + static_cast<std::size_t>(y) * width * 3, &header, y,
                          r.job.lineOption, r.settings.solidSeparation) == 0;
    }
    // The engine call sits left of `&& ok`, so the page is ended and the handle closed even after
    // a failed band.
    ok = ZNEndPage(h, r.job.lineOption) == 0 && ok;
    ok = CloseZNImgProcessParam(h) == 0 && ok;
    if (!ok) {
        why = "the engine fails on the chart";
        return false;
    }

    viewer::CZnpFile f(u"chart.znx9");
    std::u16string diagnostic;
    std::uint32_t background = 0;
    if (const int code = f.LoadBytes(streams.s[0], diagnostic, 0, background); code != 0) {
        why = "the reader refuses the chart: " + std::to_string(code);
        return false;
    }
    const viewer::JobSettings& s = f.Settings();
    out.resolutionCode = resolutionCode;
    out.inks = inks;
    out.variant = viewer::ChoosePreviewVariant(s.inkLayout, s.resolutionIndex,
                                               s.backgroundBlack == 0, s.colourModeBit0 != 0);
    // This layer index is the one PrintChart reads both planes from.
    const int layer = f.GetLayerCount();  // the Total layer, or the only one
    const auto colour = f.LayerColourPlane(layer);
    const auto white = f.LayerWhitePlane(layer);
    const int w = f.Width();
    const int hgt = f.Height();
    // The planes hold one pixel per four dots across and down.
    const int ppiX = dpiX / 4;
    // 600 dpi gives 150 plane pixels an inch, so the first patch begins at 150 / 25 = 6 pixels.
    const int ppiY = dpiY / 4;
    if (colour.empty() || (inks != Inks::kColourOnly && white.empty()) ||
        kSlots * ppiX / kPerInch > w || kSlots * ppiY / kPerInch > hgt) {
        why = "the read-back chart has no planes or does not fit them";
        return false;
    }
    // The chart must lie where it was placed: its ink begins in the first patch across and down
    // (a dot or two of the halftone may stray).
    int left = w, top = hgt;
    for (int y = 0; y < hgt; ++y) {
        for (int x = 0; x < w; ++x) {
            // Plane rows are stored bottom-up; flipping them lets `y` count from the top, like the
            // chart's rows.
            const std::size_t at = static_cast<std::size_t>(hgt - 1 - y) * w + x;
            const int ink = colour[at * 4] + colour[at * 4 + 1] + colour[at * 4 + 2] +
                            colour[at * 4 + 3] + (white.empty() ? 0 : white[at]);
            if (ink > 0) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    }
    // If no ink is found, `left` stays at w and the check fails.
    if (std::abs(left - ppiX / kPerInch) > 2 || std::abs(top - ppiY / kPerInch) > 2) {
        why = "the read-back chart is not where it was printed";
        return false;
    }
    out.patches.clear();
    const auto& colours = ChartColours();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const int col = static_cast<int>(i) % kColumns + 1;
        const int row = static_cast<int>(i) / kColumns + 1;
        PatchLevels p;
        p.rgb = colours[i];
        // The interior drops one pixel at each edge: at 150 pixels an inch a 6-pixel patch yields
        // 4 by 4 = 16 samples.
        for (int y = row * ppiY / kPerInch + 1; y < (row + 1) * ppiY / kPerInch - 1; ++y) {
            const int planeRow = hgt - 1 - y;  // planes are bottom-up
            for (int x = col * ppiX / kPerInch + 1; x < (col + 1) * ppiX / kPerInch - 1; ++x) {
                const std::size_t at = static_cast<std::size_t>(planeRow) * w + x;
                Levels l{};
                for (int k = 0; k < 4; ++k) {
                    l[static_cast<std::size_t>(k)] = viewer::InkLevel(colour[at * 4 + k]);
                }
                // The fifth level is the white plane, or 0 for colour-only jobs that have none.
                l[4] = white.empty() ? 0 : viewer::InkLevel(white[at]);
                p.pixels.push_back(l);
            }
        }
        out.patches.push_back(std::move(p));
    }
    return true;
}

Rgb RenderPatch(const PatchLevels& patch, viewer::PreviewVariant variant,
                std::uint32_t background) {
    const std::size_t n = patch.pixels.size();
    std::vector<std::uint8_t> colour(n * 4);
    std::vector<std::uint8_t> white(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Splits the saved levels back into four colour bytes a pixel and a separate white plane,
        // the layout ComposePreviewRow takes.
        std::copy_n(patch.pixels[i].begin(), 4, colour.begin() + static_cast<long>(i * 4));
        white[i] = patch.pixels[i][4];
    }
    std::vector<std::uint8_t> bgr(n * 3);
    viewer::ComposePreviewRow(variant, bgr.data(), colour.data(), white.data(), n, false,
                              background);
    long sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        for (int ch = 0; ch < 3; ++ch) {
            // The composed row is in BGR order, so index 2 - ch gives red, green and blue in turn.
            sum[ch] += bgr[i * 3 + static_cast<std::size_t>(2 - ch)];
        }
    }
    const auto mean = [&](long s) {
        // Rounded to the nearest integer: sums of 1021 over 4 pixels give (1021 + 2) / 4 = 255.
        return static_cast<std::uint8_t>((s + static_cast<long>(n / 2)) / static_cast<long>(n));
    };
    return {mean(sum[0]), mean(sum[1]), mean(sum[2])};
}

}  // namespace previewchart
