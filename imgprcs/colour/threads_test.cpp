// The colour stage as the band core runs it: a band's rows in thirds on three threads, each
// with its own working set, sharing the converter, the separator and the white amount cache.
// The planes must equal those of one thread separating every row.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "colour_files_testing.h"
#include "colour_stage_testing.h"
#include "platform/folders.h"
#include "testing/temp_root.h"

namespace imgprcs::colour {
namespace {

constexpr int kBandWidth = 300;

std::vector<std::uint8_t> Band(int rows, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> c(0, 255);
    std::vector<std::uint8_t> band(static_cast<std::size_t>(rows * kBandWidth * 3));
    // Runs of one colour mixed with noise, and colours repeated across rows so that threads
    // meet the same white amount cells.
    for (std::size_t i = 0; i < band.size(); i += 3) {
        const bool run = (i / 3) % 7 < 3;
        const int v = run ? static_cast<int>((i / 3 / 7) % 40) * 6 : c(rng);
        band[i] = static_cast<std::uint8_t>(v);
        band[i + 1] = static_cast<std::uint8_t>(run ? 255 - v : c(rng));
        band[i + 2] = static_cast<std::uint8_t>(run ? v / 2 : c(rng));
    }
    return band;
}

int SeparateRange(colourtest::Stage& s, const std::vector<std::uint8_t>& band, LineSet& lines,
                  int from, int to, int thread) {
    for (int a = from; a < to; ++a) {
        const std::uint8_t* row = band.data() + static_cast<std::size_t>(a) * kBandWidth * 3;
        if (const int r = SetRow(s.separator.get(), row, thread); r != 0) {
            return r;
        }
        if (const int r =
                SeparateLine(s.converter.get(), row, nullptr, kBandWidth,
                             &lines[static_cast<std::size_t>(a)], 0, 0, s.separator.get(), thread);
            r != 0) {
            return r;
        }
    }
    return 0;
}

class Threads : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { colourtest::WriteBasicSet(hv::folders::DriverDir()); }
    hvtest::TempRoot root_;
};

TEST_P(Threads, ThreeThreadsGiveTheSamePlanesAsOne) {
    ColourConfig c = colourtest::BasicConfig(true);
    c.keyColourOn = 1;
    c.keyColour = {120, 135, 60};
    c.keyTolerance = 40;
    c.toneLevel = 12;
    const int rows = 25;
    const auto band = Band(rows, 77);

    auto single = colourtest::MakeStage(c, kBandWidth, GetParam());
    auto singleLines = LineSet::Create(static_cast<std::size_t>(rows), kBandWidth, 5, true);
    ASSERT_EQ(SeparateRange(single, band, *singleLines, 0, rows, 0), 0);

    auto shared = colourtest::MakeStage(c, kBandWidth, GetParam());
    auto lines = LineSet::Create(static_cast<std::size_t>(rows), kBandWidth, 5, true);
    for (int pass = 0; pass < 2; ++pass) {  // the second pass reads a warm white cache
        const int first = rows / 3, second = 2 * rows / 3;
        int r1 = 0, r2 = 0;
        std::thread t2([&] { r2 = SeparateRange(shared, band, *lines, second, rows, 2); });
        std::thread t1([&] { r1 = SeparateRange(shared, band, *lines, first, second, 1); });
        const int r0 = SeparateRange(shared, band, *lines, 0, first, 0);
        t2.join();
        t1.join();
        ASSERT_EQ(r0, 0);
        ASSERT_EQ(r1, 0);
        ASSERT_EQ(r2, 0);
        for (int a = 0; a < rows; ++a) {
            for (std::size_t p = 0; p < 5; ++p) {
                const std::uint16_t* x = (*lines)[static_cast<std::size_t>(a)].planes16[p];
                const std::uint16_t* y = (*singleLines)[static_cast<std::size_t>(a)].planes16[p];
                ASSERT_TRUE(std::equal(x, x + kBandWidth, y)) << "row " << a << " plane " << p;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OwnsRow, Threads, ::testing::Bool());

}  // namespace
}  // namespace imgprcs::colour
