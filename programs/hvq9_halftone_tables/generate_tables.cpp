// Deterministic generator of the halftoner's constant tables: the five screen matrices, the noise
// and error-seed tables of the noise-threshold engines and the two matrices of the matrix engine.
//
// Usage: hvq9_halftone_tables <output folder>   (writes screen_matrices.cpp, noise_tables.cpp and
// diffusion_matrices.cpp). The same program always writes the same bytes: every random choice
// comes from a fixed-seed splitmix64 sequence, and sorting uses total orders only. The test
// imgprcs.halftone.generator checks that the committed tables are this program's output, and
// imgprcs.halftone.tables checks the properties below.
//
// What each table meets:
// - Screens K and white 12 x 24 (shift 12), Y 16 x 16, C and M 4 x 68 (shifts 16 and 52): every
//   value 0..254 at least once, never 255; clustered dots (four clusters per tile, at 45, 0 and
//   about +-14 degrees); the first row of Y is the given one.
// - Noise: 4096 bytes, 2869 of them 2, the others 3..222; the given first 24 entries.
// - Error seeds: 256 entries in -45..6 with mean -12.5 and the given first 8, then 256 zeros
//   (the white records of the matrix engine read entries up to 510).
// - S: 256 x 256, values 0 and 1 on 128 cells each (one per 16 x 16 block), 2 on 512 cells,
//   3..255 on 256 cells each; the given start of row 0.
// - M: 256 x 256, values -256..255 on 127 to 129 cells each, 65.70 % of the cells below 80; the
//   given start of row 0.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include "platform/cli.h"

namespace {

// splitmix64: tiny, portable and the same on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n) without modulo bias.
    std::uint32_t Below(std::uint32_t n) {
        const std::uint64_t limit = (~0ull) - ((~0ull) % n);
        std::uint64_t r = Next();
        while (r >= limit) {
            r = Next();
        }
        return static_cast<std::uint32_t>(r % n);
    }
    template <class T>
    void Shuffle(std::vector<T>& v) {
        for (std::size_t i = v.size(); i > 1; --i) {
            const std::size_t j = Below(static_cast<std::uint32_t>(i));
            std::swap(v[i - 1], v[j]);
        }
    }

  private:
    std::uint64_t state_;
};

// ---------------------------------------------------------------------------------------------
// Screen matrices. A matrix of R rows and E entries tiles the page with the horizontal offset
// (E - shift) per vertical tile, so the threshold field is periodic along (E, 0) and (shift, R).
// The clusters sit on a finer lattice (u, v) that contains both tile vectors; every cell is ranked
// by its squared distance to the nearest cluster centre, then by its angle around that centre,
// then by the cluster, so all clusters of a tile grow together with the same shape.
struct Screen {
    const char* name;
    int rows;
    int entries;
    int shift;
    int ux, uy, vx, vy;  // cluster lattice
    double ox, oy;       // centre of the first cluster
};

std::vector<std::uint8_t> MakeScreen(const Screen& s) {
    struct Cell {
        double d2;
        double angle;
        int cluster;
        int index;
    };
    std::vector<Cell> cells;
    for (int r = 0; r < s.rows; ++r) {
        for (int c = 0; c < s.entries; ++c) {
            const double px = c + 0.5;
            const double py = r + 0.5;
            double best = 1e30;
            double bestAngle = 0;
            int bestCluster = 0;
            for (int i = -24; i <= 24; ++i) {
                for (int j = -24; j <= 24; ++j) {
                    const double cx = s.ox + i * s.ux + j * s.vx;
                    const double cy = s.oy + i * s.uy + j * s.vy;
                    const double dx = px - cx;
                    const double dy = py - cy;
                    const double d2 = dx * dx + dy * dy;
                    if (d2 < best) {
                        best = d2;
                        bestAngle = std::atan2(dy, dx);
                        // Cluster id: the centre's cell within the tile.
                        const int tile = static_cast<int>(std::floor(cy / s.rows));
                        const int row = static_cast<int>(std::floor(cy)) - tile * s.rows;
                        int col = static_cast<int>(std::floor(cx)) + tile * (s.entries - s.shift);
                        col = ((col % s.entries) + s.entries) % s.entries;
                        bestCluster = row * s.entries + col;
                    }
                }
            }
            cells.push_back({best, bestAngle, bestCluster, r * s.entries + c});
        }
    }
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        if (a.d2 != b.d2) {
            return a.d2 < b.d2;
        }
        if (a.angle != b.angle) {
            return a.angle < b.angle;
        }
        if (a.cluster != b.cluster) {
            return a.cluster < b.cluster;
        }
        return a.index < b.index;
    });
    const std::size_t n = cells.size();
    std::vector<std::uint8_t> m(n);
    for (std::size_t rank = 0; rank < n; ++rank) {
        // rank * 255 / n covers 0..254 (n >= 255) and never reaches 255.
        m[static_cast<std::size_t>(cells[rank].index)] = static_cast<std::uint8_t>(rank * 255 / n);
    }
    return m;
}

