// The printer settings, one typed row each: where the private DEVMODE keeps it, its default and
// range, how a stored value out of range is read, the control that shows it, the image-settings
// record field it fills and the engine members it is copied to. The DEVMODE defaults, both
// fillers of the image-settings record, its byte form, the engine records and the settings
// page's load, store and reset and the advanced dialog walk these rows. The settings shown as a
// position in a list (platen, height, ink, resolution) have rows of their own form. What the
// print data carries of the engine members the print-data encoders read from the engine's
// records (imgprcs/printwriter/src/printdata_format.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "HVQ9ImgPrcs.h"
#include "driver/common/image_settings.h"
#include "driver/common/platens.h"
#include "driver/common/printer_settings.h"
#include "driver/common/private_devmode.h"
#include "driver/common/resolution.h"

namespace drvcommon {

// The engine members a setting is copied to, per engine record (null: none in that record). A
// colour member takes the value's bytes, red first.
struct EngineMembers {
    void (*job)(ImgJobParams&, std::int64_t) = nullptr;
    void (*settings)(ImgProcessSettings&, std::int64_t) = nullptr;
    void (*printMode)(PrintModeRecord&, std::int64_t) = nullptr;
};

namespace engine_members {
template <class>
struct MemberOf;
template <class M, class C>
struct MemberOf<M C::*> {
    using Class = C;
    using Type = M;
};
template <class Rec, auto M>
void Put(Rec& out, std::int64_t v) {
    using F = MemberOf<decltype(M)>;
    if constexpr (std::is_same_v<typename F::Class, Rec>) {
        if constexpr (std::is_array_v<typename F::Type>) {
            static_assert(sizeof(typename F::Type) == 4);
            for (std::size_t i = 0; i < 4; ++i) {
                (out.*M)[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
            }
        } else {
            out.*M = static_cast<typename F::Type>(v);
        }
    }
}
template <class Rec, auto... Ms>
constexpr void (*PutAll())(Rec&, std::int64_t) {
    if constexpr ((std::is_same_v<typename MemberOf<decltype(Ms)>::Class, Rec> || ...)) {
        return [](Rec& out, std::int64_t v) { (Put<Rec, Ms>(out, v), ...); };
    } else {
        return nullptr;
    }
}
}  // namespace engine_members

template <auto... Members>
constexpr EngineMembers ToEngine() {
    using namespace engine_members;
    return {PutAll<ImgJobParams, Members...>(), PutAll<ImgProcessSettings, Members...>(),
            PutAll<PrintModeRecord, Members...>()};
}

struct SettingRow {
    std::string_view name;
    Field devmode;  // a 1-byte field is read and written as a byte
    // Default and range as the user sees the value (ink volume 1 to 10, the tolerance 0 to 50,
    // however the DEVMODE stores them).
    std::int32_t def, low, high;
    SettingCheck check = SettingCheck::kClamp;  // how an out-of-range DEVMODE value is read
    SettingForm form = SettingForm::kSame;  // how the DEVMODE stores it; the engine takes that form
    SettingControl kind;
    // The page control's id; for a setting of the advanced dialog its index in the dialog's
    // record, which keeps the DEVMODE's form.
    int control;
    bool reset = true;  // the page's Default button restores the default
    // The image-settings record's field of the setting's name.
    ImageSettingsField record = isr::Named(name);
    // The engine members the value is copied to, under the engine's own names.
    EngineMembers engine;
};

inline constexpr std::array<SettingRow, kPageSettingCount> kPageSettingRows{{
    {.name = "whiteInkVersion",
     .devmode = dm::kWhiteInkVersion,
     .def = 1,
     .low = 0,
     .high = 1,
     .kind = SettingControl::kCombo,
     .control = 1107,
     .engine = ToEngine<&PrintModeRecord::whiteInkVersion>()},
    {.name = "eco",
     .devmode = dm::kEco,
     .def = 0,
     .low = 0,
     .high = 1,
     .kind = SettingControl::kSecondRadio,
     .control = 1072,
     .engine = ToEngine<&PrintModeRecord::ecoMode>()},
    {.name = "highlight",
     .devmode = dm::kHighlight,
     .def = 5,
     .low = 1,
     .high = 13,
     .check = SettingCheck::kRecordDefault,
     .kind = SettingControl::kSlider,
     .control = 1035,
     .engine = ToEngine<&PrintModeRecord::highlightLevel>()},
    {.name = "maskLevel",
     .devmode = dm::kMaskLevel,
     .def = 3,
     .low = 1,
     .high = 5,
     .check = SettingCheck::kZeroDefault,
     .kind = SettingControl::kSlider,
     .control = 1050,
     .engine = ToEngine<&PrintModeRecord::maskIndex>()},
    {.name = "inkVolume",
     .devmode = dm::kInkVolumeInverted,
     .def = 10,
     .low = 1,
     .high = 10,
     .form = SettingForm::kTenMinus,
     .kind = SettingControl::kSlider,
     .control = 1036,
     .engine = ToEngine<&ImgProcessSettings::inkVolumeComplement>()},
    {.name = "doublePrinting",
     .devmode = dm::kDoublePrinting,
     .def = 1,
     .low = 0,
     .high = 3,
     .kind = SettingControl::kSlider,
     .control = 1051,
     .engine = ToEngine<&ImgJobParams::doublePrinting>()},
    {.name = "twoLayerWhite",
     .devmode = dm::kTwoLayerWhite,
     .def = 0,
     .low = 0,
     .high = 1,
     .kind = SettingControl::kCheck,
     .control = 1061,
     .engine = ToEngine<&ImgProcessSettings::twoLayerWhite>()},
    {.name = "twoLayerInterval",
     .devmode = dm::kTwoLayerInterval,
     .def = 20,
     .low = 0,
     .high = 60,
     .kind = SettingControl::kSlider,
     .control = 1062,
     .engine = ToEngine<&ImgProcessSettings::headerValue144>()},
    {.name = "pause",
     .devmode = dm::kPause,
     .def = 0,
     .low = 0,
     .high = 1,
     .kind = SettingControl::kCheck,
     .control = 1077,
     .engine = ToEngine<&ImgProcessSettings::whiteColourPause>()},
    {.name = "pauseInterval",
     .devmode = dm::kPauseInterval,
     .def = 20,
     .low = 0,
     .high = 60,
     .kind = SettingControl::kSlider,
     .control = 1078,
     .engine = ToEngine<&ImgProcessSettings::headerValue136>()},
    {.name = "blackBackground",
     .devmode = dm::kBlackBackground,
     .def = 0,
     .low = 0,
     .high = 1,
     .kind = SettingControl::kCheck,
     .control = 1060,
     .engine = ToEngine<&ImgJobParams::blackBackground>()},
    {.name = "multiPass",
     .devmode = dm::kMultiPass,
     .def = 0,
     .low = 0,
     .high = 1,
     .kind = SettingControl::kCheck,
     .control = 1063,
     .engine = ToEngine<&ImgJobParams::colourMultiPass>()},
}};

inline constexpr std::array<SettingRow, kAdvancedSettingCount> kAdvancedSettingRows{{
    {.name = "transparentOn",
     .devmode = dm::kTransparentOn,
     .def = 0,
     .low = 0,
     .high = 1,
     .kind = SettingControl::kCheck,
     .control = 5,
     .engine = ToEngine<&ImgProcessSettings::keyColourOn>()},
    {.name = "transparentColour",
     .devmode = dm::kTransparentColour,
     .def = 0,
     .low = 0,
     .high = 0xFFFFFF,
     .kind = SettingControl::kCombo,
     .control = 7,
     .engine = ToEngine<&ImgProcessSettings::keyColour>()},
    {.name = "tolerance",
     .devmode = dm::kTolerancePlusOne,
     .def = 30,
     .low = 0,
     .high = 50,
     .form = SettingForm::kPlusOne,
     .kind = SettingControl::kSlider,
     .control = 11,
     .engine = ToEngine<&ImgProcessSettings::keyTolerance>()},
    {.name = "chokeWidth",
     .devmode = dm::kChokeWidth,
     .def = 2,
     .low = 0,
     .high = 10,
     .kind = SettingControl::kSlider,
     .control = 12,
     .engine = ToEngine<&PrintModeRecord::outlineRadius1, &PrintModeRecord::outlineRadius2>()},
    {.name = "minWhiteness",
     .devmode = dm::kMinWhiteness,
     .def = 1,
     .low = 0,
     .high = 6,
     .kind = SettingControl::kSlider,
     .control = 13,
     .engine = ToEngine<&PrintModeRecord::maskCeilingIndex>()},
    {.name = "saturation",
     .devmode = dm::kSaturation,
     .def = 5,
     .low = 0,
     .high = 40,
     .kind = SettingControl::kSlider,
     .control = 14,
     .engine = ToEngine<&ImgProcessSettings::chromaLevel>()},
    {.name = "brightness",
     .devmode = dm::kBrightness,
     .def = 5,
     .low = 0,
     .high = 40,
     .kind = SettingControl::kSlider,
     .control = 15,
     .engine = ToEngine<&ImgProcessSettings::toneLevel>()},
    {.name = "contrast",
     .devmode = dm::kContrast,
     .def = 5,
     .low = 0,
     .high = 40,
     .kind = SettingControl::kSlider,
     .control = 16,
     .engine = ToEngine<&ImgProcessSettings::improveLevel>()},
    {.name = "balanceC",
     .devmode = dm::kBalanceC,
     .def = 0,
     .low = -5,
     .high = 5,
     .kind = SettingControl::kSlider,
     .control = 17,
     .engine = ToEngine<&ImgProcessSettings::balanceC>()},
    {.name = "balanceM",
     .devmode = dm::kBalanceM,
     .def = 0,
     .low = -5,
     .high = 5,
     .kind = SettingControl::kSlider,
     .control = 18,
     .engine = ToEngine<&ImgProcessSettings::balanceM>()},
    {.name = "balanceY",
     .devmode = dm::kBalanceY,
     .def = 0,
     .low = -5,
     .high = 5,
     .kind = SettingControl::kSlider,
     .control = 19,
     .engine = ToEngine<&ImgProcessSettings::balanceY>()},
    {.name = "balanceK",
     .devmode = dm::kBalanceK,
     .def = 0,
     .low = -5,
     .high = 5,
     .kind = SettingControl::kSlider,
     .control = 20,
     .engine = ToEngine<&ImgProcessSettings::balanceK>()},
    {.name = "uniDirectional",
     .devmode = dm::kUniDirectional,
     .def = 0,
     .low = 0,
     .high = 1,
     .kind = SettingControl::kCheck,
     .control = 21,
     .reset = false,
     .engine = ToEngine<&ImgJobParams::uniDirectional>()},
}};

// What the advanced dialog keeps for itself: the transparent-colour list position and the
// custom colour, at their index in the dialog's record. They reach no record.
struct KeptRow {
    std::string_view name;
    Field devmode;
    std::int32_t def;
    int index;
};
inline constexpr std::array<KeptRow, kAdvancedKeptCount> kAdvancedKeptRows{{
    {.name = "position", .devmode = dm::kTransparentIndex, .def = 0, .index = 6},
    {.name = "customSelected", .devmode = dm::kCustomSelected, .def = 0, .index = 8},
    {.name = "customDefined", .devmode = dm::kCustomDefined, .def = 0, .index = 9},
    {.name = "customColour", .devmode = dm::kCustomColour, .def = 0, .index = 10},
}};

// A setting the page shows as a position in a list and the DEVMODE and the record keep in forms
// of their own: the platen (its entries are the platen list's, each standing for a platen id),
// the platen height, the ink combination and the resolution (the checked radio's id). Reading
// the DEVMODE, writing it, and the record's fields from either side are the row's.
struct PositionRow {
    std::string_view name;
    SettingControl kind;  // kCombo or kRadioGroup
    int control;          // the combo, or the group's first radio
    int lastRadio;        // the group's last radio (0 for a combo)
    // Entries of a fixed list (0: the platen list's or a radio group); Default's position.
    std::int32_t entries;
    std::int32_t reset;
    // The page's position from the DEVMODE and the DEVMODE's fields for one; `ids` are the
    // platen ids of the platen combo's entries (unused by the others).
    std::int32_t (*load)(const OemPrivateDevMode&, std::span<const std::int32_t> ids);
    void (*store)(OemPrivateDevMode&, std::int32_t position, std::span<const std::int32_t> ids);
    // The record's fields from the page's position, and from the DEVMODE when the render
    // plug-in fills the record (null: that side leaves them 0).
    void (*fromPage)(ImageSettingsRecord&, std::int32_t position);
    void (*fromDevMode)(ImageSettingsRecord&, const OemPrivateDevMode&);
};

// The record's ink mode of each ink combo position.
inline constexpr std::uint8_t kInkModeOfPosition[] = {kColourWhiteInk, kWhiteInkOnly,
                                                      kColourInkOnly, kBlackInkOnly};
namespace position_rows {
inline constexpr std::int32_t kHeightEntries = 9;  // "Unspecified" and A to H
inline constexpr std::int32_t kInkEntries = std::ssize(kInkModeOfPosition);

constexpr bool InList(std::int32_t position, std::size_t size) {
    return position >= 0 && static_cast<std::size_t>(position) < size;
}
inline std::int32_t LoadPlaten(const OemPrivateDevMode& d, std::span<const std::int32_t> ids) {
    const auto it = std::find(ids.begin(), ids.end(), d.I32(dm::kFormIndex) + kPlatenIdBase);
    return it == ids.end() ? -1 : static_cast<std::int32_t>(it - ids.begin());
}
// Without a selection (no list) the form index stays what the core gave.
inline void StorePlaten(OemPrivateDevMode& d, std::int32_t position,
                        std::span<const std::int32_t> ids) {
    if (InList(position, ids.size())) {
        d.SetI32(dm::kFormIndex, ids[static_cast<std::size_t>(position)] - kPlatenIdBase);
    }
}
inline std::int32_t LoadHeight(const OemPrivateDevMode& d, std::span<const std::int32_t>) {
    const std::int32_t h = d.I32(dm::kPlatenHeightSet) != 0 ? d.I32(dm::kPlatenHeightIndex) + 1 : 0;
    return h >= 0 && h < kHeightEntries ? h : 0;
}
inline void StoreHeight(OemPrivateDevMode& d, std::int32_t position,
                        std::span<const std::int32_t>) {
    d.SetI32(dm::kPlatenHeightSet, position > 0 ? 1 : 0);
    d.SetI32(dm::kPlatenHeightIndex, position > 0 ? position - 1 : 0);
}
// The page reads White Ink Only first, the render plug-in the colour flag first: they differ
// only for a DEVMODE whose flags contradict each other.
inline std::int32_t LoadInk(const OemPrivateDevMode& d, std::span<const std::int32_t>) {
    const std::uint8_t mode = d.I32(dm::kWhiteOnly) != 0 ? kWhiteInkOnly
                              : d.I32(dm::kColourOrBlackOnly) != 0
                                  ? (d.I32(dm::kBlackOnly) != 0 ? kBlackInkOnly : kColourInkOnly)
                                  : kColourWhiteInk;
    return static_cast<std::int32_t>(
        std::find(std::begin(kInkModeOfPosition), std::end(kInkModeOfPosition), mode) -
        std::begin(kInkModeOfPosition));
}
inline void StoreInk(OemPrivateDevMode& d, std::int32_t position, std::span<const std::int32_t>) {
    const std::uint8_t mode =
        kInkModeOfPosition[InList(position, std::size(kInkModeOfPosition)) ? position : 0];
    d.SetI32(dm::kBlackOnly, mode == kBlackInkOnly ? 1 : 0);
    d.SetI32(dm::kColourOrBlackOnly, mode == kColourInkOnly || mode == kBlackInkOnly ? 1 : 0);
    d.SetI32(dm::kWhiteOnly, mode == kWhiteInkOnly ? 1 : 0);
}
inline void InkFromPage(ImageSettingsRecord& r, std::int32_t position) {
    r.inkMode = kInkModeOfPosition[InList(position, std::size(kInkModeOfPosition)) ? position : 0];
}
inline void InkFromDevMode(ImageSettingsRecord& r, const OemPrivateDevMode& d) {
    r.inkMode = d.I32(dm::kColourOrBlackOnly) != 0
                    ? (d.I32(dm::kBlackOnly) != 0 ? kBlackInkOnly : kColourInkOnly)
                    : (d.I32(dm::kWhiteOnly) != 0 ? kWhiteInkOnly : kColourWhiteInk);
}
}  // namespace position_rows

inline constexpr std::array<PositionRow, kPositionSettingCount> kPositionRows{{
    {.name = "platen",
     .kind = SettingControl::kCombo,
     .control = 1006,
     .lastRadio = 0,
     .entries = 0,
     .reset = 3,
     .load = position_rows::LoadPlaten,
     .store = position_rows::StorePlaten,
     .fromPage = [](ImageSettingsRecord& r,
                    std::int32_t p) { r.platenIndex = PlatenIndexOfPosition(p); },
     .fromDevMode = nullptr},
    {.name = "height",
     .kind = SettingControl::kCombo,
     .control = 1009,
     .lastRadio = 0,
     .entries = position_rows::kHeightEntries,
     .reset = 0,
     .load = position_rows::LoadHeight,
     .store = position_rows::StoreHeight,
     .fromPage =
         [](ImageSettingsRecord& r, std::int32_t p) {
             r.platenHeightSet = p > 0 ? 1 : 0;
             r.platenHeightIndex = static_cast<std::uint8_t>(p > 0 ? p - 1 : 0);
         },
     .fromDevMode = nullptr},
    {.name = "ink",
     .kind = SettingControl::kCombo,
     .control = 1069,
     .lastRadio = 0,
     .entries = position_rows::kInkEntries,
     .reset = 0,
     .load = position_rows::LoadInk,
     .store = position_rows::StoreInk,
     .fromPage = position_rows::InkFromPage,
     .fromDevMode = position_rows::InkFromDevMode},
    {.name = "resolution",
     .kind = SettingControl::kRadioGroup,
     .control = kRadio1200,
     .lastRadio = kRadio600,
     .entries = 0,
     .reset = kRadio1200,
     .load =
         [](const OemPrivateDevMode& d, std::span<const std::int32_t>) {
             return RadioOfResolutionCode(ReadResolutionCode(d));
         },
     .store =
         [](OemPrivateDevMode& d, std::int32_t radio, std::span<const std::int32_t>) {
             WriteResolutionCode(d, ResolutionCodeOfRadio(radio, NoRadio::kHq));
         },
     .fromPage =
         [](ImageSettingsRecord& r, std::int32_t radio) {
             r.resolution =
                 static_cast<std::uint8_t>(ResolutionCodeOfRadio(radio, NoRadio::kDefaultCode));
         },
     .fromDevMode =
         [](ImageSettingsRecord& r, const OemPrivateDevMode& d) {
             r.resolution = static_cast<std::uint8_t>(ReadResolutionCode(d));
         }},
}};

constexpr const SettingRow& Row(PageSetting s) {
    return kPageSettingRows[static_cast<std::size_t>(s)];
}
constexpr const SettingRow& Row(AdvancedSetting s) {
    return kAdvancedSettingRows[static_cast<std::size_t>(s)];
}
constexpr const KeptRow& Row(AdvancedKept s) {
    return kAdvancedKeptRows[static_cast<std::size_t>(s)];
}
constexpr const PositionRow& Row(PositionSetting s) {
    return kPositionRows[static_cast<std::size_t>(s)];
}

// Each table holds its list's settings in the list's order (printer_settings.h).
template <class Rows, std::size_t N>
constexpr bool NamedInOrder(const Rows& rows, const std::string_view (&names)[N]) {
    return std::size(rows) == N &&
           std::equal(std::begin(rows), std::end(rows), std::begin(names),
                      [](const auto& row, std::string_view name) { return row.name == name; });
}
static_assert(NamedInOrder(kPageSettingRows, kPageSettingNames));
static_assert(NamedInOrder(kAdvancedSettingRows, kAdvancedSettingNames));
static_assert(NamedInOrder(kAdvancedKeptRows, kAdvancedKeptNames));
static_assert(NamedInOrder(kPositionRows, kPositionSettingNames));

constexpr bool DefaultInRange(const SettingRow& r) {
    return r.low <= r.def && r.def <= r.high;
}
static_assert(std::all_of(kPageSettingRows.begin(), kPageSettingRows.end(), DefaultInRange),
              "a page setting's default lies in its range");
static_assert(std::all_of(kAdvancedSettingRows.begin(), kAdvancedSettingRows.end(), DefaultInRange),
              "an advanced setting's default lies in its range");
static_assert(std::all_of(kPositionRows.begin(), kPositionRows.end(),
                          [](const PositionRow& r) {
                              return r.entries == 0 || (r.reset >= 0 && r.reset < r.entries);
                          }),
              "Default's position is an entry of a fixed list");
static_assert(std::all_of(kPositionRows.begin(), kPositionRows.end(),
                          [](const PositionRow& r) {
                              return r.kind != SettingControl::kRadioGroup ||
                                     (r.reset >= std::min(r.control, r.lastRadio) &&
                                      r.reset <= std::max(r.control, r.lastRadio));
                          }),
              "Default's radio is one of its group");

// Every row, the page's first.
template <class F>
constexpr void ForEachSettingRow(F&& f) {
    for (const SettingRow& r : kPageSettingRows)
        f(r);
    for (const SettingRow& r : kAdvancedSettingRows)
        f(r);
}

}  // namespace drvcommon
