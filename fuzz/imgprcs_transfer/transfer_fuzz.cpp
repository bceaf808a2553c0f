// Fuzz target for the transfer (mask) file reader: the input is the file, read band by band
// down the page until the reader fails or the file ends. Rows the file does not give read as
// white; a crash or a write outside the band is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_files.h"
#include "imgprcs/band/transfer.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr std::int32_t kBandLines = 8;
constexpr std::int32_t kPageLines = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = hvfuzz::WriteFile(hvfuzz::Root() / "fuzz.mask", data, size);
    std::int32_t code = 0;
    auto reader = imgprcs::band::TransferFileReader::Open(file, code);
    if (!reader) {
        Check(code < 0);
        return 0;
    }
    Check(code == 0);
    const std::int32_t width = reader->width();
    // Exactly one band, so that a row written past it is seen.
    std::vector<std::uint8_t> band(static_cast<std::size_t>(width) * kBandLines);
    std::uint8_t other[2];
    Check(reader->ReadBand(width + 1, 0, 0, other) == imgprcs::band::kErrMaskWidth);
    for (std::int32_t y = 0; y < kPageLines; y += kBandLines) {
        if (reader->ReadBand(width, y, kBandLines, band.empty() ? nullptr : band.data()) != 0) {
            break;
        }
    }
    Check(reader->Release() == 0);
    return 0;
}