// Puts the given values at the start of the matrix by swapping, so the multiset is unchanged.
template <class T>
void ForcePrefix(std::vector<T>& m, const std::vector<T>& prefix) {
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (m[i] == prefix[i]) {
            continue;
        }
        for (std::size_t j = i + 1; j < m.size(); ++j) {
            if (m[j] == prefix[i]) {
                std::swap(m[i], m[j]);
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
template <class T>
void WriteArray(std::ostream& out, const char* type, const char* name, const std::vector<T>& v,
                const char* comment) {
    out << "\n// " << comment << "\n";
    out << "const " << type << " " << name << "[" << v.size() << "] = {\n";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i % 16 == 0) {
            out << "   ";
        }
        out << " " << static_cast<long>(v[i]) << ",";
        if (i % 16 == 15 || i + 1 == v.size()) {
            out << "\n";
        }
    }
    out << "};\n";
}

void Header(std::ostream& out, const char* what) {
    out << "// " << what << "\n"
        << "// Generated by programs/hvq9_halftone_tables (hvq9_halftone_tables); do not edit by "
           "hand.\n"
        << "// clang-format off\n"
        << "#include \"tables.h\"\n\nnamespace imgprcs::halftone_tables {\n";
}

void Footer(std::ofstream& out) {
    out << "\n}  // namespace imgprcs::halftone_tables\n";
    out.close();
    if (!out) {
        std::cerr << "hvq9_halftone_tables: cannot write the output\n";
        std::exit(1);
    }
}

std::vector<std::int16_t> Vec16(std::initializer_list<int> v) {
    std::vector<std::int16_t> r;
    for (int x : v) {
        r.push_back(static_cast<std::int16_t>(x));
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
void WriteScreens(const std::string& folder) {
    // Angles: K and white 45 degrees, Y 0 degrees, C and M about +-14 degrees; four clusters of
    // 64 to 72 cells per tile (about 70 lines per inch at 600 dpi).
    const Screen screens[] = {
        {"kScreenK", 12, 24, 12, 6, 6, 6, -6, 0.0, 0.0},
        {"kScreenY", 16, 16, 0, 8, 0, 0, 8, 3.5, 4.0},
        {"kScreenC", 4, 68, 16, 8, 2, 2, -8, 0.0, 0.0},
        {"kScreenM", 4, 68, 52, 8, -2, 2, 8, 0.0, 0.0},
        {"kScreenWhite", 12, 24, 12, 6, 6, 6, -6, 3.0, 0.0},
    };
    std::ofstream out(folder + "/screen_matrices.cpp");
    Header(out,
           "Clustered-dot threshold matrices of the screen dither (values 0..254, never 255).");
    for (const Screen& s : screens) {
        std::vector<std::uint8_t> m = MakeScreen(s);
        if (std::string(s.name) == "kScreenY") {
            ForcePrefix<std::uint8_t>(
                m, {239, 207, 159, 95, 111, 167, 215, 247, 241, 209, 161, 97, 113, 169, 217, 249});
        }
        const std::string comment = std::to_string(s.rows) + " rows of " +
                                    std::to_string(s.entries) + " entries, shift " +
                                    std::to_string(s.shift);
        WriteArray(out, "std::uint8_t", s.name, m, comment.c_str());
    }
    Footer(out);
}

void WriteNoise(const std::string& folder) {
    std::ofstream out(folder + "/noise_tables.cpp");
    Header(out, "Noise table and error seed table of the noise-threshold error diffusions.");

    // Noise: 4096 bytes, 2869 of them 2, the others spread uniformly over 3..222 at random places.
    Random rng(0x6E6F697365ull);
    std::vector<std::uint8_t> noise = {2,   2, 2,   2,   2, 2, 2, 221, 2, 2, 2,   2,
                                       111, 2, 160, 171, 2, 2, 2, 108, 2, 2, 201, 2};
    const std::size_t prefixTwos =
        static_cast<std::size_t>(std::count(noise.begin(), noise.end(), std::uint8_t{2}));
    std::vector<std::uint8_t> rest;
    for (std::size_t i = 0; i < 2869 - prefixTwos; ++i) {
        rest.push_back(2);
    }
    rest.push_back(3);  // both ends of the range occur
    rest.push_back(222);
    while (rest.size() < 4096 - noise.size()) {
        rest.push_back(static_cast<std::uint8_t>(3 + rng.Below(220)));
    }
    rng.Shuffle(rest);
    noise.insert(noise.end(), rest.begin(), rest.end());
    WriteArray(out, "std::uint8_t", "kNoise", noise, "4096 entries");

    // Seeds: 256 entries in -45..6 summing to -3200 (mean -12.5), then 256 zeros that the white
    // records of the matrix engine read past the end.
    Random srng(0x7365656473ull);
    std::vector<int> seed = {1, 4, -3, -10, -15, -36, -15, -26, -45, 6};
    while (seed.size() < 256) {
        // Sum of three uniforms: a bell around the mean, clipped to the range.
        const int x = -12 - 15 + static_cast<int>(srng.Below(11) + srng.Below(11) + srng.Below(11));
        seed.push_back(std::clamp(x, -45, 6));
    }
    int sum = std::accumulate(seed.begin(), seed.end(), 0);
    while (sum != -3200) {
        const std::size_t i = 10 + srng.Below(246);
        const int step = sum > -3200 ? -1 : 1;
        if (seed[i] + step >= -45 && seed[i] + step <= 6) {
            seed[i] += step;
            sum += step;
        }
    }
    std::vector<std::int16_t> seeds;
    for (int s : seed) {
        seeds.push_back(static_cast<std::int16_t>(s));
    }
    seeds.resize(512, 0);
    WriteArray(out, "std::int16_t", "kErrorSeeds", seeds, "256 seeds and 256 zeros");
    Footer(out);
}

void WriteMatrices(const std::string& folder) {
    constexpr int kSide = 256;
    constexpr std::size_t kCells = kSide * kSide;
    std::ofstream out(folder + "/diffusion_matrices.cpp");
    Header(out, "Seed matrix S and modulation matrix M of the matrix-modulated error diffusion.");

    // S: values 0 and 1 on 128 cells each, one per 16 x 16 block (0 and 1 alternate in a
    // checkerboard of blocks) at a random place in the block; value 2 on 512 cells, one per
    // 8 x 8 block of the other checkerboard colour; 3..255 on 256 cells each, shuffled.
    Random rng(0x536D6174ull);
    const std::vector<std::int16_t> sPrefix = Vec16({122, 251, 26, 224, 122, 219, 145, 104});
    std::vector<std::int16_t> s(kCells, -1);
    for (std::size_t i = 0; i < sPrefix.size(); ++i) {
        s[i] = sPrefix[i];
    }
    auto place = [&](int bx, int by, int size, std::int16_t value) {
        for (;;) {
            const int x = bx * size + static_cast<int>(rng.Below(static_cast<std::uint32_t>(size)));
            const int y = by * size + static_cast<int>(rng.Below(static_cast<std::uint32_t>(size)));
            const std::size_t at = static_cast<std::size_t>(y * kSide + x);
            if (s[at] < 0) {
                s[at] = value;
                return;
            }
        }
    };
    for (int by = 0; by < 16; ++by) {
        for (int bx = 0; bx < 16; ++bx) {
            place(bx, by, 16, static_cast<std::int16_t>((bx + by) & 1));
        }
    }
    for (int by = 0; by < 32; ++by) {
        for (int bx = 0; bx < 32; ++bx) {
            if (((bx + by) & 1) == 1) {
                place(bx, by, 8, 2);
            }
        }
    }
    std::vector<std::int16_t> pool;
    for (int value = 3; value <= 255; ++value) {
        const auto used = std::count(sPrefix.begin(), sPrefix.end(), value);
        for (long k = used; k < 256; ++k) {
            pool.push_back(static_cast<std::int16_t>(value));
        }
    }
    rng.Shuffle(pool);
    std::size_t next = 0;
    for (std::int16_t& cell : s) {
        if (cell < 0) {
            cell = pool[next++];
        }
    }
    WriteArray(out, "std::int16_t", "kSeedMatrix", s, "256 x 256, row-major");

    // M: values -256..255, 128 cells each, except that 30..79 take one cell more and 206..255 one
    // less, so that 65.70 % of the cells lie below 80; shuffled.
    const std::vector<std::int16_t> mPrefix = Vec16({-92, 85, -47, -1, -12, -230, 222, -104});
    std::vector<std::int16_t> mpool;
    for (int value = -256; value <= 255; ++value) {
        long count = 128;
        if (value >= 30 && value < 80) {
            ++count;
        }
        if (value >= 206) {
            --count;
        }
        count -= std::count(mPrefix.begin(), mPrefix.end(), value);
        for (long k = 0; k < count; ++k) {
            mpool.push_back(static_cast<std::int16_t>(value));
        }
    }
    Random mrng(0x4D6D6174ull);
    mrng.Shuffle(mpool);
    std::vector<std::int16_t> m(mPrefix);
    m.insert(m.end(), mpool.begin(), mpool.end());
    WriteArray(out, "std::int16_t", "kModulationMatrix", m, "256 x 256, row-major");
    Footer(out);
}

}  // namespace

int main(int argc, char** argv) {
    hv::cli::Parser args("hvq9_halftone_tables",
                         "Writes the halftone screens, noise tables and matrices as C++ sources.");
    args.Positional("FOLDER", "an existing folder to write the sources into");
    if (const auto stop = args.Parse(argc, argv)) {
        return *stop;
    }
    const std::string folder = args.Arg("FOLDER");
    if (!std::filesystem::is_directory(folder)) {
        return args.Fail("FOLDER '" + folder + "': not a folder");
    }
    WriteScreens(folder);
    WriteNoise(folder);
    WriteMatrices(folder);
    return 0;
}
