/*
 * Tests the network transport against an in-process fake printer, loopback sockets and replaced
 * NetworkServices members. The stream tests open a command-port connection, send a hand-built
 * query frame, and check both what the printer parsed and what comes back. Faults such as split
 * segments, silence, closes and resets are set for each query. The connect tests check which Error
 * code each failure path raises, and the reachability tests drive PingAnyAddress through a
 * replaced resolver and pinger.
 */
#include "transport/network.h"

#include "error/error.h"
#include "platform/bytes.h"
#include "testing/fake_printer.h"
#include "testing/loopback.h"
#include "transport/model_name.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>

using HvBidi::Error;
using HvBidi::communications::ExtractModelName;
using HvBidi::communications::Stream;
using HvBidi::communications::TimeoutException;
using HvBidi::communications::win::NetworkConnector;
using HvBidi::communications::win::NetworkServices;
using HvBidi::communications::win::PingAnyAddress;
using hvtest::Bytes;
using hvtest::FakePrinter;
using hvtest::Fault;
using hvtest::Record;
using hvtest::RecordBuilder;
using hvtest::Reply;
using namespace std::chrono_literals;

namespace {

// The port that every stream and connect test targets; ReservedPort holds it so that connects are
// refused.
constexpr std::uint16_t kCommandPort = 48000;

std::u16string Wide(const std::string& ascii) {
    // Each char becomes one char16_t, so only ASCII text keeps its meaning.
    return {ascii.begin(), ascii.end()};
}

// The maintenance-mode query in a network frame, written out byte by byte.
Bytes QueryFrame(std::uint32_t id) {
    // The packet is written field by field, with the command id in two places, and then padded.
    // The frame puts a fixed marker and the packet's length, big-endian, in front of it.
    // RequestAndReplyRoundTrip checks that the printer reads the frame length as the frame's size
    // less eight.
    Bytes packet(2432, 0);
    hv::bytes::Writer w(packet);
    w.Append(std::string_view("\x1B|10@\x0C\x43", 7));
    w.U8(0);
    w.BE32(id);
    w.Zeros(20);
    w.Append(std::string_view("##\x00\x16\x00\x00\x00\x08", 8));
    w.Zeros(8);
    w.Append(std::string_view("\x1B|10$", 5));
    w.Zeros(3);
    w.BE32(id);
    w.Zeros(4);
    w.PadTo(2048);
    Bytes frame = {0x40, 0x40, 0, 0};
    hv::bytes::Writer(frame).BE32(static_cast<std::uint32_t>(packet.size()));
    frame.insert(frame.end(), packet.begin(), packet.end());
    return frame;
}

// Reads through successive Receive calls until `want` bytes have come or the peer closed.
Bytes ReceiveAll(Stream& stream, std::size_t want, int* calls = nullptr,
                 std::size_t buffer_size = 4096) {
    // Stops once at least `want` bytes have arrived, or on a zero-byte receive. calls counts only
    // receives that delivered bytes, and a small buffer_size forces many of them.
    Bytes out;
    std::vector<std::uint8_t> buffer(buffer_size);
    while (out.size() < want) {
        bool ok = false;
        const std::size_t n = stream.Receive(buffer.data(), buffer.data() + buffer.size(), ok);
        // Every returned count, including the zero of a close, must come with ok set.
        EXPECT_TRUE(ok);
        if (n == 0) {
            break;
        }
        if (calls != nullptr) {
            ++*calls;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
    }
    return out;
}

// The reply frame the fake printer sends for `records` under `id`.
Bytes ExpectedReply(std::uint32_t id, const std::vector<Record>& records) {
    return hvtest::BuildFrame(hvtest::BuildReplyPacket(0x0C, 0x43, id, records));
}

template <typename F>
Error CatchError(F&& f) {
    // Only HvBidi::Error is caught here; any other exception leaves through the caller.
    try {
        f();
    } catch (const Error& e) {
        return e;
    }
    // A call that does not throw at all is a test failure. Error(0) is still returned so the
    // caller can read a code.
    ADD_FAILURE() << "no HvBidi::Error";
    return Error(0);
}

NetworkServices FailingResolver() {
    // Every name fails to resolve, so any call that resolves raises 1011.
    NetworkServices s;
    s.resolve = [](const std::string&, const std::string&, const hv::net::ResolveHints&) {
        hv::net::ResolveResult r;
        r.status = -2;  // EAI_NONAME
        return r;
    };
    return s;
}

class NetworkTest : public ::testing::Test {
  protected:
    FakePrinter printer;
    NetworkServices services;
    // services is copied on each call, so a test must set its members before calling Connector().
    NetworkConnector Connector() { return NetworkConnector(printer.host(), u"", services); }

    // A stream that has sent the query of id 1 to the printer, which meets it with `fault`.
    std::unique_ptr<Stream> QueryWith(const Fault& fault) {
        // The fault is set before the connection opens, so it applies to this query's exchange.
        printer.FaultNext(fault);
        std::unique_ptr<Stream> stream = Connector().OpenNetworkStream(kCommandPort);
        const Bytes frame = QueryFrame(1);
        stream->Send(frame.data(), frame.size());
        return stream;
    }
};

// The printer closes the connection with a reset as soon as it has read the request.
Fault ResetAfterRequest() {
    // close_without_reply together with reset makes the printer drop the connection abruptly. The
    // next receive sees this as a failure, not as an orderly close.
    Fault reset;
    reset.close_without_reply = true;
    reset.reset = true;
    return reset;
}

TEST(ExtractModelName, Table) {
    struct Row {
        const char* device_id;
        const char* model;
    };
    const Row rows[] = {
        {"MFG:Orvanta;MDL:HVQ880;CMD:HV;", "HVQ880"},     // after other pairs
        {"MDL:HVQ500;", "HVQ500"},                        // present, first
        {"MFG:Orvanta;MDL:;CLS:PRINTER;", ""},            // empty value
        {"MFG:Orvanta;MDL:HVQ880", ""},                   // last pair without ';'
        {"MFG:Orvanta;CMD:HV;", ""},                      // missing
        {"MFG:Orvanta;mdl:HVQ880;", ""},                  // key in other letter case
        {"MFG:Orvanta;MODEL:X;MDL:HVQ max;", "HVQ max"},  // blanks kept
        {"MDL:", ""},                                     // value starts at the end
        {"", ""},
        {"MDL:A;MDL:B;", "A"},  // first occurrence wins
    };
    // "MDL:" alone finds the key at 0, with start 4 equal to the size, so the result is empty.
    // "MDL:HVQ880" as the last pair has no semicolon after it, so it is also empty. For
    // "MDL:A;MDL:B;" the search stops at the first key.
    for (const Row& row : rows) {
        EXPECT_EQ(ExtractModelName(row.device_id), row.model) << row.device_id;
    }
}

TEST_F(NetworkTest, RequestAndReplyRoundTrip) {
    // Record 22 is answered with result 0 and one byte of 1. The expected record shows the result
    // as four zero bytes followed by that byte.
    printer.On(22, Reply{{RecordBuilder(22).Result(0).U8(1)}, {}});
    NetworkConnector connector = Connector();
    std::unique_ptr<Stream> stream = connector.OpenNetworkStream(kCommandPort);
    const Bytes frame = QueryFrame(0x01020304);
    EXPECT_TRUE(stream->Send(frame.data(), frame.size()));
    const Bytes expected = ExpectedReply(0x01020304, {Record{22, {0, 0, 0, 0, 1}}});
    EXPECT_EQ(ReceiveAll(*stream, expected.size()), expected);

    // The printer parsed the frame back into exactly one request. It holds the sent id, a single
    // record 22 with eight zero bytes, and a length equal to the frame less its eight-byte header.
    const auto requests = printer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command_id, 0x01020304u);
    EXPECT_EQ(requests[0].records, (std::vector<Record>{Record{22, Bytes(8, 0)}}));
    EXPECT_EQ(requests[0].frame_length, frame.size() - 8);
    EXPECT_TRUE(printer.errors().empty());
}

TEST_F(NetworkTest, ReplyInManySegmentsArrivesWholeThroughSuccessiveReceives) {
    // The reply comes as five-byte segments a millisecond apart, with the two records sent as two
    // frames. The reader must see both frames back to back.
    Fault split;
    split.segment_size = 5;
    split.segment_pause = 1ms;
    split.two_frames = true;
    printer.On(22,
               Reply{{RecordBuilder(22).Result(0), RecordBuilder(33).Result(0).Zeros(40)}, split});
    std::unique_ptr<Stream> stream = Connector().OpenNetworkStream(kCommandPort);
    const Bytes frame = QueryFrame(9);
    stream->Send(frame.data(), frame.size());
    Bytes expected = ExpectedReply(9, {RecordBuilder(22).Result(0)});
    const Bytes second = ExpectedReply(9, {RecordBuilder(33).Result(0).Zeros(40)});
    expected.insert(expected.end(), second.begin(), second.end());
    // A buffer smaller than a segment: however the segments arrive, it takes many calls.
    int calls = 0;
    EXPECT_EQ(ReceiveAll(*stream, expected.size(), &calls, 3), expected);
    // At three bytes per call, at least size / 3 calls are needed; for example, 90 bytes need at
    // least 30.
    EXPECT_GE(static_cast<std::size_t>(calls), expected.size() / 3);
}

TEST_F(NetworkTest, PeerCloseGivesZeroBytesWithOkSet) {
    // An orderly close with no reply reads as a count of 0 with ok set, not as an exception.
    Fault drop;
    drop.close_without_reply = true;
    std::unique_ptr<Stream> stream = QueryWith(drop);
    std::uint8_t buffer[64];
    bool ok = false;
    EXPECT_EQ(stream->Receive(buffer, buffer + sizeof buffer, ok), 0u);
    EXPECT_TRUE(ok);
}

TEST_F(NetworkTest, SilentPeerGivesNetworkTimeout) {
    Fault silent;
    silent.silent = true;
    // This is set before QueryWith copies the services into the connector, so the receive gives up
    // after 50 ms.
    services.receive_wait = 50ms;
    std::unique_ptr<Stream> stream = QueryWith(silent);
    std::uint8_t buffer[64];
    bool ok = false;
    try {
        stream->Receive(buffer, buffer + sizeof buffer, ok);
        ADD_FAILURE() << "no time-out";
    } catch (const TimeoutException& e) {
        EXPECT_STREQ(e.what(), "network timeout");
    }
    // The timeout is thrown before ok is assigned, so ok keeps its initial false.
    EXPECT_FALSE(ok);
}

TEST_F(NetworkTest, ResetByPeerFailsTheReceiveWithAPlainException) {
    std::unique_ptr<Stream> stream = QueryWith(ResetAfterRequest());
    std::uint8_t buffer[64];
    bool ok = false;
    try {
        stream->Receive(buffer, buffer + sizeof buffer, ok);
        ADD_FAILURE() << "no failure";
    } catch (const Error&) {
        // A reset must not surface as an HvBidi::Error; only its message text identifies it.
        ADD_FAILURE() << "a receive failure is not an HvBidi::Error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Connection::Recieve");
    }
}

