/*
 * Builds the image-settings record either from a DEVMODE or from page selections, using the
 * position and setting row tables to copy each field. The record is then normalised to drop
 * combinations the chosen ink, film and resolution clear. After that, film is taken from the
 * advanced block. Encode and decode walk the same field list to move between the record and its
 * fixed byte layout. Print-time factor, whiteness and mask percent are looked up in tables indexed
 * by resolution code, highlight and mask level, with the default used for any value outside a
 * table.
 */
#include "driver/common/image_settings.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "driver/common/platens.h"
#include "driver/common/resolution.h"
#include "driver/common/setting_rows.h"

namespace drvcommon {

namespace {

constexpr std::int32_t kDefaultResolution = kDefaultResolutionCode;
constexpr std::int32_t kDefaultHighlight = Row(PageSetting::kHighlight).def;
constexpr std::int32_t kDefaultMaskLevel = Row(PageSetting::kMaskLevel).def;
constexpr std::size_t kResolutionRows = 6;
constexpr std::size_t kHighlightColumns = 14;

// Indexed by mask level. For example, level 4 gives 30.
constexpr std::int32_t kMaskPercent[] = {20, 0, 10, 20, 30, 40};
// Indexed by highlight. The film table is used when the film flag is set.
constexpr std::int32_t kWhitenessStandard[kHighlightColumns] = {0,   200, 250, 300, 350, 400, 450,
                                                                500, 550, 600, 650, 700, 750, 800};
constexpr std::int32_t kWhitenessFilm[kHighlightColumns] = {0,   50,  75,  100, 125, 150, 175,
                                                            200, 225, 250, 275, 300, 325, 350};
// Both tables are indexed by resolution code. kPasses adds a highlight column, and kBasePasses
// gives the colour passes before multi-pass doubles them.
constexpr std::int32_t kBasePasses[kResolutionRows] = {2, 4, 3, 2, 4, 6};
constexpr std::int32_t kPasses[kResolutionRows][kHighlightColumns] = {
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {4, 4, 4, 4, 4, 4, 5, 5, 6, 6, 8, 8, 8, 8},
    {3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}, {2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8},
    {4, 4, 4, 4, 4, 4, 5, 5, 6, 6, 8, 8, 8, 8}, {6, 6, 6, 6, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12},
};

// A value as a table row or column: the field's default when it lies outside the table.
std::size_t RowOf(std::int32_t value, std::size_t rows, std::int32_t fallback) {
    // For example, RowOf(7, 6, 4) and RowOf(-1, 6, 4) both give 4. The fallback itself must lie
    // inside the table.
    return value >= 0 && static_cast<std::size_t>(value) < rows
               ? static_cast<std::size_t>(value)
               : static_cast<std::size_t>(fallback);
}

bool Film(const ImageSettingsRecord& r) {
    return r.film != 0;
}
std::uint8_t Byte(std::int32_t v) {
    // Keeps only the low 8 bits of the value.
    return static_cast<std::uint8_t>(v);
}

// A setting as the record takes it from the DEVMODE.
std::int64_t FromStored(std::int32_t stored, SettingForm form, SettingCheck check, std::int32_t def,
                        std::int32_t high) {
    if (check != SettingCheck::kClamp && (stored < 0 || stored > high)) {
        return def;
    }
    return FromDevModeForm(form, stored);
}

void FillFromDevMode(ImageSettingsRecord& r, std::string_view documentName,
                     const OemPrivateDevMode& d) {
    r.SetDocumentName(documentName);
    // Position rows without a DEVMODE hook are skipped here.
    for (const PositionRow& row : kPositionRows) {
        if (row.fromDevMode != nullptr) {
            row.fromDevMode(r, d);
        }
    }
    ForEachSettingRow([&](const SettingRow& row) {
        // Every setting row reads its DEVMODE slot, checks it against the row's range and writes
        // it into the record field.
        row.record.set(r, FromStored(d.Value(row.devmode), row.form, row.check, row.def, row.high));
    });
    // The DEVMODE's transfer settings reach the engine; without them a transfer job could
    // never be made or used.
    const std::int32_t transfer = d.I32(dm::kTransferMode);
    // Any other transfer mode leaves the record's transfer fields as constructed.
    if (transfer == 1 || transfer == 2) {
        r.transferMode = Byte(transfer);
        r.SetTransferPath(d.Text(dm::kTransferPath));
    }
}

// Page values are matched to rows by position, so the row arrays and the selection arrays must
// keep the same order.
void FillFromPage(ImageSettingsRecord& r, const PageSelections& p) {
    for (std::size_t i = 0; i < kPositionSettingCount; ++i) {
        kPositionRows[i].fromPage(r, p.positions.values[i]);
    }
    for (std::size_t i = 0; i < kPageSettingCount; ++i) {
        kPageSettingRows[i].record.set(r, p.values.values[i]);
    }
    for (const SettingRow& row : kAdvancedSettingRows) {
        // Advanced values are indexed by each row's control, not by the row's order.
        row.record.set(r, p.advanced[static_cast<std::size_t>(row.control)]);
    }
}

}  // namespace

PageValues DefaultPageValues() {
    PageValues v{};
    for (std::size_t i = 0; i < kPageSettingCount; ++i)
        v.values[i] = kPageSettingRows[i].def;
    return v;
}

std::string_view ImageSettingsRecord::DocumentName() const {
    // The document name may fill the whole array with no terminator. The transfer path keeps its
    // last byte for a NUL.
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
    // Value-initialised, so kZero fields and the tails of short texts stay zero.
    ImageSettingsBytes b{};
    for (const ImageSettingsField& f : isr::kAll) {
        switch (f.kind) {
            case FieldKind::kZero:
                break;
            case FieldKind::kNumber:
                StoreValue(b, f.field, f.get(r));
                break;
            case FieldKind::kBytes:
                std::memcpy(&b[f.field.offset], f.chars(r).data(), f.field.size);
                break;
            case FieldKind::kText: {
                // Up to the first NUL, at most one byte short of the field.
                const std::span<const char> c = f.chars(r).first(f.field.size - 1);
                const auto n =
                    static_cast<std::size_t>(std::find(c.begin(), c.end(), '\0') - c.begin());
                StoreText(b, f.field, {c.data(), n});
                break;
            }
        }
    }
    return b;
}

std::optional<ImageSettingsRecord> DecodeImageSettings(std::span<const std::uint8_t> b) {
    // Any size other than the fixed record size is rejected with no fields read.
    if (b.size() != kImageSettingsSize) {
        return std::nullopt;
    }
    ImageSettingsRecord r;
    for (const ImageSettingsField& f : isr::kAll) {
        switch (f.kind) {
            case FieldKind::kZero:
                break;
            case FieldKind::kNumber:
                f.set(r, LoadValue(b, f.field));
                break;
            case FieldKind::kBytes:
                std::memcpy(f.setChars(r).data(), &b[f.field.offset], f.field.size);
                break;
            case FieldKind::kText: {
                // A text without its NUL is cut to leave room for one.
                const std::string_view text = LoadText(b, f.field);
                const std::span<char> to = f.setChars(r);
                // Zeroing the whole field first leaves the copied text terminated.
                std::fill(to.begin(), to.end(), '\0');
                std::copy(text.begin(), text.end(), to.begin());
                break;
            }
        }
    }
    return r;
}

// Order matters. The film step may lower the resolution code to 1, and the final check then sees
// the resolution as it was after that step.
void NormaliseImageSettings(ImageSettingsRecord& r) {
    const bool film = Film(r);
    // Choke width and eco apply only to colour plus white ink.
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
    // Transparency is reset for inks without white. Non-film white inks get ink volume 10 and no
    // double printing.
    if (r.inkMode != kWhiteInkOnly && r.inkMode != kColourWhiteInk) {
        r.transparentOn = 0;
        r.transparentColour = 0xFFFFFF;
    } else if (!film) {
        r.inkVolume = 10;
        r.doublePrinting = 0;
    }
    // Runs last, so it also catches the resolution as the film step left it.
    if (!HighResolution(r.resolution)) {
        r.twoLayerWhite = 0;
        r.pause = 0;
        r.multiPass = 0;
        r.uniDirectional = 0;
        r.doublePrinting = 0;
    }
}

std::int32_t PrintTimeFactor(const ImageSettingsRecord& r) {
    // Resolution codes outside the table fall back to the default code.
    const std::size_t code = RowOf(r.resolution, kResolutionRows, kDefaultResolution);
    if (Film(r)) {
        if (r.multiPass != 0) {
            return 16;
        }
        // On film, multi-pass gives 16. Otherwise code 5 gives 12, code 4 gives 8 and any other
        // code gives 4.
        return code == 5 ? 12 : (code == 4 ? 8 : 4);
    }
    // Two-layer white prints the passes of highlight 0; the caller's record is not changed.
    const std::size_t highlight =
        r.twoLayerWhite != 0 ? 0 : RowOf(r.highlight, kHighlightColumns, kDefaultHighlight);
    // For example, code 1 with highlight 6 gives e = 5 and g = 4. Colour plus white without pause
    // or two-layer then returns max(4, 5) = 5. With two-layer, e becomes kPasses[1][0] = 4, so the
    // result is g + e = 8.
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
    // Inks without white count only the colour passes.
    return g;
}

std::int32_t WhitenessPercent(const ImageSettingsRecord& r) {
    // Inks without white have no whiteness.
    if (r.inkMode != kWhiteInkOnly && r.inkMode != kColourWhiteInk) {
        return 0;
    }
    const std::size_t highlight = RowOf(r.highlight, kHighlightColumns, kDefaultHighlight);
    // For example, highlight 5 gives 400 on the standard table and highlight 9 gives 250 on the
    // film table.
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
    // Film is set after normalisation, from the advanced block alone, so it replaces whatever the
    // fill left.
    r.film = AdvancedBlockFilm(devmode) ? kFilmFlag : 0;
    return r;
}

// Takes the DEVMODE path, with the document name carried in the render source.
ImageSettingsRecord BuildImageSettingsRecordFromDevMode(std::string_view documentName,
                                                        const OemPrivateDevMode& devmode) {
    return BuildImageSettingsRecord(devmode, RenderSource{documentName});
}

}  // namespace drvcommon
