// The library loaded as the render plug-in loads it: a generated driver folder, a test image fed
// in bands through the exports, the stream checked and its preview decoded.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>

#include "HVQ9ImgPrcs.h"
#include "band/page_runner_testing.h"
#include "platform/folders.h"
#include "testing/page_records.h"
#include "testing/printdata_check.h"
#include "testing/temp_root.h"
#include "tools/driver_data.h"

namespace {

// The page size in pixels; the width is also passed to the open call, so every band header must
// carry it.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// The shared library is loaded when the struct is built. RTLD_NODELETE keeps it mapped after
// dlclose, and RTLD_LOCAL keeps its symbols from resolving references in libraries loaded later.
struct Library {
    void* handle = dlopen(HVQ9_IMGPRCS_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ~Library() {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    // Looks up an export by name and casts it to the declared function type. dlsym yields null for
    // a missing name, which SetUp asserts against.
    template <class F>
    F* Get(const char* name) const {
        return reinterpret_cast<F*>(dlsym(handle, name));
    }
};

using Config = hvtest::InkSetup;

// Builds the job and settings records for one page on a 4200 x 4800 platen with the given ink
// setup, and copies them into the caller's records.
void MakePage(Config c, ImgJobParams& job, ImgProcessSettings& s) {
    const hvtest::PageRecords p =
        hvtest::PageBuilder().Platen("e2e", 4200, 4800).JobName("e2e").Inks(c).Build();
    job = p.job;
    s = p.settings;
}

// The PNG of the preview record, decoded to 3 bytes per pixel.
bool DecodePreview(const std::vector<std::uint8_t>& stream, std::vector<std::uint8_t>& rgb, int& w,
                   int& h) {
    // Decoding starts at the first occurrence of the PNG signature, and everything from there to
    // the stream's end is handed to libpng as the buffer.
    static const std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto at = std::search(stream.begin(), stream.end(), kSig, kSig + 8);
    if (at == stream.end()) {
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, &*at,
                                         static_cast<std::size_t>(stream.end() - at)) == 0) {
        return false;
    }
    // The format must be set before PNG_IMAGE_SIZE, which sizes the buffer from it, so the output
    // is 3 bytes per pixel whatever the PNG holds.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng derive rows from width and format, packed with no padding.
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        return false;
    }
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    return true;
}

class EndToEnd : public ::testing::Test {
  protected:
    // The driver folder is written before any export is called. An ASSERT here ends the test
    // before its body runs.
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(driverdata::WriteDriverFolder(hv::folders::DriverDir(), &why)) << why;
        ASSERT_NE(lib_.handle, nullptr) << dlerror();
        open_ = lib_.Get<decltype(OpenZNImgProcessParam)>("OpenZNImgProcessParam");
        band_ = lib_.Get<decltype(ZNImgProcess)>("ZNImgProcess");
        end_ = lib_.Get<decltype(ZNEndPage)>("ZNEndPage");
        close_ = lib_.Get<decltype(CloseZNImgProcessParam)>("CloseZNImgProcessParam");
        openT_ = lib_.Get<decltype(OpenZNMakeTransFileParam)>("OpenZNMakeTransFileParam");
        makeT_ = lib_.Get<decltype(ZNMakeTransFile)>("ZNMakeTransFile");
        closeT_ = lib_.Get<decltype(CloseZNMakeTransFileParam)>("CloseZNMakeTransFileParam");
        ASSERT_TRUE(open_ && band_ && end_ && close_ && openT_ && makeT_ && closeT_);
    }

    // A whole page in bands of `band` rows; stream 0 as the spool receives it.
    std::vector<std::uint8_t> Print(const ImgJobParams& job, const ImgProcessSettings& s,
                                    const std::vector<std::uint8_t>& image, int band) {
        bandtest::Streams out;
        // It starts non-zero, so an open that never writes the error fails the check.
        std::int32_t err = 1;
        ImgProcessParam* h = open_(job, &s, kWidth, &out, &bandtest::Streams::Write, &err);
        EXPECT_EQ(err, 0);
        if (h == ZN_INVALID_HANDLE) {
            return {};
        }
        // With bands of 32 and 120 rows, bands start at rows 0, 32, 64 and 96, and the last holds
        // min(32, 24) = 24 rows. Image rows are packed at kWidth * 3 bytes.
        for (int y = 0; y < kHeight; y += band) {
            const auto header = bandtest::Header(kWidth, std::min(band, kHeight - y));
            EXPECT_EQ(
                band_(h, image.data() + static_cast<std::size_t>(y * kWidth * 3), &header, y, 0, 0),
                0);
        }
        EXPECT_EQ(end_(h, 0), 0);
        EXPECT_EQ(close_(h), 0);
        return out.s[0];
    }

