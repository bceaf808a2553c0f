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

// Fields of the private DEVMODE, in record order, X(constant, offset, size): each is a constant of
// dm and an entry of dm::kAll.
//
// Two settings live in both records. The platen: the public form index rules (the core sends
// the platen command from it; the page starts 720 from the core's form item and Apply hands the
// page's choice back to it), 720 is the page's copy. The resolution: 716 rules (the engine
// records are built from it; Apply sets the core's print-quality item, and with it the band-grid
// command, from it; it is written and read only through WriteResolutionCode and
// ReadResolutionCode of driver/common/resolution.h). Both agree after Apply and for a fresh
// printer.
namespace dm {
#define HVQ9_DEVMODE_FIELDS(X)                                                           \
    X(kSize, 0, 4)                                                                       \
    X(kSignature, 4, 4)                                                                  \
    X(kVersion, 8, 4)                                                                    \
    X(kReserved12, 12, 258)                                                              \
    X(kReserved270, 270, 2)                                                              \
    X(kContrast, 272, 4)                                                                 \
    X(kInkVolumeInverted, 276, 4) /* 10 - ink-volume slider */                           \
    X(kReserved280, 280, 4)                                                              \
    X(kUniDirectional, 284, 4)                                                           \
    X(kSaturation, 288, 4)                                                               \
    X(kBrightness, 292, 4)                                                               \
    X(kBlackBackground, 296, 4)                                                          \
    X(kTransparentIndex, 300, 4)                                                         \
    X(kTransparentColour, 304, 4) /* COLORREF, red in the low byte */                    \
    X(kCustomColour, 308, 4)                                                             \
    X(kCustomDefined, 312, 4)                                                            \
    X(kCustomSelected, 316, 4)                                                           \
    X(kTransparentOn, 320, 4)                                                            \
    X(kTolerancePlusOne, 324, 4)                                                         \
    X(kChokeWidth, 328, 4)                                                               \
    X(kMaskLevel, 332, 4)                                                                \
    X(kHighlight, 336, 4)                                                                \
    X(kPrintTimeFactor, 340, 4)                                                          \
    X(kWhitenessPercent, 344, 4)                                                         \
    X(kReserved348, 348, 4)                                                              \
    X(kColourOrBlackOnly, 352, 4)                                                        \
    X(kWhiteOnly, 356, 4)                                                                \
    X(kReserved360, 360, 4)                                                              \
    X(kDoublePrinting, 364, 4)                                                           \
    X(kPause, 368, 4)                                                                    \
    X(kPauseInterval, 372, 4)                                                            \
    X(kTwoLayerWhite, 376, 4)                                                            \
    X(kTwoLayerInterval, 380, 4)                                                         \
    X(kMultiPass, 384, 4)                                                                \
    X(kStored388, 388, 4)                                                                \
    X(kTransferMode, 392, 4) /* 0 print, 1 make a transfer file, 2 use one */            \
    X(kTransferPath, 396, 260)                                                           \
    X(kBalanceC, 656, 4)                                                                 \
    X(kBalanceM, 660, 4)                                                                 \
    X(kBalanceY, 664, 4)                                                                 \
    X(kBalanceK, 668, 4)                                                                 \
    X(kMinWhiteness, 672, 4)                                                             \
    X(kStored676, 676, 4)                                                                \
    X(kEco, 680, 4)                                                                      \
    X(kBlackOnly, 684, 4)                                                                \
    X(kRememberedMultiPass, 688, 4)                                                      \
    X(kRememberedHighlight, 692, 4)                                                      \
    /* Pointers of the UI plug-in's process: always written as zero, never read back. */ \
    X(kDriverUiPointer, 696, 8)                                                          \
    X(kUiParamPointer, 704, 8)                                                           \
    X(kReserved712, 712, 4)                                                              \
    X(kResolution, 716, 4) /* 1 1200x1200, 2 1200x900, 3 1200x600, 4 HQ */               \
    X(kFormIndex, 720, 4)  /* platen id = form index + 200 */                            \
    X(kStartPage, 724, 4)                                                                \
    X(kUiFlags, 728, 4)                                                                  \
    X(kEditsDefaults, 732, 4)                                                            \
    X(kFilePort, 736, 4)                                                                 \
    X(kUiLanguage, 740, 4)                                                               \
    X(kAdvancedSize, 744, 4)                                                             \
    X(kAdvancedBody, 748, 1756)                                                          \
    X(kPlatenHeightSet, 2504, 4)                                                         \
    X(kPlatenHeightIndex, 2508, 4)                                                       \
    X(kWhiteInkVersion, 2512, 1)                                                         \
    X(kReserved2513, 2513, 7)
HV_RECORD_FIELDS(HVQ9_DEVMODE_FIELDS)
static_assert(Tiles(kAll, 0, kDevModeSize), "private DEVMODE fields");
static_assert(kAdvancedSize.offset + kAdvancedBlockSize == kPlatenHeightSet.offset);
}  // namespace dm

// Fields of the advanced settings block that reach the engine records, by DEVMODE offset,
// X(constant, offset, size) as dm's.
namespace adv {
#define HVQ9_ADVANCED_FIELDS(X)                                              \
    /* The two dwords that must both be set for the block to be in force. */ \
    X(kValid1, 748, 4)                                                       \
    X(kValid2, 752, 4)                                                       \
    X(kHalftoneType, 760, 4)                                                 \
    X(kRasterCalibrate, 764, 4)                                              \
    X(kReserved952, 768, 4)                                                  \
    X(kHeadMove, 772, 4)                                                     \
    X(kCompressMode, 776, 4)                                                 \
    X(kRleThreshold, 780, 4)                                                 \
    X(kInkLimitPercent, 784, 4)                                              \
    X(kInkLimitDivisor, 788, 4) /* 32-bit float */                           \
    X(kCalibrationPath, 792, 260)                                            \
    X(kLutPath, 1312, 260)                                                   \
    X(kImprovePath, 1572, 260)                                               \
    X(kDumpEnabled, 1832, 4)                                                 \
    X(kWriterFlag2, 1836, 4)                                                 \
    X(kWhiteInk, 1840, 4)                                                    \
    X(kWhiteMode, 1848, 4)                                                   \
    X(kReserved36, 1852, 4)                                                  \
    X(kOutlineRadius1, 1856, 4)                                              \
    X(kOutlineRadius2, 1860, 4)                                              \
    X(kModeValue48, 1864, 4)                                                 \
    X(kWhiteness, 1896, 4)                                                   \
    X(kWhiteVariant, 1904, 4)                                                \
    X(kKeyColourOn, 1924, 4)                                                 \
    X(kKeyRed, 1928, 4) /* low byte of each of the three */                  \
    X(kKeyGreen, 1932, 4)                                                    \
    X(kKeyBlue, 1936, 4)                                                     \
    X(kKeyTolerance, 1940, 4)                                                \
    X(kSolidSeparation, 1948, 4)                                             \
    X(kRasterMode, 1952, 4)                                                  \
    X(kRasterWidth, 1956, 4)                                                 \
    X(kRasterRows, 1960, 4)                                                  \
    X(kRasterPath, 1964, 260)                                                \
    X(kLineOption, 2224, 4)                                                  \
    X(kCustomHalftone, 2228, 4)                                              \
    X(kCustomHalftonePath, 2232, 260)                                        \
    X(kChannelValue1, 2492, 4)                                               \
    X(kChannelValue2, 2496, 4)                                               \
    X(kFilm, 2500, 4) /* the block's last dword */
HV_RECORD_FIELDS(HVQ9_ADVANCED_FIELDS)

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
