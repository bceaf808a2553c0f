// The driver's private DEVMODE part that both plug-ins keep (2520 bytes, 'MSFT', version 1), its
// advanced settings block, and the size, default, convert and merge operations behind DevMode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "driver/common/record_layout.h"
#include "platform/com/com.h"

namespace hv::spooler {
class Api;
class Handle;
}  // namespace hv::spooler

namespace drvcommon {

inline constexpr std::size_t kDevModeSize = 2520;
inline constexpr std::uint32_t kDevModeSignature = 0x4D534654;  // 'MSFT'
inline constexpr std::uint32_t kDevModeVersion = 1;
// Size, signature and version: a size field below this is not one of our records.
inline constexpr std::size_t kDevModeHeaderSize = 12;
inline constexpr std::size_t kAdvancedBlockSize = 1760;
inline constexpr std::string_view kFilePortName = "HVQ9FPort";

// Fields of the private DEVMODE, in record order.
namespace dm {
inline constexpr Field kSize{0, 4};
inline constexpr Field kSignature{4, 4};
inline constexpr Field kVersion{8, 4};
inline constexpr Field kReserved12{12, 258};
inline constexpr Field kReserved270{270, 2};
inline constexpr Field kContrast{272, 4};
inline constexpr Field kInkVolumeInverted{276, 4};  // 10 - ink-volume slider
inline constexpr Field kReserved280{280, 4};
inline constexpr Field kUniDirectional{284, 4};
inline constexpr Field kSaturation{288, 4};
inline constexpr Field kBrightness{292, 4};
inline constexpr Field kBlackBackground{296, 4};
inline constexpr Field kTransparentIndex{300, 4};
inline constexpr Field kTransparentColour{304, 4};  // COLORREF, red in the low byte
inline constexpr Field kCustomColour{308, 4};
inline constexpr Field kCustomDefined{312, 4};
inline constexpr Field kCustomSelected{316, 4};
inline constexpr Field kTransparentOn{320, 4};
inline constexpr Field kTolerancePlusOne{324, 4};
inline constexpr Field kChokeWidth{328, 4};
inline constexpr Field kMaskLevel{332, 4};
inline constexpr Field kHighlight{336, 4};
inline constexpr Field kPrintTimeFactor{340, 4};
inline constexpr Field kWhitenessPercent{344, 4};
inline constexpr Field kReserved348{348, 4};
inline constexpr Field kColourOrBlackOnly{352, 4};
inline constexpr Field kWhiteOnly{356, 4};
inline constexpr Field kReserved360{360, 4};
inline constexpr Field kDoublePrinting{364, 4};
inline constexpr Field kPause{368, 4};
inline constexpr Field kPauseInterval{372, 4};
inline constexpr Field kTwoLayerWhite{376, 4};
inline constexpr Field kTwoLayerInterval{380, 4};
inline constexpr Field kMultiPass{384, 4};
inline constexpr Field kStored388{388, 4};
inline constexpr Field kTransferMode{392, 4};  // 0 print, 1 make a transfer file, 2 use one
inline constexpr Field kTransferPath{396, 260};
inline constexpr Field kBalanceC{656, 4};
inline constexpr Field kBalanceM{660, 4};
inline constexpr Field kBalanceY{664, 4};
inline constexpr Field kBalanceK{668, 4};
inline constexpr Field kMinWhiteness{672, 4};
inline constexpr Field kStored676{676, 4};
inline constexpr Field kEco{680, 4};
inline constexpr Field kBlackOnly{684, 4};
inline constexpr Field kRememberedMultiPass{688, 4};
inline constexpr Field kRememberedHighlight{692, 4};
// Pointers of the UI plug-in's process: always written as zero, never read back.
inline constexpr Field kDriverUiPointer{696, 8};
inline constexpr Field kUiParamPointer{704, 8};
inline constexpr Field kReserved712{712, 4};
// Two settings live in both records. The platen: the public form index rules (the core sends
// the platen command from it; the page starts 720 from the core's form item and Apply hands the
// page's choice back to it), 720 is the page's copy. The resolution: 716 rules (the engine
// records are built from it; Apply sets the core's print-quality item, and with it the band-grid
// command, from it; it is written and read only through WriteResolutionCode and
// ReadResolutionCode of driver/common/resolution.h). Both agree after Apply and for a fresh
// printer.
inline constexpr Field kResolution{716, 4};  // 1 1200x1200, 2 1200x900, 3 1200x600, 4 HQ
inline constexpr Field kFormIndex{720, 4};   // platen id = form index + 200
inline constexpr Field kStartPage{724, 4};
inline constexpr Field kUiFlags{728, 4};
inline constexpr Field kEditsDefaults{732, 4};
inline constexpr Field kFilePort{736, 4};
inline constexpr Field kUiLanguage{740, 4};
inline constexpr Field kAdvancedSize{744, 4};
inline constexpr Field kAdvancedBody{748, 1756};
inline constexpr Field kPlatenHeightSet{2504, 4};
inline constexpr Field kPlatenHeightIndex{2508, 4};
inline constexpr Field kWhiteInkVersion{2512, 1};
inline constexpr Field kReserved2513{2513, 7};

inline constexpr Field kAll[] = {kSize,
                                 kSignature,
                                 kVersion,
                                 kReserved12,
                                 kReserved270,
                                 kContrast,
                                 kInkVolumeInverted,
                                 kReserved280,
                                 kUniDirectional,
                                 kSaturation,
                                 kBrightness,
                                 kBlackBackground,
                                 kTransparentIndex,
                                 kTransparentColour,
                                 kCustomColour,
                                 kCustomDefined,
                                 kCustomSelected,
                                 kTransparentOn,
                                 kTolerancePlusOne,
                                 kChokeWidth,
                                 kMaskLevel,
                                 kHighlight,
                                 kPrintTimeFactor,
                                 kWhitenessPercent,
                                 kReserved348,
                                 kColourOrBlackOnly,
                                 kWhiteOnly,
                                 kReserved360,
                                 kDoublePrinting,
                                 kPause,
                                 kPauseInterval,
                                 kTwoLayerWhite,
                                 kTwoLayerInterval,
                                 kMultiPass,
                                 kStored388,
                                 kTransferMode,
                                 kTransferPath,
                                 kBalanceC,
                                 kBalanceM,
                                 kBalanceY,
                                 kBalanceK,
                                 kMinWhiteness,
                                 kStored676,
                                 kEco,
                                 kBlackOnly,
                                 kRememberedMultiPass,
                                 kRememberedHighlight,
                                 kDriverUiPointer,
                                 kUiParamPointer,
                                 kReserved712,
                                 kResolution,
                                 kFormIndex,
                                 kStartPage,
                                 kUiFlags,
                                 kEditsDefaults,
                                 kFilePort,
                                 kUiLanguage,
                                 kAdvancedSize,
                                 kAdvancedBody,
                                 kPlatenHeightSet,
                                 kPlatenHeightIndex,
                                 kWhiteInkVersion,
                                 kReserved2513};
static_assert(Tiles(kAll, 0, kDevModeSize), "private DEVMODE fields");
static_assert(kAdvancedSize.offset + kAdvancedBlockSize == kPlatenHeightSet.offset);
}  // namespace dm

// Fields of the advanced settings block that reach the engine records, by DEVMODE offset.
namespace adv {
inline constexpr Field kHalftoneType{760, 4};
inline constexpr Field kRasterCalibrate{764, 4};
inline constexpr Field kReserved952{768, 4};
inline constexpr Field kHeadMove{772, 4};
inline constexpr Field kCompressMode{776, 4};
inline constexpr Field kRleThreshold{780, 4};
inline constexpr Field kInkLimitPercent{784, 4};
inline constexpr Field kInkLimitDivisor{788, 4};  // 32-bit float
inline constexpr Field kCalibrationPath{792, 260};
inline constexpr Field kLutPath{1312, 260};
inline constexpr Field kImprovePath{1572, 260};
inline constexpr Field kDumpEnabled{1832, 4};
inline constexpr Field kWriterFlag2{1836, 4};
inline constexpr Field kWhiteInk{1840, 4};
inline constexpr Field kWhiteMode{1848, 4};
inline constexpr Field kReserved36{1852, 4};
inline constexpr Field kOutlineRadius1{1856, 4};
inline constexpr Field kOutlineRadius2{1860, 4};
inline constexpr Field kModeValue48{1864, 4};
inline constexpr Field kWhiteness{1896, 4};
inline constexpr Field kWhiteVariant{1904, 4};
inline constexpr Field kKeyColourOn{1924, 4};
inline constexpr Field kKeyRed{1928, 4};  // low byte of each of the three
inline constexpr Field kKeyGreen{1932, 4};
inline constexpr Field kKeyBlue{1936, 4};
inline constexpr Field kKeyTolerance{1940, 4};
inline constexpr Field kSolidSeparation{1948, 4};
inline constexpr Field kRasterMode{1952, 4};
inline constexpr Field kRasterWidth{1956, 4};
inline constexpr Field kRasterRows{1960, 4};
inline constexpr Field kRasterPath{1964, 260};
inline constexpr Field kLineOption{2224, 4};
inline constexpr Field kCustomHalftone{2228, 4};
inline constexpr Field kCustomHalftonePath{2232, 260};
inline constexpr Field kChannelValue1{2492, 4};
inline constexpr Field kChannelValue2{2496, 4};
inline constexpr Field kFilm{2500, 4};  // the block's last dword
// The two dwords that must both be set for the block to be in force.
inline constexpr Field kValid1{748, 4};
inline constexpr Field kValid2{752, 4};

inline constexpr Field kAll[] = {kValid1,          kValid2,          kHalftoneType,
                                 kRasterCalibrate, kReserved952,     kHeadMove,
                                 kCompressMode,    kRleThreshold,    kInkLimitPercent,
                                 kInkLimitDivisor, kCalibrationPath, kLutPath,
                                 kImprovePath,     kDumpEnabled,     kWriterFlag2,
                                 kWhiteInk,        kWhiteMode,       kReserved36,
                                 kOutlineRadius1,  kOutlineRadius2,  kModeValue48,
                                 kWhiteness,       kWhiteVariant,    kKeyColourOn,
                                 kKeyRed,          kKeyGreen,        kKeyBlue,
                                 kKeyTolerance,    kSolidSeparation, kRasterMode,
                                 kRasterWidth,     kRasterRows,      kRasterPath,
                                 kLineOption,      kCustomHalftone,  kCustomHalftonePath,
                                 kChannelValue1,   kChannelValue2,   kFilm};
static_assert(InOrderWithin(kAll, dm::kAdvancedBody.offset, dm::kAdvancedBody.end()),
              "advanced block fields");
static_assert(kFilm.end() == dm::kAdvancedBody.end());
}  // namespace adv

// The private DEVMODE as its bytes. A fresh one is all zero; WriteDevModeDefaults fills it.
class OemPrivateDevMode {
  public:
    OemPrivateDevMode() = default;
    // A record as the core hands it over; nothing when fewer than 2520 bytes are given.
    static std::optional<OemPrivateDevMode> FromBytes(std::span<const std::uint8_t> bytes);
    // A record with every default written and the port flag 0.
    static OemPrivateDevMode Defaults();

