// Settings as a user chose them, through the records, into the real engine over a generated
// driver folder: the print data read back carries exactly those settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "HVQ9ImgPrcs.h"
#include "band/page_runner_testing.h"
#include "common/sysinfo.h"
#include "driver/common/engine_records.h"
#include "platform/bytes.h"
#include "platform/folders.h"
#include "testing/printdata_check.h"
#include "testing/temp_root.h"
#include "tools/driver_data.h"

namespace {

using namespace drvcommon;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The page is 160 x 96 pixels, printed as three bands of 32 rows. Print steps y by kBand and hands
// the engine kBand rows each time, so kHeight must be a multiple of kBand.
constexpr int kWidth = 160;
constexpr int kHeight = 96;
constexpr int kBand = 32;

// The page header records of the first page, each from its "##" on, by code.
std::map<std::uint16_t, std::span<const std::uint8_t>> HeaderRecords(const Bytes& stream,
                                                                     std::size_t& start) {
    std::map<std::uint16_t, std::span<const std::uint8_t>> records;
    // start is the offset of the stream's first 0x1B byte, or stream.size() when there is none.
    start =
        static_cast<std::size_t>(std::find(stream.begin(), stream.end(), 0x1B) - stream.begin());
    // The records begin 32 bytes past that byte.
    std::size_t at = start + 32;
    const std::span<const std::uint8_t> all(stream);
    while (hv::bytes::Fits(all, at, 8) && stream[at] == '#' && stream[at + 1] == '#') {
        // Each record is "##", a big-endian 16-bit code at +2 and a 32-bit body length at +4, then
        // the body; the kept span includes the 8-byte head.
        const std::uint16_t code = hv::bytes::LoadBE16(&stream[at + 2]);
        const std::size_t length = hv::bytes::LoadBE32(&stream[at + 4]);
        if (code == 0x50 || !hv::bytes::Fits(all, at, 8 + length)) {
            break;  // the first channel's graphics: the header is over
        }
        // emplace keeps the first record of a code if the code comes again.
        records.emplace(code, all.subspan(at, 8 + length));
        // The next record begins at the next multiple of 4: a record of 8 + 13 = 21 bytes moves at
        // on by 24.
        at += (8 + length + 3) / 4 * 4;
    }
    return records;
}

class EngineEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(driverdata::WriteDriverFolder(hv::folders::DriverDir(), &why)) << why;
        // Our shared objects carry the version record the host-versions record reports.
        fs::copy_file(HVQ9_IMGPRCS_PATH, hv::folders::DriverDir() / "HVQ9Ui.so");
        image_ = bandtest::TestImage(kWidth, kHeight);
    }

    // One page, every band through the engine; stream 0 as the spool gets it.
    Bytes Print(const EngineRecords& r, std::int32_t* openError = nullptr) {
        bandtest::Streams out;
        // err starts at 1, so a zero reaching openError is one the open wrote.
        std::int32_t err = 1;
        ImgProcessParam* h = OpenZNImgProcessParam(r.job, &r.settings, kWidth, &out,
                                                   &bandtest::Streams::Write, &err);
        if (openError != nullptr) {
            *openError = err;
        }
        // A refused open gives an empty stream, which the transfer test checks for.
        if (h == ZN_INVALID_HANDLE) {
            return {};
        }
        for (int y = 0; y < kHeight; y += kBand) {
            const auto header = bandtest::Header(kWidth, kBand);
            // Each band starts y rows into image_, at 3 bytes a pixel with no row padding, unlike
            // the transfer path below.
            EXPECT_EQ(ZNImgProcess(h, image_.data() + static_cast<std::size_t>(y) * kWidth * 3,
                                   &header, y, r.job.lineOption, r.settings.solidSeparation),
                      0);
        }
        EXPECT_EQ(ZNEndPage(h, r.job.lineOption), 0);
        EXPECT_EQ(CloseZNImgProcessParam(h), 0);
        // Only stream 0 is returned; whatever the engine writes to the other streams is dropped.
        return out.s[0];
    }

    hvtest::TempRoot root_;
    Bytes image_;
};

