// The printer settings, one typed row each: where the private DEVMODE keeps it, its default and
// range, how a stored value out of range is read, the control that shows it, the image-settings
// record field it fills and the engine members it is copied to. The DEVMODE defaults, both
// fillers of the image-settings record, its byte form, the engine records and the settings
// page's load, store and reset and the advanced dialog walk these rows. The settings shown as a
// position in a list (platen, height, ink, resolution) have rows of their own form. What the
// print data carries of the engine members is the engine's own table
// (imgprcs/printdata_writer.h).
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

// A setting's field of the image-settings record: its place in the byte form (a 1-byte field
// keeps the value's low byte, the others 32 bits) and its member.
struct RecordField {
    Field field;
    std::int64_t (*get)(const ImageSettingsRecord&);
    void (*set)(ImageSettingsRecord&, std::int64_t);
};
template <auto Member, Field F>
constexpr RecordField InRecord() {
    using T = std::remove_cvref_t<decltype(std::declval<ImageSettingsRecord&>().*Member)>;
    static_assert(sizeof(T) == F.size, "the member is as wide as its field");
    return {F, [](const ImageSettingsRecord& r) -> std::int64_t { return r.*Member; },
            [](ImageSettingsRecord& r, std::int64_t v) { r.*Member = static_cast<T>(v); }};
}
// One colour's balance (cyan, magenta, yellow, black).
template <std::size_t Ink, Field F>
constexpr RecordField BalanceInRecord() {
    static_assert(F.size == 4 && Ink < 4);
    return {F, [](const ImageSettingsRecord& r) -> std::int64_t { return r.balance[Ink]; },
            [](ImageSettingsRecord& r, std::int64_t v) {
                r.balance[Ink] = static_cast<std::int32_t>(v);
            }};
}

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
    SettingCheck check;  // how an out-of-range DEVMODE value is read
    SettingForm form;    // how the DEVMODE stores the value; the engine takes that form too
    SettingControl kind;
    // The page control's id; for a setting of the advanced dialog its index in the dialog's
    // record, which keeps the DEVMODE's form.
    int control;
    bool reset;  // the page's Default button restores the default
    RecordField record;
    EngineMembers engine;
};

// clang-format off
inline constexpr std::array<SettingRow, kPageSettingCount> kPageSettingRows{{
    {"inkVersion", dm::kWhiteInkVersion, 1, 0, 1, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kCombo, 1107, true,
     InRecord<&ImageSettingsRecord::whiteInkVersion, isr::kWhiteInkVersion>(), ToEngine<&PrintModeRecord::whiteInkVersion>()},
    {"eco", dm::kEco, 0, 0, 1, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kSecondRadio, 1072, true,
     InRecord<&ImageSettingsRecord::eco, isr::kEco>(), ToEngine<&PrintModeRecord::ecoMode>()},
    {"highlight", dm::kHighlight, 5, 1, 13, SettingCheck::kRecordDefault, SettingForm::kSame, SettingControl::kSlider, 1035, true,
     InRecord<&ImageSettingsRecord::highlight, isr::kHighlight>(), ToEngine<&PrintModeRecord::highlightLevel>()},
    {"maskLevel", dm::kMaskLevel, 3, 1, 5, SettingCheck::kZeroDefault, SettingForm::kSame, SettingControl::kSlider, 1050, true,
     InRecord<&ImageSettingsRecord::maskLevel, isr::kMaskLevel>(), ToEngine<&PrintModeRecord::maskIndex>()},
    {"inkVolume", dm::kInkVolumeInverted, 10, 1, 10, SettingCheck::kClamp, SettingForm::kTenMinus, SettingControl::kSlider, 1036, true,
     InRecord<&ImageSettingsRecord::inkVolume, isr::kInkVolume>(), ToEngine<&ImgProcessSettings::inkVolumeComplement>()},
    {"doublePrinting", dm::kDoublePrinting, 1, 0, 3, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kSlider, 1051, true,
     InRecord<&ImageSettingsRecord::doublePrinting, isr::kDoublePrinting>(), ToEngine<&ImgJobParams::doublePrinting>()},
    {"twoLayer", dm::kTwoLayerWhite, 0, 0, 1, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kCheck, 1061, true,
     InRecord<&ImageSettingsRecord::twoLayerWhite, isr::kTwoLayerWhite>(), ToEngine<&ImgProcessSettings::twoLayerWhite>()},
    {"twoLayerInterval", dm::kTwoLayerInterval, 20, 0, 60, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kSlider, 1062, true,
     InRecord<&ImageSettingsRecord::twoLayerInterval, isr::kTwoLayerInterval>(), ToEngine<&ImgProcessSettings::headerValue144>()},
    {"pause", dm::kPause, 0, 0, 1, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kCheck, 1077, true,
     InRecord<&ImageSettingsRecord::pause, isr::kPause>(), ToEngine<&ImgProcessSettings::whiteColourPause>()},
    {"pauseInterval", dm::kPauseInterval, 20, 0, 60, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kSlider, 1078, true,
     InRecord<&ImageSettingsRecord::pauseInterval, isr::kPauseInterval>(), ToEngine<&ImgProcessSettings::headerValue136>()},
    {"blackBackground", dm::kBlackBackground, 0, 0, 1, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kCheck, 1060, true,
     InRecord<&ImageSettingsRecord::blackBackground, isr::kBlackBackground>(), ToEngine<&ImgJobParams::blackBackground>()},
    {"multiPass", dm::kMultiPass, 0, 0, 1, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kCheck, 1063, true,
     InRecord<&ImageSettingsRecord::multiPass, isr::kMultiPass>(), ToEngine<&ImgJobParams::colourMultiPass>()},
}};

