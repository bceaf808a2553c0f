// LUT file, weight table and tetrahedral interpolation.
#include "imgprcs/colour/lut.h"

#include <algorithm>
#include <new>
#include <utility>

#include "file_io.h"
#include "imgprcs/colour/colour_codes.h"
#include "imgprcs/driver_files.h"
#include "lut_tables.h"
#include "platform/bytes.h"

namespace imgprcs::colour {

namespace detail {

namespace {

// Weights proportional to 16 - f1, f1 - f2, f2 - f3 and f3 scaled to 43690; a value halfway
// between two integers is stored as the lower one.
std::uint16_t ScaledWeight(int parts) {
    // Rounds 43690 x parts / 16 to the nearest integer: the added 7 lifts remainders 9 to 15 to
    // the next integer, and 8 stays down. Parts 1 gives 2730.625, stored as 2731; parts 2 gives
    // 5461.25, stored as 5461.
    return static_cast<std::uint16_t>((43690 * parts + 7) / 16);
}

// Fills the weights of the tetrahedron that holds each fraction triple, 0 to 16 per axis, and the
// per-axis tables that turn a byte into a cell and a fraction; every weight set sums to at most
// 43690.
InterpTables Build() {
    InterpTables t{};
    // Corner bit patterns (red 4, green 2, blue 1) in the stored corner order.
    constexpr std::array<int, 8> kCornerBits = {0b000, 0b010, 0b001, 0b011,
                                                0b100, 0b110, 0b101, 0b111};
    for (int fr = 0; fr <= 16; ++fr) {
        for (int fg = 0; fg <= 16; ++fg) {
            for (int fb = 0; fb <= 16; ++fb) {
                // Sorting the fractions downward picks the tetrahedron: the path from corner 000
                // steps first along the largest axis, then along the second. The stable sort keeps
                // red before green before blue on ties, so equal fractions always give the same
                // tetrahedron.
                std::array<std::pair<int, int>, 3> axes = {
                    std::pair{fr, 0b100}, std::pair{fg, 0b010}, std::pair{fb, 0b001}};
                std::stable_sort(axes.begin(), axes.end(),
                                 [](const auto& a, const auto& b) { return a.first > b.first; });
                const int f1 = axes[0].first, f2 = axes[1].first, f3 = axes[2].first;
                // The four corners on that path are the origin, the largest axis alone, the
                // largest two axes, and 111; they are always distinct.
                const std::array<int, 4> bits = {0, axes[0].second, axes[0].second | axes[1].second,
                                                 0b111};
                // Barycentric parts in sixteenths; because the fractions are sorted, none is
                // negative and they sum to 16.
                const std::array<int, 4> parts = {16 - f1, f1 - f2, f2 - f3, f3};
                std::array<std::uint16_t, 4> w{};
                std::uint32_t sum = 0;
                for (std::size_t i = 0; i < 4; ++i) {
                    w[i] = ScaledWeight(parts[i]);
                    sum += w[i];
                }
                // Rounding several weights up could pass 43690: take one back from the weight
                // rounded up the most until the sum fits.
                while (sum > 43690) {
                    std::size_t most = 0;
                    int excess = -1;
                    for (std::size_t i = 0; i < 4; ++i) {
                        // Ties go to the lowest index, since only a strictly larger error moves
                        // most. Example: fractions 2, 1, 0 give parts 14, 1, 1, 0 and weights
                        // 38229, 2731, 2731, 0, which sum to 43691; the errors are 4, 6, 6, 0, so
                        // weight 1 drops to 2730.
                        const int e = 16 * w[i] - 43690 * parts[i];  // 16 x rounding error
                        if (e > excess) {
                            excess = e;
                            most = i;
                        }
                    }
                    --w[most];
                    --sum;
                }
                const int at = NodeIndex(fr, fg, fb);
                TetraWeights& e = t.weights[static_cast<std::size_t>(at)];
                FastWeights& fast = t.fast[static_cast<std::size_t>(at)];
                // Corners off the path keep weight 0, and each path corner receives exactly one
                // weight.
                e.corner = {};
                std::uint32_t divisor = 0;
                for (std::size_t i = 0; i < 4; ++i) {
                    for (std::size_t c = 0; c < 8; ++c) {
                        if (kCornerBits[c] == bits[i]) {
                            e.corner[c] = static_cast<std::uint16_t>(e.corner[c] + w[i]);
                        }
                    }
                    // The divisor is the real sum after adjustment, and it can fall below 43690
                    // when weights round down, as with parts 2 stored as 5461.
                    divisor += w[i];
                    // Each weight splits into two 16-bit halves that add back to it, with the
                    // rounded-down half low: 2731 becomes 1365 and 1366.
                    fast.pair[i] = static_cast<std::uint32_t>(w[i] / 2) |
                                   (static_cast<std::uint32_t>(w[i] - w[i] / 2) << 16);
                    // Only the two middle corners differ between tetrahedra. Their node offsets
                    // are kept once as they are and once multiplied by the five-output node
                    // stride.
                    if (i == 1 || i == 2) {
                        const int offset = NodeIndex(bits[i] >> 2, (bits[i] >> 1) & 1, bits[i] & 1);
                        fast.middle[i - 1] = static_cast<std::uint16_t>(offset);
                        fast.middleFive[i - 1] = static_cast<std::uint16_t>(offset * NodeStride(5));
                    }
                }
                e.divisor = static_cast<std::uint16_t>(divisor);
                fast.magic = fast.magicAgain = MagicFor(divisor);
            }
        }
    }
    // Node strides of the 17-node grid: red 17 x 17, green 17, blue 1.
    constexpr std::array<int, 3> kStride = {289, 17, 1};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        for (int v = 0; v < 256; ++v) {
            // Byte v lies in cell v / 16 at fraction v % 16. The exception is 255, which goes to
            // cell 15 at fraction 16 so that it lands exactly on the last node. Both numbers are
            // multiplied by the axis stride and packed low and high. Example: green 37 gives cell
            // 2 and fraction 5, stored as 34 | 85 << 16.
            const int i = v == 255 ? 15 : v / 16;
            const int f = v == 255 ? 16 : v % 16;
            t.axis[axis][static_cast<std::size_t>(v)] =
                static_cast<std::uint32_t>(i * kStride[axis]) |
                (static_cast<std::uint32_t>(f * kStride[axis]) << 16);
        }
    }
    return t;
}

}  // namespace

const InterpTables& Tables() {
    // Built on the first call. The language makes that initialisation run once even with
    // concurrent callers, and the object is never deleted, so the reference stays valid until the
    // program ends.
    static const InterpTables* tables = new InterpTables(Build());
    return *tables;
}

}  // namespace detail

