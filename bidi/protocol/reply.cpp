/*
 * Reads reply packets either from an input stream or from a byte range already in memory. Stream
 * reading goes through BasicStreamBuf, which pulls one transport Receive per underflow, and every
 * reader works directly on that stream buffer. The stream position is the only state readers
 * share, so they must be called in packet order: header, then ReadRecordMarker and one record read
 * per record, then trailer. ParsePacket follows the same grammar over a byte span and reports
 * where the packet ended, which lets ParsePackets walk packets laid back to back.
 */
#include "protocol/reply.h"

#include <algorithm>
#include <array>

#include "error/error.h"
#include "transport/connector.h"

namespace HvBidi {

std::streambuf& BufOf(std::istream& in) {
    std::streambuf* b = in.rdbuf();
    if (b == nullptr) {
        throw Error::InvalidReply();
    }
    return *b;
}

// Each pass asks for at most kGrowStep bytes and moves on by however many arrived. A short read
// just loops again, while a return of zero or less raises an error.
void ReadExactly(std::streambuf& b, std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        const auto chunk = static_cast<std::streamsize>(std::min<std::size_t>(n, kGrowStep));
        const std::streamsize got = b.sgetn(reinterpret_cast<char*>(out), chunk);
        if (got <= 0) {
            throw Error::InvalidReply();
        }
        out += got;
        n -= static_cast<std::size_t>(got);
    }
}

namespace {

using Traits = std::char_traits<char>;

using znp::kRecordMark;
constexpr std::uint8_t kFrameMark = 0x40;
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Peeks with sgetc, so the byte is not consumed.
bool AtEnd(std::streambuf& b) {
    return Traits::eq_int_type(b.sgetc(), Traits::eof());
}

// The next byte, or -1 at the end of input.
int NextByte(std::streambuf& b) {
    const auto c = b.sbumpc();
    return Traits::eq_int_type(c, Traits::eof()) ? -1 : static_cast<unsigned char>(c);
}

// Reads exactly `length` bytes, growing the buffer as they arrive.
std::vector<std::uint8_t> ReadBuffered(std::streambuf& b, std::uint64_t length) {
    if (length > kMaxBufferedLength) {
        throw Error::InvalidReply();
    }
    std::vector<std::uint8_t> out;
    auto remaining = static_cast<std::size_t>(length);
    while (remaining > 0) {
        const std::size_t step = std::min(remaining, kGrowStep);
        const std::size_t at = out.size();
        out.resize(at + step);
        ReadExactly(b, out.data() + at, step);
        remaining -= step;
    }
    return out;
}

// Missing bytes count as zero rather than raising, so one byte 0x12 followed by the end reads as
// 0x1200. The callers check AtEnd afterwards.
std::uint16_t Uint16Of(std::streambuf& b) {
    std::uint16_t v = 0;
    for (int i = 0; i < 2; ++i) {
        const int c = NextByte(b);
        v = static_cast<std::uint16_t>((v << 8) | (c < 0 ? 0 : c));
    }
    return v;
}

std::uint32_t Uint32Of(std::streambuf& b) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = NextByte(b);
        v = (v << 8) | static_cast<std::uint32_t>(c < 0 ? 0 : c);
    }
    return v;
}

// Tag and length of a record whose marker bytes are consumed; the input must go on after each.
std::pair<std::uint16_t, std::uint32_t> RecordHead(std::streambuf& b) {
    const std::uint16_t tag = Uint16Of(b);
    if (AtEnd(b)) {
        throw Error::InvalidReply();
    }
    const std::uint32_t length = Uint32Of(b);
    if (AtEnd(b)) {
        throw Error::InvalidReply();
    }
    return {tag, length};
}

// Stops at the first nonzero byte or at the end, because eof never compares equal to zero.
void SkipZeros(std::streambuf& b) {
    while (Traits::eq_int_type(b.sgetc(), Traits::to_int_type('\0'))) {
        b.sbumpc();
    }
}

// Consumes input up to and including "@@".
void SkipToFrameMarker(std::streambuf& b) {
    // Records whether the byte just read was '@', so "x@@" ends after the third byte and "@x@"
    // keeps scanning.
    bool previous = false;
    for (;;) {
        const int c = NextByte(b);
        if (c < 0) {
            throw Error::InvalidReply();
        }
        if (c == kFrameMark && previous) {
            return;
        }
        previous = c == kFrameMark;
    }
}

// Offset just after the first header marker at or after `from`, or npos. Only the marker's first
// byte is ESC, so a byte that breaks the match can only restart it when it is ESC itself.
std::size_t FindHeaderMarker(hv::bytes::Bytes bytes, std::size_t from) {
    std::size_t matched = 0;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        if (bytes[i] == kHeaderMarker[matched]) {
            if (++matched == kHeaderMarker.size()) {
                return i + 1;
            }
        } else {
            // A mismatching ESC counts as the first byte of a new match, so ESC ESC followed by
            // the rest of the marker is still found.
            matched = bytes[i] == kHeaderMarker[0] ? 1 : 0;
        }
    }
    return kNotFound;
}