    // Members are built in declaration order, so root_ exists before the library loads and
    // outlives its unloading.
    hvtest::TempRoot root_;
    Library lib_;
    decltype(OpenZNImgProcessParam)* open_ = nullptr;
    decltype(ZNImgProcess)* band_ = nullptr;
    decltype(ZNEndPage)* end_ = nullptr;
    decltype(CloseZNImgProcessParam)* close_ = nullptr;
    decltype(OpenZNMakeTransFileParam)* openT_ = nullptr;
    decltype(ZNMakeTransFile)* makeT_ = nullptr;
    decltype(CloseZNMakeTransFileParam)* closeT_ = nullptr;
};

TEST_F(EndToEnd, EachMainConfigurationGivesACheckedStreamWithThePagesPreview) {
    const auto image = bandtest::TestImage(kWidth, kHeight);
    // SCOPED_TRACE tags each failure with the configuration's number.
    for (Config c : {Config::kColour, Config::kWhiteUnder, Config::kWhiteOnly, Config::kFilm}) {
        SCOPED_TRACE(static_cast<int>(c));
        ImgJobParams job;
        ImgProcessSettings s;
        MakePage(c, job, s);
        const auto stream = Print(job, s, image, 32);
        const auto r = hvtest::printdata::CheckPrintData(stream);
        ASSERT_TRUE(r.ok) << r.Describe();
        std::vector<std::uint8_t> rgb;
        int w = 0, h = 0;
        ASSERT_TRUE(DecodePreview(stream, rgb, w, h));
        EXPECT_EQ(w, 138);
        EXPECT_EQ(h, 157);
        // The platen is 4200 x 4800; the page covers its top-left 160 x 120 pixels, which the
        // picture shows in its top-left 5 x 3 pixels. The flat red lies at page x 20..79.
        const int y = c == Config::kFilm ? h - 1 - 2 : 2;
        const std::uint8_t* red = &rgb[static_cast<std::size_t>((y * w + 2) * 3)];
        // The centre pixel lies far outside the page's 5 x 3 corner, so it shows only the
        // background.
        const std::uint8_t* far = &rgb[static_cast<std::size_t>((h / 2 * w + w / 2) * 3)];
        if (c == Config::kColour) {
            EXPECT_GT(red[0], red[1] + 100);  // red over white
            EXPECT_EQ(far[0], 255);           // nothing printed: white
            EXPECT_EQ(far[1], 255);
        } else if (c == Config::kWhiteOnly) {
            EXPECT_EQ(red[0], red[1]);  // grey on the checkerboard
            // Either shade of the checkerboard squares is accepted, since the centre can fall on
            // either.
            EXPECT_TRUE(far[0] == 190 || far[0] == 240);
        } else {
            EXPECT_GT(red[0], red[1] + 100);
            EXPECT_TRUE(far[0] == 190 || far[0] == 240);
        }
    }
}

