// The band pipeline over a scripted engine: the spool streams' padding and joining, the failure
// codes and where they are reported, and what a page leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "fake_device.h"
#include "platform/folders.h"
#include "testing/temp_root.h"
#include "tools/driver_data.h"

namespace {

using namespace hvuni;
using hv::com::E_FAIL;
using hv::com::S_OK;
using unitest::Bytes;
using unitest::Device;
using unitest::FakeEngine;
using unitest::TempFilesLeft;
namespace dm = drvcommon::dm;
namespace fs = std::filesystem;

class Pipeline : public ::testing::Test {
  protected:
    // Installs the scripted engine for each test; TearDown puts the real table back so no later
    // test uses a fake that is gone.
    void SetUp() override {
        // The page's platen comes from the driver folder's platen list.
        for (const auto& f : driverdata::DriverFiles()) {
            if (f.name == drvcommon::kPlatenListFile)
                hvtest::WriteFile(hv::folders::DriverDir() / f.name,
                                  std::string(f.bytes.begin(), f.bytes.end()));
        }
        FakeEngine::current = &engine_;
        UseEngine(FakeEngine::kFunctions);
    }
    void TearDown() override {
        UseEngine(RealEngine());
        FakeEngine::current = nullptr;
    }

    // One band of `height` lines at `top`; the plug-in's answer and its consumed flag.
    HRESULT Band(Device& d, std::int32_t top, std::int32_t height = 4, bool blank = false,
                 std::int32_t* consumed = nullptr) {
        // 16 pixels of 3 bytes per line, times the band height; the byte values are not checked.
        rows_.assign(static_cast<std::size_t>(16 * 3 * height), 0x40);
        BandInfoHeader header{};
        header.biWidth = 16;
        header.biHeight = height;
        hv::unidrv::BandParams band;
        band.blankBand = blank ? hv::unidrv::kTrue : hv::unidrv::kFalse;
        band.yOffset = top;
        // Takes the consumed flag when the caller does not ask for it.
        std::int32_t local = -1;
        return ProcessBand(&d.devobj, blank ? nullptr : rows_.data(), &header, &band,
                           consumed ? consumed : &local, d.helper);
    }

