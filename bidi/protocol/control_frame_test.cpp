/*
 * Checks the control framing against replayed byte streams and a scripted device: request
 * encoding, reply parsing through ReadControlReply and ReadControlReplyChunks, and whole exchanges
 * with their error codes. Reply tests replay bytes into a BasicInputStream of a chosen buffer
 * size. Exchange tests use a ScriptedDevice whose responder answers the sent request and whose
 * clock the test moves by hand, so deadlines are checked without real waiting. Errors are caught
 * as HvBidi::Error and compared by code, 0 meaning success.
 */
#include "protocol/control_frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "error/error.h"
#include "protocol/reply.h"
#include "testing/bidi_harness.h"

namespace {

using hvtest::bidi::Answer;
using hvtest::bidi::Bytes;
using hvtest::bidi::Concat;
using hvtest::bidi::End;
using hvtest::bidi::ReplayStream;
using hvtest::bidi::ScriptedDevice;

// A reply frame built by hand, so that the code and the length field can lie.
Bytes ReplyFrame(std::uint16_t code, std::uint32_t length, Bytes payload) {
    // The header is built here rather than with Encode so that a row can announce a length other
    // than the payload it carries, as the cut and oversized rows do.
    Bytes f{0x40,
            0x40,
            static_cast<std::uint8_t>(code >> 8),
            static_cast<std::uint8_t>(code),
            static_cast<std::uint8_t>(length >> 24),
            static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length)};
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// i * 7 + 1 kept to a byte gives 1, 8, 15 and so on, so a payload shifted by a byte does not
// compare equal.
Bytes Counting(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return b;
}

struct Read {
    int code = 0;  // 0: read
    HvBidi::ControlReply reply;
};

// Reads one reply without a deadline; an HvBidi::Error becomes its code with an empty reply.
Read ReadOver(Answer answer, std::size_t buffer = 1024) {
    auto stream = ReplayStream(std::move(answer));
    HvBidi::BasicInputStream in(*stream, buffer);
    try {
        return {0, HvBidi::ReadControlReply(in)};
    } catch (const HvBidi::Error& e) {
        return {e.code(), {}};
    }
}

TEST(ControlRequest, EncodesHeaderAndPayload) {
    EXPECT_EQ((HvBidi::ControlRequest{7, Bytes(4)}.Encode()),
              (Bytes{0x40, 0x40, 0, 7, 0, 0, 0, 4, 0, 0, 0, 0}));
    EXPECT_EQ((HvBidi::ControlRequest{0x1234, {}}.Encode()),
              (Bytes{0x40, 0x40, 0x12, 0x34, 0, 0, 0, 0}));
}

TEST(ControlReply, ReadTable) {
    struct Row {
        const char* name;
        Bytes input;
        // Receive size handed to Answer; the one-byte-per-receive row passes 1.
        std::size_t segment;
        End end;
        // 0 for a reply. The 1006 rows cover a cut header or payload, a marker that never
        // completes, empty input and a length over kMaxControlPayload, the last refused even with
        // no payload behind it.
        int error;
        std::uint16_t code;
        Bytes payload;
    } rows[] = {
        {"plain reply", ReplyFrame(263, 3, {1, 2, 3}), 0, End::kClosed, 0, 263, {1, 2, 3}},
        {"code read big-endian", ReplyFrame(0x1234, 1, {9}), 0, End::kClosed, 0, 0x1234, {9}},
        {"one byte per receive",
         ReplyFrame(311, 5, {5, 4, 3, 2, 1}),
         1,
         End::kClosed,
         0,
         311,
         {5, 4, 3, 2, 1}},
        {"junk and lone markers before the frame",
         Concat({Bytes{0x78, 0x40, 0x79, 0x40, 0x00}, ReplyFrame(266, 2, {7, 8})}),
         0,
         End::kClosed,
         0,
         266,
         {7, 8}},
        {"bytes after the frame are left",
         Concat({ReplyFrame(263, 1, {4}), Bytes{0x40, 0x40, 1}}),
         0,
         End::kClosed,
         0,
         263,
         {4}},
        {"empty payload at the end of the input",
         ReplyFrame(267, 0, {}),
         0,
         End::kClosed,
         0,
         267,
         {}},
        {"reply on a connection left open",
         ReplyFrame(268, 4, {1, 2, 3, 4}),
         3,
         End::kSilent,
         0,
         268,
         {1, 2, 3, 4}},
        {"empty payload on a connection left open",
         ReplyFrame(269, 0, {}),
         0,
         End::kSilent,
         0,
         269,
         {}},
        {"payload cut short", ReplyFrame(263, 100, Bytes(60, 1)), 7, End::kClosed, 1006, 0, {}},
        {"header cut in the length", Bytes{0x40, 0x40, 1, 7, 0, 0}, 0, End::kClosed, 1006, 0, {}},
        {"header cut in the code", Bytes{0x40, 0x40, 1}, 0, End::kClosed, 1006, 0, {}},
        {"marker never completes", Bytes{1, 0x40, 2, 0x40}, 0, End::kClosed, 1006, 0, {}},
        {"no input", Bytes{}, 0, End::kClosed, 1006, 0, {}},
        {"length above the limit",
         ReplyFrame(263, HvBidi::kMaxControlPayload + 1, Bytes(16)),
         0,
         End::kClosed,
         1006,
         0,
         {}},
        {"length field all ones", ReplyFrame(263, 0xFFFFFFFFu, {}), 0, End::kClosed, 1006, 0, {}},
    };
    // In the junk row 78 is skipped, 40 79 and 40 00 go as pairs and 40 40 starts the frame. In 01
    // 40 02 40 the final 40 meets end of input, hence 1006. The rows left open pass because the
    // reader stops at the announced length.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Read got = ReadOver(Answer(r.input, r.segment, r.end));
        ASSERT_EQ(got.code, r.error);
        if (r.error == 0) {
            EXPECT_EQ(got.reply.code, r.code);
            EXPECT_EQ(got.reply.payload, r.payload);
        }
    }
}

