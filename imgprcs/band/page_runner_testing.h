// Test helper: a page through the engine's stages, every stream collected as the render side
// collects it (padding on request, temporary streams copied into stream 0 on flush).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "HVQ9ImgPrcs.h"
#include "collected_streams.h"

namespace bandtest {

// The collected streams with a writer that fails after a number of calls (>= 0).
struct Streams : imgprcs::band::CollectedStreams {
    int failAfter = -1;
    int calls = 0;

    static std::int32_t Write(const void* data, std::uint32_t length, void* context,
                              std::int32_t pad, std::int32_t stream, std::int32_t flush) {
        auto* self = static_cast<Streams*>(context);
        if (stream < 0 || stream > 3) {
            return -1;
        }
        if (self->failAfter >= 0 && self->calls++ >= self->failAfter) {
            return -1;
        }
        return CollectedStreams::Write(data, length, static_cast<CollectedStreams*>(self), pad,
                                       stream, flush);
    }
};

// A picture with flat areas, gradients and white margins, 3 bytes per pixel.
inline std::vector<std::uint8_t> TestImage(int width, int height) {
    std::vector<std::uint8_t> img(static_cast<std::size_t>(width * height * 3), 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &img[static_cast<std::size_t>((y * width + x) * 3)];
            if (x < width / 8 || y < height / 10) {
                continue;  // white margin
            }
            if (x < width / 2) {
                p[0] = 200, p[1] = 30, p[2] = 40;  // flat red
            } else {
                p[0] = static_cast<std::uint8_t>(x * 255 / width);
                p[1] = static_cast<std::uint8_t>(y * 255 / height);
                p[2] = static_cast<std::uint8_t>((x + y) % 256);
            }
        }
    }
    return img;
}

inline BandInfoHeader Header(int width, int height) {
    return imgprcs::band::RgbBandHeader(width, height);
}

}  // namespace bandtest
