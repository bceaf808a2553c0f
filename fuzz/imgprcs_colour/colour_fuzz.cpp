// Fuzz target for the colour files of the driver folder: the first byte picks the reader, the
// rest is the file. Each reader returns 0 or its own codes; a crash, an over-read or a table
// value outside its range is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "fuzz_files.h"
#include "imgprcs/colour/auto_setting.h"
#include "imgprcs/colour/calibration.h"
#include "imgprcs/colour/lut.h"
#include "imgprcs/colour/lut_adjust.h"
#include "imgprcs/colour/white_amount.h"

namespace {

using namespace imgprcs::colour;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr std::string_view kFileName = "fuzz.zn";

void CheckCurves(const auto& curves) {
    for (const Curve256& c : curves) {
        for (const auto v : c) {
            Check(v <= 1020);
        }
    }
}

void Lut(bool white, bool offTables) {
    std::unique_ptr<ColorLut> lut;
    if (ColorLut::Open(kFileName, white ? 1 : 0, offTables ? 1 : 0, lut) != 0) {
        Check(lut == nullptr);
        return;
    }
    Check(lut != nullptr && lut->outputs() == (white ? 5 : 4));
    for (const std::uint16_t v : lut->nodes()) {
        Check(v <= kLutMaxValue);
    }
    std::uint16_t out[5];
    lut->Interpolate(255, 0, 128, out);
}

void Calibration(std::uint8_t flags) {
    CalibrationInput in;
    in.calibrationPath = kFileName;
    in.balance = {(flags & 1) != 0 ? 5 : -5, 0, 2, -3};
    in.whiteInk = (flags >> 1) & 1;
    in.whiteBlendLevel = (flags >> 2) & 7;
    in.whiteMode = (flags >> 5) & 1;
    in.solidSeparation = (flags >> 6) & 1;
    std::unique_ptr<CalibrationCurves> curves;
    if (CalibrationCurves::Load(in, curves) == 0) {
        Check(curves != nullptr);
    }
}

}  // namespace

// Byte 0: bits 0-2 the reader (LUT, calibration, gamma, improve, chroma, AutoSetting, white
// amounts), bits 3-7 the reader's flags.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t which = data[0] & 7;
    const auto flags = static_cast<std::uint8_t>(data[0] >> 3);
    const std::uint8_t* file = data + 1;
    const std::size_t length = size - 1;
    switch (which) {
        case 0:
            hvfuzz::WriteDriverFile(kFileName, file, length);
            Lut((flags & 1) != 0, (flags & 2) != 0);
            break;
        case 1:
            hvfuzz::WriteDriverFile(kFileName, file, length);
            Calibration(flags);
            break;
        case 2: {
            hvfuzz::WriteDriverFile(kGammaFileName, file, length);
            GammaTable gamma;
            LoadGammaFile(gamma);
            break;
        }
        case 3: {
            hvfuzz::WriteDriverFile(kFileName, file, length);
            ImproveCurves curves{};
            if (LoadImproveCurves(kFileName, curves) == 0) {
                CheckCurves(curves);
            }
            break;
        }
        case 4: {
            hvfuzz::WriteDriverFile(kChromaFileName, file, length);
            ChromaCurves curves{};
            if (LoadChromaCurves(curves) == 0) {
                CheckCurves(curves);
            }
            break;
        }
        case 5: {
            // The step reads only the file's first bytes; the span is exactly what is there.
            AutoSettingFile out;
            ParseAutoSetting({file, length}, out);
            break;
        }
        default: {
            WhiteRows rows;
            if (ParseWhiteRows({reinterpret_cast<const char*>(file), length}, rows) == 0) {
                Check(rows.count >= 1 && rows.count <= kWhiteRowsMax);
            }
            hvfuzz::WriteDriverFile(kFileName, file, length);
            std::unique_ptr<WhiteAmountTable> table;
            if (WhiteAmountTable::Load(kFileName, table) == 0) {
                Check(table != nullptr);
                (void)table->Amount(10, 200, 30);
            }
            break;
        }
    }
    return 0;
}
