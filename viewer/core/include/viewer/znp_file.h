// Reader of saved print jobs: one forward pass over the print-data stream that keeps the job's
// settings and accumulates every graphics block into layer planes at preview resolution.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "printformat/format.h"

namespace viewer {

// What a job says about itself, for the information texts. A printer setting keeps the name of
// its row (driver/common/printer_settings.h), in the form the print data carries it.
struct JobSettings {
    int inkLayout = 0;  // 1 colour ink only, 2 white ink present, 3 white ink printed on roll
    int whiteChannel = 0;
    int blockWhiteValue = 0;
    int xResolution = 1200;
    int yResolution = 1200;
    float platenWidth = 14;  // whole inches
    float platenHeight = 16;
    int whiteDepth = 1;  // 0 one-bit dots, 1..3 two-bit dots
    int colourDepth = 1;
    std::string jobName;     // at most 128 bytes
    std::tm date{};          // local time
    std::string jobComment;  // at most 128 bytes
    std::string platenName;  // at most 32 bytes
    int platenHeightSet = 0;
    int platenHeightValue = 0;
    int cutSheetValue = 0;
    int rollValue = 0;
    int inkFlags = 0;
    int whiteInkVersion = 0;
    int backgroundBlack = 0;  // 0: the garment's black is the background
    int resolutionIndex = 0;  // 0..5
    int maskLevel = 0;
    int highlight = 0;
    int printTimeByte = 0;
    int whiteness = 0;  // percent
    int whiteBoost = 0;
    int eco = 0;
    int fastMode = 0;
    int whiteModeCharacter = 0;
    int printQuality = 1;
    int whiteAmountIndex = 0;
    int saturation = 0;
    int brightness = 0;
    int contrast = 0;
    int balanceC = 0;
    int balanceM = 0;
    int balanceY = 0;
    int balanceK = 0;
    int transparentOn = 0;
    std::array<std::uint8_t, 3> transparentColour{};  // red, green, blue
    int tolerance = 0;
    int minWhiteness = 0;
    int chokeWidth = 0;
    int colourModeBit0 = 0;
    int colourModeBit1 = 0;  // black ink only
    int inkVolume = 0;
    int doublePrinting = 0;
    int uniDirectional = 0;
    int colourInkAmount = 0;  // 1/100 cc
    int whiteInkAmount = 0;
    int printCount = 0;
    int multiPass = 0;  // the passes of the graphics blocks; above 1 the setting was on
    int twoLayerWhite = 0;
    int twoLayerInterval = 0;
    int pause = 0;
    int pauseInterval = 0;
    int skipBlock = 0;
};

// A setting a settings record carries in one byte that the details list shows as it is, one row
// each: the byte it is read from, the member it fills, the label text id of its details row,
// how its value reads and when the row is shown. The details show these rows in this order.
struct DetailSetting {
    enum Read : std::uint8_t { kByte, kSignedByte };
    enum Text : std::uint8_t { kNumber, kOnOff };
    enum Shown : std::uint8_t { kAlways, kColour, kColourNotBlackOnly };
    std::uint16_t code;  // the record
    znp::Field field;    // from the record's start
    int JobSettings::*member;
    int item;
    Read read = kByte;
    Text text = kNumber;
    Shown shown = kAlways;
};
inline constexpr DetailSetting kDetailSettings[] = {
    {.code = znp::kCodeDriverSettings,
     .field = znp::driver_settings::kChroma,
     .member = &JobSettings::saturation,
     .item = 542},
    {.code = znp::kCodeDriverSettings,
     .field = znp::driver_settings::kTone,
     .member = &JobSettings::brightness,
     .item = 543},
    {.code = znp::kCodeDriverSettings,
     .field = znp::driver_settings::kImprove,
     .member = &JobSettings::contrast,
     .item = 544},
    {.code = znp::kCodeDriverSettings,
     .field = znp::driver_settings::kBalanceC,
     .member = &JobSettings::balanceC,
     .item = 545,
     .read = DetailSetting::kSignedByte,
     .shown = DetailSetting::kColourNotBlackOnly},
    {.code = znp::kCodeDriverSettings,
     .field = znp::driver_settings::kBalanceM,
     .member = &JobSettings::balanceM,
     .item = 546,
     .read = DetailSetting::kSignedByte,
     .shown = DetailSetting::kColourNotBlackOnly},
    {.code = znp::kCodeDriverSettings,
     .field = znp::driver_settings::kBalanceY,
     .member = &JobSettings::balanceY,
     .item = 547,
     .read = DetailSetting::kSignedByte,
     .shown = DetailSetting::kColourNotBlackOnly},
    {.code = znp::kCodeDriverSettings,
     .field = znp::driver_settings::kBalanceK,
     .member = &JobSettings::balanceK,
     .item = 548,
     .read = DetailSetting::kSignedByte,
     .shown = DetailSetting::kColour},
    {.code = znp::kCodeDriverSettings,
     .field = znp::driver_settings::kUniDirectional,
     .member = &JobSettings::uniDirectional,
     .item = 549,
     .text = DetailSetting::kOnOff},
};
// Every row's byte lies in a settings record's payload, which the reader holds whole.
static_assert([] {
    for (const DetailSetting& d : kDetailSettings) {
        if ((d.code != znp::kCodeDriverSettings && d.code != znp::kCodeDriverSettings2) ||
            d.field.size != 1 || d.field.offset < znp::kRecordHeaderSize ||
            d.field.end() > znp::driver_settings::kSize) {
            return false;
        }
    }
    return true;
}());
static_assert(znp::driver_settings::kSize == znp::driver_settings2::kSize);

// Result categories of a failed load, for the main dialog's message.
inline constexpr int kCategoryData = 1;
inline constexpr int kCategoryInternal = 2;
inline constexpr int kCategoryOpen = 3;
inline constexpr int kCategoryBlank = 5;

// Plane values are ink coverage; 16384 is a fully covered pixel.
inline constexpr std::uint16_t kFullCoverage = 16384;

class CZnpFile {
  public:
    explicit CZnpFile(std::u16string path);
    virtual ~CZnpFile();
    CZnpFile(const CZnpFile&) = delete;
    CZnpFile& operator=(const CZnpFile&) = delete;

