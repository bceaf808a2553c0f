// POSIX sockets for the printer transports: name resolution, connects with a time-out, complete
// sends, receives with a time-out and the ICMP echo used as a reachability test.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fd.h"

namespace hv::net {

using Milliseconds = std::chrono::milliseconds;

// A socket is one owned descriptor like any other.
using Socket = hv::UniqueFd;

// One resolved socket address, copied out of the system's list.
struct Address {
    int family = AF_UNSPEC;
    int socktype = 0;
    int protocol = 0;
    sockaddr_storage storage{};
    socklen_t length = 0;

    const sockaddr* sockaddr_ptr() const { return reinterpret_cast<const sockaddr*>(&storage); }
    // The IPv4 address in network byte order; only meaningful when family is AF_INET.
    in_addr ipv4() const;
    // Numeric text of the address ("127.0.0.1", "::1").
    std::string ToString() const;
};

// Builds an IPv4 address from a dotted text and a port; family AF_UNSPEC when the text is not one.
Address Ipv4Address(const std::string& dotted, std::uint16_t port);

struct ResolveHints {
    int family = AF_INET;
    int socktype = SOCK_STREAM;
};

struct ResolveResult {
    int status = 0;  // 0, or the EAI_ value of the failure
    std::vector<Address> addresses;
    bool ok() const { return status == 0; }
};

// getaddrinfo; an empty service is passed as none.
ResolveResult Resolve(const std::string& node, const std::string& service,
                      const ResolveHints& hints);
using Resolver = std::function<ResolveResult(const std::string& node, const std::string& service,
                                             const ResolveHints& hints)>;

enum class ConnectStatus { kConnected, kRefused, kTimedOut, kFailed };

struct ConnectResult {
    ConnectStatus status = ConnectStatus::kFailed;
    int error = 0;  // errno of the failure
    Socket socket;  // a blocking connected socket when status is kConnected
};

// Connects a fresh socket of the address's family to the address, waiting at most `timeout`.
ConnectResult ConnectWithTimeout(const Address& address, Milliseconds timeout);

struct HostConnectResult {
    int resolve_status = 0;  // non-zero: the name did not resolve (EAI_ value); no attempt made
    int attempts = 0;        // IPv4 addresses tried
    bool all_refused = false;
    ConnectResult last;  // the connected socket, or the last attempt's failure
};
// Resolves host for IPv4 streams and tries each address in turn with a fresh socket and its
// own `timeout`, until one connects.
HostConnectResult ConnectHost(const std::string& host, std::uint16_t port, Milliseconds timeout,
                              const Resolver& resolve = Resolve);

// Sends every byte (MSG_NOSIGNAL, EINTR retried). 0 when all went out, else the errno.
int SendAll(int fd, const void* data, std::size_t size);

// What the peer of a TCP socket has done with our bytes: how many it acknowledged (our SYN
// counts one, and our FIN one once acknowledged) and the receive window it advertises now.
// Either growing means it is taking the data, whatever our send() calls did meanwhile. While
// its window is shut, the kernel's window probes it left unanswered in a row (any answer
// resets the count).
struct TcpProgress {
    std::uint64_t acknowledged = 0;
    std::uint32_t window = 0;
    bool window_known = false;      // older kernels do not say
    std::uint8_t window_scale = 0;  // the peer's window is counted in steps of 2^scale bytes
    std::uint32_t in_flight = 0;    // segments sent and not yet acknowledged
    std::uint32_t probes = 0;       // unanswered window probes in a row
    std::uint8_t state = 0;         // the connection's state (TCP_ESTABLISHED, ...)
};
// Nothing when the socket cannot say.
std::optional<TcpProgress> ReadTcpProgress(int fd);

enum class WaitStatus { kReady, kTimedOut, kFailed };
// Waits until fd is readable (or hung up / in error, which the next receive reports).
WaitStatus WaitReadable(int fd, Milliseconds timeout);

struct ReceiveResult {
    enum Status { kData, kTimedOut, kFailed } status = kFailed;
    std::size_t count = 0;  // 0 with kData: the peer closed the connection
    int error = 0;
};
// One wait of at most `timeout`, then one receive of up to `size` bytes.
ReceiveResult Receive(int fd, void* buffer, std::size_t size, Milliseconds timeout);

// Listening TCP socket on an IPv4 address; error holds the errno (EADDRINUSE for a taken one).
struct ListenResult {
    Socket socket;
    int error = 0;
};
ListenResult ListenTcp(const std::string& dotted_ipv4, std::uint16_t port, int backlog = 16);

enum class PingMethod { kNone, kIcmpDatagram, kIcmpRaw, kTcpConnect };
const char* PingMethodName(PingMethod method);

struct PingResult {
    bool reachable = false;
    PingMethod method = PingMethod::kNone;
};

// Port that the TCP fallback of the echo test connects to: the printer's command port.
inline constexpr std::uint16_t kPingFallbackPort = 48000;

// One ICMP echo to an IPv4 address: a datagram ICMP socket where the kernel allows it, else a
// raw one; where neither opens, a TCP connect to `fallback_port` that counts a refusal as
// reachable. Waits at most `timeout`.
PingResult PingIpv4(in_addr address, Milliseconds timeout,
                    std::uint16_t fallback_port = kPingFallbackPort);
using Pinger = std::function<PingResult(in_addr address, Milliseconds timeout)>;

// Which echo way this process may use, without sending anything (kTcpConnect: no ICMP rights).
PingMethod AvailablePingMethod();

// The fallback on its own, for tests and for callers that know ICMP is filtered.
PingResult PingByTcpConnect(in_addr address, Milliseconds timeout, std::uint16_t port);

}  // namespace hv::net
