// Transfer (mask) file maker and reader.
#include "imgprcs/band/transfer.h"

#include <algorithm>
#include <climits>
#include <new>

#include "imgprcs/engine_codes.h"
#include "imgprcs/packbits.h"
#include "platform/bytes.h"
#include "platform/read_only_file.h"
#include "printformat/format.h"

namespace imgprcs::band {

namespace {

using hv::bytes::LoadBE16;
using hv::bytes::LoadBE32;
using hv::bytes::StoreBE16;

// The file's records are print-data records: "##", code, length; its rows are laid out as raster
// rows (the blank pixels skipped at the start and cut from the end).
using znp::kRecordMark;
using znp::PutRecordHeader;
// Header and line records share this size. The header stores width big-endian at byte 8 and the
// two values at bytes 10 and 11.
constexpr std::size_t kLineRecord = znp::line_feed::kSize;  // also the header record
constexpr std::size_t kRowHead = znp::raster::kHeaderSize;
// Rows of the file are 16-bit wide.
constexpr std::int32_t kMaxTransferWidth = 65535;
// PackBits is taken when it pays by this percentage, as print-data rows do.
constexpr std::int64_t kPackThreshold = 99;

}  // namespace

// Three bytes per pixel rounded up to a multiple of 4; for example, width 5 gives 15, which
// becomes 16.
std::size_t TransferRowStride(std::int32_t width) {
    return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

// Checks run in this order: the maker's allocation, the width range, the row buffers, the
// callback, then the header write. Each failure returns null with its own code.
std::unique_ptr<TransferFileMaker> TransferFileMaker::Create(void* context, WriteCallback callback,
                                                             std::int32_t width,
                                                             std::int32_t value1,
                                                             std::int32_t value2,
                                                             std::int32_t& code) {
    code = kOk;
    std::unique_ptr<TransferFileMaker> m(new (std::nothrow) TransferFileMaker);
    if (!m) {
        code = kErrMakeNoMemory;
        return nullptr;
    }
    // The header holds the width in 16 bits; a wider or empty row cannot be stored.
    if (width < 1 || width > kMaxTransferWidth) {
        code = kErrMakeRowMemory;
        return nullptr;
    }
    try {
        // row_ holds one grey byte per pixel. packed_ needs at most width bytes, since the encoder
        // is given less than a row. record_ reserves room for the row head, the row and padding.
        m->row_.assign(static_cast<std::size_t>(width), 255);
        m->packed_.resize(static_cast<std::size_t>(width));
        m->record_.reserve(kRowHead + static_cast<std::size_t>(width) + 3);
    } catch (const std::bad_alloc&) {
        code = kErrMakeRowMemory;
        return nullptr;
    }
    m->context_ = context;
    m->callback_ = callback;
    m->width_ = width;
    if (callback == nullptr) {
        code = kErrMakeHeaderWriter;
        return nullptr;
    }
    std::vector<std::uint8_t> header(kLineRecord, 0);
    PutRecordHeader(header.data(), kTransferHeaderCode, 8);
    StoreBE16(&header[8], static_cast<std::uint16_t>(width));
    header[10] = static_cast<std::uint8_t>(value1);
    header[11] = static_cast<std::uint8_t>(value2);
    // Write turns any negative callback result into the given code.
    code = m->Write(header, kErrMakeHeaderWrite);
    if (code < 0) {
        return nullptr;
    }
    return m;
}

// Sends the vector in one call to stream 0 with pad 1 and no flush.
std::int32_t TransferFileMaker::Write(const std::vector<std::uint8_t>& bytes,
                                      std::int32_t failCode) {
    const std::int32_t r =
        callback_(bytes.data(), static_cast<std::uint32_t>(bytes.size()), context_, 1, 0, 0);
    return r < 0 ? failCode : kOk;
}

// Each row is reduced to grey and trimmed of white (255) at both ends. All-white rows write
// nothing. Every other row writes a line record with its row number, a row head with the trimmed
// counts, and the data (PackBits or raw) padded to 4 bytes.
std::int32_t TransferFileMaker::AddBand(const std::uint8_t* rgb, std::int32_t width,
                                        std::int32_t height, std::int32_t firstLine) {
    if (width != width_) {
        return kErrMakeWidth;
    }
    // Input rows are 4-byte aligned, the stride TransferRowStride gives.
    const std::size_t stride = TransferRowStride(width);
    const auto w = static_cast<std::size_t>(width);
    for (std::int32_t i = 0; i < height; ++i) {
        std::fill(row_.begin(), row_.end(), std::uint8_t{255});
        if (rgb != nullptr) {
            const std::uint8_t* src = rgb + static_cast<std::size_t>(i) * stride;
            for (std::size_t x = 0; x < w; ++x) {
                row_[x] = GreyOf(src + 3 * x);
            }
        }
        const auto isInk = [](std::uint8_t v) { return v != 255; };
        const auto first = std::find_if(row_.begin(), row_.end(), isInk);
        if (first == row_.end()) {
            continue;
        }
        // One past the last ink pixel. Example: width 10 with ink at 2..6 gives start 2, end 3 and
        // 5 raw bytes.
        const auto last = std::find_if(row_.rbegin(), row_.rend(), isInk).base();
        const auto start = static_cast<std::size_t>(first - row_.begin());
        const auto end = static_cast<std::size_t>(row_.end() - last);
        const std::span<const std::uint8_t> raw(&*first, static_cast<std::size_t>(last - first));

        if (callback_ == nullptr) {
            return kErrLineWriter;
        }
        std::vector<std::uint8_t> line(kLineRecord, 0);
        PutRecordHeader(line.data(), kTransferLineCode, 8);
        // The row number is stored in 16 bits.
        StoreBE16(&line[8], static_cast<std::uint16_t>(firstLine + i));
        if (Write(line, kErrLineWrite) < 0) {
            return kErrLineWrite;
        }

        std::span<const std::uint8_t> data = raw;
        // The encoder gets one byte less than the raw run, so packed data is always shorter than
        // the span. The reader relies on this to tell packed rows from raw ones.
        const std::size_t limit = raw.size() - 1;
        const auto n = PackBitsEncode(raw, std::span<std::uint8_t>(packed_).first(limit));
        // Packed data is used only if its size plus one is under 99% of raw. Example: for 200 raw
        // bytes the bound is 198, so the packed size must be at most 196.
        const std::int64_t bound = static_cast<std::int64_t>(raw.size()) * kPackThreshold / 100;
        if (n && static_cast<std::int64_t>(*n) + 1 < bound) {
            data = {packed_.data(), *n};
        }
        // The record length counts the two 16-bit trim fields plus the data. start goes at byte 8,
        // end at byte 10.
        record_.assign(kRowHead, 0);
        PutRecordHeader(record_.data(), kTransferRowCode,
                        static_cast<std::uint32_t>(4 + data.size()));
        StoreBE16(&record_[8], static_cast<std::uint16_t>(start));
        StoreBE16(&record_[10], static_cast<std::uint16_t>(end));
        if (Write(record_, kErrRowHeadWrite) < 0) {
            return kErrRowHeadWrite;
        }
        // The padding goes with the data, so the file is the same whatever the callback pads.
        record_.assign(data.begin(), data.end());
        // Since length = 4 + data size, this padding equals what NextRow skips after the data.
        record_.resize((data.size() + 3) & ~std::size_t{3}, 0);
        if (Write(record_, kErrRowDataWrite) < 0) {
            return kErrRowDataWrite;
        }
    }
    return kOk;
}

// The first record must carry both marks and zero code bytes. Only the width at byte 8 is read
// from it; the two values are ignored.
std::unique_ptr<TransferFileReader> TransferFileReader::Open(const std::filesystem::path& file,
                                                             std::int32_t& code) {
    code = kOk;
    std::unique_ptr<TransferFileReader> r(new (std::nothrow) TransferFileReader);
    if (!r) {
        code = kErrMaskNoMemory;
        return nullptr;
    }
    r->file_.reset(hv::OpenRegularStream(file));
    if (!r->file_) {
        code = kErrMaskOpen;
        return nullptr;
    }
    std::uint8_t head[kLineRecord];
    if (std::fread(head, 1, sizeof head, r->file_.get()) != sizeof head || head[0] != kRecordMark ||
        head[1] != kRecordMark || head[2] != 0 || head[3] != 0) {
        code = kErrMaskHeader;
        return nullptr;
    }
    r->width_ = LoadBE16(head + 8);
    try {
        // The width is a 16-bit field, so the buffers stay below 64 KiB each.
        r->row_.assign(static_cast<std::size_t>(r->width_), 255);
        r->packed_.resize(static_cast<std::size_t>(r->width_));
    } catch (const std::bad_alloc&) {
        code = kErrMaskRowMemory;
        return nullptr;
    }
    return r;
}

// A clean end of file sets line_ to INT32_MAX, so ReadBand stops reading and fills the remaining
// rows with white.
std::int32_t TransferFileReader::NextRow() {
    std::uint8_t line[kLineRecord];
    const std::size_t got = std::fread(line, 1, sizeof line, file_.get());
    if (got == 0) {
        line_ = INT32_MAX;
        return kOk;
    }
    if (got != sizeof line || line[0] != kRecordMark || line[1] != kRecordMark ||
        LoadBE16(line + 2) != kTransferLineCode) {
        return kErrMaskLineRecord;
    }
    line_ = LoadBE16(line + 8);
    std::uint8_t head[kRowHead];
    if (std::fread(head, 1, sizeof head, file_.get()) != sizeof head || head[0] != kRecordMark ||
        head[1] != kRecordMark || LoadBE16(head + 2) != kTransferRowCode) {
        return kErrMaskRowRecord;
    }
    const std::uint32_t length = LoadBE32(head + 4);
    const std::int64_t start = LoadBE16(head + 8);
    const std::int64_t end = LoadBE16(head + 10);
    // If start + end exceeds the width, span goes negative and the length check below rejects the
    // row.
    const std::int64_t span = std::int64_t{width_} - start - end;
    if (length < 4 || std::int64_t{length} - 4 > span) {
        return kErrMaskRowLength;
    }
    const auto n = static_cast<std::size_t>(length - 4);
    std::fill(row_.begin(), row_.end(), std::uint8_t{255});
    const auto target = std::span<std::uint8_t>(row_).subspan(static_cast<std::size_t>(start),
                                                              static_cast<std::size_t>(span));
    // Fewer bytes than the span means PackBits, which must fill the span exactly; equal means raw
    // bytes read straight into place.
    if (static_cast<std::int64_t>(n) < span) {
        // Encoded: decode from a buffer of its own, never over the bytes still to be read.
        if (std::fread(packed_.data(), 1, n, file_.get()) != n) {
            return kErrMaskRowShort;
        }
        const PackBitsDecoded d = PackBitsDecode(std::span<const std::uint8_t>(packed_.data(), n),
                                                 target, PackBitsControl80::kSkip);
        if (d.status != PackBitsStatus::kComplete || d.produced != target.size()) {
            return kErrMaskRowData;
        }
    } else if (std::fread(target.data(), 1, n, file_.get()) != n) {
        return kErrMaskRowShort;
    }
    // Skips the padding that brought the data to a multiple of 4.
    if (length % 4 != 0) {
        const long pad = static_cast<long>(4 - length % 4);
        std::uint8_t skip[4];
        // A file cut inside the last row's padding simply ends at the next read.
        (void)std::fread(skip, 1, static_cast<std::size_t>(pad), file_.get());
    }
    return kOk;
}

// Rows must be requested in ascending order. Rows missing from the file, or already passed, come
// out white. The destination takes width bytes per row.
std::int32_t TransferFileReader::ReadBand(std::int32_t width, std::int32_t firstLine,
                                          std::int32_t lines, std::uint8_t* destination) {
    if (!file_ || destination == nullptr) {
        return kErrMaskRowData;
    }
    if (width != width_) {
        return kErrMaskWidth;
    }
    const auto w = static_cast<std::size_t>(width);
    for (std::int32_t i = 0; i < lines; ++i) {
        const std::int64_t y = std::int64_t{firstLine} + i;
        // Reads forward until the file's row reaches or passes y; a repeated y copies the same row
        // again.
        while (line_ < y) {
            const std::int32_t r = NextRow();
            if (r < 0) {
                return r;
            }
        }
        std::uint8_t* out = destination + static_cast<std::size_t>(i) * w;
        if (line_ == y) {
            std::copy(row_.begin(), row_.end(), out);
        } else {
            std::fill(out, out + w, std::uint8_t{255});
        }
    }
    return kOk;
}

// After this ReadBand returns kErrMaskRowData, since file_ is null.
std::int32_t TransferFileReader::Release() {
    file_.reset();
    row_.clear();
    packed_.clear();
    return kOk;
}

// The page is unused. A bad_alloc thrown while opening is reported as kErrMaskNoMemory.
std::unique_ptr<MaskSource> OpenMask(const PageContext& /*page*/, const std::filesystem::path& file,
                                     std::int32_t& code) {
    try {
        return TransferFileReader::Open(file, code);
    } catch (const std::bad_alloc&) {
        code = kErrMaskNoMemory;
        return nullptr;
    }
}

}  // namespace imgprcs::band