TEST_F(NetworkTest, SendAfterThePeerClosedIsError1011AndNoSignal) {
    // SIGPIPE left at its default: a send without MSG_NOSIGNAL would end the test process.
    ASSERT_NE(std::signal(SIGPIPE, SIG_DFL), SIG_ERR);
    std::unique_ptr<Stream> stream = QueryWith(ResetAfterRequest());
    // The receive takes the reset; from then on the socket is closed for sending (EPIPE).
    std::uint8_t buffer[64];
    bool ok = false;
    EXPECT_THROW(stream->Receive(buffer, buffer + sizeof buffer, ok), HvBidi::PlainFailure);
    const Bytes frame = QueryFrame(1);
    // The failed send comes back as Error 1011 with detail "Connection::Send". The process
    // surviving the call shows that no SIGPIPE ended it.
    const Error e = CatchError([&] { stream->Send(frame.data(), frame.size()); });
    EXPECT_EQ(e.code(), 1011);
    EXPECT_STREQ(e.detail(), "Connection::Send");
}

TEST(NetworkConnect, RefusedOnEveryAddressIs1002) {
    // Holds the port on an address that refuses connections, so every IPv4 attempt counts as
    // refused. attempts then equals refused, and the code is 1002 with no detail.
    hvtest::ReservedPort reserved(kCommandPort);
    NetworkConnector connector(Wide(reserved.address()), u"");
    const Error e = CatchError([&] { connector.OpenNetworkStream(kCommandPort); });
    EXPECT_EQ(e.code(), 1002);
    EXPECT_EQ(e.detail(), nullptr);
}

