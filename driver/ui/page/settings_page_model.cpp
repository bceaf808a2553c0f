// The settings page's rules: DEVMODE in and out, refresh, estimates, hover help and defaults.
#include "settings_page/settings_page_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace settings_page {

namespace {

namespace dm = drvcommon::dm;
using drvcommon::Field;

// Where the advanced record's values [5] to [21] live in the DEVMODE.
constexpr std::array<Field, 17> kAdvancedFields = {
    dm::kTransparentOn, dm::kTransparentIndex, dm::kTransparentColour, dm::kCustomSelected,
    dm::kCustomDefined, dm::kCustomColour,     dm::kTolerancePlusOne,  dm::kChokeWidth,
    dm::kMinWhiteness,  dm::kSaturation,       dm::kBrightness,        dm::kContrast,
    dm::kBalanceC,      dm::kBalanceM,         dm::kBalanceY,          dm::kBalanceK,
    dm::kUniDirectional};
constexpr std::size_t kFirstAdvanced = 5;

bool In(int id, int first, int last) {
    return id >= first && id <= last;
}

template <std::size_t N>
bool OneOf(int id, const int (&ids)[N]) {
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

}  // namespace

void SettingsPageModel::Init(drvcommon::OemPrivateDevMode& d, std::int32_t formIndex,
                             std::vector<std::int32_t> platens) {
    d.SetI32(dm::kFormIndex, formIndex);
    platenIds = std::move(platens);
    const auto it =
        std::find(platenIds.begin(), platenIds.end(), formIndex + drvcommon::kPlatenIdBase);
    platenPosition = it == platenIds.end() ? -1 : static_cast<int>(it - platenIds.begin());

    const std::int32_t h = d.I32(dm::kPlatenHeightSet) != 0 ? d.I32(dm::kPlatenHeightIndex) + 1 : 0;
    height = h >= 0 && h < kHeightEntries ? h : 0;
    if (d.I32(dm::kWhiteOnly) != 0) {
        ink = kWhiteOnly;
    } else if (d.I32(dm::kColourOrBlackOnly) != 0) {
        ink = d.I32(dm::kBlackOnly) != 0 ? kBlackOnly : kColourOnly;
    } else {
        ink = kColourWhite;
    }
    inkVersion = d.U8(dm::kWhiteInkVersion) <= 1 ? d.U8(dm::kWhiteInkVersion) : 1;
    eco = d.I32(dm::kEco) != 0;
    switch (d.I32(dm::kResolution)) {
        case 0:
            resolutionRadio = 0;
            break;
        case 2:
            resolutionRadio = kRes900;
            break;
        case 3:
            resolutionRadio = kRes600;
            break;
        case 4:
            resolutionRadio = kRes1200Hq;
            break;
        default:
            resolutionRadio = kRes1200;
            break;
    }
    rememberedHq = resolutionRadio == kRes1200Hq;
    blackBackground = d.I32(dm::kBlackBackground) != 0;
    multiPass = d.I32(dm::kMultiPass) != 0;
    twoLayer = d.I32(dm::kTwoLayerWhite) != 0;
    pause = d.I32(dm::kPause) != 0;

    doublePrinting = std::clamp(d.I32(dm::kDoublePrinting), 0, 3);
    twoLayerInterval = std::clamp(d.I32(dm::kTwoLayerInterval), 0, 60);
    pauseInterval = std::clamp(d.I32(dm::kPauseInterval), 0, 60);
    maskLevel = d.I32(dm::kMaskLevel) == 0 ? 3 : std::clamp(d.I32(dm::kMaskLevel), 1, 5);
    highlight = std::clamp(d.I32(dm::kHighlight), 1, 13);
    // In 64 bits: a stored value at the end of its range must not overflow the subtraction.
    inkVolume = static_cast<int>(
        std::clamp<std::int64_t>(10 - std::int64_t{d.I32(dm::kInkVolumeInverted)}, 1, 10));
    rememberedMultiPass = d.I32(dm::kRememberedMultiPass) != 0;
    rememberedHighlight = std::clamp(d.I32(dm::kRememberedHighlight), 1, 13);

    advanced.fill(0);
    for (std::size_t i = 0; i < kAdvancedFields.size(); ++i) {
        advanced[kFirstAdvanced + i] = d.I32(kAdvancedFields[i]);
    }
    editsDefaults = (d.U32(dm::kEditsDefaults) & 1u) != 0;
    Refresh();
}

void SettingsPageModel::Store(drvcommon::OemPrivateDevMode& d) const {
    d.SetI32(dm::kPlatenHeightSet, height > 0 ? 1 : 0);
    d.SetI32(dm::kPlatenHeightIndex, height > 0 ? height - 1 : 0);
    d.SetI32(dm::kBlackOnly, ink == kBlackOnly ? 1 : 0);
    d.SetI32(dm::kColourOrBlackOnly, ink == kColourOnly || ink == kBlackOnly ? 1 : 0);
    d.SetI32(dm::kWhiteOnly, ink == kWhiteOnly ? 1 : 0);
    d.SetI32(dm::kEco, eco ? 1 : 0);
    d.SetI32(dm::kTwoLayerWhite, twoLayer ? 1 : 0);
    d.SetI32(dm::kTwoLayerInterval, twoLayerInterval);
    d.SetI32(dm::kPause, pause ? 1 : 0);
    d.SetI32(dm::kPauseInterval, pauseInterval);
    d.SetI32(dm::kBlackBackground, blackBackground ? 1 : 0);
    d.SetI32(dm::kMultiPass, multiPass ? 1 : 0);
    d.SetI32(dm::kRememberedMultiPass, rememberedMultiPass ? 1 : 0);
    d.SetI32(dm::kStored388, 1);
    d.SetI32(dm::kResolution, ResolutionCode());
    d.SetI32(dm::kMaskLevel, maskLevel);
    d.SetI32(dm::kHighlight, highlight);
    d.SetI32(dm::kRememberedHighlight, rememberedHighlight);
    d.SetI32(dm::kInkVolumeInverted, 10 - inkVolume);
    d.SetI32(dm::kDoublePrinting, doublePrinting);
    const auto r = Record(d);
    d.SetI32(dm::kWhitenessPercent, drvcommon::WhitenessPercent(r));
    d.SetI32(dm::kPrintTimeFactor, drvcommon::PrintTimeFactor(r));
    d.SetU8(dm::kWhiteInkVersion, static_cast<std::uint8_t>(inkVersion));
    d.SetI32(dm::kStored676, 1);
    for (std::size_t i = 0; i < kAdvancedFields.size(); ++i) {
        d.SetI32(kAdvancedFields[i], advanced[kFirstAdvanced + i]);
    }
    // Without a selection (no list) the form index stays what the core gave.
    if (platenPosition >= 0 && platenPosition < static_cast<int>(platenIds.size())) {
        d.SetI32(dm::kFormIndex,
                 platenIds[static_cast<std::size_t>(platenPosition)] - drvcommon::kPlatenIdBase);
    }
}

void SettingsPageModel::Reset(drvcommon::OemPrivateDevMode& d) {
    platenPosition =
        kPlatenResetPosition < static_cast<int>(platenIds.size()) ? kPlatenResetPosition : -1;
    height = 0;
    ink = kColourWhite;
    inkVersion = 1;
    eco = false;
    resolutionRadio = kRes1200;
    rememberedHq = false;
    twoLayer = pause = blackBackground = multiPass = false;
    rememberedMultiPass = false;
    std::fill(advanced.begin() + kFirstAdvanced, advanced.begin() + 11, 0);
    advanced[adui::rec::kTolerancePlusOne] = 31;
    advanced[adui::rec::kChokeWidth] = 2;
    advanced[adui::rec::kMinWhiteness] = 1;
    std::fill(advanced.begin() + 14, advanced.begin() + 17, 5);
    std::fill(advanced.begin() + 17, advanced.begin() + 21, 0);
    auto bytes = d.bytes();
    std::fill(bytes.begin() + dm::kAdvancedSize.offset,
              bytes.begin() + dm::kAdvancedSize.offset + drvcommon::kAdvancedBlockSize, 0);
    highlight = rememberedHighlight = 5;
    inkVolume = 10;
    doublePrinting = 1;
    twoLayerInterval = pauseInterval = 20;
    maskLevel = 3;
    Refresh();
}

drvcommon::PageSelections SettingsPageModel::Selections() const {
    drvcommon::PageSelections p;
    p.platenPosition = platenPosition;
    p.heightPosition = height;
    p.inkPosition = ink;
    p.inkVersionPosition = inkVersion;
    p.resolutionRadio = resolutionRadio;
    p.eco = eco;
    p.highlight = highlight;
    p.maskLevel = maskLevel;
    p.inkVolume = inkVolume;
    p.doublePrinting = doublePrinting;
    p.twoLayerWhite = twoLayer;
    p.twoLayerInterval = twoLayerInterval;
    p.pause = pause;
    p.pauseInterval = pauseInterval;
    p.blackBackground = blackBackground;
    p.multiPass = multiPass;
    p.advanced = advanced;
    return p;
}

drvcommon::ImageSettingsRecord SettingsPageModel::Record(
    const drvcommon::OemPrivateDevMode& devmode) const {
    return drvcommon::BuildImageSettingsRecord(devmode, Selections());
}

int SettingsPageModel::ResolutionCode() const {
    switch (resolutionRadio) {
        case kRes1200:
            return 1;
        case kRes1200Hq:
            return 4;
        case kRes900:
            return 2;
        case kRes600:
            return 3;
        default:
            return 0;
    }
}

int SettingsPageModel::HighlightLimit() const {
    switch (ResolutionCode()) {
        case 1:
            return twoLayer ? 13 : 9;
        case 4:
            return 5;
        case 2:
            return 3;
        case 3:
            return 1;
        default:
            return 13;
    }
}

void SettingsPageModel::Refresh() {
    if (WhiteUsed() && rememberedHq) {
        resolutionRadio = kRes1200Hq;
    } else if (!WhiteUsed() && resolutionRadio == kRes1200Hq) {
        resolutionRadio = kRes1200;
    }
    highlight = std::min(highlight, HighlightLimit());
}

ControlState SettingsPageModel::State(int id) const {
    const bool w = WhiteUsed();
    const bool cw = ColourWhite();
    const bool h = HighResolution();
    ControlState s;
    static constexpr int kShownWhite[] = {ctl::kHighlightSlider,
                                          ctl::kMaskLabel,
                                          ctl::kMaskSlider,
                                          ctl::kTwoLayerCheck,
                                          ctl::kTwoLayerIntervalSlider,
                                          ctl::kTwoLayerIntervalLabel,
                                          ctl::kTwoLayerIntervalArea,
                                          ctl::kTwoLayerIntervalValue};
    static constexpr int kShownNotWhite[] = {ctl::kInkVolumeSlider, ctl::kDoublePrintingLabel,
                                             ctl::kDoublePrintingSlider};
    static constexpr int kShownColourWhite[] = {
        ctl::kPauseCheck,        ctl::kPauseIntervalLabel,  ctl::kPauseIntervalSlider,
        ctl::kPauseIntervalArea, ctl::kPauseIntervalValue,  ctl::kPauseTick0,
        ctl::kPauseTick10,       ctl::kBlackBackgroundCheck};
    if (OneOf(id, kShownWhite) || In(id, ctl::kHighlightTickFirst, ctl::kHighlightTickLast) ||
        In(id, ctl::kMaskTickFirst, ctl::kMaskTickLast) ||
        In(id, ctl::kPrintTimeLabel, ctl::kWhitenessValue) ||
        In(id, ctl::kTwoLayerTickFirst, ctl::kTwoLayerTickLast)) {
        s.shown = w;
    } else if (OneOf(id, kShownNotWhite) ||
               In(id, ctl::kInkVolumeTickFirst, ctl::kInkVolumeTickLast) ||
               In(id, ctl::kDoublePrintingTickFirst, ctl::kDoublePrintingTickLast)) {
        s.shown = !w;
    } else if (OneOf(id, kShownColourWhite) || In(id, ctl::kPauseTick20, ctl::kPauseTickLast)) {
        s.shown = cw;
    } else if (id == ctl::kMultiPassCheck) {
        s.shown = ink != kWhiteOnly;
    }

    static constexpr int kHighOnly[] = {ctl::kDoublePrintingLabel, ctl::kDoublePrintingSlider,
                                        ctl::kTwoLayerCheck, ctl::kPauseCheck};
    if (id == ctl::kInkVersionLabel || id == ctl::kInkVersionCombo || id == kRes1200Hq) {
        s.enabled = w;
    } else if (In(id, ctl::kModeLabel, ctl::kModeEcoRadio)) {
        s.enabled = cw;
    } else if (OneOf(id, kHighOnly) ||
               In(id, ctl::kDoublePrintingTickFirst, ctl::kDoublePrintingTickLast)) {
        s.enabled = h;
    } else if (id == ctl::kMaskArea || id == ctl::kMaskValue) {
        s.enabled = h || (ink != kColourOnly && ink != kBlackOnly);
    } else if (id == ctl::kTwoLayerIntervalSlider || id == ctl::kTwoLayerIntervalLabel ||
               id == ctl::kTwoLayerIntervalArea || id == ctl::kTwoLayerIntervalValue ||
               In(id, ctl::kTwoLayerTickFirst, ctl::kTwoLayerTickLast)) {
        s.enabled = twoLayer && h;
    } else if (id == ctl::kPauseIntervalLabel ||
               In(id, ctl::kPauseIntervalSlider, ctl::kPauseTickLast)) {
        s.enabled = pause && h;
    } else if (In(id, ctl::kHighlightTickFirst + 1, ctl::kHighlightTickLast)) {
        s.enabled =
            1 + 2 * (id - ctl::kHighlightTickFirst) <= HighlightLimit();  // labels 3, 5, ... 13
    } else if (id == ctl::kMultiPassCheck) {
        s.enabled = ResolutionCode() == 1 || ResolutionCode() == 4;
    }
    return s;
}

void SettingsPageModel::MoveHighlight(int pos) {
    highlight = rememberedHighlight = std::clamp(pos, 1, 13);
    Refresh();
}

void SettingsPageModel::ClickBlackBackground(bool checked) {
    blackBackground = checked;
    maskLevel = 3;
    Refresh();
}

void SettingsPageModel::ClickTwoLayer(bool checked) {
    twoLayer = checked;
    highlight = rememberedHighlight;
    Refresh();
}

void SettingsPageModel::ClickMultiPass(bool checked) {
    multiPass = rememberedMultiPass = checked;
}

void SettingsPageModel::ClickResolution(int radio) {
    resolutionRadio = radio;
    rememberedHq = radio == kRes1200Hq;
    highlight = rememberedHighlight;
    Refresh();
}

void SettingsPageModel::SelectInk(int position) {
    ink = std::clamp(position, 0, 3);
    Refresh();
}

void SettingsPageModel::PrepareAdvanced() {
    namespace rec = adui::rec;
    advanced[rec::kWhiteUsed] = ink != kColourOnly && ink != kBlackOnly ? 1 : 0;
    advanced[rec::kColourUsed] = ink != kWhiteOnly ? 1 : 0;
    advanced[rec::kBlackOnly] = ink == kBlackOnly ? 1 : 0;
    advanced[rec::kNoBlackBackground] = blackBackground ? 0 : 1;
    advanced[rec::kHighResolution] = HighResolution() ? 1 : 0;
}

std::int32_t PrintTimeEstimate(const drvcommon::ImageSettingsRecord& r, std::uint32_t setupMode) {
    const std::int32_t f = drvcommon::PrintTimeFactor(r) * 25;
    std::int32_t k = 10;
    if (r.film != 0) {
        if (r.resolution == 1 && r.multiPass == 0) {
            k = 15;
        }
    } else if (r.resolution == 4) {
        k = (setupMode & 4u) != 0 ? 15 : 14;
    }
    std::int32_t p = r.multiPass != 0 ? (f - 200) * k / 10 + 200 : k * f / 10;
    if (r.uniDirectional != 0) {
        p *= 2;
    }
    return p;
}

std::string FormatPrintTime(std::int32_t t) {
    const char* format = t % 100 == 0 ? "%1.0f" : t % 10 == 0 ? "%3.1f" : "%4.2f";
    char text[32];
    std::snprintf(text, sizeof text, format, t / 100.0);
    return text;
}

std::u16string FormatPercent(std::u16string_view pattern, std::int32_t value) {
    std::u16string out;
    const std::string number = std::to_string(value);
    bool done = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (pattern[i + 1] == u'd' && !done) {
                out.append(number.begin(), number.end());
                done = true;
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

int SettingsPageModel::HelpRegion(int region) const {
    const auto group = std::find_if(std::begin(kHoverGroups), std::end(kHoverGroups),
                                    [region](const HoverGroup& g) { return g.region == region; });
    if (group == std::end(kHoverGroups)) {
        return kHoverNone;
    }
    // Hidden controls have nothing to explain.
    const bool shown = std::any_of(group->controls.begin(), group->controls.end(),
                                   [this](int id) { return id != 0 && State(id).shown; });
    if (!shown) {
        return kHoverNone;
    }
    return region >= 12 && (ink == kColourOnly || ink == kBlackOnly) ? region + 20 : region;
}

}  // namespace settings_page
