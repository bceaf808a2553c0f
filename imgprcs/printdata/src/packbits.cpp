/*
 * PackBits run-length coding of one row. The encoder writes literal runs, whose control byte is
 * the count minus one (0 to 127), and repeats, whose control byte is 257 minus the count taken as
 * a byte; it looks for runs of three or more equal bytes eight positions at a time. The decoder
 * reverses this into a buffer the caller sizes. Neither side allocates. Both stop at the first
 * byte that would not fit: the encoder then returns no value, and the decoder returns a status
 * with the counts it reached.
 */
#include "imgprcs/packbits.h"

#include <bit>
#include <cstring>

namespace imgprcs {
namespace {

// Reads eight bytes as a little-endian word on any host, so countr_zero divided by 8 gives the
// offset of the first differing byte.
std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    return v;  // byte k of the value is p[k]
}

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// First position p in [from, last] with in[p] == in[p+1] == in[p+2], or `none`.
std::size_t FindRunStart(const std::uint8_t* in, std::size_t from, std::size_t last,
                         std::size_t none) {
    std::size_t p = from;
    // Word scan while three overlapping 8-byte loads stay inside the input (last + 2 is its end).
    while (p + 7 <= last) {
        const std::uint64_t a = Load64(in + p);
        const std::uint64_t b = Load64(in + p + 1);
        const std::uint64_t c = Load64(in + p + 2);
        // z has a zero byte k exactly where in[p+k], in[p+k+1] and in[p+k+2] are equal. The next
        // line is the zero-byte test; its lowest set bit always marks the first such byte, because
        // borrows only make false marks above a true one.
        const std::uint64_t z = (a ^ b) | (b ^ c);
        const std::uint64_t zero = (z - kOnes) & ~z & kHighs;
        if (zero != 0) {
            return p + static_cast<std::size_t>(std::countr_zero(zero) / 8);
        }
        p += 8;
    }
    // Covers the up to seven positions the word scan cannot reach; each test reads up to in[last +
    // 2].
    for (; p <= last; ++p) {
        if (in[p] == in[p + 1] && in[p + 1] == in[p + 2]) {
            return p;
        }
    }
    return none;
}

// End of the run of bytes equal to in[from - 1] that goes on at `from`.
std::size_t RunEnd(const std::uint8_t* in, std::size_t from, std::size_t n) {
    // Needs from >= 1. The byte is copied into all eight lanes, so one XOR compares eight input
    // bytes, and the lowest nonzero byte of diff is the first mismatch. Example: in = 5 5 5 5 7
    // with from 3 ends at 4.
    const std::uint64_t pattern = kOnes * in[from - 1];
    std::size_t j = from;
    while (j + 8 <= n) {
        const std::uint64_t diff = Load64(in + j) ^ pattern;
        if (diff != 0) {
            return j + static_cast<std::size_t>(std::countr_zero(diff) / 8);
        }
        j += 8;
    }
    while (j < n && in[j] == in[from - 1]) {
        ++j;
    }
    return j;
}

}  // namespace

