// The band core's split: colour half A, colour half B and white halftoned on three threads at
// once, each plane on its own thread, or (but for the noise types) whole lines on one, give the
// same dots as the groups run one after another on one thread, for every type, and the
// whole-line entry goes on from any of them alike. Run under ThreadSanitizer to show the tasks
// share no state.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "imgprcs/halftone/halftoner.h"
#include "patterns_testing.h"
#include "platform/folders.h"
#include "testing/temp_root.h"

namespace imgprcs::threads_test {
namespace {

constexpr int kWidth = 96;
constexpr int kLines = 24;

enum class Split { kSerialGroups, kGroupThreads, kPlaneThreads, kWholeLines };

// The last lines go through the whole-line entry, as the page-end drain sends them.
constexpr int kDrained = 4;

std::vector<std::uint8_t> Halftone(int type, Split split) {
    HalftoneConfig c;
    c.type = type;
    c.lineWidth = kWidth;
    c.whiteInk = true;
    c.hasColour = true;
    c.hasWhite = true;
    std::int32_t code = 0;
    HalftonerPtr h(CreateHalftoner(c, &code));
    EXPECT_EQ(code, 0);
    auto in = LineSet::Create(kLines, kWidth, 5, true);
    auto out = LineSet::Create(kLines, kWidth / 4, 5, false);
    for (int p = 0; p < 5; ++p) {
        const auto photo = halftone_test::Photo(kWidth, kLines, p);
        for (int y = 0; y < kLines; ++y) {
            auto row = (*in)[static_cast<std::size_t>(y)].Write16(p);
            std::copy(photo[static_cast<std::size_t>(y)].begin(),
                      photo[static_cast<std::size_t>(y)].end(), row.begin());
        }
    }
    using Entry = std::int32_t (*)(void*, LineOrderingData*, LineOrderingData*, std::int32_t);
    const Entry groups[3] = {HalftoneColourA, HalftoneColourB, HalftoneWhite};
    auto feed = [&](Entry e) {
        for (int y = 0; y < kLines - kDrained; ++y) {
            EXPECT_EQ(e(h.get(), &(*in)[static_cast<std::size_t>(y)],
                        &(*out)[static_cast<std::size_t>(y)], y),
                      0);
        }
    };
    auto plane = [&](int p) {
        for (int y = 0; y < kLines - kDrained; ++y) {
            EXPECT_EQ(HalftonePlane(h.get(), p, &(*in)[static_cast<std::size_t>(y)],
                                    &(*out)[static_cast<std::size_t>(y)], y),
                      0);
        }
    };
    if (split == Split::kWholeLines) {
        for (int y = 0; y < kLines - kDrained; ++y) {
            EXPECT_EQ(HalftoneLine(h.get(), &(*in)[static_cast<std::size_t>(y)],
                                   &(*out)[static_cast<std::size_t>(y)], y),
                      0);
        }
    } else if (split == Split::kGroupThreads) {
        std::thread a(feed, groups[0]);
        std::thread b(feed, groups[1]);
        feed(groups[2]);
        a.join();
        b.join();
    } else if (split == Split::kPlaneThreads) {
        std::vector<std::thread> planes;
        for (int p = 4; p > 0; --p) {
            planes.emplace_back(plane, p);
        }
        plane(0);
        for (std::thread& t : planes) {
            t.join();
        }
    } else {
        for (Entry e : groups) {
            feed(e);
        }
    }
    for (int y = kLines - kDrained; y < kLines; ++y) {
        EXPECT_EQ(HalftoneLine(h.get(), &(*in)[static_cast<std::size_t>(y)],
                               &(*out)[static_cast<std::size_t>(y)], y),
                  0);
    }
    std::vector<std::uint8_t> dots;
    for (int y = 0; y < kLines; ++y) {
        for (int p = 0; p < 5; ++p) {
            const auto row = (*out)[static_cast<std::size_t>(y)].Read8(p);
            dots.insert(dots.end(), row.begin(), row.end());
        }
    }
    return dots;
}

TEST(HalftoneThreads, SplitGroupsAndPlanesMatchOneThread) {
    hvtest::TempRoot root;
    hvtest::WriteFile(hv::folders::DriverDir() / "HVQ9_WCMYK.znbh",
                      "600,300,0,1023,682,341,0,388\n600,300,0,1023,682,341,0,388\n"
                      "600,300,0,1023,682,341,0,388\n600,300,0,1023,682,341,0,388\n"
                      "600,300,0,1023,682,341,0,388\n128,80,3,5\n");
    for (int type = 0; type <= 6; ++type) {
        const auto serial = Halftone(type, Split::kSerialGroups);
        EXPECT_EQ(Halftone(type, Split::kGroupThreads), serial) << type;
        EXPECT_EQ(Halftone(type, Split::kPlaneThreads), serial) << type;
        // The noise types' whole line draws its four colour planes from one generator, so the
        // band core never halftones their lines whole.
        if (type != 1 && type != 6) {
            EXPECT_EQ(Halftone(type, Split::kWholeLines), serial) << type;
        }
    }
}

}  // namespace
}  // namespace imgprcs::threads_test
