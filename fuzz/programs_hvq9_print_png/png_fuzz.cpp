// Feeds arbitrary files to hvq9-print's PNG reader: it never crashes, returns a whole picture or
// none with a reason, and holds no more than the file's image data can inflate to.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = hvfuzz::Root() / "picture.png";
    hvfuzz::WriteFile(file, data, size);
    hv::unidrv::print::Picture picture;
    std::string why;
    if (!hv::unidrv::print::ReadPng(file, picture, &why)) {
        hvfuzz::Check(!why.empty() && picture.rgb.empty() && picture.width == 0);
        return 0;
    }
    const std::size_t pixels =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    hvfuzz::Check(pixels > 0 && pixels <= hv::unidrv::print::kMaxPicturePixels);
    hvfuzz::Check(picture.rgb.size() == pixels * 3);
    // At most 1032 bytes inflated from each byte, and 8 pixels of 3 bytes from each of those.
    hvfuzz::Check(picture.rgb.size() <= size * 1032 * 8 * 3);
    return 0;
}
