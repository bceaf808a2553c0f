/*
 * Wraps Linux sockets for the printer transports. Name lookups are copied into self-contained
 * Address values. ConnectWithTimeout makes a non-blocking connect, waits for it with poll against
 * one deadline and hands back a blocking socket. ConnectHost runs that connect over each IPv4
 * result. SendAll and Receive retry on EINTR, and ReadTcpProgress reads the kernel's TCP_INFO
 * record. Pinging tries a datagram ICMP socket, then a raw one, then a TCP connect, and all echoes
 * share one atomic sequence counter.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netdb.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace hv::net {
namespace {

using Clock = std::chrono::steady_clock;

// Turns a deadline into poll's int milliseconds. A deadline already passed gives 0, so poll only
// checks readiness. Large values are clamped to 0x7FFFFFFF so the narrowing cast cannot overflow;
// for example, 3 s left gives 3000.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
        return 0;
    }
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// poll on one descriptor until the deadline; EINTR resumes with the time that is left.
int PollUntil(pollfd& p, Clock::time_point deadline) {
    for (;;) {
        p.revents = 0;
        // The time left is computed again on every pass, so an EINTR restart never stretches the
        // total wait beyond the deadline.
        const int r = ::poll(&p, 1, RemainingMs(deadline));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        return r;
    }
}

// Clears only O_NONBLOCK and keeps the other status flags; returns false if either fcntl fails.
bool SetBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Internet checksum: sums big-endian 16-bit words in 32 bits, pads an odd last byte as the high
// half, folds the carries back in and complements the result. For example, a sum of 0x1FFFE folds
// to 0xFFFF, which complements to 0x0000.
std::uint16_t Checksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<std::uint32_t>((data[i] << 8) | data[i + 1]);
    }
    if (size % 2 != 0) {
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    }
    // One fold can carry again, so it repeats until nothing is above 16 bits.
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

// These are the standard ICMP type values for echo request (8) and echo reply (0); an ICMP header
// is 8 bytes long.
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kEchoReply = 0;
constexpr std::size_t kIcmpHeader = 8;

// Shared by every Echo in the process. The relaxed fetch_add gives concurrent pings distinct
// sequence numbers, and the count wraps after 65535.
std::atomic<std::uint16_t> g_sequence{0};

// Echo request without payload; identifier and sequence in network byte order.
std::array<std::uint8_t, kIcmpHeader> EchoRequest(std::uint16_t id, std::uint16_t sequence) {
    // Zero-initialised, so the code byte and the checksum field are 0 while the checksum is
    // computed over all 8 bytes.
    std::array<std::uint8_t, kIcmpHeader> p{};
    p[0] = kEchoRequest;
    p[4] = static_cast<std::uint8_t>(id >> 8);
    p[5] = static_cast<std::uint8_t>(id);
    p[6] = static_cast<std::uint8_t>(sequence >> 8);
    p[7] = static_cast<std::uint8_t>(sequence);
    // The checksum is taken with its own field still zero, then stored big-endian in bytes 2 and
    // 3.
    const std::uint16_t sum = Checksum(p.data(), p.size());
    p[2] = static_cast<std::uint8_t>(sum >> 8);
    p[3] = static_cast<std::uint8_t>(sum);
    return p;
}

// Returns an invalid Socket when the kernel will not open this type. SOCK_NONBLOCK lets a recvfrom
// after a spurious poll wake-up fail with EAGAIN instead of blocking past the deadline.
Socket OpenIcmp(int type) {
    return Socket(::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP));
}

// Sends one echo and waits for the matching reply. A datagram socket gets the ICMP message alone
// and the kernel owns the identifier; a raw socket gets the IP header too, sees every ICMP
// message of the host (our own request as well on loopback) and must match the identifier.
bool Echo(const Socket& s, bool raw, in_addr address, Milliseconds timeout) {
    // The deadline is fixed once, so skipping unrelated messages does not restart the wait.
    const auto deadline = Clock::now() + timeout;
    const std::uint16_t sequence = g_sequence.fetch_add(1, std::memory_order_relaxed);
    // The identifier is the upper 16 bits of the 32-bit product of the process id and a fixed
    // factor. It is compared only on raw sockets.
    const std::uint16_t id =
        static_cast<std::uint16_t>((static_cast<unsigned>(::getpid()) * 2654435761u) >> 16);
    const auto request = EchoRequest(id, sequence);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = address;
    ssize_t sent;
    do {
        sent = ::sendto(s.get(), request.data(), request.size(), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    // A failed or short send counts as unreachable.
    if (sent != static_cast<ssize_t>(request.size())) {
        return false;
    }
    std::array<std::uint8_t, 1500> buffer{};
    for (;;) {
        pollfd p{s.get(), POLLIN, 0};
        // Both a timeout (0) and a poll error (negative) end the echo as unreachable.
        if (PollUntil(p, deadline) <= 0) {
            return false;
        }
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        const ssize_t n = ::recvfrom(s.get(), buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &from_length);
        if (n < 0) {
            // EAGAIN after a readiness report goes back to poll with the time that is left.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            return false;
        }
        std::size_t offset = 0;
        const auto size = static_cast<std::size_t>(n);
        if (raw) {
            // A raw datagram starts with an IPv4 header of at least 20 bytes. Its low nibble gives
            // the header length in 32-bit words; for example, 0x45 gives an offset of 5 × 4 = 20.
            if (size < 20) {
                continue;
            }
            offset = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
        }
        // Truncated messages and messages from any other host are skipped.
        if (offset + kIcmpHeader > size || from.sin_addr.s_addr != address.s_addr) {
            continue;
        }
        const std::uint8_t* icmp = buffer.data() + offset;
        const auto got_id = static_cast<std::uint16_t>((icmp[4] << 8) | icmp[5]);
        const auto got_sequence = static_cast<std::uint16_t>((icmp[6] << 8) | icmp[7]);
        // Only an echo reply with our sequence counts. On a raw socket the identifier must match
        // too, and our own request, seen on loopback with type 8, fails the type test.
        if (icmp[0] != kEchoReply || got_sequence != sequence || (raw && got_id != id)) {
            continue;
        }
        return true;
    }
}

}  // namespace

// Any family other than AF_INET yields the all-zero address.
in_addr Address::ipv4() const {
    in_addr a{};
    if (family == AF_INET) {
        a = reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr;
    }
    return a;
}

// The buffer is sized for IPv6, so both families fit. Any other family returns an empty string.
std::string Address::ToString() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, text,
                    sizeof text);
    } else if (family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, text,
                    sizeof text);
    }
    return text;
}

// If the text is not a dotted IPv4 address, the default Address is returned (AF_UNSPEC, length 0).
// Otherwise the result is a TCP stream address with the port in network byte order.
Address Ipv4Address(const std::string& dotted, std::uint16_t port) {
    Address a;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    if (::inet_pton(AF_INET, dotted.c_str(), &in.sin_addr) != 1) {
        return a;
    }
    a.family = AF_INET;
    a.socktype = SOCK_STREAM;
    a.protocol = IPPROTO_TCP;
    std::memcpy(&a.storage, &in, sizeof in);
    a.length = sizeof in;
    return a;
}

// Only family and socket type are hinted. Entries whose address would not fit sockaddr_storage are
// skipped. On failure the EAI_ status is returned with an empty list and nothing to free.
ResolveResult Resolve(const std::string& node, const std::string& service,
                      const ResolveHints& hints) {
    addrinfo want{};
    want.ai_family = hints.family;
    want.ai_socktype = hints.socktype;
    addrinfo* list = nullptr;
    ResolveResult result;
    result.status =
        ::getaddrinfo(node.c_str(), service.empty() ? nullptr : service.c_str(), &want, &list);
    if (result.status != 0) {
        return result;
    }
    for (const addrinfo* e = list; e != nullptr; e = e->ai_next) {
        if (e->ai_addrlen > sizeof(sockaddr_storage)) {
            continue;
        }
        Address a;
        a.family = e->ai_family;
        a.socktype = e->ai_socktype;
        a.protocol = e->ai_protocol;
        std::memcpy(&a.storage, e->ai_addr, e->ai_addrlen);
        a.length = e->ai_addrlen;
        result.addresses.push_back(a);
    }
    ::freeaddrinfo(list);
    return result;
}

// The deadline runs from the call, so socket creation time counts against `timeout`.
ConnectResult ConnectWithTimeout(const Address& address, Milliseconds timeout) {
    ConnectResult result;
    const auto deadline = Clock::now() + timeout;
    // Non-blocking, so connect returns at once and poll alone bounds the wait.
    Socket s(::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s.valid()) {
        result.error = errno;
        return result;
    }
    int error = 0;
    if (::connect(s.get(), address.sockaddr_ptr(), address.length) != 0) {
        error = errno;
        // Errors reported at once, such as ECONNREFUSED, skip the wait and go straight to
        // classification below.
        if (error == EINPROGRESS || error == EINTR) {
            // A connect interrupted by a signal goes on in the background; wait for it the same
            // way.
            pollfd p{s.get(), POLLOUT, 0};
            const int r = PollUntil(p, deadline);
            if (r == 0) {
                result.status = ConnectStatus::kTimedOut;
                result.error = ETIMEDOUT;
                return result;
            }
            if (r < 0) {
                result.error = errno;
                return result;
            }
            socklen_t length = sizeof error;
            // Once the socket is writable, SO_ERROR holds the outcome of the background connect: 0
            // means it succeeded, otherwise it is that failure's errno.
            if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
        }
    }
    if (error == 0) {
        // Callers get a blocking socket. If the switch fails, the result is kFailed with errno,
        // and the connected socket is closed when `s` goes out of scope.
        if (!SetBlocking(s.get())) {
            result.error = errno;
            return result;
        }
        result.status = ConnectStatus::kConnected;
        result.socket = std::move(s);
        return result;
    }
    // Only ECONNREFUSED counts as refused; any other errno is kFailed.
    result.status = error == ECONNREFUSED ? ConnectStatus::kRefused : ConnectStatus::kFailed;
    result.error = error;
    return result;
}

HostConnectResult ConnectHost(const std::string& host, std::uint16_t port, Milliseconds timeout,
                              const Resolver& resolve) {
    HostConnectResult result;
    // The port is passed as a decimal service so each entry carries it. The default hints ask for
    // IPv4 streams.
    const ResolveResult resolved = resolve(host, std::to_string(port), ResolveHints{});
    result.resolve_status = resolved.status;
    if (!resolved.ok()) {
        return result;
    }
    int refused = 0;
    for (const Address& address : resolved.addresses) {
        // Non-IPv4 entries are neither tried nor counted in `attempts`.
        if (address.family != AF_INET) {
            continue;
        }
        ++result.attempts;
        // Each attempt gets the full timeout, so three unanswered addresses at 1000 ms can take
        // about 3 s in all.
        result.last = ConnectWithTimeout(address, timeout);
        if (result.last.status == ConnectStatus::kConnected) {
            return result;
        }
        if (result.last.status == ConnectStatus::kRefused) {
            ++refused;
        }
    }
    // An empty list gives attempts 0, and so all_refused false rather than true.
    result.all_refused = result.attempts > 0 && refused == result.attempts;
    return result;
}

// Partial sends move the pointer forward by what the kernel took and loop until `size` reaches 0.
int SendAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Only a non-blocking socket gets here: wait until it takes more.
                pollfd w{fd, POLLOUT, 0};
                // Waits with no time limit until the socket takes more; an interrupted poll just
                // retries the send.
                if (::poll(&w, 1, -1) < 0 && errno != EINTR) {
                    return errno;
                }
                continue;
            }
            return errno;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::optional<TcpProgress> ReadTcpProgress(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
        return std::nullopt;
    }
    // Older kernels fill less of the record; one without the acknowledged count cannot say.
    if (length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
        return std::nullopt;
    }
    TcpProgress progress;
    progress.acknowledged = info.tcpi_bytes_acked;
    // A kernel that fills the acknowledged count but not the send window leaves window 0 and
    // window_known false.
    if (length >= offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd) {
        progress.window = info.tcpi_snd_wnd;
        progress.window_known = true;
    }
    progress.window_scale = static_cast<std::uint8_t>(info.tcpi_snd_wscale);
    progress.in_flight = info.tcpi_unacked;
    progress.probes = info.tcpi_probes;
    progress.state = info.tcpi_state;
    return progress;
}

WaitStatus WaitReadable(int fd, Milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    // poll also reports POLLHUP and POLLERR without being asked, so a closed or failed socket
    // counts as ready.
    const int r = PollUntil(p, Clock::now() + timeout);
    if (r < 0) {
        return WaitStatus::kFailed;
    }
    return r == 0 ? WaitStatus::kTimedOut : WaitStatus::kReady;
}

ReceiveResult Receive(int fd, void* buffer, std::size_t size, Milliseconds timeout) {
    ReceiveResult result;
    const WaitStatus wait = WaitReadable(fd, timeout);
    // kFailed from the wait is not returned here; the recv below reports the socket's own errno.
    if (wait == WaitStatus::kTimedOut) {
        result.status = ReceiveResult::kTimedOut;
        return result;
    }
    // A failed wait is left to the receive, which reports the socket's own error.
    for (;;) {
        // recv returning 0 is kData with count 0, which means the peer closed the connection.
        const ssize_t n = ::recv(fd, buffer, size, 0);
        if (n >= 0) {
            result.status = ReceiveResult::kData;
            result.count = static_cast<std::size_t>(n);
            return result;
        }
        if (errno != EINTR) {
            result.error = errno;
            return result;
        }
    }
}

ListenResult ListenTcp(const std::string& dotted_ipv4, std::uint16_t port, int backlog) {
    ListenResult result;
    const Address a = Ipv4Address(dotted_ipv4, port);
    if (a.family != AF_INET) {
        result.error = EINVAL;
        return result;
    }
    // The listening socket is blocking. SO_REUSEADDR, whose result is not checked, lets a restart
    // bind while old connections linger in TIME_WAIT.
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) {
        result.error = errno;
        return result;
    }
    const int on = 1;
    ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // `error` holds the errno of whichever of bind or listen failed first.
    if (::bind(s.get(), a.sockaddr_ptr(), a.length) != 0 || ::listen(s.get(), backlog) != 0) {
        result.error = errno;
        return result;
    }
    result.socket = std::move(s);
    return result;
}

// kNone and any value outside the enum both give "none".
const char* PingMethodName(PingMethod method) {
    switch (method) {
        case PingMethod::kIcmpDatagram:
            return "ICMP datagram socket";
        case PingMethod::kIcmpRaw:
            return "raw ICMP socket";
        case PingMethod::kTcpConnect:
            return "TCP connect";
        case PingMethod::kNone:
            break;
    }
    return "none";
}

// Opens a throwaway socket and closes it at once, probing in the same order PingIpv4 uses.
PingMethod AvailablePingMethod() {
    if (OpenIcmp(SOCK_DGRAM).valid()) {
        return PingMethod::kIcmpDatagram;
    }
    if (OpenIcmp(SOCK_RAW).valid()) {
        return PingMethod::kIcmpRaw;
    }
    return PingMethod::kTcpConnect;
}

// Builds the IPv4 address by hand from in_addr and port. The protocol is left 0, so the socket
// call below picks the default for streams.
PingResult PingByTcpConnect(in_addr address, Milliseconds timeout, std::uint16_t port) {
    Address a;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr = address;
    a.family = AF_INET;
    a.socktype = SOCK_STREAM;
    std::memcpy(&a.storage, &in, sizeof in);
    a.length = sizeof in;
    const ConnectResult c = ConnectWithTimeout(a, timeout);
    // A refusal comes from the host itself, so it is there.
    return {c.status == ConnectStatus::kConnected || c.status == ConnectStatus::kRefused,
            PingMethod::kTcpConnect};
}

PingResult PingIpv4(in_addr address, Milliseconds timeout, std::uint16_t fallback_port) {
    // The first way that opens is the only one used: an ICMP socket that opens but gets no reply
    // yields unreachable, with no TCP fallback.
    if (Socket s = OpenIcmp(SOCK_DGRAM); s.valid()) {
        return {Echo(s, false, address, timeout), PingMethod::kIcmpDatagram};
    }
    if (Socket s = OpenIcmp(SOCK_RAW); s.valid()) {
        return {Echo(s, true, address, timeout), PingMethod::kIcmpRaw};
    }
    return PingByTcpConnect(address, timeout, fallback_port);
}

}  // namespace hv::net
