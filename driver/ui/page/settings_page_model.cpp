// The settings page's rules: DEVMODE in and out, refresh, estimates, hover help and defaults.
#include "settings_page/settings_page_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "common/setup.h"

namespace settings_page {

namespace {

namespace dm = drvcommon::dm;
using drvcommon::Field;

// A page setting as the page reads it from the DEVMODE: a switch is on for any non-zero value,
// a slider or list position is kept in its range.
int Load(const drvcommon::OemPrivateDevMode& d, Field f, drvcommon::SettingForm form,
         drvcommon::SettingCheck check, int def, int low, int high) {
    // The stored value is read once and then handled as a switch, as a "never stored" default, or
    // as a converted and clamped position.
    const std::int32_t stored = d.Value(f);
    // A 0..1 range marks a switch: any non-zero stored value loads as 1, so a stored 5 reads as
    // checked, and the form and check of the row are not consulted.
    if (low == 0 && high == 1) {
        return stored != 0 ? 1 : 0;
    }
    // With kZeroDefault a stored 0 returns the row default unclamped; the tests load a mask level
    // of 0 as 3.
    if (check == drvcommon::SettingCheck::kZeroDefault && stored == 0) {
        return def;
    }
    // The clamp runs in 64 bits, so a converted value beyond the int range is still pulled into
    // [low, high] before the narrowing cast; the tests load an inverted ink volume of INT32_MIN as
    // 10 and INT32_MAX as 1.
    return static_cast<int>(std::clamp<std::int64_t>(FromDevModeForm(form, stored), low, high));
}

// Compile-time check of the resolution row's radio span, first kRes1200, last kRes600; the code
// below compares positions[kResolution] with these radio ids directly.
static_assert(drvcommon::Row(kResolution).control == kRes1200 &&
              drvcommon::Row(kResolution).lastRadio == kRes600);

// Both ends of the id range count as inside.
bool In(int id, int first, int last) {
    return id >= first && id <= last;
}

template <std::size_t N>
bool OneOf(int id, const int (&ids)[N]) {
    // A linear search through a fixed id list.
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

}  // namespace

// Init loads in a fixed order: positions, then rememberedHq from the loaded radio, then the page
// values and remembered fields, then the advanced entries. Refresh runs last so the HQ and
// highlight-limit rules see everything loaded.
void SettingsPageModel::Init(drvcommon::OemPrivateDevMode& d, std::int32_t formIndex,
                             std::vector<std::int32_t> platens) {
    // The core's form index is written into the DEVMODE before the position rows load from it.
    d.SetI32(dm::kFormIndex, formIndex);
    platenIds = std::move(platens);
    for (std::size_t i = 0; i < drvcommon::kPositionSettingCount; ++i) {
        positions.values[i] = drvcommon::kPositionRows[i].load(d, platenIds);
    }
    // Taken before Refresh, which may move an HQ radio to 1200 while the ink uses no white; the
    // remembered flag lets HQ come back later.
    rememberedHq = positions[kResolution] == kRes1200Hq;
    for (std::size_t i = 0; i < drvcommon::kPageSettingCount; ++i) {
        const drvcommon::SettingRow& row = drvcommon::kPageSettingRows[i];
        values.values[i] = Load(d, row.devmode, row.form, row.check, row.def, row.low, row.high);
    }
    // Any non-zero stored value counts as remembered.
    rememberedMultiPass = d.I32(dm::kRememberedMultiPass) != 0;
    // Clamped to the highlight row's full range rather than the resolution limit; the tests load a
    // stored 40 as 13.
    rememberedHighlight =
        std::clamp(d.I32(dm::kRememberedHighlight), drvcommon::Row(kHighlight).low,
                   drvcommon::Row(kHighlight).high);

    // Zeroed first so any entry covered by neither row table starts at 0 instead of keeping an
    // earlier load.
    advanced.fill(0);
    for (const drvcommon::SettingRow& row : drvcommon::kAdvancedSettingRows) {
        // Setting rows are indexed by their control, kept rows by their index, both into the same
        // advanced array.
        advanced[static_cast<std::size_t>(row.control)] = d.I32(row.devmode);
    }
    for (const drvcommon::KeptRow& row : drvcommon::kAdvancedKeptRows) {
        advanced[static_cast<std::size_t>(row.index)] = d.I32(row.devmode);
    }
    // Only bit 0 of the stored word is used.
    editsDefaults = (d.U32(dm::kEditsDefaults) & 1u) != 0;
    Refresh();
}

// Store writes the positions, page values and advanced entries, then the remembered fields and two
// markers set to 1. The estimates come last because they are computed from the DEVMODE as just
// written.
void SettingsPageModel::Store(drvcommon::OemPrivateDevMode& d) const {
    for (std::size_t i = 0; i < drvcommon::kPositionSettingCount; ++i) {
        drvcommon::kPositionRows[i].store(d, positions.values[i], platenIds);
    }
    for (std::size_t i = 0; i < drvcommon::kPageSettingCount; ++i) {
        const drvcommon::SettingRow& row = drvcommon::kPageSettingRows[i];
        // Page values are converted back to DEVMODE form, the reverse of Load's conversion.
        d.SetValue(row.devmode, ToDevModeForm(row.form, values.values[i]));
    }
    for (const drvcommon::SettingRow& row : drvcommon::kAdvancedSettingRows) {
        d.SetI32(row.devmode, advanced[static_cast<std::size_t>(row.control)]);
    }
    for (const drvcommon::KeptRow& row : drvcommon::kAdvancedKeptRows) {
        d.SetI32(row.devmode, advanced[static_cast<std::size_t>(row.index)]);
    }
    d.SetI32(dm::kRememberedMultiPass, rememberedMultiPass ? 1 : 0);
    // Set to 1 on every store whatever it held before; the round-trip test skips this field.
    d.SetI32(dm::kStored388, 1);
    d.SetI32(dm::kRememberedHighlight, rememberedHighlight);
    // Record reads the DEVMODE already updated above, so the whiteness and print-time values match
    // what was stored.
    const auto r = Record(d);
    d.SetI32(dm::kWhitenessPercent, drvcommon::WhitenessPercent(r));
    d.SetI32(dm::kPrintTimeFactor, drvcommon::PrintTimeFactor(r));
    d.SetI32(dm::kStored676, 1);
}

void SettingsPageModel::StorePosition(drvcommon::OemPrivateDevMode& d, drvcommon::PositionSetting s,
                                      int position) const {
    // Writes one position through its row alone; other fields and the estimates stay as they are.
    drvcommon::Row(s).store(d, position, platenIds);
}

// Reset puts the page back to its defaults and clears the advanced block in the DEVMODE, then
// refreshes.
void SettingsPageModel::Reset(drvcommon::OemPrivateDevMode& d) {
    for (std::size_t i = 0; i < drvcommon::kPositionSettingCount; ++i) {
        positions.values[i] = drvcommon::kPositionRows[i].reset;
    }
    // A platen list without Default's entry leaves the combo without a selection.
    if (positions[kPlaten] >= static_cast<int>(platenIds.size())) {
        positions[kPlaten] = -1;
    }
    // Cleared so the Refresh below cannot bring back HQ or a multi-pass choice made before.
    rememberedHq = false;
    rememberedMultiPass = false;
    values = drvcommon::DefaultPageValues();
    for (const drvcommon::SettingRow& row : drvcommon::kAdvancedSettingRows) {
        // Only rows flagged for reset return to their default; the others, such as uni-directional
        // in the tests, keep the loaded value.
        if (row.reset) {
            advanced[static_cast<std::size_t>(row.control)] =
                static_cast<std::int32_t>(ToDevModeForm(row.form, row.def));
        }
    }
    for (const drvcommon::KeptRow& row : drvcommon::kAdvancedKeptRows) {
        advanced[static_cast<std::size_t>(row.index)] = row.def;
    }
    // The bytes from the advanced size field for kAdvancedBlockSize bytes are zeroed in the
    // DEVMODE itself, so the size field reads 0 afterwards.
    auto bytes = d.bytes();
    std::fill(bytes.begin() + dm::kAdvancedSize.offset,
              bytes.begin() + dm::kAdvancedSize.offset + drvcommon::kAdvancedBlockSize, 0);
    // The remembered highlight follows the default, so later resolution or two-layer clicks
    // restore the default rather than an older choice.
    rememberedHighlight = values[kHighlight];
    Refresh();
}

drvcommon::PageSelections SettingsPageModel::Selections() const {
    // Copies of the three groups of selections, passed to the record builder.
    drvcommon::PageSelections p;
    p.positions = positions;
    p.values = values;
    p.advanced = advanced;
    return p;
}

drvcommon::ImageSettingsRecord SettingsPageModel::Record(
    const drvcommon::OemPrivateDevMode& devmode) const {
    // Combines the DEVMODE with the page's current selections; Store calls it only after writing
    // them.
    return drvcommon::BuildImageSettingsRecord(devmode, Selections());
}

int SettingsPageModel::ResolutionCode() const {
    // Maps the checked radio to a resolution code; the tests give 1 for 1200 x 1200, 2 for 1200 x
    // 900, 3 for 1200 x 600 and 4 for HQ.
    return drvcommon::ResolutionCodeOfRadio(positions[kResolution], drvcommon::NoRadio::kHq);
}

int SettingsPageModel::HighlightLimit() const {
    // Position 0 means no radio is checked, as a stored resolution of 0 loads.
    if (positions[kResolution] == 0) {
        return drvcommon::Row(kHighlight).high;  // no radio checked: nothing limits the highlight
    }
    const drvcommon::ResolutionRow& r = drvcommon::ResolutionOf(ResolutionCode());
    // The tests' limits: 1200 x 1200 gives 9 (13 with two-layer white), 1200 x 900 gives 3, 1200 x
    // 600 gives 1 and HQ gives 5.
    return values[kTwoLayerWhite] != 0 ? r.highlightLimitTwoLayer : r.highlightLimit;
}

void SettingsPageModel::Refresh() {
    // The radio is edited in place through a reference.
    int& radio = positions[kResolution];
    // HQ follows the white ink: with white in use a remembered HQ is reselected; without white an
    // HQ radio falls back to 1200, but rememberedHq stays set so choosing a white ink again
    // restores HQ.
    if (WhiteUsed() && rememberedHq) {
        radio = kRes1200Hq;
    } else if (!WhiteUsed() && radio == kRes1200Hq) {
        radio = kRes1200;
    }
    // The highlight can only be lowered here; raising it again happens in the click handlers,
    // which copy rememberedHighlight back in before calling Refresh.
    values[kHighlight] = std::min(values[kHighlight], HighlightLimit());
}

// Two separate chains decide visibility and enablement, so an id can match one branch in each.
// Within a chain the first matching branch wins, and an id matching no branch keeps ControlState's
// default.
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
    // Controls of the white settings, including the ticks and the print-time to whiteness range,
    // are shown only while white ink is used.
    if (OneOf(id, kShownWhite) || In(id, ctl::kHighlightTickFirst, ctl::kHighlightTickLast) ||
        In(id, ctl::kMaskTickFirst, ctl::kMaskTickLast) ||
        In(id, ctl::kPrintTimeLabel, ctl::kWhitenessValue) ||
        In(id, ctl::kTwoLayerTickFirst, ctl::kTwoLayerTickLast)) {
        s.shown = w;
    } else if (OneOf(id, kShownNotWhite) ||
               In(id, ctl::kInkVolumeTickFirst, ctl::kInkVolumeTickLast) ||
               In(id, ctl::kDoublePrintingTickFirst, ctl::kDoublePrintingTickLast)) {
        // Ink volume and double printing are shown only without white ink; double printing is also
        // in the high-resolution list below, which sets enablement separately.
        s.shown = !w;
    } else if (OneOf(id, kShownColourWhite) || In(id, ctl::kPauseTick20, ctl::kPauseTickLast)) {
        s.shown = cw;
    } else if (id == ctl::kMultiPassCheck) {
        // Multi pass is hidden only for white ink alone.
        s.shown = positions[kInk] != kWhiteOnly;
    }