std::optional<std::size_t> PackBitsEncode(std::span<const std::uint8_t> input,
                                          std::span<std::uint8_t> output) {
    const std::uint8_t* in = input.data();
    std::uint8_t* out = output.data();
    const std::size_t n = input.size();
    const std::size_t cap = output.size();
    std::size_t o = 0;
    std::size_t control = 0;  // position of the open literal run's control byte
    std::size_t literal = 0;  // bytes in the open literal run

    // Writes the open literal run's control byte into the slot reserved for it once its length is
    // known; 3 bytes give 2.
    const auto close_literal = [&] {
        if (literal != 0) {
            out[control] = static_cast<std::uint8_t>(literal - 1);
            literal = 0;
        }
    };
    // Appends in[from, to) to literal runs of at most 128 bytes.
    const auto add_literals = [&](std::size_t from, std::size_t to) -> bool {
        while (from < to) {
            if (literal == 128) {
                close_literal();
            }
            if (literal == 0) {
                // A control slot is reserved only when the first byte of a new literal run is
                // about to go out. Failing checks return false without closing the open run, so
                // the output is partial.
                if (o >= cap) {
                    return false;
                }
                control = o++;
            }
            std::size_t take = to - from;
            if (take > 128 - literal) {
                take = 128 - literal;
            }
            if (take > cap - o) {
                return false;
            }
            if (take <= 4) {  // the usual case between the runs of a sparse row
                for (std::size_t k = 0; k < take; ++k) {
                    out[o + k] = in[from + k];
                }
            } else {
                std::memcpy(out + o, in + from, take);
            }
            o += take;
            literal += take;
            from += take;
        }
        return true;
    };

    std::size_t i = 0;
    // The n >= 3 test keeps n - 3 from wrapping for rows of 0 to 2 bytes; those go whole to
    // add_literals below.
    while (n >= 3 && i <= n - 3) {
        // A run right here is the common case after the end of another run.
        const std::size_t run =
            in[i] == in[i + 1] && in[i + 1] == in[i + 2] ? i : FindRunStart(in, i + 1, n - 3, n);
        if (run != i && !add_literals(i, run)) {
            return std::nullopt;
        }
        if (run == n) {
            // No run is left, and every remaining byte was added as literals, so the row ends
            // here.
            return close_literal(), o;
        }
        close_literal();
        const std::uint8_t value = in[run];
        // The first three bytes of the run are known to be equal, so its end is searched from run
        // + 3.
        const std::size_t end = RunEnd(in, run + 3, n);
        std::size_t rest = end - run;
        // 127-byte repeats while more than 127 remain, then the rest.
        if (rest > 127) {
            // Example: a run of 300 gives pairs = 299 / 127 = 2, so 0x82 (127 repeats) is written
            // twice and 46 remain. A run of 128 leaves 1, written as control 0, which decodes as a
            // one-byte literal of the same value.
            const std::size_t pairs = (rest - 1) / 127;
            if (2 * pairs > cap - o) {
                return std::nullopt;
            }
            for (std::size_t k = 0; k < pairs; ++k) {
                out[o++] = 0x82;
                out[o++] = value;
            }
            rest -= pairs * 127;
        }
        if (2 > cap - o) {
            return std::nullopt;
        }
        // One minus the count, taken as a byte: 46 gives 0xD3, which the decoder turns back into
        // 257 - 211 = 46.
        out[o++] = static_cast<std::uint8_t>(1 - static_cast<int>(rest));
        out[o++] = value;
        i = end;
    }
    if (!add_literals(i, n)) {
        return std::nullopt;
    }
    close_literal();
    return o;
}

PackBitsDecoded PackBitsDecode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                               PackBitsControl80 control80) {
    PackBitsDecoded r;
    std::size_t i = 0;
    std::size_t o = 0;
    // On failure, consumed is the offset of the control byte that failed and produced is the
    // number of bytes written before it.
    const auto fail = [&](PackBitsStatus s) {
        r.status = s;
        r.consumed = i;
        r.produced = o;
        return r;
    };
    while (i < in.size()) {
        const std::uint8_t c = in[i];
        if (c < 0x80) {
            // Literal: the control byte plus one bytes follow it. Both the input and the output
            // room are checked before copying.
            const std::size_t count = std::size_t{c} + 1;
            if (count > in.size() - i - 1) {
                return fail(PackBitsStatus::kTruncated);
            }
            if (count > out.size() - o) {
                return fail(PackBitsStatus::kOverflow);
            }
            std::memcpy(out.data() + o, in.data() + i + 1, count);
            o += count;
            i += 1 + count;
            continue;
        }
        // 0x80 is rejected, or skipped as a one-byte no-op, or under any other setting read as a
        // repeat of 257 - 128 = 129 bytes.
        if (c == 0x80) {
            if (control80 == PackBitsControl80::kReject) {
                return fail(PackBitsStatus::kBadControl);
            }
            if (control80 == PackBitsControl80::kSkip) {
                ++i;
                continue;
            }
        }
        const std::size_t count = 257 - std::size_t{c};
        if (in.size() - i < 2) {
            return fail(PackBitsStatus::kTruncated);
        }
        if (count > out.size() - o) {
            return fail(PackBitsStatus::kOverflow);
        }
        std::memset(out.data() + o, in[i + 1], count);
        o += count;
        i += 2;
    }
    // All input is used: consumed equals in.size() and the status keeps its default.
    r.consumed = i;
    r.produced = o;
    return r;
}

}  // namespace imgprcs
