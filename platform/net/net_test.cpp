/*
 * Tests the socket helpers against loopback. Each listener binds to a fresh loopback address from
 * hvtest. A listener with a full accept queue stands in for a host that never answers. The tests
 * cover lookups, connect outcomes, an 8 MiB transfer, close and reset by the peer, address
 * conflicts, the ping ways and ConnectHost with a resolver that lists fixed addresses.
 */
#include "platform/net.h"

#include "testing/loopback.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

using namespace hv::net;
using namespace std::chrono_literals;

namespace {

// Every listener and connect in these tests uses this port on its own loopback address.
constexpr std::uint16_t kPort = 48000;

// A listener on a loopback address of this test's own.
struct LoopbackListener {
    // Tries up to 64 fresh addresses until one listens. If all fail, `socket` stays invalid, which
    // the tests check before going on.
    explicit LoopbackListener(int backlog = 16) {
        for (int i = 0; i < 64 && !socket.valid(); ++i) {
            address = hvtest::NextLoopbackAddress();
            ListenResult r = ListenTcp(address, kPort, backlog);
            socket = std::move(r.socket);
        }
    }
    Address target() const { return Ipv4Address(address, kPort); }
    Socket Accept() const { return Socket(::accept(socket.get(), nullptr, nullptr)); }
    std::string address;
    Socket socket;
};

in_addr Ipv4(const std::string& dotted) {
    return Ipv4Address(dotted, 0).ipv4();
}

// A listener whose accept queue is full: further connects get no answer at all, which on
// loopback is the only way to see a connect that does not end by itself.
struct BlackHole {
    // Backlog 0 makes the queue fill after a few connects. Up to 8 accepted connects are kept open
    // in `queued` so the queue stays full while the object lives. `full` is set only when a
    // connect times out; a refusal or error leaves it false.
    BlackHole() : listener(0) {
        for (int i = 0; i < 8; ++i) {
            ConnectResult c = ConnectWithTimeout(listener.target(), 200ms);
            if (c.status != ConnectStatus::kConnected) {
                full = c.status == ConnectStatus::kTimedOut;
                return;
            }
            queued.push_back(std::move(c.socket));
        }
    }
    LoopbackListener listener;
    std::vector<Socket> queued;
    bool full = false;
};

}  // namespace

TEST(Resolve, StreamHintGivesOneEntryPerAddressAndTheFamilyHintIsHonoured) {
    const ResolveResult stream = Resolve("127.0.0.1", "48000", ResolveHints{});
    ASSERT_TRUE(stream.ok());
    // With SOCK_STREAM hinted, the single address yields a single entry.
    ASSERT_EQ(stream.addresses.size(), 1u);
    EXPECT_EQ(stream.addresses[0].family, AF_INET);
    EXPECT_EQ(stream.addresses[0].socktype, SOCK_STREAM);
    EXPECT_EQ(stream.addresses[0].ToString(), "127.0.0.1");

    // Without a socket type the system lists the address once per type.
    const ResolveResult any = Resolve("127.0.0.1", "48000", ResolveHints{AF_INET, 0});
    ASSERT_TRUE(any.ok());
    EXPECT_GT(any.addresses.size(), 1u);

    const ResolveResult v6 = Resolve("::1", "48000", ResolveHints{});
    // The default hints ask for IPv4, so an IPv6 literal fails to resolve.
    EXPECT_FALSE(v6.ok());
    EXPECT_TRUE(v6.addresses.empty());

    // An empty service is passed as none, and with AF_UNSPEC the IPv6 address resolves.
    const ResolveResult unspec = Resolve("::1", "", ResolveHints{AF_UNSPEC, SOCK_STREAM});
    ASSERT_TRUE(unspec.ok());
    EXPECT_EQ(unspec.addresses[0].family, AF_INET6);
}

TEST(Connect, ListeningRefusedAndUnansweredAreTold) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.socket.valid());
    ConnectResult ok = ConnectWithTimeout(listener.target(), 2000ms);
    EXPECT_EQ(ok.status, ConnectStatus::kConnected);
    EXPECT_TRUE(ok.socket.valid());

    // The test expects connects to this object's address on kPort to be refused.
    hvtest::ReservedPort reserved(kPort);
    ConnectResult refused = ConnectWithTimeout(Ipv4Address(reserved.address(), kPort), 2000ms);
    EXPECT_EQ(refused.status, ConnectStatus::kRefused);
    EXPECT_EQ(refused.error, ECONNREFUSED);
    EXPECT_FALSE(refused.socket.valid());

    BlackHole hole;
    if (!hole.full) {
        GTEST_SKIP() << "the kernel answered every connect of a full accept queue";
    }
    // With the queue full the connect gets no answer, so the 100 ms wait runs out.
    ConnectResult late = ConnectWithTimeout(hole.listener.target(), 100ms);
    EXPECT_EQ(late.status, ConnectStatus::kTimedOut);
}

