// The image-settings record both plug-ins derive from their settings (739 bytes, byte-packed):
// its fields, its byte form, normalisation, the print-time factor and the whiteness percent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "driver/common/printer_settings.h"
#include "driver/common/private_devmode.h"
#include "driver/common/record_layout.h"
#include "driver/common/resolution.h"

namespace drvcommon {

inline constexpr std::size_t kImageSettingsSize = 739;

// Where each field lies in the byte form; bytes not listed are zero.
namespace isr {
inline constexpr Field kReserved0{0, 260};
inline constexpr Field kCopies{260, 4};
inline constexpr Field kDocumentName{264, 128};
inline constexpr Field kFilm{392, 1};
inline constexpr Field kPlatenIndex{393, 1};
inline constexpr Field kPlatenHeightSet{394, 4};
inline constexpr Field kPlatenHeightIndex{398, 1};
inline constexpr Field kInkMode{399, 1};
inline constexpr Field kWhiteInkVersion{400, 1};
inline constexpr Field kResolution{401, 1};
inline constexpr Field kEco{402, 4};
inline constexpr Field kHighlight{406, 1};
inline constexpr Field kMaskLevel{407, 1};
inline constexpr Field kInkVolume{408, 1};
inline constexpr Field kDoublePrinting{409, 1};
inline constexpr Field kTwoLayerWhite{410, 4};
inline constexpr Field kTwoLayerInterval{414, 1};
inline constexpr Field kPause{415, 4};
inline constexpr Field kPauseInterval{419, 1};
inline constexpr Field kBlackBackground{420, 4};
inline constexpr Field kMultiPass{424, 4};
inline constexpr Field kTransparentOn{428, 4};
inline constexpr Field kTransparentColour{432, 4};
inline constexpr Field kTolerance{436, 1};
inline constexpr Field kMinWhiteness{437, 1};
inline constexpr Field kChokeWidth{438, 1};
inline constexpr Field kSaturation{439, 1};
inline constexpr Field kBrightness{440, 1};
inline constexpr Field kContrast{441, 1};
inline constexpr Field kBalanceC{442, 4};
inline constexpr Field kBalanceM{446, 4};
inline constexpr Field kBalanceY{450, 4};
inline constexpr Field kBalanceK{454, 4};
inline constexpr Field kUniDirectional{458, 4};
inline constexpr Field kTransferMode{462, 1};
inline constexpr Field kTransferPath{463, 260};
inline constexpr Field kReserved723{723, 16};

inline constexpr Field kAll[] = {kReserved0,
                                 kCopies,
                                 kDocumentName,
                                 kFilm,
                                 kPlatenIndex,
                                 kPlatenHeightSet,
                                 kPlatenHeightIndex,
                                 kInkMode,
                                 kWhiteInkVersion,
                                 kResolution,
                                 kEco,
                                 kHighlight,
                                 kMaskLevel,
                                 kInkVolume,
                                 kDoublePrinting,
                                 kTwoLayerWhite,
                                 kTwoLayerInterval,
                                 kPause,
                                 kPauseInterval,
                                 kBlackBackground,
                                 kMultiPass,
                                 kTransparentOn,
                                 kTransparentColour,
                                 kTolerance,
                                 kMinWhiteness,
                                 kChokeWidth,
                                 kSaturation,
                                 kBrightness,
                                 kContrast,
                                 kBalanceC,
                                 kBalanceM,
                                 kBalanceY,
                                 kBalanceK,
                                 kUniDirectional,
                                 kTransferMode,
                                 kTransferPath,
                                 kReserved723};
static_assert(Tiles(kAll, 0, kImageSettingsSize), "image-settings record fields");
}  // namespace isr

enum InkMode : std::uint8_t {
    kColourInkOnly = 0,
    kWhiteInkOnly = 1,
    kColourWhiteInk = 2,
    kBlackInkOnly = 3,
};
inline constexpr std::uint8_t kFilmFlag = 2;

// The record's fields with the widths of its byte form (a byte field keeps a value's low byte,
// as storing into the record does).
struct ImageSettingsRecord {
    std::int32_t copies = 0;
    std::array<char, 128> documentName{};  // need not be terminated
    std::uint8_t film = 0;                 // 2 on film
    std::uint8_t platenIndex = 0;          // of the built-in platen table
    std::int32_t platenHeightSet = 0;
    std::uint8_t platenHeightIndex = 0;
    std::uint8_t inkMode = 0;
    std::uint8_t whiteInkVersion = 0;
    std::uint8_t resolution = 0;
    std::int32_t eco = 0;
    std::uint8_t highlight = 0;
    std::uint8_t maskLevel = 0;
    std::uint8_t inkVolume = 0;  // 1 to 10
    std::uint8_t doublePrinting = 0;
    std::int32_t twoLayerWhite = 0;
    std::uint8_t twoLayerInterval = 0;
    std::int32_t pause = 0;
    std::uint8_t pauseInterval = 0;
    std::int32_t blackBackground = 0;
    std::int32_t multiPass = 0;
    std::int32_t transparentOn = 0;
    std::uint32_t transparentColour = 0;  // COLORREF
    std::uint8_t tolerance = 0;
    std::uint8_t minWhiteness = 0;
    std::uint8_t chokeWidth = 0;
    std::uint8_t saturation = 0;
    std::uint8_t brightness = 0;
    std::uint8_t contrast = 0;
    std::array<std::int32_t, 4> balance{};  // cyan, magenta, yellow, black
    std::int32_t uniDirectional = 0;
    std::uint8_t transferMode = 0;
    std::array<char, 260> transferPath{};  // always terminated

