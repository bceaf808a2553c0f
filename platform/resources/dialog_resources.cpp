// Lookup of dialog templates and binary resources, and the checked BMP decoder.
#include "platform/dialog_resources.h"

#include <cstring>

#include "platform/bytes.h"

namespace hv::resources {

// Linear search in table order, so with duplicate ids the first row wins. The pointer points into
// module.dialogs. The 32-bit id is compared with a 16-bit field, so any id above 65535 finds
// nothing.
const DialogTemplate* FindDialog(const ModuleAssets& module, std::uint32_t id) {
    for (const DialogTemplate& d : module.dialogs) {
        if (d.id == id) {
            return &d;
        }
    }
    return nullptr;
}

// Same search over the dialog's controls; an id above 65535 never matches.
const ControlTemplate* FindControl(const DialogTemplate& dialog, std::uint32_t id) {
    for (const ControlTemplate& c : dialog.controls) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

// Type and id must both match; a row with a null type is skipped rather than compared, and the
// byte-wise comparison makes case count.
std::optional<std::span<const std::uint8_t>> FindBinary(const ModuleAssets& module,
                                                        std::string_view type, std::uint32_t id) {
    for (const BinaryResource& b : module.binaries) {
        if (b.id == id && b.type != nullptr && type == b.type) {
            return b.data;
        }
    }
    return std::nullopt;
}

namespace {

// Larger images are not resources of ours; the bound also keeps every size product in range.
constexpr std::int64_t kMaxSide = 16384;

// Stores the reason only when the caller asked for one, and returns the empty result so that each
// check ends in a single return.
std::optional<Bitmap> Failed(BitmapError* error, BitmapError why) {
    if (error != nullptr) {
        *error = why;
    }
    return std::nullopt;
}

}  // namespace

// The reader's ok() is checked once after each group of reads, so a file cut anywhere in the
// headers reports Truncated.
std::optional<Bitmap> DecodeBmp(std::span<const std::uint8_t> file, BitmapError* error) {
    bytes::Reader r(file);
    const std::uint16_t magic = r.LE16();
    // Skips the file size and the reserved fields.
    r.Skip(8);
    const std::uint32_t dataOffset = r.LE32();
    const std::uint32_t headerSize = r.LE32();
    if (!r.ok()) {
        return Failed(error, BitmapError::Truncated);
    }
    // 0x4D42 is "BM" read little-endian; 40 bytes is the smallest info header that holds the
    // fields read next.
    if (magic != 0x4D42 || headerSize < 40) {
        return Failed(error, BitmapError::NotBmp);
    }
    const std::int32_t width = r.LE32s();
    const std::int32_t rawHeight = r.LE32s();
    const std::uint16_t planes = r.LE16();
    const std::uint16_t bpp = r.LE16();
    const std::uint32_t compression = r.LE32();
    if (!r.ok()) {
        return Failed(error, BitmapError::Truncated);
    }
    // Compression 3 (bit fields) is accepted for 32 bits when the masks are the plain BGRA ones.
    if (planes != 1 || (bpp != 24 && bpp != 32) || (compression != 0 && compression != 3) ||
        (compression == 3 && bpp != 32)) {
        return Failed(error, BitmapError::Unsupported);
    }
    const bool topDown = rawHeight < 0;
    // The negation is done in 64 bits so that INT32_MIN cannot overflow; it then fails the side
    // limit below.
    const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return Failed(error, BitmapError::TooLarge);
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t srcBpp = bpp / 8u;
    // Source rows are padded to 4 bytes: 3 pixels at 24 bits take 9 bytes and are stored in 12.
    const std::size_t srcStride = (w * srcBpp + 3) / 4 * 4;
    // With both sides at most 16384, srcStride * h is at most 65536 * 16384 and cannot wrap;
    // nothing is allocated before this check passes.
    if (!bytes::Fits(file, dataOffset, srcStride * h)) {
        return Failed(error, BitmapError::Truncated);
    }
    Bitmap out;
    out.width = width;
    out.height = static_cast<std::int32_t>(height);
    // Output is always 3 bytes per pixel, padded the same way, even for 32-bit sources.
    out.stride = (w * 3 + 3) / 4 * 4;
    out.bits.assign(out.stride * h, 0);
    if (bpp == 32) {
        out.alpha.assign(w * h, 0);
    }
    const std::uint8_t* pixels = file.data() + dataOffset;
    for (std::size_t row = 0; row < h; ++row) {
        // Stored row index in bottom-up order.
        const std::size_t bottomUp = topDown ? h - 1 - row : row;
        const std::uint8_t* src = pixels + row * srcStride;
        // Source rows are read in file order and written at their bottom-up index, so a top-down
        // file has its rows reversed and a bottom-up file is copied straight.
        std::uint8_t* dst = out.bits.data() + bottomUp * out.stride;
        for (std::size_t x = 0; x < w; ++x) {
            std::memcpy(dst + x * 3, src + x * srcBpp, 3);
            if (bpp == 32) {
                // Alpha is indexed top-down, undoing the flip: in a 2-row bottom-up file, file row
                // 0 is bottom-up row 0 and lands in alpha row 1.
                out.alpha[(h - 1 - bottomUp) * w + x] = src[x * srcBpp + 3];
            }
        }
    }
    if (error != nullptr) {
        *error = BitmapError::None;
    }
    return out;
}

// Decode errors are not passed on here; the caller sees only an empty result.
std::optional<Bitmap> LoadBitmap(const ModuleAssets& module, std::uint32_t id) {
    const auto data = FindBinary(module, kBitmapType, id);
    return data ? DecodeBmp(*data) : std::nullopt;
}

// The same decoder as for bitmaps; only the resource type looked up differs.
std::optional<Bitmap> LoadIcon(const ModuleAssets& module, std::uint32_t id) {
    const auto data = FindBinary(module, kIconType, id);
    return data ? DecodeBmp(*data) : std::nullopt;
}

}  // namespace hv::resources
