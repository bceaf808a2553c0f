// Colour-file fixtures for tests.
#include "colour_files_testing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace colourtest {

namespace {

// Writes v low byte first into the 4 bytes at offset at, which must already exist; 5 becomes 05 00
// 00 00.
void PutLE32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

}  // namespace

Bytes Header(std::string_view type, std::int32_t version, std::int32_t value36) {
    // The type text is cut at 31 bytes, so byte 31 stays zero and ends the text. Every byte past
    // 40 stays zero.
    Bytes b(116, 0);
    std::memcpy(b.data(), type.data(), std::min<std::size_t>(type.size(), 31));
    PutLE32(b, 32, static_cast<std::uint32_t>(version));
    PutLE32(b, 36, static_cast<std::uint32_t>(value36));
    return b;
}

void AppendU16(Bytes& b, std::uint16_t v) {
    // Little-endian: the low byte goes first.
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void AppendCurve(Bytes& b, const std::array<std::uint16_t, 256>& c) {
    for (const std::uint16_t v : c) {
        AppendU16(b, v);
    }
}

// Builds a 17 × 17 × 17 grid, 4913 nodes, with b varying fastest. Level i is 16 * i up to 240, and
// the last step is 255, so the grid spans 0 to 255. Each node holds K = min(c, m, y) and the C, M
// and Y left after removing K, scaled to 4080, plus 1 - K as white for five outputs. White (255,
// 255, 255) gives zero colour and white 4080; black gives K 4080 and no white. That makes 19652
// values for four outputs and 24565 for five.
std::vector<std::uint16_t> SmoothNodes(int outputs) {
    std::vector<std::uint16_t> n;
    for (int r = 0; r < 17; ++r) {
        for (int g = 0; g < 17; ++g) {
            for (int b = 0; b < 17; ++b) {
                const auto lvl = [](int i) { return (i < 16 ? 16 * i : 255) / 255.0; };
                const double c = 1 - lvl(r), m = 1 - lvl(g), y = 1 - lvl(b);
                const double k = std::min({c, m, y});
                const auto v = [](double x) {
                    return static_cast<std::uint16_t>(std::lround(std::clamp(x, 0.0, 1.0) * 4080));
                };
                n.push_back(v(k));
                n.push_back(v(y - k));
                n.push_back(v(c - k));
                n.push_back(v(m - k));
                if (outputs == 5) {
                    n.push_back(v(1 - k));
                }
            }
        }
    }
    return n;
}

Bytes LutFile(const std::vector<std::uint16_t>& nodes, int kind) {
    // The kind goes in the version slot; after the header come the node values, two bytes each.
    Bytes b = Header("Zarnim LUT File", kind, 0);
    for (const std::uint16_t v : nodes) {
        AppendU16(b, v);
    }
    return b;
}

Bytes CalibrationFile(std::int32_t version, const std::vector<std::array<std::uint16_t, 256>>& c) {
    // Each curve adds 512 bytes; four curves make 116 + 2048 = 2164 bytes.
    Bytes b = Header("Zarnim Calibration File", version, 16);
    for (const auto& curve : c) {
        AppendCurve(b, curve);
    }
    return b;
}

std::array<std::uint16_t, 256> PowerCurve(double gamma, double top) {
    std::array<std::uint16_t, 256> c{};
    for (std::size_t i = 0; i < 256; ++i) {
        // Entry 0 is 0 and entry 255 is top. For gamma 1.2, mid entries fall below the straight
        // line.
        c[i] = static_cast<std::uint16_t>(
            std::lround(top * std::pow(static_cast<double>(i) / 255.0, gamma)));
    }
    return c;
}

std::string GammaText(double colour, double black) {
    std::string t;
    // Eleven lines, n from -5 to 5, each like "-5,1.00,1.00".
    for (int n = -5; n <= 5; ++n) {
        char line[64];
        std::snprintf(line, sizeof line, "%d,%.2f,%.2f\n", n, colour, black);
        t += line;
    }
    return t;
}

Bytes AutoSettingFile(std::int32_t base, std::int32_t fixedLimit, float fixedDivisor,
                      float divisorStep) {
    // 160 bytes: the 23-byte type text with zeros after it, version 5 at 32, base at 108 and
    // fixedLimit at 112. The fixed divisor sits at 116, then ten divisors 1 + step * i at 120 to
    // 156, which fill the buffer exactly.
    Bytes b(160, 0);
    std::memcpy(b.data(), "Zarnim AutoSetting File", 23);
    PutLE32(b, 32, 5);
    PutLE32(b, 108, static_cast<std::uint32_t>(base));
    PutLE32(b, 112, static_cast<std::uint32_t>(fixedLimit));
    const auto putFloat = [&](std::size_t at, float f) {
        std::uint32_t u;
        // The float's bits are copied unchanged, then stored little-endian.
        std::memcpy(&u, &f, 4);
        PutLE32(b, at, u);
    };
    putFloat(116, fixedDivisor);
    for (std::size_t i = 0; i < 10; ++i) {
        putFloat(120 + 4 * i, 1.0f + divisorStep * static_cast<float>(i));
    }
    return b;
}

std::array<std::uint16_t, 256> Identity10() {
    std::array<std::uint16_t, 256> c{};
    for (std::size_t i = 0; i < 256; ++i) {
        // 4 * i puts entry 255 at 1020, the same top as the chroma and improve curves.
        c[i] = static_cast<std::uint16_t>(4 * i);
    }
    return c;
}

Bytes ImproveFile(const std::array<std::array<std::uint16_t, 256>, 5>& c) {
    // Version 7, value 10, then five curves.
    Bytes b = Header("Zarnim Improve File", 7, 10);
    for (const auto& curve : c) {
        AppendCurve(b, curve);
    }
    return b;
}

Bytes ChromaFile(const std::array<std::array<std::uint16_t, 256>, 4>& c) {
    // Version 1, then four curves.
    Bytes b = Header("Zarnim Chroma File", 1, 0);
    for (const auto& curve : c) {
        AppendCurve(b, curve);
    }
    return b;
}

std::string WhiteTableText(const std::vector<std::array<int, 14>>& rows) {
    std::string t = "lightness,neutral,hues\n";
    for (const auto& r : rows) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            t += std::to_string(r[i]);
            // A comma after every value except the last in a row, which ends with a newline.
            t += i + 1 < r.size() ? "," : "\n";
        }
    }
    return t;
}

