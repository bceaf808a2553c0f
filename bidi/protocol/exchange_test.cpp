/*
 * Tests every exchange entry point against a ScriptedDevice that plays either a USB or a network
 * printer, most of them once per kind through the parameterized fixture. The device answers each
 * parsed request with scripted bytes and records what was sent, the calls made, receive capacities
 * and how many streams were opened and are still open, so tests check side effects as well as
 * results. Tables of rows cover reply matching, error codes, held-byte limits and floods. Flood
 * drives a fake clock one millisecond per piece, so the receive wait expires without real waiting.
 */
#include "protocol/exchange.h"

#include <gtest/gtest.h>

#include <chrono>

#include "error/error.h"
#include "testing/bidi_harness.h"
#include "transport/connector.h"

namespace HvBidi {
namespace {

using communications::kProtocolNetwork;
using communications::kProtocolUsb;
using hvtest::bidi::Answer;
using hvtest::bidi::Answering;
using hvtest::bidi::AnswerRecords;
using hvtest::bidi::Bytes;
using hvtest::bidi::ByteView;
using hvtest::bidi::Concat;
using hvtest::bidi::End;
using hvtest::bidi::ParseRequest;
using hvtest::bidi::ReplyBuilder;
using hvtest::bidi::RequestView;
using hvtest::bidi::ScriptedDevice;

// Any id serves: replies are built from the id parsed out of the sent request, and v.id + 1 or
// v.id + 9 stands for a packet that must not match.
constexpr std::uint32_t kId = 0x00C0FFEE;

// The maintenance-mode record and one command record, both answered.
Packet TwoRecords() {
    // The replies in these tests carry tags 48 and 33, not 22 and 29: the exchange matches packets
    // by header id and counts records, it never compares tags.
    return Packet::Request(kId).Add(22, Bytes(8, 0)).Add(29, Bytes(8, 1));
}

// detail keeps the pointer Error returns, so tests comparing it with EXPECT_EQ check pointer
// identity, not text.
struct Outcome {
    int code = 0;  // 0: no HvBidi::Error
    const char* detail = nullptr;
    std::vector<ReplyPacket> replies;
};

// A fresh connector per run; only HvBidi::Error is caught, so any other exception escapes and
// fails the test.
Outcome RunExchange(ScriptedDevice& device, const Packet& packet) {
    Outcome o;
    auto connector = device.MakeConnector();
    try {
        o.replies = Exchange(*connector, packet);
    } catch (const Error& e) {
        o.code = e.code();
        o.detail = e.detail();
    }
    return o;
}

// Anything not USB is named network; used only for the instantiated test names.
const char* KindName(std::int32_t kind) {
    return kind == kProtocolUsb ? "USB" : "network";
}

class ExchangeTest : public testing::TestWithParam<std::int32_t> {
  protected:
    // The kind comes from the test parameter; tests needing other settings build their own
    // ScriptedDevice per row.
    ExchangeTest() { device_.kind = GetParam(); }
    ScriptedDevice device_;
};

// Dispatch checks reachability before anything is encoded or opened, so 1003 comes with nothing
// sent and no stream opened, even though a responder is set.
TEST_P(ExchangeTest, UnreachablePrinterGetsNothing) {
    device_.reachable = false;
    device_.responder = AnswerRecords({{48, Bytes(16)}, {33, Bytes(8)}});
    EXPECT_EQ(RunExchange(device_, TwoRecords()).code, 1003);
    EXPECT_TRUE(device_.sent.empty());
    EXPECT_EQ(device_.opened_streams, 0);
}

TEST_P(ExchangeTest, RepliesMatchedByIdAndCounted) {
    struct Row {
        const char* name;
        std::function<Bytes(const RequestView&)> packets;
        std::size_t replies;
        std::size_t records;
    } rows[] = {
        {"one packet per record",
         [](const RequestView& v) {
             return Concat({ReplyBuilder(v.id).Record(48, Bytes(16)).Build(),
                            ReplyBuilder(v.id).Record(33, Bytes(8)).Build()});
         },
         2, 2},
        {"a packet with another id is dropped",
         [](const RequestView& v) {
             return Concat({ReplyBuilder(v.id + 1).Record(48, {1}).Record(33, {2}).Build(),
                            ReplyBuilder(v.id).Record(48, Bytes(16)).Record(33, Bytes(8)).Build()});
         },
         1, 2},
        {"three records satisfy two",
         [](const RequestView& v) {
             // All three records of the one packet are kept: the outer loop checks the count only
             // between packets, so the record past the two expected is still read.
             return ReplyBuilder(v.id).Record(48, {}).Record(33, {}).Record(34, {}).Build();
         },
         1, 3},
        {"packets without records are not kept",
         [](const RequestView& v) {
             // The first and third packets carry no record, one of them only padding zeros; on USB
             // HeldPackets::Keep drops them, on the network NetworkPackets skips them, leaving two
             // kept packets.
             return Concat({ReplyBuilder(v.id).Build(), ReplyBuilder(v.id).Record(48, {}).Build(),
                            ReplyBuilder(v.id).Zeros(3).Build(),
                            ReplyBuilder(v.id).Record(33, {}).Build()});
         },
         2, 2},
        {"garbage and zeros before the reply",
         [](const RequestView& v) {
             // Five stray bytes precede the first header and four zeros sit between the records;
             // both must be stepped over without losing a record.
             return Concat({Bytes{0, 0, 'x', 0x1B, 0},
                            ReplyBuilder(v.id).Record(48, {}).Zeros(4).Record(33, {}).Build()});
         },
         1, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ScriptedDevice device;
        device.kind = GetParam();
        device.responder = Answering(r.packets);
        const Outcome o = RunExchange(device, TwoRecords());
        ASSERT_EQ(o.code, 0);
        ASSERT_EQ(o.replies.size(), r.replies);
        std::size_t records = 0;
        for (const auto& p : o.replies) {
            EXPECT_EQ(p.header.id, kId);
            records += p.commands.size();
        }
        EXPECT_EQ(records, r.records);
        // Session's unique_ptr releases the stream when the exchange returns, so no stream stays
        // open.
        EXPECT_EQ(device.open_streams, 0);
    }
}

TEST_P(ExchangeTest, RequestAsSent) {
    device_.responder = AnswerRecords({{48, Bytes(16)}, {33, Bytes(8)}});
    ASSERT_EQ(RunExchange(device_, TwoRecords()).code, 0);
    ASSERT_EQ(device_.sent.size(), 1u);
    const RequestView v = ParseRequest(device_.sent[0]);
    // Only the network request is wrapped in a frame; the id appears in both header and trailer.
    EXPECT_EQ(v.framed, GetParam() == kProtocolNetwork);
    EXPECT_EQ(v.id, kId);
    EXPECT_EQ(v.trailer_id, kId);
    ASSERT_EQ(v.records.size(), 2u);
    EXPECT_EQ(v.records[1].tag, 29);
    EXPECT_EQ(v.size, 6144u);  // the device names model 3
    if (GetParam() == kProtocolNetwork) {
        // The network way opens exactly one stream, on the command port.
        EXPECT_EQ(device_.Count("OpenNetworkStream 48000"), 1u);
    }
}

TEST_P(ExchangeTest, NoFieldExpectingAReplyReadsNothing) {
    device_.responder = AnswerRecords({{48, {}}});
    // The third Add argument false leaves ExpectedReplies at zero, so every read loop ends before
    // its first pass: the request is still sent and the stream closed, but Receive is never called
    // and nothing is returned.
    const Outcome o = RunExchange(device_, Packet::Request(kId).Add(22, Bytes(8), false));
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(o.replies.empty());
    EXPECT_EQ(device_.sent.size(), 1u);
    EXPECT_EQ(device_.Count("Receive"), 0u);
    EXPECT_EQ(device_.open_streams, 0);
}

TEST_P(ExchangeTest, FailuresAndTheirCodes) {
    // Compared by pointer in the rows below, so passing unchanged means the very same string
    // reaches the caller.
    static const char kUsbTimeout[] = "UsbPort::Read: timed out while reading from USB port";
    const bool usb = GetParam() == kProtocolUsb;
    struct Row {
        const char* name;
        std::function<void(ScriptedDevice&)> setup;
        int code;
        const char* detail;
        int opened;
    } rows[] = {
        {"send fails", [](ScriptedDevice& d) { d.send_result = false; }, 1011, nullptr, 1},
        {"printer silent",
         [](ScriptedDevice& d) {
             // Sends nothing and stays silent: 1005 from the receive wait, with one stream opened
             // and closed again.
             d.responder = Answering([](const RequestView&) { return Bytes{}; }, 0, End::kSilent);
         },
         1005, nullptr, 1},
        {"silent after one of two records",
         [](ScriptedDevice& d) {
             // One of the two expected records arrives, then nothing; the wait still ends the
             // exchange with 1005.
             d.responder = Answering(
                 [](const RequestView& v) { return ReplyBuilder(v.id).Record(48, {}).Build(); }, 7,
                 End::kSilent);
         },
         1005, nullptr, 1},
        {"a detailed error passes unchanged",
         [](ScriptedDevice& d) {
             // The device raises an Error of its own while the reply is read; Dispatch catches
             // only transport exceptions, so code and detail pass through untouched.
             d.responder = [](ByteView) {
                 Answer a;
                 a.end = End::kRaise;
                 a.raise = [] { throw Error::Timeout(kUsbTimeout); };
                 return a;
             };
         },
         1005, kUsbTimeout, 1},
        {"closed before the reply", [](ScriptedDevice&) {}, 1006, nullptr, 1},
        {"closed inside a record",
         [](ScriptedDevice& d) {
             // Keeps the 32-byte header, the 8-byte record head and 50 of the record's 100 data
             // bytes, then closes: a cut reply, 1006.
             d.responder = Answering([](const RequestView& v) {
                 Bytes b = ReplyBuilder(v.id).Record(48, Bytes(100)).Build();
                 b.resize(32 + 8 + 50);
                 return b;
             });
         },
         1006, nullptr, 1},
        {"a printer result code is not an exchange failure",
         [](ScriptedDevice& d) {
             // Result code 5 inside a record's data is only data to the exchange, which succeeds.
             d.responder = AnswerRecords({{48, Bytes(16)}, {33, hvtest::bidi::ResultData(5)}});
         },
         0, nullptr, 1},
        {"port busy at open",
         [](ScriptedDevice& d) {
             // On USB the busy port becomes 1009; the network branch of Dispatch maps only
             // time-outs, so the exception escapes as it is and the row records -100. Nothing is
             // opened either way.
             d.open_raises = [] { throw communications::UsbPortBusyException(); };
         },
         usb ? 1009 : -100, nullptr, 0},
        {"port busy while reading",
         [](ScriptedDevice& d) {
             // The same split as at open, but raised after the one stream was opened.
             d.responder = [](ByteView) {
                 Answer a;
                 a.end = End::kRaise;
                 a.raise = [] { throw communications::UsbPortBusyException(); };
                 return a;
             };
         },
         usb ? 1009 : -100, nullptr, 1},
        {"job not completed",
         [](ScriptedDevice& d) {
             // A transport time-out at open maps to 1005 on both ways, with no detail and no
             // stream opened.
             d.open_raises = [] {
                 throw communications::TimeoutException("Timeout: job was not completed");
             };
         },
         1005, nullptr, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ScriptedDevice device;
        device.kind = GetParam();
        r.setup(device);
        auto connector = device.MakeConnector();
        int code = 0;
        const char* detail = nullptr;
        try {
            Exchange(*connector, TwoRecords());
        } catch (const Error& e) {
            code = e.code();
            detail = e.detail();
        } catch (const communications::UsbPortBusyException&) {
            code = -100;  // passes unchanged on the network way
        }
        EXPECT_EQ(code, r.code);
        EXPECT_EQ(detail, r.detail);
        // opened_streams counts every open made, open_streams those still open; the latter must be
        // zero even when the exchange threw.
        EXPECT_EQ(device.opened_streams, r.opened);
        EXPECT_EQ(device.open_streams, 0);
    }
}

// A printer that floods: `first` at once, then one piece a millisecond, `piece(v, n)` for the
// n-th, until it gives up after kFloodPieces and closes.
constexpr int kFloodPieces = 5000;
using Piece = std::function<Bytes(const RequestView&, int)>;

// A fake clock for the device: the receive wait is 50 ms and each flood piece adds 1 ms, so
// ProgressStream's check that Now minus the last advance has reached the wait fires after about 50
// pieces without an advancing record.
struct Flood {
    std::chrono::steady_clock::time_point now{};
    int pieces = 0;

    void Script(ScriptedDevice& device, Piece first, Piece piece) {
        device.receive_wait = std::chrono::milliseconds(50);
        device.clock = [this] { return now; };
        // The first bytes are answered at once without moving the clock; later pieces come from
        // more until it returns nothing.
        device.responder = [this, first, piece](ByteView request) {
            const RequestView v = ParseRequest(request);
            Answer a(first(v, 0));
            a.more = [this, v, piece]() -> Bytes {
                // Empty bytes end the flood, so an exchange whose wait never fires fails on a
                // closed stream instead of hanging the test.
                if (pieces == kFloodPieces) {
                    return {};
                }
                now += std::chrono::milliseconds(1);
                return piece(v, pieces++);
            };
            return a;
        };
    }
};

// Network requests arrive framed, so the flood frames its network pieces the same way; USB pieces
// go out as bare packets.
Bytes FramedIf(const RequestView& v, Bytes packet) {
    return v.framed ? hvtest::bidi::Frame(packet) : packet;
}

TEST_P(ExchangeTest, FloodWithoutAdvancingRecordsTimesOut) {
    const Piece nothing = [](const RequestView&, int) { return Bytes{}; };
    const Piece first_record = [](const RequestView& v, int) {
        return FramedIf(v, ReplyBuilder(v.id).Record(48, {1}).Build());
    };
    const Piece empty_packets = [](const RequestView& v, int) {
        return FramedIf(v, ReplyBuilder(v.id).Build());
    };
    struct Row {
        const char* name;
        Piece first;
        Piece piece;
        int code;
        int most_pieces;  // the flood read before the exchange ended
    } rows[] = {
        {"empty packets of the request's id", nothing, empty_packets, 1005, 51},
        {"empty packets after one of two records", first_record, empty_packets, 1005, 51},
        {"records of another id", nothing,
         [](const RequestView& v, int) {
             return FramedIf(v, ReplyBuilder(v.id + 1).Record(48, Bytes(64)).Build());
         },
         1005, 51},
        {"zeros without end", nothing, [](const RequestView&, int) { return Bytes(256, 0); }, 1005,
         51},
        {"garbage without end", first_record,
         [](const RequestView&, int) { return Bytes(256, 'x'); }, 1005, 51},
        {"an answered record restarts the wait", nothing,
         [](const RequestView& v, int n) {
             // Record 48 comes with piece 30 at 31 ms and restarts the wait; record 33 comes with
             // piece 70 at 71 ms, 40 ms later, and completes the two before the wait runs out.
             // Without the restart the wait would end near piece 50.
             const std::uint16_t tag = n == 30 ? 48 : 33;
             return n == 30 || n == 70 ? FramedIf(v, ReplyBuilder(v.id).Record(tag, {2}).Build())
                                       : FramedIf(v, ReplyBuilder(v.id).Build());
         },
         0, 71},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ScriptedDevice device;
        device.kind = GetParam();
        Flood flood;
        flood.Script(device, r.first, r.piece);
        const Outcome o = RunExchange(device, TwoRecords());
        EXPECT_EQ(o.code, r.code);
        // The bound leaves one piece of slack over the 50 that fit in the wait.
        EXPECT_LE(flood.pieces, r.most_pieces);
        EXPECT_EQ(device.open_streams, 0);
    }
}

// Both streaming entry points share one device and flood; only the piece count is reset, and the
// clock may run on because ProgressStream takes its start from Now when each exchange opens.
TEST_P(ExchangeTest, FloodEndsTheStreamingVariantsToo) {
    ScriptedDevice device;
    device.kind = GetParam();
    Flood flood;
    flood.Script(
        device, [](const RequestView&, int) { return Bytes{}; },
        [](const RequestView& v, int) { return FramedIf(v, ReplyBuilder(v.id).Build()); });
    auto connector = device.MakeConnector();
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        flood.pieces = 0;
        try {
            if (variant == 0) {
                ExchangeEachPacket(*connector, TwoRecords(), {});
            } else {
                ExchangeEachChunk(*connector, TwoRecords(), {});
            }
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), 1005);
        }
        EXPECT_LE(flood.pieces, 51);
    }
}

// The first two records are the expected ones and advance the exchange; later ones are read but no
// longer needed, so the wait ends the packet about 50 pieces later, hence at most 53.
TEST(Exchange, UsbPacketWhoseRecordsNeverEnd) {
    // The packet's header, then one more record of the request's id a millisecond, no trailer.
    const Piece header = [](const RequestView& v, int) {
        Bytes b = ReplyBuilder(v.id).Build();
        // Only the 32-byte header of an empty packet, without its trailer.
        b.resize(32);
        return b;
    };
    const auto records = [](std::size_t size) {
        return Piece([size](const RequestView& v, int n) {
            const Bytes packet =
                ReplyBuilder(v.id).Record(static_cast<std::uint16_t>(48 + n), Bytes(size)).Build();
            // Strips the 32-byte header and 16-byte trailer, leaving one bare record.
            return Bytes(packet.begin() + 32, packet.end() - 16);
        });
    };
    struct Row {
        const char* name;
        int variant;  // 0 whole, 1 each record, 2 each chunk, 3 whole within 1000 bytes
        std::size_t record;
        int code;
        int most_pieces;  // the two answered records, then the wait
    } rows[] = {
        {"whole", 0, 16, 1005, 53},
        {"each record", 1, 16, 1005, 53},
        {"each chunk", 2, 2000, 1005, 53},
        {"held bytes run over first", 3, 600, 1006, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ScriptedDevice device;
        Flood flood;
        flood.Script(device, header, records(r.record));
        auto connector = device.MakeConnector();
        int code = 0;
        try {
            switch (r.variant) {
                case 0:
                    Exchange(*connector, TwoRecords());
                    break;
                case 1:
                    ExchangeEachPacket(*connector, TwoRecords(), {});
                    break;
                case 2:
                    ExchangeEachChunk(*connector, TwoRecords(), {});
                    break;
                default:
                    // With a held limit of 1000, the first record holds 8 + 600 = 608 bytes and
                    // the second brings 1216, so 1006 is thrown while the second piece is read, at
                    // most two pieces in.
                    ExchangeOverUsb(*connector, TwoRecords(), 1000);
                    break;
            }
        } catch (const Error& e) {
            code = e.code();
        }
        EXPECT_EQ(code, r.code);
        EXPECT_LE(flood.pieces, r.most_pieces);
    }
}

// Each record counts its data plus an 8-byte record head, as the row totals show: 400 + 400 gives
// 2 × 408 = 816, and 984 + 0 gives 992 + 8 = 1000, which passes because only going past the limit
// throws.
TEST_P(ExchangeTest, HeldReplyBytesAreCapped) {
    struct Row {
        std::size_t first;
        std::size_t second;
        int code;
    } rows[] = {
        {400, 400, 0},     // 816 held
        {984, 0, 0},       // 1000 held: at the limit
        {600, 600, 1006},  // over it
        {2000, 0, 1006},   // one record alone over it
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.first << "+" << r.second);
        ScriptedDevice device;
        device.kind = GetParam();
        device.responder = Answering([&](const RequestView& v) {
            return Concat({ReplyBuilder(v.id).Record(48, Bytes(r.first)).Build(),
                           ReplyBuilder(v.id).Record(33, Bytes(r.second)).Build()});
        });
        auto connector = device.MakeConnector();
        int code = 0;
        try {
            if (GetParam() == kProtocolUsb) {
                // The halves are called directly because only they take a held limit; Exchange
                // always uses kMaxHeldReplyBytes.
                ExchangeOverUsb(*connector, TwoRecords(), 1000);
            } else {
                ExchangeOverNetwork(*connector, TwoRecords(), 1000);
            }
        } catch (const Error& e) {
            code = e.code();
        }
        EXPECT_EQ(code, r.code);
    }
}

TEST_P(ExchangeTest, ReadBufferSizes) {
    device_.max_packet_size = 64;
    device_.responder = AnswerRecords({{48, Bytes(300)}, {33, Bytes(8)}});
    ASSERT_EQ(RunExchange(device_, TwoRecords()).code, 0);
    ASSERT_FALSE(device_.receive_capacities.empty());
    // USB reads use the device's 64-byte max packet size as the buffer, the network its fixed
    // buffer, for every Receive call.
    const std::size_t want = GetParam() == kProtocolUsb ? 64 : kNetworkReadBuffer;
    for (std::size_t c : device_.receive_capacities) {
        EXPECT_EQ(c, want);
    }
}

TEST_P(ExchangeTest, ReplyInOneByteSegments) {
    // The 1500-byte record must come back whole although the reply trickles in a byte at a time.
    device_.responder = AnswerRecords({{48, Bytes(16, 4)}, {33, Bytes(1500, 9)}}, 1);
    const Outcome o = RunExchange(device_, TwoRecords());
    ASSERT_EQ(o.code, 0);
    ASSERT_EQ(o.replies.size(), 1u);
    EXPECT_EQ(o.replies[0].commands[1].data, Bytes(1500, 9));
}

TEST_P(ExchangeTest, EachPacketDeliversMatchingRecordsInOrder) {
    device_.responder = Answering([](const RequestView& v) {
        // The packet of id v.id + 9 is skipped, and record 34 is delivered too although only two
        // were expected, because a packet is read to its end.
        return Concat({ReplyBuilder(v.id).Record(48, {1}).Build(),
                       ReplyBuilder(v.id + 9).Record(60, {6}).Build(),
                       ReplyBuilder(v.id).Record(33, {2}).Record(34, {3}).Build()});
    });
    auto connector = device_.MakeConnector();
    std::vector<Command> got;
    ExchangeEachPacket(*connector, TwoRecords(), [&](const Command& c) { got.push_back(c); });
    EXPECT_EQ(got, (std::vector<Command>{{48, {1}}, {33, {2}}, {34, {3}}}));
    EXPECT_EQ(device_.open_streams, 0);
}

TEST_P(ExchangeTest, EachChunkDeliversMatchingRecordsInChunks) {
    device_.responder = Answering([](const RequestView& v) {
        return Concat({ReplyBuilder(v.id + 1).Record(60, Bytes(3000, 6)).Build(),
                       ReplyBuilder(v.id).Record(48, Bytes(1024, 1)).Record(33, {}).Build()});
    });
    auto connector = device_.MakeConnector();
    std::vector<std::pair<unsigned, std::uint64_t>> calls;
    ExchangeEachChunk(*connector, TwoRecords(),
                      [&](unsigned tag, const unsigned char* p, std::uint64_t n) {
                          // 99999 stands for a call with null data.
                          calls.emplace_back(tag, p == nullptr ? 99999 : n);
                      });
    const std::vector<std::pair<unsigned, std::uint64_t>> want{
        {48, 1024}, {48, 0}, {48, 99999}, {33, 0}, {33, 99999}};
    EXPECT_EQ(calls, want);
}

TEST_P(ExchangeTest, StreamingVariantsMapFailuresToo) {
    ScriptedDevice unreachable;
    unreachable.kind = GetParam();
    unreachable.reachable = false;
    auto c1 = unreachable.MakeConnector();
    // The streaming entry points go through Dispatch too: an unreachable printer throws before
    // anything is sent, silence maps to 1005 and the stream is released.
    EXPECT_THROW(ExchangeEachPacket(*c1, TwoRecords(), {}), Error);
    ScriptedDevice silent;
    silent.kind = GetParam();
    silent.responder = Answering([](const RequestView&) { return Bytes{}; }, 0, End::kSilent);
    auto c2 = silent.MakeConnector();
    try {
        ExchangeEachChunk(*c2, TwoRecords(), {});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 1005);
    }
    EXPECT_EQ(silent.open_streams, 0);
    EXPECT_TRUE(unreachable.sent.empty());
}

