// Fuzz target for the ".znbh" halftone parameter files: the text parsed directly and read as a
// file (which reads at most its limit). A parsed set must survive a write and a read back, and
// the two ways must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_files.h"
#include "imgprcs/halftone/matrix_diffusion.h"

namespace {

using imgprcs::MatrixParams;
using imgprcs::ParamStatus;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MatrixParams parsed{};
    const ParamStatus status = imgprcs::ParseParams(text, parsed);
    if (status == ParamStatus::kLoaded) {
        MatrixParams again{};
        Check(imgprcs::ParseParams(imgprcs::FormatParams(parsed), again) == ParamStatus::kLoaded);
        Check(imgprcs::FormatParams(again) == imgprcs::FormatParams(parsed));
    }
    const auto file = hvfuzz::WriteDriverFile("fuzz.znbh", data, size);
    MatrixParams loaded{};
    const ParamStatus from_file = imgprcs::LoadParamFile(file, loaded);
    // A file within the limit reads as its text does (a NUL byte may end a line early there).
    if (size <= imgprcs::kMaxParamFileBytes && text.find('\0') == std::string_view::npos) {
        Check(from_file == status);
    }
    return 0;
}
