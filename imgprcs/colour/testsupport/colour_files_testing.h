// Small writers of colour-file fixtures for the colour stage's tests, written from the file
// layouts so that a test can also corrupt any field.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace colourtest {

using Bytes = std::vector<std::uint8_t>;

// A 116-byte header: type text at 0, version/kind at 32, a value at 36.
Bytes Header(std::string_view type, std::int32_t version, std::int32_t value36);
void AppendCurve(Bytes& b, const std::array<std::uint16_t, 256>& c);
void AppendU16(Bytes& b, std::uint16_t v);

// LUT nodes of a simple smooth separation (K, Y, C, M, and white for five outputs).
std::vector<std::uint16_t> SmoothNodes(int outputs);
Bytes LutFile(const std::vector<std::uint16_t>& nodes, int kind);

// Calibration table: 4 (version 6) or 9 (version 10) curves.
Bytes CalibrationFile(std::int32_t version, const std::vector<std::array<std::uint16_t, 256>>& c);
std::array<std::uint16_t, 256> PowerCurve(double gamma, double top);
std::string GammaText(double colour = 1.0, double black = 1.0);

Bytes AutoSettingFile(std::int32_t base, std::int32_t fixedLimit, float fixedDivisor,
                      float divisorStep);
Bytes ImproveFile(const std::array<std::array<std::uint16_t, 256>, 5>& c);
Bytes ChromaFile(const std::array<std::array<std::uint16_t, 256>, 4>& c);
std::array<std::uint16_t, 256> Identity10();

// A white amount table text: rows of (threshold, neutral, 12 hue values).
std::string WhiteTableText(const std::vector<std::array<int, 14>>& rows);

void Write(const std::filesystem::path& file, const Bytes& b);
void Write(const std::filesystem::path& file, std::string_view text);

// Writes a minimal set for the separator: "c6.znc", "c10.znc", "l2.znl", "l3.znl",
// "HVQ9.zncb", "HVQ9.zncp", "HVQ9N.znia" and "HVQ9.znw5" to "HVQ9.znw9" into the folder.
void WriteBasicSet(const std::filesystem::path& folder);

}  // namespace colourtest