// Every TEST_P runs once with USB and once with the network, named by KindName.
INSTANTIATE_TEST_SUITE_P(Kinds, ExchangeTest, testing::Values(kProtocolUsb, kProtocolNetwork),
                         [](const auto& p) { return std::string(KindName(p.param)); });

TEST(Exchange, InvalidKind) {
    ScriptedDevice device;
    // Kind 2 is neither USB nor network, so Dispatch throws domain_error before any exchange
    // starts, and nothing is sent.
    device.kind = 2;
    auto connector = device.MakeConnector();
    try {
        Exchange(*connector, TwoRecords());
        ADD_FAILURE() << "no error";
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "Invalid protocol type.");
    }
    EXPECT_TRUE(device.sent.empty());
}

TEST(Exchange, UsbEncodesBeforeOpening) {
    ScriptedDevice device;
    device.responder = AnswerRecords({{48, {}}, {33, {}}});
    ASSERT_EQ(RunExchange(device, TwoRecords()).code, 0);
    // Index of the first recorded call, or the list size when the call never happened, which makes
    // the ordering checks fail.
    const auto at = [&](const std::string& call) {
        return std::find(device.calls.begin(), device.calls.end(), call) - device.calls.begin();
    };
    EXPECT_LT(at("ModelName"), at("OpenUsbStream"));
    EXPECT_LT(at("OpenUsbStream"), at("Send"));
}

