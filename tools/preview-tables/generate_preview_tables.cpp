// Deterministic generator of the preview renderer's tables: the curve rows of sets A and B, the
// two 33 x 33 x 33 RGB cubes of printed colours and the tone curve of set B.
//
// Usage: hvq9_preview_tables <output folder>   (writes preview_tables.cpp). The test
// viewer.core.generator checks that the committed file is this program's output, and
// viewer.core.tables checks the properties below. The values are plausible, not measured.
//
// Curve rows: each rises from 0 at level 0 to 255 at level 64 and never falls; entries 65-67
// are 0. A row is a fixed start (the values the renderer's rules name) continued by
// (1 - exp(-a t)) / (1 - exp(-a)), t running from the last fixed level to 64, with a chosen so
// that the curve leaves the start with the row's slope: concave where that slope is steeper
// than the straight line to 255, convex where it is flatter. A3 and A7 are 4 x level (255 at
// 64); A0, A8, B3 start with their given values; B5 is A8.
// Tone curve: 256 entries from its given start to 255, by the same continuation.
// Cubes: subtractive; entry (c, m, y) is 255 x 10^-(sum of ink densities), each ink's coverage
// 1 - (1 - step / 32)^gain, with cyan, magenta and yellow absorbing mostly red, green and blue
// and a little of the others. No ink is exactly white; every channel falls with every ink.
// Set A (600 dpi) has more dot gain than set B.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "hv/cli.h"

namespace {

struct Row {
    const char* name;
    std::vector<int> start;  // fixed first values (at least the 0 at level 0)
    double slope;            // rise per level where the start ends
};

// Solves a / (1 - exp(-a)) = q for a (the left side rises with a; a = 0 gives 1).
double SolveBend(double q) {
    if (std::fabs(q - 1.0) < 1e-12) {
        return 0.0;
    }
    const auto h = [](double a) { return std::fabs(a) < 1e-9 ? 1.0 : a / (1.0 - std::exp(-a)); };
    double lo = -60.0;
    double hi = 60.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (h(mid) < q ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// Values 0..top from the start to 255 at top.
std::vector<int> Curve(const std::vector<int>& start, double slope, int top) {
    std::vector<int> v(start);
    const int last = static_cast<int>(start.size()) - 1;
    const double from = start.back();
    const double span = top - last;
    const double a = SolveBend(slope * span / (255.0 - from));
    for (int l = last + 1; l <= top; ++l) {
        const double t = (l - last) / span;
        const double g = std::fabs(a) < 1e-12 ? t : (1.0 - std::exp(-a * t)) / (1.0 - std::exp(-a));
        int value = static_cast<int>(std::lround(from + (255.0 - from) * g));
        value = std::max(value, v.back());
        v.push_back(std::min(value, 255));
    }
    v.back() = 255;
    return v;
}

std::vector<int> Padded(std::vector<int> v) {
    v.resize(68, 0);
    return v;
}

std::vector<int> Black() {
    std::vector<int> v;
    for (int l = 0; l < 64; ++l) {
        v.push_back(4 * l);
    }
    v.push_back(255);
    return v;
}

struct Inks {
    double gain;
    double density[3][3];  // cyan, magenta, yellow x red, green, blue
};

std::vector<int> Cube(const Inks& inks) {
    std::vector<int> out;
    out.reserve(33 * 33 * 33 * 3);
    for (int c = 0; c < 33; ++c) {
        for (int m = 0; m < 33; ++m) {
            for (int y = 0; y < 33; ++y) {
                const int steps[3] = {c, m, y};
                double cover[3];
                for (int i = 0; i < 3; ++i) {
                    cover[i] = 1.0 - std::pow(1.0 - steps[i] / 32.0, inks.gain);
                }
                for (int ch = 0; ch < 3; ++ch) {
                    double d = 0;
                    for (int i = 0; i < 3; ++i) {
                        d += cover[i] * inks.density[i][ch];
                    }
                    out.push_back(static_cast<int>(std::lround(255.0 * std::pow(10.0, -d))));
                }
            }
        }
    }
    return out;
}

void Emit(std::ostream& os, const std::vector<int>& values, int perLine) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i % static_cast<std::size_t>(perLine) == 0) {
            os << "    ";
        }
        os << values[i] << ',';
        if ((i + 1) % static_cast<std::size_t>(perLine) == 0 || i + 1 == values.size()) {
            os << '\n';
        } else {
            os << ' ';
        }
    }
}

