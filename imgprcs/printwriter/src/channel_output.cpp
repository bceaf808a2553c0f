#include "imgprcs/channel_output.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "imgprcs/avx2_switch.h"
#include "imgprcs/packbits.h"

namespace imgprcs::printdata {
namespace {

// Colour-slot bits of the slot mask: slot 0 black 8, 1 yellow 4, 2 cyan 1, 3 magenta 2.
constexpr std::int32_t kSlotBits[4] = {8, 4, 1, 2};

// Zero bytes at the start of a row, 64-bit words first.
std::size_t LeadingZeros(const std::uint8_t* p, std::size_t n) {
    // Eight bytes are tested at once as one word; the byte loop then finds the exact first
    // non-zero byte inside the stopping word, or finishes a tail shorter than eight. An all-zero
    // row gives n.
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w != 0) {
            break;
        }
    }
    while (i < n && p[i] == 0) {
        ++i;
    }
    return i;
}

// The mirror of LeadingZeros from the end: i is the count of bytes not yet known to be zero, and
// the result is n - i, so an all-zero row gives n.
std::size_t TrailingZeros(const std::uint8_t* p, std::size_t n) {
    std::size_t i = n;
    for (; i >= 8; i -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i - 8, 8);
        if (w != 0) {
            break;
        }
    }
    while (i > 0 && p[i - 1] == 0) {
        --i;
    }
    return n - i;
}

// Two words at a time (one SSE2 register on any x86-64), or four (AVX2, chosen at run time).
using Words = std::uint64_t __attribute__((vector_size(16)));
using Words4 = std::uint64_t __attribute__((vector_size(32)));

// One switch for the process, made on first use; CountRow reads it for every row and
// detail::SetWideCounts sets it.
Avx2Switch& WideCountSwitch() {
    static Avx2Switch s;
    return s;
}

// Adds to `to` the per-byte counts of the set bits of x, whose bits all lie at even places (at
// most 4 a byte). The vectors go by reference: a wide one by value would change the calling
// convention of code built without AVX.
template <class W>
__attribute__((always_inline)) inline void AddEvenBitsPerByte(W& to, const W& x) {
    // The 0x33 masks add bit 0 to bit 2 and bit 4 to bit 6 in 2-bit fields worth at most 2, and
    // the 0x0F masks add the two nibbles of each byte. Example: byte 0x55 gives 0x22 and then 4.
    const W pairs = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    to += (pairs & 0x0F0F0F0F0F0F0F0F) + ((pairs >> 4) & 0x0F0F0F0F0F0F0F0F);
}

// The sum of the bytes of all the words.
template <class W>
__attribute__((always_inline)) inline std::uint64_t ByteSum(const W& v) {
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < sizeof(W) / 8; ++k) {
        std::uint64_t x = v[k];
        // Adjacent bytes are added into 16-bit lanes of at most 510 each; the multiply adds the
        // four lanes into the top 16 bits, at most 2040, so the shift by 48 reads the word's byte
        // total.
        x = (x & 0x00FF00FF00FF00FF) + ((x >> 8) & 0x00FF00FF00FF00FF);
        sum += (x * 0x0001000100010001) >> 48;
    }
    return sum;
}

// The counts of the low bits, the high bits and both bits of every pair, of the whole steps of
// W from p on; returns the bytes counted. The counts add up byte-wise (63 steps at most before a
// byte could overflow), with no table and no branch on the data.
template <class W>
__attribute__((always_inline)) inline std::size_t CountSteps(const std::uint8_t* p, std::size_t n,
                                                             std::array<std::uint64_t, 3>& sums) {
    constexpr std::size_t kStep = sizeof(W);
    // Each step adds at most 4 to a byte lane, so 63 steps reach 252, the most that stays below
    // 256.
    constexpr std::size_t kStepsPerSum = 63;
    std::size_t i = 0;
    while (n - i >= kStep) {
        const std::size_t steps = std::min(kStepsPerSum, (n - i) / kStep);
        W l{}, h{}, b{};
        for (std::size_t k = 0; k < steps; ++k) {
            W x;
            std::memcpy(&x, p + i + kStep * k, kStep);
            // lo keeps bit 0 of each 2-bit pair, hi brings bit 1 down onto the same place, and lo
            // & hi marks the pairs with both bits set.
            const W lo = x & 0x5555555555555555, hi = (x >> 1) & 0x5555555555555555;
            AddEvenBitsPerByte(l, lo);
            AddEvenBitsPerByte(h, hi);
            AddEvenBitsPerByte(b, W(lo & hi));
        }
        sums[0] += ByteSum(l);
        sums[1] += ByteSum(h);
        sums[2] += ByteSum(b);
        i += kStep * steps;
    }
    return i;
}

