#include "drvcommon/image_settings.h"

#include <algorithm>
#include <cstring>

namespace drvcommon {

namespace {

constexpr std::int32_t kDefaultResolution = 1;
constexpr std::int32_t kDefaultHighlight = 5;
constexpr std::int32_t kDefaultMaskLevel = 3;
constexpr std::size_t kResolutionRows = 6;
constexpr std::size_t kHighlightColumns = 14;

constexpr std::int32_t kMaskPercent[] = {20, 0, 10, 20, 30, 40};
constexpr std::int32_t kWhitenessStandard[kHighlightColumns] = {0,   200, 250, 300, 350, 400, 450,
                                                                500, 550, 600, 650, 700, 750, 800};
constexpr std::int32_t kWhitenessFilm[kHighlightColumns] = {0,   50,  75,  100, 125, 150, 175,
                                                            200, 225, 250, 275, 300, 325, 350};
constexpr std::int32_t kBasePasses[kResolutionRows] = {2, 4, 3, 2, 4, 6};
constexpr std::int32_t kPasses[kResolutionRows][kHighlightColumns] = {
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {4, 4, 4, 4, 4, 4, 5, 5, 6, 6, 8, 8, 8, 8},
    {3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}, {2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8},
    {4, 4, 4, 4, 4, 4, 5, 5, 6, 6, 8, 8, 8, 8}, {6, 6, 6, 6, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12},
};

// A value as a table row or column: the field's default when it lies outside the table.
std::size_t RowOf(std::int32_t value, std::size_t rows, std::int32_t fallback) {
    return value >= 0 && static_cast<std::size_t>(value) < rows
               ? static_cast<std::size_t>(value)
               : static_cast<std::size_t>(fallback);
}
std::int32_t InRange(std::int32_t value, std::int32_t low, std::int32_t high,
                     std::int32_t fallback) {
    return value >= low && value <= high ? value : fallback;
}

bool Film(const ImageSettingsRecord& r) {
    return r.film != 0;
}
std::uint8_t Byte(std::int32_t v) {
    return static_cast<std::uint8_t>(v);
}
// The low byte of a - b, taken without overflow for DEVMODE values at the ends of their range.
std::uint8_t ByteOfDifference(std::int32_t a, std::int32_t b) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

void FillFromDevMode(ImageSettingsRecord& r, std::string_view documentName,
                     const OemPrivateDevMode& d) {
    r.SetDocumentName(documentName);
    r.inkMode = d.I32(dm::kColourOrBlackOnly) != 0
                    ? (d.I32(dm::kBlackOnly) != 0 ? kBlackInkOnly : kColourInkOnly)
                    : (d.I32(dm::kWhiteOnly) != 0 ? kWhiteInkOnly : kColourWhiteInk);
    r.whiteInkVersion = d.U8(dm::kWhiteInkVersion);
    r.resolution = Byte(InRange(d.I32(dm::kResolution), 0, 5, kDefaultResolution));
    r.eco = d.I32(dm::kEco);
    r.highlight = Byte(InRange(d.I32(dm::kHighlight), 0, 13, kDefaultHighlight));
    r.maskLevel = Byte(InRange(d.I32(dm::kMaskLevel), 0, 5, kDefaultMaskLevel));
    r.inkVolume = ByteOfDifference(10, d.I32(dm::kInkVolumeInverted));
    r.doublePrinting = Byte(d.I32(dm::kDoublePrinting));
    r.twoLayerWhite = d.I32(dm::kTwoLayerWhite);
    r.twoLayerInterval = Byte(d.I32(dm::kTwoLayerInterval));
    r.pause = d.I32(dm::kPause);
    r.pauseInterval = Byte(d.I32(dm::kPauseInterval));
    r.blackBackground = d.I32(dm::kBlackBackground);
    r.multiPass = d.I32(dm::kMultiPass);
    r.transparentOn = d.I32(dm::kTransparentOn);
    r.transparentColour = d.U32(dm::kTransparentColour);
    r.tolerance = ByteOfDifference(d.I32(dm::kTolerancePlusOne), 1);
    r.minWhiteness = Byte(d.I32(dm::kMinWhiteness));
    r.chokeWidth = Byte(d.I32(dm::kChokeWidth));
    r.saturation = Byte(d.I32(dm::kSaturation));
    r.brightness = Byte(d.I32(dm::kBrightness));
    r.contrast = Byte(d.I32(dm::kContrast));
    r.balance = {d.I32(dm::kBalanceC), d.I32(dm::kBalanceM), d.I32(dm::kBalanceY),
                 d.I32(dm::kBalanceK)};
    r.uniDirectional = d.I32(dm::kUniDirectional);
    // The DEVMODE's transfer settings reach the engine; without them a transfer job could
    // never be made or used.
    const std::int32_t transfer = d.I32(dm::kTransferMode);
    if (transfer == 1 || transfer == 2) {
        r.transferMode = Byte(transfer);
        r.SetTransferPath(d.Text(dm::kTransferPath));
    }
}

void FillFromPage(ImageSettingsRecord& r, const PageSelections& p) {
    static constexpr std::uint8_t kPlatenByPosition[] = {5, 6, 1, 2, 3, 4};
    static constexpr std::uint8_t kInkByPosition[] = {kColourWhiteInk, kWhiteInkOnly,
                                                      kColourInkOnly, kBlackInkOnly};
    r.platenIndex = p.platenPosition >= 0 && p.platenPosition < 6
                        ? kPlatenByPosition[p.platenPosition]
                        : std::uint8_t{0};
    r.platenHeightSet = p.heightPosition > 0 ? 1 : 0;
    r.platenHeightIndex = p.heightPosition > 0 ? Byte(p.heightPosition - 1) : std::uint8_t{0};
    r.inkMode = kInkByPosition[RowOf(p.inkPosition, 4, 0)];
    r.whiteInkVersion = Byte(p.inkVersionPosition);
    switch (p.resolutionRadio) {
        case kRadio1200Hq:
            r.resolution = 4;
            break;
        case kRadio900:
            r.resolution = 2;
            break;
        case kRadio600:
            r.resolution = 3;
            break;
        default:
            r.resolution = 1;
            break;
    }
    r.eco = p.eco ? 1 : 0;
    r.highlight = Byte(p.highlight);
    r.maskLevel = Byte(p.maskLevel);
    r.inkVolume = Byte(p.inkVolume);
    r.doublePrinting = Byte(p.doublePrinting);
    r.twoLayerWhite = p.twoLayerWhite ? 1 : 0;
    r.twoLayerInterval = Byte(p.twoLayerInterval);
    r.pause = p.pause ? 1 : 0;
    r.pauseInterval = Byte(p.pauseInterval);
    r.blackBackground = p.blackBackground ? 1 : 0;
    r.multiPass = p.multiPass ? 1 : 0;
    const auto& a = p.advanced;
    r.transparentOn = a[5];
    r.transparentColour = static_cast<std::uint32_t>(a[7]);
    r.tolerance = Byte(a[11]);
    r.minWhiteness = Byte(a[13]);
    r.chokeWidth = Byte(a[12]);
    r.saturation = Byte(a[14]);
    r.brightness = Byte(a[15]);
    r.contrast = Byte(a[16]);
    r.balance = {a[17], a[18], a[19], a[20]};
    r.uniDirectional = a[21];
}

}  // namespace

std::string_view ImageSettingsRecord::DocumentName() const {
    return ArrayText(documentName, documentName.size());
}
std::string_view ImageSettingsRecord::TransferPath() const {
    return ArrayText(transferPath, transferPath.size() - 1);
}
void ImageSettingsRecord::SetDocumentName(std::string_view name) {
    SetArrayText(documentName, name, documentName.size());
}
void ImageSettingsRecord::SetTransferPath(std::string_view path) {
    SetArrayText(transferPath, path, transferPath.size() - 1);
}

ImageSettingsBytes EncodeImageSettings(const ImageSettingsRecord& r) {
    ImageSettingsBytes b{};
    StoreI32(b, isr::kCopies, r.copies);
    std::memcpy(&b[isr::kDocumentName.offset], r.documentName.data(), isr::kDocumentName.size);
    StoreU8(b, isr::kFilm, r.film);
    StoreU8(b, isr::kPlatenIndex, r.platenIndex);
    StoreI32(b, isr::kPlatenHeightSet, r.platenHeightSet);
    StoreU8(b, isr::kPlatenHeightIndex, r.platenHeightIndex);
    StoreU8(b, isr::kInkMode, r.inkMode);
    StoreU8(b, isr::kWhiteInkVersion, r.whiteInkVersion);
    StoreU8(b, isr::kResolution, r.resolution);
    StoreI32(b, isr::kEco, r.eco);
    StoreU8(b, isr::kHighlight, r.highlight);
    StoreU8(b, isr::kMaskLevel, r.maskLevel);
    StoreU8(b, isr::kInkVolume, r.inkVolume);
    StoreU8(b, isr::kDoublePrinting, r.doublePrinting);
    StoreI32(b, isr::kTwoLayerWhite, r.twoLayerWhite);
    StoreU8(b, isr::kTwoLayerInterval, r.twoLayerInterval);
    StoreI32(b, isr::kPause, r.pause);
    StoreU8(b, isr::kPauseInterval, r.pauseInterval);
    StoreI32(b, isr::kBlackBackground, r.blackBackground);
    StoreI32(b, isr::kMultiPass, r.multiPass);
    StoreI32(b, isr::kTransparentOn, r.transparentOn);
    StoreU32(b, isr::kTransparentColour, r.transparentColour);
    StoreU8(b, isr::kTolerance, r.tolerance);
    StoreU8(b, isr::kMinWhiteness, r.minWhiteness);
    StoreU8(b, isr::kChokeWidth, r.chokeWidth);
    StoreU8(b, isr::kSaturation, r.saturation);
    StoreU8(b, isr::kBrightness, r.brightness);
    StoreU8(b, isr::kContrast, r.contrast);
    StoreI32(b, isr::kBalanceC, r.balance[0]);
    StoreI32(b, isr::kBalanceM, r.balance[1]);
    StoreI32(b, isr::kBalanceY, r.balance[2]);
    StoreI32(b, isr::kBalanceK, r.balance[3]);
    StoreI32(b, isr::kUniDirectional, r.uniDirectional);
    StoreU8(b, isr::kTransferMode, r.transferMode);
    StoreText(b, isr::kTransferPath, r.TransferPath());
    return b;
}

std::optional<ImageSettingsRecord> DecodeImageSettings(std::span<const std::uint8_t> b) {
    if (b.size() != kImageSettingsSize) {
        return std::nullopt;
    }
    ImageSettingsRecord r;
    r.copies = LoadI32(b, isr::kCopies);
    std::memcpy(r.documentName.data(), &b[isr::kDocumentName.offset], isr::kDocumentName.size);
    r.film = LoadU8(b, isr::kFilm);
    r.platenIndex = LoadU8(b, isr::kPlatenIndex);
    r.platenHeightSet = LoadI32(b, isr::kPlatenHeightSet);
    r.platenHeightIndex = LoadU8(b, isr::kPlatenHeightIndex);
    r.inkMode = LoadU8(b, isr::kInkMode);
    r.whiteInkVersion = LoadU8(b, isr::kWhiteInkVersion);
    r.resolution = LoadU8(b, isr::kResolution);
    r.eco = LoadI32(b, isr::kEco);
    r.highlight = LoadU8(b, isr::kHighlight);
    r.maskLevel = LoadU8(b, isr::kMaskLevel);
    r.inkVolume = LoadU8(b, isr::kInkVolume);
    r.doublePrinting = LoadU8(b, isr::kDoublePrinting);
    r.twoLayerWhite = LoadI32(b, isr::kTwoLayerWhite);
    r.twoLayerInterval = LoadU8(b, isr::kTwoLayerInterval);
    r.pause = LoadI32(b, isr::kPause);
    r.pauseInterval = LoadU8(b, isr::kPauseInterval);
    r.blackBackground = LoadI32(b, isr::kBlackBackground);
    r.multiPass = LoadI32(b, isr::kMultiPass);
    r.transparentOn = LoadI32(b, isr::kTransparentOn);
    r.transparentColour = LoadU32(b, isr::kTransparentColour);
    r.tolerance = LoadU8(b, isr::kTolerance);
    r.minWhiteness = LoadU8(b, isr::kMinWhiteness);
    r.chokeWidth = LoadU8(b, isr::kChokeWidth);
    r.saturation = LoadU8(b, isr::kSaturation);
    r.brightness = LoadU8(b, isr::kBrightness);
    r.contrast = LoadU8(b, isr::kContrast);
    r.balance = {LoadI32(b, isr::kBalanceC), LoadI32(b, isr::kBalanceM), LoadI32(b, isr::kBalanceY),
                 LoadI32(b, isr::kBalanceK)};
    r.uniDirectional = LoadI32(b, isr::kUniDirectional);
    r.transferMode = LoadU8(b, isr::kTransferMode);
    r.SetTransferPath(LoadText(b, isr::kTransferPath));
    return r;
}

void NormaliseImageSettings(ImageSettingsRecord& r) {
    const bool film = Film(r);
    if (r.inkMode != kColourWhiteInk) {
        r.chokeWidth = 0;
        r.eco = 0;
    }
    if (!film && r.inkMode == kWhiteInkOnly) {
        r.multiPass = 0;
    }
    if (film) {
        if (!HighResolution(r.resolution)) {
            r.resolution = 1;
        }
        if (r.inkMode == kWhiteInkOnly) {
            r.inkVolume = 10;
        }
        r.doublePrinting = 0;
        r.twoLayerWhite = 0;
        r.pause = 0;
        r.blackBackground = 0;
    }
    if (r.inkMode != kWhiteInkOnly && r.inkMode != kColourWhiteInk) {
        r.transparentOn = 0;
        r.transparentColour = 0xFFFFFF;
    } else if (!film) {
        r.inkVolume = 10;
        r.doublePrinting = 0;
    }
    if (!HighResolution(r.resolution)) {
        r.twoLayerWhite = 0;
        r.pause = 0;
        r.multiPass = 0;
        r.uniDirectional = 0;
        r.doublePrinting = 0;
    }
}

std::int32_t PrintTimeFactor(const ImageSettingsRecord& r) {
    const std::size_t code = RowOf(r.resolution, kResolutionRows, kDefaultResolution);
    if (Film(r)) {
        if (r.multiPass != 0) {
            return 16;
        }
        return code == 5 ? 12 : (code == 4 ? 8 : 4);
    }
    // Two-layer white prints the passes of highlight 0; the caller's record is not changed.
    const std::size_t highlight =
        r.twoLayerWhite != 0 ? 0 : RowOf(r.highlight, kHighlightColumns, kDefaultHighlight);
    const std::int32_t e = kPasses[code][highlight];
    const std::int32_t g = kBasePasses[code] * (r.multiPass != 0 ? 2 : 1);
    if (r.inkMode == kWhiteInkOnly) {
        return r.twoLayerWhite != 0 ? 2 * e : e;
    }
    if (r.inkMode == kColourWhiteInk) {
        if (r.pause != 0) {
            return r.twoLayerWhite != 0 ? g + 2 * e : g + e;
        }
        return r.twoLayerWhite != 0 ? g + e : std::max(g, e);
    }
    return g;
}

std::int32_t WhitenessPercent(const ImageSettingsRecord& r) {
    if (r.inkMode != kWhiteInkOnly && r.inkMode != kColourWhiteInk) {
        return 0;
    }
    const std::size_t highlight = RowOf(r.highlight, kHighlightColumns, kDefaultHighlight);
    return Film(r) ? kWhitenessFilm[highlight] : kWhitenessStandard[highlight];
}

std::int32_t MaskPercent(std::int32_t maskLevel) {
    return kMaskPercent[RowOf(maskLevel, std::size(kMaskPercent), kDefaultMaskLevel)];
}

ImageSettingsRecord BuildImageSettingsRecord(
    const OemPrivateDevMode& devmode, const std::variant<RenderSource, PageSelections>& from) {
    ImageSettingsRecord r;
    if (const auto* render = std::get_if<RenderSource>(&from)) {
        FillFromDevMode(r, render->documentName, devmode);
    } else {
        FillFromPage(r, std::get<PageSelections>(from));
    }
    NormaliseImageSettings(r);
    r.film = AdvancedBlockFilm(devmode) ? kFilmFlag : 0;
    return r;
}

ImageSettingsRecord BuildImageSettingsRecordFromDevMode(std::string_view documentName,
                                                        const OemPrivateDevMode& devmode) {
    return BuildImageSettingsRecord(devmode, RenderSource{documentName});
}

}  // namespace drvcommon
