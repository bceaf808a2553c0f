/*
 * Checks the reply readers against one shared table of inputs, then checks the narrower readers
 * one by one. ParserCases lists, for each input, the packets the byte-range parser and the stream
 * reader should each find. The two parser tests replay that table, the stream test through
 * ReplayStream and BasicInputStream at several segment and buffer sizes. Further tests cover
 * chunked delivery of one record, network frames, the cap on buffered lengths, how
 * BasicInputStream treats a failing, throwing or over-reporting transport, short big-endian reads
 * and the USB read buffer size.
 */
#include "protocol/reply.h"

#include <gtest/gtest.h>

#include <cstring>

#include "error/error.h"
#include "testing/bidi_harness.h"
#include "testing/error_code.h"
#include "transport/connector.h"

namespace HvBidi {
namespace {

using hvtest::bidi::Bytes;
using hvtest::bidi::Concat;
using hvtest::bidi::ReplayStream;
using hvtest::bidi::ReplyBuilder;

using hvtest::bidi::CodeOf;

// The packet expected for bytes from ReplyBuilder(id) with no overrides, as the "one packet" case
// relies on; the trailer id equals the header id.
ReplyPacket Reply(std::uint32_t id, std::vector<Command> commands) {
    return ReplyPacket{{0x0C, 0x43, id}, std::move(commands), {0, id}};
}

// The first 32 bytes of a packet with no records. Cases append hand-made record bytes, or nothing,
// so whatever follows these bytes in a full packet, such as its trailer, is absent.
Bytes Header(std::uint32_t id) {
    Bytes b = ReplyBuilder(id).Build();
    b.resize(32);
    return b;
}

// One input and the packets each reader should return, in order. The two lists differ only where
// the readers disagree, which here is the cut trailer.
struct ParserCase {
    const char* name;
    Bytes input;
    std::vector<ReplyPacket> range;   // what the byte-range reader finds; empty: 1006
    std::vector<ReplyPacket> stream;  // what the stream reader finds; empty: 1006
};

std::vector<ParserCase> ParserCases() {
    const Bytes one = ReplyBuilder(7).Record(0x30, {1, 2, 3}).Build();
    const std::vector<ReplyPacket> one_packet{Reply(7, {{0x30, {1, 2, 3}}})};
    // Overwrites the byte 12 places before the end, inside the trailer, so both readers reject the
    // packet.
    Bytes wrong_trailer = one;
    wrong_trailer[wrong_trailer.size() - 12] = '%';
    // Drops the last 6 bytes. The byte-range parser still returns the packet, with the trailer
    // id's two low bytes read as zero (0x01020304 becomes 0x01020000), while the stream reader
    // treats the same input as invalid.
    Bytes cut_trailer = ReplyBuilder(0x01020304).Build();
    cut_trailer.resize(cut_trailer.size() - 6);
    ReplyPacket cut_trailer_packet = Reply(0x01020304, {});
    cut_trailer_packet.trailer.id = 0x01020000;
    ReplyPacket odd{{0xAA, 0xBB, 5}, {{9, {}}}, {0xCC, 0xDEADBEEF}};
    // Two packets with 100 zero bytes behind them; both readers skip the padding and find exactly
    // these two packets.
    const std::vector<ReplyPacket> two{Reply(7, {{1, {1}}}), Reply(8, {{2, {2, 2}}, {3, {}}})};
    const Bytes two_bytes =
        Concat({ReplyBuilder(7).Record(1, {1}).Build(),
                ReplyBuilder(8).Record(2, {2, 2}).Record(3, {}).Build(), Bytes(100, 0)});

    // Hand-written record bytes follow the layout these cases spell out: "##", a two-byte tag, a
    // four-byte big-endian length and that many data bytes. Each "ends" case stops at a different
    // point of that layout.
    return {
        {"one packet", one, one_packet, one_packet},
        {"garbage and false markers before the header",
         Concat({Bytes{'x', 0x1B, '|', '1', 'Z', 0x1B, 0x1B, '|', '1', '0',
                       '#', 0x1B, '|', '1', '0', '$',  0,    0,   '@', '@'},
                 one}),
         one_packet, one_packet},
        {"zero bytes after the header and between records",
         ReplyBuilder(7).Zeros(3).Record(1, {0}).Zeros(17).Record(2, {5}).Zeros(1).Build(),
         {Reply(7, {{1, {0}}, {2, {5}}})},
         {Reply(7, {{1, {0}}, {2, {5}}})}},
        {"empty record",
         ReplyBuilder(7).Record(0x1234, {}).Build(),
         {Reply(7, {{0x1234, {}}})},
         {Reply(7, {{0x1234, {}}})}},
        {"any type, kind and trailer",
         ReplyBuilder(5)
             .Type(0xAA)
             .Kind(0xBB)
             .TrailerType(0xCC)
             .TrailerId(0xDEADBEEF)
             .Record(9, {})
             .Build(),
         {odd},
         {odd}},
        {"two packets and zero padding", two_bytes, two, two},
        {"# without a second #", ReplyBuilder(7).Raw({'#', 'x'}).Build(), {}, {}},
        {"# at the end", Concat({Header(7), Bytes{'#'}}), {}, {}},
        {"ends after the tag", Concat({Header(7), Bytes{'#', '#', 0, 1}}), {}, {}},
        {"ends after the length", Concat({Header(7), Bytes{'#', '#', 0, 1, 0, 0, 0, 4}}), {}, {}},
        {"ends inside the data",
         Concat({Header(7), Bytes{'#', '#', 0, 1, 0, 0, 0, 10, 1, 2, 3}}),
         {},
         {}},
        {"wrong trailer", wrong_trailer, {}, {}},
        {"trailer cut at the end", cut_trailer, {cut_trailer_packet}, {}},
        {"trailer shorter than its marker",
         Concat({Header(7), Bytes{0x1B, '|', '1', '0'}}),
         {},
         {}},
        {"header only", Header(7), {}, {}},
        {"header and zero bytes", Concat({Header(7), Bytes(9, 0)}), {}, {}},
        {"header cut", Bytes{0x1B, '|', '1', '0', '@', 0x0C, 0x43, 0, 0}, {}, {}},
        {"empty input", {}, {}, {}},
        {"zeros only", Bytes(64, 0), {}, {}},
    };
}

TEST(ReplyParsers, ByteRange) {
    for (const auto& c : ParserCases()) {
        SCOPED_TRACE(c.name);
        // An empty expectation means not even the first packet can be read, so ParsePacket raises
        // kInvalidReply.
        if (c.range.empty()) {
            EXPECT_EQ(CodeOf([&] { ParsePacket(c.input); }), Error::kInvalidReply);
        } else {
            const ParsedPacket first = ParsePacket(c.input);
            EXPECT_EQ(first.packet, c.range.front());
            // next is the offset just past the first packet; it must stay within the input even
            // when padding or a second packet follows.
            EXPECT_LE(first.next, c.input.size());
        }
        // ParsePackets returns the whole list and, for the failing cases, an empty list instead of
        // raising, since a throw here would fail the test.
        EXPECT_EQ(ParsePackets(c.input), c.range);
    }
}

TEST(ReplyParsers, Stream) {
    // Segments of one byte, of a few bytes and whole; read buffers smaller and larger than them.
    const std::pair<std::size_t, std::size_t> splits[] = {{1, 512}, {3, 2}, {0, 7}, {0, 1 << 20}};
    for (const auto& c : ParserCases()) {
        for (const auto& [segment, buffer] : splits) {
            SCOPED_TRACE(testing::Message()
                         << c.name << ", segment " << segment << ", buffer " << buffer);
            // ReplayStream hands out `segment` bytes at a time, while `buffer` sizes
            // BasicInputStream's own buffer, so small values force a packet to straddle many
            // refills.
            auto stream = ReplayStream(c.input, segment);
            BasicInputStream in(*stream, buffer);
            for (const auto& want : c.stream) {
                EXPECT_EQ(ReadPacket(in), want);
            }
            // Once the expected packets are read, one more read must fail: trailing zero padding,
            // a bare header or the end of input all give kInvalidReply rather than an empty
            // packet.
            EXPECT_EQ(CodeOf([&] { ReadPacket(in); }), Error::kInvalidReply);
        }
    }
}

// Bytes count from 0 to 250 and start over. Since 251 does not divide 1024, byte 1024 is 20 rather
// than 0, so a chunk delivered at the wrong offset would not compare equal.
Bytes Pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(i % 251);
    }
    return b;
}