inline constexpr std::array<SettingRow, kAdvancedSettingCount> kAdvancedSettingRows{{
    {"transparentOn", dm::kTransparentOn, 0, 0, 1, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kCheck, 5, true,
     InRecord<&ImageSettingsRecord::transparentOn, isr::kTransparentOn>(), ToEngine<&ImgProcessSettings::keyColourOn>()},
    {"transparentColour", dm::kTransparentColour, 0, 0, 0xFFFFFF, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kCombo, 7, true,
     InRecord<&ImageSettingsRecord::transparentColour, isr::kTransparentColour>(), ToEngine<&ImgProcessSettings::keyColour>()},
    {"tolerance", dm::kTolerancePlusOne, 30, 0, 50, SettingCheck::kClamp, SettingForm::kPlusOne, SettingControl::kSlider, 11, true,
     InRecord<&ImageSettingsRecord::tolerance, isr::kTolerance>(), ToEngine<&ImgProcessSettings::keyTolerance>()},
    {"chokeWidth", dm::kChokeWidth, 2, 0, 10, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kSlider, 12, true,
     InRecord<&ImageSettingsRecord::chokeWidth, isr::kChokeWidth>(), ToEngine<&PrintModeRecord::outlineRadius1, &PrintModeRecord::outlineRadius2>()},
    {"minWhiteness", dm::kMinWhiteness, 1, 0, 6, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kSlider, 13, true,
     InRecord<&ImageSettingsRecord::minWhiteness, isr::kMinWhiteness>(), ToEngine<&PrintModeRecord::maskCeilingIndex>()},
    {"saturation", dm::kSaturation, 5, 0, 40, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kSlider, 14, true,
     InRecord<&ImageSettingsRecord::saturation, isr::kSaturation>(), ToEngine<&ImgProcessSettings::chromaLevel>()},
    {"brightness", dm::kBrightness, 5, 0, 40, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kSlider, 15, true,
     InRecord<&ImageSettingsRecord::brightness, isr::kBrightness>(), ToEngine<&ImgProcessSettings::toneLevel>()},
    {"contrast", dm::kContrast, 5, 0, 40, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kSlider, 16, true,
     InRecord<&ImageSettingsRecord::contrast, isr::kContrast>(), ToEngine<&ImgProcessSettings::improveLevel>()},
    {"balanceC", dm::kBalanceC, 0, -5, 5, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kSlider, 17, true,
     BalanceInRecord<0, isr::kBalanceC>(), ToEngine<&ImgProcessSettings::balanceC>()},
    {"balanceM", dm::kBalanceM, 0, -5, 5, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kSlider, 18, true,
     BalanceInRecord<1, isr::kBalanceM>(), ToEngine<&ImgProcessSettings::balanceM>()},
    {"balanceY", dm::kBalanceY, 0, -5, 5, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kSlider, 19, true,
     BalanceInRecord<2, isr::kBalanceY>(), ToEngine<&ImgProcessSettings::balanceY>()},
    {"balanceK", dm::kBalanceK, 0, -5, 5, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kSlider, 20, true,
     BalanceInRecord<3, isr::kBalanceK>(), ToEngine<&ImgProcessSettings::balanceK>()},
    {"uniDirectional", dm::kUniDirectional, 0, 0, 1, SettingCheck::kClamp, SettingForm::kSame, SettingControl::kCheck, 21, false,
     InRecord<&ImageSettingsRecord::uniDirectional, isr::kUniDirectional>(), ToEngine<&ImgJobParams::uniDirectional>()},
}};
// clang-format on

// What the advanced dialog keeps for itself: the transparent-colour list position and the
// custom colour, at their index in the dialog's record. They reach no record.
struct KeptRow {
    std::string_view name;
    Field devmode;
    std::int32_t def;
    int index;
};
inline constexpr KeptRow kAdvancedKeptRows[] = {
    {"position", dm::kTransparentIndex, 0, 6},
    {"customSelected", dm::kCustomSelected, 0, 8},
    {"customDefined", dm::kCustomDefined, 0, 9},
    {"customColour", dm::kCustomColour, 0, 10},
};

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