void Write(const std::filesystem::path& file, const Bytes& b) {
    // Parent folders are created first, so fixtures can go into a new folder. The file is closed
    // when out goes out of scope.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void Write(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteBasicSet(const std::filesystem::path& folder) {
    // The colour curves run to 65280; the five extra curves in c10 run to 60000 with gamma falling
    // from 1.0 to 0.6.
    const auto colour = PowerCurve(1.2, 65280);
    Write(folder / "c6.znc", CalibrationFile(6, {colour, colour, colour, colour}));
    Write(folder / "c10.znc",
          CalibrationFile(
              10, {colour, colour, colour, colour, PowerCurve(1.0, 60000), PowerCurve(0.9, 60000),
                   PowerCurve(0.8, 60000), PowerCurve(0.7, 60000), PowerCurve(0.6, 60000)}));
    Write(folder / "l2.znl", LutFile(SmoothNodes(4), 2));
    Write(folder / "l3.znl", LutFile(SmoothNodes(5), 3));
    Write(folder / "HVQ9.zncb", GammaText());
    std::array<std::array<std::uint16_t, 256>, 4> chroma{};
    for (std::size_t l = 0; l < 4; ++l) {
        chroma[l] = PowerCurve(1.0 - 0.1 * static_cast<double>(l + 1), 1020);
    }
    Write(folder / "HVQ9.zncp", ChromaFile(chroma));
    std::array<std::array<std::uint16_t, 256>, 5> improve{};
    for (std::size_t l = 0; l < 5; ++l) {
        improve[l] = PowerCurve(1.0 + 0.1 * static_cast<double>(l), 1020);
    }
    Write(folder / "HVQ9N.znia", ImproveFile(improve));
    std::vector<std::array<int, 14>> rows;
    // Seven rows with thresholds 0 to 240 in steps of 40. Each value is 40 + t / 4 + i, so the t =
    // 80 row holds 61 to 73. All five white files get the same text.
    for (int t = 0; t <= 240; t += 40) {
        std::array<int, 14> r{};
        r[0] = t;
        for (std::size_t i = 1; i < 14; ++i) {
            r[i] = 40 + t / 4 + static_cast<int>(i);
        }
        rows.push_back(r);
    }
    for (int n = 5; n <= 9; ++n) {
        Write(folder / ("HVQ9.znw" + std::to_string(n)), WhiteTableText(rows));
    }
}

}  // namespace colourtest
