// Table selection and the AutoSetting file.
#include "imgprcs/colour/auto_setting.h"

#include <cstring>
#include <string>

#include "file_io.h"
#include "imgprcs/colour/colour_codes.h"
#include "imgprcs/driver_files.h"
#include "platform/bytes.h"
#include "platform/folders.h"

namespace imgprcs::colour {

namespace {

// ParseAutoSetting accepts a file only when its type text matches this and the version field at
// byte 32 equals kAutoSettingVersion.
constexpr std::string_view kAutoSettingType = "Zarnim AutoSetting File";
constexpr std::int32_t kAutoSettingVersion = 5;

// Reads four little-endian bytes and copies their bits into a float, so the stored bit pattern is
// taken as is without a pointer cast.
float LoadFloat(const std::uint8_t* p) {
    const std::uint32_t bits = hv::bytes::LoadLE32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The folder path followed by the name when it fits the field; else the bare name, which is
// looked up in the same folder.
template <std::size_t N>
void SetTablePath(char (&field)[N], std::string_view name) {
    // A separator is added only when the folder path is non-empty and lacks a trailing '/'. The
    // full path is used only when it is shorter than N, which leaves room for the terminator: with
    // N = 16, "/drv/" plus "HVQ9N.znia" is 15 characters and fits, while one more character would
    // not.
    std::string full = hv::folders::DriverDir().string();
    if (!full.empty() && full.back() != '/') {
        full.push_back('/');
    }
    full.append(name);
    SetText(field, full.size() < N ? std::string_view(full) : name);
}

}  // namespace

// Only the 1200 horizontal class has its own files; any other class uses HVQ9.zna whatever the
// white settings are. With white ink, mode 2 picks the WCMYK file and every other mode picks the
// _W file.
std::string_view AutoSettingFileName(std::int32_t horizontalClass, std::int32_t whiteInk,
                                     std::int32_t whiteMode) {
    if (horizontalClass != HVQ9_HORIZONTAL_1200) {
        return "HVQ9.zna";
    }
    if (whiteInk == 0) {
        return "HVQ9_HR.zna";
    }
    return whiteMode == 2 ? "HVQ9_HR_WCMYK.zna" : "HVQ9_HR_W.zna";
}

// Without white ink, the SP tables depend only on resolution. With white mode 2, the vertical code
// is checked before the film mode, so film picks the DTF table only at HR when the vertical code
// is neither 600 nor 900. The colour-off check comes after mode 2, so it never applies to WCMYK,
// and the OFF tables ignore the vertical code.
std::string_view CalibrationTableName(std::int32_t horizontalClass, std::int32_t verticalCode,
                                      std::int32_t whiteInk, std::int32_t whiteMode,
                                      std::int32_t colourOff, std::int32_t filmMode) {
    const bool hr = horizontalClass == HVQ9_HORIZONTAL_1200;
    if (whiteInk == 0) {
        if (!hr) {
            return "HVQ9C_SP.znc";
        }
        if (verticalCode == HVQ9_VERTICAL_600) {
            return "HVQ9C_HR06_SP.znc";
        }
        return verticalCode == HVQ9_VERTICAL_900 ? "HVQ9C_HR09_SP.znc" : "HVQ9C_HR_SP.znc";
    }
    if (whiteMode == 2) {
        if (!hr) {
            return "HVQ9N_WCMYK.znc";
        }
        if (verticalCode == HVQ9_VERTICAL_600) {
            return "HVQ9N_HR06_WCMYK.znc";
        }
        if (verticalCode == HVQ9_VERTICAL_900) {
            return "HVQ9N_HR09_WCMYK.znc";
        }
        return filmMode != 0 ? "HVQ9N_HR_WCMYK_DTF.znc" : "HVQ9N_HR_WCMYK.znc";
    }
    if (colourOff != 0 || whiteMode == 3) {
        return hr ? "HVQ9N_HR_WCMY_OFF.znc" : "HVQ9N_WCMY_OFF.znc";
    }
    if (!hr) {
        return "HVQ9N_WCMY.znc";
    }
    if (verticalCode == HVQ9_VERTICAL_600) {
        return "HVQ9N_HR06_WCMY.znc";
    }
    return verticalCode == HVQ9_VERTICAL_900 ? "HVQ9N_HR09_WCMY.znc" : "HVQ9N_HR_WCMY.znc";
}

// Only the low byte of whiteInkVersion chooses W1 over W0, so 0x100 counts as W0 and 0x101 as W1.
// The LUT name never depends on the vertical code, and below 1200 it also ignores film and
// version.
std::string_view LutName(std::int32_t horizontalClass, std::int32_t whiteInk,
                         std::int32_t whiteMode, std::int32_t whiteInkVersion,
                         std::int32_t colourOff, std::int32_t filmMode) {
    const bool hr = horizontalClass == HVQ9_HORIZONTAL_1200;
    const bool w1 = (whiteInkVersion & 0xFF) != 0;
    if (whiteInk == 0) {
        return hr ? "HVQ9N_HR_CO.znl" : "HVQ9N_CO.znl";
    }
    if (whiteMode == 2) {
        if (!hr) {
            return "HVQ9N_WCMYK.znl";
        }
        if (filmMode != 0) {
            return w1 ? "HVQ9N_HR_WCMYK_DTF_W1.znl" : "HVQ9N_HR_WCMYK_DTF_W0.znl";
        }
        return w1 ? "HVQ9N_HR_WCMYK_W1.znl" : "HVQ9N_HR_WCMYK_W0.znl";
    }
    if (colourOff != 0 || whiteMode == 3) {
        return hr ? "HVQ9N_HR_WCMY_OFF.znl" : "HVQ9N_WCMY_OFF.znl";
    }
    if (!hr) {
        return "HVQ9N_WCMY.znl";
    }
    return w1 ? "HVQ9N_HR_WCMY_W1.znl" : "HVQ9N_HR_WCMY_W0.znl";
}

// Any refusal leaves out as it was. Fields are read at fixed offsets: the ink-limit base at 108,
// the fixed limit at 112, the fixed divisor at 116 and the divisor table from 120, four bytes
// apart.
std::int32_t ParseAutoSetting(std::span<const std::uint8_t> bytes, AutoSettingFile& out) {
    if (bytes.size() < kAutoSettingBytes || !TypeTextIs(bytes, kAutoSettingType) ||
        static_cast<std::int32_t>(hv::bytes::LoadLE32(&bytes[32])) != kAutoSettingVersion) {
        return kErrAutoSettingFormat;
    }
    out.inkLimitBase = static_cast<std::int32_t>(hv::bytes::LoadLE32(&bytes[108]));
    out.fixedInkLimit = static_cast<std::int32_t>(hv::bytes::LoadLE32(&bytes[112]));
    out.fixedDivisor = LoadFloat(&bytes[116]);
    for (std::size_t i = 0; i < out.divisors.size(); ++i) {
        out.divisors[i] = LoadFloat(&bytes[120 + 4 * i]);
    }
    return kOk;
}

// With applyAutoSetting 0 nothing in s is touched. Otherwise the halftone type, the reserved field
// and all three table paths are written before the AutoSetting file is opened, so they stay
// written even when the open or the parse fails.
std::int32_t ApplyAutoSetting(ImgProcessSettings& s, const ImgJobParams& job) {
    if (s.applyAutoSetting == 0) {
        return kOk;
    }
    const PrintModeRecord& pm = s.printMode;
    s.halftoneType = job.filmMode != 0 ? 5 : 6;
    s.reserved952 = 0;
    SetTablePath(s.improvePath, kImproveTableName);
    SetTablePath(s.lutPath, LutName(s.horizontalClass, pm.whiteInk, pm.whiteMode,
                                    pm.whiteInkVersion, s.colourOff, job.filmMode));
    SetTablePath(s.calibrationPath,
                 CalibrationTableName(s.horizontalClass, s.verticalCode, pm.whiteInk, pm.whiteMode,
                                      s.colourOff, job.filmMode));

    std::int32_t code = 0;
    UniqueFile file =
        OpenDriverFile(AutoSettingFileName(s.horizontalClass, pm.whiteInk, pm.whiteMode),
                       kErrAutoSettingOpen, code);
    if (!file) {
        return code;
    }
    std::array<std::uint8_t, kAutoSettingBytes> bytes{};
    // Only the n bytes actually read are passed on, so a truncated file fails the size check in
    // ParseAutoSetting.
    const std::size_t n = ReadUpTo(file.get(), bytes);
    file.reset();
    AutoSettingFile a;
    if (const std::int32_t r = ParseAutoSetting(std::span(bytes).first(n), a); r != kOk) {
        return r;
    }
    // Only the value 1 takes the fixed limit; any other value, 2 included, derives the limit from
    // the base.
    if (s.autoFixedLimit == 1) {
        s.inkLimitPercent = a.fixedInkLimit;
        s.inkLimitDivisor = a.fixedDivisor;
    } else {
        // 64-bit so that an outlandish base cannot overflow; the ink limit's own range check
        // refuses what does not fit.
        const std::int64_t limit = (10 - std::int64_t{s.inkVolumeComplement}) * a.inkLimitBase / 10;
        s.inkLimitPercent = limit > INT32_MAX   ? INT32_MAX
                            : limit < INT32_MIN ? INT32_MIN
                                                : static_cast<std::int32_t>(limit);
        // A complement outside 0 to 9 has no divisor entry, so the previous divisor is kept.
        if (s.inkVolumeComplement >= 0 && s.inkVolumeComplement <= 9) {
            s.inkLimitDivisor = a.divisors[static_cast<std::size_t>(s.inkVolumeComplement)];
        }
    }
    return kOk;
}

}  // namespace imgprcs::colour
