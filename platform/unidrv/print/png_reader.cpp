#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "picture.h"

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
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return fail("no such file");
    Decode d;
    d.file = std::fopen(file.c_str(), "rb");
    if (d.file == nullptr)
        return fail(std::strerror(errno));
    png_byte signature[8] = {};
    if (std::fread(signature, 1, 8, d.file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return fail("not a PNG file");
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, OnError, OnWarning);
    if (d.png)
        d.info = png_create_info_struct(d.png);
    if (d.png == nullptr || d.info == nullptr)
        return fail("out of memory");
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
