// Replays a fuzz target over its corpus folder and over deterministic mutations of every entry,
// so that ctest exercises each target on every build without a fuzzing engine.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// The linked fuzz target, called once per input; its result is ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void Run(const std::vector<std::uint8_t>& input) {
    // A copy of exactly the input's size, so that any over-read is caught by the sanitizer.
    std::vector<std::uint8_t> exact(input);
    // An empty input is passed as a null pointer with size zero.
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

}  // namespace

// Arguments that are not directories are skipped.
int main(int argc, char** argv) {
    std::vector<std::vector<std::uint8_t>> corpus;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (!std::filesystem::is_directory(argv[i], ec)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(argv[i], ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
        }
    }
    // An empty input is always added, so something runs without a corpus.
    corpus.emplace_back();
    const int mutations =
        std::getenv("HVQ9_FUZZ_MUTATIONS") ? std::atoi(std::getenv("HVQ9_FUZZ_MUTATIONS")) : 2000;
    // A fixed seed gives the same random sequence on every run.
    std::mt19937 rng(12345);
    std::size_t runs = 0;
    for (const auto& seed : corpus) {
        Run(seed);
        ++runs;
        // The budget, HVQ9_FUZZ_MUTATIONS or 2000, is split over seeds plus one each: 2000 over 3
        // seeds gives 667 per seed.
        for (int m = 0; m < mutations / static_cast<int>(corpus.size()) + 1; ++m) {
            std::vector<std::uint8_t> v = seed;
            // One to eight edits: overwrite a byte, truncate shorter, insert a byte, or flip a
            // bit; on an empty input only insertion acts.
            const int edits = 1 + static_cast<int>(rng() % 8);
            for (int e = 0; e < edits; ++e) {
                const unsigned op = rng() % 4;
                if (op == 0 && !v.empty()) {
                    v[rng() % v.size()] = static_cast<std::uint8_t>(rng());
                } else if (op == 1 && !v.empty()) {
                    v.resize(rng() % v.size());
                } else if (op == 2) {
                    v.insert(
                        v.begin() + static_cast<std::ptrdiff_t>(v.empty() ? 0 : rng() % v.size()),
                        static_cast<std::uint8_t>(rng()));
                } else if (!v.empty()) {
                    const std::size_t at = rng() % v.size();
                    v[at] = static_cast<std::uint8_t>(v[at] ^ (1u << (rng() % 8)));
                }
            }
            Run(v);
            ++runs;
        }
    }
    std::printf("%zu inputs replayed\n", runs);
    return 0;
}
