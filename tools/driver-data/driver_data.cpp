// Driver-folder contents from formulas: a smooth grey-component separation for the LUTs,
// monotone calibration, improve and chroma curves, and white under light colours.
#include "tools/driver_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

#include "driver/common/engine_records.h"
#include "halftone_files.h"
#include "platform/bytes.h"

namespace driverdata {

namespace {

using hv::bytes::Writer;
using Bytes = std::vector<std::uint8_t>;
constexpr double kPi = 3.14159265358979323846;

// The common 116-byte header of the binary colour files.
void Header(Writer& w, std::string_view type, std::int32_t version, std::int32_t value36) {
    std::array<std::uint8_t, 32> text{};
    std::memcpy(text.data(), type.data(), std::min<std::size_t>(type.size(), 31));
    w.Append(hv::bytes::Bytes(text));
    w.LE32(static_cast<std::uint32_t>(version));
    w.LE32(static_cast<std::uint32_t>(value36));
    w.Zeros(116 - 40);
}

std::uint16_t Clamp16(double v, double top) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, top)));
}

void Curve(Writer& w, const std::array<std::uint16_t, 256>& c) {
    for (const std::uint16_t v : c) {
        w.LE16(v);
    }
}

std::array<std::uint16_t, 256> PowerCurve(double gamma, double top) {
    std::array<std::uint16_t, 256> c{};
    for (std::size_t i = 0; i < 256; ++i) {
        c[i] = Clamp16(top * std::pow(static_cast<double>(i) / 255.0, gamma), top);
    }
    return c;
}

// ---- LUTs -------------------------------------------------------------------------------

struct LutStyle {
    bool white = false;         // five outputs
    bool blackGarment = false;  // "WCMY": the garment's black stands in for K
    bool off = false;           // "_OFF": white-only pages
    double inkScale = 1.0;      // less ink per dot at 1200 dpi across
    double whiteGamma = 1.5;    // how fast white falls off toward dark colours
    double blackBoost = 1.0;    // film wants a fuller black
};

Bytes LutFile(const LutStyle& s) {
    Bytes out;
    Writer w(out);
    Header(w, "Zarnim LUT File", s.white ? 3 : 2, 17);
    const auto level = [](int n) { return (n < 16 ? 16 * n : 255) / 255.0; };
    for (int r = 0; r < 17; ++r) {
        for (int g = 0; g < 17; ++g) {
            for (int b = 0; b < 17; ++b) {
                const double c0 = 1 - level(r), m0 = 1 - level(g), y0 = 1 - level(b);
                const double grey = std::min({c0, m0, y0});
                double k, c, m, y;
                if (s.blackGarment || s.off) {
                    // No black ink: dark colours leave the garment showing.
                    k = 0;
                    c = c0 - grey, m = m0 - grey, y = y0 - grey;
                } else {
                    // Grey-component replacement growing with the square of the grey part.
                    k = std::min(grey, grey * grey * s.blackBoost);
                    c = c0 - k, m = m0 - k, y = y0 - k;
                }
                const auto ink = [&](double v) { return Clamp16(4080 * v * s.inkScale, 4080); };
                w.LE16(ink(k));
                w.LE16(ink(y));
                w.LE16(ink(c));
                w.LE16(ink(m));
                if (s.white) {
                    // Full white under light colours, none under black.
                    w.LE16(Clamp16(4080 * (1 - std::pow(grey, s.whiteGamma)), 4080));
                }
            }
        }
    }
    return out;
}

// ---- Calibration tables and the gamma file ---------------------------------------------

Bytes CalibrationFile(bool white, double gammaShift, double whiteTop) {
    Bytes out;
    Writer w(out);
    Header(w, "Zarnim Calibration File", white ? 10 : 6, 16);
    // C, M, Y, K: monotone curves onto 0 to 65280 (full ink).
    for (const double g : {1.10, 1.12, 1.05, 1.20}) {
        Curve(w, PowerCurve(g + gammaShift, 65280));
    }
    if (white) {
        // Base curve, then the curves of blend levels 10 to 40, each giving more white.
        for (const double g : {1.0, 0.9, 0.8, 0.7, 0.6}) {
            Curve(w, PowerCurve(g, whiteTop));
        }
    }
    return out;
}

std::string GammaText() {
    std::string t;
    for (int n = -5; n <= 5; ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "%d,%.2f,%.2f\n", n, 1.0 + 0.06 * n, 1.0 + 0.05 * n);
        t += line;
    }
    return t;
}

// ---- AutoSetting, improve and chroma ------------------------------------------------------