const TetraWeights& WeightsAt(int fr, int fg, int fb) {
    // Fractions outside 0 to 16 are clamped to the grid edge, not rejected.
    return detail::Tables().weights[static_cast<std::size_t>(
        NodeIndex(std::clamp(fr, 0, 16), std::clamp(fg, 0, 16), std::clamp(fb, 0, 16)))];
}

namespace {

constexpr std::string_view kLutType = "Zarnim LUT File";

}  // namespace

std::int32_t ColorLut::Open(std::string_view path, std::int32_t whiteInk, std::int32_t offTables,
                            std::unique_ptr<ColorLut>& out) {
    // Cleared first, so every failure return leaves out empty.
    out.reset();
    std::int32_t code = 0;
    UniqueFile file = OpenDriverFile(path, kErrLutOpen, code);
    if (!file) {
        return code;
    }
    std::array<std::uint8_t, kLutHeaderBytes> header{};
    // The header field at byte 32 must match the layout asked for: 3 for white ink with five
    // outputs, 2 for four outputs. A file of the other kind fails with the header error.
    const std::int32_t kind = whiteInk != 0 ? 3 : 2;
    if (ReadUpTo(file.get(), header) != header.size() || !TypeTextIs(header, kLutType) ||
        static_cast<std::int32_t>(hv::bytes::LoadLE32(&header[32])) != kind) {
        return kErrLutHeader;
    }
    // The nothrow allocation turns lack of memory into an error code, while the vector resizes
    // below report theirs through bad_alloc.
    std::unique_ptr<ColorLut> lut(new (std::nothrow) ColorLut);
    if (!lut) {
        return kErrLutNoMemory;
    }
    lut->outputs_ = kind == 3 ? 5 : 4;
    // The off-tables flag can only hold for five-output LUTs.
    lut->offFive_ = kind == 3 && offTables != 0;
    const std::size_t values =
        static_cast<std::size_t>(kLutNodes) * static_cast<std::size_t>(lut->outputs_);
    std::vector<std::uint8_t> raw;
    try {
        // Each value takes two little-endian bytes; nodes follow one another, each with its
        // outputs together.
        raw.resize(values * 2);
        lut->nodes_.resize(values);
    } catch (const std::bad_alloc&) {
        return kErrLutNodeMemory;
    }
    // A file shorter than the node data is rejected, and bytes beyond it are never read.
    if (ReadUpTo(file.get(), raw) != raw.size()) {
        return kErrLutShort;
    }
    for (std::size_t i = 0; i < values; ++i) {
        const std::uint16_t v = hv::bytes::LoadLE16(&raw[2 * i]);
        if (v > kLutMaxValue) {
            return kErrLutShort;  // a node past full ink would reach past the curve tables
        }
        lut->nodes_[i] = v;
    }
    try {
        lut->Pack();
    } catch (const std::bad_alloc&) {
        return kErrLutNodeMemory;
    }
    // out is set only after every node has been read and checked and the packed copy has been
    // built.
    out = std::move(lut);
    return kOk;
}

