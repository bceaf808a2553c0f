// Resources compiled into a module beside its string tables: dialog templates (our compact
// control tables), bitmaps and icons by id, and binary resources by type and id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace hv::resources {

// What a template row creates; the UI layer maps each kind to one control class.
enum class ControlKind : std::uint8_t {
    Static,
    Picture,  // bitmap by resource id (the row's text holds no image; see ControlTemplate)
    GroupBox,
    PushButton,
    CheckBox,
    RadioButton,
    Edit,
    ComboDropDown,  // editable combo
    ComboDropList,  // list-only combo
    ListBox,
    Slider,
    ScrollBar,
    Progress,
    IpAddress,
    Panel,        // a scrollable area that hosts a child dialog
    ColorSwatch,  // a filled rectangle in one colour
    ListView,     // rows of text in columns, with a header
};

// Style bits of a template row, shared by every kind; each kind reads the bits that concern it.
namespace style {
inline constexpr std::uint32_t kHidden = 1u << 0;
inline constexpr std::uint32_t kDisabled = 1u << 1;
inline constexpr std::uint32_t kGroup = 1u << 2;  // starts a radio group / tab group
inline constexpr std::uint32_t kTabStop = 1u << 3;
inline constexpr std::uint32_t kDefault = 1u << 4;    // default push button (Enter)
inline constexpr std::uint32_t kOwnerDraw = 1u << 5;  // combo items drawn by the dialog
inline constexpr std::uint32_t kVertical = 1u << 6;   // slider or scroll bar
inline constexpr std::uint32_t kReadOnly = 1u << 7;
inline constexpr std::uint32_t kMultiline = 1u << 8;
inline constexpr std::uint32_t kPassword = 1u << 9;
inline constexpr std::uint32_t kNumber = 1u << 10;  // edit accepts digits only
inline constexpr std::uint32_t kSort = 1u << 11;    // combo and list box keep items sorted
inline constexpr std::uint32_t kBorder = 1u << 12;
inline constexpr std::uint32_t kCenter = 1u << 13;  // static text centred
inline constexpr std::uint32_t kRight = 1u << 14;   // static text right-aligned
inline constexpr std::uint32_t kAutoTicks = 1u << 15;
inline constexpr std::uint32_t kGridLines = 1u << 16;  // list view
inline constexpr std::uint32_t kFullRowSelect = 1u << 17;
inline constexpr std::uint32_t kHScroll = 1u << 18;  // a panel may scroll its content sideways
}  // namespace style

// One control of a dialog: rectangle in dialog units (x, y, width, height). For a Picture the
// `imageId` names the bitmap; for a Panel it names the child dialog template.
struct ControlTemplate {
    std::uint16_t id;
    ControlKind kind;
    std::int16_t x, y, cx, cy;
    std::uint32_t style;
    const char16_t* text;  // terminated; null means empty
    std::uint16_t imageId = 0;
};

// Dialog-level style bits.
namespace dialog_style {
inline constexpr std::uint32_t kCaption = 1u << 0;
inline constexpr std::uint32_t kSysMenu = 1u << 1;
inline constexpr std::uint32_t kResizable = 1u << 2;
inline constexpr std::uint32_t kMinimizeBox = 1u << 3;
inline constexpr std::uint32_t kMaximizeBox = 1u << 4;
inline constexpr std::uint32_t kAcceptFiles = 1u << 5;
inline constexpr std::uint32_t kChild = 1u << 6;  // a page or panel content, no frame
inline constexpr std::uint32_t kTopmost = 1u << 7;
}  // namespace dialog_style

struct DialogTemplate {
    std::uint16_t id;
    std::int16_t cx, cy;  // client size in dialog units
    std::uint32_t style;
    const char16_t* caption;
    std::int16_t pointSize;  // dialog font size in points (8 when 0)
    std::span<const ControlTemplate> controls;
};

// Raw bytes of one resource; well-known types are "BITMAP" and "ICON" (both BMP file bytes).
struct BinaryResource {
    const char* type;
    std::uint16_t id;
    std::span<const std::uint8_t> data;
};

inline constexpr std::string_view kBitmapType = "BITMAP";
inline constexpr std::string_view kIconType = "ICON";

struct ModuleAssets {
    const char* module;
    std::span<const DialogTemplate> dialogs;
    std::span<const BinaryResource> binaries;
};

const DialogTemplate* FindDialog(const ModuleAssets& module, std::uint32_t id);
const ControlTemplate* FindControl(const DialogTemplate& dialog, std::uint32_t id);
// The bytes of a resource of exactly that type (case-sensitive) and id.
std::optional<std::span<const std::uint8_t>> FindBinary(const ModuleAssets& module,
                                                        std::string_view type, std::uint32_t id);

// A decoded bitmap: bottom-up rows of 24-bit BGR, each row padded to a multiple of 4 bytes, as the
// drawing layer stretches them; `alpha` (top-down, one byte per pixel) only for 32-bit sources.
struct Bitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bits;
    std::vector<std::uint8_t> alpha;
};

enum class BitmapError { None, Truncated, NotBmp, Unsupported, TooLarge };

// Decodes an uncompressed 24- or 32-bit BMP file (bottom-up or top-down). Every offset and size is
// checked against the input; nothing is allocated before the pixel data is known to be present.
std::optional<Bitmap> DecodeBmp(std::span<const std::uint8_t> file, BitmapError* error = nullptr);

std::optional<Bitmap> LoadBitmap(const ModuleAssets& module, std::uint32_t id);
std::optional<Bitmap> LoadIcon(const ModuleAssets& module, std::uint32_t id);

}  // namespace hv::resources

// Declares the accessor of a module's assets (written by the module beside its templates).
#define HV_DECLARE_MODULE_ASSETS(symbol) const ::hv::resources::ModuleAssets& symbol()
// Declares the accessor that hvq9_binary_resources() generates for a list of files.
#define HV_DECLARE_BINARY_RESOURCES(symbol) \
    std::span<const ::hv::resources::BinaryResource> symbol()