TEST(Exchange, UsbReadBufferWhenTheDeviceReportsNone) {
    ScriptedDevice device;
    // A device reporting a max packet size of 0 still gets a 512-byte read buffer.
    device.max_packet_size = 0;
    device.responder = AnswerRecords({{48, {}}, {33, {}}});
    ASSERT_EQ(RunExchange(device, TwoRecords()).code, 0);
    EXPECT_EQ(device.receive_capacities.front(), 512u);
}

TEST(Exchange, NetworkFramesEachParsedWhole) {
    // Two packets in the first frame, then padding; the second record arrives in a later frame.
    ScriptedDevice device;
    device.kind = kProtocolNetwork;
    device.responder = [](ByteView request) {
        const RequestView v = ParseRequest(request);
        Answer a;
        a.bytes = Concat({hvtest::bidi::Frame(
                              Concat({ReplyBuilder(v.id + 1).Record(48, {7}).Build(),
                                      ReplyBuilder(v.id).Record(48, {8}).Build(), Bytes(64, 0)})),
                          hvtest::bidi::Frame(ReplyBuilder(v.id).Record(33, {9}).Build())});
        // The 5-byte segments split frames mid-packet; each frame is still read whole before
        // ParsePackets, which drops the other id and the zero padding.
        a.segment = 5;
        return a;
    };
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        auto connector = device.MakeConnector();
        std::vector<Command> got;
        if (variant == 0) {
            for (const auto& p : Exchange(*connector, TwoRecords())) {
                got.insert(got.end(), p.commands.begin(), p.commands.end());
            }
        } else {
            ExchangeEachPacket(*connector, TwoRecords(),
                               [&](const Command& c) { got.push_back(c); });
        }
        EXPECT_EQ(got, (std::vector<Command>{{48, {8}}, {33, {9}}}));
    }
}

}  // namespace
}  // namespace HvBidi