TEST(NetworkConnect, ResolutionFailureIs1011WithItsDetail) {
    static constexpr const char* kDetail = "Address::GetAddressInfo: name resolution is failed";
    // An IPv6 literal has no IPv4 address; the seam stands for a name that does not resolve.
    NetworkConnector v6(u"::1", u"");
    NetworkConnector unknown(u"printer.invalid", u"", FailingResolver());
    // Both connectors fail in Address::GetAddressInfo before any connect is made, so both give the
    // same code and detail.
    for (NetworkConnector* connector : {&v6, &unknown}) {
        const Error e = CatchError([&] { connector->OpenNetworkStream(kCommandPort); });
        EXPECT_EQ(e.code(), 1011);
        EXPECT_STREQ(e.detail(), kDetail);
    }
    // IsReachable also resolves first, so a name that does not resolve raises instead of returning
    // false.
    const Error ping = CatchError([&] { unknown.IsReachable(); });
    EXPECT_EQ(ping.code(), 1011);
    EXPECT_STREQ(ping.detail(), kDetail);
}

TEST(NetworkConnect, NoAddressOrNoAnswerIsMinusOne) {
    NetworkServices empty;
    empty.resolve = [](const std::string&, const std::string&, const hv::net::ResolveHints&) {
        // An ok result with no addresses means no attempt is made. attempts stays 0, so the code
        // is -1, not 1002.
        return hv::net::ResolveResult{};
    };
    NetworkServices v6_only;
    v6_only.resolve = [](const std::string&, const std::string& service,
                         const hv::net::ResolveHints&) {
        // A list of only IPv6 entries, which Connection skips, also leaves 0 attempts.
        return hv::net::Resolve("::1", service, {AF_INET6, SOCK_STREAM});
    };
    for (const NetworkServices& services : {empty, v6_only}) {
        NetworkConnector connector(u"printer", u"", services);
        const Error e = CatchError([&] { connector.OpenNetworkStream(kCommandPort); });
        EXPECT_EQ(e.code(), -1);
        EXPECT_EQ(e.detail(), nullptr);
    }

    // A listener whose accept queue is full never answers the handshake: the connect wait ends.
    hv::net::ListenResult full;
    std::string address;
    // Up to 64 loopback addresses are tried until one of them can listen with a backlog of 0.
    for (int i = 0; i < 64 && !full.socket.valid(); ++i) {
        address = hvtest::NextLoopbackAddress();
        full = hv::net::ListenTcp(address, kCommandPort, 0);
    }
    std::vector<hv::net::Socket> queued;
    bool answered = true;
    // Connects pile up until one is not answered within 200 ms. The sockets are kept so that the
    // queue stays full.
    for (int i = 0; i < 8 && answered; ++i) {
        hv::net::ConnectResult c =
            hv::net::ConnectWithTimeout(hv::net::Ipv4Address(address, kCommandPort), 200ms);
        answered = c.status == hv::net::ConnectStatus::kConnected;
        queued.push_back(std::move(c.socket));
    }
    // If every connect was answered, the queue never filled, and the timeout case cannot be
    // produced here.
    if (answered) {
        GTEST_SKIP() << "the kernel answered every connect of a full accept queue";
    }
    NetworkServices quick;
    // A connect that times out is neither connected nor refused, so one attempt with no refusals
    // gives -1.
    quick.connect_wait = 100ms;
    NetworkConnector connector(Wide(address), u"", quick);
    EXPECT_EQ(CatchError([&] { connector.OpenNetworkStream(kCommandPort); }).code(), -1);
}