    // engine_ stays the same object for the whole test, so assigning `engine_ = {}` resets it
    // without invalidating FakeEngine::current.
    hvtest::TempRoot root_;
    FakeEngine engine_;
    Bytes rows_;
};

// A write of the engine: stream, length (bytes 1, 2, ...), pad flag.
struct Write {
    std::int32_t stream;
    std::uint32_t length;
    bool pad;
};

TEST_F(Pipeline, PaddingCounterIsSharedByAllStreams) {
    struct Case {
        const char* what;
        std::vector<Write> writes;
        std::size_t spoolBytes;  // stream 0 after the writes and flushing 1
        std::uint32_t counter;
    };
    // Counts worked through: 3 padded gives 3 + 1 zero, 5 padded 5 + 3, 8 padded needs none; 3 + 5
    // + 8 unpadded is 16, a multiple of 4, so the counter is 0; stream 1 with 3 bytes and then 2
    // padded on stream 0 gives 2 + 3 zeros on the spool and, after the flush, 3 more; 6 padded on
    // stream 1 gives 6 + 2.
    const Case cases[] = {
        {"3 padded", {{0, 3, true}}, 4, 0},
        {"5 padded", {{0, 5, true}}, 8, 0},
        {"8 padded", {{0, 8, true}}, 8, 0},
        {"3 + 5 + 8 unpadded", {{0, 3, false}, {0, 5, false}, {0, 8, false}}, 16, 0},
        {"5 unpadded leaves 1", {{0, 5, false}}, 5, 1},
        {"stream 1 then padded stream 0", {{1, 3, false}, {0, 2, true}}, 3 + 2 + 3, 0},
        {"padded stream 1", {{1, 6, true}}, 8, 0},
    };
    for (const Case& c : cases) {
        Device d;
        // Each case needs its own first band so that its writes run during the engine open's page.
        d.pdev.firstBand = true;
        // `c` is captured by reference; it outlives the Band call that runs the hook.
        engine_.onBand = [&c](WriteCallback write, void* context) {
            std::uint8_t data[16];
            for (const Write& w : c.writes) {
                for (std::uint32_t i = 0; i < w.length; ++i)
                    data[i] = static_cast<std::uint8_t>(i + 1);
                if (const auto r = write(data, w.length, context, w.pad, w.stream, 0); r != 0)
                    return r;
            }
            return 0;
        };
        ASSERT_EQ(Band(d, 0), S_OK) << c.what;
        ASSERT_TRUE(d.pdev.streams) << c.what;
        EXPECT_EQ(d.pdev.streams->padding, c.counter) << c.what;
        // Stream 1 is flushed directly so its bytes join the spool before the device ends the page
        // without spooling.
        ASSERT_EQ(SpoolStreamFlush(*d.pdev.streams, 1), 0) << c.what;
        EXPECT_EQ(d.helper->spool.size(), c.spoolBytes) << c.what;
        // Padding is zeros after the data, never in its middle.
        if (c.what == cases[5].what) {
            EXPECT_EQ(d.helper->spool, (Bytes{1, 2, 0, 0, 0, 1, 2, 3})) << c.what;
        }
    }
}

TEST_F(Pipeline, FlushJoinsTemporaryStreamsInFlushOrderInPiecesOf1024) {
    Device d;
    // Writes go to streams 2, 1 and 3 in that order, and the page end flushes 2, 3 and 1, so the
    // spool follows flush order, not write order.
    engine_.onBand = [](WriteCallback write, void* context) {
        const Bytes two(2048, 0x22), one(10, 0x11), three(1500, 0x33);
        write(two.data(), 2048, context, 0, 2, 0);
        write(one.data(), 10, context, 0, 1, 0);
        write(three.data(), 1500, context, 0, 3, 0);
        return 0;
    };
    engine_.onEnd = [](WriteCallback write, void* context) {
        for (const std::int32_t s : {2, 3, 1})
            if (const auto r = write(nullptr, 0, context, 0, s, 1); r != 0)
                return r;
        return 0;
    };
    ASSERT_EQ(Band(d, 0), S_OK);
    // One file for each of the three streams exists until its flush removes it.
    EXPECT_EQ(TempFilesLeft().size(), 3u);
    // The one-argument page end runs the engine's end step, which triggers onEnd's flushes.
    EXPECT_EQ(EndPageEngine(d.pdev), 0);
    // 2048 goes as 1024 + 1024, 1500 as 1024 + 476, and the 10-byte stream as one piece.
    EXPECT_EQ(d.helper->writes, (std::vector<std::uint32_t>{1024, 1024, 1024, 476, 10}));
    ASSERT_EQ(d.helper->spool.size(), 2048u + 1500u + 10u);
    // Byte 2047 is the last of stream 2 and byte 2048 the first of stream 3.
    EXPECT_EQ(d.helper->spool[2047], 0x22);
    EXPECT_EQ(d.helper->spool[2048], 0x33);
    EXPECT_EQ(d.helper->spool.back(), 0x11);
    EXPECT_TRUE(TempFilesLeft().empty());
    EXPECT_TRUE(engine_.reported.empty());
}

TEST_F(Pipeline, FailureCodesAndWhereTheyAreReported) {
    struct Case {
        const char* what;
        std::function<void(Device&, FakeEngine&)> arrange;
        std::int32_t bandCode;  // reported at the band (0: the band succeeds)
        std::int32_t endCode;   // returned and reported at the page end (0: none)
        bool opened;            // the engine was opened
    };
    const auto writeAll = [](std::int32_t stream, std::int32_t pad) {
        return [stream, pad](WriteCallback write, void* context) {
            const std::uint8_t data[3] = {1, 2, 3};
            return write(data, 3, context, pad, stream, 0);
        };
    };
    const Case cases[] = {
        {"copy count 0", [](Device& d, FakeEngine&) { d.helper->copies = 0; }, kErrCopies, 0,
         false},
        {"copy count unreadable", [](Device& d, FakeEngine&) { d.helper->copies.reset(); },
         kErrCopies, 0, false},
        {"temporary folder is another file",
         [](Device&, FakeEngine&) {
             hvtest::WriteFile(hv::folders::ProgramDataDir() / kTempFolder, "x");
         },
         kErrTempFile, 0, false},
        {"temporary folder writable by others",
         [](Device&, FakeEngine&) {
             const fs::path dir = hv::folders::ProgramDataDir() / kTempFolder;
             fs::create_directories(dir);
             ::chmod(dir.c_str(), 0777);
         },
         kErrTempFile, 0, false},
        {"temporary folder is a link",
         [](Device&, FakeEngine&) {
             const fs::path target = hv::folders::ProgramDataDir() / "elsewhere";
             fs::create_directories(target);
             ::chmod(target.c_str(), 0700);
             fs::create_directory_symlink(target, hv::folders::ProgramDataDir() / kTempFolder);
         },
         kErrTempFile, 0, false},
        {"padding write fails",
         [&](Device& d, FakeEngine& e) {
             // Write 0, the 3 data bytes, succeeds; write 1, the one pad byte, fails.
             d.helper->failWrite = 1;
             e.onBand = writeAll(0, 1);
         },
         kErrSpoolWrite, 0, true},
        {"data write to the spool fails",
         [&](Device& d, FakeEngine& e) {
             d.helper->failWrite = 0;
             e.onBand = writeAll(0, 0);
         },
         kErrSpoolWrite, 0, true},
        {"write to stream 4", [&](Device&, FakeEngine& e) { e.onBand = writeAll(4, 0); },
         kErrStreamNotOpen, 0, true},
        {"flush of stream 1 twice",
         [](Device&, FakeEngine& e) {
             e.onEnd = [](WriteCallback write, void* context) {
                 write(nullptr, 0, context, 0, 1, 1);
                 return write(nullptr, 0, context, 0, 1, 1);
             };
         },
         0, kErrFlushStream1, true},
        {"flush of stream 2 twice",
         [](Device&, FakeEngine& e) {
             e.onEnd = [](WriteCallback write, void* context) {
                 write(nullptr, 0, context, 0, 2, 1);
                 return write(nullptr, 0, context, 0, 2, 1);
             };
         },
         0, kErrFlushStream, true},
        {"flush of stream 0",
         [](Device&, FakeEngine& e) {
             e.onEnd = [](WriteCallback write, void* context) {
                 return write(nullptr, 0, context, 0, 0, 1);
             };
         },
         0, kErrBadStream, true},
        {"spool write during a flush",
         [](Device& d, FakeEngine& e) {
             // 1500 bytes on stream 1 make two pieces at flush; failing the first spool write at
             // page end yields kErrFlushSpool while the flush goes on.
             e.onBand = [](WriteCallback write, void* context) {
                 const Bytes data(1500, 7);
                 return write(data.data(), 1500, context, 0, 1, 0);
             };
             e.onEnd = [&d](WriteCallback write, void* context) {
                 d.helper->failWrite = 0;
                 return write(nullptr, 0, context, 0, 1, 1);
             };
         },
         0, kErrFlushSpool, true},
        {"engine open fails", [](Device&, FakeEngine& e) { e.openError = -24; }, -24, 0, true},
        {"mode 2 without its file",
         [](Device& d, FakeEngine&) {
             d.devmode.SetI32(dm::kTransferMode, 2);
             d.devmode.SetText(dm::kTransferPath, "/nonexistent/mask.znt");
         },
         kErrTransferMissing, 0, false},
        {"page end codes that are not shown",
         [](Device&, FakeEngine& e) { e.onEnd = [](WriteCallback, void*) { return -23; }; }, 0, 0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the temporary folder so each case's folder setup starts from nothing.
        fs::remove_all(hv::folders::ProgramDataDir());
        engine_ = {};
        Device d;
        c.arrange(d, engine_);
        std::int32_t consumed = -1;
        // Only the first band runs, and with it the engine open and any onBand writes.
        const HRESULT hr = Band(d, 0, 4, false, &consumed);
        EXPECT_EQ(hr, c.bandCode < 0 ? E_FAIL : S_OK);
        EXPECT_EQ(consumed, c.bandCode < 0 ? 0 : 1);
        EXPECT_EQ(engine_.opens, c.opened ? 1 : 0);
        if (c.bandCode < 0) {
            // A failing band reports its code exactly once.
            EXPECT_EQ(engine_.reported, std::vector<std::int32_t>{c.bandCode});
        }
        // Cleared so the page end's reports are checked on their own.
        engine_.reported.clear();
        EXPECT_EQ(EndPageEngine(d.pdev), c.endCode);
        EXPECT_EQ(engine_.reported, c.endCode < 0 ? std::vector<std::int32_t>{c.endCode}
                                                  : std::vector<std::int32_t>{});
        // Every opened engine is closed except one whose open failed, whose -1 handle is never
        // closed.
        EXPECT_EQ(engine_.closes, engine_.opens - (engine_.openError < 0 ? 1 : 0));
        EXPECT_EQ(EndPageEngine(d.pdev), 0) << "a second page end does nothing";
        // The link case is accepted whatever the listing shows.
        EXPECT_TRUE(TempFilesLeft().empty() ||
                    fs::is_symlink(hv::folders::ProgramDataDir() / kTempFolder));
    }
}

TEST_F(Pipeline, ModeTwoReportsEveryBandAndPrintsNothing) {
    Device d;
    d.devmode.SetI32(dm::kTransferMode, 2);
    d.devmode.SetText(dm::kTransferPath, (root_.path() / "missing.znt").string());
    // Three bands, each failing on the missing transfer file.
    for (std::int32_t top = 0; top < 12; top += 4)
        EXPECT_EQ(Band(d, top), E_FAIL);
    // One report for each band, since the file check runs on every band.
    EXPECT_EQ(engine_.reported, (std::vector<std::int32_t>(3, kErrTransferMissing)));
    EXPECT_EQ(EndPageEngine(d.pdev), 0);
    EXPECT_EQ(engine_.opens, 0);
    EXPECT_TRUE(d.helper->spool.empty());
}

TEST_F(Pipeline, BandsReachTheEngineWithTheirTopLineAndBlankBandsWithoutRows) {
    Device d;
    EXPECT_EQ(Band(d, 0, 4), S_OK);
    EXPECT_EQ(Band(d, 4, 4, true), S_OK);
    EXPECT_EQ(Band(d, 8, 2), S_OK);
    ASSERT_EQ(engine_.bands.size(), 3u);
    EXPECT_TRUE(engine_.bands[0].rows);
    EXPECT_FALSE(engine_.bands[1].rows);
    EXPECT_EQ(engine_.bands[1].top, 4);
    EXPECT_EQ(engine_.bands[2].top, 8);
    EXPECT_EQ(engine_.bands[2].height, 2);
    EXPECT_EQ(engine_.width, 16);
    EXPECT_EQ(engine_.opens, 1);
    // The copy count comes from the fake helper's default of 1.
    EXPECT_EQ(engine_.job.copies, 1);

    // After the page end bands are taken and go nowhere.
    EXPECT_EQ(EndPageEngine(d.pdev), 0);
    // After the page end the band is accepted but not recorded, and no second open happens.
    EXPECT_EQ(Band(d, 12, 4), S_OK);
    EXPECT_EQ(engine_.bands.size(), 3u);
    EXPECT_EQ(engine_.opens, 1);
    EXPECT_TRUE(TempFilesLeft().empty());
}

TEST_F(Pipeline, TransferMakerOpensOnlyOnAnOpenedEngine) {
    struct Case {
        const char* what;
        std::int32_t openError, transferError;
        std::int32_t transferOpens;
        std::int32_t reported;  // 0: none
    };
    const Case cases[] = {
        {"both open", 0, 0, 1, 0},
        {"the engine fails: its code, no maker", -24, 0, 0, -24},
        {"the maker fails: its code", 0, -30, 1, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine_ = {};
        engine_.openError = c.openError;
        engine_.transferError = c.transferError;
        Device d;
        d.devmode.SetI32(dm::kTransferMode, 1);
        // The band's result is not checked here; reports and counters tell the outcome.
        Band(d, 0);
        EXPECT_EQ(engine_.transferOpens, c.transferOpens);
        EXPECT_EQ(engine_.reported,
                  c.reported ? std::vector<std::int32_t>{c.reported} : std::vector<std::int32_t>{});
        // The maker, not the engine, takes the bands.
        EXPECT_EQ(engine_.bands.size(), c.reported ? 0u : 1u);
        EndPageEngine(d.pdev);
        // Only a maker that opened is closed; a failed maker's null handle is never closed.
        EXPECT_EQ(engine_.transferCloses, c.transferOpens > 0 && c.transferError == 0 ? 1 : 0);
    }
}

TEST_F(Pipeline, DeviceEndWithoutPageEndClosesEverythingAndSpoolsNothing) {
    Device d;
    // This write would reach the spool only if the engine's end step ran.
    engine_.onEnd = [](WriteCallback write, void* context) {
        const std::uint8_t end[4] = {9, 9, 9, 9};
        return write(end, 4, context, 0, 0, 0);
    };
    ASSERT_EQ(Band(d, 0), S_OK);
    ASSERT_EQ(TempFilesLeft().size(), 3u);
    // A device end without a page end: the end step is skipped, the engine is still closed and the
    // temp files are removed.
    EndPageEngine(d.pdev, false);
    EXPECT_EQ(engine_.ends, 0);
    EXPECT_EQ(engine_.closes, 1);
    EXPECT_TRUE(d.helper->spool.empty());
    EXPECT_TRUE(TempFilesLeft().empty());
    EXPECT_EQ(d.pdev.engine, nullptr);
}

TEST_F(Pipeline, TemporaryFilesAreTheSpoolingUsersOwn) {
    TempStream t;
    ASSERT_EQ(CreateSpoolTempFile(t), 0);
    struct stat dir {
    }, file{};
    ASSERT_EQ(::stat((hv::folders::ProgramDataDir() / kTempFolder).c_str(), &dir), 0);
    ASSERT_EQ(::stat(t.path.c_str(), &file), 0);
    // The folder is for its owner alone; the file has no group or other bits.
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 077, 0u);
    // rfind at position 0 checks that the name starts with the prefix.
    EXPECT_EQ(fs::path(t.path).filename().string().rfind(kTempPrefix, 0), 0u);
    // The test made the stream directly, so it closes and removes the file itself.
    t.fd.Reset();
    ::unlink(t.path.c_str());
}

}  // namespace
