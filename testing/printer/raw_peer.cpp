/*
 * Stands in for a printer's raw port: a loopback listener on a kernel-chosen port, whose thread
 * accepts at most one connection and handles it as Options::behaviour says. Every blocking step
 * goes through Wait, which also watches a pipe the destructor writes to, so the thread ends once
 * the peer is destroyed. Bytes read go to received_ and any reset seen goes to reset_, both under
 * mutex_, because tests read them while the thread runs.
 */
#include "testing/raw_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace hvtest {

namespace {

// A close that sends a reset, whatever is still unread.
void Reset(hv::UniqueFd& fd) {
    if (!fd)
        return;
    // An enabled linger with zero time makes the close discard unsent and unread data and send a
    // reset instead of a normal shutdown.
    const linger abort{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    fd.Reset();
}

}  // namespace

RawPeer::RawPeer(Options options) : options_(options) {
    listening_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // A zeroed address means port 0, so bind takes a free port, and getsockname below reads the
    // chosen one back into port_.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (options_.receive_buffer > 0) {
        // Set before listening, so that the accepted socket starts with it.
        ::setsockopt(listening_.get(), SOL_SOCKET, SO_RCVBUF, &options_.receive_buffer,
                     sizeof options_.receive_buffer);
    }
    socklen_t length = sizeof a;
    int pipe_fds[2];
    if (!listening_ || ::bind(listening_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listening_.get(), 4) != 0 ||
        ::getsockname(listening_.get(), reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
        ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("the raw peer cannot listen");
    }
    stop_read_.Reset(pipe_fds[0]);
    stop_write_.Reset(pipe_fds[1]);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
}

RawPeer::~RawPeer() {
    const char wake = 1;
    // The byte is never read, so the pipe stays readable and every later Wait returns false at
    // once.
    [[maybe_unused]] const ssize_t n = ::write(stop_write_.get(), &wake, 1);
    thread_.join();
}

std::string RawPeer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool RawPeer::was_reset() const {
    std::lock_guard lock(mutex_);
    return reset_;
}

// Returns false only when stop is signalled; fd readiness, timeout or a poll error all return
// true, so callers cannot tell readiness from expiry. A negative fd polls the pipe alone, making a
// sleep that stop can cut short, and a -1 timeout has no limit.
bool RawPeer::Wait(int fd, std::chrono::milliseconds timeout) {
    pollfd p[2] = {{stop_read_.get(), POLLIN, 0}, {fd, POLLIN, 0}};
    const int r = ::poll(p, fd >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
    return !(r > 0 && (p[0].revents & POLLIN));
}

void RawPeer::Talk(int fd) {
    std::string buffer(options_.chunk, '\0');
    bool ended = false;  // the sender's end has come
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // One status byte per pause, sent without blocking and without SIGPIPE; a failed send is
        // ignored.
        if (now >= next) {
            const char status = 0x10;
            ::send(fd, &status, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            next = now + options_.pause;
        }
        // The added millisecond keeps the truncating cast from waking just early and spinning: 2.7
        // ms left becomes 2 + 1 = 3 ms.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now) +
                          std::chrono::milliseconds(1);
        if (!Wait(ended ? -1 : fd, wait))
            return;
        if (ended)
            continue;
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        // End of stream or a hard error stops reading, but status bytes keep going until stop.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            ended = true;
        if (n > 0) {
            std::lock_guard lock(mutex_);
            received_.append(buffer, 0, static_cast<std::size_t>(n));
        }
    }
}

void RawPeer::Run() {
    constexpr std::chrono::milliseconds kForever{-1};
    // The backlog still lets the client's connect complete, but nothing is ever accepted or read.
    if (options_.behaviour == Behaviour::kNeverAccept) {
        Wait(-1, kForever);
        return;
    }
    if (!Wait(listening_.get(), kForever))
        return;
    hv::UniqueFd peer(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer)
        return;
    if (options_.receive_buffer > 0) {
        ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVBUF, &options_.receive_buffer,
                     sizeof options_.receive_buffer);
    }
    switch (options_.behaviour) {
        case Behaviour::kResetUnread:
            // Once the job is in the buffer, give the sender time to finish and shut down.
            if (Wait(peer.get(), kForever) && Wait(-1, std::chrono::milliseconds(100)))
                Reset(peer);
            Wait(-1, kForever);
            break;
        // Never reads, so the sender's writes stall once the socket buffers fill.
        case Behaviour::kStopReading:
            Wait(-1, kForever);
            break;
        case Behaviour::kNeverAccept:
            break;
        case Behaviour::kTalker:
            Talk(peer.get());
            break;
        // Sends FIN at once while still taking data, then resets after options_.hold.
        case Behaviour::kHalfCloseEarly:
            ::shutdown(peer.get(), SHUT_WR);
            if (Wait(-1, options_.hold))
                Reset(peer);
            Wait(-1, kForever);
            break;
        case Behaviour::kPauseThenReadAll:
            if (ReadFirst(peer.get()) && Wait(-1, options_.hold))
                ReadAll(peer);
            Wait(-1, kForever);
            break;
        case Behaviour::kReadAllThenClose:
        case Behaviour::kReadSlowly:
        case Behaviour::kReadAllNeverClose:
            ReadAll(peer);
            Wait(-1, kForever);
            break;
    }
    // Closes by reset once stop comes; this does nothing when ReadAll has already closed peer.
    Reset(peer);
}

// Asks recv for no more than what is left of options_.first, so the rest stays queued: first 10
// with chunk 4 reads 4, 4, 2. Returns false only on stop; end of stream or an error returns true.
bool RawPeer::ReadFirst(int fd) {
    std::string buffer(options_.chunk, '\0');
    std::size_t read = 0;
    while (read < options_.first) {
        if (!Wait(fd, std::chrono::milliseconds(-1)))
            return false;
        const ssize_t n =
            ::recv(fd, buffer.data(), std::min(buffer.size(), options_.first - read), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        read += static_cast<std::size_t>(n);
        std::lock_guard lock(mutex_);
        received_.append(buffer, 0, static_cast<std::size_t>(n));
    }
    return true;
}

void RawPeer::ReadAll(hv::UniqueFd& peer) {
    constexpr std::chrono::milliseconds kForever{-1};
    // kReadSlowly sleeps options_.pause after each recv, capping intake at about one chunk per
    // pause.
    const bool slow = options_.behaviour == Behaviour::kReadSlowly;
    std::string buffer(options_.chunk, '\0');
    for (;;) {
        if (!Wait(peer.get(), kForever))
            return;
        const ssize_t n = ::recv(peer.get(), buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // An orderly end, or a reset recorded in reset_; kReadAllNeverClose keeps the socket open
        // until Run resets it at stop.
        if (n <= 0) {
            if (n < 0 && errno == ECONNRESET) {
                std::lock_guard lock(mutex_);
                reset_ = true;
            }
            if (options_.behaviour != Behaviour::kReadAllNeverClose)
                peer.Reset();  // an orderly close
            return;
        }
        {
            std::lock_guard lock(mutex_);
            received_.append(buffer, 0, static_cast<std::size_t>(n));
        }
        if (slow && !Wait(-1, options_.pause))
            return;
    }
}

}  // namespace hvtest
