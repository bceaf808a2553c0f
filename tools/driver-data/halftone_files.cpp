// Halftone parameter files of the generated driver folder. The values are plausible, not
// measured: large, medium and small dots take 1023, 682 and 341 of the 0..1023 scale, the
// thresholds sit at two thirds and one third of a large dot, and the highlight release of 388
// matches the built-in set.
#include "halftone_files.h"

#include <string>

#include "imgprcs/halftone/matrix_diffusion.h"
#include "platform/folders.h"

namespace driverdata {
namespace {

using imgprcs::MatrixParams;

void SetRecord(MatrixParams& p, int record, int large, int medium, int small) {
    const int values[8] = {large, medium, small, 1023, 682, 341, 0, 388};
    for (int k = 0; k < 8; ++k) {
        p.p[record][k] = static_cast<std::int16_t>(values[k]);
    }
}

// Records: 0 K, 1 C, 2 M, 3 Y, 4 white. Yellow shows least and gets the lowest thresholds;
// the white under-base is made of fuller dots where white ink is used.
MatrixParams Tuning(bool highResolution, bool white) {
    MatrixParams p;
    const int shift = highResolution ? -40 : 0;  // finer dots at 1200 dpi: step up sooner
    SetRecord(p, 0, 682 + shift, 341 + shift / 2, 0);
    SetRecord(p, 1, 700 + shift, 350 + shift / 2, 0);
    SetRecord(p, 2, 700 + shift, 350 + shift / 2, 0);
    SetRecord(p, 3, 660 + shift, 330 + shift / 2, 0);
    SetRecord(p, 4, (white ? 600 : 682) + shift, (white ? 300 : 341) + shift / 2, 0);
    p.g1 = 128;
    p.g2 = 80;
    p.g3 = 3;
    p.g4 = 5;
    return p;
}

}  // namespace

bool WriteHalftoneFiles(const std::filesystem::path& folder) {
    if (!hv::folders::EnsureDir(folder)) {
        return false;
    }
    struct File {
        std::int32_t key;
        bool highResolution;
        bool white;
    } files[] = {
        {imgprcs::kParamKeyColour, false, false},
        {imgprcs::kParamKeyWhite, false, true},
        {imgprcs::kParamKeyHighResColour, true, false},
        {imgprcs::kParamKeyHighResWhite, true, true},
    };
    for (const File& f : files) {
        const std::string text = imgprcs::FormatParams(Tuning(f.highResolution, f.white));
        const std::filesystem::path path = folder / std::string(imgprcs::ParamFileName(f.key));
        if (!hv::folders::WriteFileAtomic(path, text.data(), text.size())) {
            return false;
        }
    }
    return true;
}

}  // namespace driverdata