    static constexpr int kHighOnly[] = {ctl::kDoublePrintingLabel, ctl::kDoublePrintingSlider,
                                        ctl::kTwoLayerCheck, ctl::kPauseCheck};
    // Radio ids are control ids, so the HQ radio is greyed whenever no white ink is used.
    if (id == ctl::kInkVersionLabel || id == ctl::kInkVersionCombo || id == kRes1200Hq) {
        s.enabled = w;
    } else if (In(id, ctl::kModeLabel, ctl::kModeEcoRadio)) {
        s.enabled = cw;
    } else if (OneOf(id, kHighOnly) ||
               In(id, ctl::kDoublePrintingTickFirst, ctl::kDoublePrintingTickLast)) {
        // The two-layer and pause checkboxes match here before the interval branches below, so
        // they need only high resolution.
        s.enabled = h;
    } else if (id == ctl::kMaskArea || id == ctl::kMaskValue) {
        // The mask value stays enabled at low resolution as long as white ink is used; the tests
        // grey it for black only at 1200 x 600.
        s.enabled = h || (positions[kInk] != kColourOnly && positions[kInk] != kBlackOnly);
    } else if (id == ctl::kTwoLayerIntervalSlider || id == ctl::kTwoLayerIntervalLabel ||
               id == ctl::kTwoLayerIntervalArea || id == ctl::kTwoLayerIntervalValue ||
               In(id, ctl::kTwoLayerTickFirst, ctl::kTwoLayerTickLast)) {
        // An interval control needs both its checkbox and high resolution.
        s.enabled = values[kTwoLayerWhite] != 0 && h;
    } else if (id == ctl::kPauseIntervalLabel ||
               In(id, ctl::kPauseIntervalSlider, ctl::kPauseTickLast)) {
        s.enabled = values[kPause] != 0 && h;
    } else if (In(id, ctl::kHighlightTickFirst + 1, ctl::kHighlightTickLast)) {
        // The first highlight tick is outside this range; each later tick is enabled when its
        // value is within the limit, so at 1200 x 600 (limit 1) tick 1026 is enabled and 1027 is
        // not.
        s.enabled = kHighlightTicks.ValueOf(id) <= HighlightLimit();
    } else if (id == ctl::kMultiPassCheck) {
        // Multi pass can be changed only at resolution codes 1 and 4.
        s.enabled = ResolutionCode() == 1 || ResolutionCode() == 4;
    }
    return s;
}

void SettingsPageModel::MoveHighlight(int pos) {
    // The requested position is kept as remembered, and Refresh then lowers only the shown value:
    // 11 at 1200 x 1200 shows 9 while 11 stays remembered.
    values[kHighlight] = rememberedHighlight =
        std::clamp(pos, drvcommon::Row(kHighlight).low, drvcommon::Row(kHighlight).high);
    Refresh();
}

void SettingsPageModel::ClickBlackBackground(bool checked) {
    values[kBlackBackground] = checked;
    // The mask level goes back to its default whether the box is checked or cleared.
    values[kMaskLevel] = drvcommon::Row(kMaskLevel).def;
    Refresh();
}

void SettingsPageModel::ClickTwoLayer(bool checked) {
    values[kTwoLayerWhite] = checked;
    // The remembered highlight is restored first so a higher two-layer limit can show it again: 11
    // returns under the limit of 13.
    values[kHighlight] = rememberedHighlight;
    Refresh();
}

void SettingsPageModel::ClickMultiPass(bool checked) {
    values[kMultiPass] = checked;
    // No Refresh is needed here; the value and the remembered copy move together.
    rememberedMultiPass = checked;
}

void SettingsPageModel::ClickResolution(int radio) {
    positions[kResolution] = radio;
    // Any radio other than HQ forgets the HQ choice, so a later change of ink no longer brings it
    // back.
    rememberedHq = radio == kRes1200Hq;
    values[kHighlight] = rememberedHighlight;
    Refresh();
}

void SettingsPageModel::SelectInk(int position) {
    // The ink position is kept within the list's entries, and Refresh then applies the HQ rule.
    positions[kInk] = std::clamp(position, 0, drvcommon::Row(kInk).entries - 1);
    Refresh();
}

// Writes the five advanced inputs derived from the ink, the black background and the resolution;
// the other advanced entries are left as they are.
void SettingsPageModel::PrepareAdvanced() {
    namespace rec = adui::rec;
    const int ink = positions[kInk];
    advanced[rec::kWhiteUsed] = ink != kColourOnly && ink != kBlackOnly ? 1 : 0;
    advanced[rec::kColourUsed] = ink != kWhiteOnly ? 1 : 0;
    advanced[rec::kBlackOnly] = ink == kBlackOnly ? 1 : 0;
    // The flag is inverted: 1 when the black background is off.
    advanced[rec::kNoBlackBackground] = values[kBlackBackground] != 0 ? 0 : 1;
    advanced[rec::kHighResolution] = HighResolution() ? 1 : 0;
}

// The result is in hundredths of the base time: the factor times 25, scaled by k tenths. For
// example, the defaults have factor 4, so f is 100, k is 10 and the estimate is 100.
std::int32_t PrintTimeEstimate(const drvcommon::ImageSettingsRecord& r, std::uint32_t setupMode) {
    const std::int32_t f = drvcommon::PrintTimeFactor(r) * 25;
    std::int32_t k = 10;
    if (r.film != 0) {
        if (r.resolution == 1 && r.multiPass == 0) {
            // Film at resolution code 1 without multiple passes takes 1.5 times as long; film at
            // HQ keeps k at 10.
            k = 15;
        }
    } else if (r.resolution == 4) {
        // HQ without film takes 1.4 times as long, or 1.5 when the setup mode's long-HQ bit is
        // set; other bits do not matter.
        k = (setupMode & znp::kSetupModeLongHq) != 0 ? 15 : 14;
    }
    // With multiple passes only the part above 200 is scaled. For white only at HQ, f is 100 and k
    // is 14, so (100 - 200) * 14 / 10 + 200 = -140 + 200 = 60, with the division truncating toward
    // zero.
    std::int32_t p = r.multiPass != 0 ? (f - 200) * k / 10 + 200 : k * f / 10;
    if (r.uniDirectional != 0) {
        // Uni-directional printing doubles the estimate: film at HQ goes from 200 to 400.
        p *= 2;
    }
    return p;
}

std::string FormatPrintTime(std::int32_t t) {
    // Trailing zeros decide the decimals: 100 gives "1", 140 gives "1.4", and 125 and 7 give
    // "1.25" and "0.07".
    const char* format = t % 100 == 0 ? "%1.0f" : t % 10 == 0 ? "%3.1f" : "%4.2f";
    char text[32];
    // The value is in hundredths, so it is divided by 100 before formatting.
    std::snprintf(text, sizeof text, format, t / 100.0);
    return text;
}

// Only the first %d takes the number and each %% becomes %; anything else, later %d included, is
// copied as it is, so "%d %% %d %s" with 7 gives "7 % %d %s".
std::u16string FormatPercent(std::u16string_view pattern, std::int32_t value) {
    std::u16string out;
    const std::string number = std::to_string(value);
    bool done = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A lone % at the pattern's end fails the bound check and is copied as a plain character.
        if (pattern[i] == u'%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (pattern[i + 1] == u'd' && !done) {
                // The ASCII digits are widened one char at a time into the UTF-16 output.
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

// A hover region maps to a help string only when its group has at least one shown control.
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
    const int ink = positions[kInk];
    // For the colour-only and black-only inks, regions from 12 up point to help strings 20 further
    // on, so region 13 gives 33.
    return region >= 12 && (ink == kColourOnly || ink == kBlackOnly) ? region + 20 : region;
}

}  // namespace settings_page