std::unique_ptr<ColorLut> ColorLut::FromNodes(std::span<const std::uint16_t> nodes, int outputs,
                                              bool offFive) {
    // Returns null when the output count, the node count or any value is wrong, where SetNodes
    // would clamp. Unlike Open, a failed allocation here throws.
    if ((outputs != 4 && outputs != 5) ||
        nodes.size() != static_cast<std::size_t>(kLutNodes) * static_cast<std::size_t>(outputs) ||
        std::any_of(nodes.begin(), nodes.end(), [](std::uint16_t v) { return v > kLutMaxValue; })) {
        return nullptr;
    }
    std::unique_ptr<ColorLut> lut(new ColorLut);
    lut->outputs_ = outputs;
    lut->offFive_ = outputs == 5 && offFive;
    lut->nodes_.assign(nodes.begin(), nodes.end());
    lut->Pack();
    return lut;
}

void ColorLut::SetNodes(std::span<const std::uint16_t> nodes) {
    // A span of another size is ignored without notice. Values above the maximum are clamped, not
    // rejected, and the packed copy is then rebuilt so that interpolation sees them.
    if (nodes.size() != nodes_.size()) {
        return;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes_[i] = std::min(nodes[i], kLutMaxValue);
    }
    Pack();
}

void ColorLut::Pack() {
    // Copies the nodes into fixed-stride slots sized by NodeStride, zero-filled, with kNodePadding
    // extra entries after the last node.
    const std::size_t stride = static_cast<std::size_t>(detail::NodeStride(outputs_));
    packed_.assign(static_cast<std::size_t>(kLutNodes) * stride + detail::kNodePadding, 0);
    for (std::size_t n = 0; n < static_cast<std::size_t>(kLutNodes); ++n) {
        std::copy_n(
            nodes_.begin() + static_cast<std::ptrdiff_t>(n * static_cast<std::size_t>(outputs_)),
            outputs_, packed_.begin() + static_cast<std::ptrdiff_t>(n * stride));
        if (outputs_ == 5) {
            // Five-output nodes repeat their fifth value in slot 5.
            packed_[n * stride + 5] = packed_[n * stride + 4];
        }
    }
}

void ColorLut::Interpolate(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                           std::uint16_t* out) const {
    // The output count picks the template instance, and out must have room for that many values.
    if (outputs_ == 4) {
        detail::InterpolatePacked<4>(detail::Tables(), packed_.data(), r, g, b, out);
    } else {
        detail::InterpolatePacked<5>(detail::Tables(), packed_.data(), r, g, b, out);
    }
}

void ColorLut::ConvertLine(const std::uint8_t* rgb, std::uint16_t* const* planes,
                           std::int32_t count, std::int32_t start) const {
    // No 24-bit key can reach 0xFFFFFFFF, so the first pixel always interpolates; after that, runs
    // of equal pixels reuse v.
    std::uint32_t previous = 0xFFFFFFFFu;  // no pixel yet
    std::uint16_t v[5] = {};
    const bool five = outputs_ == 5;
    for (std::int32_t x = 0; x < count; ++x) {
        const std::uint8_t* p = rgb + 3 * static_cast<std::size_t>(x);
        const std::uint32_t key = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        if (key != previous) {
            previous = key;
            // In five-output LUTs the colour FE FE FE skips interpolation: the first four outputs
            // are 0 and the fifth is full.
            if (five && key == 0xFEFEFEu) {
                v[0] = v[1] = v[2] = v[3] = 0;
                v[4] = kLutMaxValue;
            } else if (five) {
                detail::InterpolatePacked<5>(detail::Tables(), packed_.data(), p[0], p[1], p[2], v);
            } else {
                detail::InterpolatePacked<4>(detail::Tables(), packed_.data(), p[0], p[1], p[2], v);
            }
        }
        // Input is read from pixel 0 but written from index start on. planes must hold outputs_
        // pointers, each valid up to start + count.
        const std::size_t at = static_cast<std::size_t>(start + x);
        for (int o = 0; o < outputs_; ++o) {
            planes[o][at] = v[o];
        }
    }
}

}  // namespace imgprcs::colour