    bool operator==(const ImageSettingsRecord&) const = default;

    std::string_view DocumentName() const;
    std::string_view TransferPath() const;
    void SetDocumentName(std::string_view name);  // at most 128 bytes
    void SetTransferPath(std::string_view path);  // at most 259 bytes
};

using ImageSettingsBytes = std::array<std::uint8_t, kImageSettingsSize>;
ImageSettingsBytes EncodeImageSettings(const ImageSettingsRecord& r);
// Nothing unless exactly one record is given; a transfer path without its NUL is cut to 259.
std::optional<ImageSettingsRecord> DecodeImageSettings(std::span<const std::uint8_t> bytes);

// Brings a freshly filled record into a consistent state (both plug-ins, every record).
void NormaliseImageSettings(ImageSettingsRecord& r);
// Passes of the print-time estimate, and the whiteness percent of the settings. A resolution
// code above 5 or a highlight above 13 is read as the default (1, 5).
std::int32_t PrintTimeFactor(const ImageSettingsRecord& r);
std::int32_t WhitenessPercent(const ImageSettingsRecord& r);
// Resolution codes 1, 4 and 5 (1200 lines per inch) allow two-layer white, the pause, multiple
// passes, uni-directional and double printing.
constexpr bool HighResolution(std::uint8_t code) {
    return code == 1 || code == 4 || code == 5;
}
// Mask percent of a mask level 0 to 5 (the default level 3 for any other).
std::int32_t MaskPercent(std::int32_t maskLevel);

// What the settings page gathers from its controls: one position per position setting (platen,
// height and ink combo entries, the checked resolution radio's id), one value per setting of the
// page and the advanced dialog's 22 values.
struct PageSelections {
    Positions positions{{3, 0, 0, 0}};
    PageValues values = DefaultPageValues();
    std::array<std::int32_t, 22> advanced{};
};

// The render side: the document name kept by the start-document hook.
struct RenderSource {
    std::string_view documentName;
};

// The one builder of both sides: zero the record, fill it from the DEVMODE (render side) or from
// the page's controls, normalise, then set the film flag from the DEVMODE's advanced block.
ImageSettingsRecord BuildImageSettingsRecord(
    const OemPrivateDevMode& devmode, const std::variant<RenderSource, PageSelections>& from);
ImageSettingsRecord BuildImageSettingsRecordFromDevMode(std::string_view documentName,
                                                        const OemPrivateDevMode& devmode);

}  // namespace drvcommon
