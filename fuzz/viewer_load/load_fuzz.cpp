// Feeds arbitrary bytes to the job-file reader and renders every layer of what loads.
#include <cstddef>
#include <cstdint>
#include <span>

#include "viewer/znp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    viewer::CZnpFile job(u"fuzz.znx9");
    // Enough for the corpus' platens; a mutated platen size fails fast instead of paging.
    job.SetPlaneLimit(std::size_t{16} << 20);
    std::u16string diagnostic;
    std::uint32_t background = 0x808080;
    const int rc =
        job.LoadBytes(std::span<const std::uint8_t>(data, size), diagnostic, 0, background);
    unsigned sum = 0;
    if (rc == 0) {
        const int layers = job.GetLayerCount();
        for (int i = 0; i <= layers && i < 4; ++i) {
            sum += static_cast<unsigned>(job.GetLayerKind(i));
            if (job.RenderLayer(i, i % 2 == 1, background) == 1) {
                const auto bmp = job.PreviewBitmap();
                sum += bmp.empty() ? 0u : bmp[bmp.size() / 2];
            }
        }
    }
    (void)viewer::CZnpFile::ErrorCategory(rc);
    return static_cast<int>(sum & 0);
}