// Only this function is built for AVX2, so the rest runs on any x86-64; it is called only while
// the switch is on.
__attribute__((target("avx2"))) std::size_t CountStepsWide(const std::uint8_t* p, std::size_t n,
                                                           std::array<std::uint64_t, 3>& sums) {
    return CountSteps<Words4>(p, n, sums);
}

// Dots of a row: for two-bit pixels the pixels of value 3, 2 and 1, else the set bits. Each
// pair of bits is split into its low and high bit, counted as CountSteps does.
void CountRow(std::span<const std::uint8_t> row, bool twoBit, std::array<std::uint64_t, 3>& out) {
    const std::uint8_t* p = row.data();
    const std::size_t n = row.size();
    std::array<std::uint64_t, 3> sums{};  // low, high, both
    // The AVX2 pass takes whole 32-byte steps, and the 16-byte pass takes what remains in whole
    // 16-byte steps, leaving fewer than 16 bytes.
    std::size_t i = WideCountSwitch().on() ? CountStepsWide(p, n, sums) : 0;
    i += CountSteps<Words>(p + i, n - i, sums);
    if (i < n) {
        // The last bytes are counted from a zero-padded copy; the padding has no set bits, so it
        // leaves the sums unchanged.
        std::uint8_t tail[sizeof(Words)] = {};
        std::memcpy(tail, p + i, n - i);
        CountSteps<Words>(tail, sizeof tail, sums);
    }
    const auto [low, high, both] = sums;
    if (!twoBit) {
        out = {low + high, 0, 0};
        return;
    }
    // Value 3 has both bits, 2 only the high bit and 1 only the low bit, so both is taken from
    // each single count. Example: pixels 3, 2, 1, 0 give low 2, high 2 and both 1, so out is 1, 1,
    // 1.
    out = {both, high - both, low - both};
}

void Add(std::array<std::uint64_t, 3>& to, const std::array<std::uint64_t, 3>& v) {
    for (int i = 0; i < 3; ++i) {
        // Saturates at UINT64_MAX instead of wrapping.
        to[i] = v[i] > UINT64_MAX - to[i] ? UINT64_MAX : to[i] + v[i];
    }
}

}  // namespace

void detail::SetWideCounts(bool on) {
    WideCountSwitch().Set(on);
}

std::optional<int> WhitePlaneOf(std::int32_t whiteCode, std::int32_t planeCount) {
    // White codes 4 to 6 all read the white plane, and only when the line has more planes than its
    // index; any other code has no plane.
    if (whiteCode >= 4 && whiteCode <= 6 && planeCount > kPlaneWhite) {
        return kPlaneWhite;
    }
    return std::nullopt;
}

ChannelOutput::ChannelOutput(const Params& params, StreamWriter* writer)
    : p_(params), writer_(writer) {}

ChannelOutput::~ChannelOutput() = default;

bool ChannelOutput::TwoBit(int slot) const {
    // Halftone 5 makes only the colour slots two-bit; its white slots stay at one bit a pixel.
    return p_.halftoneType == 3 || p_.halftoneType == 4 || (p_.halftoneType == 5 && slot < 4);
}

std::int32_t ChannelOutput::Create(const Params& params, StreamWriter* writer,
                                   std::unique_ptr<ChannelOutput>& out) {
    // The output is emptied first, so every failure below leaves it empty.
    out.reset();
    const ChannelDescriptor& d = params.descriptor;
    for (std::int32_t code : {d.whiteCodeA, d.whiteCodeB}) {
        if (code != kNoWhiteCode && !WhitePlaneOf(code, params.planeCount)) {
            return kErrWhiteCodeWithoutPlane;
        }
    }
    // Colour slots read planes 0 to 3, so a colour-carrying descriptor needs at least four planes.
    if (d.carriesColour != 0 && params.planeCount < 4) {
        return kErrWhiteCodeWithoutPlane;
    }
    // Skipped and cut pixel counts are 16-bit fields: a whole row must fit in them.
    const bool twoBit =
        params.halftoneType == 3 || params.halftoneType == 4 || params.halftoneType == 5;
    // Halftone 5 is checked at 4 pixels a byte as well: its white rows are half the bytes at 8
    // pixels a byte, which is the same pixel width. A negative rowBytes is refused here too.
    if (params.rowBytes < 0 ||
        !Fits(raster::kSkipped, static_cast<std::uint64_t>(params.rowBytes) * (twoBit ? 4 : 8))) {
        return kErrChannelOutputMemory;
    }
    std::unique_ptr<ChannelOutput> c(new (std::nothrow) ChannelOutput(params, writer));
    if (!c) {
        return kErrChannelOutputMemory;
    }
    try {
        const std::size_t buffers = (static_cast<std::size_t>(params.rowBytes) + 2) * kInkSlots;
        c->rows_.assign(buffers, 0);
        c->packed_.assign(buffers, 0);
    } catch (const std::bad_alloc&) {
        return kErrRowBufferMemory;
    }
    // Deflate uses the deflater given in params, or else one this output creates and owns; when
    // neither is available, the failure is reported as a row-buffer one.
    if (params.compression == 2) {
        c->deflater_ = params.deflater;
        if (c->deflater_ == nullptr) {
            c->ownDeflater_ = RowDeflater::Create();
            c->deflater_ = c->ownDeflater_.get();
        }
        if (c->deflater_ == nullptr) {
            return kErrRowBufferMemory;
        }
    }
    out = std::move(c);
    return kOk;
}

