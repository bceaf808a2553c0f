/*
 * Walks a print-data stream once, front to back, with one Walker that holds the read position, the
 * page being built and a few per-page counters. Each page goes through fixed steps in a fixed
 * order: leading zeros, start record, header, one graphics block per channel, trailer, end record
 * and filler. Every step reads "##" records through Peek and Next, so each step leaves the
 * position where the next one expects it. A framing problem stops the walk through Fail, while a
 * wrong value in a well-framed record goes through Note and the walk continues. A page joins the
 * report only after its filler passes, and CheckPrintData calls the stream good only when the walk
 * finishes and no problem was recorded.
 */
#include "testing/printdata_check.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "imgprcs/packbits.h"
#include "platform/bytes.h"
#include "platform/utf8.h"

namespace hvtest::printdata {
namespace {

using hv::bytes::LoadBE16;
using hv::bytes::LoadBE32;
using hv::bytes::LoadLE32;

// Zero bytes before each page's start record when exactLeadingZeros is set; Filler also holds this
// many back for the next page.
constexpr std::size_t kLeading = 2432;
// Pages are padded to a multiple of this size and then get one more whole block; see Filler.
constexpr std::size_t kBlock = 2048;
// Decoded rows beyond this are refused; the buffer never grows from a length in the stream.
constexpr std::size_t kMaxRowBytes = 256 * 1024;
// Channels of a page; the built-in check-pattern jobs have up to 19.
constexpr unsigned kMaxChannels = 4;
// Replaces kMaxChannels in StartRecord when builtInJobs is set.
constexpr unsigned kMaxBuiltInChannels = 19;

// Allowed order of the known header records: each one must have a higher index here than the one
// before it, so a repeat or a step backwards fails.
constexpr std::uint16_t kHeaderOrder[] = {0x6F, 0x70, 0x71, 0x33, 0x2D, 0x2C, 0x04, 0x34,
                                          0x2B, 0x24, 0xB5, 0x05, 0x22, 0x90, 0x08};
// The header records that must appear; the rest of kHeaderOrder may be left out.
constexpr std::uint16_t kMandatory[] = {0x6F, 0x70, 0x71, 0x33, 0x2D, 0x2C, 0x04, 0x05, 0x08};
// Accepted only with allowSenderRecords, only straight after the job name or another sender
// record, and only in this order.
constexpr std::uint16_t kSenderCodes[] = {0x21, 0x75, 0x8D};

// Rounds up to a multiple of 4 by adding 3 and clearing the two low bits, e.g. 13 gives 16 and 16
// stays 16.
std::size_t Pad4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

// Returns true when n is 0.
bool AllZero(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

// A "##" record as found in the stream.
struct Rec {
    // Offsets are measured from the start of the whole stream, so problem offsets point into the
    // input.
    std::size_t offset = 0;  // of its first byte
    std::uint16_t code = 0;
    std::uint32_t length = 0;             // payload bytes
    const std::uint8_t* bytes = nullptr;  // record start; bytes[8] is the first payload byte
    // An 8-byte header ("##", 2-byte big-endian code, 4-byte big-endian length) plus the payload;
    // padding is not included.
    std::size_t size() const { return 8 + std::size_t{length}; }
    // Size including the zero padding, which is how far Next moves the position.
    std::size_t padded() const { return Pad4(size()); }
};

// Holds all walk state. Page calls StartRecord, Header, Channels, Trailer, EndRecord and Filler in
// that order, and each reads from pos_. Later steps depend on fields that earlier steps set in
// page_, such as the channel count, the arrangement, the platen, the preview size and
// trailerBytes_.
class Walker {
  public:
    // Keeps references to the options and the report, so both must outlive the Walker;
    // CheckPrintData keeps both alive for the whole walk.
    Walker(std::span<const std::uint8_t> s, const CheckOptions& o, CheckReport& r)
        : s_(s), opt_(o), rep_(r) {}

    // Reads pages until the position reaches the end of the stream. The first Fail stops it, and
    // the report keeps every page completed before that.
    bool Run() {
        if (s_.empty()) {
            return Fail(0, "empty stream");
        }
        while (pos_ < s_.size()) {
            if (!Page()) {
                return false;
            }
        }
        return true;
    }

  private:
    // Always returns false, so callers can write `return Fail(...)` or chain it as `ok ||
    // Fail(...)`.
    bool Fail(std::size_t at, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
        va_list ap;
        va_start(ap, fmt);
        Record(at, fmt, ap);
        va_end(ap);
        return false;
    }

    // A wrong value in a record that is well framed: noted, and the walk goes on.
    void Note(std::size_t at, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
        va_list ap;
        va_start(ap, fmt);
        Record(at, fmt, ap);
        va_end(ap);
    }

    // Text longer than 255 characters is truncated by vsnprintf. The first problem recorded also
    // fills the report's error and offset.
    void Record(std::size_t at, const char* fmt, va_list ap) __attribute__((format(printf, 3, 0))) {
        char text[256];
        std::vsnprintf(text, sizeof text, fmt, ap);
        if (rep_.problems.empty()) {
            rep_.error = text;
            rep_.offset = at;
        }
        rep_.problems.push_back({text, at});
    }

    // Never underflows, because every step keeps pos_ at or below the stream size.
    std::size_t Left() const { return s_.size() - pos_; }
    const std::uint8_t* At(std::size_t off) const { return s_.data() + off; }

    // Reads the record at pos_ (framing, length and zero padding) without consuming it.
    bool Peek(Rec& r) {
        // Fails on fewer than 8 bytes, so the `Left() - 8` subtractions below cannot wrap.
        if (Left() < 8) {
            return Fail(pos_, "record header cut short (%zu bytes left)", Left());
        }
        const std::uint8_t* p = At(pos_);
        if (p[0] != 0x23 || p[1] != 0x23) {
            return Fail(pos_, "expected a \"##\" record, found %02X %02X", p[0], p[1]);
        }
        r.offset = pos_;
        r.code = LoadBE16(p + 2);
        r.length = LoadBE32(p + 4);
        r.bytes = p;
        // Checks the announced length against what is left rather than adding it to pos_, so a
        // huge length cannot overflow the sum.
        if (r.length > Left() - 8) {
            return Fail(pos_, "record %02X announces %u bytes, %zu left", r.code, r.length,
                        Left() - 8);
        }
        // Between 0 and 3 bytes; e.g. a length of 5 gives a size of 13, padded to 16, so 3 zero
        // bytes must follow.
        const std::size_t pad = r.padded() - r.size();
        if (pad > Left() - r.size()) {
            return Fail(pos_, "record %02X is not padded to 4 bytes before the end", r.code);
        }
        if (!AllZero(p + r.size(), pad)) {
            return Fail(pos_ + r.size(), "record %02X has non-zero padding", r.code);
        }
        return true;
    }

    // Like Peek, but it also moves the position past the record and its padding. Callers that must
    // check the code before consuming the record use Peek instead.
    bool Next(Rec& r) {
        if (!Peek(r)) {
            return false;
        }
        pos_ += r.padded();
        return true;
    }

    // n is the payload length and excludes the 8-byte header.
    bool Length(const Rec& r, std::uint32_t n, const char* name) {
        if (r.length != n) {
            return Fail(r.offset, "%s record %02X has length %u, not %u", name, r.code, r.length,
                        n);
        }
        return true;
    }

    // from and to are byte offsets within the whole record, header included, so payload byte 0 is
    // index 8; to is exclusive.
    bool ZeroRange(const Rec& r, std::size_t from, std::size_t to, const char* name) {
        for (std::size_t i = from; i < to; ++i) {
            if (r.bytes[i] != 0) {
                return Fail(r.offset, "%s record: bytes %zu-%zu must be zero, byte %zu is %02X",
                            name, from, to - 1, i, r.bytes[i]);
            }
        }
        return true;
    }

    // In checksum mode: the checksum record that must follow `r` on stream counter `counter`.
    bool Checksum(const Rec& r, std::uint32_t& counter) {
        if (!page_.checksumMode) {
            return true;
        }
        Rec c;
        if (!Next(c)) {
            return false;
        }
        if (c.code != 0x31) {
            return Fail(c.offset, "record %02X at %zu is not followed by a checksum record", r.code,
                        r.offset);
        }
        if (!Length(c, 8, "checksum")) {
            return false;
        }
        // Adds up the record's header and payload (not its padding) as big-endian 32-bit words,
        // and the sum wraps modulo 2^32. A final partial word is padded with zeros on the right:
        // for a 10-byte record, payload bytes 8 and 9 are followed by two zeros.
        std::uint32_t sum = 0;
        const std::size_t n = r.size();
        for (std::size_t i = 0; i < n; i += 4) {
            std::uint8_t w[4] = {0, 0, 0, 0};
            std::memcpy(w, r.bytes + i, std::min<std::size_t>(4, n - i));
            sum += LoadBE32(w);
        }
        // The counter is raised before the comparison, so the first checksum record on a stream
        // must carry 1.
        ++counter;
        ++page_.checksumRecords;
        if (LoadBE32(c.bytes + 8) != counter) {
            return Fail(c.offset, "checksum record number %u, expected %u", LoadBE32(c.bytes + 8),
                        counter);
        }
        if (LoadBE32(c.bytes + 12) != sum) {
            return Fail(c.offset, "checksum %08X of record %02X, expected %08X",
                        LoadBE32(c.bytes + 12), r.code, sum);
        }
        return true;
    }

    // Resets everything that is per page, because page_ was moved into the report at the end of
    // the previous page.
    bool Page() {
        page_ = PageSummary{};
        page_.offset = pos_;
        rowsSeen_ = 0;
        widthKnown_ = false;
        const std::size_t start = pos_;
        std::size_t zeros = 0;
        while (pos_ < s_.size() && s_[pos_] == 0) {
            ++pos_;
            ++zeros;
        }
        // A stream, or the rest of one, made only of zeros is refused rather than treated as the
        // end.
        if (pos_ == s_.size()) {
            return Fail(start, "%zu zero bytes and no start record", zeros);
        }
        // Applies only at offset 0 with no zeros at all, to give a clearer message for input that
        // is not print data; every other case goes to the count check below.
        if (opt_.exactLeadingZeros && zeros == 0 && start == 0) {
            return Fail(start,
                        "not a print-data file: it starts with %02X, not with the %zu zero bytes "
                        "of the filler",
                        s_[0], kLeading);
        }
        // On later pages Filler leaves exactly kLeading zeros in place, so this also catches stray
        // zeros between pages.
        if (opt_.exactLeadingZeros && zeros != kLeading) {
            return Fail(start, "page starts with %zu zero bytes, not %zu", zeros, kLeading);
        }
        if (!StartRecord()) {
            return false;
        }
        // Stream 0 starts each page at 0, so the start record's checksum record, when there is
        // one, is number 1.
        stream0_ = 0;
        // Checksum mode is detected from the record right after the start record: when that record
        // is a checksum record, every later checksummed record on the page needs one too.
        if (Left() >= 8 && s_[pos_] == 0x23) {
            Rec r;
            if (!Peek(r)) {
                return false;
            }
            page_.checksumMode = r.code == 0x31;
        }
        if (page_.checksumMode) {
            startRec_.length = 24;  // the start record is checksummed as 32 bytes
            if (!Checksum(startRec_, stream0_)) {
                return false;
            }
        }
        // The order matters: Trailer compares against the channel summaries, EndRecord checks
        // trailerBytes_ set by Trailer, and Filler measures from `start`.
        if (!Header() || !Channels() || !Trailer() || !EndRecord() || !Filler(start)) {
            return false;
        }
        page_.size = pos_ - start;
        rep_.pages.push_back(std::move(page_));
        return true;
    }

    // A fixed 32-byte record that is not "##"-framed. Its first 8 bytes must match kStart exactly,
    // and bytes 16 to 31 must be zero.
    bool StartRecord() {
        if (Left() < 32) {
            return Fail(pos_, "start record cut short");
        }
        const std::uint8_t* p = At(pos_);
        static constexpr std::uint8_t kStart[8] = {0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0C, 0x50, 0};
        if (std::memcmp(p, kStart, 8) != 0) {
            return Fail(pos_,
                        "not a start record: it begins %02X %02X %02X %02X %02X %02X %02X %02X, "
                        "not 1B 7C 31 30 40 0C 50 00",
                        p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        }
        // Wrapped as a Rec with length 24 so ZeroRange and, in checksum mode, Checksum can treat
        // it like a framed record of 32 bytes.
        startRec_ = Rec{pos_, 0, 24, p};
        if (!ZeroRange(startRec_, 16, 32, "start")) {
            return false;
        }
        // The job ID is little-endian, unlike the big-endian "##" fields; EndRecord must repeat
        // it.
        page_.jobId = LoadLE32(p + 8);
        page_.inkFlags = p[12];
        page_.channelCount = p[13];
        page_.layers = p[14];
        page_.arrangement = p[15];
        if (p[12] != 0x04 && p[12] != 0x10 && p[12] != 0x14) {
            return Fail(pos_ + 12, "ink flags %02X, not 04, 10 or 14", p[12]);
        }
        if (p[13] < 1 || p[13] > (opt_.builtInJobs ? kMaxBuiltInChannels : kMaxChannels)) {
            return Fail(pos_ + 13, "%u channels, not 1 to %u", p[13],
                        opt_.builtInJobs ? kMaxBuiltInChannels : kMaxChannels);
        }
        // Layers must be at least the channel count. Trailer later requires them to equal the sum
        // of the blocks' layer counts.
        if (p[14] < p[13]) {
            return Fail(pos_ + 14, "%u layers for %u channels, not %u or more", p[14], p[13],
                        p[13]);
        }
        if (p[15] > 2) {
            return Fail(pos_ + 15, "output arrangement %u, not 0 to 2", p[15]);
        }
        pos_ += 32;
        return true;
    }

    // Checks one header record's layout by code; the caller has already consumed it. ZeroRange
    // offsets count from the start of the record.
    bool HeaderRecord(const Rec& r) {
        const std::uint8_t* p = r.bytes;
        switch (r.code) {
            case 0x6F:
                if (!Length(r, 4, "header layout") || !ZeroRange(r, 9, 12, "header layout")) {
                    return false;
                }
                // The layout byte must be 1 for arrangement 1, where the preview record follows
                // the header, and 0 for arrangements 0 and 2.
                if (p[8] != (page_.arrangement == 1 ? 1 : 0)) {
                    return Fail(r.offset, "header layout %u for arrangement %u, not %u", p[8],
                                page_.arrangement, page_.arrangement == 1 ? 1 : 0);
                }
                return true;
            case 0x70:
                return Length(r, 16, "host versions") && ZeroRange(r, 9, 12, "host versions");
            case 0x71:
                if (!Length(r, 64, "host system") || !ZeroRange(r, 67, 72, "host system")) {
                    return false;
                }
                return p[66] == 1 || Fail(r.offset, "host system byte 66 is %u, not 1", p[66]);
            case 0x33:
                if (!Length(r, 32, "driver flags") || !ZeroRange(r, 11, 40, "driver flags")) {
                    return false;
                }
                return (p[8] <= 1 && p[9] <= 1 && p[10] == 1) ||
                       Fail(r.offset, "driver flags %u %u %u, not 0-1 0-1 1", p[8], p[9], p[10]);
            case 0x2D:
                if (!Length(r, 32, "driver settings")) {
                    return false;
                }
                return LoadBE16(p + 8) == 7 ||
                       Fail(r.offset, "driver settings version %u, not 7", LoadBE16(p + 8));
            case 0x2C: {
                if (!Length(r, 32, "driver settings 2")) {
                    return false;
                }
                for (std::size_t i = 15; i < 40; ++i) {
                    // Bytes 15, 16, 23 to 28 and 30 to 39 must be FE; bytes 17 to 22 and 29 are
                    // not checked.
                    const bool unused = i <= 16 || (i >= 23 && i < 29) || i >= 30;
                    if (unused && p[i] != 0xFE) {
                        return Fail(r.offset, "driver settings 2: unused byte %zu is %02X, not FE",
                                    i, p[i]);
                    }
                }
                return true;
            }
            case 0x04:
                if (!Length(r, 32, "platen") || !ZeroRange(r, 18, 40, "platen")) {
                    return false;
                }
                // Platen width and height are stored for Preview, which can run later; since this
                // record is mandatory, they are set before any preview is checked.
                page_.platen = {LoadBE16(p + 10), LoadBE16(p + 12)};
                return (p[8] == 1 && p[9] == 0) ||
                       Fail(r.offset, "platen bytes 8-9 are %02X %02X, not 01 00", p[8], p[9]);
            case 0x34:
                return (r.length >= 1 && r.length <= 32) ||
                       Fail(r.offset, "platen name of %u bytes, not 1 to 32", r.length);
            case 0x2B:
                if (!Length(r, 8, "with roll") || !ZeroRange(r, 10, 16, "with roll")) {
                    return false;
                }
                return (p[8] == 1 && p[9] == 1) ||
                       Fail(r.offset, "with roll bytes 8-9 are %02X %02X, not 01 01", p[8], p[9]);
            case 0x24:
                return Length(r, 2, "extra setting") &&
                       (p[8] == 4 || Fail(r.offset, "extra setting byte 8 is %u, not 4", p[8]));
            case 0xB5:
                return Length(r, 8, "platen height") && ZeroRange(r, 9, 16, "platen height");
            case 0x05:
                if (!Length(r, 8, "print count") || !ZeroRange(r, 10, 16, "print count")) {
                    return false;
                }
                return LoadBE16(p + 8) <= 999 ||
                       Fail(r.offset, "print count %u, not 0 to 999", LoadBE16(p + 8));
            case 0x22: {
                if (r.length < 2 || r.length > 128) {
                    return Fail(r.offset, "job name of %u bytes, not 2 to 128", r.length);
                }
                // The text without the final byte, which must be the closing zero.
                std::string_view text(reinterpret_cast<const char*>(p + 8), r.length - 1);
                if (opt_.builtInJobs) {
                    // A fixed field: the text, then zeros to its end.
                    text = text.substr(0, text.find('\0'));
                    if (!AllZero(p + 8 + text.size(), r.length - text.size())) {
                        return Fail(r.offset, "job name field holds more than one text");
                    }
                }
                if (p[8 + r.length - 1] != 0 || text.find('\0') != std::string_view::npos) {
                    return Fail(r.offset, "job name is not one text with one closing zero");
                }
                if (!hv::IsValidUtf8(text)) {
                    return Fail(r.offset, "job name is not UTF-8");
                }
                page_.jobName.assign(p + 8, p + 8 + r.length);
                return true;
            }
            case 0x90:
                if (!Length(r, 8, "fast mode") || !ZeroRange(r, 9, 16, "fast mode")) {
                    return false;
                }
                return p[8] <= 1 || Fail(r.offset, "fast mode %u, not 0 or 1", p[8]);
            case 0x08:
                if (!Length(r, 8, "head move") || !ZeroRange(r, 9, 16, "head move")) {
                    return false;
                }
                return p[8] <= 1 || Fail(r.offset, "head move mode %u, not 0 or 1", p[8]);
            default:
                // Only sender codes reach this point, since Header rejects every other unknown
                // code before calling here.
                return true;  // sender records: layouts belong to the sender
        }
    }

    // Reads header records until a graphics start (50) or a preview record (65) comes next.
    // Neither is consumed here: with arrangement 0 or 2 a preview record stops the loop, and the
    // first channel then fails because it expects a graphics start.
    bool Header() {
        int last = -1;
        bool afterJobName = false;
        int senderIndex = -1;
        for (;;) {
            Rec r;
            if (!Peek(r)) {
                return false;
            }
            if (r.code == 0x50 || r.code == 0x65) {
                break;
            }
            const auto it = std::find(std::begin(kHeaderOrder), std::end(kHeaderOrder), r.code);
            const auto sit = std::find(std::begin(kSenderCodes), std::end(kSenderCodes), r.code);
            if (it != std::end(kHeaderOrder)) {
                const int index = static_cast<int>(it - std::begin(kHeaderOrder));
                if (index <= last) {
                    return Fail(r.offset,
                                "header record %02X out of order or repeated (after %02X)", r.code,
                                kHeaderOrder[last]);
                }
                last = index;
                // Lets a sender record follow only when the record just before it was the job
                // name.
                afterJobName = r.code == 0x22;
            } else if (opt_.allowSenderRecords && sit != std::end(kSenderCodes) &&
                       (afterJobName || senderIndex >= 0)) {
                const int index = static_cast<int>(sit - std::begin(kSenderCodes));
                if (index <= senderIndex) {
                    return Fail(r.offset, "sender record %02X out of order (after %02X)", r.code,
                                kSenderCodes[senderIndex]);
                }
                senderIndex = index;
                afterJobName = false;
            } else {
                return Fail(r.offset, "record %02X does not belong in the page header", r.code);
            }
            // Consumes the record before checking it, because Checksum reads the checksum record
            // from the current position.
            pos_ += r.padded();
            page_.headerCodes.push_back(r.code);
            if (!HeaderRecord(r) || !Checksum(r, stream0_)) {
                return false;
            }
        }
        // Checked only after the loop, because optional records may sit between the mandatory
        // ones.
        for (std::uint16_t code : kMandatory) {
            if (std::find(page_.headerCodes.begin(), page_.headerCodes.end(), code) ==
                page_.headerCodes.end()) {
                return Fail(pos_, "page header lacks record %02X", code);
            }
        }
        if (page_.arrangement == 1) {
            Rec r;
            if (!Peek(r)) {
                return false;
            }
            if (r.code != 0x65) {
                return Fail(r.offset,
                            "arrangement 1 but record %02X before the graphics, not the preview "
                            "record 65",
                            r.code);
            }
            pos_ += r.padded();
            if (!Preview(r) || !Checksum(r, stream0_)) {
                return false;
            }
        }
        return true;
    }

    // An empty payload is accepted as "no picture". Any other payload must start with the PNG
    // signature. The size is taken from the first chunk only when that chunk is the 13-byte IHDR,
    // whose width and height sit at record bytes 24 and 28. Size problems are only noted, so the
    // walk continues.
    bool Preview(const Rec& r) {
        static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        // The first chunk's length and type: the picture header with the width and height.
        static constexpr std::uint8_t kHeader[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        if (r.length != 0 && (r.length < 8 || std::memcmp(r.bytes + 8, kPng, 8) != 0)) {
            return Fail(r.offset, "preview record holds no PNG picture");
        }
        page_.previewBytes = r.length;
        if (r.length == 0) {
            return true;  // no picture could be made
        }
        const bool sized = r.length >= 24 && std::memcmp(r.bytes + 16, kHeader, 8) == 0;
        if (sized) {
            page_.previewWidth = LoadBE32(r.bytes + 24);
            page_.previewHeight = LoadBE32(r.bytes + 28);
        }
        if (!opt_.previewSize) {
            return true;
        }
        // A platen with no picture gives nullopt, so a preview present for that platen is noted.
        const auto size = opt_.previewSize(page_.platen[0], page_.platen[1]);
        if (!sized) {
            Note(r.offset, "preview picture without its size");
        } else if (!size) {
            Note(r.offset, "preview picture for a %ux%u platen, which gets none", page_.platen[0],
                 page_.platen[1]);
        } else if (size->first != page_.previewWidth || size->second != page_.previewHeight) {
            Note(r.offset, "preview picture of %ux%u, the %ux%u platen's is %ux%u",
                 page_.previewWidth, page_.previewHeight, page_.platen[0], page_.platen[1],
                 size->first, size->second);
        }
        return true;
    }

    // Blocks must follow each other in channel order, one per channel counted in the start record.
    bool Channels() {
        for (std::size_t c = 0; c < page_.channelCount; ++c) {
            if (!Channel(c)) {
                return false;
            }
        }
        return true;
    }

    // What one graphics block's records carry from one to the next.
    struct Block {
        std::size_t channel = 0;
        std::uint32_t* counter = nullptr;        // the checksum counter of the block's stream
        const std::uint8_t* graphics = nullptr;  // the graphics start's 16 bytes
        // Pixels per data byte for slots 0 to 3 (colourPpb) and slots 4 and 5 (whitePpb), taken
        // from graphics payload byte 13.
        int colourPpb = 8;
        int whitePpb = 8;
        std::uint8_t configured = 0;  // the block's compress mode
        std::uint8_t mode = 0;        // the mode in force
        // Set by a mode change; the next record must then be a raster row.
        bool compressPending = false;
        bool haveLine = false;
        std::uint16_t line = 0;
        int lastSlot = -1;
        std::size_t lineRows = 0;
        // Offset of the line's LF record, so an empty line is reported at that LF.
        std::size_t lineFeedAt = 0;
    };

    // A graphics start, its adjustment steps, the compress record, the lines and the end.
    bool Channel(std::size_t c) {
        ChannelSummary ch;
        // Reset for each channel, so the second-white-layer note fires at most once per channel.
        secondLayerNoted_ = false;
        // With arrangement 1 the preview takes stream 0, so channel 0 uses stream 1 and no channel
        // shares the header's counter. Otherwise channel 0 shares stream0_ and every other channel
        // has its own.
        const std::size_t stream = page_.arrangement == 1 ? c + 1 : c;
        std::uint32_t own = 0;
        Block b;
        b.channel = c;
        b.counter = stream == 0 ? &stream0_ : &own;
        Rec start;
        if (!Next(start) || !GraphicsStart(start, b, ch)) {
            return false;
        }
        Rec r;
        if (!Next(r) || !AdjustmentSteps(r, b, ch) || !BlockCompress(r, b, ch) ||
            !BlockRecords(b, ch)) {
            return false;
        }
        page_.channels.push_back(ch);
        return true;
    }

    bool GraphicsStart(const Rec& r, Block& b, ChannelSummary& ch) {
        const std::size_t c = b.channel;
        if (r.code != 0x50) {
            return Fail(r.offset, "channel %zu: expected a graphics start, found %02X", c, r.code);
        }
        if (!Length(r, 16, "graphics start")) {
            return false;
        }
        const std::uint8_t* g = r.bytes + 8;
        std::memcpy(ch.graphics.data(), g, 16);
        // Horizontal and vertical resolution sit at payload bytes 6 to 9, big-endian.
        const std::uint16_t h = LoadBE16(g + 6);
        const std::uint16_t v = LoadBE16(g + 8);
        const auto dpiOk = [](std::uint16_t d) { return d == 600 || d == 900 || d == 1200; };
        // i is a payload index; messages add 8 to give the record byte. For example, i = 3 (the
        // layer count that Trailer adds up) must be 1 to 255.
        const auto byteOk = [&](int i, unsigned lo, unsigned hi) {
            if (g[i] >= lo && g[i] <= hi) {
                return true;
            }
            if (lo == hi) {
                return Fail(r.offset, "channel %zu: graphics start byte %d is %u, not %u", c, 8 + i,
                            g[i], lo);
            }
            return Fail(r.offset, "channel %zu: graphics start byte %d is %u, not %u to %u", c,
                        8 + i, g[i], lo, hi);
        };
        if (!byteOk(1, 0, 3) || !byteOk(3, 1, 255) || !byteOk(4, 0, 1) || !byteOk(5, 0, 0) ||
            !byteOk(15, 0, 0)) {
            return false;
        }
        if (!dpiOk(h) || !dpiOk(v)) {
            return Fail(r.offset,
                        "channel %zu: graphics start resolution %u x %u, not 600, 900 "
                        "or 1200 each",
                        c, h, v);
        }
        ch.bytes += static_cast<std::uint32_t>(r.padded());
        if (!Checksum(r, *b.counter)) {
            return false;
        }
        b.graphics = g;
        // Byte 13 equal to 5 gives 4 pixels per byte for colour and white; 1 gives 4 for colour
        // and 8 for white; any other value gives 8 for both.
        b.colourPpb = (g[13] == 5 || g[13] == 1) ? 4 : 8;
        b.whitePpb = g[13] == 5 ? 4 : 8;
        return true;
    }

    // The built-in jobs' colour-adjustment steps; `r` is left on the record after them.
    bool AdjustmentSteps(Rec& r, const Block& b, ChannelSummary& ch) {
        // Runs only for built-in jobs. It consumes records while they are adjustment steps and
        // stops with `r` holding the first record after them, which BlockCompress then checks.
        while (opt_.builtInJobs && r.code == 0x73) {
            // Two signed bytes, each the other's negative.
            if (!Length(r, 8, "adjustment step") || !ZeroRange(r, 10, 16, "adjustment step")) {
                return false;
            }
            const auto x = static_cast<std::int8_t>(r.bytes[8]);
            const auto y = static_cast<std::int8_t>(r.bytes[9]);
            // For example, 3 and -3 pass, while 3 and -2 or 5 and -5 fail.
            if (x != -y || x < -4 || x > 4) {
                return Fail(r.offset,
                            "channel %zu: adjustment step %d, %d, not -4 to 4 and its negative",
                            b.channel, x, y);
            }
            ch.bytes += static_cast<std::uint32_t>(r.padded());
            if (!Checksum(r, *b.counter) || !Next(r)) {
                return false;
            }
        }
        return true;
    }

    // The compress record that opens the block and sets its mode.
    bool BlockCompress(const Rec& r, Block& b, ChannelSummary& ch) {
        if (r.code != 0x0B) {
            return Fail(r.offset,
                        "channel %zu: graphics start followed by record %02X, not by a compress "
                        "record",
                        b.channel, r.code);
        }
        if (!Length(r, 8, "compress") || !ZeroRange(r, 9, 16, "compress")) {
            return false;
        }
        const std::uint8_t configured = r.bytes[8];
        if (configured > 2) {
            return Fail(r.offset, "compress mode %u, not 0 to 2", configured);
        }
        // Mode 1 (PackBits) requires graphics payload byte 4 to be 1, and modes 0 and 2 require it
        // to be 0.
        if ((configured == 1) != (b.graphics[4] == 1)) {
            return Fail(r.offset, "compress mode %u but graphics start byte 12 is %u, not %u",
                        configured, b.graphics[4], configured == 1 ? 1 : 0);
        }
        ch.configuredMode = configured;
        ch.compressRecords = 1;
        ch.bytes += static_cast<std::uint32_t>(r.padded());
        b.configured = configured;
        b.mode = configured;
        return Checksum(r, *b.counter);
    }

    // Lines, mode changes and rows up to and with the graphics end.
    bool BlockRecords(Block& b, ChannelSummary& ch) {
        const std::size_t c = b.channel;
        for (;;) {
            Rec r;
            if (!Next(r)) {
                return false;
            }
            if (b.compressPending && !IsRaster(r.code)) {
                return Fail(r.offset,
                            "channel %zu: compress record followed by record %02X, not by a row", c,
                            r.code);
            }
            if (r.code == 0x51) {
                return GraphicsEnd(r, b, ch);
            }
            ch.bytes += static_cast<std::uint32_t>(r.padded());
            bool ok = true;
            if (r.code == 0x56) {
                ok = LineFeed(r, b, ch);
            } else if (r.code == 0x0B) {
                ok = CompressChange(r, b, ch);
            } else if (IsRaster(r.code)) {
                b.compressPending = false;
                if (!b.haveLine) {
                    return Fail(r.offset, "channel %zu: raster row before any LF record", c);
                }
                // The line, the last slot and the mode in force all come from Block, so raster
                // rows are checked against the most recent LF and mode change.
                ok = Raster(r, c, b.line, b.lastSlot, b.mode, b.colourPpb, b.whitePpb,
                            b.graphics[1]);
                ++b.lineRows;
                ++ch.rows;
            } else {
                return Fail(r.offset, "channel %zu: record %02X inside a graphics block", c,
                            r.code);
            }
            if (!ok || !Checksum(r, *b.counter)) {
                return false;
            }
        }
    }

    // Only a placeholder line (line 0, the sole line of its channel) may be empty.
    bool CloseLine(const Block& b, const ChannelSummary& ch, bool atEnd) {
        if (b.haveLine && b.lineRows == 0 && !(atEnd && b.line == 0 && ch.lineFeeds == 1)) {
            return Fail(b.lineFeedAt, "channel %zu: line %u has no raster row", b.channel, b.line);
        }
        return true;
    }

    bool GraphicsEnd(const Rec& r, const Block& b, ChannelSummary& ch) {
        if (!CloseLine(b, ch, true)) {
            return false;
        }
        if (!Length(r, 16, "graphics end") || !ZeroRange(r, 8, 10, "graphics end") ||
            !ZeroRange(r, 12, 24, "graphics end")) {
            return false;
        }
        // The last line is at record bytes 10 and 11; bytes 8 to 9 and 12 to 23 must be zero.
        const std::uint16_t last = LoadBE16(r.bytes + 10);
        if (last != ch.lastLine) {
            return Fail(r.offset, "channel %zu: graphics end line %u, last LF line %u", b.channel,
                        last, ch.lastLine);
        }
        ch.bytes += static_cast<std::uint32_t>(r.padded());
        return Checksum(r, *b.counter);
    }

    bool LineFeed(const Rec& r, Block& b, ChannelSummary& ch) {
        if (!CloseLine(b, ch, false)) {
            return false;
        }
        if (!Length(r, 8, "LF") || !ZeroRange(r, 10, 16, "LF")) {
            return false;
        }
        const std::uint16_t l = LoadBE16(r.bytes + 8);
        // Line numbers must strictly increase within a block; the first LF may carry any number, 0
        // included.
        if (b.haveLine && l <= b.line) {
            return Fail(r.offset, "channel %zu: LF line %u after line %u", b.channel, l, b.line);
        }
        // A new line starts its slot order again, so its first row may use any slot.
        b.haveLine = true;
        b.line = l;
        b.lastSlot = -1;
        b.lineRows = 0;
        b.lineFeedAt = r.offset;
        ch.lastLine = l;
        ++ch.lineFeeds;
        return true;
    }

    // A mode change inside the block: to 0 or back to the block's mode, never a repeat.
    bool CompressChange(const Rec& r, Block& b, ChannelSummary& ch) {
        if (!Length(r, 8, "compress") || !ZeroRange(r, 9, 16, "compress")) {
            return false;
        }
        const std::uint8_t m = r.bytes[8];
        // The mode can only switch between 0 and the configured mode. For example, in a mode-2
        // block 2→0 and 0→2 pass, but 0→0 and 2→1 fail. In a mode-0 block every change record
        // fails.
        if (m != 0 && m != b.configured) {
            return Fail(r.offset, "channel %zu: compress mode %u in a mode-%u block, not 0 or %u",
                        b.channel, m, b.configured, b.configured);
        }
        if (m == b.mode) {
            return Fail(r.offset, "channel %zu: compress record repeats mode %u", b.channel, m);
        }
        b.mode = m;
        b.compressPending = true;
        ++ch.compressRecords;
        return true;
    }

    // Codes 57 to 64 hexadecimal, which are 14 codes.
    static bool IsRaster(std::uint16_t code) { return code >= 0x57 && code <= 0x64; }

    bool Raster(const Rec& r, std::size_t c, std::uint16_t line, int& lastSlot, std::uint8_t mode,
                int colourPpb, int whitePpb, std::uint8_t whiteCode) {
        const std::uint16_t code = r.code;
        // Codes up to 62 give slots 0 to 3 in groups of four: 57 and 5B both give 0, and 5D gives
        // 2. Code 63 gives 4 and 64 gives 5.
        const int slot = code <= 0x62 ? (code - 0x57) % 4 : code - 0x63 + 4;
        // Codes 5B to 62 are the second code set. Slots 4 and 5 count as the first set, so a page
        // using the second set must not contain them.
        const bool second = code >= 0x5B && code <= 0x62;
        if (r.length < 4) {
            return Fail(r.offset, "raster row of %u bytes, not 4 or more", r.length);
        }
        // The first row of the page fixes its code set, and every later row on the page must match
        // it.
        if (rowsSeen_ == 0) {
            page_.secondSet = second;
        }
        if (second != page_.secondSet) {
            return Fail(r.offset, "raster rows of both code sets in one page");
        }
        ++rowsSeen_;
        // Slots must strictly increase within a line, so a repeated slot fails.
        if (slot <= lastSlot) {
            return Fail(r.offset, "channel %zu line %u: slot %d after slot %d", c, line, slot,
                        lastSlot);
        }
        lastSlot = slot;
        // Only a block of two white layers has a second one; a block's first such row is named.
        if (slot == 5 && whiteCode != 3 && !secondLayerNoted_) {
            secondLayerNoted_ = true;
            Note(r.offset, "channel %zu line %u: a second-white-layer row under white code %u", c,
                 line, whiteCode);
        }
        const int ppb = slot < 4 ? colourPpb : whitePpb;
        const std::uint16_t skipped = LoadBE16(r.bytes + 8);
        const std::uint16_t cut = LoadBE16(r.bytes + 10);
        // Both must be whole bytes; for example, at 4 pixels per byte, 6 skipped pixels fail.
        if (skipped % ppb != 0 || cut % ppb != 0) {
            return Fail(r.offset, "skipped %u / cut %u pixels are not whole bytes of %d pixels",
                        skipped, cut, ppb);
        }
        const std::uint8_t* data = r.bytes + 12;
        const std::size_t n = r.length - 4;
        std::span<const std::uint8_t> decoded;
        // The buffer is allocated only when the first compressed row needs it, then reused, so a
        // span from an earlier row no longer holds that row's data.
        if (mode != 0 && row_.empty()) {
            row_.resize(kMaxRowBytes);  // a fixed bound, never a length from the stream
        }
        if (mode == 0) {
            decoded = {data, n};
        } else if (mode == 1) {
            const auto d = imgprcs::PackBitsDecode({data, n}, row_);
            if (d.status != imgprcs::PackBitsStatus::kComplete) {
                return Fail(r.offset, "PackBits row does not decode (status %d)",
                            static_cast<int>(d.status));
            }
            decoded = {row_.data(), d.produced};
        } else {
            z_stream z{};
            if (inflateInit(&z) != Z_OK) {
                return Fail(r.offset, "zlib cannot start");
            }
            z.next_in = const_cast<Bytef*>(data);
            z.avail_in = static_cast<uInt>(n);
            z.next_out = row_.data();
            z.avail_out = static_cast<uInt>(row_.size());
            // One inflate call must produce the whole row: anything other than a finished stream
            // with all input used fails, and that includes output too large for row_.
            const int zr = inflate(&z, Z_FINISH);
            const std::size_t produced = row_.size() - z.avail_out;
            const uInt rest = z.avail_in;
            inflateEnd(&z);
            if (zr != Z_STREAM_END || rest != 0) {
                return Fail(r.offset, "row is not one complete zlib stream (%d, %u bytes left)", zr,
                            rest);
            }
            decoded = {row_.data(), produced};
        }
        // Computed in 64 bits so a large decoded size cannot wrap. For example, 16 skipped, 8 cut
        // and 100 bytes at 4 pixels per byte give 424.
        const std::uint64_t width =
            std::uint64_t{skipped} + std::uint64_t{cut} + decoded.size() * std::uint64_t(ppb);
        if (!widthKnown_) {
            page_.width = static_cast<std::uint32_t>(width);
            widthKnown_ = true;
        } else if (width != page_.width) {
            return Fail(r.offset, "row of %llu pixels in a page of %u (slot %d, line %u)",
                        static_cast<unsigned long long>(width), page_.width, slot, line);
        }
        if (opt_.onRow) {
            RowEvent e;
            // The current page's index, because the page is added to the report only after it
            // finishes.
            e.page = rep_.pages.size();
            e.channel = c;
            e.line = line;
            e.slot = slot;
            e.secondSet = second;
            e.skipped = skipped;
            e.cut = cut;
            e.pixelsPerByte = ppb;
            e.encoding = mode;
            // Points into the stream or into row_, so a callback must copy it to keep it past the
            // call.
            e.decoded = decoded;
            opt_.onRow(e);
        }
        return true;
    }

    // Reads the directory and the dot-count record, plus the preview with arrangement 2.
    // trailerBytes_ counts their padded sizes for EndRecord to compare.
    bool Trailer() {
        std::size_t layers = 0;
        for (const auto& ch : page_.channels) {
            layers += ch.graphics[3];
        }
        // Sums payload byte 3 of each block's graphics start.
        if (layers != page_.layers) {
            return Fail(page_.offset, "start record counts %u layers, the blocks repeat %zu",
                        page_.layers, layers);
        }
        const std::size_t trailerStart = pos_;
        Rec r;
        if (!Next(r)) {
            return false;
        }
        if (r.code != 0x54) {
            return Fail(r.offset, "expected the directory record, found %02X", r.code);
        }
        if (!Length(r, 32u * page_.channelCount, "directory")) {
            return false;
        }
        for (std::size_t c = 0; c < page_.channelCount; ++c) {
            // Each 32-byte entry holds the 16 graphics-start bytes, the block's byte count at 16
            // to 19, the last line at 22 to 23 and the LF count at 24 to 27. Bytes 20, 21 and 28
            // to 31 must be zero.
            const std::uint8_t* e = r.bytes + 8 + 32 * c;
            const ChannelSummary& ch = page_.channels[c];
            for (std::size_t i = 0; i < 16; ++i) {
                if (e[i] != ch.graphics[i]) {
                    return Fail(r.offset + 8 + 32 * c,
                                "directory entry %zu: graphics byte %zu is %02X, the block's %02X",
                                c, i, e[i], ch.graphics[i]);
                }
            }
            if (LoadBE32(e + 16) != ch.bytes) {
                return Fail(r.offset + 8 + 32 * c, "directory entry %zu: %u bytes, block has %u", c,
                            LoadBE32(e + 16), ch.bytes);
            }
            if (LoadBE16(e + 22) != ch.lastLine || LoadBE32(e + 24) != ch.lineFeeds) {
                return Fail(r.offset + 8 + 32 * c,
                            "directory entry %zu: last line %u / %u LFs, block has %u / %u", c,
                            LoadBE16(e + 22), LoadBE32(e + 24), ch.lastLine, ch.lineFeeds);
            }
            for (const std::size_t i : {20, 21, 28, 29, 30, 31}) {
                if (e[i] != 0) {
                    return Fail(r.offset + 8 + 32 * c,
                                "directory entry %zu: reserved byte %zu is %02X, not 00", c, i,
                                e[i]);
                }
            }
        }
        if (!Next(r)) {
            return false;
        }
        if (r.code != 0x53) {
            return Fail(r.offset, "expected the dot-count record, found %02X", r.code);
        }
        if (!Length(r, 136, "dot count")) {
            return false;
        }
        const std::uint8_t* d = r.bytes + 8;
        // Eight entries of 16 bytes; entry i starts with i and three zeros, and the other 12 bytes
        // are checked below against the code set.
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint8_t* id = d + 16 * i;
            if (id[0] != i || !AllZero(id + 1, 3)) {
                return Fail(r.offset + 8 + 16 * i,
                            "dot-count entry %zu: id bytes %02X %02X %02X %02X, not %02zX 00 00 00",
                            i, id[0], id[1], id[2], id[3], i);
            }
        }
        // With the second code set, the data of entries 4 to 7 must be zero. Otherwise entries 1
        // to 3 must carry the same 12 data bytes as entry 0.
        if (page_.secondSet
                ? !AllZero(d + 64 + 4, 12) || !AllZero(d + 80 + 4, 12) ||
                      !AllZero(d + 96 + 4, 12) || !AllZero(d + 112 + 4, 12)
                : std::memcmp(d + 4, d + 20, 12) != 0 || std::memcmp(d + 4, d + 36, 12) != 0 ||
                      std::memcmp(d + 4, d + 52, 12) != 0) {
            return Fail(r.offset, "dot-count entries do not follow the code set");
        }
        std::memcpy(page_.dotCount.data(), d, 136);
        // The directory (8 + 32 per channel) plus the dot-count record (144) gives 152 + 32 per
        // channel; for example, 216 for two channels.
        std::size_t trailer = pos_ - trailerStart;
        if (page_.arrangement == 2) {
            if (!Next(r)) {
                return false;
            }
            if (r.code != 0x65) {
                return Fail(r.offset,
                            "arrangement 2 but record %02X after the dot count, not the preview "
                            "record 65",
                            r.code);
            }
            // The padded preview size is added to match the Pad4 term in EndRecord's expected
            // length.
            trailer += r.padded();
            if (!Preview(r) || !Checksum(r, stream0_)) {
                return false;
            }
        }
        trailerBytes_ = trailer;
        return true;
    }

    // A fixed 16-byte record that is not "##"-framed. Bytes 8 to 11 repeat the start record's
    // little-endian job ID, and bytes 14 to 15 are the big-endian trailer length.
    bool EndRecord() {
        if (Left() < 16) {
            return Fail(pos_, "end record cut short");
        }
        const std::uint8_t* p = At(pos_);
        static constexpr std::uint8_t kEnd[8] = {0x1B, 0x7C, 0x31, 0x30, 0x24, 0, 0, 0};
        if (std::memcmp(p, kEnd, 8) != 0) {
            return Fail(pos_,
                        "expected the end record 1B 7C 31 30 24 00 00 00, found %02X %02X %02X "
                        "%02X %02X %02X %02X %02X",
                        p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        }
        if (p[12] != 0 || p[13] != 0) {
            return Fail(pos_, "end record bytes 12-13 are %02X %02X, not 00 00", p[12], p[13]);
        }
        if (LoadLE32(p + 8) != page_.jobId) {
            return Fail(pos_, "end record job id %08X, start record %08X", LoadLE32(p + 8),
                        page_.jobId);
        }
        page_.trailerLength = LoadBE16(p + 14);
        const std::size_t expected =
            152 + 32 * std::size_t{page_.channelCount} +
            (page_.arrangement == 2 ? Pad4(8 + std::size_t{page_.previewBytes}) : 0);
        // The stored length and the bytes actually read must both equal the value computed from
        // the channel count and preview size.
        if (page_.trailerLength != expected || trailerBytes_ != expected) {
            return Fail(pos_, "trailer length %u; trailer holds %zu bytes, expected %zu",
                        page_.trailerLength, trailerBytes_, expected);
        }
        pos_ += 16;
        return true;
    }

    // start is the page's first leading zero, so the page length includes those zeros.
    bool Filler(std::size_t start) {
        const std::size_t length = pos_ - start;
        std::size_t zeros = 0;
        while (pos_ + zeros < s_.size() && s_[pos_ + zeros] == 0) {
            ++zeros;
        }
        if (!opt_.exactFiller) {
            // The next page's leading zeros are not part of this filler.
            pos_ += (pos_ + zeros == s_.size() || zeros < kLeading) ? zeros : zeros - kLeading;
            return true;
        }
        // Pads the page to a multiple of the block size, then adds one more block. For example, a
        // length of 5000 gives 1144 + 2048 = 3192, and 4096 gives 2048.
        const std::size_t filler = (length % kBlock == 0 ? 0 : kBlock - length % kBlock) + kBlock;
        if (zeros < filler) {
            return Fail(pos_, "filler of %zu zero bytes, expected %zu", zeros, filler);
        }
        pos_ += filler;
        // Zeros beyond the filler must be exactly the next page's leading zeros; at the end of the
        // stream, extra zeros are accepted.
        if (pos_ < s_.size() && zeros - filler != kLeading && opt_.exactLeadingZeros) {
            return Fail(pos_, "%zu zero bytes after the filler, then more data, not %zu",
                        zeros - filler, kLeading);
        }
        return true;
    }

    std::span<const std::uint8_t> s_;
    const CheckOptions& opt_;
    CheckReport& rep_;
    // Decode buffer for compressed rows, sized to kMaxRowBytes on first use and then reused.
    std::vector<std::uint8_t> row_;
    std::size_t pos_ = 0;
    PageSummary page_;
    Rec startRec_;
    // Checksum counter of stream 0, shared by the start record, the header, the preview and any
    // channel mapped to stream 0.
    std::uint32_t stream0_ = 0;
    // Written by Trailer and read by EndRecord on the same page.
    std::size_t trailerBytes_ = 0;
    // Reset by Page; rowsSeen_ lets the first row fix the code set, and widthKnown_ lets the first
    // row fix the page width.
    std::size_t rowsSeen_ = 0;
    bool widthKnown_ = false;
    bool secondLayerNoted_ = false;  // in this channel
};

}  // namespace

std::string CheckReport::Describe() const {
    if (ok) {
        return "ok";
    }
    std::string text;
    // Problems joined with "; ", in the order they were recorded.
    for (const Problem& p : problems) {
        text += (text.empty() ? "" : "; ") + p.text + " (at byte " + std::to_string(p.offset) + ")";
    }
    return text;
}

CheckReport CheckPrintData(std::span<const std::uint8_t> stream, const CheckOptions& options) {
    CheckReport report;
    Walker w(stream, options, report);
    // A walk that completes but recorded notes still counts as not ok.
    report.ok = w.Run() && report.problems.empty();
    return report;
}

}  // namespace hvtest::printdata
