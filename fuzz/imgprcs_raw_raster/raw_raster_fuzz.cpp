// Fuzz target for the raw ink raster a page may name: the input gives the raster's width, rows
// and white setting, then the file. The page opens only when the file holds every row it
// declares; any open is followed by the page's end and close, and nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "HVQ9ImgPrcs.h"
#include "fuzz_files.h"
#include "platform/folders.h"
#include "tools/driver_data.h"

namespace {

constexpr std::int32_t kPageWidth = 160;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

int32_t Discard(const void*, uint32_t, void*, int32_t, int32_t, int32_t) {
    return 0;
}

bool DriverFolder() {
    static const bool ready = [] {
        hvfuzz::Root();
        return driverdata::WriteDriverFolder(hv::folders::DriverDir());
    }();
    return ready;
}

}  // namespace

// Byte 0: the raster's width (1 to 255, 0 reads as 256); byte 1: its rows; byte 2 bit 0: white
// ink (five bytes per pixel, else four). The rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Check(DriverFolder());
    if (size < 3) {
        return 0;
    }
    const std::int32_t width = data[0] == 0 ? 256 : data[0];
    const std::int32_t rows = data[1];
    const bool white = (data[2] & 1) != 0;
    hvfuzz::WriteDriverFile("raw.bin", data + 3, size - 3);

    ImgJobParams job{};
    ImgProcessSettings s{};
    job.compressMode = 2;
    job.rleThreshold = 99;
    job.copies = 1;
    std::memcpy(job.platenName, "fuzz", 4);
    job.platenValues[0] = 4200;
    job.platenValues[1] = 4800;
    s.verticalCode = 3;
    s.outputArrangement = 2;
    s.applyAutoSetting = 1;  // the colour tables named for the page
    s.inkLimitPercent = 180;
    s.inkLimitDivisor = 1.0f;
    s.printMode.highlightLevel = 6;
    s.printMode.whiteness = 400;
    s.printMode.whiteVariant = 4;
    s.printMode.modeValue48 = 1;
    if (white) {
        s.printMode.whiteInk = 1;
        job.whitePrinting = 1;
        job.inkMode = 2;
        s.printMode.whiteMode = 2;
    }
    s.rasterMode = 1;
    s.rasterWidth = width;
    s.rasterRows = rows;
    std::strcpy(s.rasterPath, "raw.bin");
    std::int32_t error = 1;
    ImgProcessParam* h = OpenZNImgProcessParam(job, &s, kPageWidth, nullptr, &Discard, &error);
    if (h == ZN_INVALID_HANDLE || h == nullptr) {
        Check(error < 0);
        return 0;
    }
    Check(error == 0);
    const std::size_t need =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(rows) * (white ? 5u : 4u);
    Check(size - 3 >= need);
    ZNEndPage(h, 0);
    Check(CloseZNImgProcessParam(h) == 0);
    return 0;
}