// A 200000-byte payload through a 333-byte buffer with 4096-byte receives, so the payload must
// grow in more than one step across many buffer refills.
TEST(ControlReply, PayloadLongerThanBufferAndGrowStep) {
    const Bytes payload = Counting(200'000);
    const Read got = ReadOver(Answer(ReplyFrame(270, 200'000, payload), 4096, End::kSilent), 333);
    ASSERT_EQ(got.code, 0);
    EXPECT_EQ(got.reply.payload, payload);
}

// One callback call: its code, whether the data pointer was null (the end call) and the size.
struct Chunk {
    std::uint32_t code;
    bool null;
    std::size_t size;
    bool operator==(const Chunk&) const = default;
};

TEST(ControlReply, ChunkRule) {
    struct Row {
        std::uint32_t length;
        std::vector<std::size_t> sizes;
    } rows[] = {{2048, {1024, 1024, 0}}, {1500, {1024, 476}}, {0, {0}}, {1024, {1024, 0}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.length);
        const Bytes payload = Counting(r.length);
        auto stream = ReplayStream(Answer(ReplyFrame(267, r.length, payload), 100, End::kSilent));
        HvBidi::BasicInputStream in(*stream, 512);
        std::vector<Chunk> chunks;
        Bytes joined;
        HvBidi::ReadControlReplyChunks(
            in, [&](std::uint32_t code, const std::uint8_t* d, std::uint64_t n) {
                chunks.push_back({code, d == nullptr, static_cast<std::size_t>(n)});
                if (d != nullptr)
                    joined.insert(joined.end(), d, d + n);
            });
        std::vector<Chunk> want;
        for (std::size_t s : r.sizes)
            want.push_back({267, false, s});
        want.push_back({267, true, 0});
        EXPECT_EQ(chunks, want);
        EXPECT_EQ(joined, payload);
    }
}

// The frame announces 3000 bytes but carries 1500. The first 1024-byte chunk is delivered, the
// second cannot be filled, so the call fails with 1006 and no end call follows.
TEST(ControlReply, ChunksBeforeACutStayDelivered) {
    auto stream = ReplayStream(ReplyFrame(267, 3000, Bytes(1500, 2)), 0);
    HvBidi::BasicInputStream in(*stream, 512);
    std::vector<std::size_t> sizes;
    try {
        HvBidi::ReadControlReplyChunks(in,
                                       [&](std::uint32_t, const std::uint8_t*, std::uint64_t n) {
                                           sizes.push_back(static_cast<std::size_t>(n));
                                       });
        FAIL() << "cut frame accepted";
    } catch (const HvBidi::Error& e) {
        EXPECT_EQ(e.code(), 1006);
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1024}));
}

struct ExchangeOutcome {
    int code = 0;
    HvBidi::ControlReply reply;
};

// Builds a connector from the device and runs ControlExchange, turning an HvBidi::Error into its
// code.
ExchangeOutcome RunExchange(ScriptedDevice& device, HvBidi::ControlRequest request) {
    auto connector = device.MakeConnector();
    try {
        return {0, HvBidi::ControlExchange(*connector, request)};
    } catch (const HvBidi::Error& e) {
        return {e.code(), {}};
    }
}

TEST(ControlExchange, Outcomes) {
    using hvtest::bidi::Responder;
    struct Row {
        const char* name;
        std::int32_t kind;
        bool reachable;
        bool send_result;
        End end;
        int error;
        bool sends;
    } rows[] = {
        {"network printer answers", HvBidi::communications::kProtocolNetwork, true, true,
         End::kClosed, 0, true},
        {"open connection after the reply", HvBidi::communications::kProtocolNetwork, true, true,
         End::kSilent, 0, true},
        {"usb printer present", HvBidi::communications::kProtocolUsb, true, true, End::kClosed,
         1002, false},
        {"usb printer absent", HvBidi::communications::kProtocolUsb, false, true, End::kClosed,
         1003, false},
        {"network printer unreachable", HvBidi::communications::kProtocolNetwork, false, true,
         End::kClosed, 1003, false},
        {"send refused", HvBidi::communications::kProtocolNetwork, true, false, End::kClosed, 1011,
         true},
    };
    // Reachability is checked before the protocol kind, so an absent USB printer gives 1003, not
    // 1002. A refused send gives 1011 after the stream was opened.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScriptedDevice device;
        device.kind = r.kind;
        device.reachable = r.reachable;
        device.send_result = r.send_result;
        const hvtest::bidi::End end = r.end;
        device.responder = [end](hvtest::bidi::ByteView) {
            return Answer(ReplyFrame(263, 2, {0xAB, 0xCD}), 0, end);
        };
        const ExchangeOutcome o = RunExchange(device, {7, Bytes(4)});
        EXPECT_EQ(o.code, r.error);
        if (r.error == 0) {
            EXPECT_EQ(o.reply, (HvBidi::ControlReply{263, {0xAB, 0xCD}}));
        }
        // The device must have received exactly the Encode bytes for code 7 with four zero bytes,
        // once, on a stream opened once to port 48001.
        if (r.sends) {
            ASSERT_EQ(device.sent.size(), 1u);
            EXPECT_EQ(device.sent[0], (Bytes{0x40, 0x40, 0, 7, 0, 0, 0, 4, 0, 0, 0, 0}));
            EXPECT_EQ(device.Count("OpenNetworkStream 48001"), 1u);
        } else {
            // Rejections before the stream is opened leave no stream opened at all.
            EXPECT_EQ(device.opened_streams, 0);
        }
        // Every row, failing ones included, must leave no stream open once the exchange returns.
        EXPECT_EQ(device.open_streams, 0);
    }
}

// The printer sends the marker and code, then stays open without the length; the read ends in a
// timeout, 1005, with the stream still released.
TEST(ControlExchange, SilentPrinterIsTimeout) {
    ScriptedDevice device;
    device.kind = HvBidi::communications::kProtocolNetwork;
    device.responder = [](hvtest::bidi::ByteView) {
        return Answer(Bytes{0x40, 0x40, 1, 7}, 0, End::kSilent);
    };
    EXPECT_EQ(RunExchange(device, {7, Bytes(4)}).code, 1005);
    EXPECT_EQ(device.open_streams, 0);
}

// A printer that streams bytes without a frame marker is given up after one receive wait in all,
// however fast the bytes come; each receive here moves the clock on by a second.
TEST(ControlExchange, EndlessBytesWithoutMarkerTimeOut) {
    // Every byte value but 0x40, which becomes 0x41, so no marker byte ever arrives.
    Bytes garbage(256);
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<std::uint8_t>(i == 0x40 ? 0x41 : i);
    }
    Bytes broken_marks;
    // Each 0x40 is followed by 0x78, so ReadHead drops every pair and never sees an aligned
    // marker.
    for (int i = 0; i < 128; ++i) {
        broken_marks.insert(broken_marks.end(), {0x40, 0x78});
    }
    const struct {
        const char* name;
        Bytes pattern;
    } patterns[] = {
        {"garbage", garbage},
        {"\"@\" followed by another byte", broken_marks},
        {"zeros", Bytes(256, 0)},
    };
    for (const auto& p : patterns) {
        for (const bool chunks : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (chunks ? ", in chunks" : ", whole"));
            ScriptedDevice device;
            device.kind = HvBidi::communications::kProtocolNetwork;
            // With a 10 s receive wait and each batch moving the clock 1 s, the deadline passes at
            // the tenth batch, which sent_patterns == 10 checks.
            device.receive_wait = std::chrono::seconds(10);
            std::chrono::steady_clock::time_point now{};
            device.clock = [&now] { return now; };
            std::size_t sent_patterns = 0;
            const Bytes pattern = p.pattern;
            device.responder = [&](hvtest::bidi::ByteView) {
                Answer a({}, 0, End::kClosed);
                a.more = [&, pattern] {
                    now += std::chrono::seconds(1);
                    ++sent_patterns;
                    return sent_patterns < 1000 ? pattern : Bytes{};  // ends a broken reader
                };
                return a;
            };
            auto connector = device.MakeConnector();
            int code = 0;
            try {
                if (chunks) {
                    // The chunked exchange gets an empty callback, which ReadReplyChunks checks
                    // before each call, so only the timing is under test.
                    HvBidi::ControlExchangeEachChunk(*connector, {11, Bytes(8)}, {});
                } else {
                    HvBidi::ControlExchange(*connector, {7, Bytes(4)});
                }
            } catch (const HvBidi::Error& e) {
                code = e.code();
            }
            EXPECT_EQ(code, 1005);
            EXPECT_EQ(sent_patterns, 10u);
            EXPECT_EQ(device.open_streams, 0);
        }
    }
}