TEST(NetworkConnectorSlots, FixedAnswersAndTheDeviceIdSeam) {
    NetworkConnector plain(u"127.0.0.1", u"");
    // An empty UTF-16 name becomes an empty UTF-8 name.
    EXPECT_EQ(plain.Name(), "");
    EXPECT_EQ(plain.ProtocolKind(), 1);
    EXPECT_EQ(plain.MaxPacketSize(), 0u);
    EXPECT_THROW(plain.OpenUsbStream(), std::logic_error);
    try {
        plain.OpenUsbStream();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "attempted to open USB for network printer");
    }
    // Until the SNMP query is there, the device id is "not connected".
    EXPECT_EQ(CatchError([&] { plain.GetDeviceId(); }).code(), 1003);
    // ModelName goes through GetDeviceId, so it raises the same 1003 instead of returning an empty
    // model.
    EXPECT_EQ(CatchError([&] { plain.ModelName(); }).code(), 1003);

    NetworkServices services;
    std::u16string asked;
    services.device_id = [&](const std::u16string& host) {
        asked = host;
        return std::string("MFG:Orvanta;MDL:HVQ880 VVPL;CLS:PRINTER;");
    };
    // The name holds a two-byte character and a character outside the Basic Multilingual Plane,
    // which become two and four UTF-8 bytes.
    NetworkConnector named(u"127.0.0.1", u"HVQ-9 \u00e9\U0001F5A8", services);
    EXPECT_EQ(named.Name(), "HVQ-9 \xC3\xA9\xF0\x9F\x96\xA8");
    // The model keeps its inner blank, and the replaced query is called with the connector's host
    // unchanged.
    EXPECT_EQ(named.ModelName(), "HVQ880 VVPL");
    EXPECT_EQ(asked, u"127.0.0.1");
}

