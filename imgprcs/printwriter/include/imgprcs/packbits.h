// The PackBits row codec of the print data, shared by the writer, the checker and every reader.
// The encoder's output is fixed to the byte: readers and stored jobs compare against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace imgprcs {

// Worst-case encoded size of n bytes (all literal runs of 128).
constexpr std::size_t PackBitsMaxEncodedSize(std::size_t n) {
    return n + (n + 127) / 128;
}

// Encodes `in` into `out`. Repeats of 3 or more equal bytes become repeat runs of at most 127
// (a longer run is split into 127s and a rest, which is a 1-byte literal or a 2-byte repeat);
// everything else goes into literal runs of 1 to 128 bytes. Returns the encoded size, or nothing
// as soon as the output would not fit into `out` (the caller then keeps the row unencoded).
std::optional<std::size_t> PackBitsEncode(std::span<const std::uint8_t> in,
                                          std::span<std::uint8_t> out);

// What a decoder does with the control byte 0x80, which the encoder never emits.
enum class PackBitsControl80 {
    kReject,     // a format error (the checker)
    kSkip,       // a no-op, as classic PackBits readers take it
    kRepeat129,  // 257 - 0x80 = 129 copies of the next byte
};

enum class PackBitsStatus {
    kComplete,
    kTruncated,   // a run announces more bytes than the input holds
    kOverflow,    // the decoded bytes would not fit into the output
    kBadControl,  // control 0x80 under kReject
};

struct PackBitsDecoded {
    PackBitsStatus status = PackBitsStatus::kComplete;
    std::size_t produced = 0;  // bytes written to the output
    std::size_t consumed = 0;  // input bytes read
};

// Decodes all of `in` into `out`; never reads or writes past either span.
PackBitsDecoded PackBitsDecode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                               PackBitsControl80 control80 = PackBitsControl80::kReject);

}  // namespace imgprcs
