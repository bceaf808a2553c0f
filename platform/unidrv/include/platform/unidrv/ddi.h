// The drawing calls (DDI) a render plug-in may hook: their indexes and signatures in one list,
// and the enable data through which the plug-in hands its hooks over and finds the core's own.
#pragma once

#include <cstdint>

#include "platform/unidrv/device.h"

namespace hv::unidrv {

// Drawing objects the calls pass along; the host's surfaces carry no content, so they stay opaque.
struct Brush;
struct Clip;
struct Xlate;
struct Path;
struct LineAttrs;
struct Xform;
struct Font;
struct Str;
struct ColourAdjust;
struct Blend;
// Like the other forward-declared types, Vertex is incomplete here. So DrvGradientFill's vertices
// cannot be indexed or sized without its definition; only the pointer passes through.
struct Vertex;
// Both coordinates are signed 32-bit and start at zero, so a default Point is the origin.
// DrvNextBand and DrvStartBanding take a writable Point* rather than a const one.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
// A default Rect has all four edges at zero. Nothing in this header orders left before right or
// top before bottom.
struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// X(index, name, result, parameters): every call a plug-in may hook. The first Surface* or
// DevObj* parameter leads to the device (DevObjOf).
#define HVQ9_DDI_FUNCTIONS(X)                                                                    \
    X(12, DrvRealizeBrush, Bool,                                                                 \
      (Brush * brush, Surface * target, Surface * pattern, Surface * mask, Xlate * xlate,        \
       std::uint32_t hatch))                                                                     \
    X(13, DrvDitherColor, std::uint32_t,                                                         \
      (DevObj * devobj, std::uint32_t mode, std::uint32_t rgb, std::uint32_t * dither))          \
    X(19, DrvCopyBits, Bool,                                                                     \
      (Surface * dst, Surface * src, Clip * clip, Xlate * xlate, const Rect* dstRect,            \
       const Point* srcPoint))                                                                   \
    X(18, DrvBitBlt, Bool,                                                                       \
      (Surface * dst, Surface * src, Surface * mask, Clip * clip, Xlate * xlate,                 \
       const Rect* dstRect, const Point* srcPoint, const Point* maskPoint, Brush* brush,         \
       const Point* brushOrigin, std::uint32_t rop4))                                            \
    X(20, DrvStretchBlt, Bool,                                                                   \
      (Surface * dst, Surface * src, Surface * mask, Clip * clip, Xlate * xlate,                 \
       ColourAdjust * adjust, const Point* halftoneOrigin, const Rect* dstRect,                  \
       const Rect* srcRect, const Point* maskPoint, std::uint32_t mode))                         \
    X(23, DrvTextOut, Bool,                                                                      \
      (Surface * surface, Str * str, Font * font, Clip * clip, const Rect* extra,                \
       const Rect* opaque, Brush* fore, Brush* back, const Point* origin, std::uint32_t mix))    \
    X(14, DrvStrokePath, Bool,                                                                   \
      (Surface * surface, Path * path, Clip * clip, Xform * xform, Brush * brush,                \
       const Point* brushOrigin, LineAttrs* attrs, std::uint32_t mix))                           \
    X(15, DrvFillPath, Bool,                                                                     \
      (Surface * surface, Path * path, Clip * clip, Brush * brush, const Point* brushOrigin,     \
       std::uint32_t mix, std::uint32_t options))                                                \
    X(16, DrvStrokeAndFillPath, Bool,                                                            \
      (Surface * surface, Path * path, Clip * clip, Xform * xform, Brush * stroke,               \
       LineAttrs * attrs, Brush * fill, const Point* brushOrigin, std::uint32_t mix,             \
       std::uint32_t options))                                                                   \
    X(17, DrvPaint, Bool,                                                                        \
      (Surface * surface, Clip * clip, Brush * brush, const Point* brushOrigin,                  \
       std::uint32_t mix))                                                                       \
    X(31, DrvLineTo, Bool,                                                                       \
      (Surface * surface, Clip * clip, Brush * brush, std::int32_t x1, std::int32_t y1,          \
       std::int32_t x2, std::int32_t y2, const Rect* bounds, std::uint32_t mix))                 \
    X(33, DrvStartPage, Bool, (Surface * surface))                                               \
    X(32, DrvSendPage, Bool, (Surface * surface))                                                \
    X(24, DrvEscape, std::uint32_t,                                                              \
      (Surface * surface, std::uint32_t escape, std::uint32_t inSize, const void* in,            \
       std::uint32_t outSize, void* out))                                                        \
    X(35, DrvStartDoc, Bool,                                                                     \
      (Surface * surface, const char16_t* documentName, std::uint32_t jobId))                    \
    X(34, DrvEndDoc, Bool, (Surface * surface, std::uint32_t flags))                             \
    X(58, DrvNextBand, Bool, (Surface * surface, Point * origin))                                \
    X(57, DrvStartBanding, Bool, (Surface * surface, Point * origin))                            \
    X(26, DrvQueryFont, const void*,                                                             \
      (DevObj * devobj, std::uintptr_t file, std::uint32_t face, std::uintptr_t * id))           \
    X(27, DrvQueryFontTree, const void*,                                                         \
      (DevObj * devobj, std::uintptr_t file, std::uint32_t face, std::uint32_t mode,             \
       std::uintptr_t * id))                                                                     \
    X(28, DrvQueryFontData, std::int32_t,                                                        \
      (DevObj * devobj, Font * font, std::uint32_t mode, std::uint32_t glyph, void* glyphData,   \
       void* out, std::uint32_t outSize))                                                        \
    X(53, DrvQueryAdvanceWidths, Bool,                                                           \
      (DevObj * devobj, Font * font, std::uint32_t mode, const std::uint32_t* glyphs,            \
       void* widths, std::uint32_t count))                                                       \
    X(47, DrvFontManagement, std::uint32_t,                                                      \
      (Surface * surface, Font * font, std::uint32_t mode, std::uint32_t inSize, const void* in, \
       std::uint32_t outSize, void* out))                                                        \
    X(37, DrvGetGlyphMode, std::uint32_t, (DevObj * devobj, Font * font))                        \
    X(69, DrvStretchBltROP, Bool,                                                                \
      (Surface * dst, Surface * src, Surface * mask, Clip * clip, Xlate * xlate,                 \
       ColourAdjust * adjust, const Point* halftoneOrigin, const Rect* dstRect,                  \
       const Rect* srcRect, const Point* maskPoint, std::uint32_t mode, Brush* brush,            \
       std::uint32_t rop4))                                                                      \
    X(70, DrvPlgBlt, Bool,                                                                       \
      (Surface * dst, Surface * src, Surface * mask, Clip * clip, Xlate * xlate,                 \
       ColourAdjust * adjust, const Point* brushOrigin, const Point* dstCorners,                 \
       const Rect* srcRect, const Point* maskPoint, std::uint32_t mode))                         \
    X(74, DrvTransparentBlt, Bool,                                                               \
      (Surface * dst, Surface * src, Clip * clip, Xlate * xlate, const Rect* dstRect,            \
       const Rect* srcRect, std::uint32_t transparentColour, std::uint32_t reserved))            \
    X(71, DrvAlphaBlend, Bool,                                                                   \
      (Surface * dst, Surface * src, Clip * clip, Xlate * xlate, const Rect* dstRect,            \
       const Rect* srcRect, Blend* blend))                                                       \
    X(68, DrvGradientFill, Bool,                                                                 \
      (Surface * surface, Clip * clip, Xlate * xlate, const Vertex* vertices,                    \
       std::uint32_t vertexCount, const void* mesh, std::uint32_t meshCount, const Rect* bounds, \
       const Point* ditherOrigin, std::uint32_t mode))

// Function indexes (kDrvBitBlt == 18, ...) and pointer types (PfnDrvBitBlt, ...).
#define HVQ9_DDI_INDEX(index, name, result, params) inline constexpr std::uint32_t k##name = index;
// The parenthesised parameter list follows result(*) directly, so each entry becomes a function
// pointer type. For DrvStartPage this gives PfnDrvStartPage = Bool(*)(Surface* surface). The
// parameter names pasted along with the types are allowed and have no effect.
#define HVQ9_DDI_TYPE(index, name, result, params) using Pfn##name = result(*) params;
// Each expansion walks the entries in list order, which is not index order (19 comes before 18).
// The constants and types do not depend on that order. Both the index constant, for instance
// kDrvStartPage = 33, and the Pfn type of a call come from its one entry, so the two cannot
// disagree.
HVQ9_DDI_FUNCTIONS(HVQ9_DDI_INDEX)
HVQ9_DDI_FUNCTIONS(HVQ9_DDI_TYPE)
#undef HVQ9_DDI_INDEX
#undef HVQ9_DDI_TYPE

// Number of calls in the list, and one past the highest index a table may hold.
#define HVQ9_DDI_COUNT_ONE(index, name, result, params) +1
inline constexpr std::uint32_t kDdiFunctionCount = 0 HVQ9_DDI_FUNCTIONS(HVQ9_DDI_COUNT_ONE);
#undef HVQ9_DDI_COUNT_ONE
// The count above expands to 0 +1 +1 ..., one +1 per entry, 29 in all. The indexes run from 12 to
// 74 with gaps, and every one of them stays below this limit. So a table indexed by DDI index fits
// in 100 slots, most of them empty.
inline constexpr std::uint32_t kDdiIndexLimit = 100;

// A function of any DDI signature, stored in a table; cast back to its Pfn type to call it.
using DdiFunction = void (*)();
// Any of the Pfn types converts to the one stored type. A round trip through FromDdi with the same
// Pfn type gives back the original pointer, as the language guarantees for reinterpret_cast
// between function pointer types.
template <class F>
DdiFunction ToDdi(F f) {
    return reinterpret_cast<DdiFunction>(f);
}
// F cannot be deduced from the argument, so callers name it, e.g. FromDdi<PfnDrvBitBlt>(f). It
// must be the Pfn type of the entry's index, since calling through any other function type is
// undefined behaviour. Nothing here checks the match.
template <class F>
F FromDdi(DdiFunction f) {
    return reinterpret_cast<F>(f);
}

// One slot of a table: the DDI index a function answers and the function itself, stored as
// DdiFunction whatever its signature.
struct DrvFnEntry {
    // Zero is no index of the list, whose lowest is 12, so a default entry matches no listed call.
    std::uint32_t index = 0;
    // Null here makes FindDdi return null for the index, the same answer as an index missing from
    // the table.
    DdiFunction function = nullptr;
};

// A table of DDI functions: the plug-in's hooks (EnableDriver) or the core's own (EnablePDEV).
struct DrvEnableData {
    // Travels with the table; FindDdi does not consult it.
    std::uint32_t engineVersion = 0;
    // How many entries `entries` points at. FindDdi reads none at or beyond it, so it must not
    // exceed the array's length.
    std::uint32_t count = 0;
    // The table only points at the entries and does not own them, so they must stay alive as long
    // as lookups go through it. Null makes FindDdi see an empty table whatever count holds.
    const DrvFnEntry* entries = nullptr;
};

inline constexpr std::uint32_t kDdiEngineVersion = 0x10000;
// The capability EnablePDEV adds to DevInfo::graphicsCaps.
inline constexpr std::uint32_t kGraphicsCapsPlugInBands = 0x02000000;

// The function for `index` in a table, or null.
inline DdiFunction FindDdi(const DrvEnableData& table, std::uint32_t index) {
    // A linear scan in table order, up to count entries. With two entries for one index the first
    // wins, and a null entries pointer or a zero count ends the loop at once.
    for (std::uint32_t i = 0; i < table.count && table.entries; ++i) {
        if (table.entries[i].index == index)
            return table.entries[i].function;
    }
    // Null covers both an index absent from the table and one listed with a null function. The two
    // cannot be told apart from the result.
    return nullptr;
}

}  // namespace hv::unidrv