std::int32_t ChannelOutput::Encode(int slot, std::span<const std::uint8_t> data,
                                   const DeflateJob* deflated, std::span<const std::uint8_t>& out) {
    out = data;
    // Any compression value other than 1 or 2 writes the row as it is and writes no compression
    // record.
    if (p_.compression != 1 && p_.compression != 2) {
        return kOk;
    }
    if (writer_ == nullptr) {
        return kErrCompressInvalid;
    }
    bool used = false;
    std::uint8_t* packed = Slot(packed_.data(), slot);
    if (p_.compression == 1) {
        // The output must stay shorter than the input and pay by the threshold.
        const std::size_t limit = data.empty() ? 0 : data.size() - 1;
        const auto n = PackBitsEncode(data, {packed, limit});
        const std::int64_t bound = static_cast<std::int64_t>(data.size()) * p_.threshold / 100;
        if (n && static_cast<std::int64_t>(*n) + 1 < bound) {
            used = true;
            out = {packed, *n};
        }
    } else {
        DeflateJob job{data, packed};
        // Without a job from WriteLine's batch, the row is deflated on its own into its packed
        // slot.
        if (deflated == nullptr) {
            deflater_->Run({&job, 1});
            deflated = &job;
        }
        if (deflated->used) {
            used = true;
            out = {deflated->out, deflated->size};
        }
    }
    // A compression record is written only on a change: on before the first compressed row, and
    // off before the next uncompressed one.
    if (used && !inForce_) {
        const std::int32_t r = writer_->WriteRecord(
            MakeCompress(static_cast<std::uint8_t>(p_.compression)), kErrCompressOnWrite);
        if (r < 0) {
            return r;
        }
        inForce_ = true;
    } else if (!used && inForce_) {
        const std::int32_t r = writer_->WriteRecord(MakeCompress(0), kErrCompressOffWrite);
        if (r < 0) {
            return r;
        }
        inForce_ = false;
    }
    return kOk;
}

std::int32_t ChannelOutput::WriteRow(const TrimmedRow& row, bool secondSet, bool& lineStarted,
                                     const DeflateJob* deflated) {
    const int slot = row.slot;
    if (slot < 0 || slot > 5) {
        return kErrRasterSlot;
    }
    // A slot with no code in this set writes nothing and does not start the line.
    const auto code = RasterRowCode(slot, secondSet);
    if (!code) {
        return kOk;  // white layers have no code in the second set
    }
    // Only the line's first written row is preceded by a line feed carrying lineCounter_.
    // firstLine_ and lastLine_ then bound the lines that got a feed.
    if (!lineStarted) {
        if (writer_ == nullptr) {
            return kErrLineFeedInvalid;
        }
        const std::int32_t r = writer_->WriteLineFeed(static_cast<std::uint64_t>(lineCounter_));
        if (r < 0) {
            return r;
        }
        firstLine_ = std::min(firstLine_, lineCounter_);
        lastLine_ = lineCounter_;
        lineStarted = true;
    }
    std::span<const std::uint8_t> encoded;
    const std::int32_t r = Encode(slot, row.Data(), deflated, encoded);
    if (r < 0) {
        return r;
    }
    if (writer_ == nullptr) {
        return kErrRasterInvalid;
    }
    // Skip and cut are trimmed bytes; the header carries them as pixels, at 4 or 8 a byte.
    const std::size_t ppb = TwoBit(slot) ? 4 : 8;
    const auto head = MakeRasterRowHeader(*code, encoded.size(), row.skip * ppb, row.cut * ppb);
    if (!head) {
        return kErrFieldOverflow;
    }
    return writer_->WriteRecord(*head, encoded, kErrRasterWrite, kErrRasterWrite);
}