Bytes AutoSettingFile(std::int32_t base, std::int32_t fixedLimit) {
    Bytes out;
    Writer w(out);
    std::array<std::uint8_t, 32> text{};
    std::memcpy(text.data(), "Zarnim AutoSetting File", 23);
    w.Append(hv::bytes::Bytes(text));
    w.LE32(5);
    w.Zeros(72);
    w.LE32(static_cast<std::uint32_t>(base));
    w.LE32(static_cast<std::uint32_t>(fixedLimit));
    const auto f32 = [&](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        w.LE32(u);
    };
    f32(1.0f);
    for (int i = 0; i < 10; ++i) {
        f32(1.0f + 0.05f * static_cast<float>(i));  // less ink volume weighs black lighter
    }
    return out;
}

Bytes ImproveFile() {
    Bytes out;
    Writer w(out);
    Header(w, "Zarnim Improve File", 7, 10);
    // Level 0 is the identity; higher levels a stronger S-shaped contrast curve.
    for (int level = 0; level <= 40; level += 10) {
        const double a = 0.15 * level / 10.0;
        std::array<std::uint16_t, 256> c{};
        for (std::size_t i = 0; i < 256; ++i) {
            const double x = static_cast<double>(i) / 255.0;
            c[i] = Clamp16(1020 * (x - a * std::sin(2 * kPi * x) / (2 * kPi)), 1020);
        }
        Curve(w, c);
    }
    return out;
}

Bytes ChromaFile() {
    Bytes out;
    Writer w(out);
    Header(w, "Zarnim Chroma File", 1, 0);
    // Levels 10 to 40: chroma raised toward the most saturated colour of the hue.
    for (int level = 10; level <= 40; level += 10) {
        Curve(w, PowerCurve(1.0 / (1.0 + 0.08 * level / 10.0), 1020));
    }
    return out;
}

// ---- White amount tables ---------------------------------------------------------------

std::string WhiteAmountText(double scale) {
    // Percent of white by lightness: dark colours need less under-base, light ones all of it;
    // yellows and greens (light hues) a little more, blues and purples a little less.
    static constexpr double kHueBias[12] = {1.00, 1.05, 1.08, 1.04, 1.00, 0.97,
                                            0.94, 0.92, 0.90, 0.93, 0.96, 0.98};
    std::string t = "L,N,H45,H75,H105,H135,H165,H195,H225,H255,H285,H315,H345,H375\n";
    const int thresholds[] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    for (const int l : thresholds) {
        const double base = 45.0 + 55.0 * l / 255.0;
        const auto pct = [&](double v) {
            return std::to_string(std::clamp(static_cast<int>(std::lround(v * scale)), 0, 255));
        };
        t += std::to_string(l) + "," + pct(base);
        for (const double h : kHueBias) {
            t += "," + pct(base * h);
        }
        t += "\n";
    }
    return t;
}

// ---- Driver lists ----------------------------------------------------------------------

std::string TransparentColourList() {
    static constexpr const char* kColours[] = {
        "255,255,255,White", "0,0,0,Black",   "128,128,128,Grey", "200,16,46,Red",
        "0,122,51,Green",    "0,48,135,Navy", "255,205,0,Yellow", "250,250,240,Ivory",
    };
    std::string t = std::to_string(std::size(kColours)) + "\n";
    for (const char* c : kColours) {
        t += c;
        t += "\n";
    }
    return t;
}

Bytes FromText(const std::string& t) {
    return Bytes(t.begin(), t.end());
}

}  // namespace

