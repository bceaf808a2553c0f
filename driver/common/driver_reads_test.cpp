// The driver's list of the files it reads, held against what the engine opens: every table the
// engine resolves in the driver folder, for every value of every input that changes a table's
// name, must be on the list, and every table on the list must be one that some job opens. A
// package check with a shorter list would install a driver that fails at print time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "HVQ9ImgPrcs.h"
#include "band/page_runner_testing.h"
#include "driver/common/driver_reads.h"
#include "driver/common/engine_records.h"
#include "imgprcs/band/engine_stages.h"
#include "imgprcs/driver_files.h"
#include "imgprcs/engine.h"
#include "platform/folders.h"
#include "testing/temp_root.h"
#include "tools/driver_data.h"

namespace reads_test {

namespace fs = std::filesystem;
using namespace drvcommon;

std::mutex gMutex;
std::set<fs::path> gOpened;

void Record(const fs::path& file) {
    const std::lock_guard lock(gMutex);
    gOpened.insert(file);
}

std::int32_t Sink(const void*, std::uint32_t, void*, std::int32_t, std::int32_t, std::int32_t) {
    return 0;
}

constexpr std::int32_t kPageWidth = 64;
constexpr std::int32_t kBandHeight = 16;

// One page of one band through the engine as the render plug-in drives it.
void PrintOneBand(const imgprcs::Stages& stages, const EngineRecords& r) {
    std::int32_t error = 0;
    ImgProcessParam* h =
        imgprcs::OpenPage(stages, r.job, &r.settings, kPageWidth, nullptr, Sink, &error);
    if (h == ZN_INVALID_HANDLE)
        return;  // refused combinations still tell which tables they looked for
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(kPageWidth) * kBandHeight * 3, 0x80);
    const BandInfoHeader header = bandtest::Header(kPageWidth, kBandHeight);
    imgprcs::ProcessBand(h, rows.data(), &header, 0, r.job.lineOption, 0, false);
    imgprcs::EndPage(h, r.job.lineOption);
    imgprcs::ClosePage(h);
}

TEST(DriverReads, EveryTableTheEngineOpensIsListedAndEveryListedTableIsOpened) {
    hvtest::TempRoot root;
    std::string why;
    ASSERT_TRUE(driverdata::WriteDriverFolder(hv::folders::DriverDir(), &why)) << why;
    const fs::path folder = fs::canonical(hv::folders::DriverDir());
    const auto stages = imgprcs::band::EngineStages();
    EngineRecords base;
    ASSERT_EQ(PrepareEngineRecords(OemPrivateDevMode::Defaults(), "job", 0, base), 0);

    imgprcs::WatchDriverFiles(Record);
    // Every combination of the inputs the table names follow; the highlight level and eco mode
    // go round with the runs, so that each horizontal class meets every pair of them.
    int run = 0;
    for (const std::int32_t horizontal : {HVQ9_HORIZONTAL_600, HVQ9_HORIZONTAL_1200}) {
        for (const std::int32_t vertical :
             {HVQ9_VERTICAL_600, HVQ9_VERTICAL_1200, HVQ9_VERTICAL_900}) {
            for (const std::int32_t white : {0, 1}) {
                for (const std::int32_t mode : {0, 1, 2, 3}) {
                    for (const std::int32_t off : {0, 1}) {
                        for (const std::int32_t film : {0, 2}) {
                            for (const std::int32_t version : {0, 1}) {
                                EngineRecords r = base;
                                r.settings.horizontalClass = horizontal;
                                r.settings.verticalCode = vertical;
                                r.settings.colourOff = off;
                                r.job.filmMode = film;
                                PrintModeRecord& m = r.settings.printMode;
                                m.whiteInk = white;
                                m.whiteMode = mode;
                                m.whiteInkVersion = version;
                                m.highlightLevel = 1 + run % 13;
                                m.ecoMode = (run / 13) % 2;
                                ++run;
                                PrintOneBand(stages, r);
                            }
                        }
                    }
                }
            }
        }
    }
    imgprcs::WatchDriverFiles(nullptr);

    std::set<std::string> opened;
    for (const fs::path& file : gOpened)
        opened.insert(file.lexically_relative(folder).string());
    const hv::unidrv::ModelFile model{};
    const std::vector<std::string> list = DriverReadFiles("Orvanta HVQ-9", model);
    const std::set<std::string> listed(list.begin(), list.end());
    for (const std::string& file : opened) {
        EXPECT_TRUE(listed.count(file)) << file << " is opened but not on the list";
    }
    // What the engine does not open: the model file, the plug-ins and what they read.
    const std::set<std::string> others = {hv::unidrv::ModelFileName("Orvanta HVQ-9"),
                                          std::string(kPlatenListFile)};
    for (const std::string& file : listed) {
        if (!others.count(file)) {
            EXPECT_TRUE(opened.count(file)) << file << " is on the list but no job opens it";
        }
    }
}

}  // namespace reads_test