    // Reads the whole job. 0 or a negative code; on failure `diagnostic` holds an English text.
    // `background` (0x00BBGGRR) becomes the job's transparent colour when it has one, white
    // when the job has no white ink.
    int Load(std::u16string& diagnostic, int whiteChannel, std::uint32_t& background);
    // The same over a job held in memory (a built-in job, a test).
    int LoadBytes(std::span<const std::uint8_t> bytes, std::u16string& diagnostic, int whiteChannel,
                  std::uint32_t& background);

    // Layer entries, less the Total layer when there are two or more.
    int GetLayerCount() const;
    // Kind code of entry i: low nibble 1 CMYK, 2 W, 3 W+CMYK; -1 outside the list.
    int GetLayerKind(int i) const;
    // Renders layer i into the preview bitmap: 1 when rendered, 0 when there is nothing to show.
    int RenderLayer(int i, bool whiteOnly, std::uint32_t background);
    static int ErrorCategory(int code);

    const JobSettings& Settings() const { return job_; }
    // 24-bit blue-green-red pixels, rows bottom-up, Width() x Height().
    std::span<const std::uint8_t> PreviewBitmap() const;
    int Width() const { return static_cast<int>(width_); }
    int Height() const { return static_cast<int>(height_); }
    // Planes of layer i: C, M, Y, K per pixel and the white plane (empty when it has none).
    std::span<const std::uint16_t> LayerColourPlane(int i) const;
    std::span<const std::uint16_t> LayerWhitePlane(int i) const;

    // Cap on the bytes of all planes and the bitmap of one job (2 GiB unless lowered).
    void SetPlaneLimit(std::size_t bytes) { planeLimit_ = bytes; }
    // The bytes of planes and bitmap the last load allocated.
    std::size_t PlaneBytes() const { return planeBytes_; }

    // Where the job's bytes come from (a file or memory).
    class Source;

  private:
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    template <class T>
    using Buffer = std::unique_ptr<T[], Free>;
    struct Scan;

    int Run(Source& source, std::u16string& diagnostic, int whiteChannel,
            std::uint32_t& background);
    void ResetState();
    int ScanJob(Scan& s, std::uint32_t& background);
    int ReadEscapeRecord(Scan& s);
    int DispatchRecord(Scan& s);
    int ReadRecordHeader(Scan& s, int& command, std::uint32_t& length);
    int ReadFixedPayload(Scan& s, int command, std::uint32_t length, std::uint8_t* p);
    // Each family's reader: the record's result, or nothing when the code is not of its family.
    std::optional<int> ReadSettingRecord(Scan& s, int command, const std::uint8_t* p);
    std::optional<int> ReadTextRecord(Scan& s, int command, std::uint32_t length);
    std::optional<int> ReadGraphicsRecord(Scan& s, int command, std::uint32_t length,
                                          const std::uint8_t* p);
    int ReadText(Scan& s, std::uint32_t length, std::size_t keep, std::string& into, int incomplete,
                 const char* incompleteText);
    void ReadDriverSettings(const std::uint8_t* p);
    int ReadDotCount(Scan& s, std::uint32_t length);

    int BeginGraphics(Scan& s, const std::uint8_t* p);
    int PrepareGrid(Scan& s);
    int AllocatePlanes(std::size_t index);
    int ReadRasterRow(Scan& s, int command, std::uint32_t length);
    int DecodePackBits(Scan& s, std::size_t n, std::size_t& pos);
    int EndGraphics(Scan& s);
    int BuildTotalLayer();
    int AppendChannelSuffix(int command, int code);

    std::span<const std::uint16_t> LayerPlane(const std::vector<Buffer<std::uint16_t>>& planes,
                                              int i, std::size_t values) const;
    int Fail(int code, std::string text);
    bool ClaimPlaneBytes(std::size_t bytes);
    std::size_t Pixels() const { return width_ * height_; }

    std::u16string path_;
    JobSettings job_;
    std::string diagnostic_;
    Buffer<std::uint8_t> bitmap_;
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    std::size_t rowCapacity_ = 0;
    std::vector<int> layerPlanes_;
    std::vector<int> layerKinds_;
    std::size_t layerCapacity_ = 0;
    std::size_t planeCapacity_ = 0;
    int planeCount_ = 0;
    std::vector<Buffer<std::uint16_t>> colourPlanes_;
    std::vector<Buffer<std::uint16_t>> whitePlanes_;
    // Whether plane i is a white block's: its white plane is made with its colour plane.
    std::vector<char> planeWhite_;
    std::size_t planeBytes_ = 0;
    std::size_t planeLimit_ = std::size_t{2} << 30;
};

}  // namespace viewer