TEST_F(EndToEnd, TransferFileMadeThroughTheExportsMasksALaterPage) {
    const auto image = bandtest::TestImage(kWidth, kHeight);
    ImgJobParams job;
    ImgProcessSettings s;
    MakePage(Config::kWhiteUnder, job, s);
    ImgProcessSettings make = s;
    // Transfer mode 1 makes a transfer file. The 3 and 7 given to openT_ come back as bytes 10 and
    // 11 of stream 0.
    make.transferMode = 1;
    bandtest::Streams out;
    std::int32_t err = 1;
    ImgProcessParam* h = open_(job, &make, kWidth, &out, &bandtest::Streams::Write, &err);
    ASSERT_EQ(err, 0);
    ImgTransFileParam* t = openT_(h, kWidth, 3, 7, &err);
    ASSERT_EQ(err, 0);
    // Transfer rows start on multiples of 4 bytes.
    const std::size_t stride = (kWidth * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> padded(stride * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(&padded[static_cast<std::size_t>(y) * stride],
                    &image[static_cast<std::size_t>(y * kWidth * 3)], kWidth * 3);
    }
    for (int y = 0; y < kHeight; y += 40) {
        const auto header = bandtest::Header(kWidth, 40);
        ASSERT_EQ(makeT_(t, padded.data() + static_cast<std::size_t>(y) * stride, &header, y), 0);
    }
    // A header wider than the width given at open is rejected with -875.
    const auto wrong = bandtest::Header(kWidth + 1, 1);
    EXPECT_EQ(makeT_(t, padded.data(), &wrong, 0), -875);
    // The transfer handle is closed before the page is ended and the process handle closed.
    EXPECT_EQ(closeT_(t), 0);
    EXPECT_EQ(end_(h, 0), 0);
    EXPECT_EQ(close_(h), 0);
    // Guarantees bytes 10 and 11 exist before they are read.
    ASSERT_GE(out.s[0].size(), 16u);
    EXPECT_EQ(out.s[0][10], 3);
    EXPECT_EQ(out.s[0][11], 7);
    // The file goes into the driver folder, so the bare name set in transferPath below resolves
    // against that folder.
    hvtest::WriteFile(hv::folders::DriverDir() / "mask.zntr",
                      std::string(out.s[0].begin(), out.s[0].end()));

    ImgProcessSettings use = s;
    use.transferMode = 2;
    std::strcpy(use.transferPath, "mask.zntr");
    const auto stream = Print(job, use, image, 32);
    const auto r = hvtest::printdata::CheckPrintData(stream);
    EXPECT_TRUE(r.ok) << r.Describe();
}

TEST_F(EndToEnd, RawInkRasterFillsTheFirstChannelAtOpenAndLaterBandsAreIgnored) {
    // 40 rows of 100 pixels, bytes C, M, Y, K, white (255: no ink): cyan over white at pixels
    // 20..59 of every row, the rest of the row blank.
    constexpr int kRasterWidth = 100;
    constexpr int kRasterRows = 40;
    // Five bytes per pixel, all 0xFF to start, so the raster starts with no ink anywhere.
    std::string raster(static_cast<std::size_t>(kRasterWidth * kRasterRows * 5), '\xFF');
    for (int y = 0; y < kRasterRows; ++y) {
        for (int x = 20; x < 60; ++x) {
            const auto at = static_cast<std::size_t>((y * kRasterWidth + x) * 5);
            // Byte 0 (cyan) and byte 4 (white) are set to full ink, giving cyan over white.
            raster[at] = 0;
            raster[at + 4] = 0;
        }
    }
    hvtest::WriteFile(hv::folders::DriverDir() / "raw.bin", raster);
    ImgJobParams job;
    ImgProcessSettings s;
    MakePage(Config::kWhiteUnder, job, s);
    job.compressMode = 2;
    s.rasterMode = 1;
    s.rasterWidth = kRasterWidth;
    s.rasterRows = kRasterRows;
    std::strcpy(s.rasterPath, "raw.bin");
    const auto stream = Print(job, s, bandtest::TestImage(kWidth, kHeight), 32);

    // The raster is centred on the page: its pixel 0 is page pixel 30.
    constexpr int kLeft = (kWidth - kRasterWidth) / 2;
    int rows = 0;
    bool inPlace = true;
    hvtest::printdata::CheckOptions o;
    o.onRow = [&](const hvtest::printdata::RowEvent& e) {
        ++rows;
        // The last pixel a row covers is its skipped pixels plus its decoded bytes times pixels
        // per byte.
        const int end = e.skipped + static_cast<int>(e.decoded.size()) * e.pixelsPerByte;
        inPlace = inPlace && e.channel == 0 && e.line < kRasterRows &&
                  e.skipped >= (kLeft + 20) / 8 * 8 && end <= (kLeft + 60 + 7) / 8 * 8;
    };
    const auto r = hvtest::printdata::CheckPrintData(stream, o);
    ASSERT_TRUE(r.ok) << r.Describe();
    // Without any rows, inPlace would stay true without checking anything.
    EXPECT_GT(rows, 0);
    EXPECT_TRUE(inPlace);
}

}  // namespace