TEST(Transfer, SendAllDeliversEverythingAndReceiveTellsCloseAndSilence) {
    LoopbackListener listener;
    ConnectResult c = ConnectWithTimeout(listener.target(), 2000ms);
    ASSERT_EQ(c.status, ConnectStatus::kConnected);
    Socket peer = listener.Accept();

    // Far more than the socket buffers take at once, so send must be looped.
    std::vector<std::uint8_t> data(8u << 20);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7);
    }
    std::vector<std::uint8_t> got;
    std::thread reader([&] {
        std::vector<std::uint8_t> buffer(65536);
        for (;;) {
            const ReceiveResult r = Receive(peer.get(), buffer.data(), buffer.size(), 5000ms);
            // The reader stops on a timeout, a failure or a close, so a broken transfer ends in a
            // short `got` instead of a hang.
            if (r.status != ReceiveResult::kData || r.count == 0) {
                return;
            }
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<long>(r.count));
            if (got.size() == data.size()) {
                return;
            }
        }
    });
    EXPECT_EQ(SendAll(c.socket.get(), data.data(), data.size()), 0);
    reader.join();
    EXPECT_EQ(got, data);

    std::uint8_t byte = 0;
    // Nothing has been sent back yet, so the 20 ms wait times out.
    EXPECT_EQ(Receive(c.socket.get(), &byte, 1, 20ms).status, ReceiveResult::kTimedOut);
    // Closing the accepted end makes the next Receive return kData with count 0.
    peer.Reset();
    const ReceiveResult closed = Receive(c.socket.get(), &byte, 1, 2000ms);
    EXPECT_EQ(closed.status, ReceiveResult::kData);
    EXPECT_EQ(closed.count, 0u);
}

TEST(Transfer, SendToAClosedPeerFailsWithoutKillingTheProcess) {
    // SIGPIPE at its default: a send without MSG_NOSIGNAL would end the test process here.
    ASSERT_NE(std::signal(SIGPIPE, SIG_DFL), SIG_ERR);
    LoopbackListener listener;
    ConnectResult c = ConnectWithTimeout(listener.target(), 2000ms);
    ASSERT_EQ(c.status, ConnectStatus::kConnected);
    {
        Socket peer = listener.Accept();
        // An SO_LINGER of zero makes close send a reset instead of a normal close, so Receive
        // reports ECONNRESET and the following send fails with EPIPE.
        const linger reset{1, 0};
        ::setsockopt(peer.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    std::uint8_t byte = 0;
    const ReceiveResult r = Receive(c.socket.get(), &byte, 1, 2000ms);
    EXPECT_EQ(r.status, ReceiveResult::kFailed);
    EXPECT_EQ(r.error, ECONNRESET);
    const std::vector<std::uint8_t> chunk(65536, 0x55);
    EXPECT_EQ(SendAll(c.socket.get(), chunk.data(), chunk.size()), EPIPE);
}

TEST(Listen, ATakenAddressIsReportedAsInUse) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.socket.valid());
    // A second listener on the same address and port fails even with SO_REUSEADDR. Text that is
    // not an address gives EINVAL before any socket is made.
    EXPECT_EQ(ListenTcp(listener.address, kPort).error, EADDRINUSE);
    EXPECT_EQ(ListenTcp("not an address", kPort).error, EINVAL);
}

TEST(Ping, EchoOfALoopbackAddress) {
    const PingMethod method = AvailablePingMethod();
    if (method == PingMethod::kTcpConnect) {
        GTEST_SKIP() << "this process may open no ICMP socket";
    }
    // The echo goes to a fresh loopback address and is expected to use the same way
    // AvailablePingMethod reported.
    const PingResult r = PingIpv4(Ipv4(hvtest::NextLoopbackAddress()), 1000ms);
    EXPECT_TRUE(r.reachable);
    EXPECT_EQ(r.method, method);
    std::printf("echo way: %s\n", PingMethodName(r.method));
}

TEST(Ping, TcpFallbackCountsConnectAndRefusalAsReachable) {
    LoopbackListener listener;
    EXPECT_TRUE(PingByTcpConnect(Ipv4(listener.address), 1000ms, kPort).reachable);
    hvtest::ReservedPort reserved(kPort);
    const PingResult refused = PingByTcpConnect(Ipv4(reserved.address()), 1000ms, kPort);
    EXPECT_TRUE(refused.reachable);
    EXPECT_EQ(refused.method, PingMethod::kTcpConnect);

    BlackHole hole;
    if (!hole.full) {
        GTEST_SKIP() << "the kernel answered every connect of a full accept queue";
    }
    EXPECT_FALSE(PingByTcpConnect(Ipv4(hole.listener.address), 100ms, kPort).reachable);
}

TEST(ConnectHost, TriesEachAddressInTurnAndTellsWhy) {
    LoopbackListener listener;
    hvtest::ReservedPort reserved(kPort);
    // Builds a Resolver that returns the given dotted addresses with status 0 and the port parsed
    // from the service text, so no name lookup takes place.
    const auto list = [](std::vector<std::string> dotted) -> Resolver {
        return [dotted](const std::string&, const std::string& service, const ResolveHints&) {
            ResolveResult r;
            for (const std::string& d : dotted) {
                r.addresses.push_back(
                    Ipv4Address(d, static_cast<std::uint16_t>(std::stoi(service))));
            }
            return r;
        };
    };
    HostConnectResult second =
        ConnectHost("printer", kPort, 1000ms, list({reserved.address(), listener.address}));
    EXPECT_EQ(second.attempts, 2);
    EXPECT_EQ(second.last.status, ConnectStatus::kConnected);
    EXPECT_TRUE(second.last.socket.valid());

    HostConnectResult refused = ConnectHost("printer", kPort, 1000ms, list({reserved.address()}));
    EXPECT_TRUE(refused.all_refused);
    EXPECT_EQ(refused.last.status, ConnectStatus::kRefused);

    // An empty list means no attempts, and all_refused stays false.
    HostConnectResult none = ConnectHost("printer", kPort, 1000ms, list({}));
    EXPECT_EQ(none.attempts, 0);
    EXPECT_FALSE(none.all_refused);

    // The default resolver asks for IPv4, so "::1" fails to resolve and nothing is tried.
    HostConnectResult v6 = ConnectHost("::1", kPort, 1000ms);
    EXPECT_NE(v6.resolve_status, 0);
    EXPECT_EQ(v6.attempts, 0);
}