    std::span<std::uint8_t, kDevModeSize> bytes() { return b_; }
    std::span<const std::uint8_t, kDevModeSize> bytes() const { return b_; }

    std::int32_t I32(Field f) const { return LoadI32(b_, f); }
    std::uint32_t U32(Field f) const { return LoadU32(b_, f); }
    std::uint8_t U8(Field f) const { return LoadU8(b_, f); }
    std::string_view Text(Field f) const { return LoadText(b_, f); }
    void SetI32(Field f, std::int32_t v) { StoreI32(b_, f, v); }
    void SetU32(Field f, std::uint32_t v) { StoreU32(b_, f, v); }
    void SetU8(Field f, std::uint8_t v) { StoreU8(b_, f, v); }
    void SetText(Field f, std::string_view text) { StoreText(b_, f, text); }
    std::int32_t Value(Field f) const { return LoadValue(b_, f); }
    void SetValue(Field f, std::int64_t v) { StoreValue(b_, f, v); }

  private:
    std::array<std::uint8_t, kDevModeSize> b_{};
};

// Writes every default of the record; the kept fields (270, 736, 2513) stay as they are.
void WriteDevModeDefaults(std::span<std::uint8_t, kDevModeSize> out);

// The advanced block is in force for the engine: size field 1760 and both dwords at 748 and 752
// set. Film: in force and the block's last dword set. Both plug-ins use these two tests.
bool AdvancedBlockValid(const OemPrivateDevMode& devmode);
bool AdvancedBlockFilm(const OemPrivateDevMode& devmode);

// The printer's port is the file-output port "HVQ9FPort"; false when it cannot be read.
bool PrinterUsesFilePort(hv::spooler::Api& spooler, const hv::spooler::Handle& printer);
// Sets DEVMODE 736 from the printer (0 without a printer).
void CheckFilePort(hv::spooler::Api* spooler, const hv::spooler::Handle* printer,
                   std::span<std::uint8_t, kDevModeSize> out);

// Results and last-error values of the DevMode operation, as the core reads them.
using hv::com::HRESULT;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;

enum OemDevModeMode : std::uint32_t {
    kOemDmSize = 1,
    kOemDmDefault = 2,
    kOemDmConvert = 3,
    kOemDmMerge = 4,
};

// The core's DEVMODE parameter block. The records are given with the real sizes of their
// buffers; an empty span with no data is a missing record.
struct OemDevModeParam {
    hv::spooler::Api* spooler = nullptr;           // with printer: where the port is read
    const hv::spooler::Handle* printer = nullptr;  // none: the port flag reads 0
    std::span<const std::uint8_t> oemIn;
    std::span<std::uint8_t> oemOut;
    std::uint32_t bufferSize = 0;  // the size operation reports the required size here
};

// Size (1), default (2), convert (3) and merge (4) of the private part. S_OK, or E_FAIL with the
// last error 87 (no block, other mode) or 122 (an output buffer shorter than the record).
HRESULT hrOEMDevMode(std::uint32_t mode, OemDevModeParam* param);
// The last error of this thread's latest failed operation.
std::uint32_t DevModeLastError();

}  // namespace drvcommon
