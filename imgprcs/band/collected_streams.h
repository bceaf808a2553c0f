// The engine's output streams gathered as the render side gathers them: padding to four bytes on
// request, the temporary streams copied into stream 0 on a flush; and the band header of a
// 24-bit picture. For callers that print through the engine into memory (the table generators).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "HVQ9ImgPrcs.h"

namespace imgprcs::band {

struct CollectedStreams {
    std::array<std::vector<std::uint8_t>, 4> s;

    // The engine's write callback; `context` is the CollectedStreams.
    static std::int32_t Write(const void* data, std::uint32_t length, void* context,
                              std::int32_t pad, std::int32_t stream, std::int32_t flush) {
        auto* self = static_cast<CollectedStreams*>(context);
        if (stream < 0 || stream > 3) {
            return -1;
        }
        auto& out = self->s[static_cast<std::size_t>(stream)];
        if (flush != 0) {
            self->s[0].insert(self->s[0].end(), out.begin(), out.end());
            out.clear();
            return 0;
        }
        const auto* p = static_cast<const std::uint8_t*>(data);
        out.insert(out.end(), p, p + length);
        if (pad != 0) {
            out.resize((out.size() + 3) & ~std::size_t{3}, 0);
        }
        return 0;
    }
};

inline BandInfoHeader RgbBandHeader(int width, int height) {
    BandInfoHeader h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    return h;
}

}  // namespace imgprcs::band
