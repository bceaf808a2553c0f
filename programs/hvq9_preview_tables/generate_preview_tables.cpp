// Generator of the preview renderer's tables: the curve rows of sets A and B, the two
// 33 x 33 x 33 RGB cubes of printed colours and the tone curve of set B, fitted to a colour chart
// (fit.h) that our engine prints with the driver's default settings and tables and the viewer's
// reader reads back: set A at 600 x 600 dpi, set B at every other resolution the driver offers.
//
// Usage: hvq9_preview_tables <output folder>   (writes preview_tables.cpp). The test
// viewer.core.generator checks that the committed file is this program's output; when the
// engine or the driver data change, the tables are regenerated in the same commit.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "chart.h"
#include "fit.h"
#include "platform/cli.h"

namespace {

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

template <std::size_t N>
void EmitRows(std::ostream& os, const char* name, const char* const (&names)[N],
              const std::array<previewchart::CurveRow, N>& rows) {
    os << "const std::int32_t " << name << "[" << N << "][kCurveLength] = {\n";
    for (std::size_t r = 0; r < N; ++r) {
        os << "    // " << names[r] << "\n    {\n";
        std::ostringstream body;
        Emit(body, std::vector<int>(rows[r].begin(), rows[r].end()), 17);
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

    std::string why;
    if (!previewchart::UsePrivateDriverFolder(why)) {
        std::cerr << "hvq9_preview_tables: " << why << "\n";
        return 1;
    }
    // Each resolution's pair of charts: colour ink only and white under colour.
    std::vector<previewchart::ChartJob> jobs;
    const auto print = [&](int code) {
        for (const auto inks : {previewchart::Inks::kColourOnly, previewchart::Inks::kWhiteUnder}) {
            previewchart::ChartJob job;
            if (!previewchart::PrintChart(code, inks, job, why)) {
                return false;
            }
            jobs.push_back(std::move(job));
        }
        return true;
    };
    for (const int code : previewchart::kSetAResolutions) {
        if (!print(code)) {
            std::cerr << "hvq9_preview_tables: " << why << "\n";
            return 1;
        }
    }
    for (const int code : previewchart::kSetBResolutions) {
        if (!print(code)) {
            std::cerr << "hvq9_preview_tables: " << why << "\n";
            return 1;
        }
    }
    previewchart::SetCharts a, b;
    for (const auto& job : jobs) {
        const bool setA = job.resolutionCode == 0;
        auto& set = setA ? a : b;
        (job.inks == previewchart::Inks::kColourOnly ? set.colourOnly : set.whiteUnder)
            .push_back(&job);
    }
    const previewchart::Tables t = previewchart::FitTables(a, b);
    if (const int step = previewchart::RoughWhiteStep(t.a[8]); step >= 0) {
        std::cerr << "hvq9_preview_tables: the white row jumps from level " << step << " to "
                  << step + 1 << " (" << t.a[8][static_cast<std::size_t>(step)] << " to "
                  << t.a[8][static_cast<std::size_t>(step + 1)]
                  << "), more than twice the steps around it\n";
        return 1;
    }

    static const char* const kNamesA[9] = {
        "A0 cyan, colour only",
        "A1 magenta, colour only",
        "A2 yellow, colour only",
        "A3 black, colour only",
        "A4 cyan",
        "A5 magenta",
        "A6 yellow",
        "A7 black",
        "A8 white",
    };
    static const char* const kNamesB[10] = {
        "B0 cyan, colour only",
        "B1 magenta, colour only",
        "B2 yellow, colour only",
        "B3 black, colour only and white base",
        "B4 black",
        "B5 white (the same as A8)",
        "B6 white, second curve of the white base",
        "B7 cyan, magenta and yellow, common curve",
        "B8 yellow and the white base's colour",
        "B9 cyan and magenta",
    };
    std::error_code ec;
    std::filesystem::create_directories(args.Arg("FOLDER"), ec);
    std::ofstream os(args.Arg("FOLDER") + "/preview_tables.cpp", std::ios::binary);
    os << "// Curve rows, RGB cubes and tone curve of the preview renderer.\n"
          "// Generated by tools/preview-tables (hvq9_preview_tables); do not edit by hand.\n"
          "// clang-format off\n"
          "#include \"preview_tables.h\"\n\n"
          "namespace viewer::preview_tables {\n\n";
    EmitRows(os, "kCurvesA", kNamesA, t.a);
    EmitRows(os, "kCurvesB", kNamesB, t.b);
    os << "// (c, m) per line, 33 yellow steps of red, green, blue\n";
    os << "const std::uint8_t kCubeA[kCubeBytes] = {\n";
    Emit(os, std::vector<int>(t.cubeA.begin(), t.cubeA.end()), 99);
    os << "};\n\n";
    os << "const std::uint8_t kCubeB[kCubeBytes] = {\n";
    Emit(os, std::vector<int>(t.cubeB.begin(), t.cubeB.end()), 99);
    os << "};\n\n";
    os << "const std::uint8_t kToneCurve[256] = {\n";
    Emit(os, std::vector<int>(t.tone.begin(), t.tone.end()), 16);
    os << "};\n\n}  // namespace viewer::preview_tables\n";
    return os ? 0 : 1;
}