// The bytes that follow a record's "##" marker: the tag as two big-endian bytes, the length as
// four, then the data. The length need not match data.size(), which lets tests announce more bytes
// than follow; tag 0x77 with length 2 starts 00 77 00 00 00 02.
Bytes RecordAfterMarker(std::uint16_t tag, std::uint32_t length, const Bytes& data) {
    Bytes b{static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag)};
    for (int s = 24; s >= 0; s -= 8) {
        b.push_back(static_cast<std::uint8_t>(length >> s));
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Records every callback call: its tag, the size and bytes of each data chunk, how many end calls
// (null pointer) came, and whether any call followed an end.
struct ChunkLog {
    std::vector<std::uint64_t> sizes;
    Bytes data;
    int ends = 0;
    bool after_end = false;
    std::vector<unsigned> tags;

    ChunkCallback Callback() {
        // Captures this, so the log must outlive the returned callback.
        return [this](unsigned tag, const unsigned char* p, std::uint64_t n) {
            tags.push_back(tag);
            // Latches: once an end has been seen, any later call sets it for good.
            after_end = after_end || ends > 0;
            if (p == nullptr) {
                EXPECT_EQ(n, 0u);
                ++ends;
                return;
            }
            sizes.push_back(n);
            data.insert(data.end(), p, p + n);
        };
    }
};

// Data arrives in 1024-byte chunks while at least 1024 bytes remain. The remainder is then always
// delivered, even when it is zero, followed by one end call. So 2048 gives 1024, 1024, 0; 2049
// gives 1024, 1024, 1; and 0 gives a single chunk of 0.
TEST(ReadCommandInChunks, ChunkSequence) {
    const struct Row {
        std::uint32_t length;
        std::vector<std::uint64_t> chunks;
    } rows[] = {
        {0, {0}},
        {1, {1}},
        {1023, {1023}},
        {1024, {1024, 0}},
        {2048, {1024, 1024, 0}},
        {2049, {1024, 1024, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.length);
        const Bytes data = Pattern(r.length);
        // A byte after the record: the input must go on after the length even for no data.
        auto stream = ReplayStream(Concat({RecordAfterMarker(0x77, r.length, data), {0x1B}}), 100);
        BasicInputStream in(*stream, 64);
        ChunkLog log;
        ReadCommandInChunks(in, log.Callback());
        EXPECT_EQ(log.sizes, r.chunks);
        EXPECT_EQ(log.data, data);
        EXPECT_EQ(log.ends, 1);
        EXPECT_FALSE(log.after_end);
        // The reader took exactly the six head bytes and the data, leaving the extra byte in the
        // stream.
        EXPECT_EQ(in.get(), 0x1B);  // nothing beyond the record was taken

        ChunkLog memory;
        // The in-memory path must split a Command the same way, and report the same tags, as
        // reading it from a stream.
        DeliverInChunks(Command{0x77, data}, memory.Callback());
        EXPECT_EQ(memory.sizes, r.chunks);
        EXPECT_EQ(memory.data, data);
        EXPECT_EQ(memory.ends, 1);
        EXPECT_EQ(memory.tags, log.tags);
    }
}

// The length announces 2048 bytes but only 1500 follow. The first full 1024-byte chunk is
// delivered, but the remaining 476 bytes are never handed over as a short chunk; no end call comes
// and the read fails.
TEST(ReadCommandInChunks, CutRecordGivesNoShortChunk) {
    auto stream = ReplayStream(RecordAfterMarker(5, 2048, Pattern(1500)), 0);
    BasicInputStream in(*stream, 512);
    ChunkLog log;
    EXPECT_EQ(CodeOf([&] { ReadCommandInChunks(in, log.Callback()); }), Error::kInvalidReply);
    EXPECT_EQ(log.sizes, (std::vector<std::uint64_t>{1024}));
    EXPECT_EQ(log.ends, 0);
}

// Inputs cut inside the six head bytes, plus a complete head with length 0 and nothing after it.
// All of them fail before the callback is called even once.
TEST(ReadCommandInChunks, CutHeadFails) {
    for (const Bytes& input : {Bytes{}, Bytes{0}, Bytes{0, 5}, Bytes{0, 5, 0, 0, 0, 0}}) {
        auto stream = ReplayStream(input);
        BasicInputStream in(*stream, 512);
        ChunkLog log;
        EXPECT_EQ(CodeOf([&] { ReadCommandInChunks(in, log.Callback()); }), Error::kInvalidReply);
        EXPECT_TRUE(log.tags.empty());
    }
}

// A frame as the rows show it: "@@", two bytes the reader ignores, a four-byte big-endian length
// and the payload. Bytes before the marker are skipped; in the second row the third '@' is the
// first ignored byte. Missing length bytes count as zero, but a cut payload fails.
TEST(ReadNetworkFrame, Frames) {
    struct Row {
        const char* name;
        Bytes input;
        int code;
        Bytes payload;
    } rows[] = {
        {"plain", {'@', '@', 0, 0, 0, 0, 0, 2, 7, 8}, 0, {7, 8}},
        {"garbage and a third @", {1, '@', 2, '@', '@', '@', 9, 0, 0, 0, 1, 5}, 0, {5}},
        {"ignored bytes", {'@', '@', 0xFF, 0xEE, 0, 0, 0, 1, 4}, 0, {4}},
        {"empty payload", {'@', '@', 0, 0, 0, 0, 0, 0}, 0, {}},
        {"length cut reads as zero", {'@', '@', 0, 0, 0, 0}, 0, {}},
        {"payload cut", {'@', '@', 0, 0, 0, 0, 0, 5, 1, 2}, 1006, {}},
        {"no marker", {'@', 0, '@', 1}, 1006, {}},
        {"empty", {}, 1006, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto stream = ReplayStream(r.input, 1);
        BasicInputStream in(*stream, 4);
        Bytes got;
        // A code of 0 means no error was raised. A failed read leaves `got` empty, so the payload
        // can be compared in every row.
        EXPECT_EQ(CodeOf([&] { got = ReadNetworkFrame(in); }), r.code);
        EXPECT_EQ(got, r.payload);
    }
}

// A stream that never ends: a prefix, then every Receive fills the whole range with zeros.
class EndlessZeros : public communications::Stream {
  public:
    explicit EndlessZeros(Bytes prefix) : prefix_(std::move(prefix)) {}
    bool Send(const void*, std::uint64_t) override { return true; }
    // Hands out the prefix in pieces no larger than the range, then fills every range with zeros
    // and never reports an end. Only a length check can stop a reader that asks for too much.
    std::size_t Receive(std::uint8_t* begin, std::uint8_t* end, bool& ok) override {
        ok = true;
        if (!prefix_.empty()) {
            const std::size_t n = std::min(prefix_.size(), static_cast<std::size_t>(end - begin));
            std::copy_n(prefix_.begin(), n, begin);
            prefix_.erase(prefix_.begin(), prefix_.begin() + static_cast<std::ptrdiff_t>(n));
            return n;
        }
        std::memset(begin, 0, static_cast<std::size_t>(end - begin));
        return static_cast<std::size_t>(end - begin);
    }

  private:
    Bytes prefix_;
};

// "@@", two zero bytes and the big-endian length: the head of a network frame, with no payload.
Bytes FrameHead(std::uint32_t length) {
    Bytes head{'@', '@', 0, 0};
    for (int s = 24; s >= 0; s -= 8) {
        head.push_back(static_cast<std::uint8_t>(length >> s));
    }
    return head;
}

// A length one above kMaxBufferedLength is refused for both records and frames. A length exactly
// at the cap is read in full.
TEST(BufferedLengths, AboveTheCapAreRefusedAlthoughTheBytesWouldCome) {
    const auto cap = static_cast<std::uint32_t>(kMaxBufferedLength);
    {
        EndlessZeros zeros(RecordAfterMarker(1, cap + 1, {}));
        BasicInputStream in(zeros, kNetworkReadBuffer);
        EXPECT_EQ(CodeOf([&] { ReadCommand(in); }), Error::kInvalidReply);
    }
    {
        EndlessZeros zeros(FrameHead(cap + 1));
        BasicInputStream in(zeros, kNetworkReadBuffer);
        EXPECT_EQ(CodeOf([&] { ReadNetworkFrame(in); }), Error::kInvalidReply);
    }
    {
        EndlessZeros zeros(RecordAfterMarker(1, cap, {}));
        BasicInputStream in(zeros, kNetworkReadBuffer);
        EXPECT_EQ(ReadCommand(in).data.size(), kMaxBufferedLength);
    }
    {
        EndlessZeros zeros(FrameHead(cap));
        BasicInputStream in(zeros, kNetworkReadBuffer);
        EXPECT_EQ(ReadNetworkFrame(in).size(), kMaxBufferedLength);
    }
}

TEST(BufferedLengths, ALengthTheBytesNeverFollowFailsWhenTheInputEnds) {
    // The length promises far more than the 10 bytes that follow, so the read ends with
    // kInvalidReply once the replay runs out.
    auto stream = ReplayStream(RecordAfterMarker(1, 0x03FFFFFF, Pattern(10)), 3);
    BasicInputStream in(*stream, 8);
    EXPECT_EQ(CodeOf([&] { ReadCommand(in); }), Error::kInvalidReply);
}

// A stream that reports failure, or claims more bytes than it could store.
class OddStream : public communications::Stream {
  public:
    explicit OddStream(int mode) : mode_(mode) {}
    bool Send(const void*, std::uint64_t) override { return true; }
    // Mode 0 reports failure with a count of 5, and mode 1 throws a timeout. Any other mode fills
    // the range with 'a' and claims 100 bytes more than the range holds.
    std::size_t Receive(std::uint8_t* begin, std::uint8_t* end, bool& ok) override {
        if (mode_ == 0) {
            ok = false;
            return 5;
        }
        if (mode_ == 1) {
            throw communications::TimeoutException("network timeout");
        }
        std::memset(begin, 'a', static_cast<std::size_t>(end - begin));
        ok = true;
        return static_cast<std::size_t>(end - begin) + 100;
    }

  private:
    int mode_;
};

TEST(BasicInputStream, TransportBehaviour) {
    {
        OddStream failing(0);
        BasicInputStream in(failing, 16);
        // When ok is false the count of 5 is ignored and the stream reads as ended.
        EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    }
    {
        OddStream timing_out(1);
        BasicInputStream in(timing_out, 16);
        // The timeout reaches the caller of get instead of being turned into end of input.
        EXPECT_THROW(in.get(), communications::TimeoutException);
    }
    {
        OddStream boasting(2);
        BasicInputStream in(boasting, 4);
        char buf[6] = {};
        // With a 4-byte buffer, the first refill gives 4 bytes and the second gives 4 more, of
        // which 2 are taken. That leaves 2 buffered, even though each Receive claims 104.
        in.read(buf, 6);
        EXPECT_EQ(std::string(buf, 6), "aaaaaa");
        EXPECT_EQ(in.rdbuf()->in_avail(), 2);  // only the buffer's four bytes were believed
    }
}

// Pairs are formed across refills of a one-byte buffer: 12 34 gives 0x1234, 56 followed by the end
// gives 0x5600, and nothing at all gives 0.
TEST(ReadUint16BE, MissingBytesCountAsZero) {
    auto stream = ReplayStream({0x12, 0x34, 0x56});
    BasicInputStream in(*stream, 1);
    EXPECT_EQ(ReadUint16BE(in), 0x1234);
    EXPECT_EQ(ReadUint16BE(in), 0x5600);
    EXPECT_EQ(ReadUint16BE(in), 0);
}

// Zero from the device gives 512, a small reported size is kept, and 0xFFFFFFFF gives
// kNetworkReadBuffer.
TEST(UsbReadBufferSize, FromTheDevice) {
    EXPECT_EQ(UsbReadBufferSize(0), 512u);
    EXPECT_EQ(UsbReadBufferSize(64), 64u);
    EXPECT_EQ(UsbReadBufferSize(0xFFFFFFFF), kNetworkReadBuffer);
}

}  // namespace
}  // namespace HvBidi
