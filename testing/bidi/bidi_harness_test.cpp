/*
 * Checks the harness against hand-written bytes: a framed request is parsed field by field, single
 * bytes of it are broken to make parsing throw, a built reply is compared byte for byte, and a
 * ScriptedDevice stream is driven through send, segmented receive and close.
 */
#include "testing/bidi_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace hvtest::bidi {
namespace {

// A framed request with one record, written out by hand: 3 zero bytes of lead-in, 5 of padding.
Bytes HandRequest() {
    // Three zero bytes of lead-in, then 12 header bytes: marker, type 0x0C, kind 0x43 and id
    // 0x00000102; the rest of the 32-byte header stays zero.
    static constexpr std::uint8_t kHead[] = {0,    0,    0, 0x1B, '|', '1', '0', '@',
                                             0x0C, 0x43, 0, 0,    0,   1,   2};
    // One record (marker "##", tag 22, length 2, data 9 and 8), a 16-byte trailer with type 0 and
    // id 0x102, then 5 zero bytes of padding, 31 bytes in all.
    static constexpr std::uint8_t kRest[] = {'#', '#', 0,   22,  0, 0, 0, 2, 9, 8, 0x1B,
                                             '|', '1', '0', '$', 0, 0, 0, 0, 0, 1, 2,
                                             0,   0,   0,   0,   0, 0, 0, 0, 0};
    // 3 + 32 + 31 = 66, small enough to fit the frame length's low byte, which is the only byte of
    // it set below.
    constexpr std::size_t kPacket = 3 + 32 + sizeof kRest;
    // Laid out in place: g++ 12 warns wrongly about growing a vector by another at -O2.
    Bytes framed(8 + kPacket, 0);
    framed[0] = '@';
    framed[1] = '@';
    framed[7] = static_cast<std::uint8_t>(kPacket);
    std::memcpy(framed.data() + 8, kHead, sizeof kHead);
    std::memcpy(framed.data() + 8 + 3 + 32, kRest, sizeof kRest);
    return framed;
}

TEST(ParseRequest, ReadsAHandWrittenRequest) {
    const RequestView v = ParseRequest(HandRequest());
    EXPECT_TRUE(v.framed);
    EXPECT_EQ(v.frame_length, HandRequest().size() - 8);
    EXPECT_EQ(v.lead_in, 3u);
    EXPECT_EQ(v.type, 0x0C);
    EXPECT_EQ(v.kind, 0x43);
    EXPECT_EQ(v.id, 0x102u);
    ASSERT_EQ(v.records.size(), 1u);
    EXPECT_EQ(v.records[0], (Record{22, {9, 8}}));
    EXPECT_EQ(v.trailer_id, 0x102u);
    EXPECT_EQ(v.padding, 5u);
}

// Each row overwrites one byte of a good request: 7 is the frame length, 8 + 15 the header's '@',
// 8 + 36 the record's second '#', 8 + 49 the trailer's '$', and 8 + 62 the second padding byte,
// which must be zero.
TEST(ParseRequest, RefusesMalformedRequests) {
    struct Row {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    } rows[] = {
        {"frame length", 7, 0x10},      {"header marker", 8 + 3 + 4, '#'},
        {"record marker", 8 + 36, 'x'}, {"trailer marker", 8 + 49, '%'},
        {"padding", 8 + 62, 1},
    };
    for (const auto& r : rows) {
        Bytes b = HandRequest();
        b.at(r.at) = r.value;
        EXPECT_THROW(ParseRequest(b), std::invalid_argument) << r.name;
    }
    Bytes cut = HandRequest();
    // Dropping the last 10 bytes removes the padding and part of the trailer.
    cut.resize(cut.size() - 10);
    EXPECT_THROW(ParseRequest(cut), std::invalid_argument);
}

TEST(ReplyBuilder, WritesTheEnvelope) {
    const Bytes b = ReplyBuilder(0x01020304)
                        .Type(1)
                        .Kind(2)
                        .TrailerType(3)
                        .TrailerId(5)
                        .Record(0x30, {7})
                        .Build();
    // With no Raw or Zeros calls the reply has no lead-in and no padding: a 32-byte header, one
    // 9-byte record, a 16-byte trailer.
    Bytes want{0x1B, '|', '1', '0', '@', 1, 2, 0, 1, 2, 3, 4};
    want.resize(32, 0);
    const Bytes rest{'#', '#', 0, 0x30, 0, 0, 0, 1, 7, 0x1B, '|', '1', '0',
                     '$', 3,   0, 0,    0, 0, 0, 5, 0, 0,    0,   0};
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(b, want);
    EXPECT_EQ(Frame(Bytes{1, 2}), (Bytes{'@', '@', 0, 0, 0, 0, 0, 2, 1, 2}));
    // -2 as big-endian two's complement, zero-filled to 6 bytes.
    EXPECT_EQ(ResultData(-2, 6), (Bytes{0xFF, 0xFF, 0xFF, 0xFE, 0, 0}));
}

TEST(ScriptedDevice, RecordsAndAnswers) {
    ScriptedDevice device;
    // Echoes each request in segments of at most 2 bytes, so the 3-byte send comes back as 2, then
    // 1, then 0 with ok set for the closed end.
    device.responder = [](ByteView request) {
        return Answer(Bytes(request.begin(), request.end()), 2);
    };
    auto connector = device.MakeConnector();
    {
        auto stream = connector->OpenUsbStream();
        EXPECT_EQ(device.open_streams, 1);
        const Bytes hello{1, 2, 3};
        EXPECT_TRUE(stream->Send(hello.data(), hello.size()));
        std::uint8_t buf[8] = {};
        bool ok = false;
        EXPECT_EQ(stream->Receive(buf, buf + 8, ok), 2u);
        EXPECT_EQ(stream->Receive(buf, buf + 8, ok), 1u);
        EXPECT_EQ(stream->Receive(buf, buf + 8, ok), 0u);
        EXPECT_TRUE(ok);
    }
    // The stream was destroyed at the end of the block above, which brings the count back to 0.
    EXPECT_EQ(device.open_streams, 0);
    EXPECT_EQ(device.sent, (std::vector<Bytes>{{1, 2, 3}}));
    EXPECT_THROW(connector->OpenNetworkStream(48000), std::logic_error);
    // Every Receive is recorded, including the last one that returned 0.
    EXPECT_EQ(device.Count("Receive"), 3u);
}

}  // namespace
}  // namespace hvtest::bidi
