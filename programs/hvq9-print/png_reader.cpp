#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "picture.h"
#include "platform/bytes.h"
#include "platform/hex.h"
#include "platform/read_only_file.h"

namespace hv::unidrv::print {

namespace {

// Everything the decoder owns lives here, outside the frame that libpng may jump out of.
struct Decode {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char error[256] = {};
    std::vector<std::uint8_t> rgba;  // one decoded row

    ~Decode() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file)
            std::fclose(file);
    }
};

void OnError(png_structp png, png_const_charp message) {
    auto* d = static_cast<Decode*>(png_get_error_ptr(png));
    std::snprintf(d->error, sizeof d->error, "%s", message ? message : "invalid PNG data");
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// Over white: c' = c a + 255 (1 - a), in 8 bits with rounding; every `step`th pixel of the row.
void Composite(const std::uint8_t* rgba, std::size_t pixels, std::uint8_t* rgb,
               std::size_t step = 1) {
    for (std::size_t i = 0; i < pixels; i += step, rgba += 4 * step, rgb += 3 * step) {
        const unsigned a = rgba[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<std::uint8_t>((rgba[c] * a + 255u * (255u - a) + 127u) / 255u);
    }
}

// Deflate turns at most 1032 bytes into one (a 258-byte match in two bits): image data shorter
// than that share of the picture's bytes cannot hold the picture.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// A chunk's type as messages show it: its four letters, or its bytes in hex when it has others.
std::string ChunkName(const std::uint8_t* type) {
    const bool letters = std::all_of(type, type + 4, [](std::uint8_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (letters)
        return "chunk \"" + std::string(type, type + 4) + "\"";
    std::string s = "chunk";
    for (int i = 0; i < 4; ++i) {
        s += ' ';
        s += hv::HexDigit(type[i] >> 4u, hv::HexCase::Upper);
        s += hv::HexDigit(type[i], hv::HexCase::Upper);
    }
    return s;
}

// The least number of bytes the picture's rows take once inflated (filter bytes left out), from
// its header chunk's data; nothing where libpng refuses the header or the size anyway.
std::optional<std::uint64_t> LeastImageBytes(const std::uint8_t* ihdr) {
    const std::uint64_t pixels =
        std::uint64_t{hv::bytes::LoadBE32(ihdr)} * hv::bytes::LoadBE32(ihdr + 4);
    const unsigned depth = ihdr[8];
    unsigned channels = 0;
    switch (ihdr[9]) {
        case 0:
        case 3:
            channels = 1;
            break;
        case 2:
            channels = 3;
            break;
        case 4:
            channels = 2;
            break;
        case 6:
            channels = 4;
            break;
        default:
            return std::nullopt;
    }
    if (pixels > kMaxPicturePixels || depth == 0 || depth > 16)
        return std::nullopt;
    return pixels * channels * depth / 8;
}

// One pass over the chunk headers, from the signature to IEND, before libpng reads any chunk:
// libpng allocates what a chunk claims, so a claim past the end of the file is refused here, as
// are a file that ends before IEND and image data too short for the picture's size.
std::optional<std::string> ChunkProblem(std::FILE* file, std::uint64_t size) {
    std::uint64_t at = 8;
    std::uint64_t imageData = 0;
    std::optional<std::uint64_t> leastImageBytes;
    std::uint32_t width = 0, height = 0;
    for (;;) {
        std::uint8_t header[8 + 13];
        if (size - at < 8 || ::fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0 ||
            std::fread(header, 1, 8, file) != 8)
            return "the file ends before its last chunk (IEND): a truncated PNG";
        const std::uint32_t length = hv::bytes::LoadBE32(header);
        const std::uint64_t left = size - at - 8;
        if (std::uint64_t{length} + 4 > left) {
            return ChunkName(header + 4) + " at byte " + std::to_string(at) + " claims " +
                   std::to_string(length) + " bytes, but the file ends " + std::to_string(left) +
                   " bytes after its header: a truncated or damaged PNG";
        }
        const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
        if (at == 8 && type == "IHDR" && length == 13 &&
            std::fread(header + 8, 1, 13, file) == 13) {
            leastImageBytes = LeastImageBytes(header + 8);
            width = hv::bytes::LoadBE32(header + 8);
            height = hv::bytes::LoadBE32(header + 12);
        }
        if (type == "IDAT")
            imageData += length;
        if (type == "IEND")
            break;
        at += 12 + std::uint64_t{length};
    }
    if (leastImageBytes && *leastImageBytes > kMaxInflateRatio * imageData) {
        return "its image data of " + std::to_string(imageData) + " bytes cannot hold " +
               std::to_string(width) + " x " + std::to_string(height) + " pixels: a damaged PNG";
    }
    if (::fseeko(file, 8, SEEK_SET) != 0)
        return std::string(std::strerror(errno));
    return std::nullopt;
}

enum class Step { kOk, kTooLarge, kFailed };

// The only frame libpng jumps out of; it holds no object with a destructor.
Step Run(Decode& d, Picture& out) {
    if (setjmp(png_jmpbuf(d.png)))
        return Step::kFailed;
    png_init_io(d.png, d.file);
    png_set_sig_bytes(d.png, 8);
    png_read_info(d.png, d.info);
    const png_uint_32 w = png_get_image_width(d.png, d.info);
    const png_uint_32 h = png_get_image_height(d.png, d.info);
    if (std::uint64_t{w} * h > kMaxPicturePixels)
        return Step::kTooLarge;

    // Any colour type and depth to 8-bit RGBA: palettes and low depths expanded, transparency
    // chunks to alpha, 16 bits scaled, grey to RGB, an opaque alpha added where there is none.
    png_set_expand(d.png);
    png_set_scale_16(d.png);
    png_set_gray_to_rgb(d.png);
    png_set_add_alpha(d.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    if (png_get_rowbytes(d.png, d.info) != std::size_t{w} * 4) {
        std::snprintf(d.error, sizeof d.error, "unexpected row layout");
        return Step::kFailed;
    }

    out.width = static_cast<std::int32_t>(w);
    out.height = static_cast<std::int32_t>(h);
    out.rgb.resize(std::size_t{w} * h * 3);
    const std::size_t rowBytes = std::size_t{w} * 4;
    d.rgba.resize(rowBytes);
    if (passes > 1) {
        // Each pass writes only its own pixels of a row into the buffer (libpng's "sparkle"
        // form), so one row of RGBA is enough: those pixels go straight into the picture, and no
        // whole-picture RGBA copy is ever held beside it.
        for (int pass = 0; pass < passes; ++pass) {
            const std::size_t first = PNG_PASS_START_COL(pass);
            const std::size_t step = std::size_t{1} << PNG_PASS_COL_SHIFT(pass);
            for (png_uint_32 y = 0; y < h; ++y) {
                png_read_row(d.png, d.rgba.data(), nullptr);
                if (!PNG_ROW_IN_INTERLACE_PASS(y, pass) || first >= w)
                    continue;
                Composite(d.rgba.data() + 4 * first, w - first,
                          out.rgb.data() + std::size_t{w} * 3 * y + 3 * first, step);
            }
        }
    } else {
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(d.png, d.rgba.data(), nullptr);
            Composite(d.rgba.data(), w, out.rgb.data() + std::size_t{w} * 3 * y);
        }
    }
    png_read_end(d.png, nullptr);
    return Step::kOk;
}

}  // namespace

bool ReadPng(const std::filesystem::path& file, Picture& out, std::string* why) {
    const auto fail = [&](std::string text) {
        if (why)
            *why = std::move(text);
        out = {};
        return false;
    };
    // Opened without waiting, so that a pipe put in the picture's place cannot hold the reader.
    hv::ReadOnlyFile opened(file);
    switch (opened.problem()) {
        case hv::FileProblem::kNone:
            break;
        case hv::FileProblem::kMissing:
            return fail("no such file");
        case hv::FileProblem::kNotRegular:
            return fail("not a regular file");
        default:
            return fail(std::strerror(opened.error() != 0 ? opened.error() : EIO));
    }
    const std::uint64_t size = *opened.RegularSize();
    Decode d;
    hv::UniqueFd fd = opened.Release();
    d.file = ::fdopen(fd.get(), "rb");
    if (d.file == nullptr)
        return fail(std::strerror(errno));
    fd.Release();  // the stream owns it now
    png_byte signature[8] = {};
    if (std::fread(signature, 1, 8, d.file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return fail("not a PNG file");
    if (auto problem = ChunkProblem(d.file, size))
        return fail(std::move(*problem));
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, OnError, OnWarning);
    if (d.png)
        d.info = png_create_info_struct(d.png);
    if (d.png == nullptr || d.info == nullptr)
        return fail("out of memory");
    // Only the chunks the picture is made of are read into memory; text, colour profiles and
    // suggested palettes are skipped unread.
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    try {
        switch (Run(d, out)) {
            case Step::kOk:
                return true;
            case Step::kTooLarge:
                return fail("larger than 2^28 pixels");
            case Step::kFailed:
                return fail(std::string("invalid PNG: ") + d.error);
        }
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
    return fail("invalid PNG");
}

}  // namespace hv::unidrv::print
