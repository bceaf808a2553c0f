// The image-settings record both plug-ins derive from their settings (739 bytes, byte-packed):
// its fields, its byte form, normalisation, the print-time factor and the whiteness percent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "driver/common/printer_settings.h"
#include "driver/common/private_devmode.h"
#include "driver/common/record_layout.h"
#include "driver/common/resolution.h"

namespace drvcommon {

inline constexpr std::size_t kImageSettingsSize = 739;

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

// One field of the byte form: its name, its place and the member that holds it. A number keeps
// the member's value (a 1-byte field its low byte); the document name is the member's bytes as
// they are, the transfer path a terminated text; a zero field has no member.
enum class FieldKind : std::uint8_t { kZero, kNumber, kBytes, kText };
struct ImageSettingsField {
    std::string_view name;
    Field field;
    FieldKind kind = FieldKind::kZero;
    std::int64_t (*get)(const ImageSettingsRecord&) = nullptr;
    void (*set)(ImageSettingsRecord&, std::int64_t) = nullptr;
    std::span<const char> (*chars)(const ImageSettingsRecord&) = nullptr;
    std::span<char> (*setChars)(ImageSettingsRecord&) = nullptr;
};

namespace isr {
template <auto Member>
using MemberType = std::remove_cvref_t<decltype(std::declval<ImageSettingsRecord&>().*Member)>;

template <auto Member, Field F>
constexpr ImageSettingsField Number(std::string_view name) {
    using T = MemberType<Member>;
    static_assert(std::is_integral_v<T> && sizeof(T) == F.size,
                  "the member is as wide as its field");
    return {.name = name,
            .field = F,
            .kind = FieldKind::kNumber,
            .get = [](const ImageSettingsRecord& r) -> std::int64_t { return r.*Member; },
            .set = [](ImageSettingsRecord& r, std::int64_t v) { r.*Member = static_cast<T>(v); }};
}
// One colour's balance (cyan, magenta, yellow, black).
template <std::size_t Ink, Field F>
constexpr ImageSettingsField Balance(std::string_view name) {
    static_assert(F.size == 4 && Ink < 4);
    return {.name = name,
            .field = F,
            .kind = FieldKind::kNumber,
            .get = [](const ImageSettingsRecord& r) -> std::int64_t { return r.balance[Ink]; },
            .set = [](ImageSettingsRecord& r,
                      std::int64_t v) { r.balance[Ink] = static_cast<std::int32_t>(v); }};
}
template <auto Member, Field F, FieldKind Kind>
constexpr ImageSettingsField Chars(std::string_view name) {
    static_assert(sizeof(MemberType<Member>) == F.size, "the member is as wide as its field");
    return {
        .name = name,
        .field = F,
        .kind = Kind,
        .chars = [](const ImageSettingsRecord& r) -> std::span<const char> { return r.*Member; },
        .setChars = [](ImageSettingsRecord& r) -> std::span<char> { return r.*Member; }};
}
constexpr ImageSettingsField Zero(std::string_view name, Field f) {
    return {.name = name, .field = f};
}

using R = ImageSettingsRecord;
using enum FieldKind;
// The record's fields in byte order; a setting's row finds its field by the setting's name.
inline constexpr ImageSettingsField kAll[] = {
    Zero("reserved0", {0, 260}),
    Number<&R::copies, Field{260, 4}>("copies"),
    Chars<&R::documentName, Field{264, 128}, kBytes>("documentName"),
    Number<&R::film, Field{392, 1}>("film"),
    Number<&R::platenIndex, Field{393, 1}>("platenIndex"),
    Number<&R::platenHeightSet, Field{394, 4}>("platenHeightSet"),
    Number<&R::platenHeightIndex, Field{398, 1}>("platenHeightIndex"),
    Number<&R::inkMode, Field{399, 1}>("inkMode"),
    Number<&R::whiteInkVersion, Field{400, 1}>("whiteInkVersion"),
    Number<&R::resolution, Field{401, 1}>("resolution"),
    Number<&R::eco, Field{402, 4}>("eco"),
    Number<&R::highlight, Field{406, 1}>("highlight"),
    Number<&R::maskLevel, Field{407, 1}>("maskLevel"),
    Number<&R::inkVolume, Field{408, 1}>("inkVolume"),
    Number<&R::doublePrinting, Field{409, 1}>("doublePrinting"),
    Number<&R::twoLayerWhite, Field{410, 4}>("twoLayerWhite"),
    Number<&R::twoLayerInterval, Field{414, 1}>("twoLayerInterval"),
    Number<&R::pause, Field{415, 4}>("pause"),
    Number<&R::pauseInterval, Field{419, 1}>("pauseInterval"),
    Number<&R::blackBackground, Field{420, 4}>("blackBackground"),
    Number<&R::multiPass, Field{424, 4}>("multiPass"),
    Number<&R::transparentOn, Field{428, 4}>("transparentOn"),
    Number<&R::transparentColour, Field{432, 4}>("transparentColour"),
    Number<&R::tolerance, Field{436, 1}>("tolerance"),
    Number<&R::minWhiteness, Field{437, 1}>("minWhiteness"),
    Number<&R::chokeWidth, Field{438, 1}>("chokeWidth"),
    Number<&R::saturation, Field{439, 1}>("saturation"),
    Number<&R::brightness, Field{440, 1}>("brightness"),
    Number<&R::contrast, Field{441, 1}>("contrast"),
    Balance<0, Field{442, 4}>("balanceC"),
    Balance<1, Field{446, 4}>("balanceM"),
    Balance<2, Field{450, 4}>("balanceY"),
    Balance<3, Field{454, 4}>("balanceK"),
    Number<&R::uniDirectional, Field{458, 4}>("uniDirectional"),
    Number<&R::transferMode, Field{462, 1}>("transferMode"),
    Chars<&R::transferPath, Field{463, 260}, kText>("transferPath"),
    Zero("reserved723", {723, 16}),
};
static_assert(Tiles(kAll, 0, kImageSettingsSize), "image-settings record fields");

// The field of that name; naming none fails the build where a row asks for it.
constexpr const ImageSettingsField& Named(std::string_view name) {
    for (const ImageSettingsField& f : kAll) {
        if (f.name == name) {
            return f;
        }
    }
    throw "no image-settings field of that name";
}
}  // namespace isr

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
