// The pages of the page benchmark, shared with the test that keeps their print data fixed: the
// heaviest white-under set-up, the same on film and framed by a transparent ground, and a plain
// 600 x 600 colour page, all with zlib rows and a photographic picture, fed in bands of 128 rows.
// The benchmark prints them on the 16 x 21 inch platen; the test also on a smaller one.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "HVQ9ImgPrcs.h"
#include "imgprcs/engine.h"
#include "testing/page_records.h"

namespace benchpages {

// Input pixels are 600 per inch both ways: 1200 dpi across doubles every pixel, HVQ9_VERTICAL_1200
// makes two output lines of every band line.
struct PageSize {
    int width = 0;
    int rows = 0;
};
// A 16 x 21 inch platen.
inline constexpr PageSize kPlaten16x21{9600, 12600};
inline constexpr int kBand = 128;

// The film page is the heaviest page on film: the AutoSetting step gives it halftone type 5. The
// framed page is the heaviest page with its top and bottom quarters transparent, as a garment
// picture on a transparent ground reaches the engine: null bands where a band is all white,
// white rows inside the bands that cross the picture's edge.
enum class Setup { kWhiteUnder1200, kColour600, kFilm1200, kFramed1200 };
inline constexpr Setup kSetups[] = {Setup::kWhiteUnder1200, Setup::kColour600, Setup::kFilm1200,
                                    Setup::kFramed1200};

inline const char* Name(Setup c) {
    switch (c) {
        case Setup::kWhiteUnder1200:
            return "WhiteUnder1200";
        case Setup::kColour600:
            return "Colour600";
        case Setup::kFilm1200:
            return "Film1200";
        case Setup::kFramed1200:
            return "Framed1200";
    }
    return "?";
}

inline hvtest::PageRecords MakePage(Setup c, PageSize size) {
    hvtest::PageBuilder b;
    b.Platen("16x21", size.width, size.rows).JobName("bench").Compression(2).Halftone(6);
    if (c != Setup::kColour600) {
        b.Resolution(HVQ9_HORIZONTAL_1200, HVQ9_VERTICAL_1200)
            .Inks(hvtest::InkSetup::kWhiteUnder)
            .TwoLayerWhite(true);
    } else {
        b.Resolution(HVQ9_HORIZONTAL_600, HVQ9_VERTICAL_600);
    }
    hvtest::PageRecords p = b.Build();
    if (c == Setup::kFilm1200) {
        p.job.filmMode = 2;
    }
    return p;
}

// Smooth hue and lightness sweeps with soft highlights, like a photograph: no flat areas for
// the compressor or the halftoner to skip, and a white margin round the picture.
inline std::vector<std::uint8_t> PhotoImage(PageSize size) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(size.width) * size.rows * 3, 255);
    const int margin = size.width / 20;
    for (int y = 0; y < size.rows; ++y) {
        const double fy = static_cast<double>(y) / size.rows;
        for (int x = margin; x < size.width - margin; ++x) {
            const double fx = static_cast<double>(x) / size.width;
            const double glow = 0.5 + 0.5 * std::sin(9.0 * fx) * std::cos(7.0 * fy);
            std::uint8_t* p = &v[(static_cast<std::size_t>(y) * size.width + x) * 3];
            p[0] = static_cast<std::uint8_t>(255.0 * (0.15 + 0.8 * fx * glow));
            p[1] = static_cast<std::uint8_t>(255.0 * (0.1 + 0.7 * fy * (1.0 - 0.5 * glow)));
            p[2] = static_cast<std::uint8_t>(255.0 * (0.2 + 0.75 * (1.0 - fx) * glow));
        }
    }
    return v;
}

// The engine entered below the library's exports, with the given stages.
struct EngineEntry {
    imgprcs::Stages stages;
    ImgProcessParam* Open(const ImgJobParams& job, const ImgProcessSettings& s, std::int32_t width,
                          void* context, WriteCallback cb, std::int32_t* err) const {
        return imgprcs::OpenPage(stages, job, &s, width, context, cb, err);
    }
    std::int32_t Band(ImgProcessParam* h, const std::uint8_t* rows, const BandInfoHeader& header,
                      std::int32_t firstLine) const {
        return imgprcs::ProcessBand(h, rows, &header, firstLine, 0, 0, false);
    }
    std::int32_t End(ImgProcessParam* h) const { return imgprcs::EndPage(h, 0); }
    std::int32_t Close(ImgProcessParam* h) const { return imgprcs::ClosePage(h); }
};

// One page of `image` through `api` (Open, Band, End, Close as the engine's entry points take
// them), in bands of kBand rows; the framed page's transparent quarters go in as white rows
// and, where a band is all white, as a null band. False with `why` on the first failure.
template <class Api>
bool PrintPage(const Api& api, const hvtest::PageRecords& page, PageSize size,
               const std::vector<std::uint8_t>& image, WriteCallback cb, void* sink, bool framed,
               std::string& why) {
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 3;
    std::vector<std::uint8_t> band(framed ? rowBytes * kBand : 0);
    std::int32_t err = 1;
    ImgProcessParam* h = api.Open(page.job, page.settings, size.width, sink, cb, &err);
    if (h == ZN_INVALID_HANDLE || h == nullptr || err != 0) {
        why = "open failed: " + std::to_string(err);
        return false;
    }
    bool ok = true;
    for (int y = 0; y < size.rows && ok; y += kBand) {
        BandInfoHeader header{};
        header.biSize = 40;
        header.biWidth = size.width;
        header.biHeight = std::min(kBand, size.rows - y);
        header.biPlanes = 1;
        header.biBitCount = 24;
        const std::uint8_t* rows = image.data() + static_cast<std::size_t>(y) * rowBytes;
        if (framed) {
            bool ink = false;
            for (int i = 0; i < header.biHeight; ++i) {
                const bool inside = y + i >= size.rows / 4 && y + i < size.rows - size.rows / 4;
                std::uint8_t* to = band.data() + static_cast<std::size_t>(i) * rowBytes;
                if (inside) {
                    std::memcpy(to, rows + static_cast<std::size_t>(i) * rowBytes, rowBytes);
                } else {
                    std::memset(to, 255, rowBytes);
                }
                ink = ink || inside;
            }
            rows = ink ? band.data() : nullptr;
        }
        const std::int32_t r = api.Band(h, rows, header, y);
        if (r != 0) {
            why = "band failed: " + std::to_string(r);
            ok = false;
        }
    }
    const std::int32_t end = api.End(h);
    if (ok && end != 0) {
        why = "end page failed: " + std::to_string(end);
        ok = false;
    }
    api.Close(h);
    return ok;
}

}  // namespace benchpages