// clang-format off
inline constexpr std::array<PositionRow, kPositionSettingCount> kPositionRows{{
    {"platen", SettingControl::kCombo, 1006, 0, 0, 3, position_rows::LoadPlaten, position_rows::StorePlaten,
     [](ImageSettingsRecord& r, std::int32_t p) { r.platenIndex = PlatenIndexOfPosition(p); }, nullptr},
    {"height", SettingControl::kCombo, 1009, 0, position_rows::kHeightEntries, 0, position_rows::LoadHeight, position_rows::StoreHeight,
     [](ImageSettingsRecord& r, std::int32_t p) {
         r.platenHeightSet = p > 0 ? 1 : 0;
         r.platenHeightIndex = static_cast<std::uint8_t>(p > 0 ? p - 1 : 0);
     }, nullptr},
    {"ink", SettingControl::kCombo, 1069, 0, position_rows::kInkEntries, 0, position_rows::LoadInk, position_rows::StoreInk,
     position_rows::InkFromPage, position_rows::InkFromDevMode},
    {"resolution", SettingControl::kRadioGroup, kRadio1200, kRadio600, 0, kRadio1200,
     [](const OemPrivateDevMode& d, std::span<const std::int32_t>) { return RadioOfResolutionCode(ReadResolutionCode(d)); },
     [](OemPrivateDevMode& d, std::int32_t radio, std::span<const std::int32_t>) {
         WriteResolutionCode(d, ResolutionCodeOfRadio(radio, NoRadio::kHq));
     },
     [](ImageSettingsRecord& r, std::int32_t radio) {
         r.resolution = static_cast<std::uint8_t>(ResolutionCodeOfRadio(radio, NoRadio::kDefaultCode));
     },
     [](ImageSettingsRecord& r, const OemPrivateDevMode& d) { r.resolution = static_cast<std::uint8_t>(ReadResolutionCode(d)); }},
}};
// clang-format on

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

// The enums name the rows in order.
static_assert(Row(PageSetting::kInkVersion).name == "inkVersion" &&
              Row(PageSetting::kEco).name == "eco" &&
              Row(PageSetting::kHighlight).name == "highlight" &&
              Row(PageSetting::kMaskLevel).name == "maskLevel" &&
              Row(PageSetting::kInkVolume).name == "inkVolume" &&
              Row(PageSetting::kDoublePrinting).name == "doublePrinting" &&
              Row(PageSetting::kTwoLayer).name == "twoLayer" &&
              Row(PageSetting::kTwoLayerInterval).name == "twoLayerInterval" &&
              Row(PageSetting::kPause).name == "pause" &&
              Row(PageSetting::kPauseInterval).name == "pauseInterval" &&
              Row(PageSetting::kBlackBackground).name == "blackBackground" &&
              Row(PageSetting::kMultiPass).name == "multiPass");
static_assert(Row(AdvancedSetting::kTransparentOn).name == "transparentOn" &&
              Row(AdvancedSetting::kTransparentColour).name == "transparentColour" &&
              Row(AdvancedSetting::kTolerance).name == "tolerance" &&
              Row(AdvancedSetting::kChokeWidth).name == "chokeWidth" &&
              Row(AdvancedSetting::kMinWhiteness).name == "minWhiteness" &&
              Row(AdvancedSetting::kSaturation).name == "saturation" &&
              Row(AdvancedSetting::kBrightness).name == "brightness" &&
              Row(AdvancedSetting::kContrast).name == "contrast" &&
              Row(AdvancedSetting::kBalanceC).name == "balanceC" &&
              Row(AdvancedSetting::kBalanceM).name == "balanceM" &&
              Row(AdvancedSetting::kBalanceY).name == "balanceY" &&
              Row(AdvancedSetting::kBalanceK).name == "balanceK" &&
              Row(AdvancedSetting::kUniDirectional).name == "uniDirectional");
static_assert(std::size(kAdvancedKeptRows) == 4 &&
              Row(AdvancedKept::kPosition).name == "position" &&
              Row(AdvancedKept::kCustomSelected).name == "customSelected" &&
              Row(AdvancedKept::kCustomDefined).name == "customDefined" &&
              Row(AdvancedKept::kCustomColour).name == "customColour");
static_assert(std::all_of(kPositionRows.begin(), kPositionRows.end(),
                          [](const PositionRow& r) {
                              return r.entries == 0 || (r.reset >= 0 && r.reset < r.entries);
                          }),
              "Default's position is an entry of a fixed list");
static_assert(Row(PositionSetting::kPlaten).name == "platen" &&
              Row(PositionSetting::kHeight).name == "height" &&
              Row(PositionSetting::kInk).name == "ink" &&
              Row(PositionSetting::kResolution).name == "resolution");

// Every row, the page's first.
template <class F>
constexpr void ForEachSettingRow(F&& f) {
    for (const SettingRow& r : kPageSettingRows)
        f(r);
    for (const SettingRow& r : kAdvancedSettingRows)
        f(r);
}

}  // namespace drvcommon
