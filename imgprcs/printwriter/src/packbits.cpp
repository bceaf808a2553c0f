#include "imgprcs/packbits.h"

#include <bit>
#include <cstring>

namespace imgprcs {
namespace {

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    return v;  // byte k of the value is p[k]
}

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;

// Bit k set when in[p + k] == in[p + k + 1] == in[p + k + 2], for k = 0 to 7; needs p + 10
// input bytes.
std::uint64_t Triples8(const std::uint8_t* at) {
    const std::uint64_t a = Load64(at);
    const std::uint64_t b = Load64(at + 1);
    const std::uint64_t c = Load64(at + 2);
    const std::uint64_t z = (a ^ b) | (b ^ c);
    const std::uint64_t zero = ~(((z & kLow7) + kLow7) | z | kLow7);  // 0x80 where z's byte is 0
    return ((zero >> 7) * 0x0102040810204080ULL) >> 56;               // gather the eight flags
}

// Where runs of three equal bytes start, 64 positions per word, computed a word at a time as
// the encoder walks the row. Positions past n - 3 never start a run.
class TripleMap {
  public:
    TripleMap(const std::uint8_t* in, std::size_t n) : in_(in), n_(n) {}

    // First position >= from that starts a triple (set) or does not (clear); `none` if none.
    std::size_t NextSet(std::size_t from, std::size_t none) { return Next(from, none, false); }
    std::size_t NextClear(std::size_t from) { return Next(from, n_, true); }

  private:
    std::uint64_t Word(std::size_t block) {
        if (block != cached_) {
            cached_ = block;
            bits_ = 0;
            const std::size_t base = block * 64;
            for (std::size_t k = 0; k < 64; k += 8) {
                const std::size_t p = base + k;
                if (p + 10 <= n_) {
                    bits_ |= Triples8(in_ + p) << k;
                    continue;
                }
                for (std::size_t j = p; j < base + 64 && j + 3 <= n_; ++j) {
                    if (in_[j] == in_[j + 1] && in_[j + 1] == in_[j + 2]) {
                        bits_ |= std::uint64_t{1} << (j - base);
                    }
                }
                break;
            }
        }
        return bits_;
    }

    std::size_t Next(std::size_t from, std::size_t none, bool clear) {
        std::size_t block = from / 64;
        std::uint64_t w = Word(block);
        w = (clear ? ~w : w) & (~std::uint64_t{0} << (from % 64));
        while (w == 0) {
            ++block;
            if (block * 64 >= n_) {
                return none;
            }
            w = Word(block);
            w = clear ? ~w : w;
        }
        const std::size_t p = block * 64 + static_cast<std::size_t>(std::countr_zero(w));
        return p < n_ ? p : none;
    }

    const std::uint8_t* in_;
    std::size_t n_;
    std::size_t cached_ = SIZE_MAX;
    std::uint64_t bits_ = 0;
};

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
            if (take <= 8 && from + 8 <= n && o + 8 <= cap) {
                std::memcpy(out + o, in + from, 8);  // the short literals of a sparse row
            } else {
                std::memcpy(out + o, in + from, take);
            }
            o += take;
            literal += take;
            from += take;
        }
        return true;
    };

    TripleMap triples(in, n);
    std::size_t i = 0;
    while (i < n) {
        // Runs start only where three bytes remain; everything else joins the literal runs.
        const std::size_t run = n >= 3 && i <= n - 3 ? triples.NextSet(i, n) : n;
        if (run != i && !add_literals(i, run)) {
            return std::nullopt;
        }
        if (run == n) {
            break;
        }
        close_literal();
        const std::uint8_t value = in[run];
        // The run goes on over every following equal byte: it ends two bytes after the first
        // position that starts no triple.
        const std::size_t clear = triples.NextClear(run);
        const std::size_t end = clear + 2 < n ? clear + 2 : n;
        std::size_t rest = end - run;
        // 127-byte repeats while more than 127 remain, then the rest.
        if (rest > 127) {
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
        out[o++] = static_cast<std::uint8_t>(1 - static_cast<int>(rest));
        out[o++] = value;
        i = end;
    }
    close_literal();
    return o;
}

PackBitsDecoded PackBitsDecode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                               PackBitsControl80 control80) {
    PackBitsDecoded r;
    std::size_t i = 0;
    std::size_t o = 0;
    const auto fail = [&](PackBitsStatus s) {
        r.status = s;
        r.consumed = i;
        r.produced = o;
        return r;
    };
    while (i < in.size()) {
        const std::uint8_t c = in[i];
        if (c < 0x80) {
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
    r.consumed = i;
    r.produced = o;
    return r;
}

}  // namespace imgprcs