std::vector<GeneratedFile> DriverFiles() {
    std::vector<GeneratedFile> f;
    const auto add = [&](std::string name, Bytes b) {
        f.push_back({std::move(name), std::move(b)});
    };

    add("HVQ9.zna", AutoSettingFile(180, 180));
    add("HVQ9_HR.zna", AutoSettingFile(170, 180));
    add("HVQ9_HR_WCMYK.zna", AutoSettingFile(200, 200));
    add("HVQ9_HR_W.zna", AutoSettingFile(160, 180));

    // Version 6 (colour inks only) and version 10 (with white).
    add("HVQ9C_SP.znc", CalibrationFile(false, 0.0, 0));
    add("HVQ9C_HR06_SP.znc", CalibrationFile(false, 0.04, 0));
    add("HVQ9C_HR09_SP.znc", CalibrationFile(false, 0.06, 0));
    add("HVQ9C_HR_SP.znc", CalibrationFile(false, 0.08, 0));
    add("HVQ9N_WCMYK.znc", CalibrationFile(true, 0.0, 65280));
    add("HVQ9N_HR06_WCMYK.znc", CalibrationFile(true, 0.04, 65280));
    add("HVQ9N_HR09_WCMYK.znc", CalibrationFile(true, 0.06, 65280));
    add("HVQ9N_HR_WCMYK.znc", CalibrationFile(true, 0.08, 65280));
    add("HVQ9N_HR_WCMYK_DTF.znc", CalibrationFile(true, 0.02, 65280));
    add("HVQ9N_WCMY.znc", CalibrationFile(true, -0.02, 62000));
    add("HVQ9N_HR06_WCMY.znc", CalibrationFile(true, 0.02, 62000));
    add("HVQ9N_HR09_WCMY.znc", CalibrationFile(true, 0.04, 62000));
    add("HVQ9N_HR_WCMY.znc", CalibrationFile(true, 0.06, 62000));
    add("HVQ9N_WCMY_OFF.znc", CalibrationFile(true, 0.0, 60000));
    add("HVQ9N_HR_WCMY_OFF.znc", CalibrationFile(true, 0.06, 60000));
    add("HVQ9.zncb", FromText(GammaText()));

    LutStyle co;
    add("HVQ9N_CO.znl", LutFile(co));
    co.inkScale = 0.94;
    add("HVQ9N_HR_CO.znl", LutFile(co));
    LutStyle wcmyk{.white = true};
    add("HVQ9N_WCMYK.znl", LutFile(wcmyk));
    wcmyk.inkScale = 0.94;
    for (const auto& [suffix, gamma] : {std::pair{"W0", 1.3}, std::pair{"W1", 1.7}}) {
        wcmyk.whiteGamma = gamma;
        wcmyk.blackBoost = 1.0;
        add(std::string("HVQ9N_HR_WCMYK_") + suffix + ".znl", LutFile(wcmyk));
        wcmyk.blackBoost = 1.15;
        add(std::string("HVQ9N_HR_WCMYK_DTF_") + suffix + ".znl", LutFile(wcmyk));
    }
    LutStyle wcmy{.white = true, .blackGarment = true, .whiteGamma = 0.8};
    add("HVQ9N_WCMY.znl", LutFile(wcmy));
    wcmy.inkScale = 0.94;
    for (const auto& [suffix, gamma] : {std::pair{"W0", 0.7}, std::pair{"W1", 0.9}}) {
        wcmy.whiteGamma = gamma;
        add(std::string("HVQ9N_HR_WCMY_") + suffix + ".znl", LutFile(wcmy));
    }
    LutStyle off{.white = true, .off = true, .whiteGamma = 1.0};
    add("HVQ9N_WCMY_OFF.znl", LutFile(off));
    off.inkScale = 0.94;
    add("HVQ9N_HR_WCMY_OFF.znl", LutFile(off));

    add("HVQ9N.znia", ImproveFile());
    add("HVQ9.zncp", ChromaFile());

    // White amounts by highlight level: files 5 to 9 from less to more white; the eco tables
    // of 1200 dpi across use less, with files 1 to 4 for the lowest levels.
    for (int n = 5; n <= 9; ++n) {
        const double scale = 0.8 + 0.1 * (n - 5);
        add("HVQ9.znw" + std::to_string(n), FromText(WhiteAmountText(scale)));
        add("HVQ9_HR.znw" + std::to_string(n), FromText(WhiteAmountText(scale * 0.97)));
    }
    for (int n = 1; n <= 9; ++n) {
        add("HVQ9_HR_ECO.znw" + std::to_string(n),
            FromText(WhiteAmountText(0.75 * (0.6 + 0.05 * n))));
    }

    add(std::string(drvcommon::kPlatenListFile), FromText(drvcommon::PlatenListText()));
    add("HVQ9.znt", FromText(TransparentColourList()));
    return f;
}

bool WriteDriverFolder(const std::filesystem::path& folder, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (error) {
            *error = "cannot create " + folder.string() + ": " + ec.message();
        }
        return false;
    }
    for (const GeneratedFile& f : DriverFiles()) {
        const std::filesystem::path path = folder / f.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(f.bytes.data()),
                  static_cast<std::streamsize>(f.bytes.size()));
        out.close();
        if (!out) {
            if (error) {
                *error = "cannot write " + path.string();
            }
            return false;
        }
    }
    if (!WriteHalftoneFiles(folder)) {
        if (error) {
            *error = "cannot write the halftone parameter files in " + folder.string();
        }
        return false;
    }
    return true;
}

}  // namespace driverdata