TEST_F(EngineEndToEnd, ChosenSettingsReachThePrintData) {
    // Each case lists the DEVMODE inputs first and then the values the header records must carry.
    struct Case {
        const char* what;
        // DEVMODE: ink selection (352, 684, 356), resolution, highlight, mask, transparent
        // colour on, COLORREF and tolerance, the core's platen command and the copy count.
        std::int32_t colourOrBlack, black, white;
        std::int32_t resolution, highlight, mask;
        std::int32_t transparentOn;
        std::uint32_t colourRef;
        std::int32_t tolerance;
        std::int32_t platenId;
        std::int32_t copies;
        // What the print data must say.
        std::uint16_t dpiAcross, dpiDown;
        std::uint8_t inkFlags;
        const char* platen;
        std::int32_t platenValues[4];
        std::uint16_t whiteness;
        std::uint8_t factor;
        std::uint8_t key[4];  // on, red, green, blue
        std::uint16_t printedCopies;
    };
    // A COLORREF holds red in its low byte, so 0x00336699 is expected as key bytes 0x99, 0x66,
    // 0x33 after the on flag.
    const Case cases[] = {
        {"colour and white at 1200 x 900 on 7 x 8",
         0,
         0,
         0,
         2,
         8,
         4,
         1,
         0x00336699,
         12,
         205,
         3,
         1200,
         900,
         0x14,
         "7 x 8",
         {4200, 4800, 2100, 1800},
         550,
         6,
         {1, 0x99, 0x66, 0x33},
         3},
        {"white only at HQ on 24x24",
         0,
         0,
         1,
         4,
         3,
         1,
         0,
         0x00102030,
         30,
         200,
         1,
         1200,
         1200,
         0x04,
         "24x24",
         {14400, 14400, -3000, -1169},
         300,
         4,
         {0, 0x30, 0x20, 0x10},
         1},
        // Colour inks switch the transparent colour off (white); copies stop at 999.
        {"colour only at 1200 x 600 on 24x34",
         1,
         0,
         0,
         3,
         13,
         0,
         1,
         0x00336699,
         5,
         207,
         1000,
         1200,
         600,
         0x10,
         "24x34",
         {14400, 20400, -3000, -1169},
         0,
         2,
         {0, 0xFF, 0xFF, 0xFF},
         999},
        {"black only at 1200 x 1200 on the built-in platen",
         1,
         1,
         0,
         1,
         5,
         3,
         0,
         0,
         30,
         0,
         2,
         1200,
         1200,
         0x10,
         "16x21",
         {9600, 12600, -600, -591},
         0,
         4,
         {0, 0xFF, 0xFF, 0xFF},
         2},
    };
    // This is the same file SetUp copied in as the UI plug-in, so its packed version must match
    // what record 0x70 carries.
    const std::uint32_t version = hvcommon::GetPackedFileVersion(HVQ9_IMGPRCS_PATH);
    ASSERT_NE(version, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OemPrivateDevMode d = OemPrivateDevMode::Defaults();
        d.SetI32(dm::kColourOrBlackOnly, c.colourOrBlack);
        d.SetI32(dm::kBlackOnly, c.black);
        d.SetI32(dm::kWhiteOnly, c.white);
        d.SetI32(dm::kResolution, c.resolution);
        d.SetI32(dm::kHighlight, c.highlight);
        d.SetI32(dm::kMaskLevel, c.mask);
        d.SetI32(dm::kTransparentOn, c.transparentOn);
        d.SetU32(dm::kTransparentColour, c.colourRef);
        // The DEVMODE stores the tolerance plus one, so the first case stores 13 and expects 12 at
        // s1[28].
        d.SetI32(dm::kTolerancePlusOne, c.tolerance + 1);
        EngineRecords r;
        ASSERT_EQ(PrepareEngineRecords(d, "shirt.png", c.platenId, r), 0);
        r.job.copies = c.copies;  // the render plug-in takes them from the core's copy count

        const Bytes stream = Print(r);
        const auto report = hvtest::printdata::CheckPrintData(stream);
        ASSERT_TRUE(report.ok) << report.Describe();
        std::size_t start = 0;
        const auto h = HeaderRecords(stream, start);
        // Every record read below must be present, because h.at throws on a missing code.
        ASSERT_TRUE(h.count(0x2C) && h.count(0x2D) && h.count(0x04) && h.count(0x05) &&
                    h.count(0x34) && h.count(0x70) && h.count(0x22));
        // The ink flags sit 12 bytes after the ESC, inside the fixed 32-byte lead before the
        // records.
        EXPECT_EQ(stream[start + 12], c.inkFlags);
        const auto s2 = h.at(0x2C);
        EXPECT_EQ(hv::bytes::LoadBE16(&s2[18]), c.dpiAcross);
        EXPECT_EQ(hv::bytes::LoadBE16(&s2[20]), c.dpiDown);
        const auto platen = h.at(0x04);
        for (int i = 0; i < 4; ++i) {
            // The values are compared as 16-bit unsigned, so a negative offset wraps: -3000 is
            // expected as 62536.
            EXPECT_EQ(hv::bytes::LoadBE16(&platen[10 + 2 * static_cast<std::size_t>(i)]),
                      static_cast<std::uint16_t>(c.platenValues[i]))
                << i;
        }
        // The platen name body is compared without a terminator, whereas the job name at the end
        // expects one trailing NUL.
        const auto name = h.at(0x34).subspan(8);
        EXPECT_EQ(std::string(name.begin(), name.end()), c.platen);
        const auto s1 = h.at(0x2D);
        EXPECT_EQ(s1[21], c.mask);
        EXPECT_EQ(s1[22], c.factor);
        EXPECT_EQ(s1[23], c.highlight);
        EXPECT_EQ(s1[24], c.key[0]);
        EXPECT_EQ(s1[25], c.key[1]);
        EXPECT_EQ(s1[26], c.key[2]);
        EXPECT_EQ(s1[27], c.key[3]);
        EXPECT_EQ(s1[28], c.tolerance);
        EXPECT_EQ(hv::bytes::LoadBE16(&s1[31]), c.whiteness);
        EXPECT_EQ(hv::bytes::LoadBE16(&h.at(0x05)[8]), c.printedCopies);
        EXPECT_EQ(hv::bytes::LoadBE32(&h.at(0x70)[20]), version);
        const auto job = h.at(0x22).subspan(8);
        EXPECT_EQ(std::string(job.begin(), job.end()), std::string("shirt.png") + '\0');
    }
}