// A whole reply has one deadline: the receive wait for it to start, and its length at the floor
// rate on top. A printer sending faster than that rate is read to the end; one that trickles
// what it began fails with 1005 at the deadline, however long it would go on.
TEST(ControlExchange, AWholeReplyHasOneDeadline) {
    using namespace std::chrono_literals;
    constexpr std::size_t kLarge = 1 << 20;  // 8 s at the floor rate
    const struct {
        const char* name;
        std::size_t length;
        std::chrono::milliseconds start;  // stray bytes a second at a time before the frame
        std::size_t piece;                // then the frame in pieces of this size
        std::chrono::milliseconds every;  // ... this far apart
        std::int32_t code;
    } cases[] = {
        {"the marker just in time, the rest at once", 40, 9s, 4096, 1s, 0},
        {"the marker just in time, then a byte a second", 40, 9s, 1, 1s, 1005},
        {"a large reply above the floor rate", kLarge, 1s, 64 << 10, 300ms, 0},
        {"a large reply below the floor rate", kLarge, 1s, 64 << 10, 2s, 1005},
    };
    // Case one: 9 s of stray bytes, then the 48-byte frame in one receive, landing at 10 s; sent a
    // byte a second, the same frame needs 48 s more. A 1 MiB frame in 64 KiB pieces takes 17
    // pieces: 300 ms apart that is about 5 s after 1 s of strays, inside 10 s plus the 8 s; 2 s
    // apart it would take 34 s.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDevice device;
        device.kind = HvBidi::communications::kProtocolNetwork;
        device.receive_wait = std::chrono::seconds(10);
        std::chrono::steady_clock::time_point now{};
        device.clock = [&now] { return now; };
        const Bytes frame =
            ReplyFrame(263, static_cast<std::uint32_t>(c.length), Counting(c.length));
        std::size_t at = 0;
        std::chrono::milliseconds stray{0};
        device.responder = [&](hvtest::bidi::ByteView) {
            Answer a({}, 0, End::kClosed);
            a.more = [&] {
                // Stray 0x78 bytes, never a marker, one 500-byte batch per simulated second until
                // start is used up.
                if (stray < c.start) {
                    now += std::chrono::seconds(1);
                    stray += std::chrono::seconds(1);
                    return Bytes(500, 0x78);
                }
                const std::size_t n = std::min(c.piece, frame.size() - at);
                Bytes piece(frame.begin() + static_cast<std::ptrdiff_t>(at),
                            frame.begin() + static_cast<std::ptrdiff_t>(at + n));
                at += n;
                now += c.every;
                return piece;
            };
            return a;
        };
        const ExchangeOutcome o = RunExchange(device, {7, Bytes(4)});
        EXPECT_EQ(o.code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(o.reply, (HvBidi::ControlReply{263, Counting(c.length)}));
        } else {
            // On a timeout the printer had not sent the whole frame, so the failure came from the
            // deadline and not from the frame ending.
            EXPECT_LT(at, frame.size());
        }
    }
}

}  // namespace