// Gives empty data a valid address, so that DeliverInChunks can hand out a non-null pointer for a
// zero-size chunk.
const std::uint8_t kNoData = 0;

}  // namespace

// A size of 0 gives 512 bytes, and 4096 stays 4096. Anything above 1 MiB, such as 2 MiB, is
// clamped to 1 MiB.
std::size_t UsbReadBufferSize(std::uint32_t max_packet_size) {
    if (max_packet_size == 0) {
        return kDefaultUsbReadBuffer;
    }
    return std::min<std::size_t>(max_packet_size, kMaxUsbReadBuffer);
}

BasicStreamBuf::BasicStreamBuf(communications::Stream& stream, std::size_t buffer_size)
    : stream_(stream), buffer_(std::max<std::size_t>(buffer_size, 1), '\0') {}

BasicStreamBuf::int_type BasicStreamBuf::underflow() {
    // The buffer still holds unread bytes, so underflow only reports the next one.
    if (gptr() < egptr()) {
        return Traits::to_int_type(*gptr());
    }
    bool ok = false;
    auto* begin = reinterpret_cast<std::uint8_t*>(buffer_.data());
    std::size_t n = stream_.Receive(begin, begin + buffer_.size(), ok);
    if (!ok || n == 0) {
        return Traits::eof();
    }
    // A count beyond the buffer cannot be true; only the buffer's bytes are believed.
    n = std::min(n, buffer_.size());
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return Traits::to_int_type(*gptr());
}

BasicInputStream::BasicInputStream(communications::Stream& stream, std::size_t buffer_size)
    : std::basic_istream<char>(nullptr), buf_(stream, buffer_size) {
    rdbuf(&buf_);
    exceptions(std::ios::badbit);
}

std::uint16_t ReadUint16BE(std::istream& in) {
    return Uint16Of(BufOf(in));
}

std::uint32_t ReadUint32BE(std::istream& in) {
    return Uint32Of(BufOf(in));
}

PacketHeader ReadPacketHeader(std::istream& in) {
    std::streambuf& b = BufOf(in);
    // Bytes before the marker are discarded, using the same restart-on-ESC rule as
    // FindHeaderMarker.
    std::size_t matched = 0;
    while (matched < kHeaderMarker.size()) {
        const int c = NextByte(b);
        if (c < 0) {
            throw Error::InvalidReply();
        }
        if (c == kHeaderMarker[matched]) {
            ++matched;
        } else {
            matched = c == kHeaderMarker[0] ? 1 : 0;
        }
    }
    std::array<std::uint8_t, kHeaderSize - 5> rest{};
    ReadExactly(b, rest.data(), rest.size());
    // Of the bytes after the marker, the first two become the header's single-byte values and
    // offsets 3 to 6 become the big-endian id. The remaining bytes are consumed so that the stream
    // sits just past the header.
    return PacketHeader{rest[0], rest[1], hv::bytes::LoadBE32(&rest[3])};
}

bool ReadRecordMarker(std::istream& in) {
    std::streambuf& b = BufOf(in);
    SkipZeros(b);
    // A byte other than the marker is only peeked at, leaving it in place for ReadTrailer.
    if (!Traits::eq_int_type(b.sgetc(), Traits::to_int_type(static_cast<char>(kRecordMark)))) {
        return false;
    }
    b.sbumpc();
    if (NextByte(b) != kRecordMark) {
        throw Error::InvalidReply();
    }
    return true;
}

Command ReadCommand(std::istream& in) {
    std::streambuf& b = BufOf(in);
    const auto [tag, length] = RecordHead(b);
    return Command{tag, ReadBuffered(b, length)};
}

void ReadCommandInChunks(std::istream& in, const ChunkCallback& callback) {
    std::streambuf& b = BufOf(in);
    const auto [tag, length] = RecordHead(b);
    std::array<std::uint8_t, kChunkSize> buffer{};
    const std::uint32_t full = length / kChunkSize;
    // Runs full + 1 times, so the last chunk is length % 1024 bytes and may be empty. A length of
    // 2048 gives chunks of 1024, 1024 and 0, then the end call, and the data is consumed even when
    // the callback is empty.
    for (std::uint32_t i = 0; i <= full; ++i) {
        const std::size_t size = i < full ? kChunkSize : length % kChunkSize;
        ReadExactly(b, buffer.data(), size);
        if (callback) {
            callback(tag, buffer.data(), size);
        }
    }
    if (callback) {
        callback(tag, nullptr, 0);
    }
}

PacketTrailer ReadTrailer(std::istream& in) {
    std::array<std::uint8_t, kTrailerSize> t{};
    // The whole trailer is read before its marker is compared, so a failed trailer has already
    // consumed those bytes.
    ReadExactly(BufOf(in), t.data(), t.size());
    if (!std::equal(kTrailerMarker.begin(), kTrailerMarker.end(), t.begin())) {
        throw Error::InvalidReply();
    }
    return PacketTrailer{t[5], hv::bytes::LoadBE32(&t[8])};
}