TEST(PingAnyAddress, RealEchoOfALoopbackAddress) {
    // Without an ICMP socket only a TCP-connect method is available, and that would not test the
    // echo path.
    if (hv::net::AvailablePingMethod() == hv::net::PingMethod::kTcpConnect) {
        GTEST_SKIP() << "this process may open no ICMP socket";
    }
    NetworkConnector connector(Wide(hvtest::NextLoopbackAddress()), u"");
    EXPECT_TRUE(connector.IsReachable());
}

TEST(PingAnyAddress, AsksEveryIpv4AddressAndSkipsTheOthers) {
    NetworkServices services;
    std::vector<std::string> pinged;
    services.resolve = [](const std::string&, const std::string&, const hv::net::ResolveHints&) {
        // The ::1 entries come first and must be skipped, so only the two IPv4 addresses reach the
        // pinger.
        hv::net::ResolveResult r = hv::net::Resolve("::1", "", {AF_INET6, SOCK_STREAM});
        for (const char* a : {"127.9.0.1", "127.9.0.2"}) {
            r.addresses.push_back(hv::net::Ipv4Address(a, 0));
        }
        return r;
    };
    bool answer = false;
    services.ping = [&](in_addr address, hv::net::Milliseconds timeout) {
        // The pinger must receive the default echo wait of 100 ms.
        EXPECT_EQ(timeout, 100ms);
        hv::net::Address a = hv::net::Ipv4Address("0.0.0.0", 0);
        reinterpret_cast<sockaddr_in*>(&a.storage)->sin_addr = address;
        pinged.push_back(a.ToString());
        // With answer set, only the second ping succeeds. A true result then still shows that both
        // addresses were asked, in order.
        return hv::net::PingResult{answer && pinged.size() == 2, hv::net::PingMethod::kIcmpRaw};
    };
    // With no answer, every IPv4 address is pinged once and the result is false.
    EXPECT_FALSE(PingAnyAddress(u"printer", services));
    EXPECT_EQ(pinged, (std::vector<std::string>{"127.9.0.1", "127.9.0.2"}));
    pinged.clear();
    answer = true;
    EXPECT_TRUE(PingAnyAddress(u"printer", services));
    EXPECT_EQ(pinged.size(), 2u);
}

TEST(PingAnyAddress, TcpFallbackThroughTheSeam) {
    FakePrinter printer;
    hvtest::ReservedPort refused(kCommandPort);
    NetworkServices services;
    // The replaced pinger uses a TCP connect to the command port instead of an echo.
    services.ping = [](in_addr address, hv::net::Milliseconds timeout) {
        return hv::net::PingByTcpConnect(address, timeout, kCommandPort);
    };
    // A listening printer and a host that refuses are both there.
    EXPECT_TRUE(PingAnyAddress(printer.host(), services));
    // The test expects a host that refuses the connect to count as reachable, because a refusal is
    // still an answer.
    EXPECT_TRUE(PingAnyAddress(Wide(refused.address()), services));
}

}  // namespace