std::int32_t ChannelOutput::WriteLine(const LineOrderingData& line, std::int32_t lineOption) {
    const bool secondSet = lineOption != 0;
    PreparedLine prepared;
    Prepare(line, rows_.data(), prepared);
    std::array<DeflateJob, kInkSlots> jobs{};
    std::size_t n = 0;
    // Every distinct row of the line is compressed in one Run before Commit writes any record.
    if (p_.compression == 2) {
        QueueDeflate(prepared, secondSet, packed_.data(), jobs, n);
        deflater_->Run({jobs.data(), n});
    }
    return Commit(prepared, {jobs.data(), n}, secondSet);
}

void ChannelOutput::Prepare(const LineOrderingData& line, std::uint8_t* copies,
                            PreparedLine& out) const {
    const ChannelDescriptor& d = p_.descriptor;
    auto& counts = out.counts;
    auto& rows = out.rows;
    std::size_t& kept = out.kept;  // rows of `rows` to write
    kept = 0;
    counts = {};
    const std::size_t fullRow = static_cast<std::size_t>(p_.rowBytes);
    for (int slot = 0; slot < static_cast<int>(kInkSlots); ++slot) {
        std::optional<int> plane;
        if (slot < 4) {
            if (d.carriesColour == 0) {
                continue;
            }
            plane = slot;
        } else {
            const std::int32_t code = slot == 4 ? d.whiteCodeA : d.whiteCodeB;
            // Slot 4 is left out when only the second white layer is wanted.
            if (code == kNoWhiteCode || (slot == 4 && p_.secondWhiteLayerOnly)) {
                continue;
            }
            plane = WhitePlaneOf(code, line.planeCount);
            if (!plane) {
                continue;
            }
        }
        // A zero slotMask keeps every colour slot.
        if (slot < 4 && p_.slotMask != 0 && (p_.slotMask & kSlotBits[slot]) == 0) {
            continue;  // a dropped colour: no row and no dots
        }
        // Halftone 5 white rows are half a row of bytes: one bit a pixel over the pixel width of
        // the two-bit colour rows.
        const std::size_t len = slot >= 4 && p_.halftoneType == 5 ? fullRow / 2 : fullRow;
        std::span<const std::uint8_t> row = line.Read8(*plane);
        if (row.empty()) {
            continue;  // a blank line
        }
        const bool twoBit = TwoBit(slot);
        // A row shorter than len is copied and zero-padded rather than read past its end;
        // otherwise the plane's row is used in place, cut to len.
        if (row.size() < len || (p_.dropSizeMask != 0 && twoBit)) {
            // A copy: a short plane is padded with blank bytes, a drop-size mask works on it.
            std::uint8_t* copy = Slot(copies, slot);
            const std::size_t n = std::min(row.size(), len);
            std::memcpy(copy, row.data(), n);
            std::memset(copy + n, 0, len - n);
            if (p_.dropSizeMask != 0 && twoBit) {
                std::uint8_t keep[4] = {0, 0, 0, 0};
                for (int v = 1; v <= 3; ++v) {
                    // Bit v-1 of dropSizeMask keeps pixel value v, and unkept values become 0.
                    // Example: mask 5 keeps values 1 and 3, so byte 0xE4 (pixels 3, 2, 1, 0)
                    // becomes 0xC4.
                    keep[v] = (p_.dropSizeMask & (1 << (v - 1))) != 0 ? 3 : 0;
                }
                for (std::size_t i = 0; i < len; ++i) {
                    std::uint8_t b = copy[i];
                    std::uint8_t m = 0;
                    for (int s = 0; s < 8; s += 2) {
                        m = static_cast<std::uint8_t>(m | ((keep[(b >> s) & 3]) << s));
                    }
                    copy[i] = static_cast<std::uint8_t>(b & m);
                }
            }
            row = {copy, len};
        } else {
            row = row.first(len);
        }
        // Dots are counted after masking, over the whole len and before trimming. An all-zero row
        // counts zero and is then dropped.
        CountRow(row, twoBit, counts[static_cast<std::size_t>(slot)]);
        std::size_t lead = LeadingZeros(row.data(), len);
        if (lead == len) {
            continue;
        }
        std::size_t trail = TrailingZeros(row.data(), len);
        if (twoBit) {
            // For two-bit rows, both trimmed byte counts are rounded down to even.
            lead &= ~std::size_t{1};
            trail &= ~std::size_t{1};
        }
        rows[kept++] = {slot, row, lead, trail};
    }
}