ReplyPacket ReadPacket(std::istream& in) {
    ReplyPacket p;
    p.header = ReadPacketHeader(in);
    while (ReadRecordMarker(in)) {
        p.commands.push_back(ReadCommand(in));
    }
    p.trailer = ReadTrailer(in);
    return p;
}

std::vector<std::uint8_t> ReadNetworkFrame(std::istream& in,
                                           const std::function<void(std::uint32_t)>& announced) {
    std::streambuf& b = BufOf(in);
    SkipToFrameMarker(b);
    // The two bytes after "@@" are read and dropped; only the 32-bit length that follows is used.
    Uint16Of(b);
    const std::uint32_t length = Uint32Of(b);
    if (announced) {
        // Called before the payload is read, so the caller can act on the length while the bytes
        // are still arriving.
        announced(length);
    }
    return ReadBuffered(b, length);
}

void DeliverInChunks(const Command& command, const ChunkCallback& callback) {
    if (!callback) {
        return;
    }
    // A chunk of size 0 still points at data; only the end call passes null.
    const std::uint8_t* data = command.data.empty() ? &kNoData : command.data.data();
    const std::size_t length = command.data.size();
    const std::size_t full = length / kChunkSize;
    for (std::size_t i = 0; i <= full; ++i) {
        // With 2500 bytes this gives chunks at offsets 0, 1024 and 2048, of sizes 1024, 1024 and
        // 452.
        callback(command.tag, data + i * kChunkSize, i < full ? kChunkSize : length % kChunkSize);
    }
    callback(command.tag, nullptr, 0);
}

ParsedPacket ParsePacket(hv::bytes::Bytes bytes) {
    std::size_t i = FindHeaderMarker(bytes, 0);
    constexpr std::size_t kHeaderRest = kHeaderSize - 5;
    // At least one byte must follow the rest of the header. A span that ends exactly at the
    // header's end is refused.
    if (i == kNotFound || bytes.size() - i <= kHeaderRest) {
        throw Error::InvalidReply();
    }
    ParsedPacket out;
    out.packet.header = PacketHeader{bytes[i], bytes[i + 1], hv::bytes::LoadBE32(&bytes[i + 3])};
    i += kHeaderRest;
    const auto skip_zeros = [&] {
        while (i < bytes.size() && bytes[i] == 0) {
            ++i;
        }
    };
    skip_zeros();
    while (i < bytes.size()) {
        if (bytes[i] != kRecordMark) {
            // Any byte that does not start a record must start the trailer. A trailer cut short of
            // its full size is accepted as long as the whole marker is present.
            const std::size_t n = std::min(kTrailerSize, bytes.size() - i);
            if (n < kTrailerMarker.size() ||
                !std::equal(kTrailerMarker.begin(), kTrailerMarker.end(),
                            bytes.begin() + static_cast<std::ptrdiff_t>(i))) {
                throw Error::InvalidReply();
            }
            // Trailer bytes missing at the end of the range read as zero.
            const auto at = [&](std::size_t k) -> std::uint8_t { return k < n ? bytes[i + k] : 0; };
            out.packet.trailer.type = at(5);
            out.packet.trailer.id = (std::uint32_t{at(8)} << 24) | (std::uint32_t{at(9)} << 16) |
                                    (std::uint32_t{at(10)} << 8) | std::uint32_t{at(11)};
            // This offset is relative to the span passed in, not to any larger buffer it came
            // from.
            out.next = i + n;
            return out;
        }
        if (bytes.size() - i < 2 || bytes[i + 1] != kRecordMark) {
            throw Error::InvalidReply();
        }
        i += 2;
        // Tag and length must be whole, and more input must follow each of them.
        if (bytes.size() - i <= 2) {
            throw Error::InvalidReply();
        }
        const std::uint16_t tag = hv::bytes::LoadBE16(&bytes[i]);
        i += 2;
        if (bytes.size() - i <= 4) {
            throw Error::InvalidReply();
        }
        const std::uint32_t length = hv::bytes::LoadBE32(&bytes[i]);
        i += 4;
        // A length larger than what remains is clipped, so the record keeps only the bytes
        // actually present.
        const std::size_t n = std::min<std::size_t>(length, bytes.size() - i);
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(i);
        out.packet.commands.push_back(
            Command{tag, std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(n))});
        i += n;
        skip_zeros();
    }
    // The bytes ran out before any trailer was found.
    throw Error::InvalidReply();
}

std::vector<ReplyPacket> ParsePackets(hv::bytes::Bytes bytes) {
    std::vector<ReplyPacket> out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        ParsedPacket p;
        try {
            // Each packet is parsed from its own subspan, so pos advances by that packet's own end
            // offset.
            p = ParsePacket(bytes.subspan(pos));
        } catch (const Error&) {
            break;  // trailing padding or a broken packet ends the list quietly
        }
        pos += p.next;
        out.push_back(std::move(p.packet));
    }
    return out;
}

}  // namespace HvBidi