TEST_F(EngineEndToEnd, TransferFileMadeByOneJobMasksALaterOne) {
    // The saved file lives outside the driver folder, so the engine must open it by the full path
    // set in the DEVMODE.
    const fs::path saved = root_.path() / "saved" / "shirt.zntr";  // outside the driver folder
    fs::create_directories(saved.parent_path());

    // Mode 1: the page becomes a transfer file, without preview or print channels.
    OemPrivateDevMode make = OemPrivateDevMode::Defaults();
    make.SetI32(dm::kTransferMode, 1);
    make.SetText(dm::kTransferPath, saved.string());
    EngineRecords r;
    ASSERT_EQ(PrepareEngineRecords(make, "shirt", 0, r), 0);
    EXPECT_EQ(r.settings.transferMode, 1);
    EXPECT_EQ(r.settings.outputArrangement, 0);
    EXPECT_EQ(std::string(r.settings.transferPath), saved.string());
    bandtest::Streams out;
    std::int32_t err = 1;
    ImgProcessParam* h =
        OpenZNImgProcessParam(r.job, &r.settings, kWidth, &out, &bandtest::Streams::Write, &err);
    ASSERT_EQ(err, 0);
    ImgTransFileParam* t = OpenZNMakeTransFileParam(h, kWidth, 1, 0, &err);
    ASSERT_EQ(err, 0);
    // Each row is 160 x 3 = 480 bytes, already a multiple of 4, so the stride is 480; a width of
    // 161 would give 483 rounded up to 484.
    const std::size_t stride = (kWidth * 3 + 3) / 4 * 4;  // transfer rows are 4-byte aligned
    Bytes padded(stride * kHeight, 0);
    for (std::size_t y = 0; y < kHeight; ++y) {
        std::memcpy(&padded[y * stride], &image_[y * kWidth * 3], kWidth * 3);
    }
    for (int y = 0; y < kHeight; y += kBand) {
        const auto header = bandtest::Header(kWidth, kBand);
        ASSERT_EQ(
            ZNMakeTransFile(t, padded.data() + static_cast<std::size_t>(y) * stride, &header, y),
            0);
    }
    // The transfer handle is closed before the page is ended and the print handle closed.
    EXPECT_EQ(CloseZNMakeTransFileParam(t), 0);
    EXPECT_EQ(ZNEndPage(h, 0), 0);
    EXPECT_EQ(CloseZNImgProcessParam(h), 0);
    ASSERT_GE(out.s[0].size(), 16u);
    EXPECT_EQ(hv::bytes::LoadBE32(&out.s[0][0]), 0x23230000u);  // the transfer header
    hvtest::WriteFile(saved, std::string(out.s[0].begin(), out.s[0].end()));

    // Mode 0 and mode 2 with the saved file: both print, and the mask shows in the dots.
    OemPrivateDevMode plain = OemPrivateDevMode::Defaults();
    // r is rebuilt here, so nothing from the transfer job carries over.
    ASSERT_EQ(PrepareEngineRecords(plain, "shirt", 0, r), 0);
    EXPECT_EQ(r.settings.transferMode, 0);
    const Bytes normal = Print(r);
    OemPrivateDevMode use = plain;
    use.SetI32(dm::kTransferMode, 2);
    use.SetText(dm::kTransferPath, saved.string());
    ASSERT_EQ(PrepareEngineRecords(use, "shirt", 0, r), 0);
    EXPECT_EQ(r.settings.transferMode, 2);
    // Only transfer mode 1 gives arrangement 0; for any other mode the defaults' zero file-port
    // field gives 2.
    EXPECT_EQ(r.settings.outputArrangement, 2);
    const Bytes masked = Print(r);
    const auto a = hvtest::printdata::CheckPrintData(normal);
    const auto b = hvtest::printdata::CheckPrintData(masked);
    ASSERT_TRUE(a.ok) << a.Describe();
    ASSERT_TRUE(b.ok) << b.Describe();
    // The test checks only that the dot counts differ, not which one is larger.
    EXPECT_NE(a.pages[0].dotCount, b.pages[0].dotCount);

    // A transfer file that is not there fails the open with the reader's code.
    use.SetText(dm::kTransferPath, (root_.path() / "saved" / "gone.zntr").string());
    // Preparing the records still succeeds because the path is only copied here; the missing file
    // shows up when the page is opened.
    ASSERT_EQ(PrepareEngineRecords(use, "shirt", 0, r), 0);
    std::int32_t openError = 0;
    EXPECT_TRUE(Print(r, &openError).empty());
    // The reader's code reaches openError even though the open returns an invalid handle.
    EXPECT_EQ(openError, -851);
}

}  // namespace
