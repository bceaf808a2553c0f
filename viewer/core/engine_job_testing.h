// Test and benchmark helper: a page printed by our engine (over a driver folder already
// written), stream 0 as the spool receives it.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "HVQ9ImgPrcs.h"
#include "band/page_runner_testing.h"

namespace viewertest {

struct EnginePage {
    ImgJobParams job{};
    ImgProcessSettings s{};
};

// A colour page (or white under colour) at 600 x 600 dpi, PackBits rows, preview after the
// dot counts; platen in 1/600 inch. Every printer mode with 600 dpi across has 600 lines down
// (verticalCode 0); a job of 600 across by 1200 down is one the driver never writes, and the
// viewer shows it squeezed to half its width.
inline EnginePage BasePage(bool white, int platenWidth, int platenHeight) {
    EnginePage p;
    ImgJobParams& job = p.job;
    ImgProcessSettings& s = p.s;
    job.compressMode = 1;
    job.rleThreshold = 99;
    job.copies = 1;
    job.platenValues[0] = platenWidth;
    job.platenValues[1] = platenHeight;
    job.blackBackground = 1;
    s.verticalCode = 0;
    s.outputArrangement = 2;
    s.applyAutoSetting = 1;
    s.inkLimitPercent = 180;
    s.inkLimitDivisor = 1.0f;
    s.printMode.highlightLevel = 6;
    s.printMode.headerValue60 = 4;  // the print-time factor of the driver's default settings
    s.printMode.whiteness = 400;
    s.printMode.whiteVariant = 4;
    s.printMode.modeValue48 = 1;
    s.printMode.whiteReduction = 1;
    if (white) {
        job.inkMode = 2;
        job.whitePrinting = 1;
        s.printMode.whiteInk = 1;
        s.printMode.whiteMode = 2;
        s.printMode.outlineRadius1 = 2;
        s.printMode.outlineRadius2 = 2;
    }
    return p;
}

// Text into a zeroed fixed field; it need not be terminated inside the field.
inline void SetText(char* field, std::size_t size, const char* text) {
    std::memcpy(field, text, std::min(size, std::strlen(text)));
}

// Prints `height` rows of `width` pixels in bands; rows(y, n) gives the band's RGB rows.
// Empty when the engine refuses the page or a band.
inline std::vector<std::uint8_t> PrintPage(
    const EnginePage& page, int width, int height, int band,
    const std::function<const std::uint8_t*(int y, int rows)>& rows) {
    bandtest::Streams out;
    std::int32_t err = 1;
    ImgProcessParam* h =
        OpenZNImgProcessParam(page.job, &page.s, width, &out, &bandtest::Streams::Write, &err);
    if (err != 0 || h == nullptr || h == ZN_INVALID_HANDLE) {
        return {};
    }
    bool ok = true;
    for (int y = 0; y < height && ok; y += band) {
        const int n = std::min(band, height - y);
        const auto header = bandtest::Header(width, n);
        ok = ZNImgProcess(h, rows(y, n), &header, y, 0, 0) == 0;
    }
    ok = ok && ZNEndPage(h, 0) == 0;
    ok = CloseZNImgProcessParam(h) == 0 && ok;
    return ok ? out.s[0] : std::vector<std::uint8_t>{};
}

}  // namespace viewertest