void EmitRows(std::ostream& os, const char* name, const std::vector<Row>& rows,
              const std::vector<std::vector<int>>& values) {
    os << "const std::int32_t " << name << "[" << rows.size() << "][kCurveLength] = {\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        os << "    // " << rows[r].name << "\n    {\n";
        std::ostringstream body;
        Emit(body, values[r], 17);
        std::string text = body.str();
        // one more level of indentation inside the row's braces
        std::string indented;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            indented += "    " + line + "\n";
        }
        os << indented << "    },\n";
    }
    os << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9_preview_tables",
                         "Writes the preview renderer's curve rows, colour cubes and tone curve as "
                         "C++ sources.");
    args.Positional("FOLDER", "the folder to write the sources into (made when missing)");
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }

    const std::vector<Row> rowsA = {
        {"A0 cyan, colour only", {0, 9, 18, 27, 36, 45}, 9.0},
        {"A1 magenta, colour only", {0}, 8.5},
        {"A2 yellow, colour only", {0}, 8.0},
        {"A3 black, colour only", {}, 0},
        {"A4 cyan", {0}, 7.0},
        {"A5 magenta", {0}, 6.5},
        {"A6 yellow", {0}, 6.0},
        {"A7 black", {}, 0},
        {"A8 white", {0, 17, 33, 47, 60, 71}, 11.0},
    };
    const std::vector<Row> rowsB = {
        {"B0 cyan, colour only", {0}, 8.5},
        {"B1 magenta, colour only", {0}, 8.0},
        {"B2 yellow, colour only", {0}, 7.5},
        {"B3 black, white base", {0, 7, 14, 21, 28, 34}, 6.0},
        {"B4 black", {0}, 4.5},
        {"B5 white (the same as A8)", {}, 0},
        {"B6 white, second curve of the white base", {0}, 13.0},
        {"B7 cyan and magenta, common curve", {0}, 5.0},
        {"B8 yellow and the white base's colour", {0}, 5.5},
        {"B9 cyan and magenta", {0}, 6.0},
    };
    std::vector<std::vector<int>> a;
    for (const Row& r : rowsA) {
        a.push_back(Padded(r.start.empty() ? Black() : Curve(r.start, r.slope, 64)));
    }
    std::vector<std::vector<int>> b;
    for (const Row& r : rowsB) {
        b.push_back(Padded(r.start.empty() ? a[8] : Curve(r.start, r.slope, 64)));
    }
    const std::vector<int> tone = Curve({0, 0, 1, 2, 3, 4, 4, 5}, 0.75, 255);
    const Inks inksA{1.6, {{1.45, 0.30, 0.08}, {0.10, 1.35, 0.30}, {0.02, 0.05, 1.05}}};
    const Inks inksB{1.35, {{1.55, 0.32, 0.09}, {0.11, 1.45, 0.32}, {0.02, 0.06, 1.12}}};

    std::error_code ec;
    std::filesystem::create_directories(args.Arg("FOLDER"), ec);
    std::ofstream os(args.Arg("FOLDER") + "/preview_tables.cpp", std::ios::binary);
    os << "// Curve rows, RGB cubes and tone curve of the preview renderer.\n"
          "// Generated by tools/preview-tables (hvq9_preview_tables); do not edit by hand.\n"
          "// clang-format off\n"
          "#include \"preview_tables.h\"\n\n"
          "namespace viewer::preview_tables {\n\n";
    EmitRows(os, "kCurvesA", rowsA, a);
    EmitRows(os, "kCurvesB", rowsB, b);
    os << "// (c, m) per line, 33 yellow steps of red, green, blue\n";
    os << "const std::uint8_t kCubeA[kCubeBytes] = {\n";
    Emit(os, Cube(inksA), 99);
    os << "};\n\n";
    os << "const std::uint8_t kCubeB[kCubeBytes] = {\n";
    Emit(os, Cube(inksB), 99);
    os << "};\n\n";
    os << "const std::uint8_t kToneCurve[256] = {\n";
    Emit(os, tone, 16);
    os << "};\n\n}  // namespace viewer::preview_tables\n";
    return os ? 0 : 1;
}