void ChannelOutput::QueueDeflate(PreparedLine& line, bool secondSet, std::uint8_t* out,
                                 std::span<DeflateJob> jobs, std::size_t& n) const {
    for (std::size_t i = 0; i < line.kept; ++i) {
        const TrimmedRow& row = line.rows[i];
        if (!RasterRowCode(row.slot, secondSet)) {
            continue;
        }
        const std::span<const std::uint8_t> data = row.Data();
        std::size_t j = 0;
        // Rows with identical data share one job: only the first is compressed, and later rows
        // point at its index.
        while (j < n && !std::ranges::equal(jobs[j].in, data)) {
            ++j;
        }
        if (j == n) {
            jobs[n++] = {data, Slot(out, row.slot)};
        }
        line.job[i] = j;
    }
}

std::int32_t ChannelOutput::Commit(const PreparedLine& line, std::span<const DeflateJob> jobs,
                                   bool secondSet) {
    const ChannelDescriptor& d = p_.descriptor;
    const auto& counts = line.counts;
    bool started = false;
    for (std::size_t i = 0; i < line.kept; ++i) {
        // The first failing row ends the line: none of its dots are added and lineCounter_ does
        // not advance.
        const std::int32_t r = WriteRow(line.rows[i], secondSet, started,
                                        p_.compression == 2 ? jobs.data() + line.job[i] : nullptr);
        if (r < 0) {
            return r;
        }
    }
    if (d.carriesColour != 0) {
        for (std::size_t s = 0; s < 4; ++s) {
            Add(dots_[s], counts[s]);
        }
    }
    // Slot 4 dots are always added, and are zero when that slot was skipped. With white codes,
    // slot 5 takes its own counts, or a copy of slot 4's when there is no second white code.
    Add(dots_[4], counts[4]);
    if (d.whiteCodeCount != 0) {
        Add(dots_[5], d.whiteCodeB != kNoWhiteCode ? counts[5] : counts[4]);
    }
    // Advanced for every line, blank ones included, so the next line feed carries the true line
    // index.
    ++lineCounter_;
    return kOk;
}

std::int32_t ChannelOutput::WriteFinalRow(std::int32_t lineOption) {
    if (wroteLine()) {
        return kOk;
    }
    const ChannelDescriptor& d = p_.descriptor;
    const bool hasWhite = d.whiteCodeA != kNoWhiteCode;
    const bool colour = d.carriesColour != 0;
    // A placeholder is written only when exactly one of colour and white is carried.
    if (colour == hasWhite) {
        return kOk;  // both or neither: no placeholder
    }
    lineCounter_ = 0;
    const int slot = colour ? 0 : 4;
    const std::size_t fullRow = static_cast<std::size_t>(p_.rowBytes);
    const std::size_t len = slot >= 4 && p_.halftoneType == 5 ? fullRow / 2 : fullRow;
    bool started = false;
    if (!RasterRowCode(slot, lineOption != 0)) {
        if (writer_ == nullptr) {
            return kErrLineFeedInvalid;
        }
        const std::int32_t r = writer_->WriteLineFeed(0);
        if (r >= 0) {
            firstLine_ = lastLine_ = 0;
        }
        return r;
    }
    std::uint8_t* blank = Slot(rows_.data(), slot);
    std::memset(blank, 0, len);
    return WriteRow({slot, {blank, len}, len, 0}, lineOption != 0, started);
}

// ---- Operations on an output that may be missing ----

std::int32_t WriteLine(ChannelOutput* output, const LineOrderingData& line,
                       std::int32_t lineOption) {
    // A missing output gives -241 here and in WriteFinalRow.
    return output == nullptr ? kErrChannelOutputInvalid : output->WriteLine(line, lineOption);
}

std::int32_t WriteFinalRow(ChannelOutput* output, std::int32_t lineOption) {
    return output == nullptr ? kErrChannelOutputInvalid : output->WriteFinalRow(lineOption);
}

std::int32_t DestroyChannelOutput(std::unique_ptr<ChannelOutput>& output) {
    // An already empty pointer gives -240.
    if (!output) {
        return kErrDestroyChannelOutput;
    }
    output.reset();
    return kOk;
}

}  // namespace imgprcs::printdata
